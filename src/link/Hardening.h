#pragma once
// Keeping the installation's keys inside the process: no core file or debugger attach by
// another user of the machine, and key copies wiped once they are no longer needed.
#include <cstddef>
#include <string>

namespace tarvik {

// Called first thing by every program. On Linux the process becomes non-dumpable (no core
// file, no ptrace by other processes of the same user) and its core size limit is zero; on
// other POSIX systems the limit is zero. On Windows a crash shows no error box and ends
// the process through its own filter before Windows Error Reporting runs, so that no crash
// dump is made of it.
void HardenProcess();

// Zeroes `length` bytes at `data` in a way the compiler may not drop as a dead store.
void SecureZero(void* data, size_t length);
// Zeroes the characters of `text`, then empties it.
void SecureZero(std::string& text);

// Zeroes an object's bytes when it goes out of scope: for buffers that held key bytes.
class WipeOnExit {
 public:
  WipeOnExit(void* data, size_t length) : data_(data), length_(length) {}
  ~WipeOnExit() { SecureZero(data_, length_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* data_;
  size_t length_;
};

}  // namespace tarvik
