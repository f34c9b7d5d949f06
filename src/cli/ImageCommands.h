#pragma once
// The whole card as an engineer sees it: read it into an image file, compare two images
// (or an image and the card), and write an image back.
#include <string>
#include <vector>

namespace tarvik::cli {

int CmdRead(const std::vector<std::string>& args);
int CmdDiff(const std::vector<std::string>& args);
int CmdWrite(const std::vector<std::string>& args);

}  // namespace tarvik::cli
