#pragma once
// A file that may hold what the link saw (the wire trace), for its owner alone.
#include <cstdio>
#include <string>

namespace tarvik {

// Opens `path` (UTF-8) for writing from its start as its owner's alone: a new file is created
// so (mode 0600; on Windows a protected DACL that grants the current user alone) and an
// existing regular file is narrowed to that before anything is written. A link (on Windows a
// symbolic link or any other reparse point) at `path` is refused, never followed. Null with
// the reason in `error` (English, for "cannot write the trace PATH: ...").
std::FILE* OpenPrivateForWriting(const std::string& path, std::string& error);

}  // namespace tarvik
