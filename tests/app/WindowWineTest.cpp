// The Windows window under Wine, beside the Linux window: the same operator's steps with real
// X input against the simulated reader, then the same card bytes and the same register
// records from both; then the Windows window alone: a card image saved into and opened from a
// folder named in Cyrillic, and the default register, shared or said to be private. Run by
// scripts/windows-test.sh, which names the installed Windows folder and a Wine prefix made
// for it:
//   TARVIK_WINE_DIST   the folder holding tarvik-configurator.exe and its Qt files
//   WINEPREFIX         a 64-bit prefix, set up (wineboot) and with no COM port of its own
//   TARVIK_WINE_SHOTS  optional: a folder for screenshots of both windows
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "journal/SqlRegister.h"
#include "sim/CardImage.h"
#include "support/ImageSteps.h"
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

// The port the simulator is linked as on both sides.
constexpr int Com = 4;

// Wine opens \\.\COM4 through a link in the prefix to the simulator's pseudo-terminal, for
// as long as this lives.
class ComLink {
 public:
  ComLink(const std::string& prefix, const SimProcess& sim)
      : link_(prefix + "/dosdevices/com" + std::to_string(Com)) {
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(sim.ReadyLine.substr(sim.ReadyLine.rfind(' ') + 1), link_);
  }
  ComLink(const ComLink&) = delete;
  ComLink& operator=(const ComLink&) = delete;
  ~ComLink() { std::filesystem::remove(link_); }

 private:
  std::filesystem::path link_;
};

class WindowsWindowUnderWine : public ::testing::Test {
 protected:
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
    EXPECT_TRUE(StartSimWithFreshCard(sim, ports, error, Com)) << error;
    EXPECT_TRUE(x.Start(error)) << error;
    if (::testing::Test::HasFailure()) return result;

    {
      std::unique_ptr<ComLink> link;
      WindowLauncher launcher;
      if (wine) {
        link = std::make_unique<ComLink>(prefix_, sim);
        launcher = Wine({{"TARVIK_JOURNAL", "Z:" + work / "journal.sqlite3"}});
      } else {
        launcher = LinuxWindow(work.Path(), ports.Path());
        launcher.Environment.push_back({"TARVIK_JOURNAL", work / "journal.sqlite3"});
      }
      XWindow window(x, work.Path(), launcher);
      if (!window.Start(error)) {
        ADD_FAILURE() << platform << ": " << error;
        return result;
      }
      OperateWindow(window, x, platform);
    }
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

  // The Windows window on the test's X server, `env` added to what Wine needs.
  WindowLauncher Wine(Env env) const {
    env.insert(env.begin(), {{"WINEPREFIX", prefix_},
                             {"WINEDEBUG", "-all"},
                             {"WINEDLLOVERRIDES", "mscoree,mshtml=;mountmgr.sys=d"}});
    return {{FindOnPath("wine"), dist_ + "/tarvik-configurator.exe"}, env, "Z:"};
  }

  // On "Настройки": the system key A1.B2.C3.D4.E5.F6 and work sector 3, typed.
  static void TypeKeyAndWorkSector(XWindow& window) {
    FormDump form = window.Dump();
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
  }

  void OperateWindow(XWindow& window, const XServer& x, const std::string& platform) {
    SCOPED_TRACE(platform);
    FormDump form = window.Dump();
    // The reader found at start-up, on panel 0.
    EXPECT_EQ(form.Text("StatusPanel0"), "Reader 00.01.e2.40 at COM4");

    ASSERT_NO_FATAL_FAILURE(TypeKeyAndWorkSector(window));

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

// "Образ карты" on "Тест карты" in the Windows window: a work card read whole, saved raw
// through the file dialog into a folder and a file named in Cyrillic, opened back and
// compared with the card. The file holds the card's blocks, the trailers' keys left out.
TEST_F(WindowsWindowUnderWine, ACardImageIsSavedIntoACyrillicFolderOpenedAndComparedWithTheCard) {
  TempDir ports, work;
  SimProcess sim;
  XServer x;
  std::string error;
  ASSERT_TRUE(StartSimWithFreshCard(sim, ports, error, Com)) << error;
  const CommandResult made =
      RunProgram(BinPath("src/cli/tarvik"),
                 {"create", "--key", "A1.B2.C3.D4.E5.F6", "--work-sector", "3", "--format", "1",
                  "--facility", "12", "--code", "345"},
                 {}, {{"TARVIK_PORTS_DIR", ports.Path()}, {"TARVIK_JOURNAL", "none"}});
  ASSERT_EQ(made.Status, 0) << made.Output;
  std::vector<uint8_t> card;
  ASSERT_TRUE(sim::LoadCardImage(ports / "card.eml", card, error)) << error;
  ASSERT_EQ(card.size(), 1024u);
  const std::string folder = work / "Образы";
  std::filesystem::create_directory(folder);
  std::string windowsPath = "Z:" + folder + "/карта.bin";
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');

  ASSERT_TRUE(x.Start(error)) << error;
  const ComLink link(prefix_, sim);
  XWindow window(x, work.Path(), Wine({{"TARVIK_JOURNAL", "none"}}));
  ASSERT_TRUE(window.Start(error)) << error;
  ASSERT_NO_FATAL_FAILURE(TypeKeyAndWorkSector(window));
  FormDump form = window.Dump();
  ASSERT_TRUE(window.Click(form, "TabSheet3"));  // "Тест карты"
  form = window.Dump();
  ASSERT_TRUE(window.Click(form, "ImageRead"));
  form = window.DumpWhen(ImageNoteIs("Карта прочитана: открыто секторов 16 из 16"));
  EXPECT_EQ(form.Text("ImageKinds").rfind("Рабочая карта 012/00345", 0), 0u)
      << form.Text("ImageKinds");
  Shot(x, "windows-image-read");

  // A file that cannot be written (its temporary name is taken by a folder) is named in
  // the error as Windows names it.
  std::filesystem::create_directory(folder + "/отказ.bin.tmp");
  const std::string refused = windowsPath.substr(0, windowsPath.rfind('\\')) + "\\отказ.bin";
  ASSERT_TRUE(ChooseFile(window, "ImageSave", "Сохранить образ карты", refused, PathEntry::Pasted));
  EXPECT_EQ(AnswerBoxOk(window), "Образ не сохранён: " + refused + ": не удаётся записать файл");
  ASSERT_TRUE(
      ChooseFile(window, "ImageSave", "Сохранить образ карты", windowsPath, PathEntry::Pasted));
  form = window.DumpWhen(ImageNoteIs("Сохранено в карта.bin (без ключей)"));
  EXPECT_EQ(form.Text("ImageNote"), "Сохранено в карта.bin (без ключей)");
  Shot(x, "windows-image-saved");
  const std::string saved = ReadAll(folder + "/карта.bin");
  ASSERT_EQ(saved.size(), 1024u);
  for (size_t block = 0; block < 64; ++block) {
    std::vector<uint8_t> want(card.begin() + 16 * block, card.begin() + 16 * block + 16);
    if (block % 4 == 3) {  // a trailer: its access bytes, no keys
      std::fill(want.begin(), want.begin() + 6, 0);
      std::fill(want.begin() + 10, want.end(), 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 16 * block, saved.begin() + 16 * block + 16),
              want)
        << "block " << block;
  }

  ASSERT_TRUE(
      ChooseFile(window, "ImageOpen", "Открыть образ карты", windowsPath, PathEntry::Pasted));
  form = window.DumpWhen(ImageNoteIs("Открыт файл карта.bin"));
  EXPECT_EQ(form.Text("ImageNote"), "Открыт файл карта.bin");
  EXPECT_EQ(form.Text("ImageHeading").rfind("Образ: карта.bin; 1K", 0), 0u)
      << form.Text("ImageHeading");
  EXPECT_NE(form.Text("ImageTable").find("\n12 | 0C015900 00000000 00000000 00000000 | "),
            std::string::npos)
      << form.Text("ImageTable");
  ASSERT_TRUE(window.Click(form, "ImageCompareCard"));
  EXPECT_EQ(AnswerBoxOk(window), "Сравнение с картой на считывателе: образы совпадают");
  Shot(x, "windows-image");
}

// No register named: the machine's register in %ProgramData%\tarvik\register when that folder
// is there, which the journal page names; without it the account's own, and the status bar
// says that it is private.
TEST_F(WindowsWindowUnderWine, TheStatusBarSaysWhenTheDefaultRegisterIsPrivate) {
  const std::filesystem::path site = prefix_ + "/drive_c/ProgramData/tarvik";
  ASSERT_FALSE(std::filesystem::exists(site)) << "the prefix has a site folder already";
  struct Cleanup {
    std::filesystem::path Folder;
    ~Cleanup() { std::filesystem::remove_all(Folder); }
  } cleanup{site};
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared folder" : "no shared folder");
    if (shared) std::filesystem::create_directories(site / "register");
    TempDir work;
    XServer x;
    std::string error;
    ASSERT_TRUE(x.Start(error)) << error;
    XWindow window(x, work.Path(), Wine({}));
    ASSERT_TRUE(window.Start(error)) << error;
    FormDump form = window.Dump();
    ASSERT_TRUE(window.Click(form, "JournalPage"));  // "Журнал"
    form = window.DumpWhen([](const FormDump& f) {
      return f.Text("JournalStatus").find(" — записей: ") != std::string::npos;
    });
    const std::string where = form.Text("JournalStatus");
    if (shared)
      EXPECT_EQ(where.rfind("C:\\ProgramData\\tarvik\\register\\journal.sqlite3 — ", 0), 0u)
          << where;
    else
      EXPECT_NE(where.find("\\AppData\\Local\\tarvik\\journal.sqlite3 — "), std::string::npos)
          << where;
    ASSERT_NE(form.Find("RegisterScope"), nullptr);
    EXPECT_NE(form.Find("RegisterScope")->Is("visible"), shared);
    EXPECT_EQ(form.Text("RegisterScope"), "Личный журнал карт");
    EXPECT_FALSE(form.Find("RegisterStatus")->Is("visible")) << form.Text("RegisterStatus");
    Shot(x, shared ? "windows-register-shared" : "windows-register-private");
  }
}

}  // namespace
}  // namespace tarvik::test
