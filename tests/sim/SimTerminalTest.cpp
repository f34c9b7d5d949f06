// tarvik-reader-sim among the terminals of a real session: started as a background job of
// an interactive shell, and outliving a client killed while it held the port exclusively.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <csignal>
#include <string>

#include "support/Programs.h"

namespace tarvik {
namespace {

using test::BinPath;
using test::RunTarvik;
using test::SimProcess;
using test::TempDir;

bool ReadAll(int fd, void* data, size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What an interactive shell does for `tarvik-reader-sim --com 3 &`: a session with the
// terminal as its controlling terminal, and the simulator in a process group of its own
// that is not the terminal's foreground group, with the terminal as its standard input.
TEST(SimTerminal, ServesAsABackgroundJobWhateverIsTypedOnTheTerminal) {
  TempDir dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  int ready[2], pidPipe[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(pidPipe), 0);
  const std::string exe = BinPath("src/sim/tarvik-reader-sim");

  const pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    setsid();
    const int tty = open(terminal.c_str(), O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(90);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      dup2(tty, 0);
      dup2(ready[1], 1);
      execl(exe.c_str(), exe.c_str(), "--com", "3", "--ports-dir", dir.Path().c_str(), "--card",
            "fresh-1k", nullptr);
      _exit(127);
    }
    setpgid(job, job);
    (void)!write(pidPipe[1], &job, sizeof job);
    int status = 0;
    // The job is told to end below; a job the terminal stopped is reported here instead.
    waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      kill(job, SIGKILL);
      waitpid(job, &status, 0);
      _exit(91);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 92);
  }
  close(ready[1]);
  close(pidPipe[1]);
  pid_t job = -1;
  ASSERT_TRUE(ReadAll(pidPipe[0], &job, sizeof job));
  std::string line;
  for (char c = 0; c != '\n';) {
    ASSERT_TRUE(ReadAll(ready[0], &c, 1)) << "no ready line";
    line += c;
  }
  EXPECT_EQ(line.rfind("ready COM3", 0), 0u) << line;

  // The operator goes on typing at the shell while the job runs.
  const std::string typed = "ls\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const auto found = RunTarvik(dir.Path(), "find");
  EXPECT_EQ(found.Status, 0) << found.Output;
  EXPECT_NE(found.Output.find("at COM3"), std::string::npos) << found.Output;

  kill(job, SIGTERM);
  int status = 0;
  waitpid(shell, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 91) << "the terminal stopped the simulator";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(ready[0]);
  close(pidPipe[0]);
  close(master);
}

#ifdef __linux__
// Opens `path` as a user without CAP_SYS_ADMIN would (for root the exclusive mode does not
// count): 0 when it opens, else the errno.
int OpenAsOrdinaryUser(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0) _exit(200);
    caps[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
    if (syscall(SYS_capset, &header, caps) != 0) _exit(201);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(SimTerminal, AClientKilledWhileHoldingThePortExclusivelyDoesNotLockOthersOut) {
  TempDir dir;
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--com", "4", "--ports-dir", dir.Path(), "--card", "fresh-1k"}, error))
      << error;
  const std::string port = dir.Path() + "/COM4";
  ASSERT_EQ(OpenAsOrdinaryUser(port), 0) << "the port does not open to begin with";

  // A client takes the port for itself, as the configurator does, and is killed with it.
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const pid_t client = fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
    const char ok = fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 1 : 0;
    (void)!write(held[1], &ok, 1);
    pause();
    _exit(0);
  }
  close(held[1]);
  char ok = 0;
  ASSERT_TRUE(ReadAll(held[0], &ok, 1));
  close(held[0]);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(OpenAsOrdinaryUser(port), EBUSY) << "exclusive use did not take";
  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);

  // Any command is answered after the simulator has looked at the terminal's closes.
  EXPECT_EQ(sim.Ask("status").rfind("ok rate", 0), 0u);
  EXPECT_EQ(OpenAsOrdinaryUser(port), 0) << "the killed client's exclusive use outlived it";
  const auto found = RunTarvik(dir.Path(), "find");
  EXPECT_EQ(found.Status, 0) << found.Output;
  EXPECT_NE(found.Output.find("at COM4"), std::string::npos) << found.Output;
}
#endif

}  // namespace
}  // namespace tarvik
