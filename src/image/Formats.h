#pragma once
// Card image files: raw dumps (.bin/.mfd, 1024 or 4096 bytes), .eml (one block a line in
// hex), the JSON layout common card tools share ("FileType": "mfcard") and the text
// format of MIFARE Classic Tool (.mct: "+Sector: N" headers, '-' for what is unknown).
// Parsing is defensive: any bytes give an image or a message.
#include <string>
#include <vector>

#include "image/CardImage.h"

namespace tarvik::image {

enum class Format { Bin, Eml, Json, Mct };

// "bin", "mfd", "eml", "json", "mct"; false for anything else.
bool FormatByName(const std::string& name, Format& format);
// By the file name's extension; Bin when it has none of the known ones.
Format FormatOfPath(const std::string& path);

struct Saved {
  std::string Content;
  // What the format could not say: unread blocks written as zeros (bin, eml).
  std::vector<std::string> Warnings;
};
// Keys: without `withKeys` both keys of every trailer are written as the format's
// placeholder (zeros in bin and eml, '-' in mct, left out of the JSON's SectorKeys).
Saved Serialize(const CardImage& image, Format format, bool withKeys);

// The format is told by the content: JSON by its '{', MCT by "+Sector:", a raw dump by its
// size, anything else is taken for .eml text.
bool ParseImage(const std::string& content, CardImage& image, std::string& error);

// Whole files; saving goes through a temporary file and a rename.
bool LoadImageFile(const std::string& path, CardImage& image, std::string& error);
bool SaveImageFile(const std::string& path, const std::string& content, std::string& error);

}  // namespace tarvik::image
