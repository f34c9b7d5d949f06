// A series of work cards in the real window against tarvik-reader-sim, with real X input:
// what its progress box says before it has looked at the reader, and the window it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct SeriesWindow : ::testing::Test {
  void SetUp() override {
    setenv("TARVIK_JOURNAL", (Work / "journal.sqlite3").c_str(), 1);
    std::string error;
    // A stack of fresh cards, the first one on the reader.
    ASSERT_TRUE(Sim.Start({"--com", "3", "--ports-dir", Ports.Path(), "--stack", "3", "--uid",
                           "04001000", "--save-dir", Ports / "cards"},
                          error))
        << error;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
    FormDump form = Window.Dump();
    ASSERT_TRUE(Window.Click(form, "ComboBox1"));  // "Настройки" is the first page shown
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type("A1.B2.C3.D4.E5.F6"));
    ASSERT_TRUE(Window.Click(form, "TabSheet1"));  // "Эмиссия"
  }
  void TearDown() override { unsetenv("TARVIK_JOURNAL"); }

  void SetCount(const std::string& count) {
    const FormDump form = Window.Dump();
    ASSERT_TRUE(Window.Click(form, "SeriesCount"));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type(count));
    ASSERT_EQ(Window.Dump().Text("SeriesCount"), "× " + count);
  }

  // The window's form once `ready` holds for it. A key pressed just as the progress box
  // goes away is lost with it, so an unanswered F12 is pressed again after a while.
  FormDump DumpWhen(const std::function<bool(const FormDump&)>& ready) {
    const std::string path = Work / "form.txt";
    FormDump form;
    for (int i = 0; i < 600 && (form.Entries.empty() || !ready(form)); ++i) {
      std::filesystem::remove(path);
      Window.Key("F12");
      for (int wait = 0; wait < 300 && !std::filesystem::exists(path); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(path);
      std::stringstream content;
      content << in.rdbuf();
      form = FormDump::Parse(content.str());
    }
    return form;
  }
  static std::function<bool(const FormDump&)> Shows(const std::string& text) {
    return [text](const FormDump& f) { return f.Text("SeriesProgressLabel") == text; };
  }
  static bool HasBox(const FormDump& f) { return f.Find("MessageBox") != nullptr; }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
};

// A card already on the reader when the series starts (one made a moment ago, which the
// series passes over): while the series asks about it, its box does not tell the operator to
// put a card on. Afterwards the count is 1 again and the card panel names the card on the
// reader, not the series' last step.
TEST_F(SeriesWindow, ACardOnTheReaderAtTheStartAndTheWindowAfterwards) {
  ASSERT_TRUE(Window.Click(Window.Dump(), "Button15"));
  ASSERT_TRUE(Window.WaitForBox());
  FormDump form = Window.Dump();
  ASSERT_EQ(form.Text("MessageBox").rfind("OK\n", 0), 0u) << form.Text("MessageBox");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));

  SetCount("2");
  ASSERT_TRUE(Window.Click(Window.Dump(), "Button15"));
  form = DumpWhen(HasBox);
  ASSERT_EQ(form.Text("MessageBox").rfind("Карта 04001000 не сделана: ", 0), 0u)
      << form.Text("MessageBox");
  EXPECT_EQ(form.Text("SeriesProgressLabel"), "Карта 0 из 2\nИщу карту на считывателе…");
  ASSERT_TRUE(Window.WaitForBox());
  ASSERT_TRUE(Window.Key("Return"));  // "Пропустить карту"
  DumpWhen(Shows("Карта 0 из 2\nСнимите карту и положите следующую"));
  ASSERT_EQ(Sim.Ask("next").rfind("ok placed", 0), 0u);
  DumpWhen(Shows("Карта 1 из 2: 000/00001\nСнимите карту и положите следующую"));
  ASSERT_EQ(Sim.Ask("next").rfind("ok placed", 0), 0u);
  form = DumpWhen(HasBox);
  ASSERT_EQ(form.Text("MessageBox"),
            "Серия завершена. Сделано карт: 2 из 2, номера с 000/00001 по 000/00002");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));

  form = Window.Dump();
  EXPECT_EQ(form.Text("SeriesCount"), "× 1");
  EXPECT_EQ(form.Text("StatusPanel1"), "Рабочая карта 0:2");
}

// With no card on the reader the first look tells the operator to put one on.
TEST_F(SeriesWindow, NoCardOnTheReaderAtTheStart) {
  ASSERT_EQ(Sim.Ask("remove"), "ok removed");
  SetCount("2");
  ASSERT_TRUE(Window.Click(Window.Dump(), "Button15"));
  const FormDump form = DumpWhen(Shows("Карта 0 из 2\nПоложите карту на считыватель"));
  EXPECT_EQ(form.Text("SeriesProgressLabel"), "Карта 0 из 2\nПоложите карту на считыватель");
  ASSERT_EQ(Sim.Ask("next").rfind("ok placed", 0), 0u);
  DumpWhen(Shows("Карта 1 из 2: 000/00000\nСнимите карту и положите следующую"));
}

}  // namespace
}  // namespace tarvik::test
