/*
 * Turns RTF into paragraphs of styled UTF-8 runs in one forward pass. Step handles the token at
 * pos_: braces save and restore state_ on stack_, a backslash leads to Control and Word, and other
 * bytes go to Byte. Decoded characters end in Emit, which applies the skip flag, the byte budget
 * and the current style. EndParagraph moves the finished runs into the document, and done_ ends
 * the loop when the outer group closes or a limit is hit.
 */
#include "app/rtf/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarvik::rtf {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// Bytes 0x80..0xFF of the two ANSI code pages the help file may be written in.
constexpr std::array<char16_t, 128> MakeCp1251() {
  std::array<char16_t, 128> t{};
  constexpr char16_t high[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
      0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
      0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
      0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
      0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  for (size_t i = 0; i < 64; ++i) t[i] = high[i];
  for (size_t i = 64; i < 128; ++i) t[i] = static_cast<char16_t>(0x0410 + (i - 64));
  return t;
}

// From 0xA0 up the code page equals Unicode (index 32 gives 0x80 + 32 = 0xA0), so only the first
// 32 entries are listed, with U+FFFD for unassigned bytes.
constexpr std::array<char16_t, 128> MakeCp1252() {
  std::array<char16_t, 128> t{};
  constexpr char16_t low[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  for (size_t i = 0; i < 32; ++i) t[i] = low[i];
  for (size_t i = 32; i < 128; ++i) t[i] = static_cast<char16_t>(0x80 + i);
  return t;
}

constexpr auto Cp1251 = MakeCp1251();
constexpr auto Cp1252 = MakeCp1252();

// Destinations whose text is not part of the document.
constexpr std::string_view SkippedDestinations[] = {
    "fonttbl",      "colortbl",  "stylesheet", "info",
    "pict",         "header",    "footer",     "headerl",
    "headerr",      "headerf",   "footerl",    "footerr",
    "footerf",      "footnote",  "listtable",  "listoverridetable",
    "rsidtbl",      "generator", "themedata",  "colorschememapping",
    "latentstyles", "datastore", "xmlnstbl",   "filetbl",
    "revtbl",       "object",    "fldinst",    "pntext",
    "pntxta",       "pntxtb",    "template",   "nonshppict",
    "bkmkstart",    "bkmkend",   "userprops",  "docvar",
    "background",   "shp",       "shpinst"};

struct Symbol {
  std::string_view Word;
  char32_t Code;
};
// A cell ends in a space so that neighbouring cells do not run together; \row then ends the line.
// "a\cell b\cell\row" gives the paragraph "a b ".
constexpr Symbol Symbols[] = {{"emdash", 0x2014},    {"endash", 0x2013},  {"bullet", 0x2022},
                              {"lquote", 0x2018},    {"rquote", 0x2019},  {"ldblquote", 0x201C},
                              {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
                              {"qmspace", 0x2005},   {"tab", U'\t'},      {"cell", U' '}};

// What an opening brace saves and its closing brace brings back. A nested group starts with a
// copy, so it inherits Skipped from the group around it.
struct GroupState {
  Style Format;
  int UnicodeSkip = 1;  // \ucN: fallback characters after each \uN
  bool Skipped = false;
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogate halves and values past the Unicode range have no valid UTF-8 form. Replacing them
  // here keeps the output well formed, including for a low surrogate that arrives without its high
  // half.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = Replacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For example 0x0410 becomes 0xC0 | 0x10 = 0xD0, then 0x80 | 0x10 = 0x90.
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

class Parser {
 public:
  Parser(std::string_view in, const Limits& limits) : in_(in), limits_(limits) {}

  // Moves doc_ out, so a Parser can be used for one call only.
  Document Parse() {
    doc_.IsRtf = in_.substr(0, 5) == "{\\rtf";
    if (!doc_.IsRtf) return std::move(doc_);
    while (pos_ < in_.size() && !done_) Step();
    // The last paragraph needs no \par; a lone high surrogate at the very end is dropped.
    if (!current_.Runs.empty() && doc_.Paragraphs.size() < limits_.MaxParagraphs) {
      doc_.Paragraphs.push_back(std::move(current_));
    }
    return std::move(doc_);
  }

 private:
  void Step() {
    const char c = in_[pos_];
    if (overflow_ > 0) {  // inside groups nested too deep: only count braces
      ++pos_;
      // An escaped brace does not open or close a group, so the character after a backslash is
      // passed over uncounted.
      if (c == '\\')
        ++pos_;
      else if (c == '{')
        ++overflow_;
      else if (c == '}')
        --overflow_;
      return;
    }
    switch (c) {
      case '{':
        ++pos_;
        // A fallback never reaches across a group boundary; a leftover count would swallow real
        // text after the brace.
        pendingSkip_ = 0;
        if (stack_.size() >= limits_.MaxDepth) {
          // The opening brace just read counts as one, so its own closing brace brings the count
          // back to 0 and normal reading resumes. "{a{b}c}" at the limit counts 1, 2, 1, 0.
          overflow_ = 1;
          doc_.Truncated = true;
          return;
        }
        stack_.push_back(state_);
        return;
      case '}':
        ++pos_;
        pendingSkip_ = 0;
        if (stack_.empty()) {
          done_ = true;
          return;
        }
        state_ = stack_.back();
        stack_.pop_back();
        if (stack_.empty()) done_ = true;  // the document's own group has closed
        return;
      case '\\':
        ++pos_;
        Control();
        return;
      default:
        ++pos_;
        if (static_cast<unsigned char>(c) < 0x20) return;  // line breaks and controls are layout
        Byte(static_cast<unsigned char>(c));
    }
  }

  void Control() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (IsLetter(c)) return Word();
    ++pos_;
    switch (c) {
      case '\'': {
        const int hi = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
        const int lo = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
        // Only the quote has been consumed here, so the characters after a malformed escape are
        // read as text: \'4z gives "4z".
        if (hi < 0 || lo < 0) return;
        pos_ += 2;
        Byte(static_cast<unsigned char>(hi * 16 + lo));
        return;
      }
      case '{':
      case '}':
      case '\\':
        Byte(static_cast<unsigned char>(c));
        return;
      case '~':
        return Char(0x00A0);
      case '_':
        return Char(0x2011);
      case '*':
        // Marks the whole group as skipped, whatever destination word follows.
        state_.Skipped = true;
        return;
      case '\n':
      case '\r':
        if (!SkipFallback()) EndParagraph();
        return;
      default:
        return;  // \- (optional hyphen) and symbols we do not render
    }
  }

  void Word() {
    const size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
    // The view is capped at 32 characters, but pos_ has passed the entire word. The known words
    // are all shorter, so a cut one cannot match by accident.
    const std::string_view word = in_.substr(start, std::min<size_t>(pos_ - start, 32));
    bool hasParam = false;
    bool negative = false;
    int64_t param = 0;
    // A minus belongs to the parameter only when a digit follows; otherwise it stays in the input
    // as text.
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && IsDigit(in_[pos_])) {
      hasParam = true;
      // Growth stops once the value reaches 100000000000, so int64_t cannot overflow, while the
      // remaining digits are still consumed. The clamp below then brings it into int range.
      if (param < 100000000000) param = param * 10 + (in_[pos_] - '0');
      ++pos_;
    }
    // One space ends a control word and is part of it; a second one is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    param = std::clamp<int64_t>(negative ? -param : param, INT32_MIN, INT32_MAX);
    const int value = static_cast<int>(param);

    if (word == "u") {
      if (!SkipFallback()) Unicode(value);
      pendingSkip_ = state_.UnicodeSkip;
      return;
    }
    if (word == "bin") {  // raw bytes follow; never read them as text
      // The delimiting space is already consumed, so the count starts at the first data byte. It
      // is limited to what is left, which keeps pos_ within the input.
      pos_ += std::min<size_t>(in_.size() - pos_, hasParam && value > 0 ? size_t(value) : 0);
      return;
    }
    if (SkipFallback()) return;  // a control word stands in for one fallback character

    Style& f = state_.Format;
    if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
      EndParagraph();
    } else if (word == "b") {
      f.Bold = !hasParam || value != 0;
    } else if (word == "i") {
      f.Italic = !hasParam || value != 0;
    } else if (word == "ul") {
      f.Underline = !hasParam || value != 0;
    } else if (word == "ulnone") {
      f.Underline = false;
    } else if (word == "plain") {
      f = Style{};
    } else if (word == "fs") {
      f.HalfPoints = std::clamp(hasParam ? value : 24, MinHalfPoints, MaxHalfPoints);
    } else if (word == "uc") {
      state_.UnicodeSkip = std::clamp(value, 0, 16);
    } else if (word == "ansicpg") {
      // Not part of GroupState, so the choice outlasts the group it was made in. Any value but
      // 1251 selects 1252.
      codePage_ = value == 1251 ? &Cp1251 : &Cp1252;
    } else if (std::find(std::begin(SkippedDestinations), std::end(SkippedDestinations), word) !=
               std::end(SkippedDestinations)) {
      state_.Skipped = true;
    } else {
      // A word found nowhere is ignored, and the text after it is still read.
      for (const Symbol& s : Symbols) {
        if (s.Word == word) return Char(s.Code);
      }
    }
  }

  // True when the token is consumed as one of the fallback characters after \uN.
  bool SkipFallback() {
    if (pendingSkip_ == 0) return false;
    --pendingSkip_;
    return true;
  }

  // The fallback test comes before Char, so skipped bytes do not flush a waiting high surrogate.
  // That lets a pair be joined across the fallback of its first half.
  void Byte(unsigned char b) {
    if (SkipFallback()) return;
    Char(b < 0x80 ? char32_t{b} : char32_t{(*codePage_)[b - 0x80]});
  }

  void Unicode(int value) {
    const auto unit = static_cast<char32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
    if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) {
      const char32_t cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
      highSurrogate_ = 0;
      return Emit(cp);
    }
    FlushSurrogate();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;
      return;
    }
    if (unit != 0) Emit(unit);
  }

  void Char(char32_t cp) {
    FlushSurrogate();
    Emit(cp);
  }

  // Writes U+FFFD for a high surrogate whose low half did not come next. The field is cleared
  // first, so it is reported once.
  void FlushSurrogate() {
    if (highSurrogate_ == 0) return;
    highSurrogate_ = 0;
    Emit(Replacement);
  }

  void Emit(char32_t cp) {
    if (state_.Skipped || done_) return;
    std::string bytes;
    AppendUtf8(bytes, cp);
    // Checked before anything is added, so a character is written whole or not at all. Text that
    // exactly fills the budget still fits.
    if (textBytes_ + bytes.size() > limits_.MaxTextBytes) return Stop();
    textBytes_ += bytes.size();
    auto& runs = current_.Runs;
    // A run is created only when text is about to go into it, so style changes with no text
    // between them leave no empty runs.
    if (runs.empty() || !(runs.back().Format == state_.Format)) runs.push_back({{}, state_.Format});
    runs.back().Text += bytes;
  }

  // An empty current_ is stored as well, which keeps blank lines. A waiting surrogate is flushed
  // first so that its replacement lands in the paragraph it belongs to.
  void EndParagraph() {
    if (state_.Skipped || done_) return;
    FlushSurrogate();
    if (doc_.Paragraphs.size() >= limits_.MaxParagraphs) return Stop();
    doc_.Paragraphs.push_back(std::move(current_));
    current_ = {};
  }

  // Emit and EndParagraph do nothing once done_ is set, but Parse still adds the text gathered so
  // far if there is room for a paragraph.
  void Stop() {
    doc_.Truncated = true;
    done_ = true;
  }

  // Only a view: the caller's buffer must stay alive while parsing. The finished Document holds
  // its own strings.
  std::string_view in_;
  Limits limits_;
  Document doc_;
  Paragraph current_;
  std::vector<GroupState> stack_;
  GroupState state_;
  size_t pos_ = 0;
  size_t overflow_ = 0;
  size_t textBytes_ = 0;
  int pendingSkip_ = 0;
  char32_t highSurrogate_ = 0;
  const std::array<char16_t, 128>* codePage_ = &Cp1252;
  bool done_ = false;
};

}  // namespace

std::string Paragraph::Text() const {
  std::string out;
  for (const auto& r : Runs) out += r.Text;
  return out;
}

// Newlines go between paragraphs, not after the last: "a", "" and "b" give "a\n\nb".
std::string Document::PlainText() const {
  std::string out;
  for (size_t i = 0; i < Paragraphs.size(); ++i) {
    if (i != 0) out += '\n';
    out += Paragraphs[i].Text();
  }
  return out;
}

Document Parse(std::string_view rtf, const Limits& limits) { return Parser(rtf, limits).Parse(); }

}  // namespace tarvik::rtf
