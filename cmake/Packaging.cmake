# Packages: `cpack -G DEB` on Linux (`make package`), `cpack -G NSIS` or `-G ZIP` for Windows.
# Everything installed goes in; a program joins by calling tarvik_program() (cmake/Install.cmake)
# and, on Linux, with a manual page resources/man/<program>.1.scd.
set(TARVIK_HELP_FILE ${PROJECT_SOURCE_DIR}/resources/HELP.rtf)
set(TARVIK_VENDOR "Tarvik developers")
set(TARVIK_CONTACT "Tarvik developers <tarvik@example.org>")

if(WIN32)
  # The window installs HELP.rtf with itself; a build without it still ships the help.
  if(NOT TARGET tarvik-configurator AND EXISTS ${TARVIK_HELP_FILE})
    install(FILES ${TARVIK_HELP_FILE} DESTINATION .)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/README-windows.txt DESTINATION . RENAME README.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

  if(TARGET tarvik-configurator OR TARGET tarvik_journal)
    include(${PROJECT_SOURCE_DIR}/cmake/DeployQtWindows.cmake)
  endif()
else()
  set(TARVIK_PKG_DIR ${PROJECT_BINARY_DIR}/package-files)
  set(TARVIK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvik)
  # Debian wants compressed manual pages and changelog, without time stamps (gzip -n).
  find_program(TARVIK_GZIP gzip REQUIRED)

  # Manual pages, written for scdoc, for each program that this build makes.
  find_program(TARVIK_SCDOC scdoc)
  file(GLOB TARVIK_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/*.1.scd)
  set(TARVIK_MAN_PAGES "")
  foreach(source ${TARVIK_MAN_SOURCES})
    get_filename_component(page ${source} NAME_WLE)  # tarvik.1
    get_filename_component(program ${page} NAME_WLE)
    if(NOT TARGET ${program})
      continue()
    endif()
    if(NOT TARVIK_SCDOC)
      message(WARNING "scdoc is missing (bash scripts/setup.sh): no manual page for ${program}")
      continue()
    endif()
    set(out ${TARVIK_PKG_DIR}/man/${page}.gz)
    # Two steps, so that a page scdoc refuses fails the build rather than ships empty.
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVIK_PKG_DIR}/man
      COMMAND sh -c "exec '${TARVIK_SCDOC}' <'${source}' >'${TARVIK_PKG_DIR}/man/${page}'"
      COMMAND ${TARVIK_GZIP} -9nf ${TARVIK_PKG_DIR}/man/${page}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND TARVIK_MAN_PAGES ${out})
  endforeach()

  configure_file(${PROJECT_SOURCE_DIR}/resources/linux/changelog.in
                 ${TARVIK_PKG_DIR}/changelog @ONLY)
  add_custom_command(OUTPUT ${TARVIK_PKG_DIR}/changelog.gz
    COMMAND ${TARVIK_GZIP} -9nkf ${TARVIK_PKG_DIR}/changelog
    DEPENDS ${TARVIK_PKG_DIR}/changelog
    VERBATIM)
  # The README, compressed as Debian wants documentation of its size, and a README.Debian on
  # the serial ports' group.
  add_custom_command(OUTPUT ${TARVIK_PKG_DIR}/README.md.gz
    COMMAND sh -c "exec '${TARVIK_GZIP}' -9nc '${PROJECT_SOURCE_DIR}/README.md' >'${TARVIK_PKG_DIR}/README.md.gz'"
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md
    VERBATIM)
  add_custom_target(tarvik_package_files ALL
    DEPENDS ${TARVIK_MAN_PAGES} ${TARVIK_PKG_DIR}/changelog.gz ${TARVIK_PKG_DIR}/README.md.gz)
  install(FILES ${TARVIK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${TARVIK_PKG_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/linux/copyright
                ${TARVIK_PKG_DIR}/README.md.gz ${PROJECT_SOURCE_DIR}/resources/linux/README.Debian
          DESTINATION ${TARVIK_DOC_DIR})

  if(TARGET tarvik)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/tarvik.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvik)
  endif()
  if(TARGET tarvik-configurator)
    # The menu entry, its icon in every size drawn, and what software centres show.
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/tarvik-configurator.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 22 24 32 48 64 128 256)
      install(FILES ${TARVIK_ICON_DIR}/tarvik-${size}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME tarvik-configurator.png)
    endforeach()
    install(FILES ${TARVIK_ICON_DIR}/tarvik.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME tarvik-configurator.svg)
    set(TARVIK_METAINFO org.example.tarvik.Configurator.metainfo.xml)
    configure_file(${PROJECT_SOURCE_DIR}/resources/linux/${TARVIK_METAINFO}
                   ${TARVIK_PKG_DIR}/${TARVIK_METAINFO} @ONLY)
    install(FILES ${TARVIK_PKG_DIR}/${TARVIK_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  endif()
endif()

set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR "${TARVIK_VENDOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvik-USB-MF Configurator")
set(CPACK_PACKAGE_CONTACT "${TARVIK_CONTACT}")
set(CPACK_STRIP_FILES ON)
# The values below reach the generators as written, NSIS commands included.
set(CPACK_VERBATIM_VARIABLES ON)

# Debian: dependencies from the binaries (dpkg-shlibdeps), plus what they load at run time.
set(CPACK_DEBIAN_PACKAGE_NAME tarvik)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVIK_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Qt's X11 platform plugin is loaded, not linked, and so are Qt's Russian translations (the
# standard buttons and the file dialog). Parts that load more (SQL drivers) add here.
set(TARVIK_DEB_RUNTIME_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
if(TARGET tarvik_journal)
  # The register's drivers: SQLite on the desk, PostgreSQL for a register shared by desks.
  string(APPEND TARVIK_DEB_RUNTIME_DEPENDS ", libqt6sql6-sqlite, libqt6sql6-psql")
endif()
if(TARGET tarvik_journal)
  # postinst makes the group of the shared register's folder (groupadd).
  string(APPEND TARVIK_DEB_RUNTIME_DEPENDS ", passwd")
endif()
if(TARGET tarvik-configurator)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TARVIK_DEB_RUNTIME_DEPENDS}")
endif()
# The register every account of the desk shares: postinst makes the group tarvik and the
# folder /var/lib/tarvik (root:tarvik 2770), postrm takes both away on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/linux/postinst
                                       ${PROJECT_SOURCE_DIR}/resources/linux/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(NOT WIN32)
  # Debian's synopsis, which must not start with the package's name.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for Tarvik-USB-MF card readers and work cards")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The operator's program of an access-control system with Tarvik-USB-MF
readers: through a reader on a serial port it issues, checks and withdraws
MIFARE Classic work cards, makes the service cards that configure the readers
(programming, initialization and D cards) and shows any card sector by sector.

The package holds the window (tarvik-configurator), the command line for
scripts (tarvik) and a simulated reader to try them on (tarvik-reader-sim).")

# Windows installer (resources/windows/NSIS.template.in): the same files as the zip, in
# Russian and English, with the licence, a Start menu entry for the window, an optional
# desktop shortcut and an uninstaller.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/resources/windows)
set(CPACK_NSIS_PACKAGE_NAME "Tarvik-USB-MF Configurator")
set(CPACK_NSIS_DISPLAY_NAME "Tarvik-USB-MF Configurator ${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tarvik")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Tarvik-USB-MF Configurator")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${TARVIK_ICON_DIR}/tarvik.ico)
set(CPACK_NSIS_MUI_UNIICON ${TARVIK_ICON_DIR}/tarvik.ico)
if(NOT CMAKE_HOST_WIN32)
  # Debian's NSIS has 64-bit stubs: a 64-bit installer runs where the programs do, Wine
  # without its 32-bit part included. NSIS from its own site has 32-bit stubs only, which
  # a 64-bit Windows runs as well.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
endif()
set(CPACK_NSIS_CONTACT "${TARVIK_CONTACT}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvik-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
