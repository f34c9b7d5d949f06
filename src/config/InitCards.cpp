// Initialization cards: the marker block in sector 1 under the transport key (for new
// readers, Button9) or in the work sector under the system key (for system readers, Button5).
#include <cstring>

#include "card/Geometry.h"
#include "config/MainWindow.h"

namespace tarvik {

namespace {

constexpr uint8_t NewReaderSector = ServiceSector;

}  // namespace

void TMainWindow::InitCardClick(bool systemReader) {
  Button9Click(systemReader ? Button5 : Button9);
}

void TMainWindow::Button9Click(const form::Control& sender) {
  const bool forNewReaders = &sender == &Button9;
  // Button9 makes the card in sector 1 whatever the work sector; both identify twice, and
  // the second answer decides.
  RunWritingJob(
      forNewReaders ? JobKind::InitCardNewReader : JobKind::InitCardSystemReader,
      forNewReaders ? NewReaderSector : -1, 2, [this, forNewReaders](uint8_t kind) -> JobOutcome {
        const JobOutcome writeError{JobResult::Failed, "Ошибка записи", MsgKind::Error};
        const uint8_t sector = Config.WorkSector;
        if (kind == SlotSystemKeyA) {
          if (forNewReaders) {
            const Key6& key = Lib.Keys[SlotTransport].Key;
            if (WriteTrailerKeys(NewReaderSector, key, MadeTrailerByte, key) != 0)
              return writeError;
          }
        } else if (kind == SlotTransport) {
          if (!forNewReaders) {
            // Refused (result 8) when the system key is all zero: nothing is written then.
            const Key6& key = Lib.Keys[SlotSystemKeyA].Key;
            if (WriteTrailerKeys(sector, key, MadeTrailerByte, key) != 0)
              return SystemKeyWriteError();
          }
        } else if (kind == SlotProgramming) {
          return {JobResult::Refused, "!!! Это карта программирования !!!", MsgKind::Warning};
        } else if (kind == SlotD) {
          return {JobResult::Refused, "!!! Это карта D !!!", MsgKind::Warning};
        } else if (IdentState == 0) {
          return {JobResult::Refused, "Неизвестная карта", MsgKind::Error};
        } else {
          // Block 4 opened under the transport key, the work sector under no key allowed:
          // no write was tried, so there is nothing to report but the status line. A card
          // that left on the way is told as no card is.
          if (Lib.SelectCard(Lib.Ref) != 0)
            return {JobResult::Refused, "Неизвестная карта", MsgKind::Error};
          return {JobResult::Refused, "", MsgKind::Error};
        }

        Block16 marker{};
        std::memcpy(marker.data(), InitMarker, sizeof InitMarker);
        marker[15] = Config.Cell;
        std::memcpy(BlockImage(), marker.data(), marker.size());
        if (JobWriteBlock(FirstDataBlock(sector)) != 0) return writeError;
        // The closing identification looks at block 4 and at the operator's work sector.
        if (forNewReaders)
          ExpectReadBack([this, marker] { return ReadBackBlock4(marker, SlotTransport); });
        else
          ExpectReadBack([this, marker] { return ReadBackWorkBlock(marker, SlotSystemKeyA); });
        return {JobResult::Done, "OK", MsgKind::Information};
      });
}

}  // namespace tarvik
