// The Windows window under Wine, beside the Linux window: the same operator's steps with real
// X input against the simulated reader, then the same card bytes and the same register
// records from both. Run by scripts/windows-test.sh, which names the installed Windows
// folder and a Wine prefix made for it:
//   TARVIK_WINE_DIST   the folder holding tarvik-configurator.exe and its Qt files
//   WINEPREFIX         a 64-bit prefix, set up (wineboot) and with no COM port of its own
//   TARVIK_WINE_SHOTS  optional: a folder for screenshots of both windows
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/SqlRegister.h"
#include "sim/CardImage.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

// What a run left behind, for comparing the two windows.
struct RunResult {
  std::vector<uint8_t> Card;
  std::vector<std::string> Records;  // what a record says of the job, without time and place
};

std::string RecordText(const RegisterRecord& r) {
  return r.Job + " " + r.Uid + " " +
         (r.Number ? r.Number->Number + " " + r.Number->Block + " " + r.Number->ControllerDecimal +
                         " " + r.Number->ControllerHex
                   : "-") +
         " [" + r.Holder.Name + "] " + r.Before.Kind + " -> " + r.After.Kind +
         (r.Completed ? " " : " incomplete ") + r.Outcome;
}

class WindowsWindowUnderWine : public ::testing::Test {
 protected:
  static constexpr int Com = 4;

  void SetUp() override {
    dist_ = GetEnv("TARVIK_WINE_DIST");
    prefix_ = GetEnv("WINEPREFIX");
    ASSERT_FALSE(dist_.empty() || prefix_.empty())
        << "TARVIK_WINE_DIST and WINEPREFIX name the Windows programs and a Wine prefix "
           "(scripts/windows-test.sh sets them)";
    ASSERT_TRUE(std::filesystem::exists(dist_ + "/tarvik-configurator.exe")) << dist_;
  }

  void Shot(const XServer& x, const std::string& name) {
    const std::string folder = GetEnv("TARVIK_WINE_SHOTS");
    if (folder.empty()) return;
    RunProgram(FindOnPath("import"), {"-window", "root", folder + "/" + name + ".png"}, {},
               {{"DISPLAY", x.Display()}});
  }

  // One operator at one window: the key and the work sector typed on "Настройки", a work
  // card 12/345 created on "Эмиссия" and read back, then the page "Журнал".
  RunResult Operate(bool wine) {
    const std::string platform = wine ? "windows" : "linux";
    TempDir ports, work;
    SimProcess sim;
    XServer x;
    RunResult result;
    std::string error;
    EXPECT_TRUE(sim.Start({"--com", std::to_string(Com), "--ports-dir", ports.Path(), "--card",
                           "fresh-1k", "--uid", "1A2B3C4D", "--save", ports / "card.eml"},
                          error))
        << error;
    EXPECT_TRUE(x.Start(error)) << error;
    if (::testing::Test::HasFailure()) return result;

    const std::string link = prefix_ + "/dosdevices/com" + std::to_string(Com);
    WindowLauncher launcher;
    if (wine) {
      // Wine opens \\.\COM4 through this link to the simulator's pseudo-terminal.
      std::filesystem::remove(link);
      std::filesystem::create_symlink(sim.ReadyLine.substr(sim.ReadyLine.rfind(' ') + 1), link);
      launcher.Command = {FindOnPath("wine"), dist_ + "/tarvik-configurator.exe"};
      launcher.Environment = {{"WINEPREFIX", prefix_},
                              {"WINEDEBUG", "-all"},
                              {"WINEDLLOVERRIDES", "mscoree,mshtml=;mountmgr.sys=d"},
                              {"TARVIK_JOURNAL", "Z:" + work / "journal.sqlite3"}};
      launcher.PathPrefix = "Z:";
    } else {
      launcher = LinuxWindow(work.Path(), ports.Path());
      launcher.Environment.push_back({"TARVIK_JOURNAL", work / "journal.sqlite3"});
    }
    {
      XWindow window(x, work.Path(), launcher);
      if (!window.Start(error)) {
        ADD_FAILURE() << platform << ": " << error;
        std::filesystem::remove(link);
        return result;
      }
      OperateWindow(window, x, platform);
    }
    if (wine) std::filesystem::remove(link);
    sim.Stop();

    EXPECT_TRUE(sim::LoadCardImage(ports / "card.eml", result.Card, error)) << error;
    journal::Location where;
    EXPECT_TRUE(journal::ParseLocation(work / "journal.sqlite3", where, error)) << error;
    journal::SqlRegister reg(where);
    const RegisterResult<std::vector<RegisterRecord>> records = reg.List({});
    EXPECT_TRUE(records) << records.Error;
    if (records) {
      for (const RegisterRecord& r : *records.Value) result.Records.push_back(RecordText(r));
    }
    return result;
  }

  void OperateWindow(XWindow& window, const XServer& x, const std::string& platform) {
    SCOPED_TRACE(platform);
    FormDump form = window.Dump();
    // The reader found at start-up, on panel 0.
    EXPECT_EQ(form.Text("StatusPanel0"), "Reader 00.01.e2.40 at COM4");

    ASSERT_TRUE(window.Click(form, "TabSheet5"));  // "Настройки"
    form = window.Dump();
    ASSERT_TRUE(window.Click(form, "ComboBox1"));
    ASSERT_TRUE(window.Key("ctrl+a"));
    ASSERT_TRUE(window.Type("A1.B2.C3.D4.E5.F6"));
    ASSERT_TRUE(window.Click(form, "CSpinEdit1"));
    ASSERT_TRUE(window.Key("ctrl+a"));
    ASSERT_TRUE(window.Type("3"));
    form = window.Dump();
    ASSERT_EQ(form.Text("ComboBox1"), "A1.B2.C3.D4.E5.F6");
    ASSERT_EQ(form.Text("CSpinEdit1"), "3");

    ASSERT_TRUE(window.Click(form, "TabSheet1"));  // "Эмиссия"
    form = window.Dump();
    for (const auto& [field, value] : {std::pair{"CSpinEdit3", "12"}, {"CSpinEdit4", "345"}}) {
      ASSERT_TRUE(window.Click(form, field));
      ASSERT_TRUE(window.Key("ctrl+a"));
      ASSERT_TRUE(window.Type(value));
    }
    // Whose card it is: recorded with it, from the field the operator typed into.
    ASSERT_TRUE(window.Click(form, "edHolder"));
    ASSERT_TRUE(window.Type("Ivanov I. I."));
    form = window.Dump();
    ASSERT_EQ(form.Text("CSpinEdit3"), "12");
    ASSERT_EQ(form.Text("CSpinEdit4"), "345");
    ASSERT_EQ(form.Text("edHolder"), "Ivanov I. I.");
    ASSERT_TRUE(window.Click(form, "Button15"));  // "Создать рабочую карту"
    ASSERT_TRUE(window.WaitForBox()) << "no message box after the create";
    form = window.Dump();
    // The same words on both: the job's "OK", the card it made on the second line.
    ASSERT_EQ(form.Text("MessageBox"), "OK\nКарта 012/00345 записана и проверена (UID 1A2B3C4D)");
    ASSERT_TRUE(window.AnswerBox(form, "Ok"));
    Shot(x, platform + "-emission");

    form = window.Dump();
    ASSERT_TRUE(window.Click(form, "Button2"));  // "Прочесть карту"
    // Each dump comes after the click has been handled: the job has run by the first.
    form = window.Dump();
    EXPECT_EQ(form.Text("CSpinEdit7"), "12");
    EXPECT_EQ(form.Text("CSpinEdit8"), "345");
    EXPECT_EQ(form.Text("StatusPanel1"), "Рабочая карта 12:345");
    EXPECT_EQ(form.Text("edController"), "Для контроллера: 012,00345 · 0x0C0159 · 786777");

    ASSERT_TRUE(window.Click(form, "JournalPage"));  // "Журнал"
    form = window.Dump();
    ASSERT_TRUE(form.Find("JournalPage")->Is("current"));
    const std::string table = form.Text("JournalTable");
    EXPECT_NE(table.find("1A2B3C4D"), std::string::npos) << table;
    EXPECT_NE(table.find("012/00345"), std::string::npos) << table;
    Shot(x, platform + "-journal");
  }

  std::string dist_, prefix_;
};

TEST_F(WindowsWindowUnderWine, MakesTheSameCardAndRecordsAsTheLinuxWindow) {
  const RunResult linux = Operate(false);
  ASSERT_FALSE(HasFailure());
  const RunResult windows = Operate(true);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(windows.Card.size(), 1024u);
  EXPECT_EQ(windows.Card, linux.Card);
  // The work sector (3) holds the number and the system key, on both windows.
  const std::vector<uint8_t> block12(windows.Card.begin() + 16 * 12,
                                     windows.Card.begin() + 16 * 12 + 3);
  EXPECT_EQ(block12, (std::vector<uint8_t>{0x0C, 0x01, 0x59}));
  EXPECT_EQ(windows.Records, linux.Records);
  ASSERT_EQ(windows.Records.size(), 1u);
  // The holder and the controller's number went into the record on both.
  EXPECT_NE(windows.Records[0].find(" 786777 0x0C0159 [Ivanov I. I.] "), std::string::npos)
      << windows.Records[0];
}

}  // namespace
}  // namespace tarvik::test
