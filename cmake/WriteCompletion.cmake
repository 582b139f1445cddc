# Writes velorane's bash completion from its template and the table the program prints (velorane --list-commands),
# so that every command, option and option value the program declares is offered. Run at build time:
#   cmake -DVELORANE=<program> -DTEMPLATE=<file.in> -DOUTPUT=<file> -P WriteCompletion.cmake
execute_process(COMMAND "${VELORANE}" --list-commands OUTPUT_VARIABLE VL_COMPLETION_TABLE RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${VELORANE} --list-commands failed: ${_status}")
endif()
# The table goes into a single-quoted shell word.
string(REPLACE "'" "'\\''" VL_COMPLETION_TABLE "${VL_COMPLETION_TABLE}")
string(STRIP "${VL_COMPLETION_TABLE}" VL_COMPLETION_TABLE)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
