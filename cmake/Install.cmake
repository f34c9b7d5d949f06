# Where the programs and their files go when installed. On Windows everything sits in one
# folder, HELP.rtf beside the window; elsewhere the usual prefix layout (bin, share/tarvik),
# and the window also looks for its help in ../share/tarvik from its own folder.
include(GNUInstallDirs)
if(WIN32)
  set(TARVIK_BIN_DIR .)
  set(TARVIK_DATA_DIR .)
else()
  set(TARVIK_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(TARVIK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tarvik)
endif()
file(RELATIVE_PATH TARVIK_DATA_FROM_BIN /prefix/${TARVIK_BIN_DIR} /prefix/${TARVIK_DATA_DIR})
set(TARVIK_ICON_DIR ${PROJECT_SOURCE_DIR}/resources/icons)

# A program that users run: installed with the others, and on Windows given the icon and
# the version in its file properties. `description` is what Explorer shows.
function(tarvik_program target description)
  install(TARGETS ${target} RUNTIME DESTINATION ${TARVIK_BIN_DIR})
  if(WIN32)
    set(TARVIK_RC_NAME ${target})
    set(TARVIK_RC_DESCRIPTION "${description}")
    set(TARVIK_RC_ICON ${TARVIK_ICON_DIR}/tarvik.ico)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  endif()
endfunction()
