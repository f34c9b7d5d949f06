// The settings page: reading it into ReaderConfig and the key table, showing a loaded
// configuration on it, and its enable rules.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "config/ProgrammingBlocks.h"

namespace tarvik {

namespace {

enum class HexClass { Digit, Separator, End };

HexClass Classify(unsigned char c, uint8_t& value) {
  if (c >= '0' && c <= '9') {
    value = static_cast<uint8_t>(c - '0');
    return HexClass::Digit;
  }
  if (c >= 'A' && c <= 'F') {
    value = static_cast<uint8_t>(c - 'A' + 10);
    return HexClass::Digit;
  }
  if (c >= 'a' && c <= 'f') {
    value = static_cast<uint8_t>(c - 'a' + 10);
    return HexClass::Digit;
  }
  if (c == ' ' || c == '\r' || c == '\n' || c == ',' || c == '-' || c == '.')
    return HexClass::Separator;
  return HexClass::End;
}

void SetFixedSlot(KeySlot& slot, const Key6& key) {
  slot.Key = key;
  slot.Flags = KeyA;
  slot.Reserved = 0;
}

}  // namespace

uint8_t TZuvarLib::ParseHexBytes(const char* text, uint8_t* out, uint8_t max) {
  std::memset(out, 0, max);
  uint8_t count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (count < max) {
    uint8_t value = 0;
    const HexClass first = Classify(*p, value);
    if (first == HexClass::End) break;
    ++p;
    if (first == HexClass::Separator) continue;
    out[count++] = value;
    uint8_t low = 0;
    const HexClass second = Classify(*p, low);
    if (second == HexClass::End) break;
    ++p;
    if (second == HexClass::Digit) out[count - 1] = static_cast<uint8_t>(value * 16 + low);
  }
  return count;
}

void TMainWindow::cbKeyPress(char& key) {
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
  const bool keep = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') || key == ' ' ||
                    key == 8 || key == '.' || key == '-';
  if (!keep) key = 0;
}

bool TMainWindow::CollectSettings() {
  ComboBox3Change();

  KeyTable& keys = Lib.Keys;
  SetFixedSlot(keys[SlotTransport], TransportKey);
  SetFixedSlot(keys[SlotMad], MadKey);
  SetFixedSlot(keys[SlotProgramming], Installation.Programming);
  SetFixedSlot(keys[SlotD], Installation.D);

  // Parsed straight into slot 2: a refused text still leaves its bytes there.
  if (TZuvarLib::ParseHexBytes(ComboBox1.Text().c_str(), keys[SlotSystemKeyA].Key.data(), 6) != 6) {
    ShowMessage(MsgKind::Error, "Ключ должен иметь длину 6 байт!");
    return true;
  }
  keys[SlotSystemKeyA].Flags = KeyA;
  keys[SlotSystemKeyB].Key = keys[SlotSystemKeyA].Key;
  keys[SlotSystemKeyB].Flags = KeyB;

  Config.WorkSector = static_cast<uint8_t>(CSpinEdit1.Value());
  Config.Cell = 0;
  Config.FixedOne = 1;

  if (RadioButton1.Checked) {
    const int index = ComboBox2.ItemIndex();
    if (index >= 0 && index < static_cast<int>(std::size(StandardFormats))) {
      Config.InterfaceBits = StandardFormats[index].Bits;
      Config.InterfaceFlags = StandardFormats[index].Flags;
    } else {
      Config.InterfaceBits = 0;
      Config.InterfaceFlags = 0;
    }
  } else {
    Config.InterfaceBits = static_cast<uint8_t>(CSpinEdit2.Value());
    uint8_t flags = 0;
    if (CheckBox2.Checked) flags |= LeftParity;
    if (CheckBox4.Checked) flags |= LeftParityInverted;
    if (CheckBox3.Checked) flags |= RightParity;
    if (CheckBox5.Checked) flags |= RightParityInverted;
    Config.InterfaceFlags = flags;
  }

  Config.NumberMode = static_cast<uint8_t>(ComboBox3.ItemIndex());
  Config.Increment = CheckBox1.Checked ? 1 : 0;
  // Counts even while the box is disabled (mode 0 keeps what mode 1 set).
  if (CheckBox14.Checked) Config.InterfaceFlags |= StripManufacturerCode;
  Config.MifarePlus =
      static_cast<uint8_t>(MifarePlusTag | (CheckBox13.Checked ? MifarePlusAllowed : 0));
  return false;
}

void TMainWindow::ApplySettings(const uint8_t* block) {
  const ConfigBlock loaded = ConfigBlock::Decode(block);
  Config.Cell = 0;  // the card's cell byte is not used
  CSpinEdit10.SetValue(0);

  Config.WorkSector = SectorOfBlock(loaded.WorkBlock);
  CSpinEdit1.SetValue(Config.WorkSector);

  const Key6& k = loaded.SystemKey;
  char key[32];
  std::snprintf(key, sizeof key, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", k[0], k[1], k[2], k[3],
                k[4], k[5]);
  ComboBox1.SetText(key);

  Config.FixedOne = loaded.FixedOne;
  Config.InterfaceFlags = loaded.InterfaceFlags;
  Config.InterfaceBits = loaded.InterfaceBits;

  SelectRadio(RadioButton2);
  for (int row = 0; row < static_cast<int>(std::size(StandardFormats)); ++row) {
    if (StandardFormats[row].Bits == Config.InterfaceBits &&
        StandardFormats[row].Flags == Config.InterfaceFlags) {
      ComboBox2.SetItemIndex(row);
      SelectRadio(RadioButton1);
      break;
    }
  }

  CheckBox2.Checked = (Config.InterfaceFlags & LeftParity) != 0;
  CheckBox4.Checked = (Config.InterfaceFlags & LeftParityInverted) != 0;
  CheckBox3.Checked = (Config.InterfaceFlags & RightParity) != 0;
  CheckBox5.Checked = (Config.InterfaceFlags & RightParityInverted) != 0;
  CSpinEdit2.SetValue(Config.InterfaceBits);

  Config.NumberMode = loaded.NumberMode;
  ComboBox3.SetItemIndex(Config.NumberMode);
  CheckBox14.Checked = (Config.InterfaceFlags & StripManufacturerCode) != 0;

  Config.Increment = loaded.Increment;
  CheckBox1.Checked = (loaded.Increment & 1) != 0;

  Config.MifarePlus = loaded.MifarePlus;
  if ((loaded.MifarePlus & 0xF0) == MifarePlusTag)
    CheckBox13.Checked = (loaded.MifarePlus & MifarePlusAllowed) != 0;

  ComboBox3Change();
}

void TMainWindow::RadioButton1Click() {
  const bool standard = RadioButton1.Checked;
  ComboBox2.Enabled = standard;
  for (form::Control* c : std::initializer_list<form::Control*>{&CSpinEdit2, &CheckBox2, &CheckBox3,
                                                                &CheckBox4, &CheckBox5})
    c->Enabled = !standard;
}

void TMainWindow::ComboBox3Change() {
  const int mode = ComboBox3.ItemIndex();
  const bool uidMode = mode == 1 || mode == 3;
  Button15.Enabled = mode != 3;
  for (form::Control* c :
       std::initializer_list<form::Control*>{&CSpinEdit3, &CSpinEdit4, &Edit1, &CheckBox1})
    c->Enabled = !uidMode;
  if (uidMode) CheckBox1.Checked = false;
  CheckBox14.Enabled = uidMode;
}

}  // namespace tarvik
