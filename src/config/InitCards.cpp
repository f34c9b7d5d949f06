// Initialization cards: the marker block in sector 1 under the transport key (for new
// readers, Button9) or in the work sector under the system key (for system readers, Button5).
#include <cstring>

#include "card/Geometry.h"
#include "config/MainWindow.h"

namespace tarvik {

namespace {

constexpr uint8_t NewReaderSector = 1;
constexpr uint8_t ServiceTrailerByte = 0xDD;

uint8_t* BlockImage(TZuvarLib& lib) { return lib.Request + 1; }

void PutTrailer(TZuvarLib& lib, const Key6& key) {
  uint8_t* image = BlockImage(lib);
  std::memset(image, 0, 16);
  std::memcpy(image, key.data(), 6);
  image[9] = ServiceTrailerByte;
  std::memcpy(image + 10, key.data(), 6);
}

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
      PutTrailer(Lib, Lib.Keys[SlotTransport].Key);
      if (Lib.WriteTrailer(Lib.Ref, NewReaderSector, 0) != 0) {
        ShowMessage(MsgKind::Error, "Ошибка записи");
        writeMarker = false;
      }
    }
  } else if (kind == SlotTransport) {
    writeMarker = true;
    if (!forNewReaders) {
      // Refused (result 8) when the system key is all zero: nothing is written then.
      PutTrailer(Lib, Lib.Keys[SlotSystemKeyA].Key);
      if (Lib.WriteTrailer(Lib.Ref, sector, 0) != 0) {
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
    uint8_t* image = BlockImage(Lib);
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
