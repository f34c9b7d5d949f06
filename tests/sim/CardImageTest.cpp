// Card images: raw and .eml round trips through real files, and refusals that say where.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/CardImage.h"

namespace tarvik::sim {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Feeds card images to ParseCardImage from memory and to SaveCardImage and LoadCardImage through
// real files, checking both the bytes that come out and the words of a refusal. The parse tests
// build their input with small string helpers and run tables of cases, each traced by name so that
// a failure tells its row. The file tests share a directory that the fixture creates before the
// test and deletes after it.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The last line gets its ending too: 64 lines of 32 digits come to 64 * 33 = 2112 characters. A
// case without a final newline has to append its last line itself.
std::string Lines(int count, const std::string& line, const std::string& eol = "\n") {
  std::string s;
  for (int i = 0; i < count; ++i) s += line + eol;
  return s;
}

class CardImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("card-image-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST(CardImageParse, AcceptsRawDumpsAndTolerantText) {
  const std::string line = "0123456789abcdefABCDEF0123456789";
  struct Case {
    const char* name;
    Bytes content;
    size_t size;
  };
  const Case cases[] = {
      {"raw 1K", Bytes(1024, 0xFD), 1024},
      {"raw 4K", Bytes(4096, 0x00), 4096},
      {"text 1K", Text(Lines(64, line)), 1024},
      {"text 4K, CRLF", Text(Lines(256, line, "\r\n")), 4096},
      {"no newline at the end", Text(Lines(63, line) + line), 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes memory;
    std::string error;
    ASSERT_TRUE(ParseCardImage(c.content, memory, error)) << error;
    ASSERT_EQ(memory.size(), c.size);
    // Text is longer than the memory it describes (2112 characters for 1024 bytes), so a size
    // difference picks out the text rows, which all begin with the same decoded line.
    if (c.content.size() != c.size) {
      EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 16),
                (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 0x01, 0x23,
                       0x45, 0x67, 0x89}));
    }
  }
}

TEST(CardImageParse, RefusesWithTheLineAtFault) {
  const std::string good = std::string(32, 'f');
  struct Case {
    const char* name;
    std::string content;
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"empty", "", "empty"},
      {"bad digit", Lines(5, good) + "0123456789abcdeg0123456789abcdef\n" + Lines(58, good),
       "line 6"},
      {"short line", Lines(2, good) + "00\n" + Lines(61, good), "line 3"},
      {"blank line inside", Lines(10, good) + "\n" + Lines(54, good), "line 11"},
      {"two newlines at the end", Lines(64, good) + "\n", "line 65"},
      {"spaces", Lines(63, good) + "00 11 22 33 44 55 66 77 88 99 aa\n", "line 64"},
      {"wrong block count", Lines(65, good), "64 or 256"},
      {"raw of the wrong size", std::string(1000, '\0'), "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes memory{1, 2, 3};
    std::string error;
    EXPECT_FALSE(ParseCardImage(Text(c.content), memory, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(memory, (Bytes{1, 2, 3}));  // untouched
  }
}

TEST_F(CardImageFiles, RoundTripsByExtension) {
  Bytes memory(4096);
  // The product wraps at 256 (37 * 7 = 259 is stored as 3), and 16 neighbouring blocks all differ,
  // so swapped blocks among them would show.
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7);
  for (const char* name : {"card.eml", "card.bin", "card.mfd"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    std::string error;
    ASSERT_TRUE(SaveCardImage(path, memory, error)) << error;
    // In text, each of the 256 blocks takes 32 digits and a newline, 8448 bytes in all.
    EXPECT_EQ(fs::file_size(path), std::string(name).ends_with(".eml") ? 256u * 33 : 4096u);
    Bytes loaded;
    ASSERT_TRUE(LoadCardImage(path, loaded, error)) << error;
    EXPECT_EQ(loaded, memory);
  }
  // Nothing but the images is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(CardImageFiles, FailuresLeaveTheOldImageAndSayWhy) {
  const std::string path = (dir / "card.bin").string();
  std::string error;
  ASSERT_TRUE(SaveCardImage(path, Bytes(1024, 0x11), error));
  // Same path as the good image: the load further down proves that this refusal did not truncate
  // or replace it.
  EXPECT_FALSE(SaveCardImage(path, Bytes(100, 0), error));
  EXPECT_NE(error.find("1024 or 4096"), std::string::npos) << error;
  EXPECT_FALSE(SaveCardImage((dir / "missing" / "card.bin").string(), Bytes(1024, 0), error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;

  Bytes loaded;
  ASSERT_TRUE(LoadCardImage(path, loaded, error));
  EXPECT_EQ(loaded, Bytes(1024, 0x11));
  EXPECT_FALSE(LoadCardImage((dir / "nope.eml").string(), loaded, error));
  EXPECT_NE(error.find("nope.eml"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvik::sim
