// Any bytes as a help file: never a crash, never more text than the limits allow, and the
// text always well-formed UTF-8 with no empty runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Compiled into the target rather than linked, so that the fuzzer's coverage
// instrumentation sees the parser (and the fuzz build needs no Qt).
#include "app/rtf/RtfReader.cpp"

namespace {

bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
      extra = 3;
      cp = lead & 0x07u;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      extra = 1;
      cp = lead & 0x1Fu;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    constexpr uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

void Check(std::string_view input, const tarvik::rtf::Limits& limits) {
  const tarvik::rtf::Document doc = tarvik::rtf::Parse(input, limits);
  if (!doc.IsRtf && !doc.Paragraphs.empty()) std::abort();
  if (doc.Paragraphs.size() > limits.MaxParagraphs) std::abort();
  size_t bytes = 0;
  for (const auto& p : doc.Paragraphs) {
    for (const auto& run : p.Runs) {
      if (run.Text.empty() || !IsValidUtf8(run.Text)) std::abort();
      if (run.Format.HalfPoints < tarvik::rtf::MinHalfPoints ||
          run.Format.HalfPoints > tarvik::rtf::MaxHalfPoints)
        std::abort();
      bytes += run.Text.size();
    }
  }
  if (bytes > limits.MaxTextBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input = "{\\rtf1";  // most inputs should get past the header
  input.append(reinterpret_cast<const char*>(data), size);
  Check(input, {});
  Check(input, tarvik::rtf::Limits{.MaxDepth = 4, .MaxTextBytes = 64, .MaxParagraphs = 3});
  Check(std::string_view(reinterpret_cast<const char*>(data), size), {});
  return 0;
}
