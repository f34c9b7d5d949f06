// A profile's own system key in the keys file (`system.NAME`): parsed beside the others,
// used by a job with that profile only, refused like the file's system key, and written by
// `keys set` without touching any other line.
#include <gtest/gtest.h>

#include <string>

#include "config/KeysFile.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

// The three keys differ from one another, so a lookup that returned the wrong one would fail its
// comparison.
constexpr Key6 Prog{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr Key6 Shared{0x5E, 0xC2, 0x37, 0x9A, 0x41, 0xB8};
constexpr Key6 North{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

TEST(ProfileKeys, AProfileUsesItsOwnKeyElseTheFilesSystemKey) {
  // Two profiles carry the same key here and no problem is reported, so a key may repeat between
  // profiles. The text also mixes spaces, dots and hyphens between the bytes and writes one prefix
  // in capitals, so all of these spellings have to parse.
  const KeysFileResult r = ParseKeysText(
      "programming = 11 22 33 44 55 66\n"
      "system = 5E C2 37 9A 41 B8\n"
      "system.Север = A1.B2.C3.D4.E5.F6\n"
      "SYSTEM.gate 2 = A1-B2-C3-D4-E5-F6\n");
  EXPECT_TRUE(r.Problems.empty()) << (r.Problems.empty() ? "" : r.Problems.front());
  struct Case {
    const char* Profile;
    Key6 System;
    bool Own;
  };
  // Profile names are matched with their case: «север» misses the «Север» line and falls back to
  // Shared, although the prefix itself was accepted in capitals. The empty name falls back as
  // well.
  for (const Case& c :
       {Case{"", Shared, false}, Case{"Север", North, true}, Case{"gate 2", North, true},
        Case{"север", Shared, false}, Case{"other", Shared, false}}) {
    SCOPED_TRACE(c.Profile);
    EXPECT_EQ(KeysForProfile(r, c.Profile).System, c.System);
    EXPECT_EQ(KeysForProfile(r, c.Profile).Programming, Prog);
    EXPECT_EQ(HasProfileSystemKey(r, c.Profile), c.Own);
  }
}

TEST(ProfileKeys, BadProfileKeysAreRefusedWithTheirLineAndNeverShown) {
  struct Case {
    const char* Text;
    const char* Says;
  };
  const Case cases[] = {
      {"system.a = A1 B2 C3\n", "(строка 1) отклонён: должен иметь длину 6 байт"},
      {"programming = 11 22 33 44 55 66\nsystem.a = 11 22 33 44 55 66\n",
       "(строка 2) отклонён: совпадает с ключом программирования"},
      {"system.a = 00 00 00 00 00 00\n", "нулевой ключ"},
      {"system.a = A1 B2 C3 D4 E5 F6\nsystem.a = A1 B2 C3 D4 E5 F7\n", "задан повторно"},
      {"system. = A1 B2 C3 D4 E5 F6\n", "неизвестное имя"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const KeysFileResult r = ParseKeysText(c.Text);
    // In the repeated case the first line, good by itself, is dropped too: neither the key ending
    // in F6 nor the one ending in F7 is kept.
    EXPECT_TRUE(r.ProfileSystemKeys.empty());
    ASSERT_EQ(r.Problems.size(), 1u);
    EXPECT_NE(r.Problems[0].find(c.Says), std::string::npos) << r.Problems[0];
    // B2 is the second byte of the keys that start with A1, so finding it would mean that the
    // message quotes the key.
    EXPECT_EQ(r.Problems[0].find("B2"), std::string::npos) << r.Problems[0];
    // None of the texts has a plain `system` line, so the fallback has nothing to give and the key
    // stays unset.
    EXPECT_FALSE(KeyIsSet(KeysForProfile(r, "a").System));
  }
}

TEST(ProfileKeys, SetWritesTheProfilesLineOnly) {
  test::TempDir dir;
  const std::string path = dir / "keys";
  std::string error;
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::System, Shared, error)) << error;
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::Programming, Prog, error)) << error;
  // The programming key must already be in the file: this write is refused because the profile
  // would get the same value.
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::System, Prog, error, "Север") == false);
  EXPECT_NE(error.find("Системный ключ профиля «Север» не записан"), std::string::npos) << error;
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::System, Shared, error, "Север")) << error;
  // The second write replaces the profile's line. The first one used Shared, so a profile's key
  // may equal the file's system key.
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::System, North, error, "Север")) << error;
  EXPECT_FALSE(SetKeyInFile(path, InstallationKey::D, North, error, "Север"));
  // An installation key may not become equal to a profile's system key either.
  EXPECT_FALSE(SetKeyInFile(path, InstallationKey::D, North, error));
  EXPECT_NE(error.find("«Север»"), std::string::npos) << error;

  const std::string text = test::ReadAll(path);
  // Both searches would also agree on npos if the line were missing; the North check below rules
  // that out.
  EXPECT_EQ(text.find("system.Север"), text.rfind("system.Север")) << text;  // once
  const KeysFileResult r = LoadKeysFile(path);
  EXPECT_TRUE(r.Problems.empty()) << text;
  EXPECT_EQ(r.Keys.System, Shared);
  EXPECT_EQ(KeysForProfile(r, "Север").System, North);
  EXPECT_EQ(r.Keys.Programming, Prog);
}

}  // namespace
}  // namespace tarvik
