// The settings in force from real files in a site folder and a user folder of the test's
// own, and the environment over both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "site/IniText.h"
#include "site/SiteSettings.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik::test {
namespace {

using site::Source;

// A site folder and a user folder of the test's own, and none of the variables that
// override them; the process's own values come back afterwards.
class SiteFiles : public ::testing::Test {
 protected:
  static constexpr const char* Variables[] = {"TARVIK_TEST_SITE_DIR", "XDG_CONFIG_HOME", "APPDATA",
                                              "TARVIK_JOURNAL", "TARVIK_PORTS_DIR"};
  void SetUp() override {
    for (const char* v : Variables) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
      UnsetEnv(v);
    }
    std::filesystem::create_directories(dir_ / "site");
    std::filesystem::create_directories(dir_ / "user/tarvik");
    SetEnv("TARVIK_TEST_SITE_DIR", dir_ / "site");
#ifdef _WIN32
    SetEnv("APPDATA", dir_ / "user");
#else
    SetEnv("XDG_CONFIG_HOME", dir_ / "user");
    ::chmod((dir_ / "site").c_str(), 0755);
#endif
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) value ? SetEnv(name, *value) : UnsetEnv(name);
  }
  std::string SiteFile() const { return dir_ / "site/tarvik.conf"; }
  std::string UserFile() const { return dir_ / "user/tarvik/tarvik.conf"; }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
#ifndef _WIN32
    ::chmod(path.c_str(), 0644);
#endif
  }
  // Every problem, one a line, for failure messages and searches.
  static std::string Problems(const site::Settings& s) {
    std::string all;
    for (const std::string& p : s.Problems) all += p + "\n";
    return all;
  }

  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SiteFiles, UserOverSiteAndEnvironmentOverBoth) {
  const std::string siteDb = dir_ / "site.sqlite3", userDb = dir_ / "user.sqlite3",
                    envDb = dir_ / "env.sqlite3", sitePorts = dir_ / "ports";
  struct Case {
    const char* Name;
    std::string Site, User, Env;
    std::string Location;
    Source From;
    int Line;
  } cases[] = {
      {"nothing", "", "", "", "", Source::Default, 0},
      {"site only, flat", "# the site\nregister.location = " + siteDb + "\n", "", "", siteDb,
       Source::SiteFile, 2},
      {"site only, in a section",
       "[profile]\ndefault=склад\n[register]\n  location=" + siteDb + "\r\n", "", "", siteDb,
       Source::SiteFile, 4},
      {"user over site", "register.location = " + siteDb + "\n",
       "\n\nregister.location = " + userDb + "\n", "", userDb, Source::UserFile, 3},
      {"environment over both", "register.location = " + siteDb + "\n",
       "register.location = " + userDb + "\n", envDb, envDb, Source::Environment, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(SiteFile());
    std::filesystem::remove(UserFile());
    if (!c.Site.empty()) Write(SiteFile(), c.Site);
    if (!c.User.empty()) Write(UserFile(), c.User);
    c.Env.empty() ? UnsetEnv("TARVIK_JOURNAL") : SetEnv("TARVIK_JOURNAL", c.Env);

    const site::Settings s = site::LoadSettings();
    EXPECT_EQ(Problems(s), "");
    EXPECT_EQ(s.SiteFile, SiteFile());
    EXPECT_EQ(s.UserFile, UserFile());
    const site::Value v = s.Get("register.location");
    EXPECT_EQ(v.Set, !c.Location.empty());
    EXPECT_EQ(v.Text, c.Location);
    EXPECT_EQ(v.From, c.From);
    EXPECT_EQ(v.Line, c.Line);
    EXPECT_EQ(v.File, c.From == Source::SiteFile   ? SiteFile()
                      : c.From == Source::UserFile ? UserFile()
                                                   : "");
  }
  UnsetEnv("TARVIK_JOURNAL");

  // Each key on its own: the user's profile over the site's, the site's ports folder kept,
  // and an empty TARVIK_PORTS_DIR counting as unset.
  Write(SiteFile(), "ports.dir = " + sitePorts + "\nprofile.default = склад\n");
  Write(UserFile(), "[profile]\ndefault = приёмная\n");
  SetEnv("TARVIK_PORTS_DIR", "");
  site::Settings s = site::LoadSettings();
  EXPECT_EQ(s.Get("profile.default").Text, "приёмная");
  EXPECT_FALSE(s.Get("register.location").Set);
#ifndef _WIN32
  EXPECT_EQ(s.Get("ports.dir").Text, sitePorts);
  EXPECT_EQ(s.Get("ports.dir").From, Source::SiteFile);
  SetEnv("TARVIK_PORTS_DIR", dir_ / "env-ports");
  EXPECT_EQ(site::LoadSettings().Get("ports.dir").Text, dir_ / "env-ports");
#else
  // Windows opens COMn itself: a ports folder in the file is an unknown key.
  EXPECT_NE(Problems(s).find("ports.dir"), std::string::npos);
#endif
}

// A file with a bad line is named with the line and left out whole; the other file counts.
// An unknown key or an unusable value is left out alone, with the file and line named.
TEST_F(SiteFiles, ProblemsNameFileAndLineAndTheOtherSourcesStillCount) {
  const std::string siteDb = dir_ / "site.sqlite3";
  Write(SiteFile(), "register.location = " + siteDb + "\nprofile.default = склад\n");
  Write(UserFile(), "profile.default = приёмная\n# fine so far\nthis line means nothing\n");
  site::Settings s = site::LoadSettings();
  ASSERT_EQ(s.Problems.size(), 1u) << Problems(s);
  EXPECT_NE(s.Problems[0].find(UserFile() + ", строка 3: непонятная строка"), std::string::npos)
      << s.Problems[0];
  EXPECT_EQ(s.Get("register.location").Text, siteDb);
  EXPECT_EQ(s.Get("profile.default").Text, "склад");  // not the bad file's

  struct Case {
    const char* Name;
    std::string User;
    std::string Problem;  // found in the only problem
    bool UserProfileCounts;
  } cases[] = {
      {"two values for one key", "profile.default = a\n[profile]\ndefault = b\n",
       ", строка 3: profile.default задан дважды (также в строке 1)", false},
      {"a key without a value", "profile.default =\n", ", строка 1: у profile.default нет значения",
       false},
      {"a broken section header", "[register\n", ", строка 1: непонятный заголовок раздела", false},
      {"not UTF-8", "profile.default = \xcf\xf0\xe8\xb8\xec\n", ", строка 1: не в UTF-8", false},
      {"an unknown key", "profile.default = приёмная\n\nregister.locaton = /x\n",
       ", строка 3: неизвестный параметр register.locaton пропущен", true},
#ifndef _WIN32
      {"a relative path", "profile.default = приёмная\nports.dir = ports\n",
       ", строка 2: ports.dir не принят: нужен полный путь", true},
#endif
      {"a wait of no seconds", "profile.default = приёмная\nregister.wait = 0\n",
       ", строка 2: register.wait не принят: нужно целое число секунд от 1 до 300", true},
      {"a wait with its unit", "profile.default = приёмная\nregister.wait = 15s\n",
       ", строка 2: register.wait не принят: нужно целое число секунд от 1 до 300", true},
      {"a password in the URI",
       "profile.default = приёмная\nregister.location = "
       "postgresql://clerk:s3cret@db/cards\n",
       ", строка 2: register.location не принят: в настройках не хранят пароль", true},
      {"a password as a parameter",
       "profile.default = приёмная\nregister.location = "
       "postgresql:///cards?host=db&password=s3cret\n",
       ", строка 2: register.location не принят: в настройках не хранят пароль", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Write(UserFile(), c.User);
    s = site::LoadSettings();
    ASSERT_EQ(s.Problems.size(), 1u) << Problems(s);
    EXPECT_NE(s.Problems[0].find(UserFile() + c.Problem), std::string::npos) << s.Problems[0];
    EXPECT_EQ(s.Problems[0].find("s3cret"), std::string::npos);
    EXPECT_EQ(s.Get("register.location").Text, siteDb);
    EXPECT_EQ(s.Get("profile.default").Text, c.UserProfileCounts ? "приёмная" : "склад");
  }
}

#ifndef _WIN32
// The site file decides for every user of the machine: one that others may change is not
// taken. The user's own file is the user's business.
TEST_F(SiteFiles, SiteFileOthersMayChangeIsRefused) {
  const std::string siteDb = dir_ / "site.sqlite3";
  Write(SiteFile(), "register.location = " + siteDb + "\n");
  Write(UserFile(), "profile.default = приёмная\n");
  const std::string site = dir_ / "site";
  struct Case {
    const char* Name;
    mode_t File, Folder;
    std::string Problem;  // empty: taken
  } cases[] = {
      {"0644 in 0755", 0644, 0755, ""},
      {"group may write", 0664, 0755,
       "доступен для записи группе или другим пользователям, поэтому не принят (исправьте: "
       "chmod go-w " +
           SiteFile() + ")"},
      {"others may write", 0646, 0755, "доступен для записи группе"},
      {"the folder is open to the group", 0644, 0775,
       "лежит в папке " + site + ", доступной для записи группе или другим пользователям"},
      {"unreadable", 0000, 0755, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ::chmod(SiteFile().c_str(), c.File);
    ::chmod(site.c_str(), c.Folder);
    ::chmod(UserFile().c_str(), 0666);  // not refused: only the site file is checked so
    const site::Settings s = site::LoadSettings();
    EXPECT_EQ(s.Get("profile.default").Text, "приёмная");
    const bool unreadable = c.File == 0 && ::geteuid() != 0;
    if (c.Problem.empty() && !unreadable) {
      EXPECT_EQ(Problems(s), "");
      EXPECT_EQ(s.Get("register.location").Text, siteDb);
      continue;
    }
    ASSERT_EQ(s.Problems.size(), 1u) << Problems(s);
    EXPECT_EQ(s.Problems[0].rfind("Файл настроек площадки " + SiteFile() + " ", 0), 0u)
        << s.Problems[0];
    if (unreadable) {
      EXPECT_NE(s.Problems[0].find("не удалось открыть"), std::string::npos);
    }
    EXPECT_NE(s.Problems[0].find(c.Problem), std::string::npos) << s.Problems[0];
    EXPECT_FALSE(s.Get("register.location").Set);
  }
  ::chmod(SiteFile().c_str(), 0644);
  ::chmod(site.c_str(), 0755);
  // Only root can give the file away; a user's own site file is trusted as root's is.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(SiteFile().c_str(), 4242, 4242), 0);
    const site::Settings s = site::LoadSettings();
    ASSERT_EQ(s.Problems.size(), 1u) << Problems(s);
    EXPECT_NE(s.Problems[0].find("принадлежит другому пользователю (uid 4242)"), std::string::npos)
        << s.Problems[0];
    EXPECT_FALSE(s.Get("register.location").Set);
  }
}
#endif

// `config set` rewrites one line and keeps the rest of the file as the administrator wrote it.
TEST(IniText, SetKeepsEveryOtherLine) {
  struct Case {
    const char* Name;
    std::string Before, Key, Value, After;
  } cases[] = {
      {"a new key into an empty file", "", "ports.dir", "/p", "ports.dir = /p\n"},
      {"a flat line replaced, comments kept",
       "# site of the cashier's desk\nregister.location = /old\n; end\n", "register.location",
       "/new", "# site of the cashier's desk\nregister.location = /new\n; end\n"},
      {"a line in its section keeps its form and indentation",
       "[register]\n  # where\n  location = /old\r\n[ports]\ndir = /p\n", "register.location",
       "/new", "[register]\n  # where\n  location = /new\r\n[ports]\ndir = /p\n"},
      {"a new key goes before the first section", "# head\n[ports]\ndir = /p", "profile.default",
       "склад", "# head\nprofile.default = склад\n[ports]\ndir = /p\n"},
      {"a later duplicate goes", "profile.default = a\n[profile]\ndefault = b\n", "profile.default",
       "c", "profile.default = c\n[profile]\n"},
      {"the byte-order mark stays", "\xEF\xBB\xBFports.dir = /a\n", "ports.dir", "/b",
       "\xEF\xBB\xBFports.dir = /b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string after = site::SetIniValue(c.Before, c.Key, c.Value);
    EXPECT_EQ(after, c.After);
    const site::IniText parsed = site::ParseIni(after);
    EXPECT_TRUE(parsed.Errors.empty());
    size_t found = 0;
    for (const site::IniEntry& e : parsed.Entries) found += e.Key == c.Key && e.Value == c.Value;
    EXPECT_EQ(found, 1u);
  }
}

}  // namespace
}  // namespace tarvik::test
