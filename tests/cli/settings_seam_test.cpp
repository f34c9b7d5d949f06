// A card the command line makes from its options is the card the window makes from the same
// JobSettings, and the one a job started from those settings (a profile) makes: the options
// are only another way of writing the settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/Jobs.h"
#include "config/JobSettings.h"
#include "support/WindowFixture.h"

namespace tarvik {
namespace {

struct Case {
  std::vector<std::string> Args;
  std::string Settings;  // key=value text
  int64_t Code;
};

const Case Cases[] = {
    {{"--key", "A1.B2.C3.D4.E5.F6", "--work-sector", "3", "--mode", "4", "--wiegand-length", "30",
      "--left-parity", "--right-inverted", "--facility", "12", "--code", "345", "--mask",
      "00.00.00.00.00.00.01.00"},
     "key=A1.B2.C3.D4.E5.F6\nwork-sector=3\nmode=special\nwiegand-length=30\nleft-parity=yes\n"
     "right-inverted=yes\nfacility=12\nmask=00.00.00.00.00.00.01.00\n",
     345},
    {{"--key", "A1.B2.C3.D4.E5.F6", "--work-sector", "5", "--format", "2", "--facility", "-7",
      "--code", "65535", "--no-increment", "--mifare-plus"},
     "key=A1.B2.C3.D4.E5.F6\nwork-sector=5\nformat=2\nfacility=-7\nincrement=no\nmifare-plus=yes\n",
     65535},
    {{"--key", "A1.B2.C3.D4.E5.F6", "--mode", "1", "--strip-manufacturer"},
     "key=A1.B2.C3.D4.E5.F6\nmode=uid-on-auth-success\nstrip-manufacturer=yes\nincrement=no\n",
     0},
};

// Runs create as the command line does over the window's simulated reader.
std::vector<uint8_t> CommandLineCard(const cli::JobOptions& options,
                                     std::vector<std::string>& out) {
  // On the heap: the simulated reader is too big for a test's stack.
  auto sim = std::make_unique<test::SimWindow>();
  sim->PlaceFresh1K();
  const int status = cli::RunCardJobOn(
      sim->Lib, sim->Window.Installation, options, [](TMainWindow& w) { w.Button15Click(); }, {},
      [&out](const std::string& line) { out.push_back(line); });
  EXPECT_EQ(status, cli::ExitOk);
  return sim->Memory();
}

TEST(SettingsSeam, OptionsAndTheSameJobSettingsMakeTheSameCard) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Settings);
    JobSettings settings;
    std::string error;
    ASSERT_TRUE(ParseSettingsText(c.Settings, settings, error)) << error;
    settings.Code = c.Code;

    auto window = std::make_unique<test::SimWindow>();
    window->PlaceFresh1K();
    const std::vector<uint8_t> before = window->Memory();
    window->Window.ShowSettings(settings);
    window->Window.Button15Click();
    const std::vector<uint8_t> byWindow = window->Memory();
    EXPECT_NE(byWindow, before) << "the window wrote nothing";

    cli::JobOptions options;
    options.Traits = cli::JobTraits{.Writes = true, .Create = true};
    ASSERT_TRUE(cli::ParseJobOptions(c.Args, options, error)) << error;
    // A negative facility is cut by the width: the window's recorder agreed, so does --yes.
    options.Yes = true;
    std::vector<std::string> out;
    EXPECT_EQ(CommandLineCard(options, out), byWindow);

    cli::JobOptions profile;
    profile.Traits = options.Traits;
    profile.Settings = settings;
    profile.Yes = true;
    std::vector<std::string> profileOut;
    EXPECT_EQ(CommandLineCard(profile, profileOut), byWindow);
    EXPECT_EQ(profileOut, out);
  }
}

}  // namespace
}  // namespace tarvik
