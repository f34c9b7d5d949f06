#pragma once
// Card jobs on the command line: the window's own handlers run headless. The options set
// the settings page and the creation group; the operator is a text console.
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/CardRegister.h"
#include "config/MainWindow.h"
#include "link/SignalCleanup.h"

namespace CLI {
class App;
}

namespace tarvik {
class WireTrace;
}

namespace tarvik::cli {

// Exit statuses of every card job.
inline constexpr int ExitOk = 0;
inline constexpr int ExitReported = 1;  // an error, a warning or a refusal was reported
inline constexpr int ExitUsage = 2;
inline constexpr int ExitNoReader = 3;

// One line of what happened, in order.
struct Event {
  std::string Type;  // reader, card, error, warning, info, question
  std::string Text;
  std::string Answer;  // questions only: "OK" or "Cancel"
};

// `tarvik --verbose`: the card jobs print each port the search tries ("reader: Search reader
// at COM1"); without it only where the search ended.
extern bool VerboseSearch;
inline constexpr std::string_view SearchStepPrefix = "Search reader at COM";

// Prints events as they happen (or keeps them for --json) and answers the two questions.
class ConsoleOperator final : public form::Operator {
 public:
  // `emit` receives each output line as it happens (text mode only).
  ConsoleOperator(bool json, bool assumeYes, std::function<void(const std::string&)> emit);
  form::MsgAnswer Message(form::MsgKind kind, form::MsgButtons buttons,
                          std::string_view text) override;
  void RepaintNow() override {}
  void PanelChanged(int panel, std::string_view text) override;

  // A question the program answers itself (the duplicate question: --allow-duplicate).
  void Answered(std::string_view text, bool ok);

  const std::vector<Event>& Events() const { return events_; }
  // Whether the card panel's changes are printed (a series prints a line per card instead).
  bool CardPanel = true;
  bool Reported() const { return reported_; }

 private:
  void Add(Event e);
  bool json_;
  bool assumeYes_;
  std::function<void(const std::string&)> emit_;
  bool reported_ = false;
  std::vector<Event> events_;
};

// What kind of job a command runs, for the checks made before the reader is sought and
// for what is printed after it.
struct JobTraits {
  bool Writes = false;  // a writing job: its key text must be exact, its outcome decides
  bool Create = false;  // "Создать рабочую карту": not in mode 3, as in the window
  bool Dump = false;    // the card test: a dump cut short is an error
  // A check: what it reads of the card settles the register's records of jobs that could
  // not read that card back.
  bool Settles = false;
};

// What a job's options set on the form, parsed before any reader is touched.
struct JobOptions {
  JobTraits Traits;
  bool Json = false;
  bool Yes = false;
  // Where the system key comes from: `--key TEXT` (seen by every user in ps), `--key -`
  // (one line of standard input, read into KeyText before the job), or, with neither, the
  // keys file's system key when it is set.
  bool KeyOnCommandLine = false;
  bool KeyFromStdin = false;
  std::string KeyText;
  bool NextCode = false;        // --code next: the facility's next free code, from the register
  bool AllowDuplicate = false;  // --allow-duplicate: issue a number already out on a card
  // The settings the job starts from; none: the form as a fresh window shows it (with the
  // keys file's system key when it is set).
  std::optional<JobSettings> Settings;
  // What the options change in them, in order (--key TEXT and --key - included).
  std::function<void(JobSettings&)> Edit;
  std::vector<std::string> Positional;
  // A command's own options beyond the shared ones (create's --count and --on-error): added
  // to the same parser, their values left for the command to check.
  std::function<void(CLI::App&)> MoreOptions;
  bool QuietCardPanel = false;  // no "card:" lines
  // When set, decides the exit status of a job that ran, from the one the job's outcome gave.
  std::function<int(int status)> FinalStatus;
};

// Parses the options shared by the card jobs. On a usage error returns false with `error`.
// Arguments that are not options are kept in Positional.
bool ParseJobOptions(const std::vector<std::string>& args, JobOptions& options, std::string& error);
// The same for a job that takes no other arguments: false on a usage error or a stray
// argument, told on standard error.
bool ParseJobArguments(const std::vector<std::string>& args, JobOptions& options);

// Extra output a job adds after the common lines (the dump's report, a loaded template).
using JobReport =
    std::function<void(TMainWindow&, std::vector<std::pair<std::string, std::string>>& fields,
                       std::vector<std::string>& lines)>;

// The register a writing job records itself in. Without Keep, jobs run as they would with
// no register; with Keep and no Register, every write is refused with OpenError.
struct JobRegister {
  bool Keep = false;
  CardRegister* Register = nullptr;
  std::string OpenError;
};

// Runs `job` on a window built over the platform's serial port: the first search as the
// window makes it at start-up, the options applied, then the handler. Returns the exit status.
int RunCardJob(const std::vector<std::string>& args, const std::function<void(TMainWindow&)>& job,
               const JobReport& report = {}, const JobTraits& traits = {});

// The same over a given library object (tests drive it with the simulator's port). A form
// that a job may not run with is a usage error, told on standard error before any search.
int RunCardJobOn(TZuvarLib& lib, const InstallationKeys& keys, const JobOptions& options,
                 const std::function<void(TMainWindow&)>& job, const JobReport& report,
                 const std::function<void(const std::string&)>& emit,
                 const JobRegister& journal = {});

// The fields of what the controller receives for a card's number ("controller hex", ...),
// after `prefix`; none when there is no such number.
void AddControllerFields(std::vector<std::pair<std::string, std::string>>& fields,
                         const std::string& prefix,
                         const std::optional<workcard::ControllerNumber>& number);

// One line of `in` without its line end, for `--key -`; false when there is none.
bool ReadKeyLine(std::istream& in, std::string& text);

// Keeps a typed key off the screen while it is read from a terminal (`keys set`, `--key -`);
// Ctrl-C or a kill meanwhile gives the terminal its echo back before the program ends.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  std::unique_ptr<SignalCleanup> restore_;  // POSIX: the echo put back on a signal
  void* handle_ = nullptr;                  // Windows: the console input
  unsigned long saved_ = 0;                 // Windows: its mode before
};

// The same with the options already parsed (and checked for stray arguments).
int RunParsedJob(JobOptions options, const std::function<void(TMainWindow&)>& job,
                 const JobReport& report = {});

// Whether standard input is a terminal (questions and key prompts are asked only there).
bool StdinIsTerminal();

// The wire trace TARVIK_TRACE asks for into `trace` (null for none). False when it cannot
// be opened, the reason told on standard error: a usage error.
bool OpenProcessTrace(WireTrace*& trace);

// The help text of the shared options, and of create's series.
extern const char* const JobOptionsHelp;
extern const char* const SeriesOptionsHelp;

int CmdCheck(const std::vector<std::string>& args);
int CmdCreate(const std::vector<std::string>& args);
// create past its --help: one card, or with --count or --on-error a series (CreateSeries.cpp).
int RunCreate(const std::vector<std::string>& args);
int CmdDelete(const std::vector<std::string>& args);
int CmdDump(const std::vector<std::string>& args);

}  // namespace tarvik::cli
