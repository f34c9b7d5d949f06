// The card jobs of the command line, the real program over a real pseudo-terminal, with
// the card image the simulator saves after every write checked byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/CardImage.h"
#include "sim/MifareCard.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

using test::RunTarvik;
using test::SimProcess;
using test::TempDir;

// The simulator is started with the same four bytes as text, "1A2B3C4D", so the expected image
// built from Uid agrees with the simulated card from block 0 on. Change both together.
const std::vector<uint8_t> Uid{0x1A, 0x2B, 0x3C, 0x4D};
// Shared by the create, check, dump and delete runs below, which must agree on key and sector to
// find the same card contents. On a 1K card sector 3 is blocks 12 to 15: the number goes to block
// 12, the keys to the trailer, block 15.
const char* const Settings = "--key A1.B2.C3.D4.E5.F6 --work-sector 3 --format 1";

// Returns a value, so it can only use EXPECT: gtest's ASSERT macros need a function returning
// void. After a failed load the caller's comparison still runs, on whatever memory holds.
std::vector<uint8_t> Image(const std::string& path) {
  std::vector<uint8_t> memory;
  std::string error;
  EXPECT_TRUE(sim::LoadCardImage(path, memory, error)) << error;
  return memory;
}

// Blocks are 16 bytes and lie one after another in the image, so block 12 starts at byte 192. A
// wrong length ends only this helper, leaving memory as it was; the test that called it goes on.
void Put(std::vector<uint8_t>& memory, int block, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(bytes.size(), 16u);
  std::memcpy(memory.data() + 16 * block, bytes.data(), 16);
}

// The four jobs run in order on one simulated card, each starting from what the one before left.
// The expected image is carried along and changed only where a job should write, so a stray write
// to another block shows up as a difference.
TEST(CardJobs, CreateCheckDumpDeleteOverAPseudoTerminal) {
  TempDir dir;
  const std::string image = dir.Path() + "/card.eml";
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--com", "2", "--ports-dir", dir.Path(), "--card", "fresh-1k", "--uid",
                         "1A2B3C4D", "--save", image},
                        error))
      << error;
  // The starting point is the simulator's own model of a fresh card with the same UID, so the
  // later Put calls need to name only the blocks that change.
  std::vector<uint8_t> expected = sim::MifareCard::Fresh1K(Uid).Memory;

  // Create: the work sector gets the system key, the number block facility 12, code 345.
  auto r = RunTarvik(dir.Path(), std::string("create ") + Settings + " --facility 12 --code 345");
  EXPECT_EQ(r.Status, 0) << r.Output;
  // The whole output is compared, so the order of lines counts too. The card lines show two
  // passes: the fresh card is found clean, then after the write it is found again and reads back
  // as 12:345. The controller lines are one number in several forms: 12 is 0x0C and 345 is 0x0159,
  // giving 0x0C0159, or 12 * 65536 + 345 = 786777. The frame is that value shifted left by one,
  // 0x01802B2, as both parity bits are 0 here.
  EXPECT_EQ(r.Output,
            "tarvik: warning: a key on the command line can be seen by every user of this "
            "computer; keep it in the keys file (tarvik keys set system) or give --key -\n"
            "reader: Reader 00.01.e2.40 at COM2\n"
            "card: Нет карты\n"
            "card: Unknown card\n"
            "card: Clean card\n"
            "card: Нет карты\n"
            "card: Unknown card\n"
            "card: Рабочая карта\n"
            "card: Рабочая карта 12:345\n"
            "info: OK\n"
            "facility: 12\n"
            "code: 345\n"
            "mask: 00.00.00.00.00.00.00.00\n"
            "number: 012/00345\n"
            "controller interface: Wiegand 26\n"
            "controller split: 012,00345\n"
            "controller hex: 0x0C0159\n"
            "controller decimal: 786777\n"
            "controller frame: 0x01802B2\n"
            "next code: 346\n"
            "counter: 1\n");
  // Facility 12 as one byte, 0x0C, then code 345 as two bytes, high byte first: 0x01, 0x59. The
  // other bytes stay zero.
  Put(expected, 12, {0x0C, 0x01, 0x59, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The trailer holds the system key twice, as key A in bytes 0 to 5 and as key B in bytes 10 to
  // 15, with the access bytes FF 07 80 and one more byte between them.
  Put(expected, 15,
      {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xFF, 0x07, 0x80, 0xDD, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5,
       0xF6});
  EXPECT_EQ(Image(image), expected);

  // Check reads it back and changes nothing; --json gives the same as one object.
  r = RunTarvik(dir.Path(), std::string("check --json ") + Settings);
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("{\"type\":\"card\",\"text\":\"Рабочая карта 12:345\"}"),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("\"number\":\"012/00345\",\"controller_interface\":\"Wiegand 26\","
                          "\"controller_split\":\"012,00345\",\"controller_hex\":\"0x0C0159\","
                          "\"controller_decimal\":\"786777\",\"controller_frame\":\"0x01802B2\""),
            std::string::npos)
      << r.Output;
  // The exit status is the last member of the JSON object, and one newline ends the output.
  EXPECT_TRUE(r.Output.ends_with(",\"status\":0}\n")) << r.Output;
  // The expected image was not touched since create, so this fails if check wrote anything to the
  // card.
  EXPECT_EQ(Image(image), expected);

  // Dump: the report after the status lines, the work sector named.
  r = RunTarvik(dir.Path(), std::string("dump ") + Settings);
  EXPECT_EQ(r.Status, 0) << r.Output;
  // The leading newline ties the heading to the start of a line, and sector 0 must follow it
  // directly. Sector 0 still has the transport key because create changed only sector 3.
  EXPECT_NE(
      r.Output.find("\nFound Mifare Standard 4-byte UID card 1A2B3C4D\n*  0: Transport Key\n"),
      std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("\n*  3: Рабочая карта\n"), std::string::npos) << r.Output;
  EXPECT_TRUE(r.Output.ends_with("* 15: Transport Key\n== End reading ==\n")) << r.Output;

  // Delete: number block zeroed, the withdrawn trailer; the card is clean again.
  r = RunTarvik(dir.Path(), std::string("delete ") + Settings);
  EXPECT_EQ(r.Status, 0) << r.Output;
  // "OK" once the card reads back clean; the number it held is labelled as withdrawn, so a
  // script does not take it for the card's present number.
  EXPECT_TRUE(
      r.Output.ends_with("card: Clean card\ninfo: OK\nwithdrawn facility: 12\n"
                         "withdrawn code: 345\nwithdrawn mask: 00.00.00.00.00.00.00.00\n"
                         "withdrawn number: 012/00345\nwithdrawn controller interface: Wiegand "
                         "26\nwithdrawn controller split: 012,00345\nwithdrawn controller hex: "
                         "0x0C0159\nwithdrawn controller decimal: 786777\nwithdrawn controller "
                         "frame: 0x01802B2\n"))
      << r.Output;
  // The withdrawn lines do contain "facility:", but never right after a newline, so this search
  // finds only an unlabelled line.
  EXPECT_EQ(r.Output.find("\nfacility:"), std::string::npos) << r.Output;
  // Delete does not put back a saved copy of the fresh card. It writes a zero number block and a
  // trailer of its own, with key A all FF and key B all zero, so both blocks are spelled out here.
  Put(expected, 12, std::vector<uint8_t>(16, 0));
  Put(expected, 15, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x80, 0x00, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Image(image), expected);
}

// The ports directory is empty, so a job that got past its options would look for a reader and
// exit with 3, as in NoReaderExitsWith3. Status 2 without a "reader:" line shows that it stopped
// while reading the options.
TEST(CardJobs, BadOptionValuesAreUsageErrorsBeforeAnyReaderIsSought) {
  TempDir dir;
  // Numbers sit just past a limit or well over it: sector 40 where 39 is the last, code 70000 over
  // 65535, a mask of nine bytes where eight fit. The text is only part of the message, so wording
  // around it may change.
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"create --work-sector 40", "--work-sector: '40' is not a whole number from 0 to 39"},
      {"create --code 70000", "--code: '70000' is not a whole number from 0 to 65535"},
      {"create --format 7", "--format: '7' is not a whole number from 0 to 6"},
      {"create --format wiegand", "--format: 'wiegand' is not a whole number"},
      {"check --mode", "--mode needs a value"},
      {"delete --colour red", "unknown option --colour"},
      {"create --left-parity", "the parity options go with --wiegand-length"},
      {"create --format 1 --wiegand-length 26", "exclude each other"},
      {"dump extra", "unexpected argument 'extra'"},
      {"create --mask 00.00.zz", "--mask: '00.00.zz' is not up to eight hex bytes"},
      {"create --mask 1.2.3.4.5.6.7.8.9", "is not up to eight hex bytes"},
      {"create --mask ''", "is not up to eight hex bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunTarvik(dir.Path(), c.args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Output.find(c.says), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("reader:"), std::string::npos) << r.Output;
  }
}

// The directory holds no ports, so status 0 also shows that help needs no reader. The Wiegand
// option must be listed for all four jobs, including those that only read the card.
TEST(CardJobs, HelpDescribesTheOptions) {
  TempDir dir;
  for (const char* job : {"check", "create", "delete", "dump"}) {
    const auto r = RunTarvik(dir.Path(), std::string(job) + " --help");
    EXPECT_EQ(r.Status, 0) << r.Output;
    EXPECT_TRUE(r.Output.starts_with(std::string("usage: tarvik ") + job)) << r.Output;
    EXPECT_NE(r.Output.find("--wiegand-length N"), std::string::npos) << r.Output;
  }
}

TEST(CardJobs, NoReaderExitsWith3) {
  TempDir dir;
  const auto r = RunTarvik(dir.Path(), "check");
  EXPECT_EQ(r.Status, 3);
  EXPECT_TRUE(r.Output.ends_with("reader: No reader\nerror: Считыватель не найден\n")) << r.Output;
}

// Where the search ended is always told; each port it tried only with --verbose.
TEST(CardJobs, TheSearchsPortsArePrintedOnlyWhenAskedFor) {
  TempDir dir;
  const struct {
    const char* args;
    // Exact number of search lines expected. With --verbose it is the 255 ports plus one repeat of
    // COM1, so a change to the port range or to the restart changes 256.
    size_t searchLines;
  } cases[] = {
      {"check", 0},
      {"create --key A1.B2.C3.D4.E5.F6", 0},
      {"--verbose check", 256},  // COM1 twice (the restart), COM2..COM255
      {"--verbose delete --key A1.B2.C3.D4.E5.F6", 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunTarvik(dir.Path(), c.args);
    EXPECT_EQ(r.Status, 3);
    size_t searchLines = 0;
    // Each hit moves the start one character on, so the next find cannot return the same line
    // again. The loop stops on npos before the increment runs.
    for (size_t at = 0;
         (at = r.Output.find("reader: Search reader at COM", at)) != std::string::npos; ++at)
      ++searchLines;
    EXPECT_EQ(searchLines, c.searchLines) << r.Output;
    // The ending is the same with and without --verbose: the option adds the lines of the search
    // but takes nothing from the result.
    EXPECT_TRUE(r.Output.ends_with("reader: No reader\nerror: Считыватель не найден\n"))
        << r.Output;
  }
}

}  // namespace
}  // namespace tarvik
