// What HardenProcess does on Windows (the POSIX part is the kernel's own, seen by the
// programs' tests): no error box on a crash and no report, so no dump of the keys.
#ifdef _WIN32
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "link/Hardening.h"
#include "support/WindowsRights.h"

namespace tarvik {
namespace {

TEST(Hardening, ACrashShowsNoBoxAndIsNotReported) {
  // Where Windows Error Reporting keeps the programs it leaves alone, for this user.
  const wchar_t* const Excluded =
      L"Software\\Microsoft\\Windows\\Windows Error Reporting\\ExcludedApplications";
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring name(path, n);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  SetErrorMode(0);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, Excluded, name.c_str());

  HardenProcess();
  const UINT wanted = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;
  EXPECT_EQ(GetErrorMode() & wanted, wanted);
  if (test::UnderWine()) return;  // Wine's error reporting keeps no list of excluded programs
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, Excluded, name.c_str(), RRF_RT_REG_DWORD, nullptr,
                         &value, &size),
            ERROR_SUCCESS);
}

}  // namespace
}  // namespace tarvik
#endif
