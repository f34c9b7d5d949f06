// Start-up: the help file from a real folder, the first search for the reader, and the
// status bar's two panels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class HelpFile : public testing::Test {
 protected:
  HelpFile() {
    dir_ = fs::temp_directory_path() /
           ("tarvik-help-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~HelpFile() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / fs::path(std::u8string(name.begin(), name.end()));
    std::ofstream(p, std::ios::binary) << content;
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  SimWindow w;
  fs::path dir_;
};

TEST_F(HelpFile, LoadsTheFileAsItStands) {
  const std::string rtf = "{\\rtf1\\ansi Справка\\par}";
  // A folder with Cyrillic letters in its name, as operators' folders often have.
  w.Window.LoadHelp(Write("Справка-HELP.rtf", rtf));
  EXPECT_EQ(w.Window.RichEdit1.RichText, rtf);
  EXPECT_TRUE(w.Window.RichEdit1.Lines.empty());
}

TEST_F(HelpFile, AnythingUnreadableKeepsTheDesignTimeLine) {
  Write("empty.rtf", "");
  fs::create_directories(dir_ / "folder.rtf");
  for (const std::string& path :
       {Path("missing.rtf"), Path("empty.rtf"), Path("folder.rtf"), std::string()}) {
    SCOPED_TRACE(path);
    w.Window.LoadHelp(path);
    EXPECT_EQ(w.Window.RichEdit1.RichText, "");
    EXPECT_EQ(w.Window.RichEdit1.Lines, Lines{"Not found HELP.rtf"});
  }
}

TEST(WindowStart, FindsTheReaderAndShowsItInPanelZero) {
  SimWindow w;  // starts on COM1 with the reader there
  EXPECT_EQ(w.Lib.StatusWindow, &w.Window);
  EXPECT_TRUE(w.Lib.PortIsOpen());
  const Lines texts = w.Op.PanelTexts(0);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Search reader at COM1");
  EXPECT_EQ(w.Window.StatusPanels[0].Text, texts.back());
  EXPECT_NE(texts.back().find("at COM1"), std::string::npos) << texts.back();
  // Every link text was repainted at once.
  EXPECT_EQ(w.Op.Repaints, static_cast<int>(texts.size()));
}

TEST(WindowStart, NoReaderIsNotAnError) {
  ManualTicks clock;
  sim::SimBus bus;
  sim::SimPort port(bus, clock);
  TZuvarLib lib(port, clock);
  RecordingOperator op;
  {
    TMainWindow window(lib, op);
    window.Start("");
    EXPECT_EQ(window.StatusPanels[0].Text, "No reader");
    EXPECT_TRUE(op.Messages.empty());
  }
  // A closed window no longer receives the link's texts.
  EXPECT_EQ(lib.StatusWindow, nullptr);
}

TEST_F(WindowTest, PanelOneTellsTheOperatorOfEveryChange) {
  Op.Clear();
  Window.SetPanelText(1, "Clean card");
  Window.SetPanelText(5, "nowhere");
  EXPECT_EQ(Window.StatusPanels[1].Text, "Clean card");
  EXPECT_EQ(Op.Panels, (std::vector<std::pair<int, std::string>>{{1, "Clean card"}}));
  EXPECT_EQ(Op.Repaints, 0);
}

}  // namespace
}  // namespace tarvik::test
