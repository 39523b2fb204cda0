# Run by CPack after it made the Windows zip: the zip again, from the same
# staged files, with Info-ZIP zip: members in name order, each dated
# SOURCE_DATE_EPOCH (a DOS time, written in UTC so that it is the same in
# every time zone) and without the extra blocks that would carry the
# staged files' access and change times, which no one can set. CPack's zip
# lists the files in the order the file system returns them, which differs
# between machines, and carries those times.
if(NOT CPACK_CRATELOAD_SOURCE_DATE_EPOCH)
  return()
endif()
file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT members)
foreach(member IN LISTS members)
  execute_process(COMMAND touch -d "@${CPACK_CRATELOAD_SOURCE_DATE_EPOCH}" "${CPACK_TEMPORARY_DIRECTORY}/${member}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D -9 "${package}" ${members}
    WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
