#include "site/TextCodec.h"

#include <array>

namespace tarvik::text {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<uint16_t, 64> Cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

}  // namespace

bool NextCodePoint(std::string_view s, size_t& at, uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[at]);
  int more = 0;
  uint32_t c = 0;
  if (b < 0x80) {
    c = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    c = b & 0x1Fu;
    more = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    c = b & 0x0Fu;
    more = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    c = b & 0x07u;
    more = 3;
  } else {
    return false;
  }
  if (at + static_cast<size_t>(more) >= s.size()) return false;
  for (int i = 1; i <= more; ++i) {
    const auto n = static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    if ((n & 0xC0u) != 0x80u) return false;
    c = (c << 6) | (n & 0x3Fu);
  }
  static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += static_cast<size_t>(more) + 1;
  cp = c;
  return true;
}

bool IsUtf8(std::string_view s) {
  uint32_t cp = 0;
  for (size_t at = 0; at < s.size();)
    if (!NextCodePoint(s, at, cp)) return false;
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

uint32_t FromWindows1251(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x0410u + (byte - 0xC0u);
  return Cp1251High[byte - 0x80u];
}

bool ToWindows1251(uint32_t cp, char& byte) {
  if (cp < 0x80) {
    byte = static_cast<char>(cp);
    return true;
  }
  if (cp >= 0x0410 && cp <= 0x044F) {
    byte = static_cast<char>(0xC0 + (cp - 0x0410));
    return true;
  }
  for (size_t i = 0; i < Cp1251High.size(); ++i)
    if (Cp1251High[i] != 0 && Cp1251High[i] == cp) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  return false;
}

}  // namespace tarvik::text
