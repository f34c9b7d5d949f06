# Qt beside the Windows programs, so that the installed folder runs on a PC without Qt: the
# libraries, the platform plugin, the Windows style, the SQL drivers with the client library
# they load, and Qt's Russian translations (in translations/, where the window looks).
#
# A Qt kit on Windows has windeployqt, which does all of this (and adds the compiler's runtime);
# the cross-built Qt (scripts/build-qt-mingw.sh) has none, so the same files are listed here,
# with the MinGW runtime DLLs that it keeps in its bin folder.
find_package(Qt6 QUIET COMPONENTS Core Gui Widgets Sql)
if(TARGET Qt6::windeployqt)
  set(TARVIK_WINDEPLOYQT "$<TARGET_FILE:Qt6::windeployqt>")
elseif(NOT CMAKE_CROSSCOMPILING AND TARGET Qt6::qmake)
  # Older kits have no target for it; it sits beside qmake. LOCATION, unlike
  # IMPORTED_LOCATION, is set whichever configurations the kit was imported with.
  get_target_property(TARVIK_QMAKE Qt6::qmake LOCATION)
  get_filename_component(TARVIK_QT_BIN "${TARVIK_QMAKE}" DIRECTORY)
  find_program(TARVIK_WINDEPLOYQT windeployqt HINTS "${TARVIK_QT_BIN}")
endif()

if(TARVIK_WINDEPLOYQT)
  set(TARVIK_DEPLOY_TARGETS "")
  foreach(exe tarvik-configurator tarvik)
    if(TARGET ${exe})
      list(APPEND TARVIK_DEPLOY_TARGETS "\${CMAKE_INSTALL_PREFIX}/${exe}.exe")
    endif()
  endforeach()
  install(CODE "
    foreach(exe ${TARVIK_DEPLOY_TARGETS})
      execute_process(
        COMMAND \"${TARVIK_WINDEPLOYQT}\" --compiler-runtime --no-system-d3d-compiler
                --no-opengl-sw --translations ru \"\$ENV{DESTDIR}\${exe}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
  return()
endif()

set(TARVIK_QT_DLLS Qt6::Core Qt6::Sql)
if(TARGET tarvik-configurator)
  list(APPEND TARVIK_QT_DLLS Qt6::Gui Qt6::Widgets)
endif()
foreach(lib ${TARVIK_QT_DLLS})
  install(FILES $<TARGET_FILE:${lib}> DESTINATION ${TARVIK_BIN_DIR})
endforeach()
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  if(NOT EXISTS ${QT6_INSTALL_PREFIX}/bin/${dll})
    message(FATAL_ERROR "${dll} is missing from ${QT6_INSTALL_PREFIX}/bin")
  endif()
  install(FILES ${QT6_INSTALL_PREFIX}/bin/${dll} DESTINATION ${TARVIK_BIN_DIR})
endforeach()

# Plugins: folder, target. A plugin this Qt lacks is a build error, not a window that
# fails on the operator's PC.
set(TARVIK_QT_PLUGINS sqldrivers Qt6::QSQLiteDriverPlugin sqldrivers Qt6::QPSQLDriverPlugin)
if(TARGET tarvik-configurator)
  list(APPEND TARVIK_QT_PLUGINS platforms Qt6::QWindowsIntegrationPlugin
       styles Qt6::QWindowsVistaStylePlugin)
endif()
while(TARVIK_QT_PLUGINS)
  list(POP_FRONT TARVIK_QT_PLUGINS folder plugin)
  if(NOT TARGET ${plugin})
    message(FATAL_ERROR "${plugin} is missing from the Qt in ${QT6_INSTALL_PREFIX}")
  endif()
  install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${TARVIK_BIN_DIR}/${folder})
endwhile()

# The PostgreSQL driver loads libpq.dll, built beside Qt.
find_file(TARVIK_LIBPQ_DLL libpq.dll
  PATHS ${TARVIK_MINGW_FIND_ROOT} ${QT6_INSTALL_PREFIX}/../deps
  PATH_SUFFIXES bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TARVIK_LIBPQ_DLL)
  message(FATAL_ERROR "libpq.dll not found beside Qt (scripts/build-qt-mingw.sh builds it)")
endif()
install(FILES ${TARVIK_LIBPQ_DLL} DESTINATION ${TARVIK_BIN_DIR})

# The standard buttons ("Отмена") and the file dialog speak Russian only with it.
set(TARVIK_QT_RU ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}/qtbase_ru.qm)
if(TARGET tarvik-configurator)
  if(NOT EXISTS ${TARVIK_QT_RU})
    message(FATAL_ERROR "${TARVIK_QT_RU} is missing (scripts/build-qt-mingw.sh copies it)")
  endif()
  install(FILES ${TARVIK_QT_RU} DESTINATION ${TARVIK_BIN_DIR}/translations)
endif()
