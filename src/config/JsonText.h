#pragma once
// Text as a JSON string, for what the command line and the register print for scripts.
#include <cstdio>
#include <string>
#include <string_view>

namespace tarvik {

// `s` quoted, with quotes, backslashes and control characters escaped; other bytes (UTF-8
// included) as they are.
inline std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace tarvik
