// The register's page and the window's tooltips in the real window, with real X input: the
// page names the jobs in Russian and marks the rows that went wrong, its export says what it
// wrote, and hovering "^" explains the button.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "journal/SqlRegister.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

// The program's windows on the screen (X ids, one a line).
std::string VisibleWindows(const XServer& x) {
  return RunProgram(FindOnPath("xdotool"),
                    {"search", "--onlyvisible", "--classname", "tarvik-configurator"}, {},
                    {{"DISPLAY", x.Display()}})
      .Output;
}

// Waits until the program shows a window it did not show in `before` (a tooltip is a window
// of its own), polling the server as XWindow waits for a message box.
bool WaitForNewWindow(const XServer& x, const std::string& before) {
  for (int i = 0; i < 600; ++i) {
    for (const std::string& id : WindowIds(VisibleWindows(x)))
      if (before.find(id) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

struct JournalOnSim : ::testing::Test {
  void SetUp() override {
    const std::string where = Work / "journal.sqlite3";
    setenv("TARVIK_JOURNAL", where.c_str(), 1);
    std::string error;
    ASSERT_TRUE(Sim.Start({"--com", "3", "--ports-dir", Ports.Path()}, error)) << error;
    ASSERT_TRUE(X.Start(error)) << error;
  }
  void TearDown() override { unsetenv("TARVIK_JOURNAL"); }

  // One job done, one that failed and one never completed, through the register itself.
  void WriteRecords() {
    journal::Location where;
    std::string error;
    ASSERT_TRUE(journal::ParseLocation(Work / "journal.sqlite3", where, error)) << error;
    journal::SqlRegister reg(where);
    ASSERT_EQ(reg.Open(), "");
    const auto begin = [&](std::string_view job, const char* uid, int64_t code) {
      RegisterResult<RegisterStarted> r = reg.Begin(RegisterBegin{
          job, uid, {}, RegisterNumber{5, code, "", "005/0000" + std::to_string(code), uid}});
      EXPECT_TRUE(r) << r.Error;
      return r ? r.Value->Id : 0;
    };
    EXPECT_EQ(
        reg.Complete(begin(register_job::Create, "0A0B0C0D", 1), RecordResult::Done, "OK", {}), "");
    EXPECT_EQ(reg.Complete(begin(register_job::Delete, "0A0B0C0D", 1), RecordResult::Failed,
                           "Ошибка записи", {}),
              "");
    begin(register_job::Create, "11223344", 2);
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
};

TEST_F(JournalOnSim, PageNamesJobsInRussianAndExportSaysWhatItWrote) {
  WriteRecords();
  std::string error;
  ASSERT_TRUE(Window.Start(error, {"--page", "4"})) << error;
  FormDump form = Window.Dump();
  const std::string rows = form.Text("JournalTable");
  // Newest first: the create never completed, the delete that failed, the create done.
  std::vector<std::string> jobs, results;
  std::stringstream lines(rows);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    for (size_t at = 0, bar; at != std::string::npos;
         at = bar == std::string::npos ? bar : bar + 3) {
      bar = line.find(" | ", at);
      cells.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
    }
    ASSERT_EQ(cells.size(), 8u) << line;
    jobs.push_back(cells[3]);
    results.push_back(cells[7]);
  }
  EXPECT_EQ(jobs, (std::vector<std::string>{"Выпуск", "Удаление", "Выпуск"}));
  EXPECT_EQ(results, (std::vector<std::string>{"не завершено", "Ошибка записи", "OK"}));
  if (const char* shot = std::getenv("TARVIK_JOURNAL_SHOT")) {
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});
  }

  ASSERT_TRUE(Window.Click(form, "JournalFilter"));
  ASSERT_TRUE(Window.Type("0a0b"));
  ASSERT_TRUE(Window.Click(form, "JournalExport"));
  ASSERT_TRUE(Window.FocusWindow("Экспорт журнала"));
  const std::string path = Work / "export.csv";
  ASSERT_TRUE(Window.Key("ctrl+a"));
  ASSERT_TRUE(Window.Type(path));
  ASSERT_TRUE(Window.Key("Return"));
  ASSERT_TRUE(Window.WaitForBox()) << "no message after the export";
  form = Window.Dump();
  EXPECT_EQ(form.Text("MessageBox"), "Выгружено 2 записей в " + path);
  std::ifstream in(path, std::ios::binary);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header.rfind("\xEF\xBB\xBF"
                         "Время (UTC);Станция;Оператор;Операция;UID;",
                         0),
            0u)
      << header;
}

TEST_F(JournalOnSim, HoveringTheCopyButtonExplainsIt) {
  std::string error;
  ASSERT_TRUE(Window.Start(error)) << error;
  FormDump form = Window.Dump();
  ASSERT_TRUE(Window.Click(form, "TabSheet1"));  // "Эмиссия"
  form = Window.Dump();
  const FormEntry* copy = form.Find("Button6");
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Text, "^");
  const std::string before = VisibleWindows(X);
  RunProgram(
      FindOnPath("xdotool"),
      {"mousemove", std::to_string(copy->X + copy->W / 2), std::to_string(copy->Y + copy->H / 2)},
      {}, {{"DISPLAY", X.Display()}});
  ASSERT_TRUE(WaitForNewWindow(X, before)) << "no tooltip";
  form = Window.Dump();
  EXPECT_EQ(form.Text("ToolTip").rfind("Перенести прочитанные фасилити, код и маску", 0), 0u)
      << form.Text("ToolTip");
}

}  // namespace
}  // namespace tarvik::test
