// The installation keys file: what is accepted, what is refused and why, the permissions it
// is written with, and that no message ever repeats a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "config/KeysFile.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr Key6 ProgKey{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr Key6 DKeyValue{0xC0, 0xFF, 0xEE, 0x12, 0x34, 0x57};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

#ifndef _WIN32
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "tarvik-keys-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms, fs::perm_options::replace);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
#endif

TEST(KeysFile, AcceptsBothKeysInTheUsualSpellings) {
  KeysFileResult r = ParseKeysText(
      "# keys\r\n"
      "\r\n"
      "  Programming =11:22:33:44:55:66  \r\n"
      "d = c0ffee123457\r\n");
  EXPECT_TRUE(r.Problems.empty()) << Joined(r.Problems);
  EXPECT_EQ(r.Keys.Programming, ProgKey);
  EXPECT_EQ(r.Keys.D, DKeyValue);

  Key6 key{};
  std::string error;
  for (const char* text : {"11 22 33 44 55 66", "112233445566", "11.22.33.44.55.66",
                           "11-22-33-44-55-66", "1122 3344 5566"}) {
    EXPECT_TRUE(ParseKeyText(text, key, error)) << text;
    EXPECT_EQ(key, ProgKey) << text;
  }
}

// Each refusal names the key and the reason, leaves the other key in force, and never
// repeats what the line held.
TEST(KeysFile, RefusesBadKeysWithAReasonAndKeepsTheOther) {
  struct Case {
    const char* Line;
    const char* Reason;
  };
  const Case cases[] = {
      {"programming = 11 22 33 44 55", "6 байт"},
      {"programming = 11 22 33 44 55 66 77", "6 байт"},
      {"programming = 1.2.3.4.5.6", "6 байт"},
      {"programming = 112 233 445 566", "6 байт"},
      {"programming = 11 22 33 44 55 6G", "6 байт"},
      {"programming = ", "6 байт"},
      {"programming = 00 00 00 00 00 00", "нулевой ключ"},
      {"programming = FF FF FF FF FF FF", "транспортным ключом"},
      {"programming = a0 a1 a2 a3 a4 a5", "MAD"},
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.Line) + "\nd = C0 FF EE 12 34 57\n";
    KeysFileResult r = ParseKeysText(text);
    ASSERT_EQ(r.Problems.size(), 1u) << c.Line << "\n" << Joined(r.Problems);
    const std::string& message = r.Problems[0];
    EXPECT_NE(message.find("ключ программирования (строка 1) отклонён"), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
    EXPECT_EQ(message.find("11"), std::string::npos) << message;
    EXPECT_FALSE(KeyIsSet(r.Keys.Programming)) << c.Line;
    EXPECT_TRUE(r.ProgrammingRefused);
    EXPECT_EQ(r.Keys.D, DKeyValue) << c.Line;
    EXPECT_FALSE(r.DRefused);
  }
}

TEST(KeysFile, EqualKeysAndRepeatedEntriesRefuseBoth) {
  KeysFileResult same = ParseKeysText("programming = 112233445566\nd = 11 22 33 44 55 66\n");
  EXPECT_FALSE(KeyIsSet(same.Keys.Programming));
  EXPECT_FALSE(KeyIsSet(same.Keys.D));
  ASSERT_EQ(same.Problems.size(), 2u);
  EXPECT_NE(same.Problems[0].find("совпадает с ключом D"), std::string::npos);
  EXPECT_NE(same.Problems[1].find("совпадает с ключом программирования"), std::string::npos);

  KeysFileResult twice =
      ParseKeysText("d = C0FFEE123457\nprogramming = 112233445566\nd = C0FFEE123458\n");
  EXPECT_FALSE(KeyIsSet(twice.Keys.D));
  EXPECT_EQ(twice.Keys.Programming, ProgKey);
  ASSERT_EQ(twice.Problems.size(), 1u);
  EXPECT_NE(twice.Problems[0].find("задан повторно"), std::string::npos);

  // Lines that are not entries are reported and skipped; they refuse nothing.
  KeysFileResult junk = ParseKeysText("112233445566\nsystem = 01 02 03 04 05 06\nd=C0FFEE123457");
  EXPECT_EQ(junk.Problems.size(), 2u);
  EXPECT_EQ(junk.Keys.D, DKeyValue);
  EXPECT_EQ(Joined(junk.Problems).find("112233"), std::string::npos);
}

#ifndef _WIN32
TEST(KeysFile, RefusesAFileThatOthersMayAccess) {
  TempDir dir;
  const std::string text = "programming = 112233445566\nd = C0FFEE123457\n";
  for (fs::perms perms :
       {fs::perms::owner_read | fs::perms::group_read,
        fs::perms::owner_read | fs::perms::others_read,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write}) {
    fs::path path = dir / "keys";
    WriteFile(path, text, perms);
    KeysFileResult r = LoadKeysFile(path.string());
    EXPECT_TRUE(r.Found);
    EXPECT_FALSE(KeyIsSet(r.Keys.Programming));
    EXPECT_FALSE(KeyIsSet(r.Keys.D));
    ASSERT_EQ(r.Problems.size(), 1u);
    EXPECT_NE(r.Problems[0].find("доступен группе или другим"), std::string::npos);
    EXPECT_NE(r.Problems[0].find("chmod 600 " + path.string()), std::string::npos);
    fs::remove(path);
  }
  fs::path path = dir / "keys";
  WriteFile(path, text, fs::perms::owner_read | fs::perms::owner_write);
  KeysFileResult ok = LoadKeysFile(path.string());
  EXPECT_TRUE(ok.Problems.empty()) << Joined(ok.Problems);
  EXPECT_EQ(ok.Keys.Programming, ProgKey);
  EXPECT_EQ(ok.Keys.D, DKeyValue);

  KeysFileResult missing = LoadKeysFile((dir / "none").string());
  EXPECT_FALSE(missing.Found);
  EXPECT_TRUE(missing.Problems.empty());
  EXPECT_FALSE(KeyIsSet(missing.Keys.Programming));

  KeysFileResult directory = LoadKeysFile((dir / "").string());
  EXPECT_EQ(directory.Problems.size(), 1u);
}

TEST(KeysFile, SetWritesAnOwnerOnlyFileAndKeepsEverythingElse) {
  TempDir dir;
  fs::path path = dir / "cfg/tarvik/keys";
  std::string error;
  ASSERT_TRUE(SetKeyInFile(path.string(), InstallationKey::Programming, ProgKey, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A comment of the operator's and the other key survive; the value is replaced in place.
  std::string withComment = ReadFile(path) + "# spare card in the safe\n";
  WriteFile(path, withComment, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(SetKeyInFile(path.string(), InstallationKey::D, DKeyValue, error)) << error;
  const Key6 newProg{0x21, 0x22, 0x23, 0x24, 0x25, 0x26};
  ASSERT_TRUE(SetKeyInFile(path.string(), InstallationKey::Programming, newProg, error)) << error;
  std::string text = ReadFile(path);
  EXPECT_NE(text.find("# spare card in the safe\n"), std::string::npos) << text;
  KeysFileResult r = LoadKeysFile(path.string());
  EXPECT_TRUE(r.Problems.empty()) << Joined(r.Problems);
  EXPECT_EQ(r.Keys.Programming, newProg);
  EXPECT_EQ(r.Keys.D, DKeyValue);

  // Refused keys leave the file as it was.
  for (const Key6& bad : {Key6{}, TransportKey, MadKey, newProg}) {
    EXPECT_FALSE(SetKeyInFile(path.string(), InstallationKey::D, bad, error));
    EXPECT_NE(error.find("Ключ D не записан"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), text);
  }

  // A file left open to others is rewritten privately.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                  fs::perm_options::replace);
  ASSERT_TRUE(SetKeyInFile(path.string(), InstallationKey::D, DKeyValue, error)) << error;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(LoadKeysFile(path.string()).Keys.Programming, newProg);
}

TEST(KeysFile, PathFollowsTheEnvironment) {
  struct Env {
    const char* Name;
    std::optional<std::string> Saved;
  } env[] = {{"TARVIK_KEYS_FILE", {}}, {"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
  for (Env& e : env)
    if (const char* v = std::getenv(e.Name)) e.Saved = v;

  ::setenv("HOME", "/home/op", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("TARVIK_KEYS_FILE");
  EXPECT_EQ(KeysFilePath(), "/home/op/.config/tarvik/keys");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(KeysFilePath(), "/home/op/.config/tarvik/keys");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(KeysFilePath(), "/xdg/tarvik/keys");
  ::setenv("TARVIK_KEYS_FILE", "/etc/site/keys", 1);
  EXPECT_EQ(KeysFilePath(), "/etc/site/keys");

  for (Env& e : env) {
    if (e.Saved)
      ::setenv(e.Name, e.Saved->c_str(), 1);
    else
      ::unsetenv(e.Name);
  }
}
#endif

TEST(KeysFile, FingerprintIsShortStableAndHidesTheKey) {
  // Known answers of SHA-256 (one block, two blocks, many blocks).
  auto hex = [](const std::string& msg) {
    uint8_t digest[32];
    Sha256(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), digest);
    std::string out;
    char buf[3];
    for (uint8_t b : digest) {
      std::snprintf(buf, sizeof buf, "%02x", b);
      out += buf;
    }
    return out;
  };
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");

  EXPECT_EQ(KeyFingerprint(ProgKey), "85D7");
  EXPECT_EQ(KeyFingerprint(DKeyValue), "F8D7");
}

}  // namespace
}  // namespace tarvik
