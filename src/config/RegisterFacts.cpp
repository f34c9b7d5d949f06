#include "config/RegisterFacts.h"

#include <cstdio>

#include "config/MainWindow.h"

namespace tarvik {

std::string BlockHex(const uint8_t* block) {
  std::string hex;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(block[i]));
    hex += digits;
  }
  return hex;
}

RegisterNumber RegisterNumberOf(const PlannedNumber& plan) {
  return {plan.Facility, plan.Code, plan.MaskText, plan.NumberText, BlockHex(plan.Block.data())};
}

RegisterResult<RegisterNumber> NextCodeNumber(const TMainWindow& window, int64_t code) {
  if (code < window.CSpinEdit4.MinValue || code > window.CSpinEdit4.MaxValue)
    return {std::nullopt, "Следующий код " + std::to_string(code) + " вне пределов поля «Код» (" +
                              std::to_string(window.CSpinEdit4.MinValue) + ".." +
                              std::to_string(window.CSpinEdit4.MaxValue) + ")"};
  return {RegisterNumberOf(window.PlanWorkCardNumber(code)), {}};
}

}  // namespace tarvik
