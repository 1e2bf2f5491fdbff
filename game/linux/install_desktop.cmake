# Run by `cmake --install`: writes the desktop entry for the prefix actually installed into and
# refreshes the desktop's caches of MIME types and applications there.
#   QIRN_DESKTOP_TEMPLATE, QIRN_DESKTOP_OUT: the entry's template and the file made from it
#   CMAKE_INSTALL_PREFIX: the prefix (set by cmake --install, also with --prefix)

# The launcher's path as one argument of Exec, quoted when it needs to be.
set(launcher "${CMAKE_INSTALL_PREFIX}/bin/qirn")
string(REPLACE "%" "%%" launcher "${launcher}")  # '%' starts a field code
if(launcher MATCHES "[ \t\"'`$\\\\<>~|&;*?#()]")
  string(REPLACE "\\" "\\\\\\\\" quoted "${launcher}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" quoted "${quoted}")
  endforeach()
  set(QIRN_EXEC "\"${quoted}\"")
else()
  set(QIRN_EXEC "${launcher}")
endif()
configure_file("${QIRN_DESKTOP_TEMPLATE}" "${QIRN_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${QIRN_DESKTOP_OUT}")

# Packagers install into a staging folder (DESTDIR) and refresh the caches on the target system.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(update_mime update-mime-database)
  find_program(update_desktop update-desktop-database)
  if(update_mime)
    execute_process(COMMAND "${update_mime}" "${CMAKE_INSTALL_PREFIX}/share/mime"
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(WARNING "update-mime-database failed (${status})")
    endif()
  endif()
  if(update_desktop)
    execute_process(COMMAND "${update_desktop}" "${CMAKE_INSTALL_PREFIX}/share/applications"
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(WARNING "update-desktop-database failed (${status})")
    endif()
  endif()
endif()
