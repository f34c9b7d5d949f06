# cmake -DVERSION=... -DSOURCE_DIR=... -DOUTPUT=... -P WriteVersion.cmake
set(text "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
  # A source tarball has no .git: the plain version is all there is to say.
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty --abbrev=10
                  OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND revision)
    set(text "${VERSION} (git ${revision})")
  endif()
endif()
set(code "// Written by WriteVersion.cmake at build time.\n#include \"version/Version.h\"\n\nconst char* tarvik::VersionText() { return \"${text}\"; }\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL code)
  file(WRITE ${OUTPUT} "${code}")
endif()
