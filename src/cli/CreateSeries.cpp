// `tarvik create`: one work card, or with --count N the window's series of work cards. A line
// per card made; Ctrl-C stops after the card being written; a card that is not made is
// asked about on a terminal and otherwise passed over or ends the series, as --on-error says.
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/CreateList.h"
#include "cli/HolderOptions.h"
#include "cli/Jobs.h"
#include "cli/Options.h"
#include "workcard/CardSeries.h"

namespace tarvik::cli {
namespace {

// Shared between the signal handler and Drive's loop. This type is one that a handler may write,
// and volatile makes the loop read it afresh each time.
volatile std::sig_atomic_t interrupted = 0;

// Only sets the flag, since little else is allowed in a signal handler. Drive notices it between
// steps, so a card being written is finished first.
extern "C" void OnInterrupt(int) { interrupted = 1; }

}  // namespace

InterruptGuard::InterruptGuard() {
  // Cleared before the handler is installed: a Ctrl-C left from an earlier series must not stop
  // this one, and one arriving just after the installation must not be wiped.
  interrupted = 0;
  previous_ = std::signal(SIGINT, OnInterrupt);
}
// Being a destructor, this also restores the former handler when Drive is left by an exception.
InterruptGuard::~InterruptGuard() { std::signal(SIGINT, previous_); }
bool InterruptGuard::Interrupted() { return interrupted != 0; }

const char* ChoiceName(SeriesChoice choice) {
  switch (choice) {
    case SeriesChoice::Skip:
      return "skip";
    case SeriesChoice::Retry:
      return "retry";
    case SeriesChoice::Stop:
      // Stop leaves the switch and shares the final return, so an unexpected value also reads as
      // "stop".
      break;
  }
  return "stop";
}

// Asks once and does not repeat the question. End of input, an empty line and anything
// unrecognised, such as "S" in upper case, all mean Stop, so a typing slip cannot issue another
// card.
SeriesChoice AskOnTerminal() {
  std::cout << "question: skip the card (s), try it again (r) or stop (Enter)? " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return SeriesChoice::Stop;
  if (line == "s" || line == "skip") return SeriesChoice::Skip;
  if (line == "r" || line == "retry") return SeriesChoice::Retry;
  return SeriesChoice::Stop;
}

namespace {

// Holds the results of a --count series outside the CardSeries, which lives only during Run;
// RunCreate's status and report callbacks read them afterwards. Count stays 1 when --on-error is
// given without --count.
struct SeriesRun : SeriesOutput {
  int Count = 1;
  bool Complete = false;
  int Made = 0;

  void Run(TMainWindow& window) {
    CardSeries series(window, Count);
    // The question about a cut number is asked here for the whole series (--yes answers it);
    // Cancel: no card is looked at.
    if (!series.Begin()) return;
    // Set before Drive, whose loop makes the cards, so that the first card is reported too. An
    // empty number is printed as "-" to keep the fields of the line in place.
    series.OnCardMade = [&](const SeriesCard& card) {
      Say("progress: " + std::to_string(series.Made()) + "/" + std::to_string(Count) +
          " number: " + (card.Number.empty() ? "-" : card.Number) + " uid: " + card.Uid);
    };
    Drive(series, window,
          [&series] { return "card " + series.PauseUid() + ": " + series.PauseReason(); });
    Complete = series.Complete();
    Made = series.Made();
    window.ShowMessage(MsgKind::Information, series.SummaryText());
  }
};

}  // namespace

const char* const SeriesOptionsHelp =
    "A series of cards:\n"
    "  --count N               make N cards (1..10000), each new card as it is put on the\n"
    "                          reader; prints 'progress: K/N number: TEXT uid: HEX' after\n"
    "                          each; Ctrl-C stops after the card being written; exit 0 only\n"
    "                          when all N were made\n"
    "  --on-error skip|stop    a card that is not made (not clean, a failed write, a number\n"
    "                          refused): pass it over, or end the series (the default when\n"
    "                          standard input is no terminal; on a terminal it is asked)\n"
    "  --list FILE.csv         a card for each person of the list (columns by header: holder/\n"
    "                          ФИО/Владелец, department/Подразделение, personnel number/\n"
    "                          Табельный номер, facility/Фасилити, code/Код; UTF-8 or\n"
    "                          Windows-1251, ',' or ';'); prints 'row: K/N holder: NAME\n"
    "                          number: TEXT uid: HEX' per card; a holder with a card out is\n"
    "                          asked about (--yes issues another); progress in FILE.csv.progress\n"
    "  --resume                with --list: only the rows not done or skipped before\n";

namespace {

// create's own options, on the parser of the shared ones; checked once everything is parsed.
struct SeriesOptions {
  // Count is kept as text so that Check can refuse "5x" as a whole and quote it in its own
  // message.
  std::string Count, OnError, List;
  bool Resume = false;
  // Null until AddTo runs, and used without a test by Given and both Check methods, so AddTo must
  // come first. The options belong to the parser, which has to live as long as they are asked.
  CLI::Option* CountOption = nullptr;
  CLI::Option* OnErrorOption = nullptr;
  CLI::Option* ListOption = nullptr;
  CLI::Option* ResumeOption = nullptr;

  void AddTo(CLI::App& app) {
    CountOption = app.add_option("--count", Count);
    OnErrorOption = app.add_option("--on-error", OnError);
    ListOption = app.add_option("--list", List);
    ResumeOption = app.add_flag("--resume", Resume);
  }
  bool Given() const {
    // --on-error alone also selects the series path, as a series of one card. --resume counts
    // through ListGiven, so without --list it is refused by Check and does not make a single card.
    return CountOption->count() != 0 || OnErrorOption->count() != 0 || ListGiven();
  }
  bool ListGiven() const { return ListOption->count() != 0 || ResumeOption->count() != 0; }

  // --list's values into `run`, the list read and checked whole; false with the reasons
  // told on standard error (every error of the list, nothing issued).
  bool Check(ListRun& run) const {
    if (ListOption->count() == 0) {
      std::cerr << "tarvik: --resume goes with --list\n";
      return false;
    }
    if (CountOption->count() != 0) {
      std::cerr << "tarvik: --count and --list exclude each other\n";
      return false;
    }
    // A scratch run, used only to have --on-error checked by the other overload. --count is known
    // to be absent here, so that part is passed over.
    SeriesRun series;
    if (!Check(series)) return false;
    run.OnError = series.OnError;
    run.Path = List;
    run.Resume = Resume;
    // The file is read only after the options have proved consistent. A single bad row refuses the
    // whole list, and its errors are all printed so they can be corrected in one go.
    run.List = ReadPlannedList(List);
    if (!run.List.Ok()) {
      std::cerr << "tarvik: option --list: " << List << " (" << run.List.Detected()
                << "): nothing is issued from a list with errors:\n";
      for (const std::string& e : run.List.Errors) std::cerr << "  " << e << "\n";
      return false;
    }
    return true;
  }

  // Their values into `run`; false with the reason told on standard error.
  bool Check(SeriesRun& run) const {
    if (CountOption->count() != 0) {
      size_t used = 0;
      long count = 0;
      try {
        count = std::stol(Count, &used);
      } catch (const std::exception&) {
        // std::stol throws both for text that has no number and for one too large for a long; zero
        // marks either as refused below.
        used = 0;
      }
      // The whole text must have been consumed: "10x" converts to 10 with 2 of 3 characters used
      // and is refused. The upper bound also makes the cast to int below lossless.
      if (used == 0 || used != Count.size() || count < 1 || count > 10000) {
        std::cerr << "tarvik: option --count: '" << Count
                  << "' is not a whole number from 1 to 10000\n";
        return false;
      }
      run.Count = static_cast<int>(count);
    }
    if (OnErrorOption->count() != 0) {
      if (OnError != "skip" && OnError != "stop") {
        std::cerr << "tarvik: option --on-error: '" << OnError << "' is neither skip nor stop\n";
        return false;
      }
      // Without --on-error this stays empty, which tells Drive to ask on a terminal and to stop
      // otherwise.
      run.OnError = OnError == "skip" ? SeriesChoice::Skip : SeriesChoice::Stop;
    }
    return true;
  }
};

}  // namespace

// Parses everything first, then takes one of three paths: a single card through the window's
// button handler, a list, or a counted series. The callbacks capture locals of this function by
// reference, so they may not be kept beyond the RunParsedJob call they are made for.
int RunCreate(const std::vector<std::string>& args) {
  JobOptions options;
  options.Traits = JobTraits{.Writes = true, .Create = true};
  SeriesOptions seriesOptions;
  HolderOptions holder;
  options.MoreOptions = [&seriesOptions, &holder](CLI::App& app) {
    seriesOptions.AddTo(app);
    holder.AddTo(app);
  };
  // holder.Check and the series checks look at values that this parse fills in, so they have to
  // follow it. They still come before any job is started.
  if (!ParseJobArguments(args, options)) return ExitUsage;
  if (const std::string why = holder.Check(); !why.empty()) {
    std::cerr << "tarvik: " << why << "\n";
    return ExitUsage;
  }
  if (!seriesOptions.Given())
    return RunParsedJob(options, [&holder](TMainWindow& window) {
      window.CardHolder = holder.Holder;
      window.Button15Click();
    });

  // Tested before the counted series, so --list together with --count reaches the check that
  // refuses the pair.
  if (seriesOptions.ListGiven()) {
    ListRun list;
    if (!seriesOptions.Check(list)) return ExitUsage;
    list.Json = options.Json;
    options.QuietCardPanel = true;
    // The status handed in is ignored: a series exits 0 only when Complete is true, so a run
    // stopped halfway is not taken for success.
    options.FinalStatus = [&list](int) { return list.Complete ? ExitOk : ExitReported; };
    return RunParsedJob(
        options, [&list](TMainWindow& window) { list.Run(window); },
        [&list](TMainWindow&, std::vector<std::pair<std::string, std::string>>& fields,
                std::vector<std::string>& lines) {
          fields.emplace_back("done", std::to_string(list.Done));
          fields.emplace_back("skipped", std::to_string(list.Skipped));
          fields.emplace_back("left", std::to_string(list.Left));
          // Filled only with --json; otherwise Say has already printed the lines and this list is
          // empty.
          lines = list.Lines;
        });
  }
  SeriesRun run;
  if (!seriesOptions.Check(run)) return ExitUsage;
  run.Json = options.Json;
  options.QuietCardPanel = true;
  options.FinalStatus = [&run](int) { return run.Complete ? ExitOk : ExitReported; };
  return RunParsedJob(
      options,
      [&run, &holder](TMainWindow& window) {
        // Set once before the run, so the cards of a counted series start from the same holder.
        window.CardHolder = holder.Holder;
        run.Run(window);
      },
      [&run](TMainWindow&, std::vector<std::pair<std::string, std::string>>& fields,
             std::vector<std::string>& lines) {
        // Tells how many cards exist even when the series ended early, which the exit status alone
        // does not show.
        fields.emplace_back("made", std::to_string(run.Made));
        lines = run.Lines;
      });
}

}  // namespace tarvik::cli
