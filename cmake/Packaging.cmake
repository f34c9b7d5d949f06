# What an operator unpacks on Windows: the programs, HELP.rtf beside them (the window reads
# its help from its own folder) and a short README. `cpack -G ZIP` in the build folder.
set(TARVIK_HELP_FILE ${PROJECT_SOURCE_DIR}/resources/HELP.rtf)

if(WIN32)
  # The window installs HELP.rtf with itself; a build without it still ships the help.
  if(NOT TARGET tarvik-configurator AND EXISTS ${TARVIK_HELP_FILE})
    install(FILES ${TARVIK_HELP_FILE} DESTINATION .)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/README-windows.txt DESTINATION . RENAME README.txt)

  if(TARGET tarvik-configurator)
    # The Qt libraries, the platform plugin and the compiler's runtime go beside the window,
    # so the folder runs on a PC without Qt.
    if(TARGET Qt6::windeployqt)
      set(TARVIK_WINDEPLOYQT "$<TARGET_FILE:Qt6::windeployqt>")
    else()
      # Older kits have no target for it; it sits beside qmake. LOCATION, unlike
      # IMPORTED_LOCATION, is set whichever configurations the kit was imported with.
      get_target_property(TARVIK_QMAKE Qt6::qmake LOCATION)
      get_filename_component(TARVIK_QT_BIN "${TARVIK_QMAKE}" DIRECTORY)
      find_program(TARVIK_WINDEPLOYQT windeployqt HINTS "${TARVIK_QT_BIN}" REQUIRED)
    endif()
    install(CODE "
      execute_process(
        COMMAND \"${TARVIK_WINDEPLOYQT}\" --compiler-runtime --no-system-d3d-compiler
                --no-opengl-sw \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/tarvik-configurator.exe\"
        COMMAND_ERROR_IS_FATAL ANY)")
  endif()
endif()

set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvik-USB-MF Configurator")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvik-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
