#pragma once
// Writing one setting into a tarvik.conf (the user's, or the site's), every other line of it
// kept: what `tarvik config set` and the window's choice of register both go through.
#include <string>

namespace tarvik {

struct SettingWritten {
  enum class Failure {
    None,
    Refused,     // the value may not stand in a file: Detail says why
    NoFolder,    // no user folder is known
    Unreadable,  // the old file cannot be read: Detail says why
    Unparsable,  // the old file has an error at Line: Detail says which
    NotWritten,  // Detail says why
  };
  Failure What = Failure::None;
  std::string Path;
  std::string Detail;
  int Line = 0;
  explicit operator bool() const { return What == Failure::None; }
};

// Why `value` may not be written for `key` (an empty value, a line break, a password in a
// register location...), or empty. The register's own check (journal::LocationRefusal) is
// the caller's to add.
std::string SettingRefusal(const std::string& key, const std::string& value);

// Sets `key` = `value` in the user's tarvik.conf (`siteFile`: the site's), made with a
// header when there is none. A file that cannot be read or parsed is left as it is.
SettingWritten WriteSetting(const std::string& key, const std::string& value, bool siteFile);

}  // namespace tarvik
