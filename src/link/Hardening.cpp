#include "link/Hardening.h"

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#elif defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace tarvik {

#ifdef _WIN32
namespace {

// WerAddExcludedApplication, taken from wer.dll at run time: the import library is not
// everywhere, and a program that cannot find the DLL still runs.
using WerExclude = HRESULT(WINAPI*)(PCWSTR exeName, BOOL allUsers);

bool ExcludeFromErrorReporting() {
  // From the system folder only: a wer.dll beside the program must not be loaded instead.
  HMODULE wer = LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (wer == nullptr) return false;
  auto exclude = reinterpret_cast<WerExclude>(
      reinterpret_cast<void*>(GetProcAddress(wer, "WerAddExcludedApplication")));
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  bool done = false;
  if (exclude != nullptr && n > 0 && n < MAX_PATH) {
    // The exclusion goes by the program's file name, for this user.
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
      if (*p == L'\\' || *p == L'/') name = p + 1;
    done = SUCCEEDED(exclude(name, FALSE));
  }
  FreeLibrary(wer);
  return done;
}

}  // namespace
#endif

void HardenProcess() {
#ifndef _WIN32
  // A core file of a running job held every key several times over.
  rlimit none{0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
#endif
#ifdef __linux__
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
#ifdef _WIN32
  // The same on Windows: a crash is neither shown for a debugger to be attached nor sent to
  // Windows Error Reporting, which would keep a dump of the process's memory.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  (void)ExcludeFromErrorReporting();
#endif
}

void SecureZero(void* data, size_t length) {
  // Writes through a volatile pointer are observable behaviour: they stay.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) p[i] = 0;
}

void SecureZero(std::string& text) {
  SecureZero(text.data(), text.size());
  text.clear();
}

}  // namespace tarvik
