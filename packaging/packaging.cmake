# Installation into /usr and the Debian package built from it (scripts/package).
include(GNUInstallDirs)

install(TARGETS brumo-editor brumo-pedal-sim brumo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.kelvaaudio.BrumoEditor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brumo-editor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brumo-editor.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-brumo-pedal.rules DESTINATION lib/udev/rules.d)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brumo-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME brumo-cli)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brumo-editor)
# The package is the maker's, not one uploaded to Debian: no bug asks for it.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME brumo-editor)

# The package's changelog, compressed with gzip's best setting and no time stamp. With a Debian
# revision in the version it is the package's own changelog, changelog.Debian.gz.
set(BRUMO_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${BRUMO_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${BRUMO_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(brumo-changelog ALL DEPENDS ${BRUMO_CHANGELOG_GZ})
install(FILES ${BRUMO_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brumo-editor)

# The AppStream metadata, its releases taken from the changelog.
set(BRUMO_METAINFO ${CMAKE_BINARY_DIR}/packaging/example.kelvaaudio.BrumoEditor.metainfo.xml)
add_custom_command(
  OUTPUT ${BRUMO_METAINFO}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/example.kelvaaudio.BrumoEditor.metainfo.xml.in
          -DCHANGELOG=${CMAKE_CURRENT_LIST_DIR}/changelog -DOUTPUT=${BRUMO_METAINFO}
          -P ${CMAKE_CURRENT_LIST_DIR}/metainfo.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/example.kelvaaudio.BrumoEditor.metainfo.xml.in
          ${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_CURRENT_LIST_DIR}/metainfo.cmake VERBATIM)
add_custom_target(brumo-metainfo ALL DEPENDS ${BRUMO_METAINFO})
install(FILES ${BRUMO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual pages, compressed the same way.
set(BRUMO_MAN_PAGES)
foreach(program brumo-editor brumo-pedal-sim brumo-cli)
  set(page ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/man/${program}.1 > ${page}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/${program}.1 VERBATIM)
  list(APPEND BRUMO_MAN_PAGES ${page})
endforeach()
add_custom_target(brumo-man-pages ALL DEPENDS ${BRUMO_MAN_PAGES})
install(FILES ${BRUMO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brumo-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision: the package's own version of this upstream version (as in the changelog).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR "KELVA Audio")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips, after installing into the staging folder (packaging/strip.cmake).
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for the Brumo MK3 octave pedal")
# The synopsis is the summary above; these are the lines of the long description, joined by
# CPack with the leading space Debian wants (an empty line becomes " .").
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Brumo Editor links the Brumo MK3 guitar and bass effect pedal over USB.\nIt turns every effect parameter live, assigns parameters to the pedal's\ncontrols and footswitch, stores settings in the pedal, keeps sounds as preset\nfiles, uploads effect algorithms and upgrades the pedal's firmware.\n\nThe package also holds brumo-cli, which reads and sets the pedal's sound\nfrom the command line, brumo-pedal-sim, a simulated pedal served on a\npseudo-terminal, and a udev rule that lets the person at the seat use the\npedal without joining the dialout group.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KELVA Audio <support@kelva-audio.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kelva-audio.example/")
# The libraries the programs link are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories the package shares with the system keep the system's permissions.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
