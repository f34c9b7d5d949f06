#pragma once
// The record of the card in the reader's field, and the reference every card operation takes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "card/Keys.h"

namespace tarvik {

struct CardState {
  uint8_t CardType = 0;   // SAK as the select reply carries it
  uint8_t UidLength = 0;  // select reply length less 3
  uint8_t Uid[10] = {};
  uint8_t Present = 0;     // 1 while the card is selected and answering
  uint8_t AuthSlot = 0;    // slot of the last successful authentication
  uint8_t AuthFlags = 0;   // flag bits that authentication used; 0 when none holds
  uint8_t AuthSector = 0;  // sector of the last authentication attempt
  uint32_t EnabledSlots = 0;
};

struct CardRef {
  KeyTable* Keys = nullptr;
  CardState* Card = nullptr;
};

// The card's UID as upper-case hex, two digits a byte, nothing between ("1A2B3C4D").
inline std::string UidHex(const CardState& card) {
  std::string text;
  char digits[4];
  for (int i = 0; i < card.UidLength && i < static_cast<int>(sizeof card.Uid); ++i) {
    std::snprintf(digits, sizeof digits, "%2.2X", static_cast<unsigned>(card.Uid[i]));
    text += digits;
  }
  return text;
}

inline bool IsClassicCard(const CardRef& ref) { return (ref.Card->CardType & 0x08) != 0; }
inline bool Is4KCard(const CardRef& ref) { return (ref.Card->CardType & 0x10) != 0; }

}  // namespace tarvik
