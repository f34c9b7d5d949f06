#include "config/RegisterFacts.h"

#include <array>
#include <cstdio>

#include "config/MainWindow.h"
#include "workcard/NumberBlock.h"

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

std::string IdentifiedUid(const TMainWindow& window) {
  const CardState* card = window.Lib.Ref.Card;
  return card == nullptr ? std::string() : UidHex(*card);
}

RegisterCard CardAsIdentified(const TMainWindow& window) {
  RegisterCard card;
  card.Kind = window.StatusPanels[1].Text;
  card.WorkSector = window.Config.WorkSector;
  // Identification fills the check group only for a work card of this system.
  if (card.Kind.rfind("Рабочая карта", 0) == 0) {
    card.HasNumber = true;
    card.Facility = window.CSpinEdit7.Value();
    card.Code = window.CSpinEdit8.Value();
    card.Mask = window.Edit2.Text;
    card.Number = window.edNumber.Text;
  }
  return card;
}

RegisterNumber NumberToWrite(const TMainWindow& window, int64_t code) {
  const int width = workcard::NumberWidth(window.Config.InterfaceBits);
  uint8_t mask[8] = {};
  TZuvarLib::ParseHexBytes(window.Edit1.Text.c_str(), mask, 8);
  const uint64_t value =
      workcard::NumberValue(static_cast<int32_t>(window.CSpinEdit3.Value()),
                            static_cast<uint16_t>(code), workcard::MaskValue(mask), width);
  const std::array<uint8_t, 16> block = workcard::EncodeNumberBlock(value, width);
  RegisterNumber number;
  number.Facility = window.CSpinEdit3.Value();
  number.Code = code;
  number.Mask = window.Edit1.Text;
  number.Number = workcard::NumberText(workcard::SplitNumber(value));
  number.Block = BlockHex(block.data());
  return number;
}

RegisterResult<RegisterNumber> NextCodeNumber(const TMainWindow& window, int64_t code) {
  if (code < window.CSpinEdit4.MinValue || code > window.CSpinEdit4.MaxValue)
    return {std::nullopt, "Следующий код " + std::to_string(code) + " вне пределов поля «Код» (" +
                              std::to_string(window.CSpinEdit4.MinValue) + ".." +
                              std::to_string(window.CSpinEdit4.MaxValue) + ")"};
  return {NumberToWrite(window, code), {}};
}

}  // namespace tarvik
