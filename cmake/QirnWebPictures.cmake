# qirn_web_picture(<input> <output>): a build command that writes the PNG <input> to <output> with
# the same pixels in fewer bytes where it can (game/web/repack_png.py), for the page, whose every
# byte is downloaded. The installed game keeps the files as they are. Without python3 the file is
# copied unchanged.
include_guard(GLOBAL)

set(QIRN_REPACK_PNG ${CMAKE_CURRENT_LIST_DIR}/../game/web/repack_png.py)
cmake_path(NORMAL_PATH QIRN_REPACK_PNG)
find_program(QIRN_PYTHON python3)
if(NOT QIRN_PYTHON)
  message(STATUS "web: python3 not found; the page's pictures are carried as they are")
endif()

function(qirn_web_picture input output)
  get_filename_component(folder ${output} DIRECTORY)
  if(QIRN_PYTHON)
    set(write ${QIRN_PYTHON} ${QIRN_REPACK_PNG} ${input} ${output})
  else()
    set(write ${CMAKE_COMMAND} -E copy ${input} ${output})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${write}
    DEPENDS ${input} ${QIRN_REPACK_PNG}
    VERBATIM)
endfunction()
