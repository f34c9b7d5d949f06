#pragma once
// What the keys file's four source files share; not for use outside them, but for the
// atomic write, which `tarvik config set` uses as well.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/KeysFile.h"

namespace tarvik::keysfile {

// Far more than any real keys file; a bigger file is not ours and is not parsed.
inline constexpr size_t MaxFileSize = 64 * 1024;

struct Line {
  std::string_view Text;  // without the line break
  std::string_view Name;  // empty for comments and lines that are not `name = value`
  std::string_view Value;
  bool Assignment = false;
};

std::vector<Line> SplitLines(std::string_view text);
// The profile of a `system.NAME` line name; empty for any other name.
std::string_view ProfileOfKeyName(std::string_view name);
// "12 34 56 78 9A BC", as `keys set` writes a value.
std::string FormatKey(const Key6& key);
// The text of a new file, before any key is set.
std::string_view Header();

// Reads the whole file at `path`. nullopt with `missing` set when it does not exist; nullopt
// with a message on any other failure. `privateOnly` refuses a file others may access (by
// its mode on POSIX, its DACL on Windows). A file that belongs to another user is refused
// always, and only regular files are read; opening does not wait on a FIFO or a device.
std::optional<std::string> ReadKeysFile(const std::string& path, bool privateOnly, bool& missing,
                                        std::string& error);

// Replaces the file at `path` by `text` through a temporary file beside it (see SetKeyInFile).
// `shared`: the file may be read by all (0644, a new folder 0755; on Windows its folder's
// DACL), as the site's settings file must; else it and a new folder are the owner's alone
// (on Windows the file, by a protected DACL). Also used by `tarvik config set`.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error,
                         bool shared = false);

// Tests only: called with the temporary file's path once it holds the new text, before the
// rename; a test interrupts the write there.
extern void (*AfterTemporaryWritten)(const char* path);

}  // namespace tarvik::keysfile
