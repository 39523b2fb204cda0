# The Windows zip's documentation as text with CR LF line ends: the manual
# page rendered by groff (plain ASCII, no overstriking), the changelog and
# the copyright file as they are.
#   cmake -DDOCS=<build docs folder> -DCOPYRIGHT=<packaging/copyright> -P text_documents.cmake
function(write_windows_text text path)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

execute_process(
  COMMAND groff -man -Tascii -P-cbou ${DOCS}/crateload.1
  OUTPUT_VARIABLE manual ERROR_VARIABLE warnings RESULT_VARIABLE failed)
if(failed OR warnings)
  message(FATAL_ERROR "groff could not render the manual page: ${warnings}")
endif()
write_windows_text("${manual}" ${DOCS}/crateload.txt)
file(READ ${DOCS}/changelog changelog)
write_windows_text("${changelog}" ${DOCS}/changelog.txt)
file(READ ${COPYRIGHT} copyright)
write_windows_text("${copyright}" ${DOCS}/copyright.txt)
