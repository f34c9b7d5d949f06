// tarvik program-card write|load, init-card new|system, d-card: the settings page's service
// card buttons (and the Emission page's load button) as card jobs.
#include <iostream>
#include <string>

#include "cli/Service.h"

namespace tarvik::cli {
namespace {

std::string YesNo(bool b) { return b ? "yes" : "no"; }

// What a successful load put on the form: the settings and the template, and the checksum.
void LoadReport(TMainWindow& w, std::vector<std::pair<std::string, std::string>>& fields,
                std::vector<std::string>&) {
  if (w.Label9.Caption.empty()) return;  // nothing was loaded
  fields.emplace_back("key", w.ComboBox1.Text());
  fields.emplace_back("work sector", std::to_string(w.CSpinEdit1.Value()));
  fields.emplace_back("mode", std::to_string(w.ComboBox3.ItemIndex()) +
                                  (w.ComboBox3.ItemIndex() >= 0 ? " " + w.ComboBox3.Text() : ""));
  if (w.RadioButton1.Checked) {
    fields.emplace_back("format", w.ComboBox2.Text());
  } else {
    std::string format = "Wiegand " + std::to_string(w.CSpinEdit2.Value()) + " bits";
    if (w.CheckBox2.Checked) format += ", left parity";
    if (w.CheckBox4.Checked) format += ", left inverted";
    if (w.CheckBox3.Checked) format += ", right parity";
    if (w.CheckBox5.Checked) format += ", right inverted";
    fields.emplace_back("format", format);
  }
  fields.emplace_back("strip manufacturer", YesNo(w.CheckBox14.Checked));
  fields.emplace_back("mifare plus", YesNo(w.CheckBox13.Checked));
  fields.emplace_back("increment", YesNo(w.CheckBox1.Checked));
  fields.emplace_back("template facility", std::to_string(w.CSpinEdit3.Value()));
  fields.emplace_back("template code", std::to_string(w.CSpinEdit4.Value()));
  fields.emplace_back("template mask", w.Edit1.Text);
  fields.emplace_back("checksum", w.Label9.Caption);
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
    job.Run = [](TMainWindow& w) { w.Button9Click(w.Button9); };
  else if (command == "init-card" && action == "system")
    job.Run = [](TMainWindow& w) { w.Button9Click(w.Button5); };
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
