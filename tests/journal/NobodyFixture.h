#pragma once
// Scenarios on read-only files, which root would write regardless: as root they run as
// "nobody", in a child process. POSIX only.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace tarvik::test {

// Runs `scenario` on the folder `dir` and returns what it reports (empty when all held).
// Root writes read-only files regardless, so as root the folder is handed to "nobody" and
// the scenario runs in a child that has dropped to it.
inline std::string RunAsNobody(const std::string& dir,
                               const std::function<std::string(const std::string&)>& scenario) {
  if (geteuid() != 0) return scenario(dir);
  if (chown(dir.c_str(), 65534, 65534) != 0) return "cannot hand the folder to nobody";
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string failure;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || getuid() == 0)
      failure = "cannot drop privileges";
    else
      failure = scenario(dir);
    (void)!write(out[1], failure.data(), failure.size());
    _exit(failure.empty() ? 0 : 1);
  }
  close(out[1]);
  std::string failure;
  char buffer[1024];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    failure.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    return "the child as nobody did not exit cleanly";
  return failure;
}

}  // namespace tarvik::test
