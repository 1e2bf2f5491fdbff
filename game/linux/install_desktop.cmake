# Run by `cmake --install`: installs the launcher, writes the desktop entry for the prefix
# actually installed into and refreshes the desktop's caches of MIME types and applications there.
#   QIRN_LAUNCHER: the launcher script
#   QIRN_DESKTOP_TEMPLATE, QIRN_DESKTOP_OUT: the entry's template and the file made from it
#   CMAKE_INSTALL_PREFIX: the prefix (set by cmake --install, also with --prefix)
#   environment QIRN_COMMAND_DIR: the launcher's folder below the prefix, bin when unset (the
#     Debian package sets games: Debian's policy puts the commands of games in /usr/games)

set(command_dir "$ENV{QIRN_COMMAND_DIR}")
if(command_dir STREQUAL "")
  set(command_dir bin)
elseif(NOT command_dir MATCHES "^(bin|games)$")
  message(FATAL_ERROR "QIRN_COMMAND_DIR is '${command_dir}'; it can be bin or games")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${command_dir}" TYPE PROGRAM FILES "${QIRN_LAUNCHER}")

# The launcher's path as one argument of Exec, quoted when it needs to be.
set(launcher "${CMAKE_INSTALL_PREFIX}/${command_dir}/qirn")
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
  # Their remarks about folders outside XDG_DATA_DIRS are expected for a private prefix; the
  # output is shown only when a tool fails.
  foreach(step "${update_mime};share/mime" "${update_desktop};share/applications")
    list(GET step 0 tool)
    list(GET step 1 folder)
    if(NOT tool)
      continue()
    endif()
    execute_process(COMMAND "${tool}" "${CMAKE_INSTALL_PREFIX}/${folder}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(WARNING "${tool} failed (${status}): ${output}")
    endif()
  endforeach()
endif()
