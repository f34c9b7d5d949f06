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

// A crash ends the process at once: Windows Error Reporting, which would keep a dump of its
// memory, never sees it, and nothing is left in the user's registry.
LONG WINAPI EndWithoutReport(EXCEPTION_POINTERS* info) {
  TerminateProcess(GetCurrentProcess(), info != nullptr && info->ExceptionRecord != nullptr
                                            ? info->ExceptionRecord->ExceptionCode
                                            : 3);
  return EXCEPTION_EXECUTE_HANDLER;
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
  SetUnhandledExceptionFilter(EndWithoutReport);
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
