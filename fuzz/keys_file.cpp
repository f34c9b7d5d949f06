// Any bytes as a keys file: never a crash, and a key is only ever accepted when it is one
// `tarvik keys set` would have written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/KeysFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarvik::KeysFileResult r = tarvik::ParseKeysText(text);
  const tarvik::Key6& p = r.Keys.Programming;
  const tarvik::Key6& d = r.Keys.D;
  if (tarvik::KeyIsSet(p) &&
      !tarvik::KeyRefusal(tarvik::InstallationKey::Programming, p, d).empty())
    std::abort();
  if (tarvik::KeyIsSet(d) && !tarvik::KeyRefusal(tarvik::InstallationKey::D, d, p).empty())
    std::abort();
  const tarvik::Key6& s = r.Keys.System;
  if (tarvik::KeyIsSet(s) && !tarvik::SystemKeyRefusal(s, r.Keys).empty()) std::abort();
  tarvik::Key6 key{};
  std::string error;
  tarvik::ParseKeyText(text, key, error);
  return 0;
}
