// The Emission page: create, check, copy and delete work cards.
#include <array>
#include <cstring>
#include <string>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "workcard/NumberBlock.h"

namespace tarvik {

void TMainWindow::WriteWorkCardNumber() {
  // A refused key has been reported; no number is written under it.
  if (CollectSettings()) return;
  const int width = workcard::NumberWidth(Config.InterfaceBits);
  std::memset(BlockImage(), 0, 16);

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
  const uint64_t value = workcard::NumberValue(static_cast<int32_t>(CSpinEdit3.Value()),
                                               static_cast<uint16_t>(CSpinEdit4.Value()),
                                               workcard::MaskValue(mask), width);
  const std::array<uint8_t, 16> block = workcard::EncodeNumberBlock(value, width);
  std::memcpy(BlockImage(), block.data(), block.size());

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
  const workcard::NumberParts parts =
      workcard::SplitNumber(workcard::DecodeNumber(Lib.Reply, width));

  SetPanelText(
      1, "Рабочая карта " + std::to_string(parts.Facility) + ":" + std::to_string(parts.Code));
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
      const Key6& systemKey = Lib.Keys[SlotSystemKeyA].Key;
      if (WriteTrailerKeys(Config.WorkSector, systemKey, MadeTrailerByte, systemKey) != 0)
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
    std::memset(BlockImage(), 0, 16);
    if (writeFailed(Lib.WriteBlock(Lib.Ref, FirstDataBlock(ServiceSector)))) return;
    if (writeFailed(
            Lib.WriteBlock(Lib.Ref, static_cast<uint8_t>(FirstDataBlock(ServiceSector) + 1))))
      return;
    if (writeFailed(WriteTrailerKeys(ServiceSector, TransportKey, WithdrawnTrailerByte))) return;
    ShowMessage(MsgKind::Information, "OK");
  };

  const uint8_t kind = IdentifyCard();
  const uint8_t numberBlock = FirstDataBlock(Config.WorkSector);
  switch (kind) {
    case SlotSystemKeyA:
      std::memset(BlockImage(), 0, 16);
      if (writeFailed(Lib.WriteBlock(Lib.Ref, numberBlock))) break;
      if (writeFailed(WriteTrailerKeys(Config.WorkSector, TransportKey, WithdrawnTrailerByte)))
        break;
      ShowMessage(MsgKind::Information, "OK");
      break;
    case SlotTransport:
      std::memset(BlockImage(), 0, 16);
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
