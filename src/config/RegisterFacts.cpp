/*
 * Turns a planned card number into what the register stores, with the 16-byte images of the number
 * and its series as hex text. A code picked by the register takes the same path: its range is
 * checked, the window plans a number for it, and that plan is converted like one entered by hand.
 */
#include "config/RegisterFacts.h"

#include <cstdio>

#include "config/MainWindow.h"

namespace tarvik {

std::string BlockHex(const uint8_t* block) {
  std::string hex;
  // Room for two digits and the NUL; 0x0A gives "0A", keeping the length fixed.
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(block[i]));
    hex += digits;
  }
  return hex;
}

RegisterNumber RegisterNumberOf(const PlannedNumber& plan) {
  RegisterNumber number{plan.Facility, plan.Code, plan.MaskText, plan.NumberText,
                        BlockHex(plan.Block.data())};
  number.Series = BlockHex(plan.Series.data());
  // The plan was made with the interface of the job's settings.
  if (plan.Controller) {
    number.ControllerDecimal = plan.Controller->Decimal;
    number.ControllerHex = plan.Controller->Hex;
  }
  return number;
}

RegisterSeries SeriesOf(const PlannedNumber& plan) {
  return {plan.Facility, BlockHex(plan.Series.data())};
}

RegisterResult<RegisterNumber> NextCodeNumber(const TMainWindow& window, int64_t code) {
  // Both limits are valid codes; anything outside returns the error text without planning a
  // number.
  if (code < CodeMin || code > CodeMax)
    return {std::nullopt, "Следующий код " + std::to_string(code) + " вне пределов поля «Код» (" +
                              std::to_string(CodeMin) + ".." + std::to_string(CodeMax) + ")"};
  return {RegisterNumberOf(window.PlanWorkCardNumber(code)), {}};
}

}  // namespace tarvik
