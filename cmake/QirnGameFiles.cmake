# The files of the game folder besides the executable, as paths relative to that folder. They
# lie in payload/ in the same layout. This one list is read by every build that stages or
# carries the game's files; its order is the order in which the installer writes them.

set(QIRN_GAME_FILES
  other_image/bg.png
  other_image/road/r_g.png other_image/road/r_s.png
  other_image/wait/wait1.png other_image/wait/wait2.png other_image/wait/wait3.png other_image/wait/wait4.png
  role/role-left.png role/role-on.png role/role-under.png role/role-right.png
  other_image/fif.png
  Icon/logo.ico)

# qirn_stage_game_files(<target> <folder>): a target, built by default, that copies the game
# files from payload/ into <folder> in the installed layout.
function(qirn_stage_game_files target folder)
  set(outputs "")
  foreach(rel IN LISTS QIRN_GAME_FILES)
    set(source ${PROJECT_SOURCE_DIR}/payload/${rel})
    add_custom_command(OUTPUT ${folder}/${rel}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${folder}/${rel}
      DEPENDS ${source}
      COMMENT "Staging ${rel}"
      VERBATIM)
    list(APPEND outputs ${folder}/${rel})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
