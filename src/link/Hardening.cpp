#include "link/Hardening.h"

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#elif !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace tarvik {

void HardenProcess() {
#ifndef _WIN32
  // A core file of a running job held every key several times over.
  rlimit none{0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
#endif
#ifdef __linux__
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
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
