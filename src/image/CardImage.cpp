#include "image/CardImage.h"

#include <cstring>

namespace tarvik::image {

CardImage CardImage::Empty(bool fourK) {
  CardImage image;
  image.FourK = fourK;
  image.Blocks.resize(static_cast<size_t>(image.BlockCount()));
  image.Sectors.resize(static_cast<size_t>(image.SectorCount()));
  return image;
}

bool CardImage::Consistent() const {
  return Blocks.size() == static_cast<size_t>(BlockCount()) &&
         Sectors.size() == static_cast<size_t>(SectorCount()) &&
         (Uid.empty() || Uid.size() == 4 || Uid.size() == 7 || Uid.size() == 10);
}

std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool ParseHex(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

CardImage WithKeysMasked(const CardImage& image) {
  CardImage masked = image;
  for (int b = 0; b < masked.BlockCount(); ++b) {
    auto& block = masked.Blocks[static_cast<size_t>(b)];
    if (!block || !IsTrailer(b)) continue;
    std::memset(block->data(), 0, 6);
    std::memset(block->data() + 10, 0, 6);
  }
  return masked;
}

}  // namespace tarvik::image
