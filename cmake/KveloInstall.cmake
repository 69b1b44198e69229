# What "cmake --install" puts below the prefix, and the Debian package made from it (CPack):
# the two executables, the data folder share/kvelo-player (its presence tells an installed
# player from a copy in the build tree, app/profile.h), the desktop entry, the icon in the
# hicolor theme (the SVG and PNGs rendered from it at build time), the AppStream metainfo,
# the manual pages made by help2man from the programs' --help texts, and the bash completion
# of kvelo-tool.
include(GNUInstallDirs)

find_program(KVELO_RSVG_CONVERT rsvg-convert)
kvelo_require(KVELO_RSVG_CONVERT librsvg2-bin)
find_program(KVELO_HELP2MAN help2man)
kvelo_require(KVELO_HELP2MAN help2man)

set(kvelo_desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)
set(kvelo_icon_svg ${kvelo_desktop_dir}/kvelo-player.svg)
set(kvelo_icon_sizes 16 22 24 32 48 64 128 256)
set(kvelo_generated ${CMAKE_BINARY_DIR}/desktop)

set(kvelo_icon_pngs)
foreach(size IN LISTS kvelo_icon_sizes)
  set(png ${kvelo_generated}/icons/${size}x${size}/kvelo-player.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kvelo_generated}/icons/${size}x${size}
    COMMAND ${KVELO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${kvelo_icon_svg}
    DEPENDS ${kvelo_icon_svg}
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND kvelo_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(kvelo_man_pages ${kvelo_generated}/man/kvelo-player.1.gz ${kvelo_generated}/man/kvelo-tool.1.gz)
add_custom_command(OUTPUT ${kvelo_generated}/man/kvelo-tool.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kvelo_generated}/man
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/man_page.sh $<TARGET_FILE:kvelo-tool>
          "the Kvelo Player operations on the command line" ${kvelo_generated}/man/kvelo-tool.1.gz
          commands
  DEPENDS kvelo-tool ${CMAKE_SOURCE_DIR}/cmake/man_page.sh
  COMMENT "Making the manual page of kvelo-tool")
install(FILES ${kvelo_generated}/man/kvelo-tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(KVELO_BUILD_UI)
  add_custom_command(OUTPUT ${kvelo_generated}/man/kvelo-player.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kvelo_generated}/man
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/man_page.sh $<TARGET_FILE:kvelo-player>
            "television over IP networks: a player for M3U channel lists"
            ${kvelo_generated}/man/kvelo-player.1.gz
    DEPENDS kvelo-player ${CMAKE_SOURCE_DIR}/cmake/man_page.sh
    COMMENT "Making the manual page of kvelo-player")
  install(FILES ${kvelo_generated}/man/kvelo-player.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  list(REMOVE_ITEM kvelo_man_pages ${kvelo_generated}/man/kvelo-player.1.gz)
endif()
add_custom_target(kvelo_desktop_files ALL DEPENDS ${kvelo_icon_pngs} ${kvelo_man_pages})

install(TARGETS kvelo-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(KVELO_BUILD_UI)
  install(TARGETS kvelo-player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/resources/data/README
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kvelo-player)
install(FILES ${kvelo_desktop_dir}/kvelo-player.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kvelo_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${kvelo_desktop_dir}/org.example.kvelo_player.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${kvelo_desktop_dir}/kvelo-tool.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvelo-tool)

# The Debian package (scripts/package): dependencies of the linked libraries come from
# dpkg-shlibdeps; the engine and librtmp are loaded at run time, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvelo-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kvelo Player developers")
set(CPACK_PACKAGE_CONTACT "The Kvelo Player developers <kvelo-player@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "television over IP networks: a player for M3U channel lists")
set(CPACK_PACKAGE_DESCRIPTION
    "Kvelo Player plays the channels of an M3U channel list (multicast UDP/RTP,\n\
HTTP, HLS and RTMP) through the VLC engine, shows their TV guide (XMLTV, JTV,\n\
text guides), records them and takes snapshots. kvelo-tool gives its\n\
operations on the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kvelo-player.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libvlc5, vlc-plugin-base, vlc-plugin-video-output, librtmp1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
