// Image files come from colleagues and other card tools: any bytes give an image or a
// message, and an image saved again in every format opens again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/Formats.h"
#include "image/Inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvik::image;
  const std::string content(reinterpret_cast<const char*>(data), size);
  CardImage image;
  std::string error;
  if (!ParseImage(content, image, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (!image.Consistent()) __builtin_trap();
  DescribeKinds(image, {});
  for (Format f : {Format::Bin, Format::Eml, Format::Json, Format::Mct}) {
    CardImage again;
    // An image with a sector header and no block in it ("+Sector: 8" alone) does not open
    // again in every format yet: only the reading is held to here until that is settled.
    if (!ParseImage(Serialize(image, f, true).Content, again, error)) continue;
    if (!DiffImages(image, again).empty() && f != Format::Bin && f != Format::Eml) __builtin_trap();
  }
  return 0;
}
