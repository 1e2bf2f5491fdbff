# The project's version is written once, in project(): a copy of the source tree with another
# version there must give an installer that writes the same files into qirn-<that version>,
# with scripts that differ in the version alone; the script tests pass there unchanged, and the
# Debian package's changelog and manual page name that version.
#
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -DPRINTER=<qirn_installer_layout of this
#         build> -DVERSION=<another version> -DGENERATOR=<generator> -P version_test.cmake
#
# The copy is configured as a native build and only the layout printer and the script tests are
# built there; the printer's output is compared with this build's printer, the version replaced.
foreach(var SOURCE_DIR WORK_DIR PRINTER VERSION GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is required")
  endif()
endforeach()

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# This build's layout, and the version it was made with.
run_checked("the layout printer" ${PRINTER})
set(here "${output}")
if(NOT here MATCHES "^version ([0-9.]+)\n")
  message(FATAL_ERROR "the printer names no version:\n${here}")
endif()
set(old "${CMAKE_MATCH_1}")
if(old STREQUAL VERSION)
  message(FATAL_ERROR "the other version must differ from this build's ${old}")
endif()

# The copy: the source tree without build trees, with the other version in project().
set(copy ${WORK_DIR}/src)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(build|bench|\\..*)$")
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${copy})
  endif()
endforeach()
file(READ ${copy}/CMakeLists.txt top)
string(REGEX MATCHALL "project\\(qirn VERSION [0-9.]+ " found "${top}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one 'project(qirn VERSION ...' line in CMakeLists.txt, found ${count}")
endif()
string(REGEX REPLACE "project\\(qirn VERSION [0-9.]+ " "project(qirn VERSION ${VERSION} " top "${top}")
file(WRITE ${copy}/CMakeLists.txt "${top}")

run_checked("configuring the copy" ${CMAKE_COMMAND} -S ${copy} -B ${build} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE=Release -DQIRN_BENCHMARKS=OFF -DQIRN_FUZZERS=OFF)
run_checked("building the copy's printer and script tests" ${CMAKE_COMMAND} --build ${build}
            --target qirn_installer_layout qirn_installer_scripts_test --parallel 1)
file(GLOB_RECURSE printer ${build}/tests/installer/qirn_installer_layout)
run_checked("the copy's printer" ${printer})
set(there "${output}")

# The script tests expect the copy's version, so they pass there unchanged.
file(GLOB_RECURSE scripts_test ${build}/tests/installer/qirn_installer_scripts_test)
run_checked("the copy's script tests" ${scripts_test})
if(NOT output MATCHES "\\[  PASSED  \\] [0-9]+ test")
  message(FATAL_ERROR "the copy's script tests passed nothing:\n${output}")
endif()

# The Debian package's changelog and manual page name the copy's version.
string(REPLACE "." "\\." version_re "${VERSION}")
foreach(check "changelog;^qirn \\(${version_re}\\) " "qirn.6;^\\.TH QIRN 6 \"[^\"]*\" \"qirn ${version_re}\"")
  list(GET check 0 name)
  list(GET check 1 pattern)
  set(path ${build}/game/linux/package/${name})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "the copy's configure wrote no ${name}")
  endif()
  file(STRINGS ${path} first LIMIT_COUNT 1)
  if(NOT first MATCHES "${pattern}")
    message(FATAL_ERROR "the copy's ${name} begins '${first}', not with version ${VERSION}")
  endif()
endforeach()

# Expected: this build's output with the version replaced, in its dotted form and in the array
# name of the game ("qirn_3_0_5_exe").
string(REPLACE "." "_" old_name "${old}")
string(REPLACE "." "_" new_name "${VERSION}")
string(REPLACE "${old}" "${VERSION}" expected "${here}")
string(REPLACE "qirn_${old_name}_exe" "qirn_${new_name}_exe" expected "${expected}")
# The longest path a script names below the root is the game's, whose length follows the version.
string(LENGTH "\\qirn-${VERSION}\\qirn-${VERSION}.exe" longest)
string(REGEX REPLACE "longest script suffix [0-9]+" "longest script suffix ${longest}" expected "${expected}")
# An encoded command that carries the game folder differs in its whole text; its content is the
# script tests' to check.
string(REGEX REPLACE "-EncodedCommand [A-Za-z0-9+/=]+" "-EncodedCommand <encoded>" expected "${expected}")
string(REGEX REPLACE "-EncodedCommand [A-Za-z0-9+/=]+" "-EncodedCommand <encoded>" there "${there}")

foreach(must IN ITEMS "folder C:\\Games\\qirn-${old}\n" "write qirn_${old_name}_exe C:\\Games\\qirn-${old}\\qirn-${old}.exe\n"
                      "DisplayVersion /d \"${old}\"")
  string(FIND "${here}" "${must}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "this build's layout lacks '${must}':\n${here}")
  endif()
endforeach()
if(NOT there STREQUAL expected)
  string(REPLACE "\n" ";" there_lines "${there}")
  string(REPLACE "\n" ";" expected_lines "${expected}")
  set(report "")
  set(n 0)
  foreach(got want IN ZIP_LISTS there_lines expected_lines)
    math(EXPR n "${n} + 1")
    if(NOT got STREQUAL want)
      string(APPEND report "line ${n}:\n  got      '${got}'\n  expected '${want}'\n")
    endif()
  endforeach()
  message(FATAL_ERROR "with version ${VERSION} in project() the installer's layout differs:\n${report}")
endif()
message(STATUS "version ${VERSION}: the same layout and scripts in qirn-${VERSION}")
