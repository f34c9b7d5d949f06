// tarvik config show | get KEY | set KEY VALUE [--site]
//
// `get` prints the value in force (exit 0), nothing and exit 1 for a key that has none
// (profile.default unset); an unknown key is a usage error (exit 2). A register location is
// always shown without its password.
#include "cli/Config.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <ostream>

#include "cli/Jobs.h"
#include "config/SettingWrite.h"
#include "site/SiteSettings.h"
#ifdef TARVIK_HAVE_JOURNAL
#include "journal/Location.h"
#endif
#ifndef _WIN32
#include "link/ComPorts.h"
#endif

namespace tarvik::cli {
namespace {

// The value as the operator may see it: a register location without its password.
std::string Shown(const std::string& key, const std::string& text) {
  // Show and Get both print through here, so this is the one place that keeps a password off the
  // screen. Keys other than register.location pass unchanged.
  if (key != "register.location") return text;
#ifdef TARVIK_HAVE_JOURNAL
  journal::Location where;
  std::string error;
  // A location that does not parse is replaced by the parser's reason, because without a parse
  // there is no telling which part is the password.
  if (!journal::ParseLocation(text, where, error)) return "(unusable: " + error + ")";
  return where.Shown;
#else
  // Without the journal code there is no parser to cut the password out, so a value the site rules
  // refuse is withheld as a whole.
  if (!site::ValueRefusal(key, text).empty()) return "(not shown: it holds a password)";
  return text;
#endif
}

// The value in force, the default filled in: false when the key has none.
bool InForce(const site::Settings& s, const std::string& key, site::Value& v) {
  // A set value wins even when it is empty. Otherwise a default is put into Text alone: Set stays
  // false and From stays as Get left it, so Show still names the origin that the lookup gave. A
  // key with neither value nor default ends with empty Text and gives false.
  v = s.Get(key);
  if (v.Set) return true;
#ifdef TARVIK_HAVE_JOURNAL
  if (key == "register.location") v.Text = journal::DefaultJournalPath();
#endif
  if (key == "register.wait") v.Text = std::to_string(site::DefaultRegisterWaitSeconds);
#ifndef _WIN32
  if (key == "ports.dir") v.Text = DefaultPortsDir();
#endif
  return !v.Text.empty();
}

// Warnings go to `err` and the listing to `out`, so redirected output holds settings only.
// Problems in the files do not change the exit status.
int Show(std::ostream& out, std::ostream& err) {
  const site::Settings s = site::LoadSettings();
  for (const std::string& p : s.Problems) err << "tarvik: warning: " << p << "\n";
  out << "site file: " << s.SiteFile << "\n"
      << "user file: " << (s.UserFile.empty() ? "(no user folder)" : s.UserFile) << "\n";
  for (const site::KeyInfo& k : site::KnownKeys()) {
    const std::string key(k.Name);
    site::Value v;
    if (!InForce(s, key, v)) {
      out << key << " (not set)\n";
      continue;
    }
    std::string origin = site::SourceName(v.From);
    // Variable may be null, as the test in KeyList shows, and appending a null pointer is
    // undefined. The Environment source stands in for that test here, so a key without a variable
    // must not carry it.
    if (v.From == site::Source::Environment) origin += std::string(" ") + k.Variable;
    if (!v.File.empty()) origin += " " + v.File + ", line " + std::to_string(v.Line);
    out << key << " = " << Shown(key, v.Text) << "  (" << origin << ")\n";
  }
  return ExitOk;
}

// The key is looked up first so that a script can tell a misspelt key (exit 2) from a known one
// without a value (exit 1, nothing on `out`).
int Get(const std::string& key, std::ostream& out, std::ostream& err) {
  if (site::FindKey(key) == nullptr) {
    err << "tarvik config: unknown key '" << key << "'\n";
    return ExitUsage;
  }
  const site::Settings s = site::LoadSettings();
  for (const std::string& p : s.Problems) err << "tarvik: warning: " << p << "\n";
  site::Value v;
  if (!InForce(s, key, v)) return ExitReported;
  out << Shown(key, v.Text) << "\n";
  return ExitOk;
}

// Both checks on the value come before WriteSetting, so a refused value never reaches a file. Only
// the success case returns 0; the failures print their reason and share the exit status at the
// end.
int Set(const std::string& key, const std::string& value, bool siteFile, std::ostream& err) {
  if (site::FindKey(key) == nullptr) {
    err << "tarvik config: unknown key '" << key << "'\n";
    return ExitUsage;
  }
  std::string why = SettingRefusal(key, value);
#ifdef TARVIK_HAVE_JOURNAL
  // Runs only when the general check found nothing, so the first reason is kept and not
  // overwritten.
  if (why.empty() && key == "register.location") why = journal::LocationRefusal(value);
#endif
  if (!why.empty()) {
    err << "tarvik config: " << key << " not written: " << why << "\n";
    return ExitReported;
  }
  const SettingWritten w = WriteSetting(key, value, siteFile);
  using F = SettingWritten::Failure;
  switch (w.What) {
    case F::None:
      return ExitOk;
    case F::Refused:
      err << "tarvik config: " << key << " not written: " << w.Detail << "\n";
      break;
    case F::NoFolder:
      err << "tarvik config: no user folder (HOME, XDG_CONFIG_HOME or APPDATA) is known\n";
      break;
    case F::Unreadable:
      err << "tarvik config: " << w.Path << " " << w.Detail << "; nothing written\n";
      break;
    case F::Unparsable:
      // The existing file has a line that cannot be parsed. It is named with its number so the
      // operator can mend it, and the file stays as it was.
      err << "tarvik config: " << w.Path << ", line " << w.Line << ": " << w.Detail
          << "; correct the file first, nothing written\n";
      break;
    case F::NotWritten:
      err << "tarvik config: " << w.Path << " not written: " << w.Detail << "\n";
      if (siteFile) err << "The site file is the administrator's: run the command as one.\n";
      break;
  }
  return ExitReported;
}

// Builds one help line per key, in the form "  KEY  SUMMARY (VARIABLE overrides it)"; the bracket
// is left out for a key without a variable.
std::string KeyList() {
  std::string list;
  for (const site::KeyInfo& k : site::KnownKeys())
    list += "  " + std::string(k.Name) + "  " + std::string(k.Summary) +
            (k.Variable ? std::string(" (") + k.Variable + " overrides it)" : std::string()) + "\n";
  return list;
}

}  // namespace

void WarnAboutSettings(std::ostream& err) {
  for (const std::string& p : site::LoadSettings().Problems)
    err << "tarvik: warning: " << p << "\n";
}

int RunConfig(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "The settings in force and where each comes from: the environment, the user's\n"
      "tarvik.conf, the site's tarvik.conf, or the default.\n\nKeys:\n" +
          KeyList(),
      "tarvik config");
  // Exactly one subcommand is required. The fall-through to Show at the end relies on this: if
  // neither get nor set was parsed, it was show.
  app.require_subcommand(1, 1);
  app.set_help_all_flag("", "");
  CLI::App* show = app.add_subcommand("show", "every value in force and where it comes from");
  // get and set store into the same `key`, which works because one run accepts only one of them.
  std::string key, value;
  CLI::App* get = app.add_subcommand("get", "the value in force of KEY (exit 1: it has none)");
  get->add_option("KEY", key, "a key")->required();
  CLI::App* set = app.add_subcommand("set", "write KEY = VALUE into the user's tarvik.conf");
  set->add_option("KEY", key, "a key")->required();
  set->add_option("VALUE", value, "its value")->required();
  bool siteFile = false;
  set->add_flag("--site", siteFile, "write the site's file instead (administrators only)");

  // The parser's vector overload takes arguments from the back, so they are handed over reversed:
  // "set", KEY, VALUE becomes VALUE, KEY, "set".
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // The help request is itself derived from ParseError, so its handler must stay ahead of the
    // general one; the other way round --help would exit 2 on `err`.
    out << app.help();
    return ExitOk;
  } catch (const CLI::ParseError& e) {
    err << "tarvik config: " << e.what() << "\n" << app.help();
    return ExitUsage;
  }
  (void)show;
  if (get->parsed()) return Get(key, out, err);
  if (set->parsed()) return Set(key, value, siteFile, err);
  return Show(out, err);
}

int CmdConfig(const std::vector<std::string>& args) {
  return RunConfig(args, std::cout, std::cerr);
}

}  // namespace tarvik::cli
