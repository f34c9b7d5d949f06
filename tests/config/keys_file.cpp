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
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "config/KeysFile.h"
#include "config/KeysFileParts.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Exercises the keys file at three levels: parsing its text, loading it from disk with checks on
// what sits at the path, and replacing one key while keeping the rest. A bad key is dropped with a
// message and a refused flag, and the other keys stay usable unless two of them collide. File
// tests work in a temporary directory and need POSIX calls, so they are left out on Windows. The
// last tests cover the choice of the path and the key fingerprint.
constexpr Key6 ProgKey{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr Key6 DKeyValue{0xC0, 0xFF, 0xEE, 0x12, 0x34, 0x57};

// Serves the failure output, and lets a test search all messages at once for something that must
// not appear in them.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

#ifndef _WIN32
// Owns a fresh directory and deletes it with its contents at the end of the test. The path is
// private, so tests reach the directory itself with an empty name, as in dir / "".
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "tarvik-keys-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why it gets the string's own writable
    // buffer.
    dir_ = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    // The overload with an error code does not throw on a file system error, which matters inside
    // a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // permissions change.
  std::ofstream(path, std::ios::binary) << text;
  // Sets exactly the given bits, whatever the umask left on the new file.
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
  // One text mixes CRLF line ends, a comment, an empty line, stray spaces, a capitalized name and
  // lower-case digits.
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
  // Separators may be left out or group several bytes, as in 1122 3344 5566, as long as no byte is
  // split.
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
  // 112 233 445 566 has the right twelve digits but groups that cut bytes in half, and
  // 1.2.3.4.5.66 has six parts but single digits. The last three rows are well formed or empty yet
  // unusable: all zeros, the transport key and the MAD key are refused by value.
  const Case cases[] = {
      {"programming = 11 22 33 44 55", "6 байт"},
      {"programming = 11 22 33 44 55 66 77", "6 байт"},
      {"programming = 1.2.3.4.5.66", "6 байт по две шестнадцатеричные цифры"},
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
    // Has force for the rows that contain 11: no part of the refused key may show up in the
    // message.
    EXPECT_EQ(message.find("11"), std::string::npos) << message;
    EXPECT_FALSE(KeyIsSet(r.Keys.Programming)) << c.Line;
    // The flag tells a refused key from one that the file never mentioned; in both cases the key
    // itself is unset.
    EXPECT_TRUE(r.ProgrammingRefused);
    EXPECT_EQ(r.Keys.D, DKeyValue) << c.Line;
    EXPECT_FALSE(r.DRefused);
  }
}

TEST(KeysFile, EqualKeysAndRepeatedEntriesRefuseBoth) {
  // The two spellings differ, so equality has to be judged on the parsed bytes. Neither key wins,
  // and each gets its own message.
  KeysFileResult same = ParseKeysText("programming = 112233445566\nd = 11 22 33 44 55 66\n");
  EXPECT_FALSE(KeyIsSet(same.Keys.Programming));
  EXPECT_FALSE(KeyIsSet(same.Keys.D));
  ASSERT_EQ(same.Problems.size(), 2u);
  EXPECT_NE(same.Problems[0].find("совпадает с ключом D"), std::string::npos);
  EXPECT_NE(same.Problems[1].find("совпадает с ключом программирования"), std::string::npos);

  KeysFileResult twice =
      ParseKeysText("d = C0FFEE123457\nprogramming = 112233445566\nd = C0FFEE123458\n");
  // The two D values differ in the last byte. Neither the first nor the last is taken, and the
  // programming key between them is unaffected.
  EXPECT_FALSE(KeyIsSet(twice.Keys.D));
  EXPECT_EQ(twice.Keys.Programming, ProgKey);
  ASSERT_EQ(twice.Problems.size(), 1u);
  EXPECT_NE(twice.Problems[0].find("задан повторно"), std::string::npos);

  // Lines that are not entries are reported and skipped; they refuse nothing.
  KeysFileResult junk = ParseKeysText("112233445566\nwiegand = 01 02 03 04 05 06\nd=C0FFEE123457");
  // One message for the line without a name and one for the unknown name. The D entry is still
  // read although the text ends without a line break.
  EXPECT_EQ(junk.Problems.size(), 2u);
  EXPECT_EQ(junk.Keys.D, DKeyValue);
  // A key typed without its name is still a key, so the message about that line must not quote it.
  EXPECT_EQ(Joined(junk.Problems).find("112233"), std::string::npos);
}

// The system key may be kept with the installation keys, but never equal to one of them:
// work-card jobs would then open, and write over, programming or D cards.
TEST(KeysFile, SystemKeyIsKeptButNeverEqualToAnInstallationKey) {
  const Key6 systemKey{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  struct Case {
    const char* Text;
    bool SystemSet;
    const char* Says;  // in the one problem, or nullptr for none
  };
  // A collision costs the system key alone, unlike one between the programming and D keys, which
  // refuses both. It does not matter which entry comes first. The last row shows that names ignore
  // case and that a repeat is refused even with the same value.
  const Case cases[] = {
      {"programming = 112233445566\nd = C0FFEE123457\nsystem = A1B2C3D4E5F6\n", true, nullptr},
      {"system = 11 22 33 44 55 66\nprogramming = 112233445566\n", false,
       "совпадает с ключом программирования"},
      {"d = C0FFEE123457\nsystem = C0:FF:EE:12:34:57\n", false, "совпадает с ключом D"},
      {"system = 000000000000\n", false, "нулевой ключ"},
      {"system = A1B2C3D4E5\n", false, "6 байт"},
      {"SYSTEM = A1B2C3D4E5F6\nsystem = A1B2C3D4E5F6\n", false, "задан повторно"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    KeysFileResult r = ParseKeysText(c.Text);
    EXPECT_EQ(KeyIsSet(r.Keys.System), c.SystemSet);
    if (c.SystemSet) {
      EXPECT_EQ(r.Keys.System, systemKey);
    }
    // Every text here has a system entry, so the key is either in force or marked as refused.
    EXPECT_EQ(r.SystemRefused, !c.SystemSet);
    if (c.Says) {
      ASSERT_EQ(r.Problems.size(), 1u) << Joined(r.Problems);
      EXPECT_NE(r.Problems[0].find("системный ключ"), std::string::npos) << r.Problems[0];
      EXPECT_NE(r.Problems[0].find(c.Says), std::string::npos) << r.Problems[0];
    } else {
      EXPECT_TRUE(r.Problems.empty()) << Joined(r.Problems);
    }
    // The installation keys themselves stay.
    if (std::string(c.Text).find("programming") != std::string::npos) {
      EXPECT_EQ(r.Keys.Programming, ProgKey);
    }
  }
}

#ifndef _WIN32
TEST(KeysFile, RefusesAFileThatOthersMayAccess) {
  TempDir dir;
  const std::string text = "programming = 112233445566\nd = C0FFEE123457\n";
  // One foreign bit is enough: group read, others read, and group write without group read are
  // each refused.
  for (fs::perms perms :
       {fs::perms::owner_read | fs::perms::group_read,
        fs::perms::owner_read | fs::perms::others_read,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write}) {
    fs::path path = dir / "keys";
    WriteFile(path, text, perms);
    KeysFileResult r = LoadKeysFile(path.string());
    // The file counts as found although none of its keys is used, which keeps a refused file apart
    // from a missing one.
    EXPECT_TRUE(r.Found);
    EXPECT_FALSE(KeyIsSet(r.Keys.Programming));
    EXPECT_FALSE(KeyIsSet(r.Keys.D));
    ASSERT_EQ(r.Problems.size(), 1u);
    EXPECT_NE(r.Problems[0].find("доступен группе или другим"), std::string::npos);
    EXPECT_NE(r.Problems[0].find("chmod 600 " + path.string()), std::string::npos);
    // Two of the modes give the owner no write permission, so an ordinary user could not open the
    // same file for writing in the next round.
    fs::remove(path);
  }
  fs::path path = dir / "keys";
  WriteFile(path, text, fs::perms::owner_read | fs::perms::owner_write);
  KeysFileResult ok = LoadKeysFile(path.string());
  EXPECT_TRUE(ok.Problems.empty()) << Joined(ok.Problems);
  EXPECT_EQ(ok.Keys.Programming, ProgKey);
  EXPECT_EQ(ok.Keys.D, DKeyValue);

  // A missing file is a normal state: no keys and no message.
  KeysFileResult missing = LoadKeysFile((dir / "none").string());
  EXPECT_FALSE(missing.Found);
  EXPECT_TRUE(missing.Problems.empty());
  EXPECT_FALSE(KeyIsSet(missing.Keys.Programming));

  // The path names the directory itself, which has to end in a message.
  KeysFileResult directory = LoadKeysFile((dir / "").string());
  EXPECT_EQ(directory.Problems.size(), 1u);
}

TEST(KeysFile, SetWritesAnOwnerOnlyFileAndKeepsEverythingElse) {
  TempDir dir;
  // Neither cfg nor cfg/tarvik exists yet, so the call has to create the directories as well.
  fs::path path = dir / "cfg/tarvik/keys";
  std::string error;
  ASSERT_TRUE(SetKeyInFile(path.string(), InstallationKey::Programming, ProgKey, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: 0600 for the file and 0700 for its
  // directory.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A comment of the operator's and the other key survive; the value is replaced in place.
  std::string withComment = ReadFile(path) + "# spare card in the safe\n";
  // Written back with mode 0600, so the following calls meet an ordinary private file.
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
    // The fourth bad key, newProg, is a sound key in itself; it is refused because the file
    // already holds it as the programming key.
    EXPECT_FALSE(SetKeyInFile(path.string(), InstallationKey::D, bad, error));
    EXPECT_NE(error.find("Ключ D не записан"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), text);
  }

  // A file left open to others is rewritten privately.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                  fs::perm_options::replace);
  // LoadKeysFile refuses a file with this mode, but setting a key still reads it. Otherwise the
  // programming key, checked below, would be lost in the rewrite.
  ASSERT_TRUE(SetKeyInFile(path.string(), InstallationKey::D, DKeyValue, error)) << error;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(LoadKeysFile(path.string()).Keys.Programming, newProg);
}

TEST(KeysFile, SetRefusesASystemKeyEqualToAnInstallationKeyAndTheReverse) {
  TempDir dir;
  const std::string path = (dir / "keys").string();
  const Key6 systemKey{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  std::string error;
  // Both keys must be in the file first, since each refusal below depends on the new key being
  // compared with one already stored.
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::Programming, ProgKey, error)) << error;
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::System, systemKey, error)) << error;
  const std::string before = ReadFile(path);
  EXPECT_FALSE(SetKeyInFile(path, InstallationKey::System, ProgKey, error));
  EXPECT_NE(error.find("Системный ключ не записан: совпадает с ключом программирования"),
            std::string::npos)
      << error;
  // The reverse direction: here the stored system key blocks a new installation key.
  EXPECT_FALSE(SetKeyInFile(path, InstallationKey::D, systemKey, error));
  EXPECT_NE(error.find("Ключ D не записан: совпадает с системным ключом"), std::string::npos)
      << error;
  EXPECT_EQ(ReadFile(path), before);
  KeysFileResult r = LoadKeysFile(path);
  EXPECT_EQ(r.Keys.System, systemKey);
  EXPECT_EQ(r.Keys.Programming, ProgKey);
}

// Whatever sits at the keys path, a program starting up gets a message at once: it does not
// wait on a FIFO, does not take another user's file and writes a link's target, not the link.
TEST(KeysFile, AFifoIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string path = (dir / "keys").string();
  // Mode 0600 and the same owner, so the file type is the sole ground for refusal.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  KeysFileResult r = LoadKeysFile(path);  // a blocking open would hang here
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_NE(r.Problems[0].find("это не обычный файл"), std::string::npos) << r.Problems[0];
  std::string error;
  EXPECT_FALSE(SetKeyInFile(path, InstallationKey::D, DKeyValue, error));
  EXPECT_NE(error.find("это не обычный файл"), std::string::npos) << error;
}

TEST(KeysFile, AFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  const fs::path path = dir / "keys";
  const std::string text = "programming = 112233445566\n";
  WriteFile(path, text, fs::perms::owner_read | fs::perms::owner_write);
  // The mode stays 0600 and root could read the file anyway, so the refusal has to come from
  // comparing the owner, not from a failed open.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  KeysFileResult r = LoadKeysFile(path.string());
  EXPECT_FALSE(KeyIsSet(r.Keys.Programming));
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_NE(r.Problems[0].find("принадлежит другому пользователю (uid 65534)"), std::string::npos)
      << r.Problems[0];
  std::string error;
  EXPECT_FALSE(SetKeyInFile(path.string(), InstallationKey::D, DKeyValue, error));
  // Setting a key must not take the file over by replacing it with one of its own.
  EXPECT_EQ(ReadFile(path), text);
}

TEST(KeysFile, ALinkIsWrittenThroughToItsTarget) {
  TempDir dir;
  fs::create_directory(dir / "site");
  const fs::path target = dir / "site/keys";
  const fs::path link = dir / "keys";
  WriteFile(target, "programming = 112233445566\nd = C0FFEE123457\n",
            fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(target, link);
  const Key6 newProg{0x21, 0x22, 0x23, 0x24, 0x25, 0x26};
  std::string error;
  ASSERT_TRUE(SetKeyInFile(link.string(), InstallationKey::Programming, newProg, error)) << error;
  // Renaming a new file onto the link's own path would have turned the link into a regular file
  // and left the target with the old key.
  EXPECT_TRUE(fs::is_symlink(link));
  KeysFileResult r = LoadKeysFile(link.string());
  EXPECT_EQ(r.Keys.Programming, newProg);
  EXPECT_EQ(r.Keys.D, DKeyValue);
  // The old programming key is nowhere any more.
  EXPECT_EQ(ReadFile(target).find("11 22 33"), std::string::npos) << ReadFile(target);
  // Both spellings are searched, because the key was written without spaces and a rewrite might
  // format it differently.
  EXPECT_EQ(ReadFile(target).find("112233"), std::string::npos) << ReadFile(target);
  size_t files = 0;
  // Looks at the entry itself without following links, so the link is not counted and the target
  // should be the one regular file. The search is recursive because a temporary copy could lie
  // beside the target as well as beside the link.
  for (const auto& e : fs::recursive_directory_iterator(dir / ""))
    files += fs::is_regular_file(e.symlink_status());
  EXPECT_EQ(files, 1u) << "no temporary file left";
}

// `keys set` stopped by Ctrl-C or kill while the new file is being written: the temporary
// copy, which holds every key, is removed, and the old file stays.
TEST(KeysFile, AnInterruptedSetLeavesNoTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const fs::path path = dir / "keys";
    const std::string old = "programming = 112233445566\n";
    WriteFile(path, old, fs::perms::owner_read | fs::perms::owner_write);
    // The signal ends the process it hits, so the write runs in a child and the parent examines
    // what is left.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Static, so that the lambda below can use the number without capturing it.
      static int signalToRaise;
      signalToRaise = sig;
      // Raises the signal at the critical moment, when the temporary copy is complete. The hook is
      // set in the child alone and so cannot affect later tests.
      keysfile::AfterTemporaryWritten = [](const char*) { ::raise(signalToRaise); };
      std::string error;
      SetKeyInFile(path.string(), InstallationKey::D, DKeyValue, error);
      ::_exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child has to die from the signal itself; cleaning up and then exiting normally would
    // hide the interruption from its parent.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(ReadFile(path), old);
    size_t entries = 0;
    // Lists whatever is in the directory, so a leftover is found under any name.
    for (const auto& e : fs::directory_iterator(dir / "")) {
      ++entries;
      EXPECT_EQ(e.path(), path) << "left behind";
    }
    EXPECT_EQ(entries, 1u);
  }
}

TEST(KeysFile, PathFollowsTheEnvironment) {
  struct Env {
    const char* Name;
    // Empty when the variable was not set, which is different from set to an empty text; the
    // restore at the end relies on this.
    std::optional<std::string> Saved;
  } env[] = {{"TARVIK_KEYS_FILE", {}}, {"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
  for (Env& e : env)
    if (const char* v = std::getenv(e.Name)) e.Saved = v;

  ::setenv("HOME", "/home/op", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("TARVIK_KEYS_FILE");
  // The variables are added from the weakest to the strongest, so each check shows the newer one
  // overriding those before it.
  EXPECT_EQ(KeysFilePath(), "/home/op/.config/tarvik/keys");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  // A relative XDG_CONFIG_HOME is skipped and the path falls back to HOME.
  EXPECT_EQ(KeysFilePath(), "/home/op/.config/tarvik/keys");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(KeysFilePath(), "/xdg/tarvik/keys");
  ::setenv("TARVIK_KEYS_FILE", "/etc/site/keys", 1);
  // This variable names the file itself, so nothing is appended. The checks are EXPECT, not
  // ASSERT, so that a failure still reaches the restore below.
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
    // Two hex digits and the terminating zero.
    char buf[3];
    for (uint8_t b : digest) {
      std::snprintf(buf, sizeof buf, "%02x", b);
      out += buf;
    }
    return out;
  };
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes, the padding byte and the 8-byte length make 65, one more than a 64-byte block,
  // so the padding spills into a second block.
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");

  // Four hex digits allow 65536 values, so different fingerprints prove different keys, but equal
  // ones do not prove equal keys.
  EXPECT_EQ(KeyFingerprint(ProgKey), "85D7");
  EXPECT_EQ(KeyFingerprint(DKeyValue), "F8D7");
}

}  // namespace
}  // namespace tarvik
