# crateload_build_installer(NAME PAYLOAD_DIR <dir> [EXTRA_FILES <file>...] [DEPENDS <target>...])
# crateload_build_installer(NAME PAYLOAD_ZIP <file> [GERMAN_PAYLOAD_ZIP <file>] [DEPENDS <target>...])
# crateload_build_installer(NAME)
#
# Makes an installer executable NAME.exe that carries a payload: a ZIP made
# at build time from a directory's files (and any extra files, all in the
# archive's root), judged first by the payload policy (payload_check), or a
# given file embedded byte for byte. Without either it
# carries none: the stub that crateload pack gives a payload.
# (The project's own: installers linked from the sources, for the tests and
# the sample. Publishers' projects use crateload_add_installer() from the
# installed CMake package, which runs crateload pack.)
# GERMAN_PAYLOAD_ZIP adds a second payload resource in another language, as
# a tampered installer might carry one (tests only: the installer refuses it).

# The payload policy's checker, built for the machine that builds (with its
# own compiler, not the cross compiler): payloads made here from a directory
# are judged by the installer's own rules before they are embedded.
include(ExternalProject)
set(CRATELOAD_PAYLOAD_CHECK ${CMAKE_BINARY_DIR}/payload_check/payload_check)
ExternalProject_Add(payload_check_host
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/payload/check
  BINARY_DIR ${CMAKE_BINARY_DIR}/payload_check
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${CRATELOAD_PAYLOAD_CHECK})

function(crateload_build_installer name)
  cmake_parse_arguments(ARG "" "PAYLOAD_DIR;PAYLOAD_ZIP;GERMAN_PAYLOAD_ZIP" "EXTRA_FILES;DEPENDS" ${ARGN})
  set(payload "")
  if(ARG_PAYLOAD_ZIP)
    set(payload ${ARG_PAYLOAD_ZIP})
  elseif(ARG_PAYLOAD_DIR)
    set(payload ${CMAKE_CURRENT_BINARY_DIR}/${name}-payload.zip)
    file(GLOB_RECURSE payload_files CONFIGURE_DEPENDS ${ARG_PAYLOAD_DIR}/*)
    add_custom_command(
      OUTPUT ${payload}
      COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/make_payload.py ${CRATELOAD_PAYLOAD_CHECK} ${payload}
              ${ARG_PAYLOAD_DIR} ${ARG_EXTRA_FILES}
      DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_payload.py ${payload_files} ${ARG_EXTRA_FILES} ${ARG_DEPENDS}
              payload_check_host ${CRATELOAD_PAYLOAD_CHECK}
      COMMENT "Making the payload of ${name}")
  endif()

  set(CRATELOAD_RC_PAYLOAD_LINE "")
  if(payload)
    set(CRATELOAD_RC_PAYLOAD_LINE "CRATELOAD_PAYLOAD_ID RCDATA \"${payload}\"")
  endif()
  # Last in the script: a LANGUAGE statement holds for what follows it.
  set(CRATELOAD_RC_SECOND_PAYLOAD_LINES "")
  if(ARG_GERMAN_PAYLOAD_ZIP)
    set(CRATELOAD_RC_SECOND_PAYLOAD_LINES
      "LANGUAGE 0x07, 0x01\nCRATELOAD_PAYLOAD_ID RCDATA \"${ARG_GERMAN_PAYLOAD_ZIP}\"")
    list(APPEND payload ${ARG_GERMAN_PAYLOAD_ZIP})
  endif()
  set(CRATELOAD_RC_BANNER ${PROJECT_SOURCE_DIR}/resources/banner.bmp)
  set(CRATELOAD_RC_ICON ${PROJECT_SOURCE_DIR}/resources/crateload.ico)
  set(CRATELOAD_RC_MANIFEST ${PROJECT_SOURCE_DIR}/resources/installer.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/installer.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS
    "${payload};${CRATELOAD_RC_BANNER};${CRATELOAD_RC_ICON};${CRATELOAD_RC_MANIFEST}")

  add_executable(${name} WIN32 $<TARGET_OBJECTS:installer_run> $<TARGET_OBJECTS:plain_allocation>
                 $<TARGET_OBJECTS:stack_guard> ${rc})
  target_link_libraries(${name} PRIVATE banner driver payload_policy ziparchive resource_ids)
  target_link_options(${name} PRIVATE -s -Wl,--gc-sections)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()
