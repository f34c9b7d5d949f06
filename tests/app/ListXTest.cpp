// "Выпуск по списку…" in the real window: the list chosen in the file dialog by typing its
// path, the preview confirmed, and two people's cards made as the simulator's stack is
// swapped; the register then holds each card with its holder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct ListOnSim : ::testing::Test {
  void SetUp() override {
    setenv("TARVIK_JOURNAL", Journal.c_str(), 1);
    std::string error;
    ASSERT_TRUE(Sim.Start(
        {"--com", "3", "--ports-dir", Ports.Path(), "--stack", "2", "--uid", "04001000"}, error))
        << error;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
  }
  void TearDown() override { unsetenv("TARVIK_JOURNAL"); }

  TempDir Ports;
  TempDir Work;
  std::string Journal = Work / "journal.sqlite3";
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
};

TEST_F(ListOnSim, AListChosenInTheFileDialogIssuesACardPerRowWithItsHolder) {
  const std::string list = Work / "people.csv";
  std::ofstream(list, std::ios::binary)
      << "ФИО;Подразделение\r\nИванов И. И.;Склад\r\nПетров П. П.;Цех 2\r\n";

  FormDump form = Window.Dump();
  ASSERT_TRUE(Window.Click(form, "ComboBox1"));
  ASSERT_TRUE(Window.Key("ctrl+a"));
  ASSERT_TRUE(Window.Type("A1.B2.C3.D4.E5.F6"));
  ASSERT_TRUE(Window.Click(form, "TabSheet1"));  // "Эмиссия"
  form = Window.Dump();
  ASSERT_EQ(form.Text("ListSeries"), "Выпуск по списку…");
  ASSERT_TRUE(Window.Click(form, "ListSeries"));

  // The file dialog takes a typed path in its file name field.
  ASSERT_TRUE(Window.FocusWindow("Выпуск по списку"));
  ASSERT_TRUE(Window.Type(list));
  ASSERT_TRUE(Window.Key("Return"));

  ASSERT_TRUE(Window.WaitForBox());
  form = Window.DumpWhen([](const FormDump& f) { return f.Find("MessageBox") != nullptr; });
  EXPECT_EQ(form.Text("MessageBox"),
            "Список people.csv: строк 2, UTF-8, ';'\n1. Иванов И. И., Склад\n2. Петров П. П., "
            "Цех 2");
  ASSERT_TRUE(Window.Key("Return"));  // "Выпустить", the default button

  const auto shows = [](const std::string& text) {
    return [text](const FormDump& f) { return f.Text("SeriesProgressLabel").rfind(text, 0) == 0; };
  };
  form = Window.DumpWhen(shows("Строка 1 из 2: Иванов И. И. — 000/00000\n"));
  ASSERT_EQ(form.Text("SeriesProgressLabel"),
            "Строка 1 из 2: Иванов И. И. — 000/00000\nСледующая: строка 2, Петров П. П.\n"
            "Снимите карту и положите следующую");
  if (const char* shot = std::getenv("TARVIK_LIST_SHOT")) {
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});
  }
  ASSERT_EQ(Sim.Ask("next").rfind("ok placed", 0), 0u);
  form = Window.DumpWhen([](const FormDump& f) { return f.Find("MessageBox") != nullptr; });
  EXPECT_EQ(form.Text("MessageBox"),
            "Выпуск по списку завершён. Строк: 2, сделано карт: 2, пропущено: 0, осталось: 0");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));

  // The register as the command line exports it: each card with its holder, in order.
  const CommandResult records = RunProgram(BinPath("src/cli/tarvik"), {"journal", "list", "--json"},
                                           {}, {{"TARVIK_JOURNAL", Journal}});
  ASSERT_EQ(records.Status, 0) << records.Output;
  const size_t petrov = records.Output.find(
      "\"uid\":\"04001001\",\"facility\":0,\"code\":1,\"mask\":\"00.00.00.00.00.00.00.00\","
      "\"number\":\"000/00001\"");
  const size_t ivanov = records.Output.find("\"uid\":\"04001000\",\"facility\":0,\"code\":0,");
  ASSERT_NE(petrov, std::string::npos) << records.Output;
  ASSERT_NE(ivanov, std::string::npos) << records.Output;
  // The first holder after each record's number is its own (the newest record comes first).
  const auto holderAfter = [&records](size_t at) {
    const size_t holder = records.Output.find("\"holder\":", at);
    return holder == std::string::npos
               ? std::string("none")
               : records.Output.substr(holder, records.Output.find('}', holder) - holder);
  };
  EXPECT_EQ(holderAfter(petrov),
            "\"holder\":{\"name\":\"Петров П. П.\",\"department\":\"Цех 2\",\"personnel_no\":\"\","
            "\"note\":\"\"");
  EXPECT_EQ(holderAfter(ivanov),
            "\"holder\":{\"name\":\"Иванов И. И.\",\"department\":\"Склад\",\"personnel_no\":\"\","
            "\"note\":\"\"");
}

}  // namespace
}  // namespace tarvik::test
