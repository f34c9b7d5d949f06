// The profile store on real files: what is saved loads back the same, a user's profile hides
// the site's, names that would escape the folder or break a file are refused, and a
// malformed file is named with its line and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/KeysFile.h"
#include "profile/ProfileStore.h"
#include "profile/WindowState.h"
#include "support/TempDir.h"

namespace tarvik::profile {
namespace {

// Creates the parent folders first, so a test can plant a file where nothing has been saved yet.
// Binary mode keeps each \n a single byte on Windows too, and the temporary stream closes at the
// end of its statement, so the text can be read back as soon as this returns.
void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::u8path(path).parent_path());
  std::ofstream(std::filesystem::u8path(path), std::ios::binary) << text;
}

class Store : public ::testing::Test {
 protected:
  // Must stay declared before store, whose initializer builds both of its folders from dir.
  test::TempDir dir;
  ProfileStore store{dir / "user", dir / "site"};
};

// Sets a Wiegand length and parity flags that Standard() leaves alone. The rewrite test saves
// Standard() over this one and expects exactly those lines to go. The negative Facility makes the
// sign part of the round trip.
JobSettings Wiegand() {
  JobSettings s;
  s.WorkSector = 7;
  s.Mode = NumberMode::Special;
  s.Interface.Standard = false;
  s.Interface.WiegandLength = 34;
  s.Interface.LeftParity = true;
  s.Interface.RightInverted = true;
  s.MifarePlus = true;
  s.Facility = -12;
  s.Mask = "00.00.00.00.00.00.01.00";
  s.Increment = false;
  return s;
}

// Facility is 2^31 - 1, the largest signed 32-bit value, so a parser that stops short of the full
// range fails the round trip.
JobSettings Standard() {
  JobSettings s;
  s.WorkSector = 39;
  s.Interface.FormatIndex = 4;
  s.Mode = NumberMode::UidOnAuthSuccess;
  s.StripManufacturer = true;
  s.Facility = 2147483647;
  return s;
}

TEST_F(Store, SavedSettingsLoadBackExceptTheCodeAndTheKeyText) {
  struct Case {
    const char* Name;
    JobSettings Settings;
  };
  const Case cases[] = {{"Склад №2", Wiegand()}, {"gate", Standard()}, {"Вход (север)", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    JobSettings saved = c.Settings;
    // Set on the copy only. The expected value below is built from c.Settings, which was never
    // given this code, counter or key text, so none of them may come back from the file.
    saved.Code = 4321;
    saved.Counter = 9;
    saved.Key = KeyRef{false, "A1.B2.C3.D4.E5.F6"};
    std::string error;
    ASSERT_TRUE(store.Save(Place::User, c.Name, saved, error)) << error;
    EXPECT_EQ(test::ReadAll(store.FilePath(Place::User, c.Name)).find("A1"), std::string::npos);

    JobSettings loaded;
    Entry from;
    bool unknown = true;
    ASSERT_TRUE(store.Load(c.Name, loaded, from, unknown, error)) << error;
    JobSettings expected = c.Settings;
    // Whatever key reference was saved, here one with false and a text, loading yields true with
    // an empty text.
    expected.Key = KeyRef{true, {}};
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(from.Where, Place::User);
  }
  // Saved as Склад, gate, Вход but listed in another order, which agrees with the UTF-8 bytes: g
  // is 67, В is D0 92, С is D0 A1.
  std::vector<std::string> names;
  for (const Entry& e : store.List()) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"gate", "Вход (север)", "Склад №2"}));
}

// A rewrite keeps the administrator's comments and drops the lines of settings the page no
// longer has: a standard format after a Wiegand length leaves no parity flag behind.
TEST_F(Store, ARewriteKeepsCommentsAndDropsStaleLines) {
  std::string error;
  ASSERT_TRUE(store.Save(Place::Site, "gate", Wiegand(), error)) << error;
  const std::string path = store.FilePath(Place::Site, "gate");
  // The old text is read while the arguments are evaluated, before Write opens the file and
  // truncates it. The comments go on both ends, so a rewrite has to keep lines before the settings
  // as well as after them.
  Write(path, "# turnstile at the north gate\n" + test::ReadAll(path) + "; end\n");
  ASSERT_TRUE(store.Save(Place::Site, "gate", Standard(), error)) << error;
  const std::string text = test::ReadAll(path);
  EXPECT_NE(text.find("# turnstile at the north gate\n"), std::string::npos) << text;
  EXPECT_NE(text.find("; end\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("parity"), std::string::npos) << text;
  EXPECT_EQ(text.find("wiegand-length"), std::string::npos) << text;
  JobSettings loaded;
  Entry from;
  bool unknown = false;
  ASSERT_TRUE(store.Load("gate", loaded, from, unknown, error)) << error;
  JobSettings expected = Standard();
  expected.Key = KeyRef{true, {}};
  EXPECT_EQ(loaded, expected);
}

TEST_F(Store, AUserProfileHidesTheSitesOfTheSameName) {
  std::string error;
  ASSERT_TRUE(store.Save(Place::Site, "gate", Standard(), error)) << error;
  ASSERT_TRUE(store.Save(Place::Site, "office", Standard(), error)) << error;
  ASSERT_TRUE(store.Save(Place::User, "gate", Wiegand(), error)) << error;
  const std::vector<Entry> all = store.List();
  // Three saves give two entries: gate, present in both places, is listed once as the user's, and
  // office stays the site's.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Name, "gate");
  EXPECT_EQ(all[0].Where, Place::User);
  EXPECT_EQ(all[1].Where, Place::Site);

  JobSettings loaded;
  Entry from;
  bool unknown = false;
  ASSERT_TRUE(store.Load("gate", loaded, from, unknown, error)) << error;
  // 34 is set only by Wiegand(), so this tells from the content, not just from the reported place,
  // that the user's copy was read.
  EXPECT_EQ(loaded.Interface.WiegandLength, 34);
  // Removing the user's uncovers the site's again.
  ASSERT_TRUE(store.Remove(Place::User, "gate", error)) << error;
  ASSERT_TRUE(store.Load("gate", loaded, from, unknown, error)) << error;
  EXPECT_EQ(from.Where, Place::Site);
  EXPECT_EQ(loaded.WorkSector, 39);
  // Only the site's gate is left, and Remove fails rather than reaching over to the other place.
  EXPECT_FALSE(store.Remove(Place::User, "gate", error));
  EXPECT_FALSE(store.Load("nowhere", loaded, from, unknown, error));
  // True means that no profile has this name; a profile that exists but is malformed leaves it
  // false.
  EXPECT_TRUE(unknown);
}

TEST_F(Store, NamesThatCannotNameAFileAreRefused) {
  // Spaces and dots are fine inside a name; the list below refuses them at its ends.
  for (const char* good : {"Склад", "Вход 1", "a-b_c.d", "№5 (юг)", "Ü"})
    EXPECT_EQ(NameRefusal(good), "") << good;
  // The escaped bytes near the end are a lone UTF-8 lead byte (D0), an overlong encoding of the
  // slash (C0 AF) and the control character U+0085 (C2 85).
  const std::string bad[] = {"",
                             "../etc",
                             "a/b",
                             "a\\b",
                             "C:x",
                             "tab\there",
                             "line\nbreak",
                             "bell\a",
                             "a=b",
                             "[x]",
                             " lead",
                             "trail ",
                             ".hidden",
                             "dots.",
                             "#c",
                             ";c",
                             "\xD0",
                             "\xC0\xAF",
                             std::string(65, 'x'),
                             "c1\xC2\x85"};
  for (const std::string& name : bad) {
    EXPECT_NE(NameRefusal(name), "") << name;
    std::string error;
    // Save has to refuse by itself and say why, as a caller may not have asked NameRefusal first.
    EXPECT_FALSE(store.Save(Place::User, name, {}, error)) << name;
    EXPECT_FALSE(error.empty());
  }
  // The length limit is inclusive: 64 passes, 65 in the list above does not.
  EXPECT_EQ(NameRefusal(std::string(64, 'x')), "");
  std::error_code ec;
  // Where "../etc" would land if it were simply appended to the user folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "etc.conf", ec));
  EXPECT_TRUE(store.List().empty());
}

TEST_F(Store, AMalformedProfileIsNamedWithItsFileAndLine) {
  struct Case {
    const char* Text;
    int Line;
    const char* Says;
  };
  // Lines count from 1 and comment lines count too, so the text without an equals sign is reported
  // at 3. A repeated setting is reported at its second occurrence.
  const Case cases[] = {
      {"work-sector = 3\nmode = 9\n", 2, "mode"},
      {"# c\nwork-sector = 3\nno equals sign\n", 3, "имя = значение"},
      {"work-sector = 3\nwork-sector = 4\n", 2, "дважды"},
      {"code = 5\n", 1, "code"},
      {"key = A1.B2.C3.D4.E5.F6\n", 1, "tarvik keys set system --profile"},
      {"mask = zz\n", 1, "mask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string path = store.FilePath(Place::User, "broken");
    Write(path, c.Text);
    // Filled beforehand so that a partial load shows: the first case has a valid work-sector = 3
    // ahead of its bad line, and even that must not reach settings.
    JobSettings settings = Standard();
    Entry from;
    // Starts true, so Load itself has to clear it: the profile was found, only its text is bad.
    bool unknown = true;
    std::string error;
    EXPECT_FALSE(store.Load("broken", settings, from, unknown, error));
    EXPECT_FALSE(unknown);
    EXPECT_NE(error.find(path + ", строка " + std::to_string(c.Line)), std::string::npos) << error;
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    EXPECT_EQ(settings, Standard());  // nothing taken from a broken file
  }
}

TEST(WindowStateFile, RoundTripAndBadValuesLeftOut) {
  test::TempDir dir;
  const std::string path = (std::filesystem::u8path(dir / "sub") / "window.state").string();
  std::vector<std::string> problems;
  // A file that does not exist yet is no problem to report; it simply gives the default state.
  EXPECT_EQ(LoadWindowState(path, problems), WindowState{});
  EXPECT_TRUE(problems.empty());
  std::string error;
  ASSERT_TRUE(SaveWindowState(path, {"Склад №2", 7}, error)) << error;
  EXPECT_EQ(LoadWindowState(path, problems), (WindowState{"Склад №2", 7}));
  EXPECT_TRUE(problems.empty());

  Write(path, "profile.last = a/b\nport.last = 256\nport.last.x = 1\n");
  EXPECT_EQ(LoadWindowState(path, problems), WindowState{});
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[1].find("строка 2"), std::string::npos) << problems[1];
}

// Everything the programs write, under a folder and a name in Cyrillic: on Windows a path
// taken as a plain string would go through the ANSI code page and name another file, or none.
TEST(CyrillicPaths, ProfileWindowStateAndKeysFileAreWrittenAndReadBack) {
  test::TempDir dir;
  const std::string folder = dir / "Объекты";
  const ProfileStore store{folder + "/Пользователь", folder + "/Площадка"};
  const std::string name = "Склад №2";
  std::string error;
  ASSERT_TRUE(store.Save(Place::User, name, Wiegand(), error)) << error;
  ASSERT_TRUE(store.Save(Place::User, name, Standard(), error)) << error;  // replaced

  // On the disk under its own name, the one file in the folder.
  const std::filesystem::path profiles = std::filesystem::u8path(store.Folder(Place::User));
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(profiles)) {
    // In C++20 u8string() returns char8_t text, which does not convert to std::string, so the
    // bytes are copied over one by one.
    const std::u8string n = f.path().filename().u8string();
    files.emplace_back(n.begin(), n.end());
  }
  // Two saves under one name must leave one file, with no temporary or backup copy beside it.
  ASSERT_EQ(files.size(), 1u);
  // Compares only the beginning, because the file name carries an extension after the profile's
  // name.
  EXPECT_EQ(files[0].rfind(name, 0), 0u) << files[0];
  ASSERT_EQ(store.List().size(), 1u);
  JobSettings loaded;
  Entry from;
  bool unknown = false;
  ASSERT_TRUE(store.Load(name, loaded, from, unknown, error)) << error;
  JobSettings expected = Standard();
  expected.Key = KeyRef{true, {}};
  EXPECT_EQ(loaded, expected);

  const std::string state = folder + "/состояние/window.state";
  ASSERT_TRUE(SaveWindowState(state, {name, 7}, error)) << error;
  std::vector<std::string> problems;
  EXPECT_EQ(LoadWindowState(state, problems), (WindowState{name, 7}));
  EXPECT_TRUE(problems.empty());

  const std::string keys = folder + "/Ключи/keys";
  const Key6 key{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  ASSERT_TRUE(SetKeyInFile(keys, InstallationKey::System, key, error, name)) << error;
  const KeysFileResult read = LoadKeysFile(keys);
  EXPECT_TRUE(read.Found);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(read.Problems.empty()) << read.Problems.front();
  // The profile's name is also stored inside the keys file, so the Cyrillic text has to survive
  // there as well as in the path for this lookup to find the key.
  EXPECT_EQ(KeysForProfile(read, name).System, key);
}

}  // namespace
}  // namespace tarvik::profile
