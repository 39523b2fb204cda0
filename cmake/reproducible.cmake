# Two builds of one commit, in different folders and at different times,
# give the same bytes:
# - no build path in a binary: __FILE__ and the debug information name
#   files from the project's top (the build tree as build/), whatever
#   folder the project was built in; the debug information's build-id,
#   which survives stripping, then agrees too;
# - the PE time stamp of the Windows executables is SOURCE_DATE_EPOCH, as
#   seen when CMake configured (the linker reads it from the environment),
#   or zero when it is not set.
# The packages' archive members are clamped and sorted by the script that
# CPack runs before packing (cmake/clamp_package_times.cmake).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)

set(CRATELOAD_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(CRATELOAD_SOURCE_DATE_EPOCH AND NOT CRATELOAD_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${CRATELOAD_SOURCE_DATE_EPOCH}'")
endif()
if(WIN32)
  if(CRATELOAD_SOURCE_DATE_EPOCH)
    # Every link runs with the value CMake saw, whatever the build's own
    # environment holds.
    set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
      "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CRATELOAD_SOURCE_DATE_EPOCH}")
  else()
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
