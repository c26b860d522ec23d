# Run by cpack once it has staged and stripped the zip's files, before it zips them: signs the
# program there (packaging/CMakeLists.txt sets the signing settings).
set(program ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/corvane-installer.exe)
execute_process(
  COMMAND ${CPACK_CORVANE_SIGN_SCRIPT} ${program} ${program}.signed ${CPACK_CORVANE_SIGN_SETTINGS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Signing ${program} failed")
endif()
file(RENAME ${program}.signed ${program})
