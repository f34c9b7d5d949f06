#pragma once
// The whole card as an engineer sees it: read it into an image file, compare two images
// (or an image and the card), and write an image back.
#include <functional>
#include <string>
#include <vector>

#include "cli/Jobs.h"

namespace tarvik::cli {

int CmdRead(const std::vector<std::string>& args);
int CmdDiff(const std::vector<std::string>& args);
int CmdWrite(const std::vector<std::string>& args);

// How a command's parsed job is run: RunParsedJob on the serial port, or (in tests) the
// simulated reader's library through RunCardJobOn.
using JobRunner = std::function<int(
    JobOptions options, const std::function<void(TMainWindow&)>& job, const JobReport& report)>;
// `tarvik write ARGS` (without --help) with its job run by `run`.
int RunWriteWith(const std::vector<std::string>& args, const JobRunner& run);

}  // namespace tarvik::cli
