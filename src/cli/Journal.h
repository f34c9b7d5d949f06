#pragma once
// `tarvik journal`: reading the issued-cards register.
#include <string>
#include <vector>

namespace tarvik::cli {

// list [--number TEXT] [--uid HEX] [--since DATE] [--json] | export --csv FILE|- | where
int CmdJournal(const std::vector<std::string>& args);

// True for "YYYY-MM-DD", optionally followed by "THH:MM", ":SS", fractions and "Z".
bool IsSinceText(const std::string& text);

}  // namespace tarvik::cli
