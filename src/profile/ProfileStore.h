#pragma once
// Profiles: named settings pages (all of the settings but the code and the counter), one
// file each, `profiles/NAME.conf` in the user's settings folder or in the site's. A user's
// profile hides the site's of the same name. The file holds `key = value` lines as
// SettingsText gives them ('#' and ';' start comments); a rewrite keeps the comments and
// the order of the lines. No key is ever kept in a profile: its `key` is always `keys-file`,
// the profile's own system key in the keys file (`system.NAME`), or else the file's `system`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/JobSettings.h"

namespace tarvik::profile {

enum class Place { User, Site };
const char* PlaceName(Place place);  // "user", "site"

// Empty when `name` may name a profile; else why not, in Russian. Any letters (Cyrillic
// too), digits, spaces inside and punctuation, up to 64 characters; no path separators,
// control characters, or the characters a file name or the keys file cannot hold.
std::string NameRefusal(std::string_view name);

struct Entry {
  std::string Name;
  Place Where = Place::User;
  std::string File;
};

class ProfileStore {
 public:
  // The folders that hold `profiles/`: the user's and the site's settings folders. An empty
  // user folder: there are only the site's profiles.
  ProfileStore(std::string userFolder, std::string siteFolder);
  // Over site::UserFolder() and site::SiteFolder().
  static ProfileStore Default();

  std::string Folder(Place place) const;  // the `profiles` folder; empty when none
  std::string FilePath(Place place, const std::string& name) const;

  // Every profile, by name; a user's over a site's of the same name.
  std::vector<Entry> List() const;
  // The profile that counts for `name`, if any.
  std::optional<Entry> Find(const std::string& name) const;
  // Sets in `settings` what the profile holds (the rest stays). False with an error that
  // names the file and the line, `settings` untouched; `unknown` when there is no such
  // profile.
  bool Load(const std::string& name, JobSettings& settings, Entry& from, bool& unknown,
            std::string& error) const;
  // Writes the profile (creating the folder), atomically, keeping the comments of the file
  // it replaces.
  bool Save(Place place, const std::string& name, const JobSettings& settings,
            std::string& error) const;
  bool Remove(Place place, const std::string& name, std::string& error) const;

 private:
  std::string user_, site_;
};

// The text a profile file gets: `old` (may be empty) with the settings' lines set, the
// lines of settings that no longer apply removed, everything else kept.
std::string ProfileText(std::string_view old, const std::string& name, const JobSettings& settings);

}  // namespace tarvik::profile
