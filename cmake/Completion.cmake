# velorane's bash completion, generated at build time from the program's own option table, installed where
# bash-completion loads completions on demand (its pkg-config completionsdir under this prefix, else
# share/bash-completion/completions).
set(VL_COMPLETION "${CMAKE_BINARY_DIR}/completion/velorane")
add_custom_command(OUTPUT "${VL_COMPLETION}"
  COMMAND "${CMAKE_COMMAND}" -DVELORANE=$<TARGET_FILE:velorane>
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/cli/velorane-completion.bash.in -DOUTPUT=${VL_COMPLETION}
          -P "${CMAKE_CURRENT_LIST_DIR}/WriteCompletion.cmake"
  DEPENDS velorane "${PROJECT_SOURCE_DIR}/cli/velorane-completion.bash.in"
          "${CMAKE_CURRENT_LIST_DIR}/WriteCompletion.cmake"
  COMMENT "Writing velorane's bash completion"
  VERBATIM)
add_custom_target(bash_completion ALL DEPENDS "${VL_COMPLETION}")

# Asked with the data folder as a placeholder, so that the folder follows the prefix given at install time.
find_program(VL_PKG_CONFIG pkg-config)
if(VL_PKG_CONFIG)
  execute_process(COMMAND "${VL_PKG_CONFIG}" --define-variable=datadir=@DATADIR@ --variable=completionsdir bash-completion
                  OUTPUT_VARIABLE _dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status ERROR_QUIET)
  if(_status EQUAL 0 AND _dir MATCHES "^@DATADIR@/(.+)$")
    set(VL_BASH_COMPLETIONS_DIR "${CMAKE_INSTALL_DATADIR}/${CMAKE_MATCH_1}")
  endif()
endif()
if(NOT VL_BASH_COMPLETIONS_DIR)
  set(VL_BASH_COMPLETIONS_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
endif()
install(FILES "${VL_COMPLETION}" DESTINATION "${VL_BASH_COMPLETIONS_DIR}")
