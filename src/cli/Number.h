#pragma once
// `tarvik number`: a work-card number in the forms the controller receives it.
#include <iosfwd>
#include <string>
#include <vector>

namespace tarvik::cli {

int CmdNumber(const std::vector<std::string>& args);
// The same writing to `out` and `err`: 0, 1 when a frame's parity bit is wrong, 2 on a
// usage error.
int RunNumber(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarvik::cli
