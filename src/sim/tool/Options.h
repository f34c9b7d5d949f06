// The command line of tarvik-reader-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::sim::tool {

struct Options {
  int com = 0;
  std::string portsDir;
  std::string card = "fresh-1k";
  std::vector<uint8_t> uid;
  uint32_t rate = 115200;
  std::string save;
  std::optional<uint32_t> serial;
  bool stay = false;
  int stack = 0;  // cards in the stack; 0: one card, from --card
  std::optional<uint32_t> autoSwap;
  std::string saveDir;
  std::string log;
};

// The options from the command line. --help and --version print and exit with 0; anything
// wrong is refused (below).
Options ParseArgs(int argc, char** argv);

// "tarvik-reader-sim: MESSAGE" and the usage on standard error, exit status 2.
[[noreturn]] void Refuse(const std::string& message);

// Bytes written as pairs of hex digits; nothing if `text` is not that.
std::optional<std::vector<uint8_t>> ParseHex(const std::string& text);

// A card's UID: 4, 7 or 10 bytes in hex.
std::optional<std::vector<uint8_t>> ParseUid(const std::string& text);

}  // namespace tarvik::sim::tool
