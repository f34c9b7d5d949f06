// Any bytes as a help file: never a crash, never more text than the limits allow, and the
// text always well-formed UTF-8 with no empty runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Compiled into the target rather than linked, so that the fuzzer's coverage
// instrumentation sees the parser (and the fuzz build needs no Qt).
#include "../tests/support/Utf8.h"
#include "app/rtf/RtfReader.cpp"

namespace {

using tarvik::test::IsValidUtf8;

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
