// What HardenProcess does on Windows (the POSIX part is the kernel's own, seen by the
// programs' tests): no error box on a crash and no report, so no dump of the keys.
#ifdef _WIN32
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "link/Hardening.h"

namespace tarvik {
namespace {

TEST(Hardening, ACrashShowsNoBoxAndIsNotReported) {
  SetErrorMode(0);
  SetUnhandledExceptionFilter(nullptr);

  HardenProcess();
  const UINT wanted = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;
  EXPECT_EQ(GetErrorMode() & wanted, wanted);
  // A crash goes to the process's own filter, which ends it before error reporting runs.
  const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
  EXPECT_NE(filter, nullptr);
  SetUnhandledExceptionFilter(filter);
}

}  // namespace
}  // namespace tarvik
#endif
