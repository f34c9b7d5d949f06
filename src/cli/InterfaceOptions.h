#pragma once
// The reader's output interface as the command line gives it: a standard format, or a
// Wiegand length with its parity flags, as the settings page offers them. `create` and the
// other card jobs apply it to their settings; `number` computes with it.
#include <CLI/CLI.hpp>
#include <string>

#include "config/JobSettings.h"

namespace tarvik::cli {

class InterfaceOptions {
 public:
  // --format, --wiegand-length, --left-parity, --left-inverted, --right-parity,
  // --right-inverted.
  void AddTo(CLI::App& app);
  // After parsing: empty, or the usage error. What was given is kept from here on, so that
  // the value may outlive the parser.
  std::string Check();
  // Sets in `f` what was given; leaves it as it is when nothing was.
  void ApplyTo(InterfaceSettings& f) const;

 private:
  std::string format_, length_;
  bool left_ = false, leftInverted_ = false, right_ = false, rightInverted_ = false;
  CLI::Option* formatOption_ = nullptr;
  CLI::Option* lengthOption_ = nullptr;
  bool haveFormat_ = false, haveLength_ = false;
  int formatIndex_ = 1;
  int bits_ = 24;
};

}  // namespace tarvik::cli
