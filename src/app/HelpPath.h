#pragma once
// Where the window finds HELP.rtf: in its own folder, as it always has, and otherwise in the
// share folder of an installation (bin/../share/tarvik), so that an installed program finds
// the help that the package puts there.
#include <string>

namespace tarvik::app {

// `programDir` is the running program's folder, in UTF-8. Returns the first of the candidate
// files that exists; the own folder's HELP.rtf when none does (the page then says so).
std::string HelpFilePath(const std::string& programDir);

}  // namespace tarvik::app
