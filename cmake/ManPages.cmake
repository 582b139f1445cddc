# Manual pages velorane(1) and trevant-velorane(1), made at build time by help2man from the programs' own --help
# and --version, so that they follow every command and option the programs gain. Installed under man1.
find_program(VL_HELP2MAN help2man)
if(NOT VL_HELP2MAN)
  message(WARNING "help2man is not installed: no manual pages (scripts/install-deps installs it)")
  return()
endif()

set(VL_MAN_DIR "${CMAKE_BINARY_DIR}/man")
file(MAKE_DIRECTORY "${VL_MAN_DIR}")
set(_pages "${VL_MAN_DIR}/velorane.1")
add_custom_command(OUTPUT "${VL_MAN_DIR}/velorane.1"
  COMMAND "${CMAKE_COMMAND}" -DVELORANE=$<TARGET_FILE:velorane> -DOUTPUT=${VL_MAN_DIR}/velorane.h2m
          -P "${CMAKE_CURRENT_LIST_DIR}/WriteCommandHelp.cmake"
  COMMAND "${VL_HELP2MAN}" --no-info --section 1 --include "${VL_MAN_DIR}/velorane.h2m"
          --name "decode, convert and play first-order ambisonic recordings"
          --output "${VL_MAN_DIR}/velorane.1" $<TARGET_FILE:velorane>
  DEPENDS velorane "${CMAKE_CURRENT_LIST_DIR}/WriteCommandHelp.cmake"
  COMMENT "Writing the manual page velorane(1)"
  VERBATIM)
if(VL_BUILD_APP)
  list(APPEND _pages "${VL_MAN_DIR}/trevant-velorane.1")
  add_custom_command(OUTPUT "${VL_MAN_DIR}/trevant-velorane.1"
    COMMAND "${VL_HELP2MAN}" --no-info --section 1 --include "${CMAKE_CURRENT_LIST_DIR}/trevant-velorane.h2m"
            --name "player and converter for first-order ambisonic recordings"
            --output "${VL_MAN_DIR}/trevant-velorane.1" $<TARGET_FILE:trevant-velorane>
    DEPENDS trevant-velorane "${CMAKE_CURRENT_LIST_DIR}/trevant-velorane.h2m"
    COMMENT "Writing the manual page trevant-velorane(1)"
    VERBATIM)
endif()
add_custom_target(man_pages ALL DEPENDS ${_pages})
install(FILES ${_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
