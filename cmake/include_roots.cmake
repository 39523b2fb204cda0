# crateload_include_root(TARGET [FOLDER folder])
#
# Gives TARGET an include root of its own that holds its folder alone, so
# that "ziparchive/archive.h" resolves for the targets that link ziparchive
# and for no other: a component that includes a header of one it does not
# link fails to build. The root is a directory of the build tree with one
# link in it, named as the folder is named from the project's top (FOLDER,
# by default the folder of the calling CMakeLists.txt), leading to the
# folder. Interface libraries export the root to their users; other targets
# use it themselves and export it to theirs.
function(crateload_include_root target)
  cmake_parse_arguments(ARG "" "FOLDER" "" ${ARGN})
  if(ARG_FOLDER)
    set(folder ${ARG_FOLDER})
  else()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
