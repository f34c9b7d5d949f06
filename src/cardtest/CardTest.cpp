// The card test: which of the system's keys opens each sector, and what kind of system
// card a sector holds. Reads only.
#include <cstdio>
#include <cstring>
#include <string>

#include "card/Geometry.h"
#include "config/MainWindow.h"

namespace tarvik {

namespace {

std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string CardLine(const CardState& card) {
  std::string uid;
  for (int i = 0; i < card.UidLength && i < 10; ++i) uid += Hex("%2.2X", card.Uid[i]);
  if (card.UidLength == 4) return "Found Mifare Standard 4-byte UID card " + uid;
  if (card.UidLength == 7) return "Found Mifare Standard 7-byte UID card " + uid;
  return "Found unknown card with UID len " + Hex("%2.2X", card.UidLength);
}

bool HasMarker(const uint8_t* block) {
  return std::memcmp(block, InitMarker, sizeof InitMarker) == 0;
}

// What a sector's line says, from the slot that opened its first data block.
std::string SectorText(uint8_t sector, uint8_t slot, uint8_t workSector, const uint8_t* block) {
  if (sector == 0) {
    switch (slot) {
      case SlotSystemKeyA:
        return "Work Key";
      case SlotTransport:
        return "Transport Key";
      case SlotProgramming:
        return "Key Programming";
      case SlotD:
        return "Key D";
      default:
        return "";
    }
  }
  switch (slot) {
    case SlotSystemKeyA:
      if (sector != workSector) return "Work Key";
      if (HasMarker(block))
        return "Инициализационная карта для Системных считывателей, Ячейка " +
               Hex("%1.1X", block[15]);
      return "Рабочая карта";
    case SlotTransport:
      if (sector == 1 && HasMarker(block))
        return "Инициализационная карта для Новых считывателей, Ячейка " + Hex("%1.1X", block[15]);
      return "Transport Key";
    case SlotProgramming:
      return sector == 1 ? "Programming Card" : "Key Programming";
    case SlotD:
      if (sector == 1 && std::memcmp(block, DCardSignature, sizeof DCardSignature) == 0)
        return "D Card";
      return "Key D";
    default:
      return "?";
  }
}

}  // namespace

void TMainWindow::Button7Click() {
  // A refused key is reported; the dump only reads, so it goes on with the table as is.
  CollectSettings();
  CardRef& ref = Lib.Ref;
  dumpComplete_ = false;
  Lib.ReadBlock(ref, 4);

  Memo1.Lines.clear();
  Op.RepaintNow();
  Memo1.Lines = {"== Searching... =="};

  if (Lib.SelectCard(ref) != 0) {
    Memo1.Lines = {"== No card =="};
    return;
  }
  if (!IsClassicCard(ref)) {
    Memo1.Lines = {"== Not MFStd card =="};
    return;
  }
  ref.Card->EnabledSlots = DefaultSlotMask;
  Memo1.Lines.push_back(CardLine(*ref.Card));

  const uint8_t last = LastSector(ref);
  bool lost = false;
  for (uint8_t sector = 0; sector <= last; ++sector) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "*%3d: ", static_cast<int>(sector));
    std::string line = prefix;
    const uint8_t result = Lib.ReadBlock(ref, FirstDataBlock(sector));
    // A sector no key opens is a finding; a card or reader gone is a dump cut short.
    if (result == ResultNoCard || result > 240) lost = true;
    if (result != 0)
      line += "?";
    else
      line += SectorText(sector, ref.Card->AuthSlot, Config.WorkSector, Lib.Reply);
    Memo1.Lines.push_back(std::move(line));
  }
  Memo1.Lines.push_back("== End reading ==");
  dumpComplete_ = !lost;
}

}  // namespace tarvik
