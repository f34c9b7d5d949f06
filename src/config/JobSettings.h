#pragma once
// JobSettings: what a card job needs from the settings page and the creation group, as a
// plain value. The window reads it from its controls in one place and shows it in one place;
// the command line, the series, the register and the profiles use only this type.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/ReaderConfig.h"

namespace tarvik {

// The items of "Режим генерации номера карты", in list order (the value is the item index
// and the NumberMode byte of ReaderConfig).
enum class NumberMode : uint8_t {
  ProtectedMemory = 0,  // "Номер карты только из защищенной памяти."
  UidOnAuthSuccess = 1,  // "UID как номер карты при успешной авторизации."
  UidOnAuthFailure = 2,  // "UID как номер карты при неудачной авторизации."
  UidWithoutAuth = 3,  // "UID как номер карты (без авторизации)."
  Special = 4,         // "Специальный режим ТОРВЕЛ"
  NoCode = 5,          // "Код не выдается"
};
inline constexpr int NumberModeCount = 6;
// The list item of a mode.
const char* NumberModeItem(NumberMode mode);

// The range of the "Код" field, and of every code a card is made with.
inline constexpr int64_t CodeMin = 0;
inline constexpr int64_t CodeMax = 65535;

// Where the system key comes from: the keys file's stored key, or a typed text.
struct KeyRef {
  bool Stored = false;
  std::string Text;  // when not Stored: as typed (the list items keep their comment)
  bool operator==(const KeyRef&) const = default;
};

// The interface format: a row of the standard table, or a custom Wiegand length. The form
// keeps both halves whichever is selected, and so does this value.
struct InterfaceSettings {
  bool Standard = true;
  int FormatIndex = 1;  // row of StandardFormats; -1 for none
  int WiegandLength = 24;
  bool LeftParity = false;
  bool LeftInverted = false;
  bool RightParity = false;
  bool RightInverted = false;
  bool operator==(const InterfaceSettings&) const = default;
};

struct JobSettings {
  int WorkSector = 0;
  KeyRef Key;
  InterfaceSettings Interface;
  std::optional<NumberMode> Mode = NumberMode::ProtectedMemory;  // none: no item selected
  bool StripManufacturer = false;
  bool MifarePlus = false;
  // The creation group.
  int64_t Facility = 0;
  int64_t Code = 0;
  std::string Mask = "00.00.00.00.00.00.00.00";
  bool Increment = true;
  int64_t Counter = 0;

  bool operator==(const JobSettings&) const = default;

  // The rules of the number modes. A mode not selected counts as ProtectedMemory.
  // Modes 1 and 3 take the card's number from its UID: no facility, code, mask or increment.
  bool NumberFromUid() const;
  // The creation group's facility, code, mask and increment are used.
  bool UsesCreationGroup() const { return !NumberFromUid(); }
  // "Удалить код производителя из UID" is offered only where the UID is the number.
  bool OffersStripManufacturer() const { return NumberFromUid(); }
  // "Создать рабочую карту" is offered (mode 3 writes no number).
  bool OffersCreate() const;
  // A create writes a number block.
  bool WritesNumber() const { return !NumberFromUid(); }
};

// The eight-byte record a job runs with: what CollectSettings puts in ReaderConfig.
ReaderConfig ReaderConfigOf(const JobSettings& settings);

// The settings as ordered key=value pairs, all but the code and the counter (a site profile):
// work-sector, key, mode, format or wiegand-length with its four flags, strip-manufacturer,
// mifare-plus, facility, mask, increment.
std::vector<std::pair<std::string, std::string>> SettingsPairs(const JobSettings& settings);
// The same as "key=value" lines.
std::string SettingsText(const JobSettings& settings);
// Sets in `settings` each pair given (the others stay as they are). False with `error`,
// which names the key and the value, on an unknown key or a bad value.
bool ApplySettingsPair(JobSettings& settings, const std::string& key, const std::string& value,
                       std::string& error);
// Parses lines of "key=value" (blank lines and lines starting with '#' or ';' skipped).
bool ParseSettingsText(const std::string& text, JobSettings& settings, std::string& error);

// A standard format by its row (0..6) or its name on the command line: ds1990, wiegand26,
// wiegand37, ksf33, wiegand40, wiegand42, wiegand34. -1 when it is neither.
int StandardFormatIndex(const std::string& text);
// The name of a row, "wiegand26"; empty for a row that is not in the table.
const char* StandardFormatName(int index);

// A mask text of one to eight hex bytes (one or two digits each, separated by space, '.',
// ',' or '-'): the command line and the profiles refuse anything else.
bool IsMaskText(const std::string& text);

}  // namespace tarvik
