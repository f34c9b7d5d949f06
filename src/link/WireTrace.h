#pragma once
// The wire trace for the engineer on site: one line per frame sent or received, and the
// port opens, rate changes, time-outs, resends and lost readers between them.
//
//   TIME_MS COMn RATE -> seq=SS cmd=CC Name [PAYLOAD] RESULT
//   TIME_MS COMn RATE <- seq=SS cmd=CC Name [PAYLOAD] RESULT
//   TIME_MS COMn RATE EVENT
//
// TIME_MS is the time since the trace began, to 0.1 ms; SS and CC are hex, PAYLOAD is hex
// bytes. Key bytes are written as `**`: those of authentications, of sector trailers
// written or read, and any six bytes equal to a key of the key table that the frame
// carries elsewhere (the system key in a programming card's block), so no key ever reaches
// a trace. With no trace the link calls nothing here and allocates nothing.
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
  // `requestCommand` and `requestBlock` tell a trailer read's reply.
  void Received(const uint8_t* frame, size_t length, uint8_t requestCommand, uint8_t requestBlock,
                const char* result);
  void Event(const char* text);

 private:
  void Prefix();
  void Payload(uint8_t command, bool reply, uint8_t block, const uint8_t* payload, size_t length);

  std::FILE* out_;
  std::chrono::steady_clock::time_point start_;
  int com_ = 0;
  uint32_t rate_ = 0;
  Key6 secrets_[3] = {};
};

}  // namespace tarvik
