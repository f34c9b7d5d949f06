// Card images come from users' files: any bytes must give an image or a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/CardImage.h"
#include "sim/MifareCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> content(data, data + size);
  std::vector<uint8_t> memory;
  std::string error;
  if (tarvik::sim::ParseCardImage(content, memory, error)) {
    if (memory.size() != 1024 && memory.size() != 4096) __builtin_trap();
    // Whatever the image holds, the card built from it must stay within its memory.
    auto card = tarvik::sim::MifareCard::FromImage(memory);
    uint8_t block[16];
    for (int b = 0; b < 256; ++b) {
      card.Activate();
      if (card.Authenticate(static_cast<uint8_t>(b), b & 1, memory.data() + (b % 64) * 16)) {
        card.Read(static_cast<uint8_t>(b), block);
        card.Write(static_cast<uint8_t>(b), block);
      }
    }
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
