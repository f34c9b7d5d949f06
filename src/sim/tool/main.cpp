// tarvik-reader-sim: a simulated reader with a simulated card, served on a pseudo-terminal
// that is linked into the ports directory as COM<N>, so that the configurator finds it like
// a reader on a serial port. Commands on standard input place and remove cards and inject
// faults; every command is answered with one line, "ok ..." or "error: ...".
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Options.h"
#include "link/ComPorts.h"
#include "link/Hardening.h"
#include "link/TickSource.h"
#include "sim/CardImage.h"
#include "sim/CardStack.h"
#include "sim/MifareCard.h"
#include "sim/SimReader.h"

namespace {

using tarvik::sim::CardStack;
using tarvik::sim::MifareCard;
using tarvik::sim::SimReader;
using tarvik::sim::tool::Options;
using tarvik::sim::tool::ParseUid;
using tarvik::sim::tool::Refuse;

volatile sig_atomic_t stopSignal = 0;
int wakePipe[2] = {-1, -1};

void OnSignal(int sig) {
  stopSignal = sig;
  const char b = 1;
  (void)!write(wakePipe[1], &b, 1);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X", v);
    s += b;
  }
  return s;
}

uint32_t RateOfSpeed(speed_t speed) {
  switch (speed) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    default:
      return 0;
  }
}

// Makes a card from "fresh-1k", "fresh-4k" or an image file; `uid` empty means the default
// (fresh cards) or block 0 (images).
bool MakeCard(const std::string& what, const std::vector<uint8_t>& uid, MifareCard& card,
              std::string& error) {
  static const std::vector<uint8_t> defaultUid{0x11, 0x22, 0x33, 0x44};
  if (what == "fresh-1k" || what == "fresh-4k") {
    const auto& u = uid.empty() ? defaultUid : uid;
    card = what == "fresh-1k" ? MifareCard::Fresh1K(u) : MifareCard::Fresh4K(u);
    return true;
  }
  std::vector<uint8_t> memory;
  if (!tarvik::sim::LoadCardImage(what, memory, error)) return false;
  card = MifareCard::FromImage(memory, uid);
  return true;
}

// Whether standard input is the terminal of a job the shell runs in the background
// (`tarvik-reader-sim --com 3 &`): reading it would stop the simulator with SIGTTIN, so it
// is left alone until the job comes to the foreground. Not a terminal: read as usual.
bool StdinIsBackgroundTerminal() {
  if (!isatty(0)) return false;
  const pid_t foreground = tcgetpgrp(0);
  return foreground > 0 && foreground != getpgrp();
}

std::string Describe(const MifareCard& card) {
  return std::string(card.IsClassic() ? (card.Is4K() ? "4k" : "1k") : "other") + " uid " +
         Hex(card.Uid);
}

class Tool {
 public:
  explicit Tool(Options options) : o_(std::move(options)), reader_(o_.rate) {
    if (o_.serial) reader_.SetSerial(*o_.serial);
    reader_.OnBlockWritten = [this] { SaveAfterWrite(); };
  }

  int Run() {
    if (o_.stack != 0) {
      static const std::vector<uint8_t> firstUid{0x11, 0x22, 0x33, 0x44};
      stack_ = std::make_unique<CardStack>(reader_, tarvik::SystemTicks(), o_.stack,
                                           o_.uid.empty() ? firstUid : o_.uid,
                                           o_.card == "fresh-4k", o_.autoSwap);
    } else if (o_.card != "none") {
      MifareCard card;
      std::string error;
      if (!MakeCard(o_.card, o_.uid, card, error)) Refuse("--card: " + error);
      reader_.PlaceCard(card);
    }
    if (!o_.log.empty()) {
      log_ = std::fopen(o_.log.c_str(), "w");
      if (!log_) return Fail("--log " + o_.log);
    }
    if (!OpenPty()) return 1;
    if (!LinkPort()) return 1;
    std::printf("ready COM%d %s\n", o_.com, slavePath_.c_str());
    std::fflush(stdout);
    Serve();
    Unlink();
    if (log_) std::fclose(log_);
    return SaveStack() ? 0 : 1;
  }

 private:
  bool OpenPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      return Fail("pseudo-terminal");
    const char* name = ptsname(master_);
    if (!name) return Fail("ptsname");
    slavePath_ = name;
    // Held open for the whole run: without it the master hangs up whenever the client
    // closes the port, and the line settings would be lost between clients.
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) return Fail(slavePath_);
    termios tio{};
    if (tcgetattr(slave_, &tio) == 0) {
      cfmakeraw(&tio);
      cfsetispeed(&tio, B9600);
      cfsetospeed(&tio, B9600);
      tcsetattr(slave_, TCSANOW, &tio);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    WatchClients();
    return true;
  }

  // The port is held open here for the whole run, so the master never sees a client hang
  // up. A client that set exclusive use (TIOCEXCL) and was killed before it could clear it
  // would leave the port unopenable for everyone else until the simulator restarts. So the
  // opens and closes of the terminal are watched, and when the last client's descriptor is
  // gone, exclusive use is cleared on its behalf.
  void WatchClients() {
#ifdef __linux__
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, slavePath_.c_str(),
                                         IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
      close(watch_);
      watch_ = -1;
    }
#endif
  }

  void ClientsChanged() {
#ifdef __linux__
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = read(watch_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_OPEN) ++clients_;
        if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) --clients_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (clients_ <= 0) {
      clients_ = 0;
      (void)ioctl(slave_, TIOCNXCL);
    }
#endif
  }

  bool LinkPort() {
    std::error_code ec;
    std::filesystem::create_directories(o_.portsDir, ec);
    linkPath_ = tarvik::ComLinkPath(o_.portsDir, o_.com);
    struct stat st {};
    if (lstat(linkPath_.c_str(), &st) == 0 && stat(linkPath_.c_str(), &st) == 0) {
      std::fprintf(stderr, "tarvik-reader-sim: COM%d is taken: %s exists\n", o_.com,
                   linkPath_.c_str());
      return false;
    }
    // A link left behind by a simulator that died is replaced; the rename is atomic.
    const std::string temp = linkPath_ + ".new" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(slavePath_.c_str(), temp.c_str()) != 0 ||
        rename(temp.c_str(), linkPath_.c_str()) != 0) {
      unlink(temp.c_str());
      return Fail(linkPath_);
    }
    return true;
  }

  void Unlink() {
    char target[4096];
    const ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == slavePath_)
      unlink(linkPath_.c_str());
  }

  bool Fail(const std::string& what) {
    std::fprintf(stderr, "tarvik-reader-sim: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
  }

  uint32_t ClientRate() {
    termios tio{};
    if (tcgetattr(master_, &tio) != 0) return 0;
    return RateOfSpeed(cfgetospeed(&tio));
  }

  void Serve() {
    bool stdinOpen = true;
    std::string pending;
    while (!stopSignal && !quit_) {
      // Standard input last: it is left out while the job is in the background, and looked
      // at again on every turn (at most 200 ms apart) for when it comes to the foreground.
      const bool readStdin = stdinOpen && !StdinIsBackgroundTerminal();
      pollfd fds[4] = {
          {master_, POLLIN, 0}, {wakePipe[0], POLLIN, 0}, {watch_, POLLIN, 0}, {0, POLLIN, 0}};
      int timeout = 200;
      if (stack_) {
        if (const auto due = stack_->UntilNextSwap()) timeout = std::min<int>(timeout, *due);
      }
      const int n = poll(fds, readStdin ? 4 : 3, timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (stack_) stack_->Update();
      if (fds[0].revents & POLLIN) ServeClient();
      if (fds[2].revents & POLLIN) ClientsChanged();
      if (readStdin && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        const ssize_t r = read(0, buf, sizeof buf);
        if (r <= 0) {
          stdinOpen = false;
          if (!o_.stay) break;
          continue;
        }
        pending.append(buf, static_cast<size_t>(r));
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos && !quit_) {
          std::string line = pending.substr(0, eol);
          pending.erase(0, eol + 1);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          std::printf("%s\n", Command(line).c_str());
          std::fflush(stdout);
        }
      }
    }
  }

  void ServeClient() {
    uint8_t buf[1024];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      reader_.Receive(buf, static_cast<size_t>(n), ClientRate());
    }
    for (; logged_ < reader_.Log.size(); ++logged_) {
      const auto& c = reader_.Log[logged_];
      LogFrame("->", c.Sequence, c.Command, c.Payload.data(), c.Payload.size());
    }
    if (!reader_.PendingOutput()) return;
    // Bytes sent at a rate the client is not listening at arrive as garbage: dropped.
    const uint32_t rate = ClientRate();
    std::vector<uint8_t> out;
    while (auto b = reader_.NextOutputByte()) {
      if (b->Rate != rate) continue;
      out.push_back(b->Value);
      // What goes out on the line, frame by frame, as the client will see it.
      if (log_ && sentFrames_.Feed(b->Value) && sentFrames_.Length() >= 2) {
        const uint8_t* d = sentFrames_.Data();
        const size_t count = sentFrames_.Length();
        LogFrame("<-", d[0], d[1], d + 2, count >= 4 ? count - 4 : 0);
      }
    }
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t w = write(master_, out.data() + done, out.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
      } else if (w < 0 && errno == EAGAIN) {
        pollfd p{master_, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0) break;  // nobody reads: the rest is lost on the line
      } else if (!(w < 0 && errno == EINTR)) {
        break;
      }
    }
  }

  void LogFrame(const char* direction, uint8_t sequence, uint8_t command, const uint8_t* payload,
                size_t length) {
    if (!log_) return;
    std::fprintf(log_, "%s seq=%02X cmd=%02X [", direction, sequence, command);
    for (size_t i = 0; i < length; ++i) std::fprintf(log_, i ? " %02X" : "%02X", payload[i]);
    std::fputs("]\n", log_);
    std::fflush(log_);
  }

  void SaveAfterWrite() {
    if (stack_ && stack_->OnReader() >= 0 && reader_.Card())
      SaveStackCard(stack_->OnReader(), *reader_.Card());
    if (o_.save.empty() || !reader_.Card()) return;
    std::string error;
    if (!tarvik::sim::SaveCardImage(o_.save, reader_.Card()->Memory, error))
      std::fprintf(stderr, "tarvik-reader-sim: --save: %s\n", error.c_str());
  }

  // --save-dir: card i of the stack as DIR/NNN-UID.eml (NNN counting from 001), after each
  // write to it and, for all of them, at the end.
  bool SaveStackCard(int index, const MifareCard& card) {
    if (o_.saveDir.empty()) return true;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", index + 1);
    std::error_code ec;
    std::filesystem::create_directories(o_.saveDir, ec);
    const std::string path = o_.saveDir + "/" + number + "-" + Hex(card.Uid) + ".eml";
    std::string error;
    if (tarvik::sim::SaveCardImage(path, card.Memory, error)) return true;
    std::fprintf(stderr, "tarvik-reader-sim: --save-dir: %s\n", error.c_str());
    return false;
  }

  bool SaveStack() {
    if (!stack_) return true;
    bool ok = true;
    const std::vector<MifareCard>& cards = stack_->Cards();
    for (size_t i = 0; i < cards.size(); ++i)
      ok = SaveStackCard(static_cast<int>(i), cards[i]) && ok;
    return ok;
  }

  std::string Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb, arg;
    in >> verb;
    std::vector<std::string> args;
    while (in >> arg) args.push_back(arg);
    auto wantArgs = [&](size_t lo, size_t hi) { return args.size() >= lo && args.size() <= hi; };

    if (verb == "place") {
      if (!wantArgs(1, 2)) return "error: place fresh-1k|fresh-4k|FILE [UID]";
      std::vector<uint8_t> uid;
      if (args.size() == 2) {
        auto u = ParseUid(args[1]);
        if (!u) return "error: a UID has 4, 7 or 10 bytes in hex, not \"" + args[1] + "\"";
        uid = *u;
      }
      MifareCard card;
      std::string error;
      if (!MakeCard(args[0], uid, card, error)) return "error: " + error;
      if (stack_) stack_->LetGo();
      reader_.PlaceCard(card);
      return "ok placed " + Describe(card);
    }
    if (verb == "remove") {
      if (!wantArgs(0, 0)) return "error: remove takes no arguments";
      if (!reader_.Card()) return "ok no card";
      if (stack_)
        stack_->Remove();
      else
        reader_.RemoveCard();
      return "ok removed";
    }
    if (verb == "next") {
      if (!wantArgs(0, 0)) return "error: next takes no arguments";
      if (!stack_) return "error: no stack of cards (--stack N)";
      if (!stack_->PlaceNext()) return "error: the stack is used up";
      return "ok placed " + Describe(*reader_.Card());
    }
    if (verb == "load") {
      if (!wantArgs(1, 1)) return "error: load FILE";
      if (!reader_.Card()) return "error: no card in the field";
      std::vector<uint8_t> memory;
      std::string error;
      if (!tarvik::sim::LoadCardImage(args[0], memory, error)) return "error: " + error;
      MifareCard card = MifareCard::FromImage(memory, reader_.Card()->Uid);
      reader_.PlaceCard(card);
      return "ok loaded " + Describe(card);
    }
    if (verb == "save") {
      if (!wantArgs(1, 1)) return "error: save FILE";
      if (!reader_.Card()) return "error: no card in the field";
      std::string error;
      if (!tarvik::sim::SaveCardImage(args[0], reader_.Card()->Memory, error))
        return "error: " + error;
      return "ok saved " + args[0];
    }
    if (verb == "fault") {
      using tarvik::sim::FaultKind;
      if (args.empty())
        return "error: fault drop|corrupt|noise|late|again|gone N|silent|hollow-read|hollow-write "
               "0|85 BLOCK";
      const std::string& kind = args[0];
      if (kind == "gone") {
        char* end = nullptr;
        const long n = args.size() == 2 ? std::strtol(args[1].c_str(), &end, 10) : -1;
        if (args.size() != 2 || *end || n < 0 || n > 1000000)
          return "error: fault gone N (card commands before the card goes)";
        reader_.Inject({FaultKind::CardGoneAfter, static_cast<int>(n)});
        return "ok fault gone " + args[1];
      }
      if (kind == "hollow-read" || kind == "hollow-write") {
        // fault hollow-write STATUS BLOCK: the next write (or read) of BLOCK is answered
        // with a bare status (0 or 85) and not carried out.
        char* end1 = nullptr;
        char* end2 = nullptr;
        const long st = args.size() == 3 ? std::strtol(args[1].c_str(), &end1, 10) : -1;
        const long block = args.size() == 3 ? std::strtol(args[2].c_str(), &end2, 10) : -1;
        if (args.size() != 3 || *end1 || *end2 || (st != 0 && st != 85) || block < 0 || block > 255)
          return "error: fault " + kind + " 0|85 BLOCK";
        reader_.Inject({kind == "hollow-read" ? FaultKind::HollowRead : FaultKind::HollowWrite, 1,
                        static_cast<uint8_t>(st), static_cast<int>(block)});
        return "ok fault " + kind + " " + args[1] + " " + args[2];
      }
      if (args.size() != 1) return "error: fault " + kind + " takes no count";
      static const std::pair<const char*, FaultKind> kinds[] = {
          {"drop", FaultKind::DropReply},         {"corrupt", FaultKind::CorruptByte},
          {"noise", FaultKind::NoiseBeforeFrame}, {"late", FaultKind::LateReply},
          {"again", FaultKind::AskAgain},         {"silent", FaultKind::Silent}};
      for (const auto& [name, k] : kinds) {
        if (kind == name) {
          reader_.Inject({k});
          return "ok fault " + kind;
        }
      }
      return "error: unknown fault \"" + kind + "\"";
    }
    if (verb == "clear") {
      reader_.ClearFaults();
      return "ok faults cleared";
    }
    if (verb == "log") {
      // The command codes heard since start, in order: what a test needs to see that no
      // write (82) was sent.
      if (!wantArgs(0, 0)) return "error: log takes no arguments";
      std::string s = "ok log";
      for (const auto& c : reader_.Log)
        if (c.Heard) s += " " + std::to_string(c.Command);
      return s;
    }
    if (verb == "status") {
      std::string s = "ok rate " + std::to_string(reader_.Rate()) + " commands " +
                      std::to_string(reader_.Log.size());
      s += reader_.Card() ? " card " + Describe(*reader_.Card()) : " card none";
      if (reader_.IsSilent()) s += " silent";
      if (stack_)
        s += " stack " + std::to_string(stack_->Placed()) + "/" +
             std::to_string(stack_->Cards().size());
      return s;
    }
    if (verb == "quit") {
      quit_ = true;
      return "ok bye";
    }
    if (verb.empty()) return "error: empty command";
    return "error: unknown command \"" + verb + "\"";
  }

  Options o_;
  SimReader reader_;
  int master_ = -1;
  int slave_ = -1;
  int watch_ = -1;   // inotify on the terminal's opens and closes; -1 where there is none
  int clients_ = 0;  // descriptors of the terminal that clients hold open
  std::string slavePath_;
  std::string linkPath_;
  bool quit_ = false;
  std::FILE* log_ = nullptr;
  size_t logged_ = 0;
  tarvik::FrameReceiver sentFrames_;
  std::unique_ptr<CardStack> stack_;  // after reader_: unhooks itself first
};

}  // namespace

int main(int argc, char** argv) {
  tarvik::HardenProcess();
  Options options = tarvik::sim::tool::ParseArgs(argc, argv);
  if (pipe(wakePipe) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Tool tool(std::move(options));
  return tool.Run();
}
