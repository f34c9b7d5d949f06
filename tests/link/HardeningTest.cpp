// What HardenProcess does on Windows (the POSIX part is the kernel's own, seen by the
// programs' tests): no error box on a crash and no report, so no dump of the keys.
#ifdef _WIN32
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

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

// Run in a child process: hand an exception to the process's filter; a filter that
// returned would let the crash go on to error reporting.
[[noreturn]] void CrashThroughTheFilter() {
  HardenProcess();
  const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = 0xE0001234;
  EXCEPTION_POINTERS pointers{&record, nullptr};
  if (filter != nullptr) filter(&pointers);
  std::exit(0);
}

[[noreturn]] void CrashForReal() {
  HardenProcess();
  *static_cast<volatile int*>(nullptr) = 1;
  std::exit(0);
}

// The filter ends the process there and then with the exception's code, and a real access
// violation ends it the same way, with no box waiting for a click.
TEST(Hardening, ACrashEndsTheProcessAtOnceWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CrashThroughTheFilter(), testing::ExitedWithCode(static_cast<int>(0xE0001234)), "");
  EXPECT_EXIT(CrashForReal(), testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)),
              "");
}

}  // namespace
}  // namespace tarvik
#endif
