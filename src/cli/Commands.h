#pragma once
// The subcommands of `tarvik`. Each lives in its own file and is listed once in the table
// in Commands.cpp; main() only dispatches.
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace tarvik {
class TZuvarLib;
}

namespace tarvik::cli {

struct Command {
  const char* Name;
  const char* Summary;  // one line for `tarvik --help`
  int (*Run)(const std::vector<std::string>& args);
};

std::span<const Command> CommandTable();

// `tarvik ARGS...` without the program name: picks the command and runs it. Usage errors
// go to `err` and give exit status 2.
int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// find: searches the COM ports the way the window does at start-up.
int CmdFind(const std::vector<std::string>& args);
// The search itself over a given library object; each panel-0 text is printed to `out` as
// "reader: TEXT". 0 when a reader was found, 3 when not.
int FindReader(TZuvarLib& lib, std::ostream& out);

}  // namespace tarvik::cli
