#include "cli/Jobs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/CreateList.h"
#include "cli/HolderOptions.h"
#include "cli/InterfaceOptions.h"
#include "cli/Options.h"
#include "cli/Profile.h"
#include "config/JsonText.h"
#include "config/KeysFile.h"
#include "config/RegisterObserver.h"
#include "link/Hardening.h"
#include "link/PlatformPort.h"

#ifdef TARVIK_HAVE_JOURNAL
#include "journal/SqlRegister.h"
#endif

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarvik::cli {
namespace {

// Strict whole-string integer parsing: "12x", "" and out-of-range values are refused.
bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

bool AskTerminal(std::string_view text) {
  if (!StdinIsTerminal()) return false;
  std::cout << "question: " << text << " [y/N] " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  return line == "y" || line == "Y" || line == "yes" || line == "ok" || line == "OK" ||
         line == "д" || line == "да";
}

}  // namespace

void AddControllerFields(std::vector<std::pair<std::string, std::string>>& fields,
                         const std::string& prefix,
                         const std::optional<workcard::ControllerNumber>& number) {
  if (!number) return;
  const std::string p = prefix + "controller ";
  fields.emplace_back(p + "interface", number->Name());
  if (!number->Split.empty()) fields.emplace_back(p + "split", number->Split);
  fields.emplace_back(p + "hex", number->Hex);
  fields.emplace_back(p + "decimal", number->Decimal);
  if (!number->FrameHex.empty()) fields.emplace_back(p + "frame", number->FrameHex);
  if (!number->Note.empty()) fields.emplace_back(p + "note", number->Note);
}

bool ReadKeyLine(std::istream& in, std::string& text) {
  text.reserve(256);  // a key line fits without a copy left behind by growing
  if (!std::getline(in, text)) return false;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return true;
}

bool StdinIsTerminal() {
#ifdef _WIN32
  return _isatty(0) != 0;
#else
  return isatty(0) != 0;
#endif
}

bool OpenProcessTrace(WireTrace*& trace) {
  std::string error;
  trace = WireTrace::ForProcess(error);
  if (error.empty()) return true;
  std::cerr << "tarvik: " << error << "\n";
  return false;
}

const char* const JobOptionsHelp =
    "Settings page:\n"
    "  --key TEXT              system key, six hex bytes (e.g. FF.FF.FF.FF.FF.FF); other users\n"
    "                          see it in ps: prefer the keys file (tarvik keys set system),\n"
    "                          used when --key is not given, or --key - (one line of stdin)\n"
    "  --work-sector N         work sector 0..39\n"
    "  --mode N                card-number mode 0..5\n"
    "  --format N              standard interface format 0..6 or its name: 0 ds1990,\n"
    "                          1 wiegand26, 2 wiegand37, 3 ksf33, 4 wiegand40, 5 wiegand42,\n"
    "                          6 wiegand34\n"
    "  --wiegand-length N      custom Wiegand length 7..64, with\n"
    "     --left-parity --left-inverted --right-parity --right-inverted\n"
    "  --strip-manufacturer    remove the manufacturer code from the UID (modes 1 and 3)\n"
    "  --mifare-plus           allow Mifare Plus\n"
    "Creation group:\n"
    "  --facility F            facility, a signed 32-bit number\n"
    "  --code C                code 0..65535; 'next': one past the highest code on record\n"
    "                          for the facility, reserved in the register (create)\n"
    "  --mask TEXT             mask, up to eight hex bytes\n"
    "  --no-increment          do not advance the code after a card is written\n"
    "Output and questions:\n"
    "  --yes                   answer OK to the questions: before a programming card is\n"
    "                          cleaned, and before a number the interface's width cuts is\n"
    "                          written (otherwise Cancel)\n"
    "  --allow-duplicate       issue a number the register has out on a card already (create;\n"
    "                          otherwise the question is answered Cancel)\n"
    "  --json                  print one JSON object instead of lines\n";

ConsoleOperator::ConsoleOperator(bool json, bool assumeYes,
                                 std::function<void(const std::string&)> emit)
    : json_(json), assumeYes_(assumeYes), emit_(std::move(emit)) {}

void ConsoleOperator::Add(Event e) {
  if (!json_) {
    std::string line = e.Type + ": " + e.Text;
    if (e.Type == "question") line += " -> " + e.Answer;
    emit_(line);
  }
  events_.push_back(std::move(e));
}

form::MsgAnswer ConsoleOperator::Message(form::MsgKind kind, form::MsgButtons buttons,
                                         std::string_view text) {
  if (buttons == form::MsgButtons::OkCancel) {
    const bool ok = assumeYes_ || (!json_ && AskTerminal(text));
    if (!ok) reported_ = true;  // a refusal
    Add(Event{"question", std::string(text), ok ? "OK" : "Cancel"});
    return ok ? form::MsgAnswer::Ok : form::MsgAnswer::Cancel;
  }
  const char* type = kind == form::MsgKind::Error     ? "error"
                     : kind == form::MsgKind::Warning ? "warning"
                                                      : "info";
  if (kind != form::MsgKind::Information) reported_ = true;
  Add(Event{type, std::string(text), {}});
  return form::MsgAnswer::Ok;
}

void ConsoleOperator::Answered(std::string_view text, bool ok) {
  if (!ok) reported_ = true;
  Add(Event{"question", std::string(text), ok ? "OK" : "Cancel"});
}

bool VerboseSearch = false;

void ConsoleOperator::PanelChanged(int panel, std::string_view text) {
  if (panel == 1 && !CardPanel) return;
  // Each port the search tries is a line only when asked for; where it ended always is.
  if (panel == 0 && !VerboseSearch && text.starts_with(SearchStepPrefix)) return;
  Add(Event{panel == 0 ? "reader" : "card", std::string(text), {}});
}

bool ParseJobOptions(const std::vector<std::string>& args, JobOptions& options,
                     std::string& error) {
  CLI::App app;
  PrepareApp(app, &options.Positional);
  std::string key, workSector, mode, facility, code, mask;
  InterfaceOptions iface;
  bool strip = false, mifarePlus = false, noIncrement = false;
  app.add_flag("--json", options.Json);
  app.add_flag("--yes", options.Yes);
  app.add_flag("--allow-duplicate", options.AllowDuplicate);
  CLI::Option* keyOption = app.add_option("--key", key);
  CLI::Option* sectorOption = app.add_option("--work-sector", workSector);
  CLI::Option* modeOption = app.add_option("--mode", mode);
  iface.AddTo(app);
  app.add_flag("--strip-manufacturer", strip);
  app.add_flag("--mifare-plus", mifarePlus);
  CLI::Option* facilityOption = app.add_option("--facility", facility);
  CLI::Option* codeOption = app.add_option("--code", code);
  CLI::Option* maskOption = app.add_option("--mask", mask);
  app.add_flag("--no-increment", noIncrement);
  if (options.MoreOptions) options.MoreOptions(app);
  if (!ParseOptions(app, args, error)) return false;

  // Each number option's value: a whole number within the field's range.
  const auto number = [&error](const CLI::Option* option, const std::string& text, long long min,
                               long long max, long long& out) {
    if (option->count() == 0) return true;
    if (ParseInt(text, min, max, out)) return true;
    error = "option " + option->get_name() + ": '" + text + "' is not a whole number from " +
            std::to_string(min) + " to " + std::to_string(max);
    return false;
  };
  long long sector = 0, modeIndex = 0, facilityValue = 0, codeValue = 0;
  if (!number(sectorOption, workSector, 0, 39, sector) ||
      !number(modeOption, mode, 0, NumberModeCount - 1, modeIndex) ||

      !number(facilityOption, facility, INT32_MIN, INT32_MAX, facilityValue))
    return false;
  if (error = iface.Check(); !error.empty()) return false;
  options.NextCode = codeOption->count() != 0 && code == "next";
  if (!options.NextCode && !number(codeOption, code, CodeMin, CodeMax, codeValue)) return false;
  // The window reads a mask leniently; a script's mistyped mask is refused instead of
  // becoming zeros on a card.
  if (maskOption->count() != 0 && !IsMaskText(mask)) {
    error =
        "option --mask: '" + mask + "' is not up to eight hex bytes (e.g. 00.00.00.00.00.00.01.00)";
    return false;
  }
  options.KeyFromStdin = keyOption->count() != 0 && key == "-";
  options.KeyOnCommandLine = keyOption->count() != 0 && !options.KeyFromStdin;

  // What was given, kept past the parser's options.
  const bool haveSector = sectorOption->count() != 0, haveMode = modeOption->count() != 0,
             haveFacility = facilityOption->count() != 0, haveCode = codeOption->count() != 0,
             haveMask = maskOption->count() != 0;
  options.Edit = [=, keyOnCommandLine = options.KeyOnCommandLine,
                  nextCode = options.NextCode](JobSettings& s) {
    if (keyOnCommandLine) s.Key = KeyRef{false, key};
    if (haveSector) s.WorkSector = static_cast<int>(sector);
    if (haveMode) s.Mode = static_cast<NumberMode>(modeIndex);
    iface.ApplyTo(s.Interface);
    if (strip) s.StripManufacturer = true;
    if (mifarePlus) s.MifarePlus = true;
    if (haveFacility) s.Facility = facilityValue;
    if (haveCode && !nextCode) s.Code = codeValue;
    if (haveMask) s.Mask = mask;
    if (noIncrement) s.Increment = false;
  };
  return true;
}

int RunCardJobOn(TZuvarLib& lib, const InstallationKeys& keys, const JobOptions& options,
                 const std::function<void(TMainWindow&)>& job, const JobReport& report,
                 const std::function<void(const std::string&)>& emit, const JobRegister& journal) {
  ConsoleOperator console(options.Json, options.Yes, emit);
  console.CardPanel = !options.QuietCardPanel;
  TMainWindow window(lib, console, keys);
  window.NoSystemKeyHint =
      "Системный ключ не задан: --key ТЕКСТ, --key - или tarvik keys set system";
  window.ServiceKeyCommandHints = true;
  JobSettings base = options.Settings ? *options.Settings : window.ReadSettings();
  if (!options.Settings && KeyIsSet(keys.System)) base.Key = KeyRef{true, {}};
  if (options.KeyFromStdin) base.Key = KeyRef{false, options.KeyText};
  JobSettings settings = base;
  if (options.Edit) options.Edit(settings);
  window.ShowSettings(settings);
  settings = window.ReadSettings();  // as the form took them (the enable rules ran)
  const JobTraits& traits = options.Traits;
  // The key text as it reached the form, whichever way it came.
  if (traits.Writes && !window.KeyBoxIsExact()) {
    std::cerr << "tarvik: option --key: a job that writes a card takes exactly six bytes of two "
                 "hex digits each (e.g. A1.B2.C3.D4.E5.F6)\n";
    return ExitUsage;
  }
  // Modes 1 and 3 take the number from the UID: the window disables the creation group's
  // entries in them, and "Удалить код производителя" in every other mode.
  const bool uidMode = settings.NumberFromUid();
  if (uidMode && (settings.Facility != base.Facility || settings.Code != base.Code ||
                  settings.Mask != base.Mask)) {
    std::cerr << "tarvik: --facility, --code and --mask are not used in card-number modes 1 and "
                 "3; the window disables them there\n";
    return ExitUsage;
  }
  if ((options.NextCode || options.AllowDuplicate) && !traits.Create) {
    std::cerr << "tarvik: --code next and --allow-duplicate go with create\n";
    return ExitUsage;
  }
  if (uidMode && options.NextCode) {
    std::cerr << "tarvik: --code is not used in card-number modes 1 and 3\n";
    return ExitUsage;
  }
  if (!settings.OffersStripManufacturer() && settings.StripManufacturer) {
    std::cerr << "tarvik: --strip-manufacturer goes with --mode 1 or 3, the modes in which the "
                 "window offers it\n";
    return ExitUsage;
  }
  if (traits.Create && !settings.OffersCreate()) {
    std::cerr << "tarvik: create: card-number mode 3 writes no number; the window does not "
                 "offer \"Создать рабочую карту\" in it\n";
    return ExitUsage;
  }

  // Without --allow-duplicate a script answers Cancel: no number goes out twice unnoticed.
  RegisterObserver recorder(journal.Register, journal.OpenError, window,
                            [&console, &options](const std::string& question) {
                              console.Answered(question, options.AllowDuplicate);
                              return options.AllowDuplicate;
                            });
  recorder.NextCode = options.NextCode;
  if (journal.Keep) window.SetJobObserver(&recorder);

  // The window's start-up search; a job without a reader has nothing to do. The search and
  // the job are one job for the reader: it is looked for once.
  const TZuvarLib::Job readerJob(lib);
  lib.StatusWindow = &window;
  lib.Execute(cmd::Identify, 0);
  int status = ExitOk;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> lines;
  if (!lib.PortIsOpen()) {
    window.ShowMessage(form::MsgKind::Error, ReaderMissingText);
    status = ExitNoReader;
  } else {
    const uint32_t linkFailures = lib.LinkFailures();
    job(window);
    status = console.Reported() ? ExitReported : ExitOk;
    const auto number = [&fields](const std::string& prefix, const IdentifiedCard& card) {
      if (!card.HasNumber) return;
      fields.emplace_back(prefix + "facility", std::to_string(card.Facility));
      fields.emplace_back(prefix + "code", std::to_string(card.Code));
      fields.emplace_back(prefix + "mask", card.MaskText);
      fields.emplace_back(prefix + "number", card.NumberText);
      AddControllerFields(fields, prefix, card.Controller);
    };
    if (traits.Writes && window.HasLastJob()) {
      // The job's own outcome, judged on the card read back, decides; not the form.
      const JobEnd& end = window.LastJob();
      const bool ok =
          end.Outcome.Result == JobResult::Done || end.Outcome.Result == JobResult::NothingToDo;
      status = ok ? ExitOk : ExitReported;
      if (end.Closed) number("", end.After);
      // What a card was withdrawn with is not what it holds now.
      // Only a withdrawal that read back: a failed one leaves the number on the card.
      if (end.Kind == JobKind::DeleteCard && end.Outcome.Result == JobResult::Done)
        number("withdrawn ", end.Before);
      if (traits.Create && end.NextCode != settings.Code)
        fields.emplace_back("next code", std::to_string(end.NextCode));
      if (traits.Create && end.Counter != settings.Counter)
        fields.emplace_back("counter", std::to_string(end.Counter));
    } else {
      number("", window.LastIdentified());
    }
    if (traits.Dump && !window.DumpComplete()) status = ExitReported;
    // Whatever a job made of a reader that stopped answering ("Нет карты", a dump cut
    // short), it is a job without a reader; one the card read back as done stays done.
    if (lib.LinkFailures() != linkFailures && status != ExitOk) {
      bool said = false;
      for (const Event& e : console.Events()) said = said || e.Text.starts_with(ReaderSilentText);
      if (!said) window.ShowMessage(form::MsgKind::Error, ReaderSilentText);
      status = ExitNoReader;
    }
    if (options.FinalStatus) status = options.FinalStatus(status);
    if (report) report(window, fields, lines);
  }
  lib.StatusWindow = nullptr;

  if (!options.Json) {
    for (const auto& [name, value] : fields) emit(name + ": " + value);
    for (const auto& line : lines) emit(line);
    return status;
  }
  std::string j = "{\"events\":[";
  bool first = true;
  for (const Event& e : console.Events()) {
    j += first ? "" : ",";
    first = false;
    j += "{\"type\":" + JsonString(e.Type) + ",\"text\":" + JsonString(e.Text);
    if (e.Type == "question") j += ",\"answer\":" + JsonString(e.Answer);
    j += "}";
  }
  j += "]";
  for (const auto& [name, value] : fields) {
    std::string key = name;
    for (char& c : key)
      if (c == ' ') c = '_';
    j += "," + JsonString(key) + ":" + JsonString(value);
  }
  if (!lines.empty() || report) {
    j += ",\"report\":[";
    for (size_t i = 0; i < lines.size(); ++i) j += (i ? "," : "") + JsonString(lines[i]);
    j += "]";
  }
  j += ",\"status\":" + std::to_string(status) + "}";
  emit(j);
  return status;
}

bool ParseJobArguments(const std::vector<std::string>& args, JobOptions& options) {
  std::string error;
  if (!ParseJobOptions(args, options, error)) {
    std::cerr << "tarvik: " << error << "\n";
    return false;
  }
  if (!options.Positional.empty()) {
    std::cerr << "tarvik: unexpected argument '" << options.Positional.front() << "'\n";
    return false;
  }
  return true;
}

int RunCardJob(const std::vector<std::string>& args, const std::function<void(TMainWindow&)>& job,
               const JobReport& report, const JobTraits& traits) {
  JobOptions options;
  options.Traits = traits;
  if (!ParseJobArguments(args, options)) return ExitUsage;
  return RunParsedJob(options, job, report);
}

int RunParsedJob(JobOptions options, const std::function<void(TMainWindow&)>& job,
                 const JobReport& report) {
  std::string profile;
  if (!ApplyActiveProfile(options, profile, std::cerr)) return ExitUsage;
  if (options.KeyOnCommandLine)
    std::cerr << "tarvik: warning: a key on the command line can be seen by every user of this "
                 "computer; keep it in the keys file (tarvik keys set system) or give --key -\n";
  if (options.KeyFromStdin) {
    bool got = false;
    if (StdinIsTerminal()) {
      // Echo goes off before the prompt shows: what is typed after it is never discarded.
      EchoOff quiet;
      std::cerr << "Системный ключ (6 байт, 12 шестнадцатеричных цифр): " << std::flush;
      got = ReadKeyLine(std::cin, options.KeyText);
    } else {
      got = ReadKeyLine(std::cin, options.KeyText);
    }
    if (StdinIsTerminal()) std::cerr << "\n";
    if (!got) {
      std::cerr << "tarvik: --key -: no key on standard input\n";
      return ExitUsage;
    }
  }
  WireTrace* trace = nullptr;
  if (!OpenProcessTrace(trace)) return ExitUsage;
  JobRegister journal;
#ifdef TARVIK_HAVE_JOURNAL
  std::unique_ptr<CardRegister> cardRegister;
  if (options.Traits.Writes || options.Traits.Settles) {
    journal.Keep = true;
    cardRegister = journal::OpenRegisterFromEnvironment(journal.OpenError);
    // In a series Ctrl-C also ends a wait for another desk's lock; a single job dies of it.
    if (cardRegister) cardRegister->StopWaitingWhen(&InterruptGuard::Interrupted);
    journal.Register = cardRegister.get();
  }
#else
  if (options.NextCode) {
    std::cerr << "tarvik: --code next: this build keeps no register of the cards written\n";
    return ExitUsage;
  }
#endif
  const KeysFileResult keys = LoadInstallationKeys();
  for (const std::string& problem : keys.Problems) std::cerr << "tarvik: " << problem << "\n";
  InstallationKeys jobKeys = KeysForProfile(keys, profile);
  WipeOnExit wipeKeys(&jobKeys, sizeof jobKeys);

  PlatformSerialPort port;
  int status = ExitOk;
  {
    TZuvarLib lib(port, SystemTicks());
    lib.Trace = trace;
    // Lines go out as they happen, so a question on a terminal follows what led to it.
    status = RunCardJobOn(
        lib, jobKeys, options, job, report,
        [](const std::string& line) { std::cout << line << "\n"
                                                << std::flush; }, journal);
  }
  SecureZero(options.KeyText);
  return status;
}

}  // namespace tarvik::cli

namespace tarvik::cli {
namespace {

// `tarvik NAME --help` describes the job; anything else runs it.
int RunNamedJob(const char* name, const std::vector<std::string>& args,
                const std::function<void(TMainWindow&)>& job, const JobReport& report = {},
                const JobTraits& traits = {}) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "usage: tarvik " << name << " [OPTIONS]\n\n" << JobOptionsHelp;
    return ExitOk;
  }
  return RunCardJob(args, job, report, traits);
}

}  // namespace

int CmdCheck(const std::vector<std::string>& args) {
  JobTraits traits;
  traits.Settles = true;
  return RunNamedJob(
      "check", args, [](TMainWindow& w) { w.Button2Click(); }, {}, traits);
}

int CmdCreate(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "usage: tarvik create [OPTIONS]\n\n"
              << JobOptionsHelp << SeriesOptionsHelp << HolderOptionsHelp;
    return ExitOk;
  }
  return RunCreate(args);
}

int CmdDelete(const std::vector<std::string>& args) {
  return RunNamedJob(
      "delete", args, [](TMainWindow& w) { w.Button3Click(); }, {}, JobTraits{.Writes = true});
}

int CmdDump(const std::vector<std::string>& args) {
  return RunNamedJob(
      "dump", args, [](TMainWindow& w) { w.Button7Click(); },
      [](TMainWindow& w, std::vector<std::pair<std::string, std::string>>&,
         std::vector<std::string>& lines) { lines = w.DumpLines(); },
      JobTraits{.Dump = true});
}

}  // namespace tarvik::cli
