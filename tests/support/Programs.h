#pragma once
// The real programs as child processes: tarvik-reader-sim on a temporary ports directory,
// driven through its standard input, and tarvik run against it. The simulator serves until
// its standard input closes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace tarvik::test {

inline std::string BinPath(const char* relative) {
  return std::string(TARVIK_BIN_DIR) + "/" + relative;
}

class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() { Stop(); }

  // Starts the simulator and waits for its ready line. False with what it said otherwise.
  bool Start(const std::vector<std::string>& args, std::string& error) {
    const std::string exe = BinPath("src/sim/tarvik-reader-sim");
    int in[2], out[2];
    // Close-on-exec: programs started later (an X server, Wine's server) must not hold the
    // simulator's input open, or closing it would not end the simulator.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      error = "pipe failed";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      error = "cannot start " + exe;
      return false;
    }
    // The ready line says the link is in place; until then the port does not exist.
    for (std::string line = Line(); line != NoAnswer; line = Line()) {
      if (line.rfind("ready", 0) == 0) {
        ReadyLine = line;
        return true;
      }
    }
    error = "tarvik-reader-sim ended before it was ready";
    return false;
  }

  // The next line the simulator prints; NoAnswer when it ends or stays silent for long
  // (a safety net against a hung child only: answers come at once).
  std::string Line() {
    for (;;) {
      const size_t eol = buffered_.find('\n');
      if (eol != std::string::npos) {
        std::string line = buffered_.substr(0, eol);
        buffered_.erase(0, eol + 1);
        return line;
      }
      pollfd p{stdout_, POLLIN, 0};
      if (stdout_ < 0 || poll(&p, 1, 20000) <= 0) return NoAnswer;
      char buf[512];
      const ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) return NoAnswer;
      buffered_.append(buf, static_cast<size_t>(n));
    }
  }

  // One command on its standard input, and the line it answers with.
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(stdin_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return NoAnswer;
    return Line();
  }

  static constexpr const char* NoAnswer = "<no answer>";

  // Closing its input ends the simulator; it removes its link on the way out.
  int Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    int status = -1;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
    return status;
  }

  std::string ReadyLine;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffered_;
};

struct CommandResult {
  int Status = -1;
  std::string Output;  // standard output and standard error together
};

// Runs `tarvik ARGS` with TARVIK_PORTS_DIR set to `portsDir`.
inline CommandResult RunTarvik(const std::string& portsDir, const std::string& args) {
  const std::string command =
      "TARVIK_PORTS_DIR='" + portsDir + "' '" + BinPath("src/cli/tarvik") + "' " + args + " 2>&1";
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, n);
  const int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A child running `exe ARGS` with `env` added to the environment: In is its standard input,
// Out its standard output and error together. Pid is -1 when it could not be started.
struct StartedProgram {
  pid_t Pid = -1;
  int In = -1;
  int Out = -1;
};

inline StartedProgram StartProgram(
    const std::string& exe, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& env = {}) {
  StartedProgram started;
  int in[2], out[2];
  if (pipe(in) != 0) return started;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return started;
  }
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  started.Pid = fork();
  if (started.Pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (started.Pid < 0) {
    close(in[1]);
    close(out[0]);
    return started;
  }
  started.In = in[1];
  started.Out = out[0];
  return started;
}

// Gives a started program `input` and the end of its standard input, then collects what it
// prints until it closes its output, and its exit status.
inline CommandResult FinishProgram(const StartedProgram& started, const std::string& input = {}) {
  CommandResult result;
  (void)!write(started.In, input.data(), input.size());
  close(started.In);
  char buffer[4096];
  for (;;) {
    pollfd p{started.Out, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(started.Out, buffer, sizeof buffer);
    if (n <= 0) break;
    result.Output.append(buffer, static_cast<size_t>(n));
  }
  close(started.Out);
  int status = 0;
  waitpid(started.Pid, &status, 0);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Runs `exe ARGS` with `input` on its standard input and `env` added to the environment.
inline CommandResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                                const std::string& input = {},
                                const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const StartedProgram started = StartProgram(exe, args, env);
  if (started.Pid < 0) return CommandResult{};
  return FinishProgram(started, input);
}

}  // namespace tarvik::test
