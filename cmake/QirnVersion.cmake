# Names and numbers derived from the project's version (project(... VERSION ...)).
#
#   QIRN_GAME_NAME         qirn-<version>: the Windows game folder, its executable (without .exe)
#                          and the executable's target
#   QIRN_VERSION_QUAD      the version in four numbers, missing ones 0 (1.2.3 gives "1.2.3.0"),
#                          as manifests write it
#   QIRN_VERSION_COMMAS    the same with commas ("1,2,3,0"), as version resources write it
#
# qirn_version_resource(<output .rc> DESCRIPTION <text> FILE <file name>) writes the version
# resource of one executable, for its own .rc to include.
include_guard(GLOBAL)

if(NOT PROJECT_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
  message(FATAL_ERROR "the project's version '${PROJECT_VERSION}' is not made of numbers and dots")
endif()

set(QIRN_GAME_NAME qirn-${PROJECT_VERSION})

set(numbers "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND numbers 0)
  else()
    list(APPEND numbers ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN numbers "." QIRN_VERSION_QUAD)
list(JOIN numbers "," QIRN_VERSION_COMMAS)
unset(numbers)

set(QIRN_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

function(qirn_version_resource output)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;FILE" "")
  if(NOT arg_DESCRIPTION OR NOT arg_FILE)
    message(FATAL_ERROR "qirn_version_resource: DESCRIPTION and FILE are required")
  endif()
  set(QIRN_FILE_DESCRIPTION "${arg_DESCRIPTION}")
  set(QIRN_ORIGINAL_FILENAME "${arg_FILE}")
  get_filename_component(QIRN_INTERNAL_NAME "${arg_FILE}" NAME_WLE)
  configure_file(${QIRN_VERSION_RC_TEMPLATE} ${output} @ONLY)
endfunction()
