// The trace's file: its owner's alone, an older one emptied and narrowed, and a link at its
// path refused with its target left as it was. On POSIX by mode bits, on Windows by DACL.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "support/WindowsRights.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "link/PrivateFile.h"
#include "support/TempDir.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

fs::path FsPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Opened to everyone, as a file left by another program or an older version may be.
void OpenToOthers(const std::string& path) {
#ifdef _WIN32
  ASSERT_TRUE(test::SetAllowed(path, {test::CurrentUserSid(), "S-1-1-0"}));
#else
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
#endif
}

// Whether anyone but the owner may open the file.
bool OthersMayOpen(const std::string& path) {
#ifdef _WIN32
  return !test::OwnerAlone(path);
#else
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 || (st.st_mode & 077) != 0;
#endif
}

bool MakeLink(const std::string& target, const std::string& link) {
  std::error_code ec;
  fs::create_symlink(FsPath(target), FsPath(link), ec);
  return !ec;
}

TEST(PrivateFile, OnlyItsOwnerMayOpenItAndALinkIsNotFollowed) {
  test::TempDir dir;
  const std::string target = dir / "target", old = dir / "old";
  std::ofstream(FsPath(target)) << "kept\n";
  std::ofstream(FsPath(old)) << "an older trace\n";
  OpenToOthers(old);
#ifndef _WIN32
  const mode_t umaskWas = ::umask(0);  // whatever the umask would let through
#endif
  struct Case {
    const char* What;
    std::string Path;
  };
  for (const Case& c : {Case{"a new file", dir / "new"}, Case{"an older file", old}}) {
    SCOPED_TRACE(c.What);
    std::string error;
    std::FILE* f = OpenPrivateForWriting(c.Path, error);
    ASSERT_NE(f, nullptr) << error;
    std::fputs("line\n", f);
    std::fclose(f);
    bool narrowed = true;
#ifdef _WIN32
    // Wine keeps the DACL a file is created with, not one set on it afterwards.
    narrowed = !(c.Path == old && test::UnderWine());
#endif
    if (narrowed) {
      EXPECT_FALSE(OthersMayOpen(c.Path));
    }
    EXPECT_EQ(test::ReadAll(c.Path).substr(0, 4), "line");
    EXPECT_EQ(test::ReadAll(c.Path).find("older"), std::string::npos);
  }
#ifndef _WIN32
  ::umask(umaskWas);
#endif

  const std::string link = dir / "link";
  if (!MakeLink(target, link)) GTEST_SKIP() << "no symbolic link can be made here";
  std::string error;
  std::FILE* f = OpenPrivateForWriting(link, error);
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  EXPECT_EQ(error, "it is a link, which is not followed");
  EXPECT_EQ(test::ReadAll(target), "kept\n");
#ifndef _WIN32
  // A link to a stream, as /dev/stderr is, is the caller's own choice and is written to.
  const std::string stream = dir / "stream";
  ASSERT_TRUE(MakeLink("/dev/null", stream));
  f = OpenPrivateForWriting(stream, error);
  EXPECT_NE(f, nullptr) << error;
  if (f) {
    EXPECT_EQ(std::fclose(f), 0);
  }
#endif
}

}  // namespace
}  // namespace tarvik
