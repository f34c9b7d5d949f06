// What the operator typed, in the real window under real X input: the key box on the
// Russian layout, a key refused once and at the job, the keys file's system key as the first
// card's key, and number fields that are never changed behind the operator's back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim/CardImage.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

struct TypedOnSim : ::testing::Test {
  // `keysFile`: the text of the keys file the window starts with (none when empty).
  void StartWith(const std::string& keysFile) {
    if (!keysFile.empty()) {
      std::ofstream(Work / "keys") << keysFile;
      ASSERT_EQ(chmod((Work / "keys").c_str(), 0600), 0);
    }
    std::string error;
    ASSERT_TRUE(StartSimWithFreshCard(Sim, Ports, error)) << error;
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error)) << error;
    Form = Window.Dump();
    ASSERT_NE(Form.Find("ComboBox1"), nullptr) << Window.Log();
  }

  void TypeKey(const std::string& text) {
    ASSERT_TRUE(Window.Click(Form, "TabSheet5"));  // "Настройки"
    ASSERT_TRUE(Window.Click(Window.Dump(), "ComboBox1"));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Key("BackSpace"));
    ASSERT_TRUE(Window.Type(text));
  }

  // Replaces the text of a spin box of the Emission page with `text` ("" empties it).
  void TypeInto(const std::string& field, const std::string& text) {
    ASSERT_TRUE(Window.Click(Form, "TabSheet1"));  // "Эмиссия"
    ASSERT_TRUE(Window.Click(Window.Dump(), field));
    ASSERT_TRUE(Window.Key("ctrl+a"));
    ASSERT_TRUE(Window.Key("BackSpace"));
    if (!text.empty()) {
      ASSERT_TRUE(Window.Type(text));
    }
  }

  // Clicks "Создать рабочую карту" and returns the box it ends with ("" for none).
  std::string Create() {
    const FormDump emission = Window.Dump();
    EXPECT_TRUE(Window.Click(emission, "Button15"));
    if (!Window.WaitForBox()) return "";
    return Window.Dump().Text("MessageBox");
  }

  // The card on the simulated reader as it is now.
  std::vector<uint8_t> Card() {
    const std::string path = Ports / "now.bin";
    EXPECT_EQ(Sim.Ask("save " + path), "ok saved " + path);
    std::vector<uint8_t> memory;
    std::string error;
    EXPECT_TRUE(sim::LoadCardImage(path, memory, error)) << error;
    return memory;
  }

  TempDir Ports;
  TempDir Work;
  SimProcess Sim;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
  FormDump Form;
};

// The keys that carry the hex letters type Cyrillic letters on the Russian layout: the key
// box takes them as the letters on the keys, either case; other Cyrillic letters stay out.
TEST_F(TypedOnSim, KeyTypedOnTheRussianLayoutIsTheKeyMeant) {
  StartWith("");
  ASSERT_TRUE(Window.Click(Form, "TabSheet5"));  // "Настройки"
  ASSERT_TRUE(Window.Click(Window.Dump(), "ComboBox1"));
  ASSERT_TRUE(Window.Key("ctrl+a"));
  ASSERT_TRUE(Window.Key("BackSpace"));
  // The keyboard switched to the Russian layout, as the operator's is.
  ASSERT_EQ(RunProgram(FindOnPath("setxkbmap"), {"-display", X.Display(), "-layout", "ru"}).Status,
            0);
  for (const char* key : {"Cyrillic_ef", "Cyrillic_i", "period", "Cyrillic_es", "shift+Cyrillic_VE",
                          "period", "Cyrillic_u", "shift+Cyrillic_A", "period", "Cyrillic_ya", "1"})
    ASSERT_TRUE(Window.Key(key)) << key;
  EXPECT_EQ(Window.Dump().Text("ComboBox1"), "AB.CD.EF.1");
}

// A key being typed is not reported at every change of page (the page that fixes it among
// them); the job that would use it says once what is wanted, and writes nothing.
TEST_F(TypedOnSim, RefusedKeyIsReportedOnceAtTheJob) {
  StartWith("");
  TypeKey("11.22.33");
  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));
  FormDump form = Window.Dump();
  EXPECT_EQ(form.Find("MessageBox"), nullptr) << "a box at the change of page";
  ASSERT_TRUE(Window.Click(form, "TabSheet5"));
  EXPECT_EQ(Window.Dump().Find("MessageBox"), nullptr) << "a box at the change of page";
  ASSERT_TRUE(Window.Click(form, "TabSheet1"));

  const std::vector<uint8_t> before = Card();
  EXPECT_EQ(Create(),
            "Ключ должен иметь длину 6 байт!\n6 байт по две шестнадцатеричные цифры, например "
            "A1.B2.C3.D4.E5.F6");
  ASSERT_TRUE(Window.AnswerBox(Window.Dump(), "Ok"));
  EXPECT_EQ(Window.Dump().Find("MessageBox"), nullptr) << "a second box";
  EXPECT_EQ(Card(), before);
}

// A new operator with the installation's system key in the keys file: the key box starts on
// it, and the first card made is locked with it.
TEST_F(TypedOnSim, FirstCardOfANewOperatorTakesTheKeysFilesSystemKey) {
  StartWith("system = 5A C3 91 0E 7D 24\n");
  EXPECT_EQ(Form.Text("ComboBox1"), "Системный ключ из файла ключей");
  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));
  EXPECT_EQ(Create(), "OK\nКарта 000/00000 записана и проверена (UID 1A2B3C4D)");
  if (const char* shot = std::getenv("TARVIK_FIRST_CREATE_SHOT"))
    RunProgram(FindOnPath("import"), {"-window", "root", shot}, {}, {{"DISPLAY", X.Display()}});
  const std::vector<uint8_t> card = Card();
  EXPECT_EQ(std::vector<uint8_t>(card.begin() + 16 * 3, card.begin() + 16 * 3 + 6),
            (std::vector<uint8_t>{0x5A, 0xC3, 0x91, 0x0E, 0x7D, 0x24}));
}

// "No Key" chosen: the create fails, and says which key is missing and where to set it.
TEST_F(TypedOnSim, NoKeySaysWhereTheSystemKeyIsSet) {
  StartWith("");
  ASSERT_TRUE(Window.Click(Form, "TabSheet1"));
  const std::string box = Create();
  EXPECT_EQ(box.substr(0, box.find('\n')), "Ошибка записи");
  for (const char* word : {"Ключ Системы не задан", "«Настройки»", "«Ключ:»"})
    EXPECT_NE(box.find(word), std::string::npos) << word << " in: " << box;
  EXPECT_EQ(box.find("tarvik"), std::string::npos) << box;
}

// What is typed into a number field is what the card gets, or the job says why not: an
// emptied field and a number beyond the range are refused, and a number the interface
// cannot carry whole is put to the operator first, Cancel leaving the card as it was.
TEST_F(TypedOnSim, NumberFieldsAreNeverChangedBehindTheOperatorsBack) {
  StartWith("system = A1 B2 C3 D4 E5 F6\n");
  const struct {
    const char* What;
    const char* Field;
    const char* Typed;
    const char* Box;
  } cases[] = {
      {"emptied code", "CSpinEdit4", "", "Поле «Код:» пусто: введите число от 0 до 65535"},
      {"emptied facility", "CSpinEdit3", "", "Поле «Фасилити:» пусто"},
      {"code beyond", "CSpinEdit4", "70000", "Поле «Код:»: 70000 больше 65535"},
      {"facility cut", "CSpinEdit3", "99999999",
       "На карту будет записан номер 255/00000, не 99999999/00000"},
  };
  const std::vector<uint8_t> before = Card();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TypeInto(c.Field, c.Typed);
    const std::string box = Create();
    EXPECT_EQ(box.substr(0, std::string(c.Box).size()), c.Box) << box;
    const FormDump shown = Window.Dump();
    const bool question = shown.Find("MessageBox.Cancel") != nullptr;
    ASSERT_TRUE(Window.AnswerBox(shown, question ? "Cancel" : "Ok"));
    EXPECT_EQ(Window.Dump().Text(c.Field), c.Typed) << "the field changed";
    EXPECT_EQ(Card(), before);
    TypeInto(c.Field, "0");
  }
}

}  // namespace
}  // namespace tarvik::test
