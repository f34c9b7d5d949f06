// tarvik read, diff and write against tarvik-reader-sim: a damaged programming card
// restored from its saved image and loaded again, and trailers that are refused with the
// card left as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Result = tarvik::test::CommandResult;

// Each test gets its own folder, key file and simulated reader with a fresh card. Every command is
// a separate process, so one command's effect reaches the next only through the card and the files
// in the folder. The simulator is declared after the folder and is therefore destroyed before it.
class ImageCli : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "ports");
    std::string error;
    ASSERT_TRUE(
        sim.Start({"--com", "7", "--ports-dir", dir / "ports", "--card", "fresh-1k"}, error))
        << error;
    // The keys go in on standard input, in three notations: spaces, colons and no separators. A
    // failed assertion here keeps the test body from running.
    ASSERT_EQ(Tarvik({"keys", "set", "programming"}, "50 52 4f 47 31 32\n").Status, 0) << all;
    ASSERT_EQ(Tarvik({"keys", "set", "d"}, "D0:0D:D1:1D:D2:2D\n").Status, 0) << all;
    ASSERT_EQ(Tarvik({"keys", "set", "system"}, "A1B2C3D4E5F6\n").Status, 0) << all;
  }
  // Runs one command and appends its output to the running transcript, which the first test
  // searches at its end for leaked keys. The register variable is passed only while a path is set.
  Result Tarvik(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::pair<std::string, std::string>> env = {{"TARVIK_PORTS_DIR", dir / "ports"},
                                                            {"TARVIK_KEYS_FILE", dir / "keys"}};
    if (!journal.empty()) env.emplace_back("TARVIK_JOURNAL", journal);
    Result r = tarvik::test::RunProgram(tarvik::test::BinPath("src/cli/tarvik"), args, input, env);
    all += r.Output;
    return r;
  }
  // Takes the card's bytes from the simulator itself, so comparisons don't depend on the read
  // command under test. The reply is awaited before the file is opened, and each call overwrites
  // the previous save.
  std::vector<uint8_t> Memory() {
    const std::string path = dir / "sim.bin";
    EXPECT_EQ(sim.Ask("save " + path), "ok saved " + path);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string Path(const char* name) const { return dir / name; }
  // The .eml file with one line (block) replaced.
  void EditEml(const char* from, const char* to, int block, const std::string& hex) {
    // Lines count from 0, so line n is block n. A number past the end gives an unchanged copy.
    std::ifstream in(Path(from));
    std::ostringstream out;
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) out << (n == block ? hex : line) << "\n";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next command reads it.
    std::ofstream(Path(to)) << out.str();
  }
  // What program-card load says the settings are (from "key:" on).
  std::string Loaded() {
    const Result load = Tarvik({"program-card", "load"});
    EXPECT_EQ(load.Status, 0) << load.Output;
    // Without a "key: " line the whole output is returned, so a failed comparison shows what was
    // printed instead.
    const size_t at = load.Output.find("key: ");
    return at == std::string::npos ? load.Output : load.Output.substr(at);
  }

  tarvik::test::TempDir dir;
  tarvik::test::SimProcess sim;
  std::string all;
  std::string journal;  // the register the commands keep; none when empty
};

TEST_F(ImageCli, ADamagedProgrammingCardIsRestoredFromItsImageAndLoadsTheSameSettings) {
  ASSERT_EQ(Tarvik({"program-card", "write", "--work-sector", "5", "--facility", "300", "--code",
                    "258", "--mask", "01.02.03.04.05.06.07.08"})
                .Status,
            0)
      << all;
  // The settings and the raw memory are both kept as baselines: the restored card has to match
  // each of them.
  const std::string settings = Loaded();
  ASSERT_NE(settings.find("template code: 258"), std::string::npos) << settings;
  const std::vector<uint8_t> made = Memory();

  const Result read = Tarvik({"read", "--out", Path("card.json")});
  ASSERT_EQ(read.Status, 0) << read.Output;
  EXPECT_NE(read.Output.find("sector 1: программирования A\n"), std::string::npos) << read.Output;
  EXPECT_NE(read.Output.find("sector 0: транспортный A\n"), std::string::npos) << read.Output;
  EXPECT_NE(read.Output.find("kind: Карта программирования: ячейка 0, сектор 5"), std::string::npos)
      << read.Output;
  ASSERT_EQ(Tarvik({"read", "--out", Path("card.eml"), "--with-keys"}).Status, 0) << all;
  // The two images count as equal although only one carries the trailer keys. Diff exits with 0
  // for equal, 1 for different and 2 for a file it can't read.
  EXPECT_EQ(Tarvik({"diff", Path("card.json"), Path("card.eml")}).Status, 0) << all;

  // Block 5 overwritten on the card, through an image of its own.
  EditEml("card.eml", "damaged.eml", 5, std::string(32, 'E'));
  const Result damage = Tarvik({"write", Path("damaged.eml"), "--sectors", "1"});
  ASSERT_EQ(damage.Status, 0) << damage.Output;
  EXPECT_NE(damage.Output.find("block 5 (sector 1): записан\n"), std::string::npos)
      << damage.Output;
  EXPECT_NE(Memory(), made);
  // The load must still exit with 0, which the helper checks, but it no longer yields the template
  // code.
  EXPECT_EQ(Loaded().find("template code: 258"), std::string::npos);

  const Result differs = Tarvik({"diff", Path("card.json"), "card"});
  EXPECT_EQ(differs.Status, 1) << differs.Output;
  // Lines of the first argument are marked "-" and those of the second "+". The mask given to
  // program-card write shows up here as the start of block 5.
  EXPECT_NE(differs.Output.find("block 5 (sector 1):\n  - 0102030405060708"), std::string::npos)
      << differs.Output;
  EXPECT_NE(differs.Output.find("  + EEEEEEEE"), std::string::npos) << differs.Output;

  // Set just for the restore and the listing after it, so the earlier damaging write is not in
  // this register.
  journal = Path("journal.sqlite3");
  const Result restore = Tarvik({"write", Path("card.json"), "--sectors", "1"});
  EXPECT_EQ(restore.Status, 0) << restore.Output;
  EXPECT_NE(restore.Output.find("block 5 (sector 1): записан\n"), std::string::npos)
      << restore.Output;
  // The whole memory is compared, so this also shows that the trailer's keys survived a restore
  // from an image saved without them.
  EXPECT_EQ(Memory(), made);
  // The register keeps the image write as it keeps the other writing jobs.
  const Result recorded = Tarvik({"journal", "list"});
  EXPECT_NE(recorded.Output.find("  write-image  "), std::string::npos) << recorded.Output;
  // Three blocks are the data blocks 4, 5 and 6. Trailer 7 is not counted, as --trailers was not
  // given.
  EXPECT_NE(recorded.Output.find("записано 3, отказано 0, ошибок 0"), std::string::npos)
      << recorded.Output;
  journal.clear();
  EXPECT_EQ(Tarvik({"diff", "card", Path("card.json")}).Status, 0) << all;
  EXPECT_EQ(Loaded(), settings);

  EXPECT_EQ(Tarvik({"diff", Path("card.json"), Path("missing.eml")}).Status, 2) << all;
  // No trailer key in a file saved without --with-keys (the system key is data in block 4
  // of a programming card), and no key in anything printed.
  std::ifstream json(Path("card.json"));
  const std::string text((std::istreambuf_iterator<char>(json)), {});
  for (const char* key : {"50524F473132", "D00DD11DD22D"})
    EXPECT_EQ(text.find(key), std::string::npos) << key;
  for (const char* key : {"50524F473132", "A1B2C3D4E5F6", "D00DD11DD22D"})
    EXPECT_EQ(all.find(key), std::string::npos) << key;
}

TEST_F(ImageCli, HarmfulTrailersAreRefusedAndTheCardStaysByteForByte) {
  ASSERT_EQ(Tarvik({"read", "--out", Path("fresh.eml"), "--with-keys"}).Status, 0) << all;
  // One baseline serves both cases, since a refused write must leave nothing behind for the next.
  const std::vector<uint8_t> before = Memory();
  struct Case {
    const char* Name;
    std::string Trailer;  // sector 2's trailer line
    const char* Reason;
  };
  // Access bytes FF 0F 80 contradict themselves: the inverted C3 nibble F means C3 = 0, while the
  // plain C3 nibble is 8. FF 0F 00 is consistent, but gives the trailer condition 000, under which
  // the access bits can never be written again.
  const Case cases[] = {
      {"copies do not match", "FFFFFFFFFFFFFF0F8069FFFFFFFFFFFF", "противоречивы"},
      {"access bits frozen", "FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF", "--i-know"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Block 11 is the trailer of sector 2 (blocks 8 to 11). Each case starts again from the fresh
    // image, so the edits don't add up.
    EditEml("fresh.eml", "bad.eml", 11, c.Trailer);
    const Result write = Tarvik({"write", Path("bad.eml"), "--sectors", "2", "--trailers"});
    EXPECT_EQ(write.Status, 1) << write.Output;
    EXPECT_NE(write.Output.find("block 11 (sector 2): отказ: "), std::string::npos) << write.Output;
    EXPECT_NE(write.Output.find(c.Reason), std::string::npos) << write.Output;
    EXPECT_EQ(Memory(), before);
  }
}

}  // namespace
