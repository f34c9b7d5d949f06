#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/HelpPath.h"
#include "support/TempDir.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// An installation tree: <root>/bin holds the program, <root>/share/tarvik the shared files.
class Installation {
 public:
  explicit Installation(const std::string& rootName)
      : root_(FromUtf8(temp_.Path()) / FromUtf8(rootName)) {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "share" / "tarvik");
  }
  void Put(const fs::path& file) { std::ofstream(file) << "{\\rtf1 help}"; }
  fs::path Bin() const { return root_ / "bin"; }
  fs::path Own() const { return Bin() / "HELP.rtf"; }
  // Where the build installs the shared files: share/tarvik on Linux, the program's own
  // folder on Windows (where both cases are then one file).
  fs::path Shared() const {
    return (Bin() / FromUtf8(TARVIK_DATA_FROM_BIN) / "HELP.rtf").lexically_normal();
  }

 private:
  test::TempDir temp_;  // removed with the tree
  fs::path root_;
};

struct Case {
  const char* Name;
  const char* Root;
  bool Own, Shared;
  bool WantShared;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class HelpPathTest : public ::testing::TestWithParam<Case> {};

TEST_P(HelpPathTest, OwnFolderFirstThenTheInstalledShareFolder) {
  const Case& c = GetParam();
  Installation inst(c.Root);
  if (c.Own) inst.Put(inst.Own());
  if (c.Shared) inst.Put(inst.Shared());
  const std::string got = HelpFilePath(ToUtf8(inst.Bin()));
  const fs::path want = c.WantShared ? inst.Shared() : inst.Own();
  EXPECT_EQ(got, ToUtf8(want));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HelpPathTest,
    ::testing::Values(Case{"OwnFolderOnly", "usr", true, false, false},
                      Case{"InstalledOnly", "usr", false, true, true},
                      Case{"BothTheOwnWins", "usr", true, true, false},
                      // The page then shows "Not found HELP.rtf", naming no folder.
                      Case{"NeitherNamesTheOwn", "usr", false, false, false},
                      Case{"InstalledUnderCyrillicFolder", "Программы", false, true, true}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace tarvik::app
