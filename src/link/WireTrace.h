#pragma once
// The wire trace for the engineer on site: one line per frame sent or received, and the
// port opens, rate changes, time-outs, resends and lost readers between them.
//
//   TIME_MS COMn RATE -> seq=SS cmd=CC Name [PAYLOAD] RESULT
//   TIME_MS COMn RATE <- seq=SS cmd=CC Name [PAYLOAD] RESULT
//   TIME_MS COMn RATE EVENT
//
// TIME_MS is the time since the trace began, to 0.1 ms; SS and CC are hex, PAYLOAD is hex
// bytes. Key bytes are written as `**`, found by where they stand whatever key they are:
// those of authentications, of sector trailers written or read (key A and key B), and of
// block 4 written or read (bytes 10..15, where a programming card carries the system key);
// then, wherever else it stands, any six bytes equal to a key of the key table. A reply
// whose layout is unknown (a failed FCS, a late or foreign answer: a damaged reply may
// carry a key one bit off) is masked whole past its header. So no key reaches a trace.
// With no trace the link calls nothing here and allocates nothing.
//
// The file is created for its owner alone and is never reached through a link.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "card/Keys.h"

namespace tarvik {

class WireTrace {
 public:
  // Writes to `out`, which the trace does not close.
  explicit WireTrace(std::FILE* out);
  ~WireTrace();
  WireTrace(const WireTrace&) = delete;
  WireTrace& operator=(const WireTrace&) = delete;

  // `tarvik --trace FILE`; otherwise TARVIK_TRACE names the file.
  static void SetPath(const std::string& path);
  // The process's trace, opened (truncated) on first use; null when none was asked for.
  // When one was asked for but cannot be written, null with `error` set.
  static WireTrace* ForProcess(std::string& error);

  // The keys whose bytes must not be written, whatever frame carries them.
  void SetSecrets(const KeyTable& keys);

  void PortOpened(int com, bool ok);
  void PortClosed();
  void RateSet(uint32_t rate);
  // A request frame; `result` is "sent", "resent" or "write failed".
  void Sent(uint8_t sequence, uint8_t command, const uint8_t* payload, size_t length,
            const char* result);
  // A reply frame (sequence, command, payload; FCS excluded) with what became of it.
  // `requestCommand` and `requestBlock` tell a trailer or block-4 read's reply. `answers`:
  // the frame passed its FCS and answers this request, so its layout is known.
  void Received(const uint8_t* frame, size_t length, uint8_t requestCommand, uint8_t requestBlock,
                bool answers, const char* result);
  void Event(const char* text);

 private:
  void Prefix();
  void Payload(uint8_t command, bool reply, uint8_t block, const uint8_t* payload, size_t length,
               bool unknownLayout = false);

  std::FILE* out_;
  std::chrono::steady_clock::time_point start_;
  int com_ = 0;
  uint32_t rate_ = 0;
  Key6 secrets_[3] = {};
};

}  // namespace tarvik
