// The window remembers where the operator left it: settings saved as a profile through the
// profile bar with real X input, the window closed and started again, comes back on that
// profile and on the port its reader answered on, before any other port with a reader; and
// the card it makes from the profile is the command line's card from the same profile.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XCloseRequest.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

constexpr const char* Uid = "1A2B3C4D";
constexpr const char* Key = "A1.B2.C3.D4.E5.F6";
constexpr const char* Profile = "Склад";

struct ProfileAcrossRestart : ::testing::Test {
  void SetUp() override {
    std::string error;
    // The reader the window meets first, on COM7: the only one.
    ASSERT_TRUE(Later.Start({"--com", "7", "--ports-dir", Ports.Path(), "--card", "fresh-1k",
                             "--uid", Uid, "--serial", "00000007"},
                            error))
        << error;
    ASSERT_TRUE(X.Start(error)) << error;
  }

  Env Environment() const {
    return {{"QT_QPA_PLATFORM", "xcb"},
            {"TARVIK_PORTS_DIR", Ports.Path()},
            {"XDG_CONFIG_HOME", Work.Path()},
            {"XDG_DATA_HOME", Work.Path()},
            {"HOME", Work.Path()},
            {"TARVIK_TEST_SITE_DIR", Work / "site"},
            {"TARVIK_JOURNAL", "none"},
            {"TARVIK_KEYS_FILE", Work / "keys"}};
  }

  void StartWindow() {
    Win.reset();
    Win = std::make_unique<XWindow>(
        X, Work.Path(),
        WindowLauncher{{BinPath("src/app/tarvik-configurator")}, Environment(), ""});
    std::string error;
    ASSERT_TRUE(Win->Start(error)) << error;
  }

  // The window's form once `ready` holds for it.
  FormDump DumpWhen(const std::function<bool(const FormDump&)>& ready) {
    FormDump form = Win->Dump();
    for (int i = 0; i < 600 && !ready(form); ++i) form = Win->Dump();
    return form;
  }

  // The reader the window found ("Reader 00.00.00.07 at COM7"), once it found one.
  std::string ReaderFound() {
    const auto found = [](const FormDump& f) {
      for (const FormEntry& e : f.Entries)
        if (e.Text.rfind("Reader ", 0) == 0 && e.Text.find(" at COM") != std::string::npos)
          return e.Text;
      return std::string();
    };
    return found(DumpWhen([&](const FormDump& f) { return !found(f).empty(); }));
  }

  // Replaces the text of a field with `text`, as typed.
  void Retype(const std::string& field, const std::string& text) {
    ASSERT_TRUE(Win->Click(Win->Dump(), field)) << field;
    ASSERT_TRUE(Win->Key("ctrl+a"));
    ASSERT_TRUE(Win->Type(text));
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Later;  // COM7
  SimProcess First;  // COM3, started for the second run
  XServer X;
  std::unique_ptr<XWindow> Win;
};

TEST_F(ProfileAcrossRestart, TheWindowComesBackOnItsProfileAndPortAndMakesTheProfilesCard) {
  StartWindow();
  ASSERT_EQ(ReaderFound(), "Reader 00.00.00.07 at COM7");
  FormDump form = Win->Dump();
  ASSERT_EQ(form.Text("cbProfile"), "(без профиля)");
  ASSERT_TRUE(Win->Click(form, "TabSheet5"));  // "Настройки"
  Retype("CSpinEdit1", "5");                   // the work sector
  ASSERT_TRUE(Win->Click(Win->Dump(), "RadioButton2"));
  Retype("CSpinEdit2", "30");  // the Wiegand length
  // The left parity bit, turned the other way.
  const bool leftParity = !Win->Dump().Find("CheckBox2")->Is("checked");
  ASSERT_TRUE(Win->Click(Win->Dump(), "CheckBox2"));
  form = Win->Dump();
  ASSERT_EQ(form.Text("CSpinEdit1"), "5");
  ASSERT_EQ(form.Text("CSpinEdit2"), "30");
  ASSERT_EQ(form.Find("CheckBox2")->Is("checked"), leftParity);

  ASSERT_TRUE(Win->Click(form, "btnProfileSaveAs"));
  ASSERT_TRUE(Win->FocusWindow("Сохранить как…"));
  // Pasted: xdotool types letters beyond the server's keyboard layout by remapping a key
  // for each, and loses some of them.
  ASSERT_TRUE(Win->SetSelection(Profile));
  ASSERT_TRUE(Win->Key("ctrl+v"));
  ASSERT_TRUE(Win->Key("Return"));
  ASSERT_TRUE(Win->FocusMain());
  EXPECT_EQ(
      DumpWhen([](const FormDump& f) { return f.Text("cbProfile") == Profile; }).Text("cbProfile"),
      Profile);

  // Closed as the operator closes it.
  ASSERT_TRUE(RequestClose(X.Display(), Win->Id()));
  ASSERT_TRUE(Win->WaitForEnd()) << Win->Log();
  const std::string state = ReadAll(Work / "tarvik/window.state");
  EXPECT_NE(state.find("profile.last = Склад\n"), std::string::npos) << state;
  EXPECT_NE(state.find("port.last = 7\n"), std::string::npos) << state;

  // Now a reader answers on COM3 too, which the usual search reaches first.
  std::string error;
  ASSERT_TRUE(First.Start({"--com", "3", "--ports-dir", Ports.Path(), "--card", "fresh-1k", "--uid",
                           Uid, "--serial", "00000003"},
                          error))
      << error;
  StartWindow();
  EXPECT_EQ(ReaderFound(), "Reader 00.00.00.07 at COM7");
  form = Win->Dump();
  EXPECT_EQ(form.Text("cbProfile"), Profile);
  EXPECT_EQ(form.Text("CSpinEdit1"), "5");
  EXPECT_EQ(form.Text("CSpinEdit2"), "30");
  EXPECT_TRUE(form.Find("RadioButton2")->Is("checked"));
  EXPECT_EQ(form.Find("CheckBox2")->Is("checked"), leftParity);

  // A work card from the profile, in the window (on COM7's card) and by the command line
  // (which searches from COM1 and finds COM3's): the same bytes.
  ASSERT_TRUE(Win->Click(form, "TabSheet5"));
  Retype("ComboBox1", Key);
  const std::string code = Win->Dump().Text("CSpinEdit4");
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(Win->Click(form, "TabSheet1"));  // "Эмиссия"
  ASSERT_TRUE(Win->Click(Win->Dump(), "Button15"));
  ASSERT_TRUE(Win->WaitForBox()) << "no message box";
  form = Win->Dump();
  // "OK", and under it which card was made.
  ASSERT_EQ(form.Text("MessageBox").rfind("OK\nКарта ", 0), 0u) << form.Text("MessageBox");
  ASSERT_TRUE(Win->AnswerBox(form, "Ok"));
  const std::string windowCard = Ports / "window.bin";
  ASSERT_EQ(Later.Ask("save " + windowCard), "ok saved " + windowCard);
  Win.reset();

  const CommandResult cli =
      RunProgram(BinPath("src/cli/tarvik"),
                 {"--profile", Profile, "create", "--code", code, "--key", Key}, "", Environment());
  ASSERT_EQ(cli.Status, 0) << cli.Output;
  const std::string cliCard = Ports / "cli.bin";
  ASSERT_EQ(First.Ask("save " + cliCard), "ok saved " + cliCard);
  const std::string bytes = ReadAll(windowCard);
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_TRUE(bytes == ReadAll(cliCard));
  // The work sector's trailer is locked with the key.
  EXPECT_EQ(bytes.substr(16 * (4 * 5 + 3), 6), "\xA1\xB2\xC3\xD4\xE5\xF6");
}

}  // namespace
}  // namespace tarvik::test
