// The settings of a card job as a value: the number modes' rules, the record a job runs
// with, and the key=value text of a site profile.
#include "config/JobSettings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "config/ProgrammingBlocks.h"

namespace tarvik {
namespace {

// Indexed by the NumberMode value, so the order must follow the enum. SettingsPairs writes these
// words and ApplySettingsPair reads them back: after a rename, a profile holding the old word is
// refused.
const char* const ModeNames[NumberModeCount] = {
    "protected-memory", "uid-on-auth-success", "uid-on-auth-failure", "uid-without-auth", "special",
    "no-code",
};

// The rows of StandardFormats as the command line names them.
const char* const FormatNames[] = {"ds1990",    "wiegand26", "wiegand37", "ksf33",
                                   "wiegand40", "wiegand42", "wiegand34"};
// Checks only the count. The order must be kept by hand, since a row number and its name have to
// select the same format.
static_assert(std::size(FormatNames) == std::size(StandardFormats));

// What the key is called in a profile when it is the keys file's system key.
const char* const StoredKeyWord = "keys-file";

// The whole text must be one decimal number: strtoll stops at the first foreign character, so
// "12x" fails on `*end`. Overflow shows only in errno, which is why it is cleared first. `value`
// is untouched on failure.
bool ParseInteger(const std::string& text, long long min, long long max, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

// The match is exact and in lower case, so "Yes" is refused; `value` then keeps what it had.
bool ParseYesNo(const std::string& text, bool& value) {
  if (text == "yes" || text == "true" || text == "1" || text == "on") {
    value = true;
    return true;
  }
  if (text == "no" || text == "false" || text == "0" || text == "off") {
    value = false;
    return true;
  }
  return false;
}

// The casts matter for UTF-8 text: isspace is undefined for a negative char.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

const char* NumberModeItem(NumberMode mode) {
  static const char* const Items[NumberModeCount] = {
      "Номер карты только из защищенной памяти.",
      "UID как номер карты при успешной авторизации.",
      "UID как номер карты при неудачной авторизации.",
      "UID как номер карты (без авторизации).",
      "Специальный режим ТОРВЕЛ",
      "Код не выдается",
  };
  const int m = static_cast<int>(mode);
  return m >= 0 && m < NumberModeCount ? Items[m] : "";
}

// An empty optional equals no mode, so with no item selected this is false and the creation group
// is used.
bool JobSettings::NumberFromUid() const {
  return Mode == NumberMode::UidOnAuthSuccess || Mode == NumberMode::UidWithoutAuth;
}

// An empty optional differs from every mode, so with no item selected creating is still offered.
bool JobSettings::OffersCreate() const { return Mode != NumberMode::UidWithoutAuth; }

// The sector and the Wiegand length are narrowed to a byte with no range check here.
// ApplySettingsPair holds them to 0..39 and 7..64; other callers must do the same.
ReaderConfig ReaderConfigOf(const JobSettings& s) {
  ReaderConfig c;
  c.WorkSector = static_cast<uint8_t>(s.WorkSector);
  c.Cell = 0;
  c.FixedOne = 1;
  const InterfaceSettings& i = s.Interface;
  if (i.Standard) {
    // With index -1 or a row past the table, the bits and flags keep the values ReaderConfig
    // starts with.
    if (i.FormatIndex >= 0 && i.FormatIndex < static_cast<int>(std::size(StandardFormats))) {
      c.InterfaceBits = StandardFormats[i.FormatIndex].Bits;
      c.InterfaceFlags = StandardFormats[i.FormatIndex].Flags;
    }
  } else {
    c.InterfaceBits = static_cast<uint8_t>(i.WiegandLength);
    // The four flags are independent: an inverted flag is passed on even when its parity is off.
    uint8_t flags = 0;
    if (i.LeftParity) flags |= LeftParity;
    if (i.LeftInverted) flags |= LeftParityInverted;
    if (i.RightParity) flags |= RightParity;
    if (i.RightInverted) flags |= RightParityInverted;
    c.InterfaceFlags = flags;
  }
  // No item selected is index -1: its low byte.
  c.NumberMode = s.Mode ? static_cast<uint8_t>(*s.Mode) : uint8_t{0xFF};
  c.Increment = s.Increment ? 1 : 0;
  // Counts even where the box is not offered (mode 0 keeps what mode 1 set).
  if (s.StripManufacturer) c.InterfaceFlags |= StripManufacturerCode;
  // The tag is present either way; the setting only adds the permission to it.
  c.MifarePlus = static_cast<uint8_t>(MifarePlusTag | (s.MifarePlus ? MifarePlusAllowed : 0));
  return c;
}

int StandardFormatIndex(const std::string& text) {
  long long n = 0;
  // A row number is tried first: "1" gives row 1, while "26" is outside the table, matches no name
  // and ends as -1.
  if (ParseInteger(text, 0, static_cast<long long>(std::size(StandardFormats)) - 1, n))
    return static_cast<int>(n);
  for (int i = 0; i < static_cast<int>(std::size(FormatNames)); ++i)
    if (text == FormatNames[i]) return i;
  return -1;
}

const char* StandardFormatName(int index) {
  return index >= 0 && index < static_cast<int>(std::size(FormatNames)) ? FormatNames[index] : "";
}

bool IsMaskText(const std::string& text) {
  int bytes = 0, digits = 0;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      if (digits == 0) ++bytes;
      // With "123" the first digit opens one byte and the third opens another, so it counts as
      // two. Sixteen digits in a row make eight bytes and pass; a seventeenth makes nine and
      // fails.
      if (++digits > 2) {  // a third digit starts the next byte, as the parser pairs them
        digits = 1;
        ++bytes;
      }
    } else if (c == ' ' || c == '.' || c == ',' || c == '-') {
      // A separator only closes the current byte, so "1..2" is two bytes, not three.
      digits = 0;
    } else {
      return false;
    }
  }
  // Text made only of separators has no byte and is refused, as is empty text.
  return bytes >= 1 && bytes <= 8;
}

std::vector<std::pair<std::string, std::string>> SettingsPairs(const JobSettings& s) {
  std::vector<std::pair<std::string, std::string>> p;
  p.emplace_back("work-sector", std::to_string(s.WorkSector));
  // A stored key is written as its word alone, which keeps its bytes out of the profile; a typed
  // key is written as it stands.
  p.emplace_back("key", s.Key.Stored ? StoredKeyWord : s.Key.Text);
  p.emplace_back("mode", s.Mode ? ModeNames[static_cast<int>(*s.Mode)] : "none");
  const InterfaceSettings& i = s.Interface;
  if (i.Standard) {
    // "none" stands for -1 because ApplySettingsPair refuses a negative number.
    p.emplace_back("format", i.FormatIndex < 0 ? "none" : std::to_string(i.FormatIndex));
  } else {
    p.emplace_back("wiegand-length", std::to_string(i.WiegandLength));
    p.emplace_back("left-parity", YesNo(i.LeftParity));
    p.emplace_back("left-inverted", YesNo(i.LeftInverted));
    p.emplace_back("right-parity", YesNo(i.RightParity));
    p.emplace_back("right-inverted", YesNo(i.RightInverted));
  }
  p.emplace_back("strip-manufacturer", YesNo(s.StripManufacturer));
  p.emplace_back("mifare-plus", YesNo(s.MifarePlus));
  p.emplace_back("facility", std::to_string(s.Facility));
  p.emplace_back("mask", s.Mask);
  p.emplace_back("increment", YesNo(s.Increment));
  return p;
}

std::string SettingsText(const JobSettings& settings) {
  std::string text;
  for (const auto& [key, value] : SettingsPairs(settings)) text += key + "=" + value + "\n";
  return text;
}

bool ApplySettingsPair(JobSettings& s, const std::string& key, const std::string& value,
                       std::string& error) {
  // Returns false so that a caller can fill `error` and leave in one statement, e.g. "work-sector:
  // '40' is not a work sector from 0 to 39".
  const auto bad = [&](const std::string& what) {
    error = key + ": '" + value + "' is not " + what;
    return false;
  };
  long long n = 0;
  bool b = false;
  InterfaceSettings& i = s.Interface;
  if (key == "work-sector") {
    if (!ParseInteger(value, 0, 39, n)) return bad("a work sector from 0 to 39");
    s.WorkSector = static_cast<int>(n);
  } else if (key == "key") {
    // The text is cleared for a stored key, so two settings that both use it compare equal. A
    // typed key is not checked here.
    s.Key.Stored = value == StoredKeyWord;
    s.Key.Text = s.Key.Stored ? std::string() : value;
  } else if (key == "mode") {
    if (value == "none") {
      s.Mode.reset();
      return true;
    }
    // Numbers are compared as text, so "3" is accepted and "03" is not.
    for (int m = 0; m < NumberModeCount; ++m) {
      if (value == ModeNames[m] || value == std::to_string(m)) {
        s.Mode = static_cast<NumberMode>(m);
        return true;
      }
    }
    return bad(
        "a card-number mode (0..5 or protected-memory, uid-on-auth-success, "
        "uid-on-auth-failure, uid-without-auth, special, no-code)");
  } else if (key == "format") {
    // Must be tested before the lookup, whose -1 means a bad value.
    if (value == "none") {
      n = -1;
    } else if ((n = StandardFormatIndex(value)) < 0) {
      return bad(
          "a standard format from 0 to 6 (or ds1990, wiegand26, wiegand37, ksf33, "
          "wiegand40, wiegand42, wiegand34)");
    }
    // Naming a format also switches to the standard half, and a Wiegand length switches back. When
    // a profile has both, the later line wins; the half not chosen keeps its values.
    i.Standard = true;
    i.FormatIndex = static_cast<int>(n);
  } else if (key == "wiegand-length") {
    if (!ParseInteger(value, 7, 64, n)) return bad("a Wiegand length from 7 to 64");
    i.Standard = false;
    i.WiegandLength = static_cast<int>(n);
  } else if (key == "left-parity" || key == "left-inverted" || key == "right-parity" ||
             key == "right-inverted" || key == "strip-manufacturer" || key == "mifare-plus" ||
             key == "increment") {
    if (!ParseYesNo(value, b)) return bad("yes or no");
    // The last branch takes whatever is left, so a key added to the condition above without its
    // own branch here would change Increment.
    bool& field = key == "left-parity"          ? i.LeftParity
                  : key == "left-inverted"      ? i.LeftInverted
                  : key == "right-parity"       ? i.RightParity
                  : key == "right-inverted"     ? i.RightInverted
                  : key == "strip-manufacturer" ? s.StripManufacturer
                  : key == "mifare-plus"        ? s.MifarePlus
                                                : s.Increment;
    field = b;
  } else if (key == "facility") {
    if (!ParseInteger(value, INT32_MIN, INT32_MAX, n))
      return bad("a facility (a signed 32-bit number)");
    s.Facility = n;
  } else if (key == "mask") {
    if (!IsMaskText(value)) return bad("up to eight hex bytes (e.g. 00.00.00.00.00.00.01.00)");
    s.Mask = value;
  } else {
    error = "unknown setting '" + key + "' (value '" + value + "')";
    return false;
  }
  return true;
}

bool ParseSettingsText(const std::string& text, JobSettings& settings, std::string& error) {
  std::istringstream in(text);
  std::string line;
  // Starts from the caller's settings, so keys absent from the text keep their values.
  JobSettings parsed = settings;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    // Splits at the first '=', so "key=a=b" gives the value "a=b". A key that comes twice is
    // applied twice, and the last value stays.
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
      error = "'" + t + "' is not key=value";
      return false;
    }
    if (!ApplySettingsPair(parsed, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), error))
      return false;
  }
  settings = parsed;  // all or nothing
  return true;
}

}  // namespace tarvik
