// tarvik keys: set the installation keys from standard input, or say whether they are set.
// A key is never printed: `status` shows a four-digit fingerprint only.
#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>

#include "cli/Jobs.h"
#include "cli/Options.h"
#include "cli/Profile.h"
#include "cli/Service.h"
#include "config/KeysFile.h"
#include "link/Hardening.h"
#include "profile/ProfileStore.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace tarvik::cli {
namespace {

// The operator sees this text for --help and after each usage error that RunKeys cannot explain
// more closely.
constexpr const char* KeysUsage =
    "usage: tarvik keys status\n"
    "       tarvik keys set programming|d|system   (reads the key from standard input)\n"

    "The key is six bytes in hex, e.g. 12 34 56 78 9A BC. The file is TARVIK_KEYS_FILE, or\n"
    "tarvik/keys in the user's configuration folder.\n"
    "  --profile NAME   with 'set system': the profile's own system key (a profile without\n"
    "                   one uses the file's system key)\n";

#ifndef _WIN32
// The terminal as it was before the prompt, for the signal cleanup: Ctrl-C at the prompt
// must not leave the operator's shell without echo.
termios savedTerminal;

// Takes no arguments because SignalCleanup is given it as a plain callback, so the state has to
// live in savedTerminal. TCSAFLUSH also drops input not yet read, which keeps the rest of a
// half-typed key from reaching the shell.
void RestoreTerminal() { tcsetattr(0, TCSAFLUSH, &savedTerminal); }
#endif

}  // namespace

// Echo stays off for the lifetime of this object. active_ becomes true only when the terminal
// accepted the new mode, and the destructor restores on that condition alone.
EchoOff::EchoOff() {
#ifdef _WIN32
  handle_ = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle_, &mode)) {
    saved_ = mode;
    // Only the echo bit is cleared. Line input stays as it was, so Enter still ends the line that
    // RunKeys reads.
    active_ = SetConsoleMode(handle_, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
#else
  if (tcgetattr(0, &savedTerminal) == 0) {
    // The cleanup goes in after savedTerminal is filled and before echo is switched off, so a
    // signal between these steps finds a valid state to restore.
    restore_ = std::make_unique<SignalCleanup>(RestoreTerminal, true);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(0, TCSAFLUSH, &quiet) == 0;
    // The destructor returns early when echo was not switched off, so the cleanup is dropped here.
    if (!active_) restore_.reset();
  }
#endif
}

EchoOff::~EchoOff() {
  if (!active_) return;
#ifdef _WIN32
  SetConsoleMode(handle_, static_cast<DWORD>(saved_));
#else
  // The terminal comes back first and the cleanup goes second; in the other order a signal in
  // between would leave echo off.
  RestoreTerminal();
  restore_.reset();
#endif
}

namespace {

// A set key wins over `refused`, which only chooses the wording for a key that is not set.
void PrintKeyState(std::ostream& out, InstallationKey which, const Key6& key, bool refused) {
  out << KeyFileName(which) << ": ";
  if (KeyIsSet(key))
    out << "set (fingerprint " << KeyFingerprint(key) << ")\n";
  else
    out << (refused ? "refused, not set\n" : "not set\n");
}

}  // namespace

// `terminal` only controls the prompt and the line break after it; hiding the typed key is left to
// CmdKeys. Bad arguments give ExitUsage, while a missing folder, an unusable key or a failed write
// gives ExitReported.
int RunKeys(const std::vector<std::string>& args, std::istream& in, bool terminal,
            std::ostream& out, std::ostream& err) {
  CLI::App app;
  std::vector<std::string> words;
  PrepareApp(app, &words);
  bool help = false;
  std::string profile;
  app.add_flag("-h,--help", help);
  CLI::Option* profileOption = app.add_option("--profile", profile);
  std::string error;
  if (!ParseOptions(app, args, error)) {
    err << "tarvik: keys: " << error << "\n" << KeysUsage;
    return ExitUsage;
  }
  // Help counts only when it stands alone. Together with a command word it matches neither branch
  // below and ends in the usage error.
  if (help && words.empty() && profileOption->count() == 0) {
    out << KeysUsage;
    return ExitOk;
  }
  // `tarvik --profile NAME keys set system` names the profile as well.
  if (profileOption->count() == 0) profile = ActiveProfileChosen();
  const std::string path = KeysFilePath();

  // The option given after `keys` is refused for status, but a profile chosen before the command
  // is simply ignored here.
  if (!help && words.size() == 1 && words[0] == "status" && profileOption->count() == 0) {
    out << "file: " << (path.empty() ? "(no configuration folder)" : path) << "\n";
    KeysFileResult keys = LoadInstallationKeys();
    if (!path.empty() && !keys.Found) out << "info: the file does not exist yet\n";
    for (InstallationKey which :
         {InstallationKey::Programming, InstallationKey::D, InstallationKey::System})
      PrintKeyState(out, which, KeyOf(keys.Keys, which), keys.Refused(which));
    for (const auto& [name, key] : keys.ProfileSystemKeys)
      out << "system." << name << ": set (fingerprint " << KeyFingerprint(key) << ")\n";
    for (const std::string& problem : keys.Problems) out << "error: " << problem << "\n";
    // A missing file is only information and does not change the exit status; problems found in
    // the file do.
    return keys.Problems.empty() ? ExitOk : ExitReported;
  }

  InstallationKey which{};
  // Comparing the name back with KeyFileName admits only the exact spelling that the file itself
  // uses.
  if (!help && words.size() == 2 && words[0] == "set" && KeyOfFileName(words[1], which) &&
      words[1] == KeyFileName(which)) {
    if (!profile.empty() && which != InstallationKey::System) {
      err << "tarvik: keys: --profile goes with 'set system' only\n";
      return ExitUsage;
    }
    // An empty name given explicitly would otherwise count as no profile, and the key would
    // replace the file's shared system key.
    if (profileOption->count() != 0 && profile.empty()) {
      err << "tarvik: keys: --profile needs a profile name\n";
      return ExitUsage;
    }
    // The name and the path are checked before the prompt, so nobody types a key that cannot be
    // stored.
    if (const std::string why = profile.empty() ? "" : profile::NameRefusal(profile);
        !why.empty()) {
      err << "tarvik: keys: --profile: " << why << "\n";
      return ExitUsage;
    }
    if (path.empty()) {
      err << "tarvik: no configuration folder (HOME); set TARVIK_KEYS_FILE\n";
      return ExitReported;
    }
    // The prompt goes to `err`, so standard output carries only the result.
    if (terminal) err << KeyTitle(which) << " (6 байт, 12 шестнадцатеричных цифр): " << std::flush;
    std::string text;
    text.reserve(256);  // a typed key fits without a copy left behind by growing
    // A last line without a line break still counts as read; only input that ends before any
    // character fails.
    const bool got = static_cast<bool>(std::getline(in, text));
    // With echo off, the operator's Enter does not move the cursor, so the line is ended here.
    if (terminal) err << "\n";
    if (!got) {
      err << "tarvik: no key on standard input\n";
      return ExitReported;
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();

    Key6 key{};
    // Set up before the key is parsed, so the failure returns below are covered as well.
    WipeOnExit wipeKey(key.data(), key.size());
    const bool parsed = ParseKeyText(text, key, error);
    // The typed text is cleared before the result is looked at, so a refused key does not stay in
    // it either.
    SecureZero(text);
    if (!parsed) {
      err << "tarvik: " << KeyTitle(which) << " не записан: " << error << "\n";
      return ExitReported;
    }
    if (!SetKeyInFile(path, which, key, error, profile)) {
      err << "tarvik: " << error << "\n";
      return ExitReported;
    }
    out << "file: " << path << "\n";
    if (profile.empty())
      PrintKeyState(out, which, key, false);
    else
      out << "system." << profile << ": set (fingerprint " << KeyFingerprint(key) << ")\n";
    return ExitOk;
  }

  err << "tarvik: keys: unknown or missing arguments\n" << KeysUsage;
  return ExitUsage;
}

int CmdKeys(const std::vector<std::string>& args) {
  const bool terminal = StdinIsTerminal();
  // The options are not parsed yet, so the bare word "set" anywhere among the arguments is enough
  // to switch echo off. `quiet` must outlive RunKeys, which does the reading.
  if (terminal && std::find(args.begin(), args.end(), "set") != args.end()) {
    EchoOff quiet;
    return RunKeys(args, std::cin, true, std::cout, std::cerr);
  }
  return RunKeys(args, std::cin, terminal, std::cout, std::cerr);
}

}  // namespace tarvik::cli
