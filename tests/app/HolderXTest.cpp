// Whose card it is, typed in the creation group of the real window under real X input:
// what the register would not keep is not taken, the name typed is recorded with the card,
// and the next time the name completes from the register with its department and number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "journal/SqlRegister.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

const std::string Name = "=Ivanov \"Ваня\"; Иван";

struct HolderInWindow : ::testing::Test {
  void SetUp() override {
    std::ofstream(Work / "keys") << "system = A1 B2 C3 D4 E5 F6\n";
    ASSERT_EQ(chmod((Work / "keys").c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(StartSimWithFreshCard(Sim, Ports, error)) << error;
    ASSERT_TRUE(X.Start(error)) << error;
    Win = std::make_unique<XWindow>(X, Work.Path(),
                                    WindowLauncher{{BinPath("src/app/tarvik-configurator")},
                                                   {{"QT_QPA_PLATFORM", "xcb"},
                                                    {"TARVIK_PORTS_DIR", Ports.Path()},
                                                    {"XDG_CONFIG_HOME", Work.Path()},
                                                    {"XDG_DATA_HOME", Work.Path()},
                                                    {"TARVIK_JOURNAL", Journal()}},
                                                   ""});
    ASSERT_TRUE(Win->Start(error)) << error;
  }
  std::string Journal() { return Work / "journal.sqlite3"; }
  // Empties a field and types `text` into it.
  void Retype(const std::string& field, const std::string& text) {
    ASSERT_TRUE(Win->Click(Win->Dump(), field)) << field;
    ASSERT_TRUE(Win->Key("ctrl+a"));
    ASSERT_TRUE(Win->Key("BackSpace"));
    if (!text.empty()) {
      ASSERT_TRUE(Win->Type(text));
    }
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  std::unique_ptr<XWindow> Win;
};

TEST_F(HolderInWindow, TheNameTypedIsRecordedAndCompletesTheNextTime) {
  // Pasted: xdotool loses some letters beyond the keyboard layout. A name too long is not
  // taken at all.
  ASSERT_TRUE(Win->Click(Win->Dump(), "TabSheet1"));  // "Эмиссия"
  ASSERT_TRUE(Win->Click(Win->Dump(), "edHolder"));
  std::string tooLong;
  for (int i = 0; i < 201; ++i) tooLong += "я";
  ASSERT_TRUE(Win->SetSelection(tooLong));
  ASSERT_TRUE(Win->Key("ctrl+v"));
  EXPECT_EQ(Win->Dump().Text("edHolder"), "");
  ASSERT_TRUE(Win->SetSelection(Name));
  ASSERT_TRUE(Win->Key("ctrl+v"));
  Retype("edDepartment", "Sklad 2");
  Retype("edPersonnelNo", "0042");
  ASSERT_EQ(Win->Dump().Text("edHolder"), Name);

  ASSERT_TRUE(Win->Click(Win->Dump(), "Button15"));
  ASSERT_TRUE(Win->WaitForBox());
  const FormDump box = Win->Dump();
  ASSERT_EQ(box.Text("MessageBox").rfind("OK\n", 0), 0u) << box.Text("MessageBox");
  ASSERT_TRUE(Win->AnswerBox(box, "Ok"));

  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(Journal(), where, error)) << error;
  journal::SqlRegister reg(where);
  const RegisterResult<std::vector<RegisterRecord>> records = reg.List({});
  ASSERT_TRUE(records) << records.Error;
  ASSERT_EQ(records.Value->size(), 1u);
  const RegisterRecord& made = records.Value->front();
  EXPECT_EQ(made.Result, RecordResult::Done);
  EXPECT_EQ(made.Holder.Name, Name);
  EXPECT_EQ(made.Holder.Department, "Sklad 2");
  EXPECT_EQ(made.Holder.PersonnelNo, "0042");

  // Another card for the same person: a few letters of the name, and the rest is filled in.
  Retype("edDepartment", "");
  Retype("edPersonnelNo", "");
  Retype("edHolder", "ivanov");
  ASSERT_TRUE(Win->Key("Down"));
  ASSERT_TRUE(Win->Key("Return"));
  const FormDump filled = Win->Dump();
  EXPECT_EQ(filled.Text("edHolder"), Name);
  EXPECT_EQ(filled.Text("edDepartment"), "Sklad 2");
  EXPECT_EQ(filled.Text("edPersonnelNo"), "0042");
}

}  // namespace
}  // namespace tarvik::test
