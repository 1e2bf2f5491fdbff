# The native Linux build compiles and links with the distribution's hardening flags, as a Debian
# package is built: dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all (fortified C
# library calls, stack protection, format checks, read-only relocations bound at start). The
# packaged game comes from this build. Only the optimisation level and debug information stay
# the build type's (Release: -O3), and the path mapping for reproducible builds, which names the
# folder dpkg-buildflags was run in, is left out. Nothing is changed without dpkg-buildflags.
include_guard(GLOBAL)

find_program(QIRN_DPKG_BUILDFLAGS dpkg-buildflags)
option(QIRN_HARDENING "Build with the flags of dpkg-buildflags (hardening=+all)" ON)
if(NOT QIRN_HARDENING OR NOT QIRN_DPKG_BUILDFLAGS)
  return()
endif()

function(qirn_buildflags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${QIRN_DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=|^-fdebug-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

qirn_buildflags(CPPFLAGS cppflags)
qirn_buildflags(CFLAGS cflags)
qirn_buildflags(CXXFLAGS cxxflags)
qirn_buildflags(LDFLAGS ldflags)
# _FORTIFY_SOURCE works only in an optimised build (it warns without one).
add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:${cppflags}>"
                    "$<$<COMPILE_LANGUAGE:C>:${cflags}>" "$<$<COMPILE_LANGUAGE:CXX>:${cxxflags}>")
add_link_options(${ldflags})
message(STATUS "qirn: hardening flags ${cppflags} ${cxxflags} ${ldflags}")
