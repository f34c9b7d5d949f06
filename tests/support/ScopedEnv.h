#pragma once
// An environment variable set for one scope and put back as it was afterwards.
#include <cstdlib>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace tarvik::test {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    SetEnv(name, value);
  }
  ~ScopedEnv() {
    if (old_)
      SetEnv(name_, *old_);
    else
      UnsetEnv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace tarvik::test
