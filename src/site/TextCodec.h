#pragma once
// UTF-8 and Windows-1251, the two encodings a Russian desk's files come in: one strict
// decoder for every file, field and setting the programs read, and the one code page table.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::text {

// The code point at `at`, advancing `at`; false on a malformed, overlong or surrogate
// sequence, or one beyond U+10FFFF (`at` is then left where it was).
bool NextCodePoint(std::string_view s, size_t& at, uint32_t& cp);
// Whether all of `s` is valid UTF-8.
bool IsUtf8(std::string_view s);
// Appends `cp` as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

// The character a Windows-1251 byte stands for; 0 for 0x98, which has none.
uint32_t FromWindows1251(unsigned char byte);
// The Windows-1251 byte of `cp`; false when the code page has no such character.
bool ToWindows1251(uint32_t cp, char& byte);

}  // namespace tarvik::text
