# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it makes the .deb. Without dpkg-shlibdeps CPack would quietly leave the
# libraries out of Depends, and that package installs but cannot start; without `file` it fails
# with a message that names neither the package nor the way out.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(LUMIVIA_SHLIBDEPS dpkg-shlibdeps)
    find_program(LUMIVIA_FILE file)
    set(missing)
    if(NOT LUMIVIA_SHLIBDEPS)
        list(APPEND missing "dpkg-shlibdeps (package dpkg-dev), which computes Depends")
    endif()
    if(NOT LUMIVIA_FILE)
        list(APPEND missing "file (package file), which finds the binaries for it")
    endif()
    if(missing)
        list(JOIN missing " and " missing)
        message(FATAL_ERROR "The .deb needs ${missing}. `make package` installs what "
            "packaging needs (`scripts/install-deps.sh package`).")
    endif()
endif()
