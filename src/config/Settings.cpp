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

char TMainWindow::HexLetterOnKey(char32_t ch) {
  // Lower case; upper case is 0x20 below.
  constexpr struct {
    char32_t Letter;
    char Hex;
  } keys[] = {{U'ф', 'A'}, {U'и', 'B'}, {U'с', 'C'}, {U'в', 'D'}, {U'у', 'E'}, {U'а', 'F'}};
  for (const auto& k : keys)
    if (ch == k.Letter || ch == k.Letter - 0x20) return k.Hex;
  return 0;
}

JobSettings TMainWindow::ReadSettings() const {
  JobSettings s;
  s.WorkSector = static_cast<int>(CSpinEdit1.Value());
  s.Key.Stored = ComboBox1.Text() == StoredSystemKeyItem;
  if (!s.Key.Stored) s.Key.Text = ComboBox1.Text();
  InterfaceSettings& i = s.Interface;
  i.Standard = RadioButton1.Checked;
  i.FormatIndex = ComboBox2.ItemIndex();
  i.WiegandLength = static_cast<int>(CSpinEdit2.Value());
  i.LeftParity = CheckBox2.Checked;
  i.LeftInverted = CheckBox4.Checked;
  i.RightParity = CheckBox3.Checked;
  i.RightInverted = CheckBox5.Checked;
  const int mode = ComboBox3.ItemIndex();
  if (mode >= 0 && mode < NumberModeCount)
    s.Mode = static_cast<NumberMode>(mode);
  else
    s.Mode.reset();
  s.StripManufacturer = CheckBox14.Checked;
  s.MifarePlus = CheckBox13.Checked;
  s.Facility = CSpinEdit3.Value();
  s.Code = CSpinEdit4.Value();
  s.Mask = Edit1.Text;
  s.Increment = CheckBox1.Checked;
  s.Counter = CSpinEdit9.Value();
  return s;
}

void TMainWindow::ShowSettings(const JobSettings& s) {
  CSpinEdit1.SetValue(s.WorkSector);
  ComboBox1.SetText(s.Key.Stored ? std::string(StoredSystemKeyItem) : s.Key.Text);
  const InterfaceSettings& i = s.Interface;
  ComboBox2.SetItemIndex(i.FormatIndex);
  SelectRadio(i.Standard ? RadioButton1 : RadioButton2);
  CheckBox2.Checked = i.LeftParity;
  CheckBox4.Checked = i.LeftInverted;
  CheckBox3.Checked = i.RightParity;
  CheckBox5.Checked = i.RightInverted;
  CSpinEdit2.SetValue(i.WiegandLength);
  ComboBox3.SetItemIndex(s.Mode ? static_cast<int>(*s.Mode) : -1);
  CheckBox14.Checked = s.StripManufacturer;
  CheckBox13.Checked = s.MifarePlus;
  CSpinEdit3.SetValue(s.Facility);
  CSpinEdit4.SetValue(s.Code);
  Edit1.Text = s.Mask;
  CheckBox1.Checked = s.Increment;
  CSpinEdit9.SetValue(s.Counter);
  ComboBox3Change();
}

bool TMainWindow::CollectSettings(bool report) {
  ComboBox3Change();

  KeyTable& keys = Lib.Keys;
  SetFixedSlot(keys[SlotTransport], TransportKey);
  SetFixedSlot(keys[SlotMad], MadKey);
  SetFixedSlot(keys[SlotProgramming], Installation.Programming);
  SetFixedSlot(keys[SlotD], Installation.D);

  const JobSettings settings = ReadSettings();
  // A key written as every other key is (KeysFile.h) is taken whole; any other text is
  // parsed straight into slot 2, where a refused text still leaves its bytes.
  if (!UseStoredSystemKey() && !UseExactKeyText(settings.Key.Text) &&
      TZuvarLib::ParseHexBytes(settings.Key.Text.c_str(), keys[SlotSystemKeyA].Key.data(), 6) !=
          6) {
    if (report) ShowMessage(MsgKind::Error, KeyLengthMessage);
    return true;
  }
  keys[SlotSystemKeyA].Flags = KeyA;
  keys[SlotSystemKeyB].Key = keys[SlotSystemKeyA].Key;
  keys[SlotSystemKeyB].Flags = KeyB;

  Config = ReaderConfigOf(settings);
  return false;
}

void TMainWindow::ApplySettings(const uint8_t* block) {
  const ConfigBlock loaded = ConfigBlock::Decode(block);
  CSpinEdit10.SetValue(0);  // the card's cell byte is not used
  Config.Cell = 0;
  Config.WorkSector = SectorOfBlock(loaded.WorkBlock);
  Config.FixedOne = loaded.FixedOne;
  Config.InterfaceFlags = loaded.InterfaceFlags;
  Config.InterfaceBits = loaded.InterfaceBits;
  Config.NumberMode = loaded.NumberMode;
  Config.Increment = loaded.Increment;
  Config.MifarePlus = loaded.MifarePlus;

  // The creation group's facility, code and mask stay as they are.
  JobSettings s = ReadSettings();
  s.WorkSector = Config.WorkSector;
  const Key6& k = loaded.SystemKey;
  char key[32];
  std::snprintf(key, sizeof key, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", k[0], k[1], k[2], k[3],
                k[4], k[5]);
  s.Key = KeyRef{false, key};

  InterfaceSettings& i = s.Interface;
  i.Standard = false;
  for (int row = 0; row < static_cast<int>(std::size(StandardFormats)); ++row) {
    if (StandardFormats[row].Bits == Config.InterfaceBits &&
        StandardFormats[row].Flags == Config.InterfaceFlags) {
      i.FormatIndex = row;
      i.Standard = true;
      break;
    }
  }
  i.LeftParity = (Config.InterfaceFlags & LeftParity) != 0;
  i.LeftInverted = (Config.InterfaceFlags & LeftParityInverted) != 0;
  i.RightParity = (Config.InterfaceFlags & RightParity) != 0;
  i.RightInverted = (Config.InterfaceFlags & RightParityInverted) != 0;
  // The spin edit keeps to its range; what it shows is what a later read gives.
  i.WiegandLength = static_cast<int>(CSpinEdit2.Clamp(Config.InterfaceBits));

  if (Config.NumberMode < NumberModeCount)
    s.Mode = static_cast<NumberMode>(Config.NumberMode);
  else
    s.Mode.reset();
  s.StripManufacturer = (Config.InterfaceFlags & StripManufacturerCode) != 0;
  s.Increment = (loaded.Increment & 1) != 0;
  if ((loaded.MifarePlus & 0xF0) == MifarePlusTag)
    s.MifarePlus = (loaded.MifarePlus & MifarePlusAllowed) != 0;
  ShowSettings(s);
}

void TMainWindow::RadioButton1Click() {
  const bool standard = RadioButton1.Checked;
  ComboBox2.Enabled = standard;
  for (form::Control* c : std::initializer_list<form::Control*>{&CSpinEdit2, &CheckBox2, &CheckBox3,
                                                                &CheckBox4, &CheckBox5})
    c->Enabled = !standard;
}

void TMainWindow::ComboBox3Change() {
  const JobSettings settings = ReadSettings();
  const bool uidMode = settings.NumberFromUid();
  Button15.Enabled = settings.OffersCreate();
  for (form::Control* c :
       std::initializer_list<form::Control*>{&CSpinEdit3, &CSpinEdit4, &Edit1, &CheckBox1})
    c->Enabled = !uidMode;
  if (uidMode) CheckBox1.Checked = false;
  CheckBox14.Enabled = settings.OffersStripManufacturer();
}

}  // namespace tarvik
