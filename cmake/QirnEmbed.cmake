# qirn_embed: turns one file into a generated header holding its bytes.
#
#   include(${PROJECT_SOURCE_DIR}/cmake/QirnEmbed.cmake)
#   qirn_embed(OUTPUT <header> BASE_DIR <dir> FILE <relative path>
#              [FORM string|plain] [DEPENDS <targets or files>...])
#
# The header defines `static const long NAME_size` and `const unsigned char NAME[N]` with
# internal linkage, NAME being FILE with every character other than a letter or digit turned
# into '_' (FILE "road/r_g.png" gives road_r_g_png). A relative OUTPUT lies below the current
# binary directory; the header is made by the build, never by hand. DEPENDS names what produces
# the input file when the build makes it (for example the game's executable target).
#
# FORM defaults to the fast string-literal form, or the plain array form under MSVC, whose string
# literals are limited in length.
#
# The tool is built for the machine that runs the build: in a cross build through an
# ExternalProject with the host compiler (or QIRN_HOST_EMBED, the native build's tool, when
# given), otherwise as an ordinary executable target.
include_guard(GLOBAL)

set(QIRN_EMBED_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/embed)
cmake_path(NORMAL_PATH QIRN_EMBED_SOURCE_DIR)

function(_qirn_embed_define_tool)
  get_property(defined GLOBAL PROPERTY QIRN_EMBED_TOOL_DEFINED)
  if(defined)
    return()
  endif()
  set(QIRN_HOST_EMBED "" CACHE FILEPATH
      "A qirn-embed already built for this machine (the native build's), used by a cross build instead of building its own")
  if(CMAKE_CROSSCOMPILING AND QIRN_HOST_EMBED AND EXISTS "${QIRN_HOST_EMBED}")
    set_property(GLOBAL PROPERTY QIRN_EMBED_TOOL_COMMAND ${QIRN_HOST_EMBED})
    set_property(GLOBAL PROPERTY QIRN_EMBED_TOOL_DEPENDS ${QIRN_HOST_EMBED})
  elseif(CMAKE_CROSSCOMPILING)
    if(QIRN_HOST_EMBED)
      message(WARNING "QIRN_HOST_EMBED names no file (${QIRN_HOST_EMBED}); the tool is built for the host here")
    endif()
    include(ExternalProject)
    set(host_dir ${CMAKE_BINARY_DIR}/qirn-embed-host)
    set(host_exe ${host_dir}/bin/qirn-embed${CMAKE_HOST_EXECUTABLE_SUFFIX})
    # Without a toolchain file the sub-build finds the host compiler.
    ExternalProject_Add(qirn_embed_tool
      SOURCE_DIR ${QIRN_EMBED_SOURCE_DIR}
      BINARY_DIR ${host_dir}/build
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${host_dir}/bin
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${host_exe}
      BUILD_ALWAYS ON
      EXCLUDE_FROM_ALL ON)
    set_property(GLOBAL PROPERTY QIRN_EMBED_TOOL_COMMAND ${host_exe})
    set_property(GLOBAL PROPERTY QIRN_EMBED_TOOL_DEPENDS qirn_embed_tool ${host_exe})
  else()
    add_executable(qirn-embed ${QIRN_EMBED_SOURCE_DIR}/embed.cpp)
    target_compile_features(qirn-embed PRIVATE cxx_std_20)
    set_property(GLOBAL PROPERTY QIRN_EMBED_TOOL_COMMAND $<TARGET_FILE:qirn-embed>)
    set_property(GLOBAL PROPERTY QIRN_EMBED_TOOL_DEPENDS qirn-embed)
  endif()
  set_property(GLOBAL PROPERTY QIRN_EMBED_TOOL_DEFINED TRUE)
endfunction()

_qirn_embed_define_tool()

function(qirn_embed)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;BASE_DIR;FILE;FORM" "DEPENDS")
  foreach(required OUTPUT BASE_DIR FILE)
    if(NOT arg_${required})
      message(FATAL_ERROR "qirn_embed: ${required} is required")
    endif()
  endforeach()
  if(NOT arg_FORM)
    if(MSVC)
      set(arg_FORM plain)
    else()
      set(arg_FORM string)
    endif()
  endif()
  if(arg_FORM STREQUAL "plain")
    set(form_flag --plain)
  elseif(arg_FORM STREQUAL "string")
    set(form_flag)
  else()
    message(FATAL_ERROR "qirn_embed: FORM must be string or plain, not '${arg_FORM}'")
  endif()

  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE
             OUTPUT_VARIABLE output)
  cmake_path(ABSOLUTE_PATH arg_BASE_DIR BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE base_dir)
  get_property(tool GLOBAL PROPERTY QIRN_EMBED_TOOL_COMMAND)
  get_property(tool_depends GLOBAL PROPERTY QIRN_EMBED_TOOL_DEPENDS)

  add_custom_command(
    OUTPUT ${output}
    COMMAND ${tool} ${form_flag} ${base_dir} ${arg_FILE} ${output}
    DEPENDS ${base_dir}/${arg_FILE} ${tool_depends} ${arg_DEPENDS}
    COMMENT "Embedding ${arg_FILE}"
    VERBATIM)
endfunction()
