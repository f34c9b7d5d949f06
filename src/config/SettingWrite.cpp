/*
 * Changes one setting by rewriting its whole file: the value is checked, the path chosen, the old
 * text read and parsed, and the edited text written atomically. Each stage reports its own
 * failure, and the file is not written before the last one, so an earlier failure leaves it as it
 * was.
 */
#include "config/SettingWrite.h"

#include "config/KeysFileParts.h"
#include "site/IniText.h"
#include "site/SiteSettings.h"

namespace tarvik {
namespace {

constexpr const char* NewFileHeader =
    "# Settings of Tarvik-USB-MF Configurator (see tarvik(1), FILES). One `name = value` a\n"
    "# line; [section] headers are also understood: [register] + location = ... is the same\n"
    "# as register.location = ...\n";

}  // namespace

std::string SettingRefusal(const std::string& key, const std::string& value) {
  if (value.empty()) return "an empty value";
  if (value.find_first_of("\r\n") != std::string::npos) return "a line break in the value";
  // c_str() ends at the first NUL, so a value with one inside compares unequal to its shortened
  // copy.
  if (value != std::string(value.c_str())) return "a NUL character in the value";
  return site::ValueRefusal(key, value);
}

SettingWritten WriteSetting(const std::string& key, const std::string& value, bool siteFile) {
  SettingWritten w;
  if (std::string why = SettingRefusal(key, value); !why.empty()) {
    w.What = SettingWritten::Failure::Refused;
    w.Detail = std::move(why);
    return w;
  }
  w.Path = siteFile ? site::SiteFilePath() : site::UserFilePath();
  if (w.Path.empty()) {
    w.What = SettingWritten::Failure::NoFolder;
    return w;
  }
  std::string text;
  // A failed read with missing set is no error: the file is then created from the header.
  bool missing = false;
  // The old file may be too open to be used; it is still ours to rewrite.
  if (!site::ReadSettingsFile(w.Path, false, text, missing, w.Detail) && !missing) {
    w.What = SettingWritten::Failure::Unreadable;
    return w;
  }
  const site::IniText old = site::ParseIni(text);
  // Stops at the first error, since an edit to text that did not parse could land in the wrong
  // place.
  if (!old.Errors.empty()) {
    w.What = SettingWritten::Failure::Unparsable;
    w.Line = old.Errors.front().Line;
    w.Detail = old.Errors.front().Text;
    return w;
  }
  if (missing) text = NewFileHeader;
  if (!keysfile::WriteFileAtomically(w.Path, site::SetIniValue(text, key, value), w.Detail,
                                     siteFile))
    w.What = SettingWritten::Failure::NotWritten;
  return w;
}

}  // namespace tarvik
