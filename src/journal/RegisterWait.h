#pragma once
// How long the register waits for the lock another desk holds, and the server's other time
// limits. No Qt headers: the register's header, which includes this, stays free of them.
#include <chrono>

namespace tarvik {
class TickSource;
}

namespace tarvik::journal {

// How long a desk waits for the lock another desk holds. Each attempt waits up to Step in the
// driver; between attempts the operator may end the wait, and after Limit it ends with
// BusyText.
struct WaitLimits {
  std::chrono::milliseconds Limit{15000};
  std::chrono::milliseconds Step{1000};
  TickSource* Clock = nullptr;  // the system's when none
};

// No statement may run longer: a server that takes this long is stuck, not busy.
inline constexpr std::chrono::milliseconds StatementLimit{120000};
// A desk's own transactions never stand idle; one that does is a desk that vanished, and the
// server ends it so that its locks go.
inline constexpr std::chrono::milliseconds IdleTransactionLimit{30000};

}  // namespace tarvik::journal
