// Whole cards on the simulated reader: every card kind this program makes, read, saved in
// each file format, read back by readers written here from the formats' descriptions,
// reopened and compared with the card; and images written back, refusals included.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "image/CardIo.h"
#include "image/Formats.h"
#include "image/Inspect.h"
#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

using namespace tarvik::image;

std::vector<NamedKey> InstallationCandidates() {
  return {{SlotNameSystem, TestSystemKey},
          {SlotNameTransport, TransportKey},
          {SlotNameProgramming, TestProgrammingKey},
          {SlotNameD, TestDKey}};
}

Block16 HexBlock(const std::string& text) {
  Block16 b{};
  EXPECT_EQ(text.size(), 32u) << text;
  for (size_t i = 0; i < 16 && 2 * i + 1 < text.size(); ++i)
    b[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
  return b;
}

// Readers of each format as its description gives it, independent of the program's parser.
std::vector<uint8_t> ReadBin(const std::string& content) {
  return std::vector<uint8_t>(content.begin(), content.end());
}
std::vector<uint8_t> ReadEml(const std::string& content) {
  std::vector<uint8_t> memory;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) {
    const Block16 b = HexBlock(line);
    memory.insert(memory.end(), b.begin(), b.end());
  }
  return memory;
}
std::vector<uint8_t> ReadJson(const std::string& content) {
  const size_t blocks = content.find("\"blocks\"");
  const size_t end = content.find('}', blocks);
  EXPECT_NE(blocks, std::string::npos);
  const std::string section = content.substr(blocks, end - blocks);
  std::vector<uint8_t> memory;
  const std::regex entry("\"([0-9]+)\": *\"([0-9A-Fa-f]{32})\"");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const size_t n = std::stoul((*it)[1]);
    if (memory.size() < 16 * (n + 1)) memory.resize(16 * (n + 1));
    const Block16 b = HexBlock((*it)[2]);
    std::copy(b.begin(), b.end(), memory.begin() + static_cast<long>(16 * n));
  }
  return memory;
}
std::vector<uint8_t> ReadMct(const std::string& content) {
  std::vector<uint8_t> memory;
  std::istringstream in(content);
  int sector = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("+Sector: ", 0) == 0) {
      EXPECT_EQ(std::stoi(line.substr(9)), sector + 1);
      ++sector;
      continue;
    }
    const Block16 b = HexBlock(line);
    memory.insert(memory.end(), b.begin(), b.end());
  }
  return memory;
}

struct FormatCase {
  Format Which;
  std::function<std::vector<uint8_t>(const std::string&)> Independent;
};
const FormatCase Formats[] = {{Format::Bin, ReadBin},
                              {Format::Eml, ReadEml},
                              {Format::Json, ReadJson},
                              {Format::Mct, ReadMct}};

struct MadeCard {
  const char* Name;
  std::function<void(TMainWindow&)> Job;
  const char* Kind;  // how DescribeKinds starts its line
};
const MadeCard MadeCards[] = {
    {"work card", [](TMainWindow& w) { w.Button15Click(); }, "Рабочая карта 012/00345"},
    {"programming card", [](TMainWindow& w) { w.Button14Click(); },
     "Карта программирования: ячейка 0, сектор 3"},
    {"new-reader init card", [](TMainWindow& w) { w.Button9Click(w.Button9); },
     "Инициализационная карта для новых считывателей, Ячейка 0"},
    {"system-reader init card", [](TMainWindow& w) { w.Button9Click(w.Button5); },
     "Инициализационная карта для Системных считывателей, Ячейка 0"},
    {"D card", [](TMainWindow& w) { w.Button8Click(); }, "Карта D"},
};

class WholeCard : public WindowTest {
 protected:
  void MakeCard(const MadeCard& made) {
    SetKey(TestSystemKeyText);
    SetWorkSector(3);
    SetEntries(12, 345, "00.00.00.00.00.00.00.00");
    made.Job(Window);
    ASSERT_TRUE(Window.HasLastJob());
    ASSERT_EQ(Window.LastJob().Outcome.Result, JobResult::Done) << made.Name;
  }
  CardImage ReadOnReader() {
    CardImage image;
    std::string error;
    EXPECT_EQ(ReadCard(Lib, InstallationCandidates(), image, error), 0) << error;
    return image;
  }
  static std::vector<uint8_t> MemoryOf(const CardImage& image) {
    std::vector<uint8_t> memory;
    for (const auto& b : image.Blocks) {
      EXPECT_TRUE(b.has_value());
      const Block16 block = b.value_or(Block16{});
      memory.insert(memory.end(), block.begin(), block.end());
    }
    return memory;
  }
};

TEST_F(WholeCard, EveryKindIsReadSavedInEachFormatAndReopenedUnchanged) {
  struct Size {
    bool FourK;
    std::vector<uint8_t> Uid;
  };
  const Size sizes[] = {{false, TestUid},
                        {true, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
                        {false, {0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const Size& size : sizes) {
    for (const MadeCard& made : MadeCards) {
      SCOPED_TRACE(std::string(made.Name) + (size.FourK ? " 4K" : " 1K") + " uid " +
                   std::to_string(size.Uid.size()));
      if (size.FourK)
        PlaceFresh4K(size.Uid);
      else
        PlaceFresh1K(size.Uid);
      MakeCard(made);
      const CardImage image = ReadOnReader();
      ASSERT_EQ(image.FourK, size.FourK);
      EXPECT_EQ(image.Uid, size.Uid);
      // The card's trailers keep every key readable or known: the image is the card.
      EXPECT_EQ(MemoryOf(image), Memory());
      for (const SectorAccess& s : image.Sectors) EXPECT_TRUE(s.Open);
      const auto kinds = DescribeKinds(image, {3, Window.Config.InterfaceBits, {}});
      ASSERT_EQ(kinds.size(), 1u);
      EXPECT_EQ(kinds[0].rfind(made.Kind, 0), 0u) << kinds[0];

      for (const FormatCase& f : Formats) {
        SCOPED_TRACE(static_cast<int>(f.Which));
        const Saved saved = Serialize(image, f.Which, true);
        EXPECT_TRUE(saved.Warnings.empty());
        EXPECT_EQ(f.Independent(saved.Content), Memory());
        CardImage reopened;
        std::string error;
        ASSERT_TRUE(ParseImage(saved.Content, reopened, error)) << error;
        EXPECT_EQ(reopened.Blocks, image.Blocks);
        EXPECT_TRUE(DiffImages(reopened, ReadOnReader()).empty());
        // Saved without the keys: no key in the file, and still no difference from the card.
        const Saved masked = Serialize(image, f.Which, false);
        ASSERT_TRUE(ParseImage(masked.Content, reopened, error)) << error;
        EXPECT_TRUE(DiffImages(reopened, ReadOnReader()).empty());
        // (A programming card carries the system key as data, in block 4.)
        for (const Key6& key : {TestSystemKey, TestProgrammingKey, TestDKey}) {
          if (key == TestSystemKey && &made == &MadeCards[1]) continue;
          EXPECT_EQ(masked.Content.find(Hex(key.data(), 6)), std::string::npos);
          const std::string raw(key.begin(), key.end());
          if (f.Which == Format::Bin) {
            EXPECT_EQ(masked.Content.find(raw), std::string::npos);
          }
        }
      }
    }
  }
}

TEST_F(WholeCard, ClosedSectorsAndUnreadBlocksAreSaidSo) {
  PlaceFresh1K();
  const Key6 stranger{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  SetTrailer(5, stranger, 0x69, stranger);
  // Sector 6: data block 1 readable by key B only (C1C2C3 011, the trailer 011 too, so
  // key B is not readable and may authenticate).
  const Key6 keyB{0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};
  SetTrailer(6, TransportKey, 0x69, keyB, {0x5F, 0x05, 0xAA});
  CardImage image = ReadOnReader();
  EXPECT_FALSE(image.Sectors[5].Open);
  for (int b = 20; b < 24; ++b) EXPECT_FALSE(image.Blocks[static_cast<size_t>(b)]);
  EXPECT_TRUE(image.Sectors[6].Open);
  EXPECT_EQ(image.Sectors[6].Slot, SlotNameTransport);
  EXPECT_FALSE(image.Blocks[25]) << "key A may not read it and no key B was offered";
  // With key B among the candidates it opens too.
  std::vector<NamedKey> keys = {{SlotNameTransport, TransportKey}, {"список:1", keyB}};
  std::string error;
  ASSERT_EQ(ReadCard(Lib, keys, image, error), 0) << error;
  EXPECT_TRUE(image.Blocks[25]);

  const Saved bin = Serialize(image, Format::Bin, false);
  ASSERT_EQ(bin.Warnings.size(), 1u);
  EXPECT_NE(bin.Warnings[0].find("4 непрочитанных блоков записаны нулями"), std::string::npos);
  const Saved mct = Serialize(image, Format::Mct, false);
  EXPECT_NE(mct.Content.find("+Sector: 5\n" + std::string(32, '-') + "\n"), std::string::npos);
  CardImage reopened;
  ASSERT_TRUE(ParseImage(mct.Content, reopened, error)) << error;
  EXPECT_FALSE(reopened.Blocks[20]);
  EXPECT_EQ(reopened.Blocks[24], image.Blocks[24]);
}

TEST_F(WholeCard, ADamagedProgrammingCardIsRestoredFromItsImage) {
  PlaceFresh1K();
  MakeCard(MadeCards[1]);
  const std::vector<uint8_t> original = Memory();
  const CardImage image = ReadOnReader();
  SetBlock(5, Block16{0xEE, 0xEE});
  WriteRequest request;
  request.Sectors = {1};
  const auto reports = WriteImage(Lib, image, InstallationCandidates(), request, {});
  ASSERT_EQ(reports.size(), 4u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(reports[static_cast<size_t>(i)].Outcome, BlockOutcome::Written);
  EXPECT_EQ(reports[3].Outcome, BlockOutcome::Skipped) << "trailers only with --trailers";
  EXPECT_EQ(Memory(), original);
}

TEST_F(WholeCard, TrailersThatWouldHarmTheCardAreRefusedAndNothingElseChanges) {
  PlaceFresh1K();
  CardImage image = ReadOnReader();
  image.Blocks[1] = Block16{0x42};
  (*image.Blocks[0])[0] ^= 0xFF;                          // never written
  (*image.Blocks[11])[7] = 0x0F;                          // sector 2: copies do not match
  const std::array<uint8_t, 3> frozen{0xFF, 0x0F, 0x00};  // sector 3: access bits never again
  std::copy(frozen.begin(), frozen.end(), image.Blocks[15]->begin() + 6);
  image.Blocks[19] = WithKeysMasked(image).Blocks[19];  // sector 4: key A not known
  WriteRequest request;
  request.Sectors = {0, 2, 3, 4};
  request.Trailers = true;
  std::vector<uint8_t> expected = Memory();
  expected[16] = 0x42;
  auto reports = WriteImage(Lib, image, InstallationCandidates(), request, {});
  const auto outcome = [&reports](int block) {
    for (const BlockReport& r : reports)
      if (r.Block == block) return r;
    ADD_FAILURE() << "no report of block " << block;
    return BlockReport{};
  };
  EXPECT_EQ(outcome(0).Outcome, BlockOutcome::Skipped);
  EXPECT_EQ(outcome(1).Outcome, BlockOutcome::Written);
  EXPECT_EQ(outcome(3).Outcome, BlockOutcome::Written) << "the transport trailer as it was";
  EXPECT_EQ(outcome(11).Outcome, BlockOutcome::Refused);
  EXPECT_NE(outcome(11).Reason.find("противоречивы"), std::string::npos);
  EXPECT_EQ(outcome(15).Outcome, BlockOutcome::Refused);
  EXPECT_NE(outcome(15).Reason.find("--i-know"), std::string::npos);
  EXPECT_EQ(outcome(19).Outcome, BlockOutcome::Refused);
  EXPECT_EQ(Memory(), expected);

  // Told that the engineer knows, the lock goes through; the contradiction never does.
  request.IKnow = true;
  reports = WriteImage(Lib, image, InstallationCandidates(), request, {});
  EXPECT_EQ(outcome(15).Outcome, BlockOutcome::Written);
  EXPECT_EQ(outcome(11).Outcome, BlockOutcome::Refused);
  EXPECT_EQ(Block(15)[7], 0x0F);
}

TEST_F(WholeCard, AWriteTheCardDidNotCarryOutIsAFailure) {
  PlaceFresh1K();
  CardImage image = ReadOnReader();
  image.Blocks[8] = Block16{1, 2, 3};
  Reader.Inject({sim::FaultKind::HollowWrite, 1, 0, 8});
  WriteRequest request;
  request.Sectors = {2};
  bool asked = false;
  const auto reports = WriteImage(Lib, image, InstallationCandidates(), request,
                                  [&asked](std::string&) { return asked = true; });
  EXPECT_TRUE(asked);
  EXPECT_EQ(reports[0].Outcome, BlockOutcome::Failed);
  EXPECT_EQ(Block(8), Block16{});

  // Refused by the register: nothing is written at all.
  const size_t mark = LogMark();
  const auto refused =
      WriteImage(Lib, image, InstallationCandidates(), request, [](std::string& reason) {
        reason = "журнал недоступен";
        return false;
      });
  EXPECT_EQ(refused[0].Outcome, BlockOutcome::Refused);
  EXPECT_EQ(refused[0].Reason, "журнал недоступен");
  EXPECT_EQ(CountSince(mark, cmd::Write), 0);
}

}  // namespace
}  // namespace tarvik::test
