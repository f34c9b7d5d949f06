// `tarvik number`: the forms of a work-card number as the controller receives it, from a
// facility and code, from the value, or from a Wiegand frame whose parity bits it checks.
// No reader is involved.
#include "cli/Number.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cli/InterfaceOptions.h"
#include "cli/Jobs.h"
#include "cli/Options.h"
#include "config/JobSettings.h"
#include "config/JsonText.h"
#include "workcard/ControllerNumber.h"
#include "workcard/NumberBlock.h"

namespace tarvik::cli {
namespace {

const char* const NumberUsage =
    "usage: tarvik number [--format F | --wiegand-length N [parity options]]\n"
    "                     (--facility F --code C | --value V | --frame HEX) [--json]\n"
    "\n"
    "The number a work card gives the controller through the reader's interface, in the\n"
    "forms the access-control server enrols it by: the facility,code split (Wiegand 26 and\n"
    "34), hex, decimal and the Wiegand frame with its parity bits.\n"
    "  --format F              standard interface format 0..6 or its name: ds1990, wiegand26\n"
    "                          (the default), wiegand37, ksf33, wiegand40, wiegand42, wiegand34\n"
    "  --wiegand-length N      custom Wiegand length 7..64, with\n"
    "     --left-parity --left-inverted --right-parity --right-inverted\n"
    "  --facility F --code C   the number F * 65536 + C (code 0..65535)\n"
    "  --value V               the number itself, decimal or hex with 0x (0x0C0159)\n"
    "  --frame HEX             a Wiegand frame as received, parity bits included: its parity\n"
    "                          bits are checked (exit status 1 when one is wrong)\n"
    "  --json                  print one JSON object instead of lines\n";

// Returns the exit status so that a caller can report and leave in one statement.
int Refuse(std::ostream& err, const std::string& text) {
  err << "tarvik number: " << text << "\n";
  return ExitUsage;
}

// A whole decimal number with nothing else, up to `max`.
bool ParseUnsigned(const std::string& text, unsigned long long max, unsigned long long& value) {
  if (text.empty()) return false;
  // strtoull alone would accept leading blanks and a sign, and would turn "-1" into the largest
  // value, so anything but digits is refused first.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one. The errno test also catches overflow when `max` is the largest value, where v
  // > max can never be true.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || v > max) return false;
  // Written only on success; a refused text leaves the caller's value as it was.
  value = v;
  return true;
}

// The range counts bits from 0 with both ends included, while the user sees them counted from 1:
// First 0 and Last 11 print as "1-12".
std::string BitsRange(workcard::BitRange r) {
  return std::to_string(r.First + 1) + "-" + std::to_string(r.Last + 1);
}

}  // namespace

// Whichever way the number is given, it is first reduced to one integer `v`, and the printed forms
// are derived from that. They collect in one ordered list, so the plain and JSON outputs carry the
// same fields.
int RunNumber(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << NumberUsage;
    return ExitOk;
  }
  CLI::App app;
  PrepareApp(app);
  std::string facility, code, value, frame;
  bool json = false;
  InterfaceOptions iface;
  iface.AddTo(app);
  // The numbers are read as text rather than as integers, so the range checks and their messages
  // stay here and --value can also take hex.
  CLI::Option* facilityOption = app.add_option("--facility", facility);
  CLI::Option* codeOption = app.add_option("--code", code);
  CLI::Option* valueOption = app.add_option("--value", value);
  CLI::Option* frameOption = app.add_option("--frame", frame);
  app.add_flag("--json", json);
  std::string error;
  if (!ParseOptions(app, args, error)) return Refuse(err, error);

  // The interface, as the settings page would make it (Wiegand 26 when none is given).
  if (error = iface.Check(); !error.empty()) return Refuse(err, error);
  JobSettings settings;
  iface.ApplyTo(settings.Interface);
  const ReaderConfig config = ReaderConfigOf(settings);
  const uint8_t bits = config.InterfaceBits, flags = config.InterfaceFlags;
  const int width = workcard::NumberWidth(bits);
  // Empty for DS1990 emulation, which has no Wiegand frame. The tests of `layout` below choose
  // between the frame fields and the note.
  const std::optional<workcard::WiegandLayout> layout = workcard::WiegandLayoutOf(bits, flags);
  const std::string name = workcard::InterfaceName(layout) + " (" + std::to_string(width) +
                           (layout ? " data bits)" : " bits)");
  // The largest number the interface can carry: a width of 24 gives 0xFFFFFF, or 16777215.
  const uint64_t top = workcard::LowBits(~uint64_t{0}, width);

  // What the number is given as: one of three.
  const bool byParts = facilityOption->count() != 0 || codeOption->count() != 0;
  const int given =
      (byParts ? 1 : 0) + (valueOption->count() != 0 ? 1 : 0) + (frameOption->count() != 0 ? 1 : 0);
  if (given != 1) return Refuse(err, "give one of --facility/--code, --value or --frame");

  uint64_t v = 0;
  std::optional<workcard::FrameCheck> check;
  if (byParts) {
    unsigned long long f = 0, c = 0;
    // No real limit is applied yet, because the facility's limit depends on the interface and has
    // its own message below.
    if (facilityOption->count() != 0 && !ParseUnsigned(facility, ~0ull, f))
      return Refuse(err, "--facility: '" + facility + "' is not a whole number from 0");
    if (codeOption->count() != 0 && !ParseUnsigned(code, 65535, c))
      return Refuse(err, "--code: '" + code + "' is not a whole number from 0 to 65535");
    // The code takes the low 16 bits and the facility gets what is left: a width of 24 allows
    // 0..255. A width of 16 or less leaves no room, so only facility 0 fits.
    const unsigned long long facilityMax = width > 16 ? top >> 16 : 0;
    if (f > facilityMax)
      return Refuse(err, "facility " + facility + " does not fit " + name + ": facility 0.." +
                             std::to_string(facilityMax));
    // Facility 12 and code 345 give 12 * 65536 + 345 = 786777, which is 0x0C0159. The facility
    // check above guarantees that the shift loses no bits.
    v = (f << 16) | c;
    // After the facility check this can fail only for widths below 16: with 10 bits the limit is
    // 1023, so code 2000 is refused here.
    if (v > top)
      return Refuse(err,
                    "code " + code + " does not fit " + name + ": code 0.." + std::to_string(top));
  } else if (valueOption->count() != 0) {
    bool ok = false;
    // A bare "0x" is too short for this branch and goes to the decimal one, which refuses it
    // because of the x.
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
      std::vector<bool> b;
      ok = workcard::ParseHexBits(value, width, b);
      // The bits come highest first, so each one pushes the earlier ones up: 1, 0, 1 becomes 5.
      for (bool bit : b) v = (v << 1) | (bit ? 1 : 0);
    } else {
      unsigned long long n = 0;
      ok = ParseUnsigned(value, top, n);
      v = n;
    }
    if (!ok)
      return Refuse(err, "--value: '" + value + "' is not a number of " + name + ": decimal 0.." +
                             std::to_string(top) + " or hex with 0x");
  } else {
    if (!layout) return Refuse(err, "--frame: DS1990 emulation sends no Wiegand frame");
    std::vector<bool> b;
    if (!workcard::ParseHexBits(frame, layout->FrameBits(), b))
      return Refuse(err, "--frame: '" + frame + "' is not the hex of a " + name + " frame (" +
                             std::to_string(layout->FrameBits()) + " bits)");
    // The value is taken even when a parity bit is wrong, so the number's forms are still printed
    // next to the error.
    check = workcard::CheckFrame(b, *layout);
    v = check->Value;
  }

  const workcard::ControllerNumber number = workcard::ControllerNumberOf(v, width, bits, flags);
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> wrong;
  fields.emplace_back("interface", name);
  if (!number.Split.empty()) fields.emplace_back("split", number.Split);
  fields.emplace_back("hex", number.Hex);
  fields.emplace_back("decimal", number.Decimal);
  if (layout) {
    fields.emplace_back("frame", number.FrameHex);
    // `received` is -1 when no frame was given, and the computed bit is shown. With a frame the
    // received bit is shown instead, and a difference from the computed one goes into `wrong`. A
    // side that sends no parity bit adds no field.
    const auto parity = [&](const char* side, bool sends, bool odd, workcard::BitRange range,
                            int computed, int received) {
      if (!sends) return;
      const std::string kind =
          std::string(odd ? "odd" : "even") + " over data bits " + BitsRange(range);
      fields.emplace_back(std::string(side) + " parity",
                          std::to_string(received < 0 ? computed : received) + " (" + kind + ")");
      // A received 0 where even parity over bits 1-12 computes 1 gives "left parity is 0, even
      // over data bits 1-12 gives 1".
      if (received >= 0 && received != computed)
        wrong.push_back(std::string(side) + " parity is " + std::to_string(received) + ", " + kind +
                        " gives " + std::to_string(computed));
    };
    parity("left", layout->LeftParity, layout->LeftOdd, workcard::LeftHalf(width),
           number.LeftParityBit, check ? check->LeftBit : -1);
    parity("right", layout->RightParity, layout->RightOdd, workcard::RightHalf(width),
           number.RightParityBit, check ? check->RightBit : -1);
  } else {
    fields.emplace_back("note", number.Note);
  }
  // Fixed before the output is chosen, so both forms return the same status and the JSON object
  // repeats it.
  const int status = wrong.empty() ? ExitOk : ExitReported;

  if (!json) {
    for (const auto& [key, text] : fields) out << key << ": " << text << "\n";
    for (const std::string& w : wrong) out << "error: " << w << "\n";
    return status;
  }
  std::string j = "{";
  for (const auto& [key, text] : fields) {
    std::string k = key;
    // The labels contain spaces for the plain output; as JSON names "left parity" becomes
    // "left_parity".
    for (char& ch : k)
      if (ch == ' ') ch = '_';
    // The string starts with the opening brace, so a length above 1 means a field is already there
    // and a comma is due.
    j += (j.size() > 1 ? "," : "") + JsonString(k) + ":" + JsonString(text);
  }
  // The array is written even when empty, so a reader of the JSON can rely on its presence.
  j += ",\"errors\":[";
  for (size_t i = 0; i < wrong.size(); ++i) j += (i ? "," : "") + JsonString(wrong[i]);
  j += "],\"status\":" + std::to_string(status) + "}";
  out << j << "\n";
  return status;
}

int CmdNumber(const std::vector<std::string>& args) {
  return RunNumber(args, std::cout, std::cerr);
}

}  // namespace tarvik::cli
