#include <chrono>

#include "link/TickSource.h"

namespace tarvik {
namespace {

class SteadyTicks final : public TickSource {
 public:
  // Truncated to 32 bits, so it wraps like the Windows counter and the receive loop's
  // signed difference sees the same arithmetic on both platforms.
  uint32_t Milliseconds() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
  }
};

}  // namespace

TickSource& SystemTicks() {
  static SteadyTicks ticks;
  return ticks;
}

}  // namespace tarvik
