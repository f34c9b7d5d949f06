// tarvik profile: save, list, show and delete the named settings pages.
#include "cli/Profile.h"

#include <iostream>
#include <optional>

#include "cli/Options.h"
#include "config/KeysFile.h"
#include "profile/ProfileStore.h"
#include "site/SiteSettings.h"

namespace tarvik::cli {
namespace {

// Unset means no profile was chosen for this run; an empty string is a choice too, and it keeps
// profile.default from being used.
std::optional<std::string> chosen;

constexpr const char* ProfileUsage =
    "usage: tarvik profile list\n"
    "       tarvik profile show NAME\n"
    "       tarvik profile save NAME [--site] [SETTINGS OPTIONS]\n"
    "       tarvik profile delete NAME [--site]\n"
    "A profile is a named settings page: every setting but the code. It lives in the user's\n"
    "settings folder (profiles/NAME.conf), or with --site in the site's, where every user\n"
    "finds it; a user's profile hides the site's of the same name. `save` starts from the\n"
    "profile as saved before (or from the settings a new window shows) and changes what the\n"
    "options give:\n"
    "  --work-sector N, --mode N, --format N, --wiegand-length N with --left-parity\n"
    "  --left-inverted --right-parity --right-inverted, --strip-manufacturer, --mifare-plus,\n"
    "  --facility F, --mask TEXT, --no-increment\n"
    "A profile keeps no key: its own system key goes into the keys file with\n"
    "'tarvik keys set system --profile NAME'; without one the file's system key is used.\n"
    "'tarvik --profile NAME COMMAND' runs a card job from the profile (profile.default in\n"
    "tarvik.conf when --profile is not given).\n";

// The job options that are not a profile's: the code, the key and how a job runs.
constexpr const char* NotInProfile[] = {"--code", "--key", "--json", "--yes", "--allow-duplicate"};

// Takes its arguments by value because --site is removed from them before the job options are
// parsed.
int Save(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  // args: NAME and the options, --site among them.
  profile::Place place = profile::Place::User;
  // --site may stand anywhere, before or after the name, and repeating it changes nothing.
  std::erase_if(args, [&place](const std::string& a) {
    if (a != "--site") return false;
    place = profile::Place::Site;
    return true;
  });
  for (const std::string& a : args) {
    for (const char* option : NotInProfile) {
      // Both spellings are caught, "--code 5" by equality and "--code=5" by its beginning. The
      // check comes before parsing, so the user learns why the option is refused here.
      if (a == option || a.starts_with(std::string(option) + "=")) {
        err << "tarvik: profile save: " << option << " is not kept in a profile"
            << (std::string(option) == "--key"
                    ? " (tarvik keys set system --profile NAME keeps its key)"
                    : "")
            << "\n";
        return ExitUsage;
      }
    }
  }
  JobOptions options;
  std::string error;
  if (!ParseJobOptions(args, options, error)) {
    err << "tarvik: profile save: " << error << "\n";
    return ExitUsage;
  }
  if (options.Positional.size() != 1) {
    err << "tarvik: profile save: give one profile name\n" << ProfileUsage;
    return ExitUsage;
  }
  const std::string& name = options.Positional.front();
  const profile::ProfileStore store = profile::ProfileStore::Default();
  JobSettings settings;
  const std::optional<profile::Entry> before = store.Find(name);
  // Only a profile already in the target place serves as the starting point. Saving a user's
  // profile under a name that so far only the site has starts from the default settings, not from
  // the site's copy.
  if (before && before->Where == place) {
    profile::Entry from;
    bool unknown = false;
    // A profile that exists but cannot be loaded stops the save, so its file is not overwritten
    // with default values.
    if (!store.Load(name, settings, from, unknown, error)) {
      err << "tarvik: " << error << "\n";
      return ExitReported;
    }
  }
  // Edit may be empty, and then the starting settings are saved unchanged. Otherwise it alters
  // only what the options gave, on top of those settings.
  if (options.Edit) options.Edit(settings);
  if (!store.Save(place, name, settings, error)) {
    err << "tarvik: " << error << "\n";
    // The exit status depends on how the store's message begins: this word means ExitReported,
    // anything else ExitUsage. Rewording those messages changes the status that scripts see.
    return error.starts_with("Профиль") ? ExitReported : ExitUsage;
  }
  out << "saved: " << name << " (" << profile::PlaceName(place) << ", "
      << store.FilePath(place, name) << ")\n";
  return ExitOk;
}

// A name that does not exist is a usage error, while a profile that is there but fails to load is
// a reported one.
int Show(const std::string& name, std::ostream& out, std::ostream& err) {
  const profile::ProfileStore store = profile::ProfileStore::Default();
  JobSettings settings;
  profile::Entry from;
  bool unknown = false;
  std::string error;
  if (!store.Load(name, settings, from, unknown, error)) {
    err << "tarvik: " << (unknown ? "unknown profile '" + name + "'" : error) << "\n";
    return unknown ? ExitUsage : ExitReported;
  }
  const KeysFileResult keys = LoadInstallationKeys();
  // The heading lines start with # to set them apart from the settings below. The key line names
  // only the source, in order of precedence: the profile's own key, then the file's system key,
  // then none. The key itself is not printed.
  out << "# profile: " << name << " (" << profile::PlaceName(from.Where) << ", " << from.File
      << ")\n"
      << "# system key: "
      << (HasProfileSystemKey(keys, name) ? "the profile's own (keys file, system." + name + ")"
          : KeyIsSet(keys.Keys.System)    ? std::string("the keys file's system key")
                                          : std::string("not set"))
      << "\n"
      << SettingsText(settings);
  return ExitOk;
}

}  // namespace

void ChooseProfile(const std::string& name) { chosen = name; }

// Leaves profile.default out, unlike ActiveProfile. `keys set system` relies on this: a default in
// the configuration must not silently send the key to a profile.
std::string ActiveProfileChosen() { return chosen.value_or(std::string()); }

std::string ActiveProfile() {
  // An explicit choice wins even when empty, and the site settings are then not read at all.
  if (chosen) return *chosen;
  const site::Value v = site::LoadSettings().Get("profile.default");
  return v.Set ? v.Text : std::string();
}

// Having no active profile is a success and leaves the options alone. `profile` receives the name
// in each case, also when loading fails.
bool ApplyActiveProfile(JobOptions& options, std::string& profile, std::ostream& err) {
  profile = ActiveProfile();
  if (profile.empty()) return true;
  JobSettings settings;
  profile::Entry from;
  bool unknown = false;
  std::string error;
  if (!profile::ProfileStore::Default().Load(profile, settings, from, unknown, error)) {
    if (unknown)
      err << "tarvik: unknown profile '" << profile << "' (tarvik profile list shows them)\n";
    else
      err << "tarvik: " << error << "\n";
    return false;
  }
  // The whole settings page is replaced, so anything put into options.Settings earlier is lost.
  // Loading into a local copy first keeps the options unchanged on failure.
  options.Settings = settings;
  return true;
}

int RunProfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The same text serves two cases: asked for, it goes to `out` with success; with no arguments at
  // all, it goes to `err` as a usage error.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << ProfileUsage;
    return args.empty() ? ExitUsage : ExitOk;
  }
  const std::string& action = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Save leaves before the parser below is built, because its arguments include the settings
  // options, which that parser does not know.
  if (action == "save") return Save(rest, out, err);

  CLI::App app;
  std::vector<std::string> names;
  PrepareApp(app, &names);
  bool site = false;
  // Registered for delete alone, so list and show refuse --site as an unknown option.
  if (action == "delete") app.add_flag("--site", site);
  std::string error;
  // The action is checked before its options, so a mistyped action is named as the error rather
  // than an option that follows it.
  if (action != "list" && action != "show" && action != "delete") {
    err << "tarvik: profile: unknown action '" << action << "'\n" << ProfileUsage;
    return ExitUsage;
  }
  if (!ParseOptions(app, rest, error)) {
    err << "tarvik: profile " << action << ": " << error << "\n";
    return ExitUsage;
  }
  const size_t wanted = action == "list" ? 0 : 1;
  if (names.size() != wanted) {
    err << "tarvik: profile " << action << ": "
        << (wanted == 0 ? "takes no name" : "give one profile name") << "\n";
    return ExitUsage;
  }
  const profile::ProfileStore store = profile::ProfileStore::Default();
  if (action == "list") {
    // One profile per line with tabs between name, place and file, which scripts can split.
    for (const profile::Entry& e : store.List())
      out << e.Name << "\t" << profile::PlaceName(e.Where) << "\t" << e.File << "\n";
    return ExitOk;
  }
  if (action == "show") return Show(names[0], out, err);
  // Only the named place is touched, the user's unless --site is given. After a user's profile is
  // deleted, a site profile it was hiding becomes visible under the same name.
  const profile::Place place = site ? profile::Place::Site : profile::Place::User;
  if (!store.Remove(place, names[0], error)) {
    err << "tarvik: " << error << "\n";
    return ExitReported;
  }
  out << "deleted: " << names[0] << " (" << profile::PlaceName(place) << ")\n";
  return ExitOk;
}

int CmdProfile(const std::vector<std::string>& args) {
  return RunProfile(args, std::cout, std::cerr);
}

}  // namespace tarvik::cli
