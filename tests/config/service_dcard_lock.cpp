// The D card on the simulated reader, and the change lock's effect on the form.
#include <gtest/gtest.h>

#include <functional>

#include "support/ScopedEnv.h"
#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

// Access bytes that make block 5 read-only (data block 1: C1C2C3 = 010).
constexpr std::array<uint8_t, 3> Block5ReadOnly{0xDF, 0x07, 0x82};

// Each case gets its own window with a fresh card, a system key and work sector 3, then its
// Prepare step. The expected memory is the card as it stands after Prepare with the Changed blocks
// laid over it, so a write to any other block fails the comparison.
TEST(DCard, WritesAsTheKindOfCardRequires) {
  struct Case {
    const char* Name;
    std::function<void(SimWindow&)> Prepare;
    std::vector<std::string> Messages;
    // Blocks are numbered over the whole card: 4 and 5 are data blocks of sector 1 and 7 is its
    // trailer.
    std::vector<std::pair<int, Block16>> Changed;
    std::string Panel;
  };
  const Block16 signature = SignatureBlock();
  const Case cases[] = {
      {"fresh card",
       {},
       {"OK"},
       {{4, signature}, {5, signature}, {7, TrailerBlockBytes(TestDKey, 0xDD, NoKey)}},
       "D card"},
      {"D card with other data",
       [](SimWindow& t) {
         // The sector is already under the D key, so the expected changes list the two data blocks
         // and no trailer.
         t.MakeDSector(Block16{1, 2, 3});
       },
       {"OK"},
       {{4, signature}, {5, signature}},
       "D card"},
      {"work card in sector 1",
       [](SimWindow& t) {
         // Sector 1 is a work sector here, so the job must also replace its trailer, which is why
         // block 7 is listed.
         t.MakeWorkSector(1, Block16{7, 7});
       },
       {"OK"},
       {{4, signature}, {5, signature}, {7, TrailerBlockBytes(TestDKey, 0xDD, NoKey)}},
       "D card"},
      {"programming card",
       [](SimWindow& t) { t.MakeProgrammingSector(); },
       {"!!! Это карта программирования !!!"},
       {},
       "Programming card"},
      {"read-only block 5",
       [](SimWindow& t) {
         t.MakeDSector(Block16{});
         // The C2 bit of data block 1 appears twice in these access bytes: inverted, as the zero
         // bit in 0xDF, and plain, as the low set bit in 0x82. Block 4 is written before block 5
         // refuses, and it is not rolled back.
         t.SetTrailer(1, TestDKey, 0xDD, NoKey, Block5ReadOnly);
       },
       {"Ошибка записи"},
       {{4, signature}},
       "D card"},
      {"no card", [](SimWindow& t) { t.RemoveCard(); }, {"Неизвестная карта"}, {}, "Нет карты"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimWindow t;
    t.PlaceFresh1K();
    t.SetKey(TestSystemKeyText);
    t.SetWorkSector(3);
    if (c.Prepare) c.Prepare(t);
    // With the card removed there is no memory to compare. Such a case must leave Changed empty,
    // because the copy below would otherwise write into an empty vector.
    const bool onReader = t.Reader.Card() != nullptr;
    std::vector<uint8_t> expected = onReader ? t.Memory() : std::vector<uint8_t>{};
    for (const auto& [block, bytes] : c.Changed)
      std::copy(bytes.begin(), bytes.end(), expected.begin() + 16 * block);

    t.Window.Button8Click();

    EXPECT_EQ(t.Op.Texts(), c.Messages);
    if (onReader) {
      EXPECT_EQ(t.Memory(), expected);
    }
    EXPECT_EQ(t.Panel1(), c.Panel);
    // The D card is made in sector 1, and the operator's own choice of sector must survive that.
    EXPECT_EQ(t.Window.Config.WorkSector, 3);
  }
}

TEST_F(WindowTest, DCardWithoutTheDKeyIsNeitherMadeNorRecognised) {
  const ScopedEnv keysFile("TARVIK_KEYS_FILE", "/srv/desk/keys");
  PlaceFresh1K();
  MakeDSector();
  // Clearing the key after the D sector is made leaves a card the window can no longer recognise.
  // The fresh card that follows fails differently: it is known, but it cannot be turned into a D
  // card.
  Window.Installation.D = {};
  Window.Button8Click();
  PlaceFresh1K();
  const auto fresh = Memory();
  Window.Button8Click();
  EXPECT_EQ(Memory(), fresh);
  const std::string hint =
      "\nКлюч D не задан: его задаёт строка «d = КЛЮЧ» в файле ключей /srv/desk/keys; после "
      "правки файла перезапустите программу";
  EXPECT_EQ(Op.Texts(),
            (std::vector<std::string>{"Неизвестная карта" + hint, "Ошибка записи" + hint}));
  // Neither state of the button is changed by the handler.
  EXPECT_FALSE(Window.Button8.Visible);
  EXPECT_FALSE(Window.Button8.Enabled);
}

TEST_F(WindowTest, LockHidesTheSettingsAndOnlyModeChangesEnableTheCreationGroupAgain) {
  Window.Button4Click();
  EXPECT_FALSE(Window.TabSheet5.TabVisible);
  EXPECT_FALSE(Window.TabSheet5.Enabled);
  for (form::Control* c : std::initializer_list<form::Control*>{
           &Window.GroupBox4, &Window.GroupBox5, &Window.GroupBox6, &Window.GroupBox8}) {
    EXPECT_FALSE(c->Visible) << c->Name;
    EXPECT_FALSE(c->Enabled) << c->Name;
  }
  const std::initializer_list<form::Control*> creation{&Window.CSpinEdit3, &Window.CSpinEdit4,
                                                       &Window.Edit1, &Window.CheckBox1};
  const std::initializer_list<form::Control*> locked{&Window.Button1, &Window.Button4,
                                                     &Window.Button6};
  for (form::Control* c : creation) EXPECT_FALSE(c->Enabled) << c->Name;
  for (form::Control* c : locked) EXPECT_FALSE(c->Enabled) << c->Name;
  // The lock leaves these three buttons usable, and the card read below depends on Button2 being
  // one of them.
  EXPECT_TRUE(Window.Button15.Enabled);
  EXPECT_TRUE(Window.Button2.Enabled);
  EXPECT_TRUE(Window.Button3.Enabled);

  // "Прочесть карту" collects the settings, whose mode 0 enables the creation group again.
  PlaceFresh1K();
  Window.Button2Click();
  for (form::Control* c : creation) EXPECT_TRUE(c->Enabled) << c->Name;
  for (form::Control* c : locked) EXPECT_FALSE(c->Enabled) << c->Name;
  EXPECT_FALSE(Window.GroupBox8.Visible);

  // Ending on mode 0 shows the creation group coming back after modes 1 and 3 disabled it, while
  // the locked buttons stay disabled throughout.
  for (int mode : {1, 3, 0}) {
    Window.ComboBox3.SetItemIndex(mode);
    Window.ComboBox3Change();
    for (form::Control* c : creation) EXPECT_EQ(c->Enabled, mode == 0) << c->Name << " " << mode;
    for (form::Control* c : locked) EXPECT_FALSE(c->Enabled) << c->Name;
  }
}

}  // namespace
}  // namespace tarvik::test
