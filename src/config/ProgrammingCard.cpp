// The programming card: the reader configuration and the emission template in sector 1,
// opened by the installation's programming key. Made by Button14, loaded by Button1.
#include <cstdio>
#include <cstring>

#include "card/Geometry.h"
#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "config/ProgrammingBlocks.h"

namespace tarvik {

// The two blocks are written one after the other, and a failure at any stage returns from the job
// body at once. If block 5 fails, block 4 has already been written.
void TMainWindow::Button14Click() {
  RunWritingJob(JobKind::ProgrammingCard, ServiceSector, 1, [this](uint8_t kind) -> JobOutcome {
    const Key6 programmingKey = Lib.Keys[SlotProgramming].Key;
    JobOutcome stop;
    // stop carries an outcome only when preparation returns false; no block is written before this
    // has succeeded.
    if (!PrepareServiceSector(kind, SlotProgramming, programmingKey, stop)) return stop;

    // The work sector comes from job_.OperatorSector and is stored as a block number;
    // Config.WorkSector is not used here.
    const Block16 config =
        ConfigBlock::From(Config, FirstDataBlock(job_.OperatorSector), Lib.Keys[SlotSystemKeyA].Key)
            .Encode();
    std::memcpy(BlockImage(), config.data(), config.size());
    if (JobWriteBlock(ConfigBlockNumber) != 0)
      return ServiceError("Ошибка записи", SlotProgramming, programmingKey);

    TemplateBlock form;
    TZuvarLib::ParseHexBytes(Edit1.Text.c_str(), form.Mask.data(), 8);
    // Only the low byte is kept: 300 (0x12C) is stored as 44 (0x2C).
    form.Facility = static_cast<uint8_t>(CSpinEdit3.Value() & 0xFF);
    form.Code = static_cast<uint16_t>(CSpinEdit4.Value());
    const Block16 templ = form.Encode();
    std::memcpy(BlockImage(), templ.data(), templ.size());
    if (JobWriteBlock(TemplateBlockNumber) != 0)
      return ServiceError("Ошибка записи", SlotProgramming, programmingKey);

    // The identification reads block 4 and the key that opens it; block 5 is read here.
    ExpectReadBack([this, config, templ] {
      // Both images are captured by value because this check can outlive the job body's locals. A
      // mismatch in block 4 skips reading block 5.
      return ReadBackBlock4(config, SlotProgramming) && ReadBackBlock(TemplateBlockNumber, templ);
    });
    return {JobResult::Done, "OK", MsgKind::Information};
  });
}

void TMainWindow::Button1Click() {
  // Loading writes nothing, so a refused key (already reported) does not stop it.
  CollectSettings();
  Label9.Caption.clear();
  // Taken before identification, so a changed count afterwards means the link failed and not that
  // the card was refused.
  const uint32_t linkFailures = Lib.LinkFailures();
  if (IdentifyCard() != SlotProgramming) {
    if (Lib.LinkFailures() != linkFailures)
      ShowMessage(MsgKind::Error, ReaderSilentText);
    else if (Identified.ReadFailed)
      ShowMessage(MsgKind::Error, ReadErrorText);
    else
      ShowMessage(MsgKind::Error, WithServiceKeyHint("Нет данных", Lib.Keys[SlotProgramming].Key,
                                                     /*dKey=*/false));
    return;
  }

  if (Lib.ReadBlock(Lib.Ref, ConfigBlockNumber) != 0) {
    ShowMessage(MsgKind::Error, "Ошибка чтения");
    return;
  }
  uint8_t block[16];
  // Copied out because the next ReadBlock delivers its data in Lib.Reply too.
  std::memcpy(block, Lib.Reply, sizeof block);
  // Sums all 32 bytes of both blocks, system key included. The largest sum is 32 * 255 = 8160
  // (0x1FE0), so four hex digits are enough.
  unsigned checksum = 0;
  for (uint8_t b : block) checksum += b;
  // Applied before block 5 is read: if that read fails, these settings stay, the template fields
  // keep their old values and Label9 stays blank.
  ApplySettings(block);

  if (Lib.ReadBlock(Lib.Ref, TemplateBlockNumber) != 0) {
    ShowMessage(MsgKind::Error, "Ошибка чтения");
    return;
  }
  std::memcpy(block, Lib.Reply, sizeof block);
  for (uint8_t b : block) checksum += b;
  const TemplateBlock loaded = TemplateBlock::Decode(block);

  // Eight hex pairs and seven dots take 23 characters plus the NUL.
  char text[32];
  const std::array<uint8_t, 8>& m = loaded.Mask;
  std::snprintf(text, sizeof text, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", m[0], m[1],
                m[2], m[3], m[4], m[5], m[6], m[7]);
  Edit1.Text = text;
  CSpinEdit3.SetValue(loaded.Facility);
  CSpinEdit4.SetValue(loaded.Code);
  std::snprintf(text, sizeof text, "%4.4X", checksum);
  Label9.Caption = text;
  ShowMessage(MsgKind::Information, "OK");
}

}  // namespace tarvik
