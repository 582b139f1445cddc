# Writes the help2man include file of velorane(1): a synopsis line per command and, for each command, a section
# with its own --help text, so that the page documents every option of every command. Run at build time:
#   cmake -DVELORANE=<program> -DOUTPUT=<file.h2m> -P WriteCommandHelp.cmake
# The commands come from the program itself (velorane --list-commands), so a new command appears by itself.
execute_process(COMMAND "${VELORANE}" --list-commands OUTPUT_VARIABLE _listing RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${VELORANE} --list-commands failed: ${_status}")
endif()

# Text as roff shows it verbatim: backslashes escaped, no line read as a request.
function(vl_roff_verbatim text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(_synopsis "")
set(_sections "")
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "^velorane\tcommand\t([^\t]+)\t")
    continue()
  endif()
  set(_command "${CMAKE_MATCH_1}")
  execute_process(COMMAND "${VELORANE}" "${_command}" --help OUTPUT_VARIABLE _help RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${VELORANE} ${_command} --help failed: ${_status}")
  endif()
  string(APPEND _synopsis ".B velorane ${_command}\n[\\fIOPTIONS\\fR] \\fIFILE\\fR...\n.br\n")
  vl_roff_verbatim("${_help}" _help)
  string(TOUPPER "${_command}" _title)
  string(APPEND _sections "[VELORANE ${_title}]\n.nf\n${_help}.fi\n\n")
endforeach()

file(WRITE "${OUTPUT}" "[SYNOPSIS]\n${_synopsis}.B velorane\n\\-\\-help | \\-\\-version\n\n${_sections}"
     "[SEE ALSO]\n.BR trevant\\-velorane (1)\n")
