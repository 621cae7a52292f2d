# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules: the program and, on free desktops, its desktop entry, AppStream metainfo,
# hicolor icons, man page and the Debian copyright and changelog. Tests, benchmarks and the
# virtual cameras install nothing.
include(GNUInstallDirs)

install(TARGETS lumivia RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT UNIX OR APPLE)
    return()
endif()

set(lumivia_app_id com.brelnor.Lumivia)
set(linux_resources ${PROJECT_SOURCE_DIR}/resources/linux)
set(generated ${PROJECT_BINARY_DIR}/install)

install(FILES ${linux_resources}/${lumivia_app_id}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${linux_resources}/${lumivia_app_id}.metainfo.xml.in
               ${generated}/${lumivia_app_id}.metainfo.xml @ONLY)
install(FILES ${generated}/${lumivia_app_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${lumivia_app_id}.svg)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/${lumivia_app_id}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants manual pages and changelogs compressed, without names or times in the archive.
find_program(LUMIVIA_GZIP gzip REQUIRED)
function(lumivia_gzip input output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${LUMIVIA_GZIP} -9nc ${input} > ${output}
        DEPENDS ${input}
        VERBATIM)
endfunction()

configure_file(${linux_resources}/lumivia.1.in ${generated}/lumivia.1 @ONLY)
lumivia_gzip(${generated}/lumivia.1 ${generated}/lumivia.1.gz)

# The release date in the changelog's own form (RFC 5322), so the package is the same on every
# build of one release.
execute_process(COMMAND date -u -R -d "${LUMIVIA_RELEASE_DATE}"
    OUTPUT_VARIABLE lumivia_changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${linux_resources}/changelog.in ${generated}/changelog @ONLY)
lumivia_gzip(${generated}/changelog ${generated}/changelog.gz)

add_custom_target(lumivia_install_files ALL
    DEPENDS ${generated}/lumivia.1.gz ${generated}/changelog.gz)
install(FILES ${generated}/lumivia.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz ${linux_resources}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivia)
