#pragma once
// A reader for the small part of RTF the help file is written in: groups, paragraphs,
// bold/italic/underline, font sizes, code-page 1251 (or 1252) bytes as \'hh, \uN with its
// fallback, escaped braces and backslashes. Tables, pictures, fonts and colours are skipped.
// It never fails: any byte string gives a document, with bounded nesting and output, so a
// broken or hostile help file costs at most a truncated page.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::rtf {

struct Style {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  int HalfPoints = 24;  // \fsN: RTF sizes are in half points; 24 is the 12 pt default

  friend bool operator==(const Style&, const Style&) = default;
};

struct Run {
  std::string Text;  // UTF-8
  Style Format;

  friend bool operator==(const Run&, const Run&) = default;
};

struct Paragraph {
  std::vector<Run> Runs;  // adjacent runs always differ in style; empty runs are dropped
  std::string Text() const;
};

struct Document {
  std::vector<Paragraph> Paragraphs;
  bool IsRtf = false;             // the input began with "{\rtf"; nothing else is read then
  bool Truncated = false;         // a limit cut the text short
  std::string PlainText() const;  // paragraphs joined with '\n'
};

struct Limits {
  size_t MaxDepth = 64;            // deeper groups are skipped whole
  size_t MaxTextBytes = 4u << 20;  // UTF-8 bytes over all runs
  size_t MaxParagraphs = 100000;
};

Document Parse(std::string_view rtf, const Limits& limits = {});

// Font sizes the reader accepts, in half points; \fsN outside is clamped.
inline constexpr int MinHalfPoints = 8;
inline constexpr int MaxHalfPoints = 144;

}  // namespace tarvik::rtf
