#pragma once
// The service-card commands (program-card, init-card, d-card) and the installation keys
// (keys). Each command's table entry is in Commands.cpp.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/Jobs.h"

namespace tarvik::cli {

int CmdKeys(const std::vector<std::string>& args);
int CmdProgramCard(const std::vector<std::string>& args);
int CmdInitCard(const std::vector<std::string>& args);
int CmdDCard(const std::vector<std::string>& args);

// `tarvik keys ...` over given streams. `terminal`: `in` is the operator's terminal (the
// caller has turned its echo off), so a prompt goes to `err` first.
int RunKeys(const std::vector<std::string>& args, std::istream& in, bool terminal,
            std::ostream& out, std::ostream& err);

// The handler (and report) behind `tarvik COMMAND ACTION`, for RunCardJobOn. False for a
// command or action this file does not know.
struct ServiceJob {
  std::function<void(TMainWindow&)> Run;
  JobReport Report;
  JobTraits Traits;
};
bool FindServiceJob(const std::string& command, const std::string& action, ServiceJob& job);

}  // namespace tarvik::cli
