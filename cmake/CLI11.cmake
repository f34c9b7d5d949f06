# CLI11 (header-only, Debian's libcli11-dev) as the target tarvik_cli11. A cross-build takes
# the same headers from the build machine: they are copied into the build tree, so that the
# MinGW compiler sees only them and none of the build machine's other headers.
add_library(tarvik_cli11 INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 2.1 CONFIG REQUIRED)
  target_link_libraries(tarvik_cli11 INTERFACE CLI11::CLI11)
else()
  find_path(TARVIK_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH)
  if(NOT TARVIK_CLI11_INCLUDE)
    message(FATAL_ERROR "CLI11 headers not found (apt-get install libcli11-dev)")
  endif()
  file(COPY ${TARVIK_CLI11_INCLUDE}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11-include)
  target_include_directories(tarvik_cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11-include)
endif()
