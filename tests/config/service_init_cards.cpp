// Initialization cards for new readers (Button9) and for system readers (Button5) on every
// kind of card they may meet, checked against the card's whole memory.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

// Five bytes are given; the other eleven are zero.
const Block16 NumberBlock{0x00, 0x00, 0x12, 0x34, 0x56};
constexpr Key6 OtherKey{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// One run of the shared handler: the page's input, the state of the card, and what must be seen
// afterwards. An empty Prepare keeps the fresh card, and an empty Changed demands that the whole
// memory stays as it was.
struct Case {
  const char* Name;
  bool NewReader;  // Button9, else Button5
  const char* Key;
  int WorkSector;
  std::function<void(SimWindow&)> Prepare;
  std::vector<std::string> Messages;
  std::vector<std::pair<int, Block16>> Changed;
  std::optional<std::string> Panel;  // the status line the final identification leaves
};

// The memory is copied after Prepare and before the click, so blocks altered by the preparation
// count as the starting state. The Changed blocks are then laid over that copy at 16 bytes a
// block, block 12 for example at offset 192, and the result is compared with the whole card.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.Name);
  SimWindow t;
  t.PlaceFresh1K();
  t.SetKey(c.Key);
  t.SetWorkSector(c.WorkSector);
  if (c.Prepare) c.Prepare(t);
  const bool onReader = t.Reader.Card() != nullptr;
  std::vector<uint8_t> expected = onReader ? t.Memory() : std::vector<uint8_t>{};
  for (const auto& [block, bytes] : c.Changed)
    std::copy(bytes.begin(), bytes.end(), expected.begin() + 16 * block);
  // Taken after the preparation, so reader traffic from setting up the card is not charged to the
  // job.
  const size_t mark = t.LogMark();

  // Both buttons share one handler, which gets the pressed button as its argument; the casts give
  // the two branches a common type.
  t.Window.Button9Click(c.NewReader ? static_cast<form::Control&>(t.Window.Button9)
                                    : static_cast<form::Control&>(t.Window.Button5));

  EXPECT_EQ(t.Op.Texts(), c.Messages);
  if (onReader) {
    EXPECT_EQ(t.Memory(), expected);
  }
  if (c.Panel) {
    // Just the beginning is compared, so a case can give «Рабочая карта» alone and leave out
    // whatever follows it.
    EXPECT_EQ(t.Panel1().substr(0, c.Panel->size()), *c.Panel);
  }
  // A refused key is told by its message. The work sector is not checked in that branch, because a
  // refused key keeps the last good record instead of taking the page's sector.
  if (c.Messages == std::vector<std::string>{TMainWindow::KeyLengthMessage}) {
    EXPECT_EQ(t.LogMark(), mark) << "a refused key must stop the job before the reader";
  } else {
    EXPECT_EQ(t.Window.Config.WorkSector, c.WorkSector);
  }
}

TEST(InitCards, WritesAsTheKindOfCardRequires) {
  // The transport key goes into both key places for new readers, and the system key into both for
  // system readers.
  const Block16 transportTrailer = TrailerBlockBytes(TransportKey, 0xDD, TransportKey);
  const Block16 systemTrailer = TrailerBlockBytes(TestSystemKey, 0xDD, TestSystemKey);
  const std::string newText = "Инициализационная карта для новых считывателей, Ячейка 0";
  const std::string systemText = "Инициализационная карта для Системных считывателей, Ячейка 0";
  // Below sector 32, sector n starts at block 4n, so sector 1 is blocks 4 to 7 and sector 3 is
  // blocks 12 to 15. New-reader cards get their marker in block 4 whatever the work sector is;
  // system-reader cards get it in the work sector. A trailer is listed where the sector's keys
  // have to change. A zero key still allows a new-reader card but stops a system-reader one.
  const Case cases[] = {
      {"new reader, fresh card",
       true,
       "00.00.00.00.00.00",
       0,
       {},
       {"OK"},
       {{4, MarkerBlock(0)}},
       newText},
      {"new reader, work card in sector 1",
       true,
       TestSystemKeyText,
       1,
       [](SimWindow& t) { t.MakeWorkSector(1, NumberBlock); },
       {"OK"},
       {{4, MarkerBlock(0)}, {7, transportTrailer}},
       newText},
      // The work card's number makes identification collect the page again; the marker
      // still goes to sector 1, not to the operator's work sector.
      {"new reader, work card in sector 1, page on sector 3",
       true,
       TestSystemKeyText,
       3,
       [](SimWindow& t) { t.MakeWorkSector(1, NumberBlock); },
       {"OK"},
       {{4, MarkerBlock(0)}, {7, transportTrailer}},
       std::nullopt},
      {"new reader, work card in sector 3",
       true,
       TestSystemKeyText,
       3,
       [](SimWindow& t) { t.MakeWorkSector(3, NumberBlock); },
       {"OK"},
       {{4, MarkerBlock(0)}},
       "Рабочая карта"},
      {"system reader, fresh card",
       false,
       TestSystemKeyText,
       3,
       {},
       {"OK"},
       {{12, MarkerBlock(0)}, {15, systemTrailer}},
       systemText},
      {"system reader, fresh card, no system key",
       false,
       "00.00.00.00.00.00",
       3,
       {},
       {"Ошибка записи\nКлюч Системы не задан (00.00.00.00.00.00 означает «нет ключа»): на "
        "странице «Настройки» в поле «Ключ:» введите ключ системы, например A1.B2.C3.D4.E5.F6"},
       {},
       std::nullopt},
      {"system reader, work card",
       false,
       TestSystemKeyText,
       3,
       [](SimWindow& t) { t.MakeWorkSector(3, NumberBlock); },
       {"OK"},
       {{12, MarkerBlock(0)}},
       systemText},
      {"system reader, work sector under a foreign key",
       false,
       TestSystemKeyText,
       3,
       [](SimWindow& t) { t.SetTrailer(3, OtherKey, 0xDD, OtherKey); },
       {},  // no write was tried: silent, as for any card it cannot place
       {},
       std::nullopt},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(InitCards, NeverOverwriteServiceCardsAndStopAtARefusedKey) {
  // Both buttons must refuse these cards alike, so the whole table runs once for each.
  for (bool newReader : {true, false}) {
    const Case cases[] = {
        {"programming card",
         newReader,
         TestSystemKeyText,
         3,
         [](SimWindow& t) {
           // Sector 3 is made a valid work sector as well, so the programming sector has to win
           // over it for the refusal to appear.
           t.MakeProgrammingSector();
           t.MakeWorkSector(3, NumberBlock);
         },
         {"!!! Это карта программирования !!!"},
         {},
         "Programming card"},
        {"D card",
         newReader,
         TestSystemKeyText,
         3,
         [](SimWindow& t) { t.MakeDSector(); },
         {"!!! Это карта D !!!"},
         {},
         "D card"},
        {"no card",
         newReader,
         TestSystemKeyText,
         3,
         [](SimWindow& t) { t.RemoveCard(); },
         {"Неизвестная карта"},
         {},
         "Нет карты"},
        {"refused key",
         newReader,
         "A1.B2.C3.D4.E5",
         3,
         {},
         {TMainWindow::KeyLengthMessage},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) RunCase(c);
  }
}

}  // namespace
}  // namespace tarvik::test
