# Checks that a sanitized build's ctest run fails on a report by itself: a small ctest tree with
# the same CTestCustom.cmake, whose one test passes while it leaves a report (as a program does
# whose test expects it to fail), must fail; a report left from an earlier run must not count.
#   cmake -DWORK=<empty folder> -DTEMPLATE=<CTestCustom.cmake.in> -DQIRN_REPORTS_SCRIPT=<reports.cmake>
#         -DCTEST=<ctest> -P reports_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(QIRN_REPORTS_DIR "${WORK}/sanitizer reports")
configure_file("${TEMPLATE}" "${WORK}/CTestCustom.cmake" @ONLY)

function(run_with plant expect_failure what)
  if(plant)
    set(body "file(WRITE \"${QIRN_REPORTS_DIR}/asan.4242\" \"ERROR: AddressSanitizer: heap-use-after-free\")")
  else()
    set(body "")
  endif()
  file(WRITE "${WORK}/plant.cmake" "${body}\n")
  file(WRITE "${WORK}/CTestTestfile.cmake"
       "add_test(passes_with_a_report \"${CMAKE_COMMAND}\" -P \"${WORK}/plant.cmake\")\n")
  execute_process(COMMAND "${CTEST}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_failure AND status EQUAL 0)
    message(FATAL_ERROR "${what}: the run passed with a report on disk:\n${out}${err}")
  endif()
  if(expect_failure AND NOT "${out}${err}" MATCHES "heap-use-after-free")
    message(FATAL_ERROR "${what}: the failed run does not show the report:\n${out}${err}")
  endif()
  if(NOT expect_failure AND NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: the run failed (${status}):\n${out}${err}")
  endif()
endfunction()

run_with(ON ON "a report written during the run")
# The report of that run is still there: the next run starts without it.
run_with(OFF OFF "a clean run after a run with a report")
message(STATUS "a report fails the run, an earlier one does not")
