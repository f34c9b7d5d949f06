// The keys file on Windows: written for its owner alone, and refused when its DACL lets
// others in, as its mode does on POSIX (keys_file.cpp).
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/KeysFile.h"
#include "support/TempDir.h"
#include "support/WindowsRights.h"

namespace tarvik {
namespace {

// Checks on Windows that setting a key leaves a file for its owner alone, and that loading refuses
// a file whose access list admits others. Each test creates the file with SetKeyInFile, changes
// the list with SetAllowed and loads it again. Setting a key also repairs a file that was left
// open, without losing the other key.
constexpr Key6 ProgKey{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr Key6 DKeyValue{0xC0, 0xFF, 0xEE, 0x12, 0x34, 0x57};
// Well-known SIDs are used because, unlike account names, they do not depend on the language of
// Windows.
const char* const Everyone = "S-1-1-0";
const char* const System = "S-1-5-18";
const char* const Administrators = "S-1-5-32-544";

TEST(KeysFileWindows, SetWritesAFileThatItsOwnerAloneMayOpen) {
  test::TempDir dir;
  const std::string path = dir / "tarvik/keys";
  const std::string user = test::CurrentUserSid();
  // Without the user's SID the list set below would not name the owner, and the checks would mean
  // nothing.
  ASSERT_FALSE(user.empty());
  std::string error;
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::Programming, ProgKey, error)) << error;
  EXPECT_TRUE(test::OwnerAlone(path));
  KeysFileResult r = LoadKeysFile(path);
  // The message is picked only if there is one, since indexing an empty list is undefined.
  EXPECT_TRUE(r.Problems.empty()) << (r.Problems.empty() ? "" : r.Problems[0]);
  EXPECT_EQ(r.Keys.Programming, ProgKey);

  // A file left open to everyone is refused, and rewritten privately by the next set.
  ASSERT_TRUE(test::SetAllowed(path, {user, Everyone}));
  EXPECT_FALSE(LoadKeysFile(path).Problems.empty());
  ASSERT_TRUE(SetKeyInFile(path, InstallationKey::D, DKeyValue, error)) << error;
  EXPECT_TRUE(test::OwnerAlone(path));
  r = LoadKeysFile(path);
  EXPECT_TRUE(r.Problems.empty()) << (r.Problems.empty() ? "" : r.Problems[0]);
  // The programming key survives although it stood in a file that loading had just refused.
  EXPECT_EQ(r.Keys.Programming, ProgKey);
  EXPECT_EQ(r.Keys.D, DKeyValue);
}

TEST(KeysFileWindows, AFileThatOthersMayOpenIsRefusedWithTheRepair) {
  test::TempDir dir;
  const std::string path = dir / "keys";
  const std::string user = test::CurrentUserSid();
  ASSERT_FALSE(user.empty());
  struct Case {
    const char* What;
    // A null DACL grants everyone full access, whereas an empty one would grant nobody any.
    std::vector<std::string> Allowed;  // none: a null DACL
    bool Refused;
  };
  const Case cases[] = {
      {"the owner alone", {user}, false},
      {"the owner, SYSTEM and the Administrators", {user, System, Administrators}, false},
      {"everyone besides", {user, Everyone}, true},
      {"no DACL: everyone", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::string error;
    // Each round starts by setting the key, which makes the file private again whatever list the
    // previous case left.
    ASSERT_TRUE(SetKeyInFile(path, InstallationKey::Programming, ProgKey, error)) << error;
    if (!c.Refused && test::UnderWine()) continue;  // Wine does not keep such a DACL as set
    ASSERT_TRUE(test::SetAllowed(path, c.Allowed));
    KeysFileResult r = LoadKeysFile(path);
    EXPECT_TRUE(r.Found);
    if (!c.Refused) {
      EXPECT_TRUE(r.Problems.empty()) << (r.Problems.empty() ? "" : r.Problems[0]);
      EXPECT_EQ(r.Keys.Programming, ProgKey);
      continue;
    }
    // The file is found but its key is not used, so a refusal does not look like a missing file.
    EXPECT_FALSE(KeyIsSet(r.Keys.Programming));
    ASSERT_EQ(r.Problems.size(), 1u);
    EXPECT_NE(r.Problems[0].find("доступен другим пользователям"), std::string::npos)
        << r.Problems[0];
    // The message has to contain the repair command with the actual path in quotes, so that a path
    // with spaces works too.
    EXPECT_NE(r.Problems[0].find("icacls \"" + path + "\" /inheritance:r"), std::string::npos)
        << r.Problems[0];
    EXPECT_EQ(r.Problems[0].find("11 22 33"), std::string::npos) << r.Problems[0];
  }
}

}  // namespace
}  // namespace tarvik
#endif
