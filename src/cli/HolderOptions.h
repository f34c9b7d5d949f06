#pragma once
// create's options naming whose card it is: recorded in the register, never written to
// the card.
#include <string>

#include "cli/Options.h"
#include "config/CardRegister.h"

namespace tarvik::cli {

extern const char* const HolderOptionsHelp;

struct HolderOptions {
  RegisterHolder Holder;
  CLI::Option* NameOption = nullptr;

  void AddTo(CLI::App& app);
  // Empty when the texts given may be recorded; else the usage error.
  std::string Check() const;
};

}  // namespace tarvik::cli
