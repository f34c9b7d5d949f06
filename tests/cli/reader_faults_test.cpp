// What the command line says, and how it exits, when the reader stops answering during a
// job or a block whose sector opened does not read: never a quiet "Нет карты", "Unknown
// card" or "Clean card" with exit status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/Jobs.h"
#include "support/WindowFixture.h"

namespace tarvik {
namespace {

using Step = std::function<void(test::SimWindow&)>;

// The reader answers the search and the start-up identification, then the first card
// command, and nothing after it.
const Step SilentAfterFirstCardCommand = [](test::SimWindow& w) {
  w.Reader.BeforeCommand = [&w] {
    if (w.Reader.Log.back().Command != cmd::Identify) w.Reader.Inject({sim::FaultKind::Silent});
  };
};
const Step Block4NeverReads = [](test::SimWindow& w) {
  w.Reader.Inject({sim::FaultKind::HollowRead, 100, 6, 4});
};
const Step Block4FailsOnce = [](test::SimWindow& w) {
  w.Reader.Inject({sim::FaultKind::HollowRead, 1, 6, 4});
};

struct Case {
  const char* Name;
  const char* Command;  // check, create or dump
  Step Card;
  Step Fault;
  int Status;
  const char* Last;  // the last line printed before the fields and the report
  std::vector<std::string> Never = {};
};

const Step WorkCard = [](test::SimWindow& w) { w.MakeWorkSector(3, {0x0C, 0x01, 0x59}); };
const Step ProgrammingCard = [](test::SimWindow& w) { w.MakeProgrammingSector(); };
const Step NewReaderInit = [](test::SimWindow& w) { w.SetBlock(4, test::MarkerBlock(0)); };

const Case Cases[] = {
    {"check, reader silent", "check", WorkCard, SilentAfterFirstCardCommand, cli::ExitNoReader,
     "error: Считыватель перестал отвечать"},
    {"dump, reader silent", "dump", WorkCard, SilentAfterFirstCardCommand, cli::ExitNoReader,
     "error: Считыватель перестал отвечать"},
    {"create, reader silent", "create", [](test::SimWindow&) {}, SilentAfterFirstCardCommand,
     cli::ExitNoReader, "error: Считыватель перестал отвечать: ничего не записано"},
    {"check, programming card whose block 4 does not read",
     "check",
     ProgrammingCard,
     Block4NeverReads,
     cli::ExitReported,
     "error: Ошибка чтения",
     {"card: Clean card"}},
    {"check, new-reader initialization card whose block 4 does not read",
     "check",
     NewReaderInit,
     Block4NeverReads,
     cli::ExitReported,
     "error: Ошибка чтения",
     {"card: Clean card"}},
    {"check, programming card whose block 4 fails once",
     "check",
     ProgrammingCard,
     Block4FailsOnce,
     cli::ExitOk,
     "card: Programming card",
     {"card: Clean card"}},
};

TEST(ReaderFaults, TheCommandLineNeverPassesThemOffAsACard) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto w = std::make_unique<test::SimWindow>();  // too big for a test's stack
    w->PlaceFresh1K();
    c.Card(*w);
    c.Fault(*w);
    cli::JobOptions options;
    const std::string command = c.Command;
    if (command == "create") options.Traits = cli::JobTraits{.Writes = true, .Create = true};
    if (command == "dump") options.Traits = cli::JobTraits{.Dump = true};
    std::string error;
    ASSERT_TRUE(
        cli::ParseJobOptions({"--key", "A1.B2.C3.D4.E5.F6", "--work-sector", "3"}, options, error))
        << error;
    std::vector<std::string> out;
    const int status = cli::RunCardJobOn(
        w->Lib, w->Window.Installation, options,
        [&command](TMainWindow& window) {
          if (command == "create")
            window.Button15Click();
          else if (command == "dump")
            window.Button7Click();
          else
            window.Button2Click();
        },
        {}, [&out](const std::string& line) { out.push_back(line); });

    EXPECT_EQ(status, c.Status);
    std::string printed;
    for (const std::string& line : out) printed += line + "\n";
    // The last line of the job's own, before what the card holds and the dump's report.
    const auto last = std::find_if(out.rbegin(), out.rend(), [](const std::string& line) {
      for (const char* type : {"error: ", "card: ", "info: ", "warning: "})
        if (line.starts_with(type)) return true;
      return false;
    });
    EXPECT_EQ(last == out.rend() ? "" : *last, c.Last) << printed;
    for (const std::string& never : c.Never)
      EXPECT_EQ(std::find(out.begin(), out.end(), never), out.end()) << printed;
  }
}

}  // namespace
}  // namespace tarvik
