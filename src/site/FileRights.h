#pragma once
// Whose file this is and who else may change it: the one check behind the keys file and the
// site's settings file. POSIX only; on Windows the folders' ACLs are what protect them.
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarvik::site {

enum class OthersMay {
  Anything,    // only the owner is checked
  Read,        // group and others may read, not write (a file shared by a site)
  NotAnything  // group and others have no rights at all (a file holding secrets)
};

#ifndef _WIN32
// True when `st` (of the file at `path`) belongs to the effective user or to root and gives
// group and others no more than `others` allows. Otherwise false with the reason, in the
// words of a message that goes on "<file> <error>", including how to repair it.
bool CheckOwnerAndRights(const struct stat& st, const std::string& path, OthersMay others,
                         std::string& error);
#endif

}  // namespace tarvik::site
