#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include "link/TickSource.h"

namespace tarvik {
namespace {

class MultimediaTicks final : public TickSource {
 public:
  uint32_t Milliseconds() override { return static_cast<uint32_t>(timeGetTime()); }
};

}  // namespace

TickSource& SystemTicks() {
  static MultimediaTicks ticks;
  return ticks;
}

}  // namespace tarvik
