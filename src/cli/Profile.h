#pragma once
// Profiles on the command line: `tarvik --profile NAME COMMAND` runs a card job from a
// profile's settings (profile.default of tarvik.conf when --profile is not given), and
// `tarvik profile` keeps them.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/Jobs.h"

namespace tarvik::cli {

// `--profile NAME` before the command.
void ChooseProfile(const std::string& name);
// The profile --profile named; empty when it was not given.
std::string ActiveProfileChosen();
// The profile the commands use: --profile, else profile.default; empty for none.
std::string ActiveProfile();

// Sets options.Settings from the active profile, if there is one, and tells its name in
// `profile`. False with the reason told on `err` (a usage error): an unknown or broken
// profile.
bool ApplyActiveProfile(JobOptions& options, std::string& profile, std::ostream& err);

int CmdProfile(const std::vector<std::string>& args);
int RunProfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarvik::cli
