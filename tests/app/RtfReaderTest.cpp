/*
 * Feeds RTF source to Parse and checks the Document it returns: the IsRtf and Truncated flags, the
 * styled runs of each paragraph and the joined PlainText. Hand-written cases pin the control words
 * one by one, then come inputs that must be refused, inputs that hit a limit, and cut or random
 * bytes. The last tests parse resources/HELP.rtf from the source tree and look for given phrases
 * and headings, so rewording the help text can fail them with the reader unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/rtf/RtfReader.h"
#include "support/Utf8.h"

namespace tarvik::rtf {

// Found by GoogleTest through the argument's namespace.
void PrintTo(const Run& r, std::ostream* os) {
  *os << '"' << r.Text << "\" b" << r.Format.Bold << " i" << r.Format.Italic << " u"
      << r.Format.Underline << " fs" << r.Format.HalfPoints;
}

namespace {

using tarvik::test::IsValidUtf8;

// The default Style. The table expects \fs24 to come back as this, so the default size is 24
// half-points, which is 12 points.
constexpr Style Plain{};
constexpr Style Bold{.Bold = true};
constexpr Style Italic{.Italic = true};
constexpr Style ItalicUnderline{.Italic = true, .Underline = true};
constexpr Style Big{.HalfPoints = 32};
// What \fs0 must give: a size under the range is raised to the minimum, neither kept nor ignored.
constexpr Style Smallest{.HalfPoints = MinHalfPoints};

using Paragraphs = std::vector<std::vector<Run>>;

// Expected is a list of paragraphs, each a list of runs; an empty inner list stands for a
// paragraph with no text.
struct Case {
  const char* Name;
  std::string Input;
  Paragraphs Expected;
};

// Reduces a document to nested vectors of runs, so that one EXPECT_EQ compares text, style and
// paragraph breaks together and prints a mismatch through PrintTo.
Paragraphs RunsOf(const Document& doc) {
  Paragraphs out;
  for (const auto& p : doc.Paragraphs) out.push_back(p.Runs);
  return out;
}

// The flags are checked for each case as well as the runs: text after the closing brace, for one,
// is dropped without setting Truncated.
TEST(RtfReader, ReadsTheSubsetTheHelpFileUses) {
  const std::vector<Case> cases = {
      {"paragraphs", R"({\rtf1 Hello\par World})", {{{"Hello", Plain}}, {{"World", Plain}}}},
      {"empty paragraphs are kept", R"({\rtf1 a\par\par b})", {{{"a", Plain}}, {}, {{"b", Plain}}}},
      {"pard only resets the paragraph",
       R"({\rtf1\pard a\par\pard b})",
       {{{"a", Plain}}, {{"b", Plain}}}},
      {"bold and its 0 form", R"({\rtf1 a\b b\b0 c})", {{{"a", Plain}, {"b", Bold}, {"c", Plain}}}},
      {"groups scope the style",
       R"({\rtf1 a{\b b}c})",
       {{{"a", Plain}, {"b", Bold}, {"c", Plain}}}},
      {"italic, underline, ulnone, plain",
       R"({\rtf1\i\ul x\ulnone y\ul1 z\ul0 w\b\plain v})",
       {{{"x", ItalicUnderline},
         {"y", Italic},
         {"z", ItalicUnderline},
         {"w", Italic},
         {"v", Plain}}}},
      {"font sizes, clamped",
       R"({\rtf1\fs32 big\fs0 tiny\fs24 n})",
       {{{"big", Big}, {"tiny", Smallest}, {"n", Plain}}}},
      {"the space after a control word is its delimiter", R"({\rtf1\b  two})", {{{" two", Bold}}}},
      {"code page 1251",
       R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2 \'b8\'a8\'b9})",
       {{{"Привет ёЁ№", Plain}}}},
      {"code page 1252 by default", R"({\rtf1\ansi caf\'e9 \'80})", {{{"café €", Plain}}}},
      {"unicode with one fallback character", R"({\rtf1 \u1055?\u1088?})", {{{"Пр", Plain}}}},
      {"uc2 skips two", R"({\rtf1\uc2 \u1055??x})", {{{"Пx", Plain}}}},
      {"uc0 skips none", R"({\rtf1\uc0\u1055 x})", {{{"Пx", Plain}}}},
      {"a hex escape is one fallback character",
       R"({\rtf1\ansicpg1251 \u1055\'cf x})",
       {{{"П x", Plain}}}},
      {"uc is scoped to its group", R"({\rtf1{\uc2 a}\u1055?b})", {{{"aПb", Plain}}}},
      {"a closing brace ends the fallback", R"({\rtf1{\b\u1055}x})", {{{"П", Bold}, {"x", Plain}}}},
      {"negative unicode and surrogate pairs",
       R"({\rtf1 \u-10179?\u-8704?\u-1?})",
       {{{"\U0001F600\uFFFF", Plain}}}},
      {"a lone high surrogate", R"({\rtf1 \u-10179?x})", {{{"\uFFFDx", Plain}}}},
      {"escaped braces and backslash", R"({\rtf1 \{a\}\\b})", {{{"{a}\\b", Plain}}}},
      {"symbols",
       R"({\rtf1 a\tab b\~c\emdash d\line e})",
       {{{"a\tb\u00A0c\u2014d", Plain}}, {{"e", Plain}}}},
      {"skipped destinations",
       R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red0\green0\blue0;})"
       R"({\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}}{\*\generator G;})"
       R"({\*\unknown{\b x}y}text})",
       {{{"text", Plain}}}},
      {"line breaks in the source are not text", "{\\rtf1 a\r\nb\n}", {{{"ab", Plain}}}},
      {"an escaped line break is a paragraph", "{\\rtf1 a\\\nb}", {{{"a", Plain}}, {{"b", Plain}}}},
      {"binary data is skipped", R"({\rtf1 a\bin3 x}yb})", {{{"ab", Plain}}}},
      {"text after the document is ignored", R"({\rtf1 a}b{\rtf1 c})", {{{"a", Plain}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Document doc = Parse(c.Input);
    EXPECT_TRUE(doc.IsRtf);
    EXPECT_FALSE(doc.Truncated);
    EXPECT_EQ(RunsOf(doc), c.Expected);
  }
}

// The signature has to start at the very first byte: a leading space or a UTF-8 byte order mark is
// enough for refusal, and so is a header cut short. A refused input leaves no paragraphs.
TEST(RtfReader, RefusesWhatIsNotRtf) {
  for (const std::string input :
       {"", "{", "plain text", "{\\rt", " {\\rtf1 a}", "\xEF\xBB\xBF{\\rtf1 a}"}) {
    SCOPED_TRACE(input);
    const Document doc = Parse(input);
    EXPECT_FALSE(doc.IsRtf);
    EXPECT_TRUE(doc.Paragraphs.empty());
  }
}

TEST(RtfReader, BoundsNestingAndOutput) {
  // Groups below the depth limit are skipped whole, whatever their braces hold.
  const std::string deep =
      "{\\rtf1 a" + std::string(200000, '{') + "x\\}" + std::string(200000, '}') + "b}";
  // The \} among the deep braces must not count as a closing one. If it did, the groups would
  // balance one brace early, the last of the 200000 would end the document, and b would be lost as
  // text after it.
  Document doc = Parse(deep);
  EXPECT_TRUE(doc.Truncated);
  EXPECT_EQ(doc.PlainText(), "ab");

  // The hundred x are cut at exactly 10 bytes, and the character after them adds nothing once the
  // limit is reached.
  doc = Parse("{\\rtf1 " + std::string(100, 'x') + "\\u1055?}", Limits{.MaxTextBytes = 10});
  EXPECT_TRUE(doc.Truncated);
  EXPECT_EQ(doc.PlainText(), std::string(10, 'x'));

  // The text of the third and fourth paragraphs is dropped, and PlainText puts a newline between
  // paragraphs but none after the last.
  doc = Parse("{\\rtf1 a\\par b\\par c\\par d}", Limits{.MaxParagraphs = 2});
  EXPECT_TRUE(doc.Truncated);
  EXPECT_EQ(doc.PlainText(), "a\nb");
}

TEST(RtfReader, GarbageGivesValidUtf8AndNoCrash) {
  const std::string sample =
      R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}\pard\b\fs28 \'c7\'e0\'e3\b0\par)"
      R"(\uc1\u1055?\u-10179?\u-8704? {\i\ul x\ulnone}\{\}\\\'zz\'4\u\bin99)";
  std::vector<std::string> inputs;
  // Each prefix from the empty string to the whole sample, so the input ends inside control words,
  // hex escapes and a surrogate pair. The whole sample still lacks its closing brace and ends in a
  // \bin99 with no bytes behind it.
  for (size_t n = 0; n <= sample.size(); ++n) inputs.push_back(sample.substr(0, n));
  // The seed is fixed and the raw output is reduced with %, not by a standard distribution, whose
  // results vary between libraries. A failing input therefore comes back on the next run.
  std::mt19937 rng(12345);
  // Mostly characters with a meaning in RTF, so that random strings often form groups, escapes and
  // control words.
  const std::string alphabet = "{}\\'*ubinfs0123456789-? \xCF\xFF\x80\r\nabcdef";
  for (int i = 0; i < 2000; ++i) {
    // No delimiter follows the header, so the first random characters may run on into its number.
    std::string s = "{\\rtf1";
    const size_t len = rng() % 200;
    for (size_t k = 0; k < len; ++k) {
      // About one byte in four can have any value; the rest come from the alphabet.
      s += rng() % 4 == 0 ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
    }
    inputs.push_back(s);
  }
  for (const auto& input : inputs) {
    // IsRtf and Truncated are left unchecked, since either value is acceptable here; what counts
    // is that the result is well formed.
    const Document doc = Parse(input);
    const std::string text = doc.PlainText();
    ASSERT_TRUE(IsValidUtf8(text)) << input;
    for (const auto& p : doc.Paragraphs) {
      for (size_t r = 0; r < p.Runs.size(); ++r) {
        ASSERT_FALSE(p.Runs[r].Text.empty()) << input;
        // Neighbouring runs must differ in style, so text of one style is a single run. The
        // heading search further down relies on this when it compares a whole run. The r == 0 test
        // keeps r - 1 from wrapping round.
        ASSERT_TRUE(r == 0 || !(p.Runs[r - 1].Format == p.Runs[r].Format)) << input;
        ASSERT_GE(p.Runs[r].Format.HalfPoints, MinHalfPoints);
        ASSERT_LE(p.Runs[r].Format.HalfPoints, MaxHalfPoints);
      }
    }
  }
}

// The help file we ship: read whole, in Russian, with the engineer's set-up facts in it.
TEST(RtfReader, ReadsTheShippedHelpFile) {
  std::ifstream in(TARVIK_SOURCE_DIR "/resources/HELP.rtf", std::ios::binary);
  ASSERT_TRUE(in) << "resources/HELP.rtf is missing";
  // The extra parentheses round the first argument keep this from being parsed as a function
  // declaration.
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Document doc = Parse(rtf);
  ASSERT_TRUE(doc.IsRtf);
  // The help has to fit within the default limits; if it outgrows them, its end would be cut off.
  EXPECT_FALSE(doc.Truncated);
  const std::string text = doc.PlainText();
  EXPECT_TRUE(IsValidUtf8(text));
  // The search runs over the joined text, where a paragraph break is a newline, so a phrase split
  // by \par is not found.
  for (const char* phrase :
       {"Страница «Эмиссия»", "Страница «Настройки»", "Страница «Тест карты»",
        "Создать рабочую карту", "Загрузить настройки с карты программирования", "Образ карты",
        "Записать образ…", "No reader", "Lost reader", "tarvik keys set programming",
        "tarvik keys set d", "tarvik keys status", "TARVIK_KEYS_FILE", "TARVIK_PORTS_DIR", "COM255",
        "dialout", "Not found HELP.rtf"}) {
    EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
  }
  // Headings stand out: the first paragraph is the title, large and bold.
  ASSERT_FALSE(doc.Paragraphs.empty());
  // A single run means the whole title has one style, so the checks on run 0 cover all of it. The
  // 24 below is the default size.
  ASSERT_EQ(doc.Paragraphs[0].Runs.size(), 1u);
  EXPECT_TRUE(doc.Paragraphs[0].Runs[0].Format.Bold);
  EXPECT_GT(doc.Paragraphs[0].Runs[0].Format.HalfPoints, 24);
}

// The shipped help has a section on each thing the window does that an operator may not
// guess: a bold heading, and words under it.
TEST(RtfReader, ShippedHelpHasTheWindowsSections) {
  std::ifstream in(TARVIK_SOURCE_DIR "/resources/HELP.rtf", std::ios::binary);
  ASSERT_TRUE(in) << "resources/HELP.rtf is missing";
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Document doc = Parse(rtf);
  struct Section {
    const char* Heading;
    const char* Says;  // a phrase the section's words hold
  };
  const Section sections[] = {
      {"Страница «Журнал»", "Новые записи сверху"},
      {"Серия карт.", "Создать рабочую карту"},
      {"След.", "следующий свободный код"},
      {"Повторный номер.", "уже выпущен"},
      {"Системный ключ из файла ключей", "tarvik keys set system"},
  };
  for (const Section& s : sections) {
    SCOPED_TRACE(s.Heading);
    // The heading's paragraph and the one after it: a heading may stand alone.
    std::string body;
    // Stops at the first match: body then holds at least the heading, which ends this loop, while
    // the break only leaves the inner one.
    for (size_t p = 0; p < doc.Paragraphs.size() && body.empty(); ++p) {
      for (const rtf::Run& r : doc.Paragraphs[p].Runs) {
        // The run must equal the heading exactly, so a space or full stop inside the bold part
        // matters.
        if (r.Format.Bold && r.Text == s.Heading) {
          body = doc.Paragraphs[p].Text();
          if (p + 1 < doc.Paragraphs.size()) body += "\n" + doc.Paragraphs[p + 1].Text();
          break;
        }
      }
    }
    // Ends the whole test, so the sections after a missing heading are not looked at.
    ASSERT_FALSE(body.empty()) << "no bold heading";
    EXPECT_NE(body.find(s.Says), std::string::npos) << body;
  }
}

}  // namespace
}  // namespace tarvik::rtf
