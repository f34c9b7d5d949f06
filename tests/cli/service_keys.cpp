// `tarvik keys` over in-memory streams: the prompt, refusals and the status report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/Service.h"
#include "config/KeysFile.h"

namespace tarvik::cli {
namespace {

namespace fs = std::filesystem;

class KeysCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarvik-keyscmd-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
    path_ = (dir_ / "keys").string();
    if (const char* old = std::getenv("TARVIK_KEYS_FILE")) saved_ = old;
    ::setenv("TARVIK_KEYS_FILE", path_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty())
      ::unsetenv("TARVIK_KEYS_FILE");
    else
      ::setenv("TARVIK_KEYS_FILE", saved_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  int Run(std::vector<std::string> args, const std::string& input = {}, bool terminal = false) {
    std::istringstream in(input);
    out.str({});
    err.str({});
    return RunKeys(args, in, terminal, out, err);
  }

  std::ostringstream out, err;
  std::string path_;

 private:
  fs::path dir_;
  std::string saved_;
};

TEST_F(KeysCommand, SetPromptsOnTheTerminalAndNeverRepeatsTheKey) {
  EXPECT_EQ(Run({"set", "programming"}, "9a8b7c6d5e4f\r\n", true), 0);
  EXPECT_EQ(err.str(), "Ключ программирования (6 байт, 12 шестнадцатеричных цифр): \n");
  EXPECT_EQ(out.str(), "file: " + path_ + "\nprogramming: set (fingerprint " +
                           KeyFingerprint({0x9A, 0x8B, 0x7C, 0x6D, 0x5E, 0x4F}) + ")\n");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Refusals: a short key, the transport key, nothing at all on the input.
  for (const char* input : {"9a8b7c6d5e\n", "FFFFFFFFFFFF\n", ""}) {
    EXPECT_EQ(Run({"set", "d"}, input), 1) << input;
    EXPECT_NE(err.str().rfind("tarvik: ", 0), std::string::npos) << err.str();
    EXPECT_EQ((out.str() + err.str()).find("9a8b"), std::string::npos);
  }
  EXPECT_EQ(Run({"status"}), 0);
  EXPECT_NE(out.str().find("d: not set\n"), std::string::npos) << out.str();
}

TEST_F(KeysCommand, StatusReportsARefusedFileAndUsageErrorsGiveTwo) {
  std::ofstream(path_) << "programming = 9a8b7c6d5e4f\nd = 00 00 00 00 00 00\n";
  ::chmod(path_.c_str(), 0600);
  EXPECT_EQ(Run({"status"}), 1);
  EXPECT_NE(out.str().find("programming: set (fingerprint "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("d: refused, not set\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("error: Файл ключей " + path_ + ": ключ D (строка 2) отклонён"),
            std::string::npos)
      << out.str();

  ::chmod(path_.c_str(), 0640);
  EXPECT_EQ(Run({"status"}), 1);
  EXPECT_NE(out.str().find("programming: refused, not set\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("9a8b"), std::string::npos);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"set"}, {"set", "wiegand"}, {"show"}, {"status", "x"}})
    EXPECT_EQ(Run(args), 2);
}

}  // namespace
}  // namespace tarvik::cli
