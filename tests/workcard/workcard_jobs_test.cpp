// The Emission page's jobs on the simulated reader: create, check, "^" and delete, on every
// kind of card, and the number blocks they write and read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

using form::MsgAnswer;
using form::MsgButtons;
using form::MsgKind;
using Texts = std::vector<std::string>;

// A 1K card has four blocks to a sector, so sector 3 spans blocks 12 to 15 with its trailer at 15.
// NumberBlockNo is 4 * 3 and has to change together with Sector.
constexpr uint8_t Sector = 3;  // work sector of most tests: first data block 12
constexpr int NumberBlockNo = 12;

// googletest builds a new fixture for each test, so window, reader and recorded messages start
// afresh there. Inside a test that loops over cases they are shared, which is why the loops clear
// the recorder and place a new card themselves.
class WorkCardJobs : public WindowTest {
 protected:
  WorkCardJobs() {
    SetKey(TestSystemKeyText);
    SetWorkSector(Sector);
  }
  // A work card of this system carrying `number` in sector 3.
  void PlaceWorkCard(const Block16& number = {0x0C, 0x01, 0x59}) {
    // The fresh card comes first, since MakeWorkSector only fills one sector of the card already
    // on the reader. The default number 0C 01 59 is 12 * 65536 + 345, that is facility 12 and code
    // 345.
    PlaceFresh1K();
    MakeWorkSector(Sector, number);
  }
};

// --- number blocks, byte for byte, and what the check group shows for them ---

struct NumberCase {
  // Also becomes the suffix of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* Name;
  std::function<void(SimWindow&)> Format;
  int64_t Facility;
  int64_t Code;
  const char* Mask;
  // The number with its highest byte first, taking as many bytes as the format has: three for
  // Wiegand26, five for Wiegand40, seven for a length of 56 bits. The bytes behind it are zero.
  std::array<uint8_t, 8> Block;  // bytes 8..15 are zero in every case
  const char* Panel;
  // The facility read back is only the low byte of what lies above the 16 code bits. Entered
  // values and shown values therefore differ once a facility leaves 0 to 255 or the mask carries
  // into it.
  int64_t ShownFacility;
  int64_t ShownCode;
  const char* ShownNumber;
  // Takes the bits of the number that facility and code cannot show, so facility, code and mask
  // together still add up to the number on the card.
  const char* ShownMask;
};
// Names the case in test listings (the default prints its bytes, addresses included).
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.Name; }

class NumberBlocks : public WorkCardJobs, public testing::WithParamInterface<NumberCase> {};

// One click on create has to do both halves: write the block, then identify the card again and
// fill the check group. No separate check is run, so the fields compared below come from reading
// the card back.
TEST_P(NumberBlocks, CreateWritesTheBlockAndTheCheckGroupShowsItBack) {
  const NumberCase& c = GetParam();
  c.Format(*this);
  SetEntries(c.Facility, c.Code, c.Mask);
  Window.CheckBox1.Checked = false;  // no "OK", code left alone
  PlaceFresh1K();

  Window.Button15Click();

  // A number the width cuts is put to the operator first (the recorder answers OK).
  for (const RecordedMessage& m : Op.Messages) {
    // The loop also accepts no message at all, as for a number that fits its format. Any message
    // that does appear must be the question about a cut number.
    EXPECT_EQ(m.Buttons, form::MsgButtons::OkCancel) << m.Text;
    // rfind with position 0 can match only at the start of the text, so comparing it with 0 is a
    // prefix test.
    EXPECT_EQ(
        m.Text.rfind("На карту будет записан номер " + std::string(c.ShownNumber) + ", не ", 0), 0u)
        << m.Text;
  }
  // Starts zeroed and receives eight bytes, so the comparison also demands zeros in bytes 8 to 15.
  Block16 expected{};
  std::copy(c.Block.begin(), c.Block.end(), expected.begin());
  EXPECT_EQ(Block(NumberBlockNo), expected);
  EXPECT_EQ(Panel1(), c.Panel);
  EXPECT_EQ(Window.CSpinEdit7.Value(), c.ShownFacility);
  EXPECT_EQ(Window.CSpinEdit8.Value(), c.ShownCode);
  EXPECT_EQ(Window.edNumber.Text, c.ShownNumber);
  EXPECT_EQ(Window.Edit2.Text, c.ShownMask);
  // With CheckBox1 off the entered code must not advance to the next number.
  EXPECT_EQ(Window.CSpinEdit4.Value(), c.Code);
}

// The index is captured by value because the returned function is stored in a case and called long
// after this call has ended.
const auto Standard = [](int index) {
  return [index](SimWindow& w) { w.SetStandardFormat(index); };
};
const auto Custom = [](int bits) { return [bits](SimWindow& w) { w.SetCustomFormat(bits); }; };

// The number is facility * 65536 + code + mask, cut to the width of the format. For Ds1990 that is
// 300 * 65536 + 65535 + 0x10000 = 0x012DFFFF, written in six bytes as 00 00 01 2D FF FF. Reading
// back gives code 0xFFFF = 65535 and facility 0x2D = 45; the remaining 0x01000000 is shown as the
// mask.
INSTANTIATE_TEST_SUITE_P(
    Examples, NumberBlocks,
    testing::Values(
        NumberCase{"Wiegand26",
                   Standard(1),
                   12,
                   345,
                   "00.00.00.00.00.00.00.00",
                   {0x0C, 0x01, 0x59, 0, 0, 0, 0, 0},
                   "Рабочая карта 12:345",
                   12,
                   345,
                   "012/00345",
                   "00.00.00.00.00.00.00.00"},
        NumberCase{"Wiegand40",
                   Standard(4),
                   12,
                   345,
                   "00.00.00.00.00.00.00.00",
                   {0, 0, 0x0C, 0x01, 0x59, 0, 0, 0},
                   "Рабочая карта 12:345",
                   12,
                   345,
                   "012/00345",
                   "00.00.00.00.00.00.00.00"},
        // The mask adds one to the facility part; bit 8 of the facility shows in the mask.
        NumberCase{"Ds1990",
                   Standard(0),
                   300,
                   65535,
                   "00.00.00.00.00.01.00.00",
                   {0, 0, 0x01, 0x2D, 0xFF, 0xFF, 0, 0},
                   "Рабочая карта 45:65535",
                   45,
                   65535,
                   "045/65535",
                   "00.00.00.00.01.00.00.00"},
        NumberCase{"Wiegand34NegativeFacility",
                   Standard(6),
                   -1,
                   0,
                   "00.00.00.00.00.00.00.00",
                   {0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
                   "Рабочая карта 255:0",
                   255,
                   0,
                   "255/00000",
                   "00.00.00.00.FF.00.00.00"},
        NumberCase{"Length64CarryIntoFacility",
                   Custom(64),
                   0,
                   65535,
                   "00.00.00.00.00.00.00.01",
                   {0, 0, 0, 0, 0, 0x01, 0, 0},
                   "Рабочая карта 1:0",
                   1,
                   0,
                   "001/00000",
                   "00.00.00.00.00.00.00.00"},
        NumberCase{"Length64CarryAcross32Bits",
                   Custom(64),
                   0,
                   1,
                   "00.00.00.00.FF.FF.FF.FF",
                   {0, 0, 0, 0x01, 0, 0, 0, 0},
                   "Рабочая карта 0:0",
                   0,
                   0,
                   "000/00000",
                   "00.00.00.01.00.00.00.00"},
        // From 49 bits up the facility's sign reaches the block: it is extended to 64 bits
        // before the shift.
        NumberCase{"Length56NegativeFacility",
                   Custom(56),
                   -1,
                   0,
                   "00.00.00.00.00.00.00.00",
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0},
                   "Рабочая карта 255:0",
                   255,
                   0,
                   "255/00000",
                   "00.FF.FF.FF.FF.00.00.00"},
        NumberCase{"Length64NegativeFacility",
                   Custom(64),
                   -2,
                   5,
                   "00.00.00.00.00.00.00.00",
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x05},
                   "Рабочая карта 254:5",
                   254,
                   5,
                   "254/00005",
                   "FF.FF.FF.FF.FF.00.00.00"},
        // The top mask byte lies above 24 bits and is masked away.
        NumberCase{"TopMaskByteMaskedAway",
                   Standard(1),
                   12,
                   345,
                   "01",
                   {0x0C, 0x01, 0x59, 0, 0, 0, 0, 0},
                   "Рабочая карта 12:345",
                   12,
                   345,
                   "012/00345",
                   "00.00.00.00.00.00.00.00"}),
    [](const testing::TestParamInfo<NumberCase>& p) { return std::string(p.param.Name); });

TEST_F(WorkCardJobs, CheckIgnoresTheBytesAfterTheNumber) {
  // The filler in bytes 8 to 15 must reach neither the number nor the mask, which are made from
  // the first eight bytes alone.
  PlaceWorkCard({0x0C, 0x01, 0x59, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
  Window.Button2Click();
  EXPECT_EQ(Panel1(), "Рабочая карта 12:345");
  EXPECT_EQ(Window.Edit2.Text, "00.00.00.00.00.00.00.00");
}

// --- create, by the kind of card on the reader ---

TEST_F(WorkCardJobs, CreateOnACleanCardKeysTheSectorWritesTheNumberAndAdvances) {
  SetEntries(12, 345, "00.00.00.00.00.00.00.00");
  PlaceFresh1K();
  const auto before = Memory();

  Window.Button15Click();

  EXPECT_EQ(Op.Texts(), Texts{"OK"});
  EXPECT_EQ(Op.Messages[0].Kind, MsgKind::Information);
  // Both keys of the trailer become the system key, which is what later lets the jobs recognize
  // the card as one of this system.
  EXPECT_EQ(Block(TrailerBlock(Sector)), TrailerBlockBytes(TestSystemKey, 0xDD, TestSystemKey));
  EXPECT_EQ(Block(NumberBlockNo), (Block16{0x0C, 0x01, 0x59}));
  // CheckBox1 is left as the window sets it up, so this create reports OK, moves the code on from
  // 345 to 346 and counts one card.
  EXPECT_EQ(Window.CSpinEdit4.Value(), 346);
  EXPECT_EQ(Window.CSpinEdit9.Value(), 1);
  EXPECT_EQ(Panel1(), "Рабочая карта 12:345");
  // Nothing else on the card moved.
  auto after = Memory();
  // Puts the old bytes of the two blocks that were meant to change back into the new image, block
  // 12 at bytes 192 to 207, so that the single comparison covers all the others. The cast gives
  // both list elements the type int, which the deduced list needs.
  for (int b : {NumberBlockNo, static_cast<int>(TrailerBlock(Sector))})
    std::copy(before.begin() + 16 * b, before.begin() + 16 * b + 16, after.begin() + 16 * b);
  EXPECT_EQ(after, before);
}

TEST_F(WorkCardJobs, CreateOnAWorkCardRewritesOnlyTheNumber) {
  PlaceWorkCard();
  // Taken after the work sector is made, so it holds the system's trailer and not that of a fresh
  // card.
  const Block16 trailer = Block(TrailerBlock(Sector));
  SetEntries(1, 2, "00");

  Window.Button15Click();

  EXPECT_EQ(Op.Texts(), Texts{"OK"});
  EXPECT_EQ(Block(TrailerBlock(Sector)), trailer);
  // 1 * 65536 + 2 is 0x010002; the old bytes 0C 01 59 must be gone completely.
  EXPECT_EQ(Block(NumberBlockNo), (Block16{0x01, 0x00, 0x02}));
  EXPECT_EQ(Panel1(), "Рабочая карта 1:2");
}

TEST_F(WorkCardJobs, CreateInUidModesWritesNoNumber) {
  struct Case {
    int Mode;
    Texts Messages;
  };
  // Both modes key the sector and skip the number; they differ in what the operator is told. Mode
  // 1 is silent and mode 3 says that no number is required.
  for (const Case& c : {Case{1, {}}, Case{3, {"Не требуется"}}}) {
    SCOPED_TRACE(c.Mode);
    Op.Clear();
    SetMode(c.Mode);
    // A new card for each mode, since the run before has already put the system key in the sector.
    PlaceFresh1K();
    Window.Button15Click();
    // The trailer is the system key's now; the number block stays as it was.
    EXPECT_EQ(Op.Texts(), c.Messages);
    EXPECT_EQ(Block(TrailerBlock(Sector)), TrailerBlockBytes(TestSystemKey, 0xDD, TestSystemKey));
    EXPECT_EQ(Block(NumberBlockNo), Block16{});
    // The untouched block is all zeros, and the identification after the job reads that as
    // facility 0, code 0.
    EXPECT_EQ(Panel1(), "Рабочая карта 0:0");
    EXPECT_EQ(Window.CSpinEdit9.Value(), 0);
  }
}

// Every mode but 1 and 3 writes the number as mode 0 does.
TEST_F(WorkCardJobs, CreateInModesTwoFourAndFiveWritesTheNumber) {
  for (int mode : {0, 2, 4, 5}) {
    SCOPED_TRACE(mode);
    Op.Clear();
    SetMode(mode);
    // Set again in each round because a successful create advances the code: without this the
    // second mode would write 346.
    SetEntries(12, 345, "");
    PlaceFresh1K();
    Window.Button15Click();
    EXPECT_EQ(Op.Texts(), Texts{"OK"});
    EXPECT_EQ(Block(NumberBlockNo), (Block16{0x0C, 0x01, 0x59}));
    EXPECT_EQ(Panel1(), "Рабочая карта 12:345");
  }
}

TEST_F(WorkCardJobs, CreateAtTheTopCodeKeepsTheCodeAndCountsTheCard) {
  SetEntries(0, 65535, "");
  PlaceFresh1K();
  Window.Button15Click();
  ASSERT_EQ(Op.Texts().size(), 1u);
  // "OK", and a word that the next card would get the same number.
  EXPECT_EQ(Op.Texts()[0].substr(0, Op.Texts()[0].find('\n')), "OK");
  // The explanation follows OK after a line break in the same message, so the operator still has
  // one box to close. If there were no line break, the check above would compare the whole text.
  EXPECT_NE(Op.Texts()[0].find("Код 65535 наибольший и не увеличивается"), std::string::npos)
      << Op.Texts()[0];
  EXPECT_EQ(Window.CSpinEdit4.Value(), 65535);
  // The card is counted although the code stands still, so the counter does not depend on the
  // code's advance.
  EXPECT_EQ(Window.CSpinEdit9.Value(), 1);
}

// What the operator typed is written as typed or not at all: an emptied or out-of-range
// field is refused with its name, and a number the interface's width cuts is asked about
// first; Cancel leaves the card as it was.
TEST_F(WorkCardJobs, TypedNumbersAreWrittenAsTypedOrNotAtAll) {
  const struct {
    const char* What;
    std::function<void(TMainWindow&)> Type;
    const char* Says;
  } cases[] = {
      {"code emptied", [](TMainWindow& w) { w.CSpinEdit4.Blank = true; },
       "Поле «Код:» пусто: введите число от 0 до 65535"},
      {"facility emptied", [](TMainWindow& w) { w.CSpinEdit3.Blank = true; },
       "Поле «Фасилити:» пусто"},
      {"code beyond", [](TMainWindow& w) { w.CSpinEdit4.SetEntered(70000); },
       "Поле «Код:»: 70000 больше 65535, наибольшего значения"},
      {"facility cut by Wiegand 26", [](TMainWindow& w) { w.CSpinEdit3.SetValue(99999999); },
       "На карту будет записан номер 255/07000, не 99999999/07000"},
      {"mask cut by Wiegand 26", [](TMainWindow& w) { w.Edit1.Text = "00.00.00.00.01.00.00.00"; },
       "На карту будет записан номер 000/07000, не 000/07000 с маской 00.00.00.00.01.00.00.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Op.Clear();
    // Only the last two cases ask a question and use this answer; the first three are refused
    // outright. Assigning the list, not appending to it, keeps an unused answer from piling up for
    // the next case.
    Op.Answers = {form::MsgAnswer::Cancel};
    SetEntries(0, 7000, "00.00.00.00.00.00.00.00");
    PlaceFresh1K();
    // Runs after SetEntries, which would otherwise overwrite the bad entry with valid values.
    c.Type(Window);
    const auto before = Memory();
    const size_t mark = LogMark();
    Window.Button15Click();
    ASSERT_EQ(Op.Texts().size(), 1u);
    EXPECT_EQ(Op.Texts()[0].rfind(c.Says, 0), 0u) << Op.Texts()[0];
    // Memory alone would not reveal a write that stored the bytes already there, so the write
    // commands in the log are counted too.
    EXPECT_EQ(CountSince(mark, cmd::Write), 0);
    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(Window.CSpinEdit9.Value(), 0) << "a card counted";
  }
  // Answered OK, the card gets what the question said.
  Op.Clear();
  SetEntries(99999999, 7000, "00.00.00.00.00.00.00.00");
  PlaceFresh1K();
  Window.Button15Click();
  // 99999999 is 0x5F5E0FF. Wiegand26 keeps 24 bits of the number, which leaves one byte for the
  // facility: 0xFF, or 255.
  EXPECT_EQ(Block(NumberBlockNo)[0], 0xFF);
  EXPECT_EQ(Panel1(), "Рабочая карта 255:7000");
}

// Cards that create leaves alone: the message, and not one byte changed.
TEST_F(WorkCardJobs, CreateRefusesCardsItMustNotWrite) {
  struct Case {
    const char* Name;
    // Only stored when the table is built and run inside the loop, so each card is placed just
    // before its own create and replaces the one before it.
    std::function<void()> Prepare;
    const char* Key;
    RecordedMessage Expected;
  };
  const Case cases[] = {
      {"programming card",
       [&] {
         PlaceFresh1K();
         MakeProgrammingSector();
       },
       TestSystemKeyText,
       {MsgKind::Warning, MsgButtons::Ok, "!!! Это карта программирования !!!"}},
      {"D card",
       [&] {
         PlaceFresh1K();
         MakeDSector();
       },
       TestSystemKeyText,
       {MsgKind::Warning, MsgButtons::Ok, "!!! Это карта D !!!"}},
      {"foreign key",
       [&] {
         PlaceFresh1K();
         // Neither key of this trailer is the system key, so the sector cannot be opened and the
         // card counts as unknown.
         SetTrailer(Sector, {1, 2, 3, 4, 5, 6}, 0x69, {1, 2, 3, 4, 5, 6});
       },
       TestSystemKeyText,
       {MsgKind::Error, MsgButtons::Ok, "Неизвестная карта"}},
      {"no system key",
       [&] { PlaceFresh1K(); },
       "00.00.00.00.00.00    // No Key",
       {MsgKind::Error, MsgButtons::Ok,
        "Ошибка записи\nКлюч Системы не задан (00.00.00.00.00.00 означает «нет ключа»): на "
        "странице «Настройки» в поле «Ключ:» введите ключ системы, например A1.B2.C3.D4.E5.F6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Op.Clear();
    c.Prepare();
    SetKey(c.Key);
    // Taken after Prepare, so the comparison measures what create does and not how the card was
    // set up.
    const auto before = Memory();
    Window.Button15Click();
    ASSERT_EQ(Op.Messages.size(), 1u) << Op.Texts().back();
    EXPECT_EQ(Op.Messages[0].Kind, c.Expected.Kind);
    EXPECT_EQ(Op.Messages[0].Text, c.Expected.Text);
    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(Window.CSpinEdit9.Value(), 0);
  }
}

TEST_F(WorkCardJobs, CreateWithNoCardSaysUnknownCard) {
  Window.Button15Click();
  // The same words as for a card with a foreign key; here the panel adds that the reader is empty.
  EXPECT_EQ(Op.Texts(), Texts{"Неизвестная карта"});
  EXPECT_EQ(Panel1(), "Нет карты");
}

// Data blocks that key A may read but not write (C1 C2 C3 = 010): the number block write
// fails, the card is told nothing but the error, and code and counter stay.
constexpr std::array<uint8_t, 3> ReadOnlyData{0x8F, 0x07, 0x87};

TEST_F(WorkCardJobs, ARefusedNumberWriteIsAnErrorAndAdvancesNothing) {
  PlaceWorkCard();
  // The keys stay those of a proper work card and only the access bits change. The card is still
  // recognized, and the failure comes at the write of the number block rather than earlier.
  SetTrailer(Sector, TestSystemKey, 0xDD, TestSystemKey, ReadOnlyData);
  SetEntries(1, 2, "");
  const auto before = Memory();

  Window.Button15Click();

  EXPECT_EQ(Op.Texts(), Texts{"Ошибка записи"});
  EXPECT_EQ(Memory(), before);
  // Code and counter move only after the number has been written, so the operator can repeat the
  // card with the same code.
  EXPECT_EQ(Window.CSpinEdit4.Value(), 2);
  EXPECT_EQ(Window.CSpinEdit9.Value(), 0);
}

// --- a key text that is not six bytes: jobs that write stop before the card ---

TEST_F(WorkCardJobs, ARefusedKeyStopsCreateAndDeleteBeforeTheCard) {
  // Both jobs are plain member functions of the window, so one loop can run them through a
  // pointer.
  for (auto job : {&TMainWindow::Button15Click, &TMainWindow::Button3Click}) {
    Op.Clear();
    PlaceWorkCard();
    SetKey(TestSystemKeyText);
    // With the valid key already in the reader, a job that went on after the refusal could still
    // open this card and change it. That makes the checks below meaningful.
    Window.Button2Click();  // a valid key first: slot 2 and 3 hold it
    Op.Clear();
    SetKey("FF.FF.FF");
    const auto before = Memory();
    const size_t mark = LogMark();

    (Window.*job)();

    EXPECT_EQ(Op.Texts(), Texts{TMainWindow::KeyLengthMessage});
    EXPECT_EQ(Op.Messages[0].Kind, MsgKind::Error);
    // An unchanged mark means that not a single command was sent, which is stricter than counting
    // writes.
    EXPECT_EQ(LogMark(), mark) << "the reader was spoken to";
    EXPECT_EQ(Memory(), before);
  }
}

// Check does not write, so a refused key costs it only the message: the same text as for create
// and delete, after which the fresh card is still identified.
TEST_F(WorkCardJobs, ARefusedKeyLetsCheckGoOn) {
  PlaceFresh1K();
  SetKey("FF.FF.FF");
  Window.Button2Click();
  EXPECT_EQ(Op.Texts(), Texts{TMainWindow::KeyLengthMessage});
  EXPECT_EQ(Panel1(), "Clean card");
}

// --- check and "^" ---

TEST_F(WorkCardJobs, CheckOfACleanCardKeepsTheLastNumberShown) {
  PlaceWorkCard();
  Window.Button2Click();
  ASSERT_EQ(Window.edNumber.Text, "012/00345");
  // Another UID makes this a different card. Its identification changes the panel, while the
  // number fields keep what the previous card showed.
  PlaceFresh1K({9, 9, 9, 9});
  Window.Button2Click();
  EXPECT_EQ(Panel1(), "Clean card");
  EXPECT_EQ(Window.edNumber.Text, "012/00345");
  EXPECT_EQ(Window.CSpinEdit8.Value(), 345);
  EXPECT_TRUE(Op.Messages.empty());
}

TEST_F(WorkCardJobs, CopyingANumberReadBackReproducesItsBlock) {
  SetStandardFormat(4);  // 40 bits: a facility above 255 survives in the mask
  SetEntries(300, 7, "");
  Window.CheckBox1.Checked = false;
  PlaceFresh1K();
  Window.Button15Click();
  const Block16 original = Block(NumberBlockNo);

  // Overwrites the entries with other values, so that what they hold after "^" can only come from
  // the card.
  SetEntries(0, 0, "FF");
  Window.Button2Click();
  // Copies what the check group shows, so the check has to come first. Facility 300 is 0x12C: its
  // low byte 0x2C comes back as 44, and the bit above it as 01 in the fifth mask byte.
  Window.Button6Click();
  EXPECT_EQ(Window.CSpinEdit3.Value(), 44);
  EXPECT_EQ(Window.CSpinEdit4.Value(), 7);
  EXPECT_EQ(Window.Edit1.Text, "00.00.00.00.01.00.00.00");
  EXPECT_EQ(Window.CSpinEdit9.Value(), 0);

  PlaceFresh1K({5, 6, 7, 8});
  Window.Button15Click();
  // 44 * 65536 + 7 + 0x01000000 is 0x012C0007, the same as 300 * 65536 + 7, so the split into
  // facility and mask loses nothing.
  EXPECT_EQ(Block(NumberBlockNo), original);
}

// --- delete, by the kind of card on the reader ---

TEST_F(WorkCardJobs, DeleteWithdrawsAWorkCard) {
  PlaceWorkCard();
  Window.Button3Click();
  EXPECT_EQ(Op.Texts(), Texts{"OK"});
  EXPECT_EQ(Block(NumberBlockNo), Block16{});
  // The trailer returns to the transport key, which is why the panel then calls the card clean.
  EXPECT_EQ(Block(TrailerBlock(Sector)), TrailerBlockBytes(TransportKey, 0x00, NoKey));
  EXPECT_EQ(Panel1(), "Clean card");
}

TEST_F(WorkCardJobs, DeleteWithdrawsASystemReaderInitializationCard) {
  PlaceFresh1K();
  // The sector is keyed like a work card's, but its number block holds a marker. Delete treats it
  // as a work card and asks no question.
  MakeWorkSector(Sector, MarkerBlock(0));
  Window.Button3Click();
  EXPECT_EQ(Op.Texts(), Texts{"OK"});
  EXPECT_EQ(Block(NumberBlockNo), Block16{});
  EXPECT_EQ(Block(TrailerBlock(Sector)), TrailerBlockBytes(TransportKey, 0x00, NoKey));
}

TEST_F(WorkCardJobs, DeleteOfACleanCardZeroesTwoBlocksAndNothingElse) {
  // Sector 0 is the special case: its block 0 holds the manufacturer's data with the UID and
  // cannot be written, so only blocks 1 and 2 are left for data.
  SetWorkSector(0);
  PlaceFresh1K();
  const Block16 data{0x11, 0x22, 0x33};
  SetBlock(1, data);
  SetBlock(2, data);
  const Block16 block0 = Block(0);
  const Block16 trailer = Block(3);

  Window.Button3Click();

  // The message says that the card was clean already, yet the two data blocks are zeroed all the
  // same; the bytes set above make that visible.
  EXPECT_EQ(Op.Texts(), Texts{"Карта уже чистая"});
  EXPECT_EQ(Op.Messages[0].Kind, MsgKind::Information);
  EXPECT_EQ(Block(1), Block16{});
  EXPECT_EQ(Block(2), Block16{});
  EXPECT_EQ(Block(0), block0);
  EXPECT_EQ(Block(3), trailer);
}

// Programming card: two questions, each answered both ways; D card: no question.
TEST_F(WorkCardJobs, DeleteOfServiceCardsAsksAsItShould) {
  const std::string first = "!!! Это карта программирования !!!  Вы уверены?";
  const std::string second = "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?";
  struct Case {
    const char* Name;
    bool Programming;
    std::vector<MsgAnswer> Answers;
    Texts Messages;
    bool Cleaned;
  };
  const Case cases[] = {
      {"cancel at first", true, {MsgAnswer::Cancel}, {first}, false},
      {"cancel at second", true, {MsgAnswer::Ok, MsgAnswer::Cancel}, {first, second}, false},
      {"both confirmed", true, {MsgAnswer::Ok, MsgAnswer::Ok}, {first, second, "OK"}, true},
      {"D card", false, {}, {"OK"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Op.Clear();
    PlaceFresh1K();
    if (c.Programming)
      MakeProgrammingSector({0x00, 0x01, 0x83}, {0x44});
    else
      MakeDSector();
    // The answers are used in order, one for each question, so Ok followed by Cancel passes the
    // first question and stops at the second.
    Op.Answers.assign(c.Answers.begin(), c.Answers.end());
    const auto before = Memory();
    const size_t mark = LogMark();

    Window.Button3Click();

    EXPECT_EQ(Op.Texts(), c.Messages);
    for (const RecordedMessage& m : Op.Messages)
      if (m.Text != "OK") {
        // Applies to the questions only. The D card brings none, so for it the loop has nothing to
        // check.
        EXPECT_EQ(m.Kind, MsgKind::Warning);
        EXPECT_EQ(m.Buttons, MsgButtons::OkCancel);
      }
    if (c.Cleaned) {
      // Blocks 4, 5 and 7 belong to sector 1, not to work sector 3: delete cleans the sector that
      // makes this a service card.
      EXPECT_EQ(Block(4), Block16{});
      EXPECT_EQ(Block(5), Block16{});
      EXPECT_EQ(Block(7), TrailerBlockBytes(TransportKey, 0x00, NoKey));
      EXPECT_EQ(CountSince(mark, cmd::Release), 1);
    } else {
      EXPECT_EQ(Memory(), before);
      // A cancelled delete leaves without releasing the card, whereas a completed one releases it
      // exactly once.
      EXPECT_EQ(CountSince(mark, cmd::Release), 0) << "the card was released";
    }
  }
}

TEST_F(WorkCardJobs, DeleteOfAnUnknownOrMissingCardWritesNothing) {
  // No card has been placed yet, so this first click meets an empty reader.
  Window.Button3Click();
  EXPECT_EQ(Op.Texts(), Texts{"Неизвестная карта"});

  Op.Clear();
  PlaceFresh1K();
  SetTrailer(Sector, {1, 2, 3, 4, 5, 6}, 0x69, {1, 2, 3, 4, 5, 6});
  const auto before = Memory();
  Window.Button3Click();
  EXPECT_EQ(Op.Texts(), Texts{"Неизвестная карта"});
  EXPECT_EQ(Memory(), before);
}

TEST_F(WorkCardJobs, AFailedDeleteStopsAtTheFailingWrite) {
  PlaceWorkCard();
  SetTrailer(Sector, TestSystemKey, 0xDD, TestSystemKey, ReadOnlyData);
  const auto before = Memory();
  const size_t mark = LogMark();

  Window.Button3Click();

  EXPECT_EQ(Op.Texts(), Texts{"Ошибка записи"});
  // The number block is refused first, and the job must stop there: going on to reset the trailer
  // would leave a card with a number but without the system key.
  EXPECT_EQ(Memory(), before);
  // The card is released after a failure too, unlike after a cancelled question.
  EXPECT_EQ(CountSince(mark, cmd::Release), 1);
  EXPECT_EQ(Panel1(), "Рабочая карта 12:345");
}

}  // namespace
}  // namespace tarvik::test
