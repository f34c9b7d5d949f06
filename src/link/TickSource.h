#pragma once
// The millisecond tick counter the frame receiver measures its time limits with.
// Behind an interface so that time limits are tested with a manual clock.
#include <cstdint>

namespace tarvik {

class TickSource {
 public:
  virtual ~TickSource() = default;
  // Milliseconds since some fixed point; wraps at 2^32 like the platform counter.
  virtual uint32_t Milliseconds() = 0;
};

// The platform's own counter (steady clock on POSIX, timeGetTime on Windows).
TickSource& SystemTicks();

// A clock that moves only when told to; the simulated port advances it.
class ManualTicks final : public TickSource {
 public:
  uint32_t Milliseconds() override { return now_; }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t ms) { now_ = ms; }

 private:
  uint32_t now_ = 0;
};

}  // namespace tarvik
