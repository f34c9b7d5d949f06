/*
 * Loads and saves the small state file of the window, tolerating damage when it loads. Each
 * unusable line or value adds a message to `problems` and leaves its field at the default, so
 * loading still returns a usable state. Saving builds the whole text anew and keeps nothing of the
 * old file.
 */
#include "profile/WindowState.h"

#include "config/KeysFileParts.h"
#include "link/ZuvarLib.h"
#include "profile/ProfileStore.h"
#include "site/IniText.h"
#include "site/SiteSettings.h"

namespace tarvik::profile {

std::string WindowStatePath() {
  const std::string folder = site::UserFolder();
  if (folder.empty()) return {};
#ifdef _WIN32
  return folder + "\\window.state";
#else
  return folder + "/window.state";
#endif
}

WindowState LoadWindowState(const std::string& path, std::vector<std::string>& problems) {
  WindowState state;
  if (path.empty()) return state;
  std::string text, error;
  bool missing = false;
  if (!site::ReadSettingsFile(path, false, text, missing, error)) {
    if (!missing) problems.push_back("Файл " + path + " " + error + "; он не учтён");
    return state;
  }
  const site::IniText ini = site::ParseIni(text);
  // Lines that do not parse are only reported; the entries that did parse are still applied below.
  for (const site::IniError& e : ini.Errors)
    problems.push_back("Файл " + path + ", строка " + std::to_string(e.Line) + ": " + e.Text);
  for (const site::IniEntry& e : ini.Entries) {
    const std::string where = "Файл " + path + ", строка " + std::to_string(e.Line) + ": ";
    if (e.Key == "profile.last") {
      if (const std::string why = NameRefusal(e.Value); why.empty())
        state.Profile = e.Value;
      else
        problems.push_back(where + why);
    } else if (e.Key == "port.last") {
      int port = 0;
      for (char c : e.Value) {
        // The size test comes before the next digit is added, so a long run of digits stops early
        // and cannot overflow. An empty value leaves `port` at 0, which the range test refuses
        // like the -1 set here.
        if (c < '0' || c > '9' || port > LastComNumber) {
          port = -1;
          break;
        }
        port = port * 10 + (c - '0');
      }
      if (port >= 1 && port <= LastComNumber)
        state.Port = port;
      else
        problems.push_back(where + "port.last не номер порта от 1 до " +
                           std::to_string(LastComNumber));
    } else {
      problems.push_back(where + "неизвестный параметр " + e.Key + " пропущен");
    }
  }
  return state;
}

bool SaveWindowState(const std::string& path, const WindowState& state, std::string& error) {
  if (path.empty()) {
    error = "не найдена папка настроек пользователя";
    return false;
  }
  std::string text = "# The configurator window's state between runs; rewritten by it.\n";
  // Unset fields are left out, so they load again as defaults without a problem.
  if (!state.Profile.empty()) text += "profile.last = " + state.Profile + "\n";
  if (state.Port > 0) text += "port.last = " + std::to_string(state.Port) + "\n";
  return keysfile::WriteFileAtomically(path, text, error);
}

}  // namespace tarvik::profile
