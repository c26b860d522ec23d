# Debian's hardening flags for every target of a Linux build: what `dpkg-buildflags` gives with
# hardening=+all (format checks, stack protector, fortified libc calls, RELRO with immediate
# binding; PIE through CMake), without its optimisation, debug and reproducibility flags, which
# stay the build type's business. scripts/check-packages.sh runs hardening-check on the program.
option(CORVANE_HARDENING "Build with Debian's hardening flags (dpkg-buildflags, hardening=+all)"
       ON)
if(WIN32 OR NOT CORVANE_HARDENING)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "CORVANE_HARDENING needs dpkg-buildflags (Debian package dpkg-dev); "
                      "install it, or configure with -DCORVANE_HARDENING=OFF")
endif()

function(corvane_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
            "DEB_${kind}_MAINT_STRIP=-g -O2" ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

corvane_debian_flags(CXXFLAGS cxx_flags)
corvane_debian_flags(CFLAGS c_flags)
corvane_debian_flags(CPPFLAGS cpp_flags)
corvane_debian_flags(LDFLAGS ld_flags)
# One option per generator expression: a list inside one would be split at its semicolons.
foreach(flag IN LISTS cxx_flags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
foreach(flag IN LISTS c_flags)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
# glibc's fortified calls need optimisation, and warn (an error here) without it.
foreach(flag IN LISTS cpp_flags)
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${flag}>)
endforeach()
add_link_options(${ld_flags})

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
