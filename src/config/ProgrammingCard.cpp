// The programming card: the reader configuration and the emission template in sector 1,
// opened by the installation's programming key. Made by Button14, loaded by Button1.
#include <cstdio>
#include <cstring>

#include "card/Geometry.h"
#include "config/KeysFile.h"
#include "config/MainWindow.h"

namespace tarvik {

namespace {

constexpr uint8_t ConfigBlockNumber = 4;
constexpr uint8_t TemplateBlockNumber = 5;

}  // namespace

void TMainWindow::Button14Click() {
  // A refused system key is reported; a card written now would carry half a key in its
  // ConfigBlock and make every reader it programs refuse the installation's work cards.
  if (CollectSettings()) return;
  const uint8_t workSector = Config.WorkSector;
  Config.WorkSector = ServiceSector;
  const uint8_t kind = IdentifyCard();
  // The writes below name sector 1 and the operator's work sector themselves: identifying a
  // work card collects the settings again, which puts the operator's work sector back.

  const Key6 programmingKey = Lib.Keys[SlotProgramming].Key;
  const auto error = [&](const char* text) { ServiceError(text, SlotProgramming, programmingKey); };
  if (PrepareServiceSector(kind, SlotProgramming, programmingKey)) {
    uint8_t* image = BlockImage();
    std::memset(image, 0, 16);
    image[0] = Config.Cell;
    image[1] = Config.Increment;
    image[2] = Config.InterfaceFlags;
    image[3] = Config.NumberMode;
    image[4] = Config.FixedOne;
    image[5] = Config.InterfaceBits;
    image[6] = FirstDataBlock(workSector);
    image[7] = Config.MifarePlus;
    std::memcpy(image + 10, Lib.Keys[SlotSystemKeyA].Key.data(), 6);
    if (Lib.WriteBlock(Lib.Ref, ConfigBlockNumber) != 0) {
      error("Ошибка записи");
    } else {
      image = BlockImage();
      std::memset(image, 0, 16);
      TZuvarLib::ParseHexBytes(Edit1.Text.c_str(), image, 8);
      image[8] = static_cast<uint8_t>(CSpinEdit3.Value() & 0xFF);
      const auto code = static_cast<uint16_t>(CSpinEdit4.Value());
      image[9] = static_cast<uint8_t>(code & 0xFF);
      image[10] = static_cast<uint8_t>(code >> 8);
      if (Lib.WriteBlock(Lib.Ref, TemplateBlockNumber) != 0)
        error("Ошибка записи");
      else
        ShowMessage(MsgKind::Information, "OK");
    }
  }

  Config.WorkSector = workSector;
  Lib.ReleaseCard(Lib.Ref);
  IdentifyCard();
}

void TMainWindow::Button1Click() {
  // Loading writes nothing, so a refused key (already reported) does not stop it.
  CollectSettings();
  Label9.Caption.clear();
  if (IdentifyCard() != SlotProgramming) {
    ShowMessage(MsgKind::Error, WithKeyHint("Нет данных", Lib.Keys[SlotProgramming].Key,
                                            InstallationKey::Programming));
    return;
  }

  if (Lib.ReadBlock(Lib.Ref, ConfigBlockNumber) != 0) {
    ShowMessage(MsgKind::Error, "Ошибка чтения");
    return;
  }
  uint8_t block[16];
  std::memcpy(block, Lib.Reply, sizeof block);
  unsigned checksum = 0;
  for (uint8_t b : block) checksum += b;
  ApplySettings(block);

  if (Lib.ReadBlock(Lib.Ref, TemplateBlockNumber) != 0) {
    ShowMessage(MsgKind::Error, "Ошибка чтения");
    return;
  }
  std::memcpy(block, Lib.Reply, sizeof block);
  for (uint8_t b : block) checksum += b;

  char text[32];
  std::snprintf(text, sizeof text, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", block[0],
                block[1], block[2], block[3], block[4], block[5], block[6], block[7]);
  Edit1.Text = text;
  CSpinEdit3.SetValue(block[8]);
  CSpinEdit4.SetValue(block[10] * 256 + block[9]);
  std::snprintf(text, sizeof text, "%4.4X", checksum);
  Label9.Caption = text;
  ShowMessage(MsgKind::Information, "OK");
}

}  // namespace tarvik
