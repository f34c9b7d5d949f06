// `tarvik keys set` on a real terminal: the typed key must not come back on the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/KeysFile.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

// Reads what the terminal shows until `until` appears or the program closes it.
std::string ReadScreen(int master, const std::string& until) {
  std::string screen;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;  // generous: only a hung program gets here
    char buf[256];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has exited and closed the terminal
    screen.append(buf, static_cast<size_t>(n));
    if (!until.empty() && screen.find(until) != std::string::npos) break;
  }
  return screen;
}

// `tarvik args...` with a fresh pseudo-terminal as its controlling terminal and standard
// streams, `env` set first. Pid is -1 when it could not be started.
struct OnATerminal {
  int Master = -1;
  pid_t Pid = -1;
};
OnATerminal StartOnATerminal(std::vector<std::string> args,
                             const std::vector<std::pair<std::string, std::string>>& env) {
  OnATerminal run;
  run.Master = posix_openpt(O_RDWR | O_NOCTTY);
  if (run.Master < 0 || grantpt(run.Master) != 0 || unlockpt(run.Master) != 0) return run;
  const std::string slave = ptsname(run.Master);
  const std::string exe = test::BinPath("src/cli/tarvik");
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  run.Pid = fork();
  if (run.Pid == 0) {
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(127);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return run;
}

TEST(KeysOnATerminal, TypedKeyIsNotEchoed) {
  test::TempDir dir;
  const std::string keysFile = dir.Path() + "/keys";
  const auto [master, pid] =
      StartOnATerminal({"keys", "set", "programming"}, {{"TARVIK_KEYS_FILE", keysFile}});
  ASSERT_GE(pid, 0);

  std::string screen = ReadScreen(master, "12 шестнадцатеричных цифр): ");
  ASSERT_NE(screen.find("шестнадцатеричных"), std::string::npos) << screen;
  const std::string typed = "5A C3 91 0E 7D 24\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  screen += ReadScreen(master, "");
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  EXPECT_NE(screen.find("programming: set (fingerprint"), std::string::npos) << screen;
  for (const char* spelling : {"5A C3", "5a c3", "5AC3", "C3 91", "7D 24"})
    EXPECT_EQ(screen.find(spelling), std::string::npos) << spelling << " in:\n" << screen;

  // The key did reach the file.
  const KeysFileResult keys = LoadKeysFile(keysFile);
  EXPECT_EQ(keys.Keys.Programming, (Key6{0x5A, 0xC3, 0x91, 0x0E, 0x7D, 0x24}));
}

// `--key -` typed on a terminal is not echoed either; with no reader the job then ends.
TEST(KeysOnATerminal, KeyFromStandardInputIsNotEchoed) {
  test::TempDir dir;
  const auto [master, pid] = StartOnATerminal(
      {"check", "--key", "-"}, {{"TARVIK_PORTS_DIR", dir.Path()},  // no ports: "No reader" at once
                                {"TARVIK_KEYS_FILE", dir.Path() + "/keys"}});
  ASSERT_GE(pid, 0);
  std::string screen = ReadScreen(master, "12 шестнадцатеричных цифр): ");
  ASSERT_NE(screen.find("Системный ключ"), std::string::npos) << screen;
  const std::string typed = "5A C3 91 0E 7D 24\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  screen += ReadScreen(master, "");
  // A key that never arrived leaves the job waiting for it: end it rather than hang.
  if (screen.find("reader: No reader") == std::string::npos) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << screen;
  EXPECT_NE(screen.find("reader: No reader"), std::string::npos) << screen;
  for (const char* spelling : {"5A C3", "C3 91", "7D 24"})
    EXPECT_EQ(screen.find(spelling), std::string::npos) << spelling << " in:\n" << screen;
}

// Ctrl-C at the hidden prompt ends the program, and the terminal gets its echo back: the
// operator's shell must not be left typing blind.
TEST(KeysOnATerminal, CtrlCAtThePromptRestoresTheEcho) {
  test::TempDir dir;
  const std::string keysFile = dir.Path() + "/keys";
  const auto [master, pid] =
      StartOnATerminal({"keys", "set", "d"}, {{"TARVIK_KEYS_FILE", keysFile}});
  ASSERT_GE(pid, 0);
  const std::string prompt = ReadScreen(master, "12 шестнадцатеричных цифр): ");
  ASSERT_NE(prompt.find("шестнадцатеричных"), std::string::npos) << prompt;
  termios during{};
  ASSERT_EQ(tcgetattr(master, &during), 0);
  EXPECT_EQ(during.c_lflag & ECHO, 0u) << "the prompt hides what is typed";

  ASSERT_EQ(write(master, "5A C3\x03", 6), 6);  // half a key, then Ctrl-C
  ReadScreen(master, "");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo left off";
  close(master);
  EXPECT_FALSE(std::filesystem::exists(keysFile));
}

// Ctrl-C while the keys file is being written: the temporary file is removed and the
// terminal gets its echo back, both (neither cleanup takes the signal from the other).
// Whether `signal` comes to be pending for the stopped process `pid` (its own or its
// group's), as /proc tells; waits for it a generous while.
bool SignalPending(pid_t pid, int signal) {
  const unsigned long long bit = 1ULL << (signal - 1);
  for (int i = 0; i < 10000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
        if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(KeysOnATerminal, CtrlCDuringTheWriteRestoresTheEchoAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string keysFile = dir.Path() + "/keys";
  // The test hook stops the program once the temporary file holds the new text.
  const auto [master, pid] =
      StartOnATerminal({"keys", "set", "d"},
                       {{"TARVIK_KEYS_FILE", keysFile}, {"TARVIK_TEST_STOP_IN_KEYS_WRITE", "1"}});
  ASSERT_GE(pid, 0);
  const std::string prompt = ReadScreen(master, "12 шестнадцатеричных цифр): ");
  ASSERT_NE(prompt.find("шестнадцатеричных"), std::string::npos) << prompt;
  const std::string typed = "5A C3 91 0E 7D 24\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  bool temporary = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    temporary |= entry.path().filename().string().rfind("keys.tmp-", 0) == 0;
  ASSERT_TRUE(temporary) << "stopped before the temporary file was made";

  ASSERT_EQ(write(master, "\x03", 1), 1);  // Ctrl-C, delivered once the program goes on
  // The terminal turns the character into SIGINT on its own time: the program goes on only
  // once the signal waits for it, or it could finish the write first.
  ASSERT_TRUE(SignalPending(pid, SIGINT)) << "Ctrl-C never became SIGINT";
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ReadScreen(master, "");
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo left off";
  close(master);
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().rfind("keys.tmp-", 0), std::string::npos)
        << entry.path();
  EXPECT_FALSE(std::filesystem::exists(keysFile));
}

}  // namespace
}  // namespace tarvik
