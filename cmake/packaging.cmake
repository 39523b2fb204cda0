# What installs, and the packages CPack makes of it:
# - on Linux a Debian package: crateload on PATH, the Windows stub under
#   share/crateload/ (where crateload pack looks for it), the manual page,
#   the copyright file, the changelog, the README, and the CMake package
#   that find_package(Crateload) finds (share/cmake/Crateload/);
# - for Windows a zip: crateload.exe, stub.exe beside it, the README, and
#   the manual, copyright file and changelog as text.
# The Linux build has no stub of its own: give it the one a win32 build made
# with -DCRATELOAD_STUB=build/win32/bin/stub.exe (tools/make-packages.sh does).
include(GNUInstallDirs)

# The release: its version is the project's, its date the changelog's top
# entry, which must name the same version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^crateload \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not open with 'crateload (VERSION) ...'")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's top entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(CRATELOAD_RELEASE_DATE "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
    break()
  endif()
endforeach()

# The documentation, made from packaging/ at build time: the manual page
# (gzipped for Debian, as text for Windows), the changelog, the copyright.
set(docs ${CMAKE_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/packaging/crateload.1 ${docs}/crateload.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${docs}/changelog COPYONLY)
add_custom_command(
  OUTPUT ${docs}/crateload.1.gz ${docs}/changelog.gz
  COMMAND gzip -9nkf crateload.1 changelog
  DEPENDS ${docs}/crateload.1 ${docs}/changelog
  WORKING_DIRECTORY ${docs}
  COMMENT "Compressing the manual page and the changelog")
add_custom_command(
  OUTPUT ${docs}/crateload.txt ${docs}/changelog.txt ${docs}/copyright.txt
  COMMAND ${CMAKE_COMMAND} -DDOCS=${docs} -DCOPYRIGHT=${PROJECT_SOURCE_DIR}/packaging/copyright
          -P ${PROJECT_SOURCE_DIR}/packaging/text_documents.cmake
  DEPENDS ${docs}/crateload.1 ${docs}/changelog ${PROJECT_SOURCE_DIR}/packaging/copyright
          ${PROJECT_SOURCE_DIR}/packaging/text_documents.cmake
  COMMENT "Rendering the manual, changelog and copyright as Windows text")
add_custom_target(docs ALL DEPENDS ${docs}/crateload.1.gz ${docs}/changelog.gz ${docs}/crateload.txt)

if(WIN32)
  # As the linker made them (stripped: CPack's strip would stamp the PE
  # header with the time of packing): the same stub as the .deb's.
  install(TARGETS crateload RUNTIME DESTINATION .)
  install(FILES $<TARGET_FILE:stub> DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${docs}/crateload.txt ${docs}/changelog.txt ${docs}/copyright.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sort_zip_members.cmake)
else()
  set(CRATELOAD_STUB "" CACHE FILEPATH "The win32 build's stub.exe, installed with the Linux tool")
  install(TARGETS crateload EXPORT CrateloadTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/crateload)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright ${docs}/changelog.gz
          DESTINATION ${doc_dir})
  install(FILES ${docs}/crateload.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(CRATELOAD_STUB)
    install(FILES ${CRATELOAD_STUB} DESTINATION ${CMAKE_INSTALL_DATADIR}/crateload)
    # In the build tree the stub sits beside the tool, where pack finds it too.
    configure_file(${CRATELOAD_STUB} ${CMAKE_BINARY_DIR}/bin/stub.exe COPYONLY)
  endif()

  # find_package(Crateload): the tool as Crateload::crateload and
  # crateload_add_installer(). The tool runs on the build machine whatever
  # the project builds for, so the package suits every architecture.
  include(CMakePackageConfigHelpers)
  set(cmake_dir ${CMAKE_INSTALL_DATADIR}/cmake/Crateload)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/CrateloadConfigVersion.cmake
    COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(EXPORT CrateloadTargets NAMESPACE Crateload:: DESTINATION ${cmake_dir})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/CrateloadConfig.cmake ${CMAKE_BINARY_DIR}/CrateloadConfigVersion.cmake
          DESTINATION ${cmake_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # The lines after the summary (CPack indents them).
  set(CPACK_PACKAGE_DESCRIPTION [=[crateload pack turns a folder whose files include qxsetup.exe into one
small Windows executable that carries them as a ZIP payload: started, it
shows a splash banner, unpacks the files into a fresh directory under the
user's temporary directory and starts qxsetup.exe from there. The installer
gets the publisher's banner, icon and version information; no compiler is
needed. crateload also lists, extracts and verifies ZIP archives and
installers, refusing names and layouts that would write outside the target.
A CMake package adds installer targets to a project.]=])
endif()

# Archive members with clamped times, whatever the time of building (the
# Debian generator sorts them; the zip is sorted after it is made).
set(CPACK_CRATELOAD_SOURCE_DATE_EPOCH "${CRATELOAD_SOURCE_DATE_EPOCH}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/clamp_package_times.cmake)

set(CPACK_PACKAGE_NAME crateload)
set(CPACK_PACKAGE_VENDOR "Crateload")
set(CPACK_PACKAGE_CONTACT "Crateload developers <crateload@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting installers for 32-bit Windows, made from a folder")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(NOT WIN32)
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
