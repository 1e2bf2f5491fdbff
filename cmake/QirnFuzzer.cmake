# qirn_fuzzer: one libFuzzer target built with Debian's clang beside the main build, under the
# address and undefined-behaviour sanitizers, and a ctest test that runs it for a bounded time.
#
#   include(${PROJECT_SOURCE_DIR}/cmake/QirnFuzzer.cmake)
#   qirn_fuzzer(TEST <fuzz.NAME> PROGRAM <file name> SOURCES <files...> INCLUDE <dirs...>
#               SECONDS_VARIABLE <cache variable> SECONDS <its default> SEEDS <dir>
#               [DEPENDS <headers...>] [ARGS <fuzzer flags...>] [COST <ctest cost>])
#
# New inputs go to a corpus in the build tree, never into the sources. Nothing is defined without
# clang, or with QIRN_FUZZERS off.
include_guard(GLOBAL)

find_program(QIRN_CLANGXX NAMES clang++ clang++-14)

function(qirn_fuzzer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TEST;PROGRAM;SECONDS_VARIABLE;SECONDS;SEEDS;COST" "SOURCES;DEPENDS;ARGS;INCLUDE")
  if(NOT QIRN_FUZZERS OR WIN32)
    return()
  endif()
  if(NOT QIRN_CLANGXX)
    message(STATUS "qirn: clang++ not found, the fuzzer ${arg_PROGRAM} is not built")
    return()
  endif()
  set(${arg_SECONDS_VARIABLE} ${arg_SECONDS} CACHE STRING "How long ctest runs ${arg_TEST}")
  set(seconds ${${arg_SECONDS_VARIABLE}})
  set(program ${CMAKE_CURRENT_BINARY_DIR}/${arg_PROGRAM})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${arg_PROGRAM}_corpus)
  list(TRANSFORM arg_INCLUDE PREPEND -I OUTPUT_VARIABLE includes)
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${QIRN_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=all ${includes} ${arg_SOURCES} -o ${program}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    COMMENT "Building the fuzzer ${arg_PROGRAM} with clang"
    VERBATIM)
  add_custom_target(${arg_PROGRAM}_build ALL DEPENDS ${program})
  list(JOIN arg_ARGS " " extra)
  add_test(NAME ${arg_TEST}
    COMMAND sh -c "mkdir -p '${corpus}' && exec '${program}' -max_total_time=${seconds} -timeout=10 -rss_limit_mb=2048 ${extra} -print_final_stats=1 '${corpus}' '${arg_SEEDS}'")
  # COST: a long test is started early, so that short ones fill the other core beside it.
  set_tests_properties(${arg_TEST} PROPERTIES TIMEOUT 300 LABELS fuzz COST ${arg_COST}
                       ENVIRONMENT UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)
endfunction()
