# Read by cpack before it installs the project into the package's staging folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian's policy puts the commands of games in /usr/games (on every player's PATH).
  set(ENV{QIRN_COMMAND_DIR} games)
endif()
