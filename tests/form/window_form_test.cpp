// The window's form as built: every control reachable by its designer's name, and the
// states the pages start in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

TEST_F(WindowTest, EveryControlIsFoundByItsOwnName) {
  // A set's insert reports in `second` whether the name was new, so a second control with the same
  // name fails here by name. Names have to be unique because FindControl gets nothing but the name
  // to tell controls apart.
  std::set<std::string> names;
  for (form::Control* c : Window.AllControls()) {
    EXPECT_TRUE(names.insert(c->Name).second) << "twice: " << c->Name;
    // Comparing pointers, not names, proves that the lookup returns this very object and not a
    // namesake.
    EXPECT_EQ(Window.FindControl(c->Name), c) << c->Name;
  }
  // The controls built in the constructor carry their names too.
  for (const char* name : {"ComboBox1", "ComboBox2", "ComboBox3", "Memo1", "RichEdit1"})
    EXPECT_TRUE(names.count(name)) << name;
  // An unknown name yields null, which is what lets the next test detect a missing control.
  EXPECT_EQ(Window.FindControl("PageControl9"), nullptr);
}

// The two flags are independent: CheckBox14 starts greyed but in view {false, true}, while
// GroupBox10 starts greyed and hidden {false, false}.
struct StartState {
  const char* Name;
  bool Enabled;
  bool Visible;
};

TEST_F(WindowTest, ControlsStartEnabledAndVisibleAsDesigned) {
  const StartState states[] = {
      {"GroupBox10", false, false}, {"Button8", false, false},   {"CheckBox14", false, true},
      {"CSpinEdit2", false, true},  {"CheckBox2", false, true},  {"CheckBox3", false, true},
      {"CheckBox4", false, true},   {"CheckBox5", false, true},  {"ComboBox2", true, true},
      {"CSpinEdit9", false, true},  {"CSpinEdit7", false, true}, {"CSpinEdit8", false, true},
      {"Edit2", false, true},       {"Button15", true, true},    {"Button14", true, true},
      {"CSpinEdit3", true, true},   {"Edit1", true, true},       {"CheckBox1", true, true},
  };
  for (const StartState& s : states) {
    form::Control* c = Window.FindControl(s.Name);
    // ASSERT rather than EXPECT, since the next lines dereference `c`; the first missing name
    // therefore ends the whole test and later rows go unchecked.
    ASSERT_NE(c, nullptr) << s.Name;
    EXPECT_EQ(c->Enabled, s.Enabled) << s.Name;
    EXPECT_EQ(c->Visible, s.Visible) << s.Name;
  }
}

TEST_F(WindowTest, PagesStartOnTheirDesignedValues) {
  EXPECT_EQ(Window.Caption, "Tarvik-USB-MF Configurator");
  EXPECT_EQ(Window.ActivePage, TMainWindow::PageSettings);
  EXPECT_EQ(Window.StatusPanels[0].Width, 180);
  EXPECT_EQ(Window.StatusPanels[1].Width, 140);

  EXPECT_EQ(Window.ComboBox1.Text(), "00.00.00.00.00.00    // No Key");
  // Three items means that no system key is stored: with one in the keys file, the list gains a
  // fourth item at the end.
  EXPECT_EQ(Window.ComboBox1.Items.size(), 3u);
  EXPECT_EQ(Window.ComboBox1.Items[2], "A0.A1.A2.A3.A4.A5     // Belvik default Key");
  EXPECT_EQ(Window.ComboBox1.Hint, "6 байт, 12 цифр, шестнадцатиричный формат");
  EXPECT_EQ(Window.ComboBox2.Items.size(), 7u);
  EXPECT_EQ(Window.ComboBox2.Text(), "Wiegand 26");
  EXPECT_EQ(Window.ComboBox3.Items.size(), 6u);
  EXPECT_EQ(Window.ComboBox3.Text(), "Номер карты только из защищенной памяти.");
  EXPECT_EQ(Window.ComboBox3.Items[5], "Код не выдается");

  // The custom format controls mirror Wiegand 26: 24 bits, left and right parity, right
  // inverted.
  EXPECT_TRUE(Window.RadioButton1.Checked);
  EXPECT_FALSE(Window.RadioButton2.Checked);
  // 24 data bits plus the two parity bits make the 26 of the format chosen in ComboBox2. This
  // control and the four check boxes below start disabled, so they only display the format at
  // first.
  EXPECT_EQ(Window.CSpinEdit2.Value(), 24);
  EXPECT_EQ(Window.CSpinEdit2.Hint, "Без четности");
  EXPECT_TRUE(Window.CheckBox2.Checked);
  EXPECT_TRUE(Window.CheckBox3.Checked);
  EXPECT_TRUE(Window.CheckBox5.Checked);
  EXPECT_FALSE(Window.CheckBox4.Checked);

  // The list holds pointers, so the loop checks the window's own buttons, which must carry the
  // same warning.
  for (form::TButton* b : {&Window.Button9, &Window.Button5}) {
    EXPECT_TRUE(b->ShowHint);
    EXPECT_EQ(b->Hint,
              "Указывайте текущий Ключ Системы считывателя! По умолчанию для нового "
              "считывателя FFFFFFFFFFFF.");
  }
  EXPECT_EQ(Window.Button14.Hint, "Запись всех настроек на карту.");

  EXPECT_TRUE(Window.CheckBox1.Checked);
  EXPECT_EQ(Window.Edit1.Text, "00.00.00.00.00.00.00.00");
  EXPECT_EQ(Window.Edit1.Hint, "8 байт, 16 цифр, шестнадцатиричный формат");
  // ReadOnly is separate from Enabled: this control also starts disabled, and enabling it would
  // still not make it editable.
  EXPECT_TRUE(Window.CSpinEdit9.ReadOnly);
  EXPECT_TRUE(Window.edNumber.ReadOnly);
  EXPECT_EQ(Window.Memo1.Lines, std::vector<std::string>{"Memo1"});
  // This line stands until LoadHelp reads a usable file, which empties Lines and fills RichText
  // instead.
  EXPECT_EQ(Window.RichEdit1.Lines, std::vector<std::string>{"Not found HELP.rtf"});
}

}  // namespace
}  // namespace tarvik::test
