# Installing kvdemo: the three programs, the presentation's volume, the
# documents, manual pages, bash completion, desktop entry and icons, laid out as
# GNUInstallDirs says; and the Debian package of the same files (CPack).
# `cmake --install build --prefix P`, `make install` and `make package` all
# go through these rules.
include(GNUInstallDirs)
set(dist_dir ${PROJECT_SOURCE_DIR}/dist)
set(dist_build_dir ${PROJECT_BINARY_DIR}/dist)
find_program(KV_GZIP gzip REQUIRED)

# Manual pages carry the version; installed compressed (-n: no name or
# time in the header, so the same page gives the same bytes).
set(manual_pages "")
foreach(program kvdemo kvvol kvbuild)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${dist_dir}/man/${program}.1 ${dist_build_dir}/man/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${dist_build_dir}/man/${program}.1.gz
    COMMAND ${KV_GZIP} -9 -n -c ${dist_build_dir}/man/${program}.1 > ${dist_build_dir}/man/${program}.1.gz
    DEPENDS ${dist_build_dir}/man/${program}.1
    COMMENT "Compressing the manual page of ${program}")
  list(APPEND manual_pages ${dist_build_dir}/man/${program}.1.gz)
endforeach()

# The package's change log, compressed as Debian keeps it.
set(KV_PACKAGE_MAINTAINER "kvdemo developers <kvdemo@example.org>" CACHE STRING
  "The Maintainer field of the Debian package")
configure_file(${dist_dir}/changelog.in ${dist_build_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${dist_build_dir}/changelog.gz
  COMMAND ${KV_GZIP} -9 -n -c ${dist_build_dir}/changelog > ${dist_build_dir}/changelog.gz
  DEPENDS ${dist_build_dir}/changelog
  COMMENT "Compressing the change log")
# The desktop icons, drawn by kvbuild from art/icon.svg; the scalable one
# is written last. In a sanitizer build kvbuild runs with the suppressions
# of the tests, as for the volume.
set(icons_dir ${dist_build_dir}/icons)
add_custom_command(OUTPUT ${icons_dir}/hicolor/scalable/apps/kvdemo.svg
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${icons_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icons_dir}
  COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp
          $<TARGET_FILE:kvbuild> --icons ${icons_dir}
  DEPENDS kvbuild ${PROJECT_SOURCE_DIR}/art/icon.svg
  COMMENT "Drawing the desktop icons")
add_custom_target(kvdemo_dist ALL
  DEPENDS ${manual_pages} ${dist_build_dir}/changelog.gz ${icons_dir}/hicolor/scalable/apps/kvdemo.svg)

install(TARGETS kvdemo kvvol kvbuild RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/kvdemo.vol DESTINATION ${CMAKE_INSTALL_DATADIR}/kvdemo)
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dist_dir}/bash-completion/kvdemo ${dist_dir}/bash-completion/kvvol ${dist_dir}/bash-completion/kvbuild
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${dist_dir}/kvdemo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${icons_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The documents keep their tree, so that the README's links to docs/ work.
install(FILES README.md ${dist_dir}/copyright ${dist_build_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")

# The Debian package: `make package` gives build/kvdemo_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvdemo)
set(CPACK_PACKAGE_VENDOR "kvdemo developers")
set(CPACK_PACKAGE_CONTACT "${KV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1990s PC demo presentation on an emulated PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kvdemo plays a 1990s PC demo presentation, ten full-screen scenes in
320x200 with 256 colours, on an emulated PC of its own (memory with
expanded memory, timer chip, interrupt controller, VGA, BIOS and DOS),
in a window, in the terminal, or into a video, PNG frames or screenshots.

The package holds kvdemo with the presentation's volume, kvvol, which
works on volume archives, and kvbuild, which makes the volume anew.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kvbuild renders the art with the POV-Ray program and these fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "povray, fonts-dejavu-core, fonts-urw-base35, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
