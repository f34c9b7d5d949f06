// The window driven from the keyboard alone, with real X keys: Tab walks the Emission page
// as it reads, Enter and Alt+letter run the page's buttons, and Enter never deletes a card.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/CardImage.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct KeyboardOnSim : ::testing::Test {
  void SetUp() override {
    // A register of its own, so that "След." is there to be tabbed through.
    setenv("TARVIK_JOURNAL", (Work / "journal.sqlite3").c_str(), 1);
    std::string error;
    ASSERT_TRUE(StartSimWithFreshCard(Sim, Ports, error)) << error;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
  }
  void TearDown() override { unsetenv("TARVIK_JOURNAL"); }

  // The control that has the keyboard focus, by name; empty when none of the named ones has.
  static std::string Focused(const FormDump& form) {
    for (const FormEntry& e : form.Entries)
      if (e.Is("focused")) return e.Name;
    return {};
  }

  // The system key typed on the settings page, then the Emission page on top.
  void TypeKeyAndOpenEmission() {
    FormDump form = Window.Dump();
    ASSERT_TRUE(Window.Click(form, "ComboBox1"));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type("A1.B2.C3.D4.E5.F6"));
    ASSERT_TRUE(Window.Click(form, "TabSheet1"));  // "Эмиссия"
  }

  std::vector<uint8_t> Card() {
    std::vector<uint8_t> memory;
    std::string error;
    EXPECT_TRUE(sim::LoadCardImage(Ports / "card.eml", memory, error)) << error;
    return memory;
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
};

TEST_F(KeyboardOnSim, TabWalksTheEmissionPageAsItReads) {
  TypeKeyAndOpenEmission();
  FormDump form = Window.Dump();
  ASSERT_TRUE(form.Find("NextCode")->Is("visible")) << "no register: no \"След.\"";
  ASSERT_TRUE(Window.Click(form, "CSpinEdit3"));  // "Фасилити"
  ASSERT_EQ(Focused(Window.Dump()), "CSpinEdit3");
  // The controls the page shows disabled (the counter, the values read) are passed over.
  const std::vector<std::string> order = {
      "CSpinEdit4",   "NextCode",      "Edit1",    "CheckBox1",   "edHolder", "ListSeries",
      "edDepartment", "edPersonnelNo", "Button15", "SeriesCount", "edNumber", "edController",
      "Button6",      "Button2",       "Button3",  "Button1",     "Button4"};
  std::vector<std::string> walked;
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(Window.Key("Tab"));
    walked.push_back(Focused(Window.Dump()));
  }
  EXPECT_EQ(walked, order);
  // And back.
  ASSERT_TRUE(Window.Key("shift+Tab"));
  EXPECT_EQ(Focused(Window.Dump()), "Button1");
}

// Each way of creating from the keyboard writes the code typed; Enter on the delete button
// writes nothing at all.
TEST_F(KeyboardOnSim, EnterAndAltCreateButEnterNeverDeletes) {
  TypeKeyAndOpenEmission();
  struct Case {
    const char* What;
    const char* Code;
    const char* Keys;  // as xdotool spells them
  };
  const Case cases[] = {
      {"Return in the code field", "7", "Return"},
      {"Enter of the keypad", "8", "KP_Enter"},
      {"Alt with the key of \"С\"", "9", "alt+c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FormDump form = Window.Dump();
    ASSERT_TRUE(Window.Click(form, "CSpinEdit4"));  // "Код"
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Type(c.Code));
    ASSERT_TRUE(Window.Key(c.Keys));
    ASSERT_TRUE(Window.WaitForBox()) << "no message box";
    form = Window.Dump();
    ASSERT_EQ(form.Text("MessageBox").substr(0, 2), "OK");
    ASSERT_TRUE(Window.AnswerBox(form, "Ok"));
    EXPECT_EQ(Card()[16 * 1 + 2], std::stoi(c.Code));  // the code's low byte, block 1
  }

  // "Прочесть карту" takes the focus; Tab goes on to "Удалить карту из системы".
  FormDump form = Window.Dump();
  ASSERT_TRUE(Window.Click(form, "Button2"));
  ASSERT_TRUE(Window.Key("Tab"));
  ASSERT_EQ(Focused(Window.Dump()), "Button3");
  const std::vector<uint8_t> before = Card();
  for (const char* key : {"Return", "KP_Enter"}) {
    ASSERT_TRUE(Window.Key(key));
    // A delete would have shown its box before the dump is made.
    form = Window.Dump();
    EXPECT_EQ(form.Find("MessageBox"), nullptr) << key << ": " << form.Text("MessageBox");
  }
  EXPECT_EQ(Card(), before);
  EXPECT_EQ(form.Text("StatusPanel1").rfind("Рабочая карта", 0), 0u) << form.Text("StatusPanel1");
}

}  // namespace
}  // namespace tarvik::test
