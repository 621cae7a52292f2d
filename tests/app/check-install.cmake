# Installs BUILD_DIR into a fresh PREFIX and compares the installed files with the list that a
# desktop installation needs: nothing missing, nothing of the tests, benchmarks or virtual cameras.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected
    bin/lumivia
    share/applications/com.brelnor.Lumivia.desktop
    share/doc/lumivia/changelog.gz
    share/doc/lumivia/copyright)
foreach(size 128 16 24 256 32 48 64)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/com.brelnor.Lumivia.png)
endforeach()
list(APPEND expected
    share/icons/hicolor/scalable/apps/com.brelnor.Lumivia.svg
    share/man/man1/lumivia.1.gz
    share/metainfo/com.brelnor.Lumivia.metainfo.xml)
list(SORT expected)
if(NOT installed STREQUAL expected)
    string(REPLACE ";" "\n  " installed_lines "${installed}")
    message(FATAL_ERROR "installed files differ from the expected list:\n  ${installed_lines}")
endif()
file(READ "${PREFIX}/share/metainfo/com.brelnor.Lumivia.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\" date=\"[0-9]+-[0-9]+-[0-9]+\"")
    message(FATAL_ERROR "the metainfo does not name release ${VERSION}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
