// The real window on a private X server against tarvik-reader-sim: questions that destroy
// or duplicate answer Cancel unless the verb is clicked, results say what was done, the card
// panel shows its whole text, and the change lock asks first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "XScreen.h"
#include "sim/CardImage.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct AnswersOnSim : ::testing::Test {
  void SetUp() override {
    // A register of its own: the second card with a number is a duplicate in it.
    setenv("TARVIK_JOURNAL", (Work / "journal.sqlite3").c_str(), 1);
    std::string error;
    ASSERT_TRUE(StartSimWithFreshCard(Sim, Ports, error)) << error;
    // The installation's programming key, as its administrator sets it.
    const CommandResult keys =
        RunProgram(BinPath("src/cli/tarvik"), {"keys", "set", "programming"}, "50.52.4F.47.31.32\n",
                   {{"TARVIK_KEYS_FILE", Work / "keys"}});
    ASSERT_EQ(keys.Status, 0) << keys.Output;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
    Form = Window.Dump();
    ASSERT_NE(Form.Find("ComboBox1"), nullptr) << Window.Log();
    // The system key typed on the settings page; the Emission page after it.
    ASSERT_TRUE(Window.Click(Form, "TabSheet5"));
    ASSERT_TRUE(Window.Click(Window.Dump(), "ComboBox1"));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type("A1.B2.C3.D4.E5.F6"));
  }
  void TearDown() override { unsetenv("TARVIK_JOURNAL"); }

  // Clicks `button` and returns the form with the message box it opens.
  FormDump BoxAfter(const std::string& button) {
    EXPECT_TRUE(Window.Click(Window.Dump(), button)) << button;
    EXPECT_TRUE(Window.WaitForBox()) << "no message box after " << button;
    return Window.Dump();
  }
  // Presses `key` in the open box and returns the form once the box is gone.
  FormDump PressInBox(const std::string& key) {
    EXPECT_TRUE(Window.Key(key));
    EXPECT_TRUE(Window.FocusMain());
    return Window.Dump();
  }
  // The question's buttons: the verb, and "Отмена" with the keyboard and Enter.
  static void ExpectSafeQuestion(const FormDump& form, const std::string& verb) {
    const FormEntry* yes = form.Find("MessageBox.Ok");
    const FormEntry* cancel = form.Find("MessageBox.Cancel");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(yes->Text, verb);
    EXPECT_FALSE(yes->Is("default"));
    EXPECT_EQ(cancel->Text, "Отмена");
    EXPECT_TRUE(cancel->Is("default")) << cancel->State;
    EXPECT_TRUE(cancel->Is("focused")) << cancel->State;
  }
  std::vector<uint8_t> Card() {
    std::vector<uint8_t> memory;
    std::string error;
    EXPECT_TRUE(sim::LoadCardImage(Ports / "card.eml", memory, error)) << error;
    return memory;
  }
  static std::vector<uint8_t> KeyA(const std::vector<uint8_t>& memory, int sector) {
    const auto at = memory.begin() + 16 * (4 * sector + 3);
    return {at, at + 6};
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
  FormDump Form;
};

const std::vector<uint8_t> Transport(6, 0xFF);

// Issue, try to issue the same number again (Enter answers Cancel), withdraw: each box
// names the card and the number, and the check group forgets a withdrawn number.
TEST_F(AnswersOnSim, DuplicateNumberDefaultsToCancelAndResultsNameTheCard) {
  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));  // "Эмиссия"
  FormDump form = BoxAfter("Button15");
  EXPECT_EQ(form.Text("MessageBox"), "OK\nКарта 000/00000 записана и проверена (UID 1A2B3C4D)");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  form = Window.Dump();
  ASSERT_EQ(form.Text("CSpinEdit4"), "1");
  EXPECT_EQ(form.Text("edNumber"), "000/00000");

  // The code typed back to the number already out on the card.
  ASSERT_TRUE(Window.Click(form, "CSpinEdit4"));
  ASSERT_TRUE(Window.Key("ctrl+a"));
  ASSERT_TRUE(Window.Type("0"));
  form = BoxAfter("Button15");
  ASSERT_EQ(form.Text("MessageBox").rfind("Номер 000/00000 уже выпущен: карта 1A2B3C4D", 0), 0u)
      << form.Text("MessageBox");
  ExpectSafeQuestion(form, "Выпустить ещё одну");
  if (const char* shot = std::getenv("TARVIK_DUPLICATE_SHOT")) {
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});
  }
  form = PressInBox("Return");
  EXPECT_EQ(form.Find("MessageBox"), nullptr) << "a Cancel ends the job without a box";
  EXPECT_EQ(form.Text("CSpinEdit4"), "0") << "the number was issued again";

  form = BoxAfter("Button3");
  EXPECT_EQ(form.Text("MessageBox"), "OK\nНомер 000/00000 снят с карты (UID 1A2B3C4D)");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  form = Window.Dump();
  EXPECT_EQ(form.Text("edNumber"), "карта снята");
  EXPECT_EQ(form.Text("Edit2"), "");
  EXPECT_EQ(KeyA(Card(), 0), Transport);
}

// Under the number the check group shows what the controller receives for it, and forgets
// it with the rest when the card is withdrawn.
TEST_F(AnswersOnSim, CheckGroupShowsTheNumberTheControllerReceives) {
  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));  // "Эмиссия"
  for (const auto& [field, value] : {std::pair{"CSpinEdit3", "12"}, {"CSpinEdit4", "345"}}) {
    ASSERT_TRUE(Window.Click(Window.Dump(), field));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type(value));
  }
  FormDump form = BoxAfter("Button15");
  EXPECT_EQ(form.Text("MessageBox"), "OK\nКарта 012/00345 записана и проверена (UID 1A2B3C4D)");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  form = Window.Dump();
  EXPECT_EQ(form.Text("edNumber"), "012/00345");
  EXPECT_EQ(form.Text("edController"), "Для контроллера: 012,00345 · 0x0C0159 · 786777");
  if (const char* shot = std::getenv("TARVIK_CONTROLLER_SHOT"))
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});

  form = BoxAfter("Button3");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  EXPECT_EQ(Window.Dump().Text("edController"), "");
}

// A programming card is cleaned only after the verb is clicked at both questions; Escape
// and Enter leave it whole.
TEST_F(AnswersOnSim, ProgrammingCardIsCleanedOnlyByTheVerb) {
  FormDump form = BoxAfter("Button14");
  EXPECT_EQ(form.Text("MessageBox"),
            "OK\nКарта программирования записана и проверена (UID 1A2B3C4D)");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  const std::vector<uint8_t> programming = KeyA(Card(), 1);
  ASSERT_NE(programming, Transport);

  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));  // "Эмиссия"
  for (const char* key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    form = BoxAfter("Button3");
    EXPECT_EQ(form.Text("MessageBox"), "!!! Это карта программирования !!!  Вы уверены?");
    ExpectSafeQuestion(form, "Удалить");
    form = PressInBox(key);
    EXPECT_EQ(form.Find("MessageBox"), nullptr);
    EXPECT_EQ(KeyA(Card(), 1), programming);
  }

  form = BoxAfter("Button3");
  ASSERT_TRUE(Window.Click(form, "MessageBox.Ok"));
  ASSERT_TRUE(Window.WaitForBox());
  form = Window.Dump();
  EXPECT_EQ(form.Text("MessageBox"),
            "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?");
  ExpectSafeQuestion(form, "Удалить");
  ASSERT_TRUE(Window.Click(form, "MessageBox.Ok"));
  ASSERT_TRUE(Window.WaitForBox());
  form = Window.Dump();
  EXPECT_EQ(form.Text("MessageBox"), "OK\nКарта программирования очищена (UID 1A2B3C4D)");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  EXPECT_EQ(KeyA(Card(), 1), Transport);
}

// The longest card text keeps its start and its cell in the panel, and whole in the
// tooltip; the change lock asks, and the window says the settings are locked.
TEST_F(AnswersOnSim, CardPanelShowsItsEndsAndTheChangeLockAsksFirst) {
  FormDump form = BoxAfter("Button5");
  EXPECT_EQ(form.Text("MessageBox"),
            "OK\nИнициализационная карта для Системных считывателей записана и проверена (UID "
            "1A2B3C4D)");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  form = Window.Dump();
  const std::string whole = "Инициализационная карта для Системных считывателей, Ячейка 0";
  EXPECT_EQ(form.Text("StatusPanel1"), whole);
  EXPECT_EQ(form.Text("StatusPanel1.ToolTip"), whole);
  if (const char* shot = std::getenv("TARVIK_PANEL_SHOT")) {
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});
  }
  const std::string shown = form.Text("StatusPanel1.Shown");
  EXPECT_EQ(shown.rfind("Иниц", 0), 0u) << shown;
  EXPECT_TRUE(shown.ends_with("Ячейка 0")) << shown;

  ASSERT_TRUE(Window.Click(form, "TabSheet1"));  // "Эмиссия"
  form = BoxAfter("Button4");
  ExpectSafeQuestion(form, "Запретить");
  form = PressInBox("Escape");
  EXPECT_TRUE(form.Find("Button4")->Is("enabled")) << "locked without the verb";
  EXPECT_FALSE(form.Find("ChangeLockNote")->Is("visible"));

  form = BoxAfter("Button4");
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  form = Window.Dump();
  EXPECT_FALSE(form.Find("Button4")->Is("enabled"));
  EXPECT_FALSE(form.Find("TabSheet5")->Is("enabled"));
  EXPECT_TRUE(form.Find("ChangeLockNote")->Is("visible"));
  EXPECT_EQ(form.Text("ChangeLockNote"), "Изменения настроек запрещены до перезапуска программы");
}

// The job asked about runs with the window's thread busy, so nothing is drawn again until it
// is done: the question must not stay painted on the window while the card is written. The
// reader is silent, so the job takes its seconds of retries before it reports.
TEST_F(AnswersOnSim, TheQuestionLeavesTheScreenWhileItsJobRuns) {
  FormDump form = BoxAfter("Button14");  // a programming card, asked about twice when deleted
  ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));  // "Эмиссия"
  form = BoxAfter("Button3");
  ASSERT_TRUE(Window.Click(form, "MessageBox.Ok"));
  ASSERT_TRUE(Window.WaitForBox());
  form = Window.Dump();
  ASSERT_EQ(form.Text("MessageBox"),
            "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?");
  const FormEntry* box = form.Find("MessageBox");
  const ScreenArea area{box->X, box->Y, box->W, box->H};
  std::vector<uint32_t> question = ScreenPixels(X.Display(), area);
  for (std::vector<uint32_t> again; (again = ScreenPixels(X.Display(), area)) != question;)
    question = again;  // until the box is drawn whole
  ASSERT_FALSE(question.empty());

  // The silent reader is sent the job's command again and again, a few a second, for
  // seconds; how many it has been sent orders what the window shows against the job.
  ASSERT_EQ(Sim.Ask("fault silent"), "ok fault silent");
  const auto sent = [this] {
    const std::string status = Sim.Ask("status");
    const size_t at = status.find(" commands ");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 10));
  };
  const size_t before = sent();
  ASSERT_TRUE(Window.Click(form, "MessageBox.Ok"));
  // Once the box has gone, the window is drawn again where it was: most of those pixels
  // change, and early in the job. Left to the event loop, it is drawn only after the job.
  size_t changed = 0, soFar = before;
  while (changed * 4 < question.size() && (soFar = sent()) < before + 10) {
    if (Window.VisibleWindows().size() == 1)
      changed = DifferingPixels(question, ScreenPixels(X.Display(), area));
  }
  EXPECT_GE(changed * 4, question.size())
      << "the question was still on the window after " << soFar - before << " commands of its job ("
      << changed << " of " << question.size() << " pixels drawn)";
  ASSERT_TRUE(Window.WaitForBox());
  EXPECT_EQ(Window.Dump().Text("MessageBox").rfind("Считыватель", 0), 0u);
}
}  // namespace
}  // namespace tarvik::test
