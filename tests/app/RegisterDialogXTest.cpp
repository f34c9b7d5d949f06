// The register chosen in the real window with real X input ("Журнал карт…" on the page
// "Журнал"), and the register in force at start-up, against PostgreSQL servers the tests
// start themselves; the reader is tarvik-reader-sim.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "../journal/JournalFixture.h"
#include "support/Programs.h"
#include "support/ScopedEnv.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct RegisterInWindow : ::testing::Test {
  void SetUp() override {
    // As a menu starts the window: the settings files decide.
    unsetenv("TARVIK_JOURNAL");
    unsetenv("PGPASSFILE");
    std::string error;
    ASSERT_TRUE(Sim.Start(
        {"--com", "3", "--ports-dir", Ports.Path(), "--card", "fresh-1k", "--uid", "1A2B3C4D"},
        error))
        << error;
    ASSERT_TRUE(X.Start(error)) << error;
  }

  // A window of its own each time (the one before ends), on the page "Журнал".
  void StartWindow() {
    Win.reset();
    Win = std::make_unique<XWindow>(X, Work.Path(),
                                    WindowLauncher{{BinPath("src/app/tarvik-configurator")},
                                                   {{"QT_QPA_PLATFORM", "xcb"},
                                                    {"TARVIK_PORTS_DIR", Ports.Path()},
                                                    {"XDG_CONFIG_HOME", Work.Path()},
                                                    {"XDG_DATA_HOME", Work.Path()},
                                                    {"HOME", Work.Path()},
                                                    {"TARVIK_TEST_SITE_DIR", Work / "site"}},
                                                   ""});
    std::string error;
    ASSERT_TRUE(Win->Start(error, {"--page", "4"})) << error;
  }

  // The window's form once `ready` holds for it (each dump is taken after all input before).
  FormDump DumpWhen(const std::function<bool(const FormDump&)>& ready) {
    FormDump form = Win->Dump();
    for (int i = 0; i < 600 && !ready(form); ++i) form = Win->Dump();
    return form;
  }

  // Replaces a field's text in the dialog with `text` (nothing: emptied).
  void Fill(const FormDump& form, const std::string& field, const std::string& text) {
    ASSERT_TRUE(Win->Click(form, field)) << field;
    ASSERT_TRUE(Win->Key("ctrl+a"));
    ASSERT_TRUE(Win->Key("BackSpace"));
    if (!text.empty()) {
      ASSERT_TRUE(Win->Type(text));
    }
  }

  // "Проверить подключение", and the line it ends with.
  std::string CheckConnection(const FormDump& form) {
    Win->Click(form, "RegisterCheck");
    const FormDump done = DumpWhen([](const FormDump& f) {
      const std::string t = f.Text("RegisterCheckResult");
      return !t.empty() && t != "Проверка подключения…" && f.Find("RegisterCheck")->Is("enabled");
    });
    return done.Text("RegisterCheckResult");
  }

  // Makes a work card on the card lying on the reader; the message box's text.
  std::string MakeCard() {
    FormDump form = Win->Dump();
    Win->Click(form, "TabSheet5");  // "Настройки"
    Win->Click(Win->Dump(), "ComboBox1");
    Win->Key("ctrl+a");
    Win->Type("A1.B2.C3.D4.E5.F6");
    Win->Click(form, "TabSheet1");  // "Эмиссия"
    Win->Click(Win->Dump(), "Button15");
    if (!Win->WaitForBox()) return "<no message box>";
    form = Win->Dump();
    const std::string text = form.Text("MessageBox");
    Win->AnswerBox(form, "Ok");
    return text;
  }
  // The box's first line: the job's word ("OK"), the card it made on the second.
  std::string MakeCardSays() {
    const std::string text = MakeCard();
    return text.substr(0, text.find('\n'));
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  std::unique_ptr<XWindow> Win;
};

TEST_F(RegisterInWindow, AServerChosenInTheDialogIsCheckedWrittenAndRecordsTheNextCard) {
  TempDir parent;
  const std::string dir = parent / "pg";
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(parent.Path().c_str(), 0755), 0);
  }
  const std::string script = TARVIK_TEST_PG_SCRIPT;
  const std::string password = "Kl0pik:77";  // a ':' the password file escapes
  ASSERT_EQ(RunProgram("/bin/sh", {script, "init", dir, password}).Status, 0);
  struct Cleanup {
    std::string Script, Dir;
    ~Cleanup() { RunProgram("/bin/sh", {Script, "destroy", Dir}); }
  } cleanup{script, dir};

  StartWindow();
  FormDump form = Win->Dump();
  ASSERT_EQ(form.Text("JournalChoose"), "Журнал карт…");
  ASSERT_TRUE(Win->Click(form, "JournalChoose"));
  ASSERT_TRUE(Win->FocusWindow("Журнал карт"));
  form = DumpWhen([](const FormDump& f) { return f.Find("RegisterServer") != nullptr; });
  EXPECT_NE(form.Text("RegisterInForce").find("journal.sqlite3"), std::string::npos)
      << form.Text("RegisterInForce");
  ASSERT_TRUE(Win->Click(form, "RegisterServer"));
  form = Win->Dump();
  Fill(form, "RegisterHost", dir);
  Fill(form, "RegisterDatabase", "net_takoy");
  Fill(form, "RegisterUser", "tarvik");
  Fill(form, "RegisterPassword", password + "x");

  struct Step {
    const char* Field;
    std::string Text;
    const char* Told;
  };
  const Step steps[] = {
      {"RegisterPort", "", "Неверный пароль или пользователь"},
      {"RegisterPassword", password, "На сервере нет такой базы данных"},
      {"RegisterPort", "1", "Сервер недоступен"},
      {"RegisterPort", "", "На сервере нет такой базы данных"},
      {"RegisterDatabase", "postgres", "Подключение установлено"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Told);
    // The driver's text shown below the line may have moved the fields.
    form = Win->Dump();
    Fill(form, s.Field, s.Text);
    const std::string told = CheckConnection(Win->Dump());
    EXPECT_EQ(told.rfind(s.Told, 0), 0u) << told;
    EXPECT_EQ(told.find("FATAL"), std::string::npos) << told;
  }
  ASSERT_TRUE(Win->Click(Win->Dump(), "RegisterOk"));
  ASSERT_TRUE(Win->FocusMain());
  form = DumpWhen([](const FormDump& f) { return f.Find("RegisterServer") == nullptr; });

  // The settings file names the server and not the password; the password file has it.
  const std::string conf = ReadAll(Work / "tarvik/tarvik.conf");
  EXPECT_NE(conf.find("register.location = postgresql://tarvik@/postgres?host=" + dir),
            std::string::npos)
      << conf;
  EXPECT_EQ(conf.find("Kl0pik"), std::string::npos) << conf;
  const std::string pgpass = Work / ".pgpass";
  EXPECT_EQ(ReadAll(pgpass), dir + ":5432:postgres:tarvik:Kl0pik\\:77\n");
  struct stat st {};
  ASSERT_EQ(stat(pgpass.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Win->Dump().Text("JournalStatus").find("postgresql://tarvik@/postgres"), 0u);

  // Used at once: the next card is recorded on the server, through the password file.
  ASSERT_EQ(MakeCardSays(), "OK");
  setenv("PGPASSFILE", pgpass.c_str(), 1);
  std::string count;
  EXPECT_EQ(RunSql("postgresql://tarvik@/postgres?host=" + dir,
                   {"SELECT count(*) FROM card_records WHERE uid = '1A2B3C4D'"}, &count),
            "");
  unsetenv("PGPASSFILE");
  EXPECT_EQ(count, "1");
}

// Only the site's file names the register: a reachable one records the card; one that
// cannot be reached is told on the page and in the status bar before any card, and a card
// is then refused with the reason.
TEST_F(RegisterInWindow, TheSiteFilesRegisterIsUsedAndOneUnreachableIsToldAtOnce) {
  ASSERT_TRUE(HavePgServer());
  const std::string uri = FreshPgDatabase("t_register_site_file");
  for (const bool reachable : {false, true}) {
    SCOPED_TRACE(reachable ? "reachable" : "unreachable");
    std::filesystem::create_directories(Work / "site");
    std::ofstream(Work / "site/tarvik.conf")
        << "[register]\nlocation = " << uri << (reachable ? "" : "&port=1") << "\n";
    StartWindow();
    const FormDump form = DumpWhen([&](const FormDump& f) {
      return reachable || f.Text("JournalProblem").find("Сервер недоступен") != std::string::npos;
    });
    if (reachable) {
      EXPECT_FALSE(form.Find("JournalProblem")->Is("visible")) << form.Text("JournalProblem");
      EXPECT_EQ(MakeCardSays(), "OK");
      std::string count;
      EXPECT_EQ(RunSql(uri, {"SELECT count(*) FROM card_records"}, &count), "");
      EXPECT_EQ(count, "1");
    } else {
      EXPECT_TRUE(form.Find("RegisterStatus")->Is("visible"));
      EXPECT_EQ(form.Text("RegisterStatus"), "Журнал карт недоступен");
      EXPECT_EQ(form.Text("JournalProblem").find("Журнал карт недоступен ("), 0u);
      EXPECT_NE(MakeCard().find("Журнал карт недоступен"), std::string::npos);
    }
  }
}

// No register named: the machine's shared one when its folder may be written, and the card
// is recorded there; without it the account's own, which the status bar says is private.
TEST_F(RegisterInWindow, TheDefaultRegisterIsTheSharedOneOrSaidToBePrivate) {
  const std::string shared = Work / "shared";
  std::filesystem::create_directories(shared);
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there ? "shared folder" : "no shared folder");
    ScopedEnv folder("TARVIK_TEST_REGISTER_DIR", there ? shared : Work / "missing");
    StartWindow();
    const FormDump form = DumpWhen([&](const FormDump& f) {
      return f.Find("RegisterScope") != nullptr && f.Find("RegisterScope")->Is("visible") != there;
    });
    ASSERT_NE(form.Find("RegisterScope"), nullptr);
    EXPECT_NE(form.Find("RegisterScope")->Is("visible"), there);
    EXPECT_EQ(form.Text("RegisterScope"), "Личный журнал карт");
    EXPECT_EQ(MakeCardSays(), "OK");
    EXPECT_EQ(std::filesystem::exists(shared + "/journal.sqlite3"), there);
    ASSERT_EQ(Sim.Ask("place fresh-1k 5A6B7C8D").rfind("ok placed", 0), 0u);
  }
}

}  // namespace
}  // namespace tarvik::test
