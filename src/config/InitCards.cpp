// Initialization cards: the marker block in sector 1 under the transport key (for new
// readers, Button9) or in the work sector under the system key (for system readers, Button5).
#include <cstring>

#include "card/Geometry.h"
#include "config/MainWindow.h"

namespace tarvik {

namespace {

constexpr uint8_t NewReaderSector = ServiceSector;

}  // namespace

void TMainWindow::Button9Click(const form::Control& sender) {
  // Stop at a refused key: Button5 would key the work sector with whatever the parser made.
  if (CollectSettings()) return;
  const bool forNewReaders = &sender == &Button9;
  const uint8_t workSector = Config.WorkSector;
  const uint8_t sector = forNewReaders ? NewReaderSector : workSector;

  // Identifying a work card collects the settings again, which puts the operator's work
  // sector back; each call therefore gets the sector this card is made in.
  Config.WorkSector = sector;
  IdentifyCard();
  Config.WorkSector = sector;
  const uint8_t kind = IdentifyCard();

  bool writeMarker = false;
  if (kind == SlotSystemKeyA) {
    writeMarker = true;
    if (forNewReaders) {
      const Key6& key = Lib.Keys[SlotTransport].Key;
      if (WriteTrailerKeys(NewReaderSector, key, MadeTrailerByte, key) != 0) {
        ShowMessage(MsgKind::Error, "Ошибка записи");
        writeMarker = false;
      }
    }
  } else if (kind == SlotTransport) {
    writeMarker = true;
    if (!forNewReaders) {
      // Refused (result 8) when the system key is all zero: nothing is written then.
      const Key6& key = Lib.Keys[SlotSystemKeyA].Key;
      if (WriteTrailerKeys(sector, key, MadeTrailerByte, key) != 0) {
        ShowMessage(MsgKind::Error, "Ошибка записи");
        writeMarker = false;
      }
    }
  } else if (kind == SlotProgramming) {
    ShowMessage(MsgKind::Warning, "!!! Это карта программирования !!!");
  } else if (kind == SlotD) {
    ShowMessage(MsgKind::Warning, "!!! Это карта D !!!");
  } else if (IdentState == 0) {
    ShowMessage(MsgKind::Error, "Неизвестная карта");
  }

  if (writeMarker) {
    uint8_t* image = BlockImage();
    std::memcpy(image, InitMarker, sizeof InitMarker);
    image[15] = Config.Cell;
    if (Lib.WriteBlock(Lib.Ref, FirstDataBlock(sector)) != 0)
      ShowMessage(MsgKind::Error, "Ошибка записи");
    else
      ShowMessage(MsgKind::Information, "OK");
  }

  Config.WorkSector = workSector;
  Lib.ReleaseCard(Lib.Ref);
  IdentifyCard();
}

}  // namespace tarvik
