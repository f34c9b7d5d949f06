#pragma once
// The settings in force and where each comes from. Two files `tarvik.conf` (see IniText.h
// for their form): the site's, written by the administrator (TARVIK_SITE_DIR at build time,
// /etc/tarvik; %PROGRAMDATA%\tarvik on Windows), and the user's ($XDG_CONFIG_HOME/tarvik or
// ~/.config/tarvik; %APPDATA%\tarvik on Windows, beside the keys file). A user's value
// overrides the site's; an environment variable overrides both.
//
// A file that cannot be read or parsed is left out whole, with a problem naming it and the
// line; the other sources still count. An unknown key is a warning, the rest of its file
// counts. A value that is not acceptable for its key is left out with a problem. On POSIX the
// site file is refused when it belongs to a user other than root (or the one running the
// program), or when group or others may write it or its folder; on Windows it is not checked
// (the folder's ACL is what protects it).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::site {

enum class Source { Default, SiteFile, UserFile, Environment };

struct KeyInfo {
  std::string_view Name;
  const char* Variable;  // the environment variable that overrides it, or nullptr
  std::string_view Summary;
};

// register.location, register.wait, ports.dir, profile.default.
std::span<const KeyInfo> KnownKeys();
const KeyInfo* FindKey(std::string_view name);

struct Value {
  bool Set = false;  // false: no source gives it; the caller's default applies
  std::string Text;
  Source From = Source::Default;
  std::string File;  // the file it came from, for a file source
  int Line = 0;
};

struct Settings {
  std::string SiteFile, UserFile;  // paths; UserFile empty when no user folder is known
  std::vector<Value> Values;       // in the order of KnownKeys()
  std::vector<std::string> Problems;

  Value Get(std::string_view key) const;
};

// Reads both files and the environment.
Settings LoadSettings();

// The settings folders and files. Tests built with TARVIK_TEST_HOOKS redirect the site
// folder with TARVIK_TEST_SITE_DIR.
std::string SiteFolder();
std::string UserFolder();  // empty when neither the variables nor HOME name one
std::string SiteFilePath();
std::string UserFilePath();

// The environment variable as UTF-8 (read as Unicode on Windows); false when it is not set.
bool EnvironmentValue(const char* name, std::string& value);

// register.wait: whole seconds, from 1 up to the most; the default when it is not set.
inline constexpr int MaxRegisterWaitSeconds = 300;
inline constexpr int DefaultRegisterWaitSeconds = 15;

// Empty when `value` may stand for `key` in a file; else why not. register.location is
// "none", a postgresql:// URI without a password, or an absolute path; ports.dir an absolute
// path.
std::string ValueRefusal(std::string_view key, std::string_view value);

// The whole file, read without waiting on a FIFO or a device. `site`: the rights check of the
// site file applies. False with `missing` when there is none; false with a message else.
bool ReadSettingsFile(const std::string& path, bool site, std::string& text, bool& missing,
                      std::string& error);

const char* SourceName(Source from);  // "site file", "user file", "environment", "default"

}  // namespace tarvik::site
