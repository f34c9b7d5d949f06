#pragma once
// Every way a key might be spelled in output: hex in either case, with or without the usual
// separators (twelve spellings).
#include <cstdio>
#include <string>
#include <vector>

#include "card/Keys.h"

namespace tarvik::test {

inline std::vector<std::string> Spellings(const Key6& key) {
  std::vector<std::string> out;
  for (const char* format : {"%02X", "%02x"})
    for (const char* sep : {"", " ", ".", ":", "-", ", "}) {
      std::string s;
      char buf[4];
      for (size_t i = 0; i < key.size(); ++i) {
        if (i) s += sep;
        std::snprintf(buf, sizeof buf, format, key[i]);
        s += buf;
      }
      out.push_back(s);
    }
  return out;
}

}  // namespace tarvik::test
