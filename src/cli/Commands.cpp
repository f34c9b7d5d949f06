/*
 * Prints the help and turns an argument list into one command run. The table of commands feeds
 * both the help text and the lookup, so an entry there is enough to make a command known. Dispatch
 * first parses the global options, then applies the profile and the trace, then answers help or
 * version, and only after that looks for the command and hands it the remaining arguments. Profile
 * and trace are set as process-wide state before the command starts, which is why they must come
 * before its name.
 */
#include "cli/Commands.h"

#include <ostream>

#include "cli/Config.h"
#include "cli/ImageCommands.h"
#include "cli/Jobs.h"
#include "cli/Journal.h"
#include "cli/Number.h"
#include "cli/Options.h"
#include "cli/Profile.h"
#include "cli/Service.h"
#include "link/WireTrace.h"
#include "profile/ProfileStore.h"
#include "version/Version.h"

namespace tarvik::cli {
namespace {

// Add a subcommand here; the help text is built from this table.
constexpr Command Table[] = {
    {"find", "search the COM ports for the reader and show where it is", CmdFind},
    {"check", "identify the card on the reader and show its number", CmdCheck},
    {"create", "make a work card from the settings", CmdCreate},
    {"delete", "return a work card to a clean card", CmdDelete},
    {"dump", "show every sector of the card on the reader", CmdDump},
    {"read", "read every block of the card into an image file", CmdRead},
    {"diff", "compare two card images, or an image and the card", CmdDiff},
    {"write", "write a card image back to the card, each block read back", CmdWrite},
    {"program-card", "write a programming card from the settings, or load one", CmdProgramCard},
    {"init-card", "make an initialization card for a new or a system reader", CmdInitCard},
    {"d-card", "make a D card", CmdDCard},
    {"keys", "set the installation keys, or show whether they are set", CmdKeys},
    {"config", "show the settings in force and where they come from, or set one", CmdConfig},
    {"profile", "save, list, show or delete the named settings pages", CmdProfile},
    {"number", "show a card number as the controller receives it, or check a Wiegand frame",
     CmdNumber},
#ifdef TARVIK_HAVE_JOURNAL
    {"journal", "list or export the register of the cards written, or say where it is", CmdJournal},
#endif
};

void Usage(std::ostream& out) {
  out << "usage: tarvik [--trace FILE] [--verbose] [--profile NAME] COMMAND [OPTIONS]\n\n"
         "commands:\n";
  for (const Command& c : Table) {
    out << "  " << c.Name;
    // Pads the name to 14 columns so the summaries line up: "find" gets 10 blanks, "program-card"
    // gets 2. A name of 14 characters or more would run straight into its summary.
    for (size_t n = std::char_traits<char>::length(c.Name); n < 14; ++n) out << ' ';
    out << c.Summary << "\n";
  }
#ifndef TARVIK_HAVE_JOURNAL
  out << "\nThis build keeps no register of the cards written (it needs Qt, as the window does).\n";
#endif
  out << "\n'tarvik COMMAND --help' describes a command; 'tarvik --version' tells the version.\n"
         "--trace FILE (or TARVIK_TRACE=FILE) writes every frame sent to or received from the\n"
         "reader to FILE, keys masked.\n"
         "--verbose prints each port the card jobs' search for the reader tries.\n"
         "--profile NAME runs the card jobs from the profile's settings (tarvik profile list);\n"
         "without it, from profile.default of tarvik.conf when that is set.\n";
}

}  // namespace

std::span<const Command> CommandTable() { return Table; }

int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The options before the command; everything from the command on is the command's.
  // A global option is one more add_option here, read before the command runs.
  CLI::App app;
  // Drops the parser's built-in help flag. The names -h and --help are registered below as a plain
  // flag, and the parser refuses a name that is already taken.
  app.set_help_flag();
  // Parsing ends at the first argument the parser does not know, normally the command name, and
  // the rest is kept for remaining(). In `--verbose dump --help` the --help therefore reaches
  // dump.
  app.prefix_command();
  std::string trace;
  bool help = false, version = false;
  CLI::Option* traceOption = app.add_option("--trace", trace);
  app.add_flag("--verbose", VerboseSearch);
  std::string profile;
  CLI::Option* profileOption = app.add_option("--profile", profile);
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  std::string error;
  if (!ParseOptions(app, args, error)) {
    err << "tarvik: "
        << (error.find("--trace") != std::string::npos     ? "--trace needs a file name"
            : error.find("--profile") != std::string::npos ? "--profile needs a profile name"
                                                           : error)
        << "\n";
    return ExitUsage;
  }
  // An empty refusal means the name is acceptable. The check precedes help and version, so a
  // refused profile name is a usage error even together with --help.
  if (profileOption->count() != 0) {
    if (const std::string why = profile::NameRefusal(profile); !why.empty()) {
      err << "tarvik: --profile: " << why << "\n";
      return ExitUsage;
    }
    ChooseProfile(profile);
  }
  if (traceOption->count() != 0) {
    // `--trace FILE`: the wire trace of whatever the command sends.
    if (trace.empty()) {
      err << "tarvik: --trace needs a file name\n";
      return ExitUsage;
    }
    WireTrace::SetPath(trace);
  }
  if (help) {
    Usage(out);
    return ExitOk;
  }
  if (version) {
    out << "tarvik " << VersionText() << "\n";
    return ExitOk;
  }
  const std::vector<std::string> rest = app.remaining();
  if (rest.empty()) {
    // The same help text goes to `err` with exit 2 here, but to `out` with exit 0 when it was
    // asked for.
    err << "tarvik: no command given\n";
    Usage(err);
    return ExitUsage;
  }
  if (rest[0] == "help") {
    Usage(out);
    return ExitOk;
  }
  // `config` shows the settings files' problems itself.
  if (rest[0] != "config") WarnAboutSettings(err);
  // The command gets its arguments without its own name, and its return value becomes the exit
  // status. A name that matches no entry falls through to the usage error.
  for (const Command& c : Table)
    if (rest[0] == c.Name) return c.Run(std::vector<std::string>(rest.begin() + 1, rest.end()));
  err << "tarvik: unknown command '" << rest[0] << "'\n";
  Usage(err);
  return ExitUsage;
}

}  // namespace tarvik::cli
