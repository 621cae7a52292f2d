# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags (stack protector, fortified functions, read-only relocations, bind
# now, control-flow protection) for every target, taken from dpkg-buildflags where it exists.
# The sanitizer build keeps its own flags: fortified functions and ASan's interceptors clash.
# The flags are GNU/Linux ones (ELF linker options among them): a cross build for another
# system, such as Windows with mingw-w64, keeps its toolchain's own.
find_program(LUMIVIA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT LUMIVIA_DPKG_BUILDFLAGS OR LUMIVIA_SANITIZE OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

function(lumivia_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${LUMIVIA_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type chooses optimisation and debug information; the rest is hardening.
    list(FILTER flags EXCLUDE REGEX "^-O[0-9s]?$|^-g$|^-ffile-prefix-map=")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

lumivia_buildflags(CPPFLAGS cppflags)
lumivia_buildflags(CXXFLAGS cxxflags)
lumivia_buildflags(LDFLAGS ldflags)
# Fortified functions need optimisation; a debug build would warn on every file.
add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:${cppflags};${cxxflags}>")
add_link_options(${ldflags})
