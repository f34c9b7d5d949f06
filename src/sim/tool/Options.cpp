/*
 * Turns the command line into an Options record, or ends the process with a message. ParseArgs
 * registers the options through AddOptions and hands the arguments to CLI11, which runs an
 * option's callback as soon as it has read it. A callback stores its value straight into the
 * record or throws Refusal, which ParseArgs catches and passes to Refuse. Rules that span several
 * options are checked after the parse, because options may come in any order. ParseUid, built on
 * ParseHex, also serves the commands typed on standard input.
 */
#include "Options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "link/ComPorts.h"
#include "version/Version.h"

namespace tarvik::sim::tool {
namespace {

// Printed both by --help and after every refusal. It is kept by hand, so an option added in
// AddOptions has to be written in here too. Refuse relies on the newline at its end.
constexpr const char* Usage =
    "usage: tarvik-reader-sim --com N [--ports-dir DIR] [--card FILE|fresh-1k|fresh-4k|none]\n"
    "                         [--uid HEX] [--rate R] [--save FILE] [--serial HEX] [--stay]\n"
    "                         [--stack N [--auto-swap MS] [--save-dir DIR]] [--log FILE]\n";

// A value the simulator cannot take: the message says which and why.
struct Refusal {
  // Refusal is no CLI11 error type, so the ParseError handlers in ParseArgs pass it by and its own
  // handler prints this text unchanged.
  std::string Message;
};

// --help shows our synopsis instead of the parser's one-line usage.
class HelpFormatter : public CLI::Formatter {
 public:
  // Replaces only the usage part of the help; the option list and the footer still come from the
  // base class.
  std::string make_usage(const CLI::App*, std::string) const override { return Usage; }
};

// A whole number from `lo` to `hi`, or nothing.
std::optional<long> Number(const std::string& text, long lo, long hi) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // strtol reads an empty text as 0 without complaint, hence the separate test. `*end` catches
  // trailing characters, as in "12x". A number too large for long comes back as the largest long
  // and fails the range check.
  if (text.empty() || *end || n < lo || n > hi) return std::nullopt;
  return n;
}

bool ValidRate(long rate) {
  return rate == 9600 || rate == 19200 || rate == 38400 || rate == 57600 || rate == 115200;
}

std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

// An option with one value, checked as soon as it is read, so that the first wrong
// argument is the one reported.
void Add(CLI::App& app, const std::string& name, const std::string& valueName,
         const std::string& description, std::function<void(const std::string&)> take) {
  app.add_option_function<std::string>(name, std::move(take), description)
      ->type_name(valueName)
      ->trigger_on_parse();
}

// A file or directory name: anything but empty.
std::function<void(const std::string&)> Name(std::string& to, std::string refusal) {
  // Keeps a reference to the target string, which must therefore outlive the parse; the refusal
  // text is copied.
  return [&to, refusal](const std::string& v) {
    if (v.empty()) throw Refusal{refusal};
    to = v;
  };
}

// The callbacks hold references to `o` and `haveCom`, so both must live until parsing is over.
void AddOptions(CLI::App& app, Options& o, bool& haveCom) {
  // Takes away CLI11's built-in help flag, so that the one below can act the moment it is read,
  // before later arguments are checked.
  app.set_help_flag();
  app.add_flag_callback(
         "-h,--help", [] { throw CLI::CallForHelp(); }, "Print this help and exit")
      ->trigger_on_parse();
  app.set_version_flag("--version", std::string("tarvik-reader-sim ") + tarvik::VersionText(),
                       "Print the version and exit")
      ->trigger_on_parse();
  Add(app, "--com", "N", "The COM number to link, 1 .. 255 (required)", [&](const auto& v) {
    const auto n = Number(v, 1, 255);
    if (!n) throw Refusal{"--com wants a number from 1 to 255, not " + Quoted(v)};
    o.com = static_cast<int>(*n);
    haveCom = true;
  });
  Add(app, "--ports-dir", "DIR", "The ports directory; by default tarvik's (TARVIK_PORTS_DIR)",
      Name(o.portsDir, "--ports-dir wants a directory"));
  // Any text is accepted here; an image file is first opened when the card is made.
  Add(app, "--card", "FILE|fresh-1k|fresh-4k|none",
      "The card on the reader: an image file, a factory-fresh card, or none",
      [&](const auto& v) { o.card = v; });
  Add(app, "--uid", "HEX", "The card's UID: 4, 7 or 10 bytes", [&](const auto& v) {
    auto uid = ParseUid(v);
    if (!uid) throw Refusal{"--uid wants 4, 7 or 10 bytes in hex, not " + Quoted(v)};
    o.uid = *uid;
  });
  Add(app, "--rate", "R", "The baud rate the reader answers at (115200)", [&](const auto& v) {
    const auto r = Number(v, 0, 115200);
    if (!r || !ValidRate(*r))
      throw Refusal{"--rate wants 9600, 19200, 38400, 57600 or 115200, not " + Quoted(v)};
    o.rate = static_cast<uint32_t>(*r);
  });
  Add(app, "--save", "FILE", "Write the card image to FILE after every write to the card",
      Name(o.save, "--save wants a file name"));
  Add(app, "--serial", "HEX", "The reader's serial number, up to 8 hex digits", [&](const auto& v) {
    // The length is checked before padding, so at most 4 bytes come out and fit the 32-bit number.
    // An odd count gets a leading zero: "1E240" becomes "01E240", bytes 01 E2 40, serial
    // 0x0001E240. An empty value fails in ParseHex.
    auto bytes = v.size() <= 8 ? ParseHex(std::string(v.size() % 2, '0') + v) : std::nullopt;
    if (!bytes) throw Refusal{"--serial wants up to 8 hex digits, not " + Quoted(v)};
    uint32_t s = 0;
    for (uint8_t b : *bytes) s = s << 8 | b;
    o.serial = s;
  });
  app.add_flag_callback(
         "--stay", [&] { o.stay = true; }, "Keep serving when standard input closes")
      ->trigger_on_parse();
  Add(app, "--stack", "N", "A stack of N fresh cards, their UIDs counting up from --uid",
      [&](const auto& v) {
        const auto n = Number(v, 1, 10000);
        if (!n) throw Refusal{"--stack wants a number of cards from 1 to 10000, not " + Quoted(v)};
        o.stack = static_cast<int>(*n);
      });
  Add(app, "--auto-swap", "MS",
      "Take a released card off after MS ms and put the next one on MS ms later",
      [&](const auto& v) {
        const auto n = Number(v, 0, 600000);
        if (!n) throw Refusal{"--auto-swap wants milliseconds from 0 to 600000, not " + Quoted(v)};
        // 0 is a valid delay, so the optional, not the value, tells whether the option was given.
        o.autoSwap = static_cast<uint32_t>(*n);
      });
  Add(app, "--save-dir", "DIR", "Keep each card of the stack as DIR/NNN-UID.eml",
      Name(o.saveDir, "--save-dir wants a directory"));
  Add(app, "--log", "FILE", "Write every frame received and sent to FILE",
      Name(o.log, "--log wants a file name"));
}

}  // namespace

[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "tarvik-reader-sim: %s\n%s", message.c_str(), Usage);
  std::exit(2);
}

std::optional<std::vector<uint8_t>> ParseHex(const std::string& text) {
  if (text.empty() || text.size() % 2) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = text.substr(i, 2);
    const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    // strtoul alone would let a sign or a space through: "-1" would end up as the byte FF. Both
    // characters must therefore be hex digits themselves.
    if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1])))
      return std::nullopt;
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::optional<std::vector<uint8_t>> ParseUid(const std::string& text) {
  auto uid = ParseHex(text);
  if (!uid || (uid->size() != 4 && uid->size() != 7 && uid->size() != 10)) return std::nullopt;
  return uid;
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  bool haveCom = false;
  CLI::App app(
      "A simulated Tarvik-USB-MF reader on a pseudo-terminal, linked as COM N in the "
      "ports directory.",
      "tarvik-reader-sim");
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(
      "--log FILE writes every frame received (->) and sent (<-) as seq=SS cmd=CC [PAYLOAD].");
  // Anything the parser does not know is left over, and refused below in our words.
  app.allow_extras();
  AddOptions(app, o, haveCom);
  // The parser would take "--save=" as no value at all and the next argument as its value:
  // it is handed over as "--save" and an empty value, which the option refuses.
  std::vector<std::string> args;
  // Runs backwards because CLI11 wants the vector last argument first; argv[0] is left out.
  for (int i = argc - 1; i > 0; --i) {
    const std::string arg = argv[i];
    // Only an argument whose first '=' is also its last character is split, so "--save=a=" keeps
    // its value "a=".
    if (arg.size() > 3 && arg.rfind("--", 0) == 0 && arg.back() == '=' &&
        arg.find('=') == arg.size() - 1) {
      // The empty value goes in before its option because the order is reversed: "--com 3 --save="
      // gives "", "--save", "3", "--com".
      args.emplace_back();
      args.push_back(arg.substr(0, arg.size() - 1));
    } else {
      args.push_back(arg);
    }
  }
  // A value is missing only at the end of the line: then the last argument is its option.
  const std::string last = args.empty() ? "" : args.front();
  try {
    app.parse(args);  // the arguments last to first; it takes them
  } catch (const Refusal& r) {
    Refuse(r.Message);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    std::exit(0);
  } catch (const CLI::CallForVersion& v) {
    std::printf("%s\n", v.what());
    std::exit(0);
  } catch (const CLI::ArgumentMismatch& e) {
    // `last` was copied before the parse because parsing consumes `args`. If it names no option,
    // the parser's own message is used.
    if (app.get_option_no_throw(last) != nullptr) Refuse("missing value after " + last);
    Refuse(e.what());
  } catch (const CLI::ParseError& e) {
    // The help, version and mismatch exceptions derive from ParseError, so this handler must stay
    // behind theirs.
    Refuse(e.what());
  }
  if (!app.remaining().empty()) Refuse("unknown option " + app.remaining().front());
  if (!haveCom) Refuse("--com is required");
  // --stack accepts no less than 1, so 0 means it was not given. Even "--auto-swap 0" is refused
  // without it.
  if (o.stack == 0 && (o.autoSwap || !o.saveDir.empty()))
    Refuse(std::string(o.autoSwap ? "--auto-swap" : "--save-dir") + " needs --stack");
  // The default card is fresh-1k, so --stack without --card passes.
  if (o.stack != 0 && o.card != "fresh-1k" && o.card != "fresh-4k")
    Refuse("--stack holds fresh cards: --card fresh-1k or fresh-4k");
  // --ports-dir refuses an empty value, so empty here means the option was absent.
  if (o.portsDir.empty()) o.portsDir = tarvik::PortsDir();
  return o;
}

}  // namespace tarvik::sim::tool
