// tarvik program-card write|load, init-card new|system, d-card: the settings page's service
// card buttons (and the Emission page's load button) as card jobs.
#include <iostream>
#include <iterator>
#include <string>

#include "cli/Service.h"
#include "config/KeysFile.h"
#include "link/Hardening.h"

namespace tarvik::cli {
namespace {

std::string YesNo(bool b) { return b ? "yes" : "no"; }

// What a successful load put on the form: the settings and the template, and the checksum.
void LoadReport(TMainWindow& w, std::vector<std::pair<std::string, std::string>>& fields,
                std::vector<std::string>&) {
  if (w.LoadedChecksum().empty()) return;  // nothing was loaded
  const JobSettings s = w.ReadSettings();
  // The card's system key stays in the key box; the output, which may end in a log or a
  // ticket, names it only by its fingerprint.
  std::string key = TMainWindow::StoredSystemKeyItem;
  if (!s.Key.Stored) {
    Key6 loaded{};
    std::string error;
    key = ParseKeyText(s.Key.Text, loaded, error) ? "fingerprint " + KeyFingerprint(loaded) : "-";
    SecureZero(loaded.data(), loaded.size());
  }
  fields.emplace_back("key", key);
  fields.emplace_back("work sector", std::to_string(s.WorkSector));
  fields.emplace_back(
      "mode", s.Mode ? std::to_string(static_cast<int>(*s.Mode)) + " " + NumberModeItem(*s.Mode)
                     : std::string("-1"));
  const InterfaceSettings& i = s.Interface;
  if (i.Standard) {
    const bool row =
        i.FormatIndex >= 0 && i.FormatIndex < static_cast<int>(std::size(StandardFormats));
    fields.emplace_back("format", row ? StandardFormats[i.FormatIndex].Item : "");
  } else {
    std::string format = "Wiegand " + std::to_string(i.WiegandLength) + " bits";
    if (i.LeftParity) format += ", left parity";
    if (i.LeftInverted) format += ", left inverted";
    if (i.RightParity) format += ", right parity";
    if (i.RightInverted) format += ", right inverted";
    fields.emplace_back("format", format);
  }
  fields.emplace_back("strip manufacturer", YesNo(s.StripManufacturer));
  fields.emplace_back("mifare plus", YesNo(s.MifarePlus));
  fields.emplace_back("increment", YesNo(s.Increment));
  fields.emplace_back("template facility", std::to_string(s.Facility));
  fields.emplace_back("template code", std::to_string(s.Code));
  fields.emplace_back("template mask", s.Mask);
  fields.emplace_back("checksum", w.LoadedChecksum());
}

int RunAction(const char* command, const char* actions, const std::vector<std::string>& args) {
  const bool hasAction = !args.empty() && args[0].size() > 0 && args[0][0] != '-';
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "usage: tarvik " << command << (*actions ? " " : "") << actions << " [OPTIONS]\n\n"
              << JobOptionsHelp;
    return ExitOk;
  }
  ServiceJob job;
  const std::string action = *actions && hasAction ? args[0] : "";
  if (!FindServiceJob(command, action, job)) {
    std::cerr << "tarvik: " << command << " needs " << actions << "\n";
    return ExitUsage;
  }
  const auto first = args.begin() + (action.empty() ? 0 : 1);
  return RunCardJob(std::vector<std::string>(first, args.end()), job.Run, job.Report, job.Traits);
}

}  // namespace

bool FindServiceJob(const std::string& command, const std::string& action, ServiceJob& job) {
  job = {};
  if (command == "program-card" && action == "write")
    job.Run = [](TMainWindow& w) { w.Button14Click(); };
  else if (command == "program-card" && action == "load")
    job = {[](TMainWindow& w) { w.Button1Click(); }, LoadReport, {}};
  else if (command == "init-card" && action == "new")
    job.Run = [](TMainWindow& w) { w.InitCardClick(false); };
  else if (command == "init-card" && action == "system")
    job.Run = [](TMainWindow& w) { w.InitCardClick(true); };
  else if (command == "d-card" && action.empty())
    job.Run = [](TMainWindow& w) { w.Button8Click(); };
  // Every one of them but the load writes a card.
  job.Traits.Writes =
      static_cast<bool>(job.Run) && !(command == "program-card" && action == "load");
  return static_cast<bool>(job.Run);
}

int CmdProgramCard(const std::vector<std::string>& args) {
  return RunAction("program-card", "write|load", args);
}

int CmdInitCard(const std::vector<std::string>& args) {
  return RunAction("init-card", "new|system", args);
}

int CmdDCard(const std::vector<std::string>& args) { return RunAction("d-card", "", args); }

}  // namespace tarvik::cli
