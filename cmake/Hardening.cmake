# The hardening a Debian package gets, for every build: the converter reads
# books from strangers, and the window and vellumar-cli hand it their paths.
# The flags come from dpkg-buildflags with every hardening feature on (so
# immediate binding too) when it is installed, and are the same flags
# otherwise. Only the hardening is taken from it: optimisation and debugging
# information stay the build type's, and the file-name mapping stays a
# packager's choice (debian/rules passes dpkg-buildflags' whole set anyway).
#
# _FORTIFY_SOURCE needs the optimiser, and fights the address sanitizer, so it
# is left out of Debug and sanitizer builds.
option(VELLUMAR_HARDENING "Build with stack protector, _FORTIFY_SOURCE, RELRO, BIND_NOW and PIE" ON)
if(NOT VELLUMAR_HARDENING)
    return()
endif()

set(hardening_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
set(hardening_CFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
set(hardening_CXXFLAGS ${hardening_CFLAGS})
set(hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(DPKG_BUILDFLAGS)
if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE result ERROR_QUIET)
        if(NOT result EQUAL 0)
            continue()
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(g|O)|^-f[a-z]+-prefix-map=")
        set(hardening_${kind} ${flags})
    endforeach()
endif()

set(fortify_possible "$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:$<BOOL:${VELLUMAR_SANITIZE}>>>")
foreach(flag IN LISTS hardening_CPPFLAGS)
    if(flag MATCHES "_FORTIFY_SOURCE")
        add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,${fortify_possible}>:${flag}>")
    else()
        add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${flag}>")
    endif()
endforeach()
foreach(flag IN LISTS hardening_CFLAGS)
    add_compile_options("$<$<COMPILE_LANGUAGE:C>:${flag}>")
endforeach()
foreach(flag IN LISTS hardening_CXXFLAGS)
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
endforeach()
add_link_options(${hardening_LDFLAGS})

# Position-independent executables. Debian's compilers make them by default;
# only elsewhere is every target built position-independent (which for
# libraries means -fPIC, a little slower than what the default gives).
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#ifndef __PIE__\n#error not PIE\n#endif\nint main() {}"
                          VELLUMAR_COMPILER_MAKES_PIE)
if(NOT VELLUMAR_COMPILER_MAKES_PIE)
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
