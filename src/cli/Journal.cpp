// Built only with the register (it needs Qt SQL); without it `tarvik` has no journal command.
#ifdef TARVIK_HAVE_JOURNAL
#include "cli/Journal.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "cli/Jobs.h"
#include "cli/Options.h"
#include "config/HolderText.h"
#include "journal/ExportLayout.h"
#include "journal/RegisterText.h"
#include "journal/SharedRegister.h"
#include "journal/SqlRegister.h"

namespace tarvik::cli {
namespace {

// Runs the `tarvik journal` command: it lists the card register, exports it through a column
// layout, or tells where it is kept. CmdJournal turns the arguments into a RegisterFilter and, for
// an export, a layout. It settles every usage error before it opens the register, so a mistyped
// command never touches it. Records then arrive through a callback given to ForEach, which writes
// each one out and returns false to stop. Failures while opening, reading or writing give
// ExitReported, and wrong arguments give ExitUsage.
const char* const JournalUsage =
    "usage: tarvik journal list [--number TEXT] [--uid HEX] [--since DATE] [--holder TEXT]\n"
    "                           [--json]\n"
    "       tarvik journal export --csv FILE|-\n"
    "       tarvik journal export --profile NAME [--since DATE] [--out FILE|-]\n"
    "       tarvik journal where\n"
    "\n"
    "The register of the cards this program wrote: TARVIK_JOURNAL names a SQLite file or a\n"
    "postgresql:// URI (\"none\" keeps no register); by default it is journal.sqlite3 in the\n"
    "user's data folder. DATE is YYYY-MM-DD (UTC), or a UTC time YYYY-MM-DDTHH:MM[:SS].\n"
    "--holder finds the records whose holder's name, department or personnel number holds\n"
    "TEXT (any case).\n"
    "'export --csv' writes RFC 4180 CSV (comma, UTF-8); '-' is standard output.\n"
    "'export --profile' writes one of the layouts: csv (as --csv), excel-ru (Russian headers,\n"
    "';', UTF-8 with BOM), server (holder, facility, code, the controller's number in decimal\n"
    "and hex, UID, issued/withdrawn, time: one row per card out or withdrawn), or a layout\n"
    "of the site's settings file:\n"
    "    [export.NAME]\n"
    "    columns = holder_name, holder_personnel_no, controller_decimal, status\n"
    "    delimiter = ;               (one character, or tab)\n"
    "    encoding = windows-1251     (utf-8, utf-8-bom, windows-1251)\n"
    "    header = off                (on, off)\n"
    "    rows = cards                (records: one row per record; cards: as server)\n"
    "The columns are those of the csv layout, and status.\n"
    "A text cell that begins with = + - @ ' a tab or a carriage return is written as '...\n"
    "in quotes, so that a spreadsheet shows it as text and runs no formula. The excel-ru layout\n"
    "and those in utf-8-bom or windows-1251 write so a UID or number block a spreadsheet would\n"
    "take for a number (00123456). A script reading the file back takes one leading ' off a\n"
    "cell whose next character is one of = + - @ ' tab CR, and off such a UID or number block.\n";

// Gives back ExitUsage so that a caller can report and leave in one return statement. The text
// goes to standard error, which keeps an export on standard output free of it.
int UsageError(const std::string& text) {
  std::cerr << "tarvik journal: " << text << "\n" << JournalUsage;
  return ExitUsage;
}

// Accepts 1 to 20 hex digits in either case, with no separators: "04A1b2" passes, while "04 A1"
// and an empty text do not.
bool IsHex(const std::string& text) {
  if (text.empty() || text.size() > 20) return false;
  // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte of the
  // argument can be.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The parser's usage error in the words `tarvik journal` has always used.
std::string JournalWords(const std::string& sub, const std::string& error) {
  // For sub "list", "unknown option --foo" becomes "unknown option for list: --foo".
  const std::string unknown = "unknown option ", option = "option ";
  if (error.starts_with(unknown))
    return "unknown option for " + sub + ": " + error.substr(unknown.size());
  // Must come before the general "option " case below, which would turn the same error into "--csv
  // needs a value".
  if (error == "option --csv needs a value") return "--csv needs a file name or -";
  if (error.starts_with(option)) return error.substr(option.size());  // "--uid needs a value"
  return error;
}

}  // namespace

// Walks the text from left to right, with `at` as the next unread position. For
// "2024-05-01T09:30:15.25Z" the date ends at 10, the minutes at 16, the seconds at 19 and the
// fraction at 22, and the Z brings it to 23, the full length. Seconds, fraction and Z are each
// optional, but a fraction needs seconds and a Z needs a time, so "2024-05-01Z" is refused.
bool IsSinceText(const std::string& t) {
  // True when n digits stand at `at`. It checks the length first, so callers may ask past the end
  // of the text, and the std::stoi calls rely on it having passed.
  auto digits = [&](size_t at, size_t n) {
    if (at + n > t.size()) return false;
    for (size_t i = at; i < at + n; ++i)
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
  };
  // The size test stands before t[4] and t[7] so that neither is read beyond a short text.
  if (!(digits(0, 4) && t.size() >= 10 && t[4] == '-' && digits(5, 2) && t[7] == '-' &&
        digits(8, 2)))
    return false;
  const int month = std::stoi(t.substr(5, 2)), day = std::stoi(t.substr(8, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  size_t at = 10;
  if (at == t.size()) return true;
  // Hours and minutes come together: after the T at least five more characters are needed, so
  // "2024-05-01T09" is refused. The size test guards the read of the colon at t[at + 3].
  if (t[at] != 'T' || !digits(at + 1, 2) || t.size() < at + 6 || t[at + 3] != ':' ||
      !digits(at + 4, 2))
    return false;
  if (std::stoi(t.substr(at + 1, 2)) > 23 || std::stoi(t.substr(at + 4, 2)) > 59) return false;
  at += 6;
  if (at < t.size() && t[at] == ':') {
    if (!digits(at + 1, 2) || std::stoi(t.substr(at + 1, 2)) > 59) return false;
    at += 3;
    if (at < t.size() && t[at] == '.') {
      ++at;
      if (at == t.size() || !std::isdigit(static_cast<unsigned char>(t[at]))) return false;
      while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
    }
  }
  if (at < t.size() && t[at] == 'Z') ++at;
  // Whatever is left unread, such as a trailing blank or a zone offset like +03:00, makes the text
  // invalid.
  return at == t.size();
}

// Order matters here: parse, check each option, resolve the layout, open the register, then answer
// `where`, `export` or `list`. The `list` code at the end is reached because the other two return
// earlier.
int CmdJournal(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no subcommand given");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << JournalUsage;
    return ExitOk;
  }
  const std::string& sub = args[0];
  if (sub != "list" && sub != "export" && sub != "where")
    return UsageError("unknown subcommand: " + sub);
  // Each subcommand's own options; `where` takes none.
  CLI::App app;
  // Receives arguments the parser does not take as options; the first of them is reported as an
  // unknown option.
  std::vector<std::string> stray;
  PrepareApp(app, &stray);
  RegisterFilter filter;
  bool json = false;
  std::string number, uid, since, csv, holder, profile, out;
  // These stay null for options the chosen subcommand does not register, so each use below tests
  // the pointer first. count() then tells an option given with an empty value from one not given:
  // `--number ""` is refused, a missing --number sets no filter.
  CLI::Option* numberOption = nullptr;
  CLI::Option* uidOption = nullptr;
  CLI::Option* sinceOption = nullptr;
  CLI::Option* csvOption = nullptr;
  CLI::Option* holderOption = nullptr;
  CLI::Option* profileOption = nullptr;
  if (sub == "list") {
    numberOption = app.add_option("--number", number);
    uidOption = app.add_option("--uid", uid);
    sinceOption = app.add_option("--since", since);
    holderOption = app.add_option("--holder", holder);
    app.add_flag("--json", json);
  } else if (sub == "export") {
    csvOption = app.add_option("--csv", csv);
    profileOption = app.add_option("--profile", profile);
    sinceOption = app.add_option("--since", since);
    app.add_option("--out", out);
  }
  std::string error;
  if (!ParseOptions(app, std::vector<std::string>(args.begin() + 1, args.end()), error))
    return UsageError(JournalWords(sub, error));
  if (!stray.empty()) return UsageError("unknown option for " + sub + ": " + stray.front());
  if (numberOption != nullptr && numberOption->count() != 0) {
    if (number.empty()) return UsageError("--number needs a number text");
    filter.Number = number;
  }
  if (uidOption != nullptr && uidOption->count() != 0) {
    if (!IsHex(uid)) return UsageError("--uid takes the card's UID in hex digits: " + uid);
    filter.Uid = uid;
  }
  if (sinceOption != nullptr && sinceOption->count() != 0) {
    if (!IsSinceText(since)) return UsageError("--since takes a date YYYY-MM-DD: " + since);
    filter.Since = since;
  }
  if (holderOption != nullptr && holderOption->count() != 0) {
    // The text is checked by the rules for a holder's name, although the search also covers
    // department and personnel number.
    if (const std::string why = HolderFieldRefusal(HolderField::Name, holder); !why.empty())
      return UsageError("--holder: " + why);
    filter.Holder = holder;
  }
  const bool byProfile = profileOption != nullptr && profileOption->count() != 0;
  if (csvOption != nullptr && csvOption->count() != 0 && csv.empty())
    return UsageError("--csv needs a file name or -");
  // Stays empty without --profile; a --csv export then falls back to the first built-in layout.
  std::optional<journal::ExportLayout> layout;
  if (byProfile) {
    if (!csv.empty()) return UsageError("--csv and --profile exclude each other");
    std::vector<std::string> problems;
    // Problems found in the layouts are only warnings: the export goes on if the wanted name is
    // among those returned.
    const std::vector<journal::ExportLayout> layouts = journal::AllLayouts(problems);
    for (const std::string& p : problems) std::cerr << "warning: " << p << "\n";
    for (const journal::ExportLayout& l : layouts)
      if (l.Name == profile) layout = l;
    if (!layout) {
      std::string names;
      for (const journal::ExportLayout& l : layouts) names += (names.empty() ? "" : ", ") + l.Name;
      return UsageError("--profile: no export layout \"" + profile + "\" (known: " + names + ")");
    }
    // From here a profile export and a --csv export share one target variable, where "-" means
    // standard output.
    csv = out.empty() ? "-" : out;
  } else if (sub == "export" && !out.empty()) {
    return UsageError("--out goes with --profile");
  }
  if (sub == "export" && csv.empty())
    return UsageError("export needs --csv FILE, --csv - or --profile NAME");

  // Also needed for `where`: a register that cannot be opened is an error there too, and no place
  // is printed.
  std::unique_ptr<CardRegister> reg = journal::OpenRegisterFromEnvironment(error);
  if (!reg) {
    std::cerr << "error: " << error << "\n";
    return ExitReported;
  }
  if (sub == "where") {
    std::cout << reg->Where() << "\n";
    journal::Location where;
    // The note is added only when the location can be determined and is private; otherwise the
    // reason is dropped, since the place itself has already been printed.
    if (std::string unused; journal::LocationInForce(where, unused) && where.Private)
      std::cout << "private to this account: the other accounts of this machine keep registers"
                   " of their own; the shared one is in "
                << journal::SharedRegisterFolder()
#ifndef _WIN32
                << ", for the members of the group tarvik"
#endif
                << "\n";
    return ExitOk;
  }
  // A card layout looks at every record: a card issued before the date may be withdrawn after.
  if (layout && layout->CardRows) filter.Since.clear();
  RegisterQuery query;
  query.Filter = filter;
  // A damaged register lists nothing: it is found so before the first line goes out.
  query.CheckFirst = true;
  if (sub == "export") {
    if (!layout) layout = journal::BuiltInLayouts().front();  // "csv"
    const journal::ExportStream stream(*layout);
    journal::CardRowFilter cards;
    // Written beside the target and renamed over it: a failed export leaves the old file.
    const bool toFile = csv != "-";
    const std::string part = csv + ".part";
    std::ofstream file;
    // Truncation clears a .part file left by an earlier run, so its bytes cannot end up in this
    // export.
    if (toFile) file.open(part, std::ios::binary | std::ios::trunc);
    std::ostream& sink = toFile ? static_cast<std::ostream&>(file) : std::cout;
    // The file is closed before removal because Windows does not delete a file that is still open
    // this way. A failed removal is ignored, as the caller already has an error to report.
    auto discard = [&] {
      if (!toFile) return;
      file.close();
      std::error_code ec;
      std::filesystem::remove(part, ec);
    };
    if (toFile && !file) {
      std::cerr << "error: cannot write " << csv << "\n";
      return ExitReported;
    }
    // The header waits in the buffer with the first rows. If ForEach fails before 64 KiB have
    // gathered, nothing has reached standard output.
    std::string bytes = stream.Header();
    int64_t rows = 0;
    const std::string failed = reg->ForEach(query, [&](RegisterRecord& r) {
      // `since` still holds the date although the filter's copy was cleared: the register hands
      // over every record and the date is applied here. Returning true skips the record and goes
      // on.
      if (layout->CardRows && !cards.Keep(r, since)) return true;
      if (!stream.Row(r, bytes, error)) return false;
      ++rows;
      // Rows gather until the buffer holds 65536 bytes, then go out in one write, so memory use
      // does not grow with the register.
      if (bytes.size() >= 1 << 16) {
        sink << bytes;
        bytes.clear();
      }
      return static_cast<bool>(sink);
    });
    // Two sources of failure: `failed` comes from the register, `error` from a row the layout
    // could not write. The second check relies on `error` being empty when the export begins.
    if (!failed.empty() || !error.empty()) {
      discard();
      std::cerr << "error: " << (failed.empty() ? error : failed) << "\n";
      return ExitReported;
    }
    sink << bytes << std::flush;
    if (!toFile) return std::cout ? ExitOk : ExitReported;
    file.close();
    // Stream errors stick, so this one test covers a failed earlier write as well as a failed
    // flush on closing, such as on a full disk. It must pass before the rename replaces the old
    // file.
    if (!file) {
      discard();
      std::cerr << "error: cannot write " << csv << "\n";
      return ExitReported;
    }
    std::error_code ec;
    // The .part file lies in the target's own folder, so the rename stays within one file system
    // and replaces an existing target.
    std::filesystem::rename(part, csv, ec);
    if (ec) {
      std::filesystem::remove(part, ec);
      std::cerr << "error: cannot write " << csv << ": " << ec.message() << "\n";
      return ExitReported;
    }
    // Told on standard error; the count leaves out records the card filter skipped.
    std::cerr << "exported " << rows << " records to " << csv << "\n";
    return ExitOk;
  }
  // Record by record as the register gives them: nothing is held but the record at hand.
  bool first = true;
  const std::string failed = reg->ForEach(query, [&](RegisterRecord& r) {
    if (json) {
      // The separator goes before each record, so no comma follows the last one. Two records give
      // "[", the first, a comma, the second and, after the loop, "]"; with none, `first` is still
      // true and "[]" is printed.
      std::cout << (first ? "[\n" : ",\n") << journal::RecordJson(r);
      first = false;
      return static_cast<bool>(std::cout);
    }
    std::cout << r.TimeUtc << "  " << r.Station << "  " << r.User << "  " << r.Job << "  " << r.Uid;
    if (r.Number) std::cout << "  " << r.Number->Number;
    std::cout << "  " << r.Outcome;
    if (!r.Holder.Empty()) {
      std::cout << "  holder: " << r.Holder.Name;
      if (!r.Holder.Department.empty()) std::cout << "; " << r.Holder.Department;
      if (!r.Holder.PersonnelNo.empty()) std::cout << "; " << r.Holder.PersonnelNo;
    }
    std::cout << "\n";
    return static_cast<bool>(std::cout);
  });
  if (!failed.empty()) {
    // Flushed first so that the records already listed appear ahead of the error.
    std::cout << std::flush;
    std::cerr << "error: " << failed << "\n";
    return ExitReported;
  }
  if (json) std::cout << (first ? "[]\n" : "\n]\n");
  std::cout << std::flush;
  // The stream's state after the flush decides the status, so output that could not be written,
  // for example to a full disk, gives ExitReported.
  return std::cout ? ExitOk : ExitReported;
}

}  // namespace tarvik::cli
#endif  // TARVIK_HAVE_JOURNAL
