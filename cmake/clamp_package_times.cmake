# Run by CPack between staging the files and archiving them: every staged
# file and folder gets the time SOURCE_DATE_EPOCH (as CMake saw it when it
# configured) when it is newer, so that the archives' members do not carry
# the time of the build. The Debian generator reads the variable itself;
# the zip generator does not.
if(NOT CPACK_CRATELOAD_SOURCE_DATE_EPOCH)
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  file(TIMESTAMP "${path}" modified "%s" UTC)
  if(modified GREATER CPACK_CRATELOAD_SOURCE_DATE_EPOCH)
    execute_process(COMMAND touch -h -d "@${CPACK_CRATELOAD_SOURCE_DATE_EPOCH}" "${path}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
