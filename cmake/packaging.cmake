# What installs, and the packages CPack makes of it:
# - on Linux a Debian package: crateload on PATH, the Windows stub under
#   share/crateload/ (where crateload pack looks for it), the README;
# - for Windows a zip: crateload.exe, stub.exe beside it, the README.
# The Linux build has no stub of its own: give it the one a win32 build made
# with -DCRATELOAD_STUB=build/win32/bin/stub.exe (tools/make-packages.sh does).
include(GNUInstallDirs)
if(WIN32)
  install(TARGETS crateload RUNTIME DESTINATION .)
  # As the linker made it (already stripped): the same stub as the .deb's.
  install(FILES $<TARGET_FILE:stub> DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CRATELOAD_STUB "" CACHE FILEPATH "The win32 build's stub.exe, installed with the Linux tool")
  install(TARGETS crateload RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/crateload)
  if(CRATELOAD_STUB)
    install(FILES ${CRATELOAD_STUB} DESTINATION ${CMAKE_INSTALL_DATADIR}/crateload)
    # In the build tree the stub sits beside the tool, where pack finds it too.
    configure_file(${CRATELOAD_STUB} ${CMAKE_BINARY_DIR}/bin/stub.exe COPYONLY)
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
endif()
set(CPACK_PACKAGE_NAME crateload)
set(CPACK_PACKAGE_VENDOR "Crateload")
set(CPACK_PACKAGE_CONTACT "Crateload developers <crateload@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Makes small self-extracting installers for Windows from a folder, and reads ZIP archives")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
include(CPack)
