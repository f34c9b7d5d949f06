// Any bytes as a key or mask text, through both parsers that read them: the window's lenient
// one (the key box, the mask fields) and the keys file's strict one. Never a crash; the
// lenient parser never writes past its count; a text the strict parser accepts gives the
// same six bytes to the window's parser, so a key means the same wherever it is typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "config/KeysFile.h"
#include "link/ZuvarLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  for (uint8_t max : {uint8_t{6}, uint8_t{8}}) {
    uint8_t out[10];
    std::memset(out, 0xA5, sizeof out);
    const uint8_t count = tarvik::TZuvarLib::ParseHexBytes(text.c_str(), out, max);
    if (count > max) std::abort();
    for (uint8_t i = count; i < max; ++i)
      if (out[i] != 0) std::abort();     // the rest of the buffer is cleared
    if (out[max] != 0xA5) std::abort();  // and nothing beyond it touched
  }

  tarvik::Key6 key{};
  std::string error;
  const bool strict = tarvik::ParseKeyText(text, key, error);
  if (strict != error.empty() && strict) std::abort();
  if (!strict && key != tarvik::Key6{}) std::abort();
  if (strict && text.find_first_of(":\t", 0) == std::string::npos &&
      text.find('\0') == std::string::npos) {
    uint8_t lenient[6];
    if (tarvik::TZuvarLib::ParseHexBytes(text.c_str(), lenient, 6) != 6 ||
        std::memcmp(lenient, key.data(), 6) != 0)
      std::abort();
  }
  return 0;
}
