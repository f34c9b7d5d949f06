#pragma once
// The real window driven by real X input: a private X server (Xvfb on a display it picks
// itself), tarvik-configurator started on it, xdotool for the mouse and the keyboard, xclip
// for the clipboard, and the window's form dump (TARVIK_TEST_DUMP_FORM, F12) to read back
// what it shows. Every wait is for an event (the server's display number, the window
// mapped, the dump written) with a generous bound for a busy machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Programs.h"

namespace tarvik::test {

using Env = std::vector<std::pair<std::string, std::string>>;

// The full path of a program on PATH; empty when there is none.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A child process with `env` added and standard input from /dev/null; standard output and
// error go to `log` (or /dev/null). `keepFd`, when not -1, is passed on as descriptor 3.
inline pid_t Spawn(const std::vector<std::string>& argv, const Env& env,
                   const std::string& log = {}, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int in = open("/dev/null", O_RDONLY);
  const int out =
      open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  if (keepFd >= 0 && keepFd != 3) {
    dup2(keepFd, 3);
    close(keepFd);
  }
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Ends a child we started, politely first.
inline void EndChild(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Xvfb on a display number of its own choosing (-displayfd): no race with other servers.
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { EndChild(pid_); }

  bool Start(std::string& error) {
    if (FindOnPath("Xvfb").empty()) {
      error = "Xvfb is not installed (scripts/setup.sh installs it)";
      return false;
    }
    int ready[2];
    if (pipe(ready) != 0) {
      error = "pipe failed";
      return false;
    }
    pid_ = Spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        {}, {}, ready[1]);
    close(ready[1]);
    // The server writes its display number when it accepts connections.
    std::string number;
    char c;
    pollfd p{ready[0], POLLIN, 0};
    while (poll(&p, 1, 60000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
      error = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number;
    return true;
  }

  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// One line of the window's form dump.
struct FormEntry {
  std::string Name;
  int X = 0, Y = 0, W = 0, H = 0;  // screen coordinates
  std::string State;               // e.g. "visible,enabled,checked"
  std::string Text;
  bool Is(const std::string& flag) const {
    return ("," + State + ",").find("," + flag + ",") != std::string::npos;
  }
};

class FormDump {
 public:
  static FormDump Parse(const std::string& content) {
    FormDump dump;
    std::stringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::stringstream parts(line);
      for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
      if (fields.size() < 3) continue;
      fields.resize(4);
      FormEntry e;
      e.Name = fields[0];
      std::sscanf(fields[1].c_str(), "%d,%d,%d,%d", &e.X, &e.Y, &e.W, &e.H);
      e.State = fields[2];
      e.Text = Unescape(fields[3]);
      dump.Entries.push_back(e);
    }
    return dump;
  }

  const FormEntry* Find(const std::string& name) const {
    for (const FormEntry& e : Entries)
      if (e.Name == name) return &e;
    return nullptr;
  }
  // The control's text; "<no NAME>" when the dump has no such line.
  std::string Text(const std::string& name) const {
    const FormEntry* e = Find(name);
    return e ? e->Text : "<no " + name + ">";
  }

  std::vector<FormEntry> Entries;

 private:
  static std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\\' || i + 1 == s.size()) {
        out += s[i];
        continue;
      }
      const char n = s[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n;
    }
    return out;
  }
};

// The window ids in xdotool's output. A window that goes while xdotool searches (a file
// dialog closing) adds an X error to the output, which is no window.
inline std::vector<std::string> WindowIds(const std::string& output) {
  std::vector<std::string> ids;
  std::stringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
      ids.push_back(line);
  }
  return ids;
}

// How a window program is started: its command (program and leading arguments), what it
// adds to the environment, and what makes a path of this machine one that the program opens
// ("Z:" under Wine, whose drive Z: is the root folder).
struct WindowLauncher {
  std::vector<std::string> Command;
  Env Environment;
  std::string PathPrefix;
};

// The Linux window of this build, its ports directory and its settings and data in private
// folders.
inline WindowLauncher LinuxWindow(const std::string& workDir, const std::string& portsDir) {
  return {{BinPath("src/app/tarvik-configurator")},
          {{"QT_QPA_PLATFORM", "xcb"},
           {"TARVIK_PORTS_DIR", portsDir},
           {"XDG_CONFIG_HOME", workDir},
           {"XDG_DATA_HOME", workDir}},
          ""};
}

// tarvik-configurator on an X server, with its keys file, ports directory and form dump in
// private places.
class XWindow {
 public:
  static constexpr const char* Title = "Tarvik-USB-MF Configurator";

  XWindow(const XServer& server, std::string workDir, std::string portsDir)
      : server_(server), work_(std::move(workDir)), launcher_(LinuxWindow(work_, portsDir)) {}
  // Another way to start the window (the Windows program under Wine): its own command and
  // environment; the keys file and the form dump still live in `workDir`.
  XWindow(const XServer& server, std::string workDir, WindowLauncher launcher)
      : server_(server), work_(std::move(workDir)), launcher_(std::move(launcher)) {}
  XWindow(const XWindow&) = delete;
  XWindow& operator=(const XWindow&) = delete;
  ~XWindow() {
    EndChild(clipboard_);
    EndChild(pid_);
  }

  // Starts the program and waits until its window is on the screen.
  bool Start(std::string& error, const std::vector<std::string>& args = {}) {
    for (const char* tool : {"xdotool", "xclip"}) {
      if (FindOnPath(tool).empty()) {
        error = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
        return false;
      }
    }
    std::vector<std::string> argv = launcher_.Command;
    argv.insert(argv.end(), args.begin(), args.end());
    Env env = {{"DISPLAY", server_.Display()},
               {"TARVIK_KEYS_FILE", launcher_.PathPrefix + work_ + "/keys"},
               {"TARVIK_TEST_DUMP_FORM", launcher_.PathPrefix + DumpPath()}};
    env.insert(env.end(), launcher_.Environment.begin(), launcher_.Environment.end());
    pid_ = Spawn(argv, env, work_ + "/window.log");
    const CommandResult found = Tool({"timeout", "60", "xdotool", "search", "--sync",
                                      "--onlyvisible", "--name", std::string("^") + Title + "$"});
    if (found.Status != 0) {
      error = "the window did not appear: " + found.Output + Log();
      return false;
    }
    windowId_ = FirstId(found.Output);
    if (!Focus()) {
      error = "cannot give the window the keyboard";
      return false;
    }
    // Mapped is not yet listening: the program takes the keyboard focus once it has seen
    // the window mapped. Until then a key may go astray, so the first dump is asked again.
    for (int i = 0; i < 60; ++i) {
      if (RequestDump(1000)) return true;
    }
    error = "the window never wrote its form dump: " + Log();
    return false;
  }

  // What the window shows now, after every input sent before.
  FormDump Dump() {
    RequestDump(60000);
    std::ifstream in(DumpPath());
    std::stringstream content;
    content << in.rdbuf();
    return FormDump::Parse(content.str());
  }

  // The form once `ready` holds for it (a progress box that changes as cards are made).
  // A key pressed just as a dialog goes away is lost with it, so an unanswered F12 is
  // pressed again after a while.
  FormDump DumpWhen(const std::function<bool(const FormDump&)>& ready) {
    FormDump form;
    for (int i = 0; i < 600 && (form.Entries.empty() || !ready(form)); ++i) {
      if (!RequestDump(3000)) continue;
      std::ifstream in(DumpPath());
      std::stringstream content;
      content << in.rdbuf();
      form = FormDump::Parse(content.str());
    }
    return form;
  }

  // Waits for a message box (another window of the program's title) and gives it the
  // keyboard: keys for a window that a modal box blocks are dropped.
  bool WaitForBox() {
    for (int i = 0; i < 600; ++i) {
      for (const std::string& id : Visible()) {
        if (id != windowId_) return Tool({"xdotool", "windowfocus", id}).Status == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Waits for another window of the program titled `title` (a dialog) and gives it the
  // keyboard.
  bool FocusWindow(const std::string& title) {
    const CommandResult found = Tool({"timeout", "60", "xdotool", "search", "--sync",
                                      "--onlyvisible", "--name", "^" + title + "$"});
    return found.Status == 0 && !FirstId(found.Output).empty() &&
           Tool({"xdotool", "windowfocus", FirstId(found.Output)}).Status == 0;
  }
  // The keyboard back to the main window.
  bool FocusMain() { return Focus(); }

  // Clicks a button of the open message box ("Ok", "Cancel"), waits for the box to go and
  // gives the keyboard back to the main window (keys for a closed box are lost).
  bool AnswerBox(const FormDump& form, const std::string& button) {
    if (!Click(form, "MessageBox." + button)) return false;
    for (int i = 0; i < 600; ++i) {
      if (Visible() == std::vector<std::string>{windowId_}) return Focus();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Clicks the middle of a control of `form` with mouse button `button`; false when the
  // dump has no such control.
  bool Click(const FormDump& form, const std::string& name, int button = 1) {
    const FormEntry* e = form.Find(name);
    if (e == nullptr) return false;
    // No --sync: it waits on and on when the pointer is already there.
    return Tool({"xdotool", "mousemove", std::to_string(e->X + e->W / 2),
                 std::to_string(e->Y + e->H / 2), "click", std::to_string(button)})
               .Status == 0;
  }
  // Key names as xdotool spells them: "ctrl+a", "BackSpace", "F12".
  bool Key(const std::string& keys) { return Tool({"xdotool", "key", keys}).Status == 0; }
  // Text typed key by key, in UTF-8.
  bool Type(const std::string& text) {
    return Tool({"xdotool", "type", "--delay", "5", "--", text}).Status == 0;
  }

  // Types `text` at the end of what the field `name` holds, a letter at a time, each seen in
  // the field before the next: xdotool now and then loses a letter beyond the keyboard's
  // layout (Cyrillic), which is then typed again. False when the field shows anything else.
  bool TypeInto(const std::string& name, const std::string& text) {
    std::string want = Dump().Text(name);
    for (size_t at = 0; at < text.size();) {
      size_t end = at + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      const std::string letter = text.substr(at, end - at), before = want;
      want += letter;
      for (int tries = 0;; ++tries) {
        if (tries == 20 || !Type(letter)) return false;
        const std::string shown = Dump().Text(name);
        if (shown == want) break;
        if (shown != before) return false;
      }
      at = end;
    }
    return true;
  }

  // Puts `text` on the clipboard ("clipboard") or the primary selection ("primary"), served
  // by xclip until the next call, and waits until the server hands it out.
  bool SetSelection(const std::string& text, const std::string& selection = "clipboard") {
    EndChild(clipboard_);
    const std::string file = work_ + "/selection.txt";
    std::ofstream(file, std::ios::binary) << text;
    clipboard_ = Spawn({"xclip", "-quiet", "-selection", selection, "-in", file},
                       {{"DISPLAY", server_.Display()}});
    for (int i = 0; i < 600; ++i) {
      if (Tool({"xclip", "-out", "-selection", selection}).Output == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The program's windows on the screen now (X ids): the main window and any box.
  std::vector<std::string> VisibleWindows() { return Visible(); }
  // The main window's X id, as xdotool prints it.
  const std::string& Id() const { return windowId_; }
  // Waits for the program to end of itself; false when it has not within a minute.
  bool WaitForEnd() {
    for (int i = 0; i < 6000 && pid_ > 0; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid_ <= 0;
  }

  // What the program wrote to its standard output and error.
  std::string Log() const {
    std::ifstream in(work_ + "/window.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string DumpPath() const { return work_ + "/form.txt"; }
  static std::string FirstId(const std::string& output) {
    const std::vector<std::string> ids = WindowIds(output);
    return ids.empty() ? std::string() : ids.front();
  }

  // The program's windows on the screen (X window ids).
  std::vector<std::string> Visible() {
    return WindowIds(
        Tool({"xdotool", "search", "--onlyvisible", "--name", std::string("^") + Title + "$"})
            .Output);
  }
  // The keyboard to the main window, whatever lies under the pointer.
  bool Focus() { return Tool({"xdotool", "windowfocus", windowId_}).Status == 0; }

  // Presses F12 and waits up to `ms` for the dump; false when it did not come.
  bool RequestDump(int ms) {
    std::filesystem::remove(DumpPath());
    Key("F12");
    for (int waited = 0; waited < ms && !std::filesystem::exists(DumpPath()); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(DumpPath());
  }

  CommandResult Tool(std::vector<std::string> argv) {
    const std::string exe = FindOnPath(argv[0]);
    argv.erase(argv.begin());
    return RunProgram(exe, argv, {}, {{"DISPLAY", server_.Display()}, {"LC_ALL", "C.UTF-8"}});
  }

  const XServer& server_;  // started before the window
  std::string work_;
  WindowLauncher launcher_;
  pid_t pid_ = -1;
  pid_t clipboard_ = -1;
  std::string windowId_;
};

// The simulated reader on COM `com` (3 unless named) of `ports` with one fresh 1K card (UID
// 1A2B3C4D), saved to card.eml in `ports` after each write to it: the card that most window
// tests start with.
inline bool StartSimWithFreshCard(SimProcess& sim, const TempDir& ports, std::string& error,
                                  int com = 3) {
  return sim.Start({"--com", std::to_string(com), "--ports-dir", ports.Path(), "--card", "fresh-1k",
                    "--uid", "1A2B3C4D", "--save", ports / "card.eml"},
                   error);
}

}  // namespace tarvik::test
