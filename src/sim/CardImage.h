#pragma once
// Card images in the two formats card tools use: raw binary dumps of 1024 or 4096 bytes,
// and text with one block per line in hex (".eml"). Parsed defensively.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/MifareCard.h"

namespace tarvik::sim {

// Memory bytes from a file's contents; the format is told by the content (a .eml text or
// a raw dump of exactly 1024 or 4096 bytes). False with a message on anything else.
bool ParseCardImage(const std::vector<uint8_t>& content, std::vector<uint8_t>& memory,
                    std::string& error);
bool LoadCardImage(const std::string& path, std::vector<uint8_t>& memory, std::string& error);
// Saves by the path's extension: ".eml" as text, anything else raw. Written to a temporary
// file and renamed, so a crash never leaves half an image.
bool SaveCardImage(const std::string& path, const std::vector<uint8_t>& memory, std::string& error);

}  // namespace tarvik::sim
