// The Emission page: create, check, copy and delete work cards.
#include <array>
#include <cstring>
#include <string>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "workcard/NumberBlock.h"

namespace tarvik {

namespace {

// The block image a block or trailer write sends: Request bytes 1..16.
uint8_t* BlockImage(TZuvarLib& lib) { return lib.Request + 1; }

void ClearImage(TZuvarLib& lib) { std::memset(BlockImage(lib), 0, 16); }

// Trailer image: key A in bytes 0..5, general-purpose byte 9, key B in bytes 10..15.
void PutTrailerKeys(TZuvarLib& lib, const Key6& keyA, uint8_t generalPurpose, const Key6* keyB) {
  uint8_t* image = BlockImage(lib);
  std::memcpy(image, keyA.data(), 6);
  image[9] = generalPurpose;
  if (keyB != nullptr) std::memcpy(image + 10, keyB->data(), 6);
}

constexpr uint8_t WorkTrailerByte = 0xDD;
constexpr uint8_t WithdrawnTrailerByte = 0x00;
constexpr uint8_t ServiceSector = 1;

}  // namespace

void TMainWindow::WriteWorkCardNumber() {
  // A refused key has been reported; no number is written under it.
  if (CollectSettings()) return;
  const int width = workcard::NumberWidth(Config.InterfaceBits);
  ClearImage(Lib);

  switch (Config.NumberMode) {
    case 1:
      return;
    case 3:
      ShowMessage(MsgKind::Information, "Не требуется");
      return;
    default:
      break;
  }

  uint8_t mask[8];
  TZuvarLib::ParseHexBytes(Edit1.Text.c_str(), mask, 8);
  const uint64_t value =
      workcard::NumberValue(static_cast<int32_t>(CSpinEdit3.Value()),
                            static_cast<uint16_t>(CSpinEdit4.Value()), workcard::MaskValue(mask),
                            width);
  const std::array<uint8_t, 16> block = workcard::EncodeNumberBlock(value, width);
  std::memcpy(BlockImage(Lib), block.data(), block.size());

  if (Lib.WriteBlock(Lib.Ref, FirstDataBlock(Config.WorkSector)) != 0) {
    ShowMessage(MsgKind::Error, "Ошибка записи");
    return;
  }
  if (!CheckBox1.Checked) return;
  CSpinEdit4.SetValue(CSpinEdit4.Value() + 1);
  CSpinEdit9.SetValue(CSpinEdit9.Value() + 1);
  ShowMessage(MsgKind::Information, "OK");
}

void TMainWindow::ShowWorkCardNumber() {
  CollectSettings();
  const int width = workcard::NumberWidth(Config.InterfaceBits);
  const workcard::NumberParts parts = workcard::SplitNumber(workcard::DecodeNumber(Lib.Reply, width));

  SetPanelText(1, "Рабочая карта " + std::to_string(parts.Facility) + ":" +
                      std::to_string(parts.Code));
  CSpinEdit7.SetValue(parts.Facility);
  CSpinEdit8.SetValue(parts.Code);
  edNumber.Text = workcard::NumberText(parts);
  Edit2.Text = workcard::MaskText(parts);
}

void TMainWindow::Button15Click() {
  // A card job that writes stops at a refused key, before the card is touched: the
  // trailer would otherwise get whatever the parser made of the text.
  if (CollectSettings()) return;
  switch (IdentifyCard()) {
    case SlotSystemKeyA:
      WriteWorkCardNumber();
      break;
    case SlotTransport: {
      ClearImage(Lib);
      const Key6& systemKey = Lib.Keys[SlotSystemKeyA].Key;
      PutTrailerKeys(Lib, systemKey, WorkTrailerByte, &systemKey);
      if (Lib.WriteTrailer(Lib.Ref, Config.WorkSector, 0) != 0)
        ShowMessage(MsgKind::Error, "Ошибка записи");
      else
        WriteWorkCardNumber();
      break;
    }
    case SlotProgramming:
      ShowMessage(MsgKind::Warning, "!!! Это карта программирования !!!");
      break;
    case SlotD:
      ShowMessage(MsgKind::Warning, "!!! Это карта D !!!");
      break;
    default:
      ShowMessage(MsgKind::Error, "Неизвестная карта");
      break;
  }
  Lib.ReleaseCard(Lib.Ref);
  IdentifyCard();
}

void TMainWindow::Button2Click() {
  CollectSettings();
  IdentifyCard();
}

void TMainWindow::Button6Click() {
  CSpinEdit3.SetValue(CSpinEdit7.Value());
  CSpinEdit4.SetValue(CSpinEdit8.Value());
  Edit1.Text = Edit2.Text;
}

void TMainWindow::Button3Click() {
  if (CollectSettings()) return;
  const auto writeFailed = [this](uint8_t result) {
    if (result == 0) return false;
    ShowMessage(MsgKind::Error, "Ошибка записи");
    return true;
  };
  // Sector 1 of a programming or D card: both data blocks zeroed, then the withdrawn
  // trailer. Key B stays zero from the cleared image.
  const auto cleanServiceSector = [&] {
    ClearImage(Lib);
    if (writeFailed(Lib.WriteBlock(Lib.Ref, FirstDataBlock(ServiceSector)))) return;
    if (writeFailed(Lib.WriteBlock(Lib.Ref, static_cast<uint8_t>(FirstDataBlock(ServiceSector) + 1)))) return;
    PutTrailerKeys(Lib, TransportKey, WithdrawnTrailerByte, nullptr);
    if (writeFailed(Lib.WriteTrailer(Lib.Ref, ServiceSector, 0))) return;
    ShowMessage(MsgKind::Information, "OK");
  };

  const uint8_t kind = IdentifyCard();
  const uint8_t numberBlock = FirstDataBlock(Config.WorkSector);
  switch (kind) {
    case SlotSystemKeyA:
      ClearImage(Lib);
      if (writeFailed(Lib.WriteBlock(Lib.Ref, numberBlock))) break;
      PutTrailerKeys(Lib, TransportKey, WithdrawnTrailerByte, nullptr);
      if (writeFailed(Lib.WriteTrailer(Lib.Ref, Config.WorkSector, 0))) break;
      ShowMessage(MsgKind::Information, "OK");
      break;
    case SlotTransport:
      ClearImage(Lib);
      if (writeFailed(Lib.WriteBlock(Lib.Ref, numberBlock))) break;
      if (writeFailed(Lib.WriteBlock(Lib.Ref, static_cast<uint8_t>(numberBlock + 1)))) break;
      ShowMessage(MsgKind::Information, "Карта уже чистая");
      break;
    case SlotProgramming:
      if (ShowMessage(MsgKind::Warning, "!!! Это карта программирования !!!  Вы уверены?",
                      MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
      if (ShowMessage(MsgKind::Warning,
                      "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?",
                      MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
      cleanServiceSector();
      break;
    case SlotD:
      cleanServiceSector();
      break;
    default:
      ShowMessage(MsgKind::Error, "Неизвестная карта");
      break;
  }
  Lib.ReleaseCard(Lib.Ref);
  IdentifyCard();
}

}  // namespace tarvik
