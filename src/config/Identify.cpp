// Identification of the card on the reader: which allowed key opens block 4 and the work
// sector, and what their first data blocks hold.
#include <cstdio>
#include <cstring>

#include "card/Geometry.h"
#include "config/MainWindow.h"

namespace tarvik {

// Fixed for good: cards already issued carry these bytes.
const uint8_t InitMarker[15] = {'I', 'N', 'I', 'T', '-', 'C', 'A', 'R',
                                'D', '-', 'M', 'A', 'R', 'K', '1'};
const uint8_t DCardSignature[16] = {'D', '-', 'C', 'A', 'R', 'D', '-', 'S',
                                    'I', 'G', 'N', 'A', 'T', 'U', 'R', 'E'};

namespace {

std::string CellText(const char* prefix, uint8_t cell) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%1.1X", static_cast<unsigned>(cell));
  return std::string(prefix) + digits;
}

}  // namespace

uint8_t TMainWindow::ReadOpenedBlock(uint8_t block, bool& opened) {
  uint8_t result = Lib.ReadBlock(Lib.Ref, block);
  // A failed authentication leaves no flags; a read refused after it keeps the sector's.
  const CardState& card = *Lib.Ref.Card;
  opened = result == 0 || (card.AuthFlags != 0 && card.AuthSector == SectorOfBlock(block));
  if (result != 0 && opened) result = Lib.ReadBlock(Lib.Ref, block);
  return result;
}

uint8_t TMainWindow::IdentifyCard() {
  CardRef& ref = Lib.Ref;
  IdentState = 0;
  Identified = IdentifiedCard{};
  Identified.WorkSector = Config.WorkSector;
  reads_ = IdentReads{};
  // Showing a work card's number collects the settings again (and with them the operator's
  // work sector), so the sector looked at is kept here.
  const uint8_t workSector = Config.WorkSector;
  const auto result = [&](uint8_t kind) {
    Identified.Kind = kind;
    Identified.Status = StatusPanels[1].Text;
    return kind;
  };
  // A sector that opened holds what its key says it does, read or not: a card whose block
  // cannot be read is no card of any kind, least of all one to write.
  const auto readFailed = [&] {
    IdentState = 0;
    Identified.ReadFailed = true;
    SetPanelText(1, ReadErrorText);
    return result(0);
  };
  bool opened = false;
  SetPanelText(1, "Нет карты");

  // Probe: a card left selected by an earlier job that has since gone loses Present
  // here, so that the select below looks for a card afresh.
  Lib.ReadBlock(ref, 4);
  if (Lib.SelectCard(ref) != 0) {
    ForgetCheckedCard();
    return result(0);
  }
  ref.Card->EnabledSlots = DefaultSlotMask;
  SetPanelText(1, "Unknown card");
  Identified.Uid = UidHex(*ref.Card);

  if (ReadOpenedBlock(4, opened) == 0) {
    const uint8_t* block = Lib.Reply;
    reads_.Block4Read = true;
    reads_.Block4Slot = ref.Card->AuthSlot;
    std::memcpy(reads_.Block4.data(), block, 16);
    switch (ref.Card->AuthSlot) {
      case SlotTransport:
        IdentState = 1;
        if (std::memcmp(block, InitMarker, sizeof InitMarker) == 0) {
          SetPanelText(
              1, CellText("Инициализационная карта для новых считывателей, Ячейка ", block[15]));
          if (block[15] == Config.Cell) IdentState = 2;
        }
        break;
      case SlotProgramming:
        SetPanelText(1, "Programming card");
        return result(SlotProgramming);
      case SlotD:
        if (std::memcmp(block, DCardSignature, sizeof DCardSignature) == 0)
          SetPanelText(1, "D card");
        return result(SlotD);
      default:
        break;
    }
  } else if (opened) {
    return readFailed();
  }

  if (ReadOpenedBlock(FirstDataBlock(workSector), opened) != 0)
    return opened ? readFailed() : result(0);
  const uint8_t* block = Lib.Reply;
  reads_.WorkRead = true;
  reads_.WorkSlot = ref.Card->AuthSlot;
  std::memcpy(reads_.Work.data(), block, 16);
  switch (ref.Card->AuthSlot) {
    case SlotSystemKeyA:
      if (std::memcmp(block, InitMarker, sizeof InitMarker) == 0) {
        SetPanelText(
            1, CellText("Инициализационная карта для Системных считывателей, Ячейка ", block[15]));
      } else {
        SetPanelText(1, "Рабочая карта");
        // Kept whole: a delete's record withdraws the number by its block.
        std::memcpy(Identified.NumberBlock.data(), block, 16);
        ShowWorkCardNumber();
      }
      return result(SlotSystemKeyA);
    case SlotTransport:
      if (IdentState != 2) SetPanelText(1, "Clean card");
      return result(SlotTransport);
    default:
      return result(0);
  }
}

}  // namespace tarvik
