# Installing kvdemo: the three programs, the presentation's volume, the
# documents, manual pages, bash completion, desktop entry and icons, laid out as
# GNUInstallDirs says; and the Debian packages of the same files (CPack):
# kvdemo (the player and its volume) and kvdemo-tools (kvvol, kvbuild), so
# that watching does not pull in the art's renderers.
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

# The packages' change log, compressed as Debian keeps it. The project has
# no address of its own: whoever makes the packages names themselves.
set(KV_PACKAGE_MAINTAINER "" CACHE STRING
  "The Maintainer field of the Debian packages, \"Name <address>\": make package needs it")
set(KV_CHANGELOG_SIGNATURE "${KV_PACKAGE_MAINTAINER}")
if(NOT KV_CHANGELOG_SIGNATURE)
  set(KV_CHANGELOG_SIGNATURE "kvdemo developers")
endif()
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

# Component kvdemo: the player; component tools: kvvol and kvbuild.
install(TARGETS kvdemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kvdemo)
install(TARGETS kvvol kvbuild RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(FILES ${PROJECT_BINARY_DIR}/kvdemo.vol DESTINATION ${CMAKE_INSTALL_DATADIR}/kvdemo COMPONENT kvdemo)
foreach(program kvdemo kvvol kvbuild)
  set(component tools)
  if(program STREQUAL kvdemo)
    set(component kvdemo)
  endif()
  install(FILES ${dist_build_dir}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  install(FILES ${dist_dir}/bash-completion/${program}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${component})
endforeach()
install(FILES ${dist_dir}/kvdemo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT kvdemo)
install(DIRECTORY ${icons_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT kvdemo)
# The documents keep their tree and their pictures, so that the README's
# links to docs/ and the documents' own links work.
install(FILES README.md ${dist_dir}/copyright ${dist_build_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT kvdemo)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT kvdemo
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# Each package carries the copyright notice and change log in its own folder.
install(FILES ${dist_dir}/copyright ${dist_build_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kvdemo-tools
  COMPONENT tools)

# The Debian packages: `make package MAINTAINER="Name <address>"` gives
# build/kvdemo_VERSION_ARCH.deb and build/kvdemo-tools_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvdemo)
set(CPACK_PACKAGE_VENDOR "kvdemo developers")
set(CPACK_PACKAGE_CONTACT "${KV_PACKAGE_MAINTAINER}")
# cpack refuses to make a package without a Maintainer (set here, or with
# -D CPACK_PACKAGE_CONTACT=...), and signs the change logs with it.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageMaintainer.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageChangelog.cmake)
set(CPACK_KV_CHANGELOG ${dist_build_dir}/changelog)
set(CPACK_KV_GZIP ${KV_GZIP})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kvdemo tools)
set(CPACK_DEBIAN_KVDEMO_PACKAGE_NAME kvdemo)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kvdemo-tools)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(kv_about "kvdemo plays a 1990s PC demo presentation, ten full-screen scenes in
320x200 with 256 colours, on an emulated PC of its own (memory with
expanded memory, timer chip, interrupt controller, VGA, BIOS and DOS),
in a window, in the terminal, or into a video, PNG frames or screenshots.")
set(CPACK_COMPONENT_KVDEMO_DESCRIPTION "1990s PC demo presentation on an emulated PC
${kv_about}

This package holds kvdemo and the presentation's volume.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "volume archive tools of kvdemo
${kv_about}

This package holds kvvol, which works on volume archives such as the
presentation's, and kvbuild, which makes the volume anew from its art.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kvbuild renders the art with the POV-Ray program and these fonts.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "povray, fonts-dejavu-core, fonts-urw-base35, fonts-liberation2")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS kvdemo)
set(CPACK_DEBIAN_KVDEMO_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_KVDEMO_PACKAGE_SECTION video)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
