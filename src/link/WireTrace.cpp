/*
 * Writes the link's traffic as text lines, each begun by Prefix with the time, port and rate last
 * reported. Sent and Received pass their bytes through Payload, which first marks the key
 * positions and only then prints, so a marked byte is never formatted. Masking by value relies on
 * SetSecrets having been called with the current keys before the frame is traced. Each line is
 * flushed, so what was written survives an abrupt end of the process.
 */
#include "link/WireTrace.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "link/Hardening.h"
#include "link/PrivateFile.h"
#include "link/ZuvarLib.h"

namespace tarvik {
namespace {

std::string& TracePath() {
  static std::string path;
  return path;
}

const char* CommandName(uint8_t command) {
  switch (command) {
    case cmd::Identify:
      return "Identify";
    case cmd::SetRate:
      return "SetRate";
    case cmd::Goodbye:
      return "Goodbye";
    case cmd::Release:
      return "Release";
    case cmd::SelectIncomplete:
      return "SelectIncomplete";
    case cmd::Select:
      return "Select";
    case cmd::Reactivate:
      return "Reactivate";
    case cmd::Auth:
      return "Auth";
    case cmd::Read:
      return "Read";
    case cmd::Write:
      return "Write";
    case 42:
      return "Status";
    default:
      return "?";
  }
}

// Sectors have four blocks below block 128 and sixteen from there on, and the last block of each
// is its trailer: 7 and 143 are trailers, 131 is not.
bool IsTrailerBlock(uint8_t block) { return block < 128 ? block % 4 == 3 : block % 16 == 15; }

// A programming card's configuration block (block 4) carries the system key in bytes
// 10..15. Any block 4 is masked there: the trace cannot tell a programming card from
// another, and a desk whose own system key differs would not recognise the bytes.
constexpr uint8_t ConfigBlock = 4;
constexpr size_t ConfigKeyOffset = 10;

}  // namespace

WireTrace::WireTrace(std::FILE* out) : out_(out), start_(std::chrono::steady_clock::now()) {}

// The trace holds its own copies of the keys, so it must wipe them itself.
WireTrace::~WireTrace() { SecureZero(secrets_, sizeof secrets_); }

void WireTrace::SetPath(const std::string& path) { TracePath() = path; }

// The first success is kept for the life of the process, and a later SetPath changes nothing. A
// failure is not kept: the next call tries to open the file again. When no trace was asked for,
// `error` is left as it was, which is how a caller tells the two nulls apart.
WireTrace* WireTrace::ForProcess(std::string& error) {
  static std::unique_ptr<WireTrace> trace;
  static std::FILE* file = nullptr;
  if (trace) return trace.get();
  std::string path = TracePath();
  if (path.empty()) {
    const char* env = std::getenv("TARVIK_TRACE");
    if (env == nullptr || *env == '\0') return nullptr;
    path = env;
  }
  std::string why;
  file = OpenPrivateForWriting(path, why);
  if (file == nullptr) {
    error = "cannot write the trace " + path + ": " + why;
    return nullptr;
  }
  trace = std::make_unique<WireTrace>(file);
  return trace.get();
}

// Replaces the earlier copies, so a key that has left the table is no longer searched for by
// value.
void WireTrace::SetSecrets(const KeyTable& keys) {
  secrets_[0] = keys[SlotSystemKeyA].Key;
  secrets_[1] = keys[SlotProgramming].Key;
  secrets_[2] = keys[SlotD].Key;
}

void WireTrace::Prefix() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  // Counted in whole tenths of a millisecond to stay in integers: 12345 microseconds give 123,
  // printed as 12.3.
  const long long tenths =
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 100;
  // The rate is 0 from the opening of a port until its first RateSet, and shows as a dash.
  if (rate_ == 0)
    std::fprintf(out_, "%8lld.%lld COM%d - ", tenths / 10, tenths % 10, com_);
  else
    std::fprintf(out_, "%8lld.%lld COM%d %u ", tenths / 10, tenths % 10, com_, rate_);
}

void WireTrace::Payload(uint8_t command, bool reply, uint8_t block, const uint8_t* payload,
                        size_t length, bool unknownLayout) {
  // Which bytes are keys: fixed places first, then any copy of a key of the table.
  bool masked[512] = {};
  // Bytes past the mask array are not printed at all, since nothing could mark them.
  const size_t n = length < sizeof masked ? length : sizeof masked;
  auto mask = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count && i < n; ++i) masked[i] = true;
  };
  // An authentication request carries its key in bytes 2 to 7.
  if (command == cmd::Auth && !reply) mask(2, 6);
  if (command == cmd::Write && !reply && n >= 1) {
    // A write request starts with the block number, so the block's data sits one byte further on
    // than in a read reply: key B, at bytes 10 to 15 of a trailer, is at 11 to 16 here.
    if (IsTrailerBlock(payload[0])) {
      mask(1, 6);
      mask(11, 6);
    } else if (payload[0] == ConfigBlock) {
      mask(1 + ConfigKeyOffset, 6);
    }
  }
  if (command == cmd::Read && reply) {
    if (IsTrailerBlock(block)) {
      mask(0, 6);
      mask(10, 6);
    } else if (block == ConfigBlock) {
      mask(ConfigKeyOffset, 6);
    }
  }
  if (unknownLayout) mask(0, n);
  for (const Key6& key : secrets_) {
    // An unset key is skipped, or ordinary data that happened to equal it would be masked.
    if (!KeyIsSet(key)) continue;
    // Written as i + 6 <= n because n - 6 would wrap round for a payload shorter than a key. The
    // comparison reads the payload itself, so overlapping matches are all found.
    for (size_t i = 0; i + 6 <= n; ++i)
      if (std::memcmp(payload + i, key.data(), 6) == 0) mask(i, 6);
  }
  std::fputc('[', out_);
  for (size_t i = 0; i < n; ++i) {
    if (i) std::fputc(' ', out_);
    if (masked[i])
      std::fputs("**", out_);
    else
      std::fprintf(out_, "%02X", payload[i]);
  }
  std::fputc(']', out_);
}

void WireTrace::PortOpened(int com, bool ok) {
  // Set before Prefix, so that this line already names the new port.
  com_ = com;
  rate_ = 0;
  Prefix();
  std::fputs(ok ? "open\n" : "open failed\n", out_);
  std::fflush(out_);
}

void WireTrace::PortClosed() {
  Prefix();
  std::fputs("close\n", out_);
  std::fflush(out_);
}

void WireTrace::RateSet(uint32_t rate) {
  rate_ = rate;
  Prefix();
  std::fprintf(out_, "rate %u\n", rate);
  std::fflush(out_);
}

void WireTrace::Sent(uint8_t sequence, uint8_t command, const uint8_t* payload, size_t length,
                     const char* result) {
  Prefix();
  std::fprintf(out_, "-> seq=%02X cmd=%02X %s ", sequence, command, CommandName(command));
  // The block argument matters for replies only; a write request names its block in its first
  // payload byte.
  Payload(command, false, 0, payload, length);
  std::fprintf(out_, " %s\n", result);
  std::fflush(out_);
}

void WireTrace::Received(const uint8_t* frame, size_t length, uint8_t requestCommand,
                         uint8_t requestBlock, bool answers, const char* result) {
  Prefix();
  // Without both header bytes there is no sequence or command to print, so only the size is given.
  if (length < 2) {
    std::fprintf(out_, "<- %u bytes %s\n", static_cast<unsigned>(length), result);
    std::fflush(out_);
    return;
  }
  std::fprintf(out_, "<- seq=%02X cmd=%02X %s ", frame[0], frame[1], CommandName(frame[1]));
  // A reply to a trailer read carries the trailer whatever its command byte says.
  const size_t payloadLength = length >= 4 ? length - 4 : 0;
  // The 4 taken off are two header and two FCS bytes. A one-byte status reply is handled as
  // Status, since under a trailer read its status code would be masked as part of key A.
  Payload(frame[1] == 42 && payloadLength == 1 ? uint8_t{42} : requestCommand, true, requestBlock,
          frame + 2, payloadLength, !answers);
  std::fprintf(out_, " %s\n", result);
  std::fflush(out_);
}

void WireTrace::Event(const char* text) {
  Prefix();
  std::fprintf(out_, "%s\n", text);
  std::fflush(out_);
}

}  // namespace tarvik
