# find_package(Crateload): the crateload tool as the imported executable
# Crateload::crateload, and a function that adds an installer to a project.
#
# crateload_add_installer(TARGET <name> FOLDER <dir> OUTPUT <file.exe>
#                         [BANNER <file.bmp>] [ICON <file.ico>]
#                         [PRODUCT_NAME <text>] [PRODUCT_VERSION <X[.Y[.Z[.W]]]>]
#                         [COMPANY <text>] [DESCRIPTION <text>] [COPYRIGHT <text>]
#                         [FILE_VERSION <X[.Y[.Z[.W]]]>] [STUB <stub.exe>]
#                         [DEPENDS <target or file>...])
#
# Adds the target <name>, built by default, that runs `crateload pack` on the
# files in the root of <dir> (one of them qxsetup.exe) and writes <file.exe>
# (relative paths: FOLDER, BANNER, ICON and STUB from the current source
# folder, OUTPUT from the current build folder). The installer is made again
# when a file in the folder changes, when one is added or removed, or when
# the banner, the icon or a DEPENDS item changes. The options give the
# installer's version information (see crateload(1)); without them it is
# that of the folder's qxsetup.exe, if any.

include(${CMAKE_CURRENT_LIST_DIR}/CrateloadTargets.cmake)

function(crateload_add_installer)
  set(values TARGET FOLDER OUTPUT BANNER ICON STUB PRODUCT_NAME PRODUCT_VERSION COMPANY DESCRIPTION COPYRIGHT
             FILE_VERSION)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "${values}" "DEPENDS")
  foreach(required TARGET FOLDER OUTPUT)
    if(NOT ARG_${required})
      message(FATAL_ERROR "crateload_add_installer: ${required} is missing")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "crateload_add_installer: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()

  get_filename_component(folder "${ARG_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(command Crateload::crateload pack "${folder}" -o "${output}")
  set(depends ${ARG_DEPENDS})
  foreach(file_option BANNER ICON STUB)
    if(ARG_${file_option})
      get_filename_component(path "${ARG_${file_option}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      string(TOLOWER "--${file_option}" flag)
      list(APPEND command ${flag} "${path}")
      list(APPEND depends "${path}")
    endif()
  endforeach()
  foreach(text_option PRODUCT_NAME PRODUCT_VERSION COMPANY DESCRIPTION COPYRIGHT FILE_VERSION)
    if(DEFINED ARG_${text_option})
      string(TOLOWER "--${text_option}" flag)
      string(REPLACE "_" "-" flag "${flag}")
      list(APPEND command ${flag} "${ARG_${text_option}}")
    endif()
  endforeach()

  # The folder's root is what the installer carries; a file added or
  # removed there makes the build look again.
  file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${command}
    DEPENDS ${files} ${depends}
    COMMENT "Packing the installer ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${output}")
endfunction()
