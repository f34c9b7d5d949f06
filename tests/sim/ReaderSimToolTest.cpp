// tarvik-reader-sim as a user runs it: a real process serving a real pseudo-terminal,
// talked to through termios, driven through its standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/Frame.h"
#include "sim/CardImage.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
// Runs the simulator binary as a child process and works it from both sides: one helper owns its
// standard streams for commands, answers and errors, another opens the COM link and exchanges
// frames. A serving test starts the process, waits for the ready line, opens the port and sets its
// rate before it sends anything. It ends the tool by closing its input, by quit or by a signal,
// and then expects exit status 0. Refusal tests never open a port; they expect status 2 and a
// reason on standard error. COM links and saved images live in a directory made for each test.
constexpr int WaitMs = 5000;  // generous: the machine may be busy

const std::string ToolPath = std::string(TARVIK_BIN_DIR) + "/src/sim/tarvik-reader-sim";

// The simulator as a child process with its three standard streams in our hands.
class Sim {
 public:
  explicit Sim(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    // On failure the process id and descriptors keep their -1, so the destructor has nothing to
    // kill or close.
    if (pipe(in) || pipe(out) || pipe(err)) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // The child must drop the originals once they are duplicated, above all in[1]: holding the
      // write end of its own input, it would never see end of file after CloseInput.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      // execv takes pointers to non-const char but does not change the strings.
      std::vector<char*> argv{const_cast<char*>(ToolPath.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ToolPath.c_str(), argv.data());
      // Reached only if execv failed. _exit skips the exit handlers and stream buffers inherited
      // from the test process, which would otherwise run or be flushed twice.
      _exit(127);
    }
    // The parent gives up the child's ends. If it kept out[1], reading the output would never
    // reach end of file, even after the child is gone.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Sim() {
    // A test that stops at a failed assertion still leaves no process or zombie behind. After Exit
    // the id has been reaped and may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
      if (fd >= 0) close(fd);
  }

  // One line of standard output, without the newline; nothing on EOF or after WaitMs.
  std::optional<std::string> Line() {
    // A read may bring half a line or several at once, so the rest waits in buffered_ for the next
    // call. The time limit applies to each wait for more data, not to the line as a whole, and a
    // last piece without a newline is never returned.
    for (;;) {
      const size_t eol = buffered_.find('\n');
      if (eol != std::string::npos) {
        std::string line = buffered_.substr(0, eol);
        buffered_.erase(0, eol + 1);
        return line;
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, WaitMs) <= 0) return std::nullopt;
      char buf[512];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffered_.append(buf, static_cast<size_t>(n));
    }
  }
  // Takes the next output line as the answer, so earlier output must have been read first; an
  // unread line would shift all later answers by one.
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    return Line().value_or("<no answer>");
  }
  void CloseInput() {
    close(in_);
    // Keeps the destructor from closing the same descriptor number again.
    in_ = -1;
  }
  // Waits for the process to end (its stdout closes first); the exit status, -1 if it
  // does not end within WaitMs.
  int Exit() {
    while (Line()) {
    }
    // Line returns nothing both at end of file and on a timeout, and this tells them apart: a
    // closed pipe makes poll return at once, while a process still holding it runs into the limit.
    // A tool that keeps serving silently therefore costs two waits, about 10 seconds.
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, WaitMs) <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    // Death by a signal maps to 128 plus its number, as shells do it: SIGTERM (15) gives 143,
    // which no expected status equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Reads to end of file and so blocks for as long as the process keeps its standard error open.
  // The refusal tests call it after Exit.
  std::string Errors() {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(err_, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  pid_t Pid() const { return pid_; }
  // Asks for the status until the reader has logged `count` frames (the pty hands bytes
  // over asynchronously); false if that does not happen within WaitMs.
  bool WaitForFrames(size_t count) {
    // The space at the end matters: without it, waiting for 1 would also accept 10 or 12.
    const std::string want = " commands " + std::to_string(count) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (std::chrono::steady_clock::now() < deadline)
      if (Ask("status").find(want) != std::string::npos) return true;
    return false;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool exited_ = false;
  std::string buffered_;
};

// The client's end: the linked port, raw, at a chosen rate.
class Port {
 public:
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
  explicit Port(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~Port() {
    if (fd_ >= 0) close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }
  void SetRate(speed_t speed) {
    termios tio{};
    ASSERT_EQ(tcgetattr(fd_, &tio), 0);
    // Raw mode switches off echo, line buffering and the translation of bytes such as 0x0D, any of
    // which would damage binary frames.
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    ASSERT_EQ(tcsetattr(fd_, TCSANOW, &tio), 0);
  }
  void Send(uint8_t sequence, uint8_t command, const Bytes& payload = {}) {
    uint8_t frame[tarvik::FrameBufferSize];
    const size_t n =
        tarvik::BuildFrame(sequence, command, payload.data(), payload.size(), frame, sizeof frame);
    ASSERT_EQ(write(fd_, frame, n), static_cast<ssize_t>(n));
  }
  // The next frame with a good FCS: sequence, command, payload.
  std::optional<Bytes> Receive() {
    tarvik::FrameReceiver rx;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, WaitMs) <= 0) return std::nullopt;
      uint8_t b;
      // Reads one byte at a time so that nothing past the end of this frame is taken; a second
      // reply stays in the terminal for the next call.
      if (read(fd_, &b, 1) != 1) return std::nullopt;
      // Four bytes is the least a frame can have: sequence, command and two FCS bytes. A frame
      // that fails the check is passed over and the search goes on.
      if (rx.Feed(b) && rx.Length() >= 4 && rx.Fcs() == tarvik::FcsGood)
        return Bytes(rx.Data(), rx.Data() + rx.Length() - 2);
    }
  }

 private:
  int fd_;
};

class ReaderSimTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ToolPath)) << "build the tarvik-reader-sim target first: " << ToolPath;
    dir = fs::temp_directory_path() / ("reader-sim-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Starts the tool and waits for its ready line; returns the pty's path.
  std::string Start(Sim& sim, int com) {
    const auto ready = sim.Line();
    EXPECT_TRUE(ready) << sim.Errors();
    const std::string prefix = "ready COM" + std::to_string(com) + " ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(ready.value_or("").rfind(prefix, 0), 0u) << ready.value_or("");
    return ready ? ready->substr(prefix.size()) : "";
  }

  fs::path dir;
};

TEST_F(ReaderSimTool, ServesTheReaderOnAPtyAndSavesAfterEachWrite) {
  const std::string save = (dir / "card.eml").string();
  Sim sim({"--com", "7", "--ports-dir", dir.string(), "--uid", "04A1B2C3", "--save", save,
           "--serial", "ABCDEF"});
  const std::string pty = Start(sim, 7);
  EXPECT_EQ(fs::read_symlink(dir / "COM7").string(), pty);

  Port port((dir / "COM7").string());
  ASSERT_TRUE(port.IsOpen());
  // At a rate the reader is not at, the frame is garbage: only the second one is answered.
  port.SetRate(B57600);
  port.Send(1, 0);
  // The reader must have taken the first frame before the rate changes. Otherwise its bytes could
  // be read at the matching rate and be answered after all.
  ASSERT_TRUE(sim.WaitForFrames(1));
  port.SetRate(B115200);
  port.Send(2, 0);
  auto id = port.Receive();
  ASSERT_TRUE(id);
  // Sequence and command, then 40 bytes of payload.
  ASSERT_EQ(id->size(), 42u);
  EXPECT_EQ((*id)[0], 2);
  // The serial number sits at offset 32 of the payload, lowest byte first: ABCDEF becomes EF CD AB
  // 00.
  EXPECT_EQ(Bytes(id->begin() + 2 + 32, id->begin() + 2 + 36), (Bytes{0xEF, 0xCD, 0xAB, 0x00}));

  port.Send(3, 69, {0});
  // After sequence and command come the ATQA (04 00), the SAK (08) and the UID.
  EXPECT_EQ(port.Receive(), (Bytes{3, 69, 0x04, 0x00, 0x08, 0x04, 0xA1, 0xB2, 0xC3}));
  port.Send(4, 80, {2, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(port.Receive(), (Bytes{4, 80}));
  Bytes write{5};
  for (uint8_t i = 0; i < 16; ++i) write.push_back(static_cast<uint8_t>(0xF0 + i));
  port.Send(5, 82, write);
  EXPECT_EQ(port.Receive(), (Bytes{5, 82}));

  // The image is saved before the write is answered.
  std::ifstream in(save);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 64u);
  // The BCC is 04 ^ A1 ^ B2 ^ C3 = D4.
  EXPECT_EQ(lines[0].substr(0, 10), "04A1B2C3D4");  // UID and BCC
  EXPECT_EQ(lines[5], "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF");

  sim.CloseInput();
  EXPECT_EQ(sim.Exit(), 0);
  // symlink_status looks at the link itself. Following it would report nothing there even if a
  // dangling link had been left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM7")));
}

TEST_F(ReaderSimTool, StandardInputPlacesCardsAndInjectsFaults) {
  Sim sim({"--com", "9", "--ports-dir", dir.string(), "--card", "none", "--rate", "19200"});
  Start(sim, 9);
  Port port((dir / "COM9").string());
  ASSERT_TRUE(port.IsOpen());
  port.SetRate(B19200);
  port.Send(1, 69, {0});
  // A status frame: command 42 in place of the one sent, with status 6 for no card.
  EXPECT_EQ(port.Receive(), (Bytes{1, 42, 6}));

  EXPECT_EQ(sim.Ask("place fresh-4k 01020304050607"), "ok placed 4k uid 01020304050607");
  port.Send(2, 69, {0});
  // The first ATQA byte 0x42 combines 0x02 for a 4K card with 0x40 for a seven-byte UID.
  EXPECT_EQ(port.Receive(), (Bytes{2, 69, 0x42, 0x00, 0x18, 1, 2, 3, 4, 5, 6, 7}));

  // The rate switch is answered at the old rate; then the reader is at 115200.
  port.Send(3, 1, {2, 7});
  EXPECT_EQ(port.Receive(), (Bytes{3, 1}));
  // Only after the reply has been read: that reply still comes at 19200.
  port.SetRate(B115200);

  // Waiting for the answer makes sure the fault is in place before the next frame goes out.
  EXPECT_EQ(sim.Ask("fault late"), "ok fault late");
  port.Send(4, 70);
  // The late reply to frame 3 turns up first and the real one after it, so a client has to compare
  // sequence numbers.
  EXPECT_EQ(port.Receive(), (Bytes{3, 70}));
  EXPECT_EQ(port.Receive(), (Bytes{4, 70}));

  EXPECT_EQ(sim.Ask("fault again"), "ok fault again");
  port.Send(5, 70);
  EXPECT_EQ(port.Receive(), (Bytes{5, 42, 1}));

  EXPECT_EQ(sim.Ask("remove"), "ok removed");
  port.Send(6, 70);
  EXPECT_EQ(port.Receive(), (Bytes{6, 42, 6}));

  const std::string image = (dir / "saved.bin").string();
  EXPECT_EQ(sim.Ask("save " + image), "error: no card in the field");
  EXPECT_EQ(sim.Ask("place fresh-1k"), "ok placed 1k uid 11223344");
  EXPECT_EQ(sim.Ask("save " + image), "ok saved " + image);
  EXPECT_EQ(fs::file_size(image), 1024u);
  EXPECT_EQ(sim.Ask("load " + (dir / "missing.eml").string()).rfind("error: ", 0), 0u);
  EXPECT_EQ(sim.Ask("fault gone x"), "error: fault gone N (card commands before the card goes)");
  EXPECT_EQ(sim.Ask("wave"), "error: unknown command \"wave\"");
  // Six frames were sent, and those answered with a status frame count too; commands on standard
  // input do not.
  EXPECT_EQ(sim.Ask("status"), "ok rate 115200 commands 6 card 1k uid 11223344");
  EXPECT_EQ(sim.Ask("quit"), "ok bye");
  EXPECT_EQ(sim.Exit(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM9")));
}

TEST_F(ReaderSimTool, StaysAfterEndOfInputWhenToldAndLeavesOnSignal) {
  Sim sim({"--com", "4", "--ports-dir", dir.string(), "--stay"});
  Start(sim, 4);
  sim.CloseInput();
  Port port((dir / "COM4").string());
  ASSERT_TRUE(port.IsOpen());
  port.SetRate(B115200);
  port.Send(1, 3);
  // An answer after the input has closed shows that the tool is still serving.
  EXPECT_EQ(port.Receive(), (Bytes{1, 3}));
  kill(sim.Pid(), SIGTERM);
  // Status 0 and not 143: the signal is handled, and the link is removed on the way out.
  EXPECT_EQ(sim.Exit(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM4")));
}

TEST_F(ReaderSimTool, RefusesBadArguments) {
  const std::string d = dir.string();
  const std::vector<std::vector<std::string>> cases = {
      {"--ports-dir", d},
      {"--com", "0", "--ports-dir", d},
      {"--com", "5", "--ports-dir", d, "--uid", "0102"},
      {"--com", "5", "--ports-dir", d, "--rate", "12345"},
      {"--com", "5", "--ports-dir", d, "--serial", "xyz"},
      {"--com", "5", "--ports-dir", d, "--card", (dir / "none.bin").string()},
      {"--com", "5", "--ports-dir", d, "--frobnicate"},
      {"--com"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    Sim sim(args);
    EXPECT_EQ(sim.Exit(), 2);
    EXPECT_NE(sim.Errors().find("tarvik-reader-sim: "), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM5")));
}

// Refusals of the command line itself, each in words that name the argument.
TEST_F(ReaderSimTool, RefusesStrayArgumentsByName) {
  const std::string d = dir.string();
  struct Case {
    std::vector<std::string> Args;
    const char* Says;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"fresh-1k"}, "unknown option fresh-1k"},
      {{"--uid"}, "missing value after --uid"},
      {{"--com=0"}, "--com wants a number from 1 to 255, not \"0\""},
      {{"--ports-dir="}, "--ports-dir wants a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Says);
    // A valid command line to start from, so the appended arguments are the only fault. A repeated
    // option such as --com=0 shows that the later value is checked as well.
    std::vector<std::string> args{"--com", "5", "--ports-dir", d};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    Sim sim(args);
    const int status = sim.Exit();
    EXPECT_EQ(status, 2);
    if (status == -1) continue;
    // The newline pins the message to its end: extra words after the expected text would fail.
    EXPECT_NE(sim.Errors().find("tarvik-reader-sim: " + std::string(c.Says) + "\n"),
              std::string::npos);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM5")));

  // The same options with their values after "=" serve.
  Sim sim({"--com=8", "--ports-dir=" + d, "--card=fresh-4k"});
  Start(sim, 8);
  EXPECT_EQ(sim.Ask("status").find("ok rate 115200 commands 0 card 4k uid 11223344"), 0u);
  sim.CloseInput();
  EXPECT_EQ(sim.Exit(), 0);
}

// --help and the manual page name the same options.
TEST_F(ReaderSimTool, HelpNamesTheOptionsOfTheManualPage) {
  std::ifstream page(std::string(TARVIK_SOURCE_DIR) + "/resources/man/tarvik-reader-sim.1.scd");
  ASSERT_TRUE(page);
  std::stringstream text;
  text << page.rdbuf();
  const std::string manual = text.str();
  std::set<std::string> documented;
  // The manual sets options in bold between asterisks; the group captures the name without them.
  const std::regex inManual(R"(\*(--?[a-z][a-z0-9-]*)\*)");
  for (std::sregex_iterator m(manual.begin(), manual.end(), inManual), end; m != end; ++m)
    documented.insert((*m)[1]);

  Sim sim({"--help"});
  std::set<std::string> listed;
  // An option line starts with two spaces, then perhaps a short form and a comma directly before
  // the long one. Other lines of the help are skipped.
  const std::regex inHelp(R"(^  (?:(-[a-z]),)?(--[a-z][a-z0-9-]*))");
  // Has to run before Exit, which reads and discards whatever output is left.
  while (const auto line = sim.Line()) {
    std::smatch m;
    if (!std::regex_search(*line, m, inHelp)) continue;
    if (m[1].matched) listed.insert(m[1]);
    listed.insert(m[2]);
  }
  EXPECT_EQ(sim.Exit(), 0);
  // If a pattern stopped matching, two empty sets would still compare equal; the minimum rules
  // that out.
  EXPECT_GE(listed.size(), 14u);
  EXPECT_EQ(listed, documented);
}

// A stack of cards as a quick operator feeds them: a released card goes and the next one
// comes; each card's image is saved as it is written and all of them at the end.
TEST_F(ReaderSimTool, StackSwapsReleasedCardsAndSavesEveryCard) {
  const fs::path cards = dir / "cards";
  Sim sim({"--com", "6", "--ports-dir", dir.string(), "--stack", "3", "--auto-swap", "20",
           "--save-dir", cards.string()});
  Start(sim, 6);
  Port port((dir / "COM6").string());
  ASSERT_TRUE(port.IsOpen());
  port.SetRate(B115200);
  // The swaps run on real time: wait for what the status line tells.
  auto waitForCard = [&](const std::string& card) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    std::string status;
    while (std::chrono::steady_clock::now() < deadline) {
      status = sim.Ask("status");
      if (status.find(" card " + card) != std::string::npos) return status;
    }
    // On a timeout the last status goes back to the caller, whose own check then fails on it.
    return status;
  };

  port.Send(1, 69, {0});
  EXPECT_EQ(port.Receive(), (Bytes{1, 69, 0x04, 0x00, 0x08, 0x11, 0x22, 0x33, 0x44}));
  port.Send(2, 80, {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(port.Receive(), (Bytes{2, 80}));
  Bytes write{4};
  // The block number plus 16 data bytes.
  write.resize(17, 0x5A);
  port.Send(3, 82, write);
  EXPECT_EQ(port.Receive(), (Bytes{3, 82}));
  // Saved before the write is answered.
  std::vector<uint8_t> memory;
  std::string error;
  ASSERT_TRUE(tarvik::sim::LoadCardImage((cards / "001-11223344.eml").string(), memory, error))
      << error;
  // Block 4 starts at byte 4 * 16 = 64.
  EXPECT_EQ(memory[64], 0x5A);

  // The release is what sets the swap going; until then the card would stay.
  port.Send(4, 34);
  EXPECT_EQ(port.Receive(), (Bytes{4, 34}));
  EXPECT_NE(waitForCard("1k uid 11223345").find(" stack 2/3"), std::string::npos);
  // Taken off by hand: the next one follows as well.
  EXPECT_EQ(sim.Ask("remove"), "ok removed");
  // The third card has to be on the reader before asking for another, so that the stack is really
  // used up.
  waitForCard("1k uid 11223346");
  EXPECT_EQ(sim.Ask("next"), "error: the stack is used up");
  EXPECT_EQ(sim.Ask("place fresh-1k 01020304"), "ok placed 1k uid 01020304");
  EXPECT_EQ(sim.Ask("quit"), "ok bye");
  // The images are read only after the process has ended, when the final saves are done.
  EXPECT_EQ(sim.Exit(), 0);

  for (const char* name : {"001-11223344.eml", "002-11223345.eml", "003-11223346.eml"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(tarvik::sim::LoadCardImage((cards / name).string(), memory, error)) << error;
    // Only the first card was written. The other two were saved all the same and still hold zeros,
    // and the card placed from outside the stack has not taken over the third one's image.
    EXPECT_EQ(memory[64], std::string(name) == "001-11223344.eml" ? 0x5A : 0x00);
  }
}

TEST_F(ReaderSimTool, StackOptionsRefuseWithAClearReason) {
  const std::string d = dir.string();
  struct Case {
    std::vector<std::string> Args;
    const char* Says;
  };
  const Case cases[] = {
      {{"--stack", "0"}, "--stack wants a number of cards from 1 to 10000, not \"0\""},
      {{"--stack", "3x"}, "--stack wants a number of cards"},
      {{"--stack", "2", "--auto-swap", "-1"}, "--auto-swap wants milliseconds"},
      {{"--auto-swap", "300"}, "--auto-swap needs --stack"},
      {{"--save-dir", d}, "--save-dir needs --stack"},
      {{"--stack", "2", "--card", "none"}, "--stack holds fresh cards"},
      {{"--stack"}, "missing value after --stack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Says);
    std::vector<std::string> args{"--com", "5", "--ports-dir", d};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    Sim sim(args);
    const int status = sim.Exit();
    EXPECT_EQ(status, 2);
    if (status == -1) continue;  // still serving: its error output would never end
    // Kept in a string because two checks need it: reading drains the pipe, and a second call
    // would return nothing.
    const std::string errors = sim.Errors();
    EXPECT_NE(errors.find(c.Says), std::string::npos) << errors;
    EXPECT_NE(errors.find("usage: "), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM5")));
}

}  // namespace
