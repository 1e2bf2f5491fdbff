# The sanitizer reports of a sanitized build's test run, run by ctest before and after the tests
# (CTestCustom.cmake, written by the configure step):
#   cmake -DREPORTS=<folder> -DSTEP=clear -P reports.cmake   empties the folder
#   cmake -DREPORTS=<folder> -DSTEP=check -P reports.cmake   fails, showing them, when any is there
# So any report fails the run, also one from a test that expects its program to fail.
if(NOT REPORTS)
  message(FATAL_ERROR "reports.cmake: no REPORTS folder given")
endif()
if(STEP STREQUAL "clear")
  file(GLOB old LIST_DIRECTORIES true "${REPORTS}/*")
  if(old)
    file(REMOVE_RECURSE ${old})
  endif()
  file(MAKE_DIRECTORY "${REPORTS}")
elseif(STEP STREQUAL "check")
  file(GLOB found LIST_DIRECTORIES true "${REPORTS}/*")
  if(found)
    list(LENGTH found count)
    foreach(report IN LISTS found)
      file(READ "${report}" text LIMIT 6000)
      message("---- ${report}\n${text}")
    endforeach()
    message(FATAL_ERROR "${count} sanitizer report(s) in ${REPORTS}: the run fails")
  endif()
else()
  message(FATAL_ERROR "reports.cmake: STEP is clear or check, not '${STEP}'")
endif()
