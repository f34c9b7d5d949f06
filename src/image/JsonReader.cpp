#include "image/JsonReader.h"

namespace tarvik::image {

const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const JsonValue& member : Members)
    if (member.Name == name) return &member;
  return nullptr;
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool Document(JsonValue& v, std::string& error) {
    if (!Value(v, 0)) {
      error = "JSON: " + why_ + " (байт " + std::to_string(at_) + ")";
      return false;
    }
    Space();
    if (at_ != s_.size()) {
      error = "JSON: лишние данные после конца (байт " + std::to_string(at_) + ")";
      return false;
    }
    return true;
  }

 private:
  bool Fail(const char* why) {
    why_ = why;
    return false;
  }
  void Space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
      ++at_;
  }
  bool Literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return Fail("неизвестное слово");
    at_ += word.size();
    return true;
  }
  static void Utf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("управляющий символ в строке");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) break;
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (at_ + 4 > s_.size()) return Fail("обрезанный \\u");
          uint32_t cp = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = s_[at_++];
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (d < 0) return Fail("неверный \\u");
            cp = cp << 4 | static_cast<uint32_t>(d);
          }
          Utf8(cp, out);  // surrogate halves pass as they are: only hex matters here
          break;
        }
        default:
          return Fail("неверная escape-последовательность");
      }
    }
    return Fail("строка не закрыта");
  }
  bool Number(std::string& out) {
    const size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    while (at_ < s_.size() &&
           ((s_[at_] >= '0' && s_[at_] <= '9') || s_[at_] == '.' || s_[at_] == 'e' ||
            s_[at_] == 'E' || s_[at_] == '+' || s_[at_] == '-'))
      ++at_;
    if (at_ == start) return Fail("ожидалось значение");
    out = std::string(s_.substr(start, at_ - start));
    return true;
  }
  bool Value(JsonValue& v, int depth) {
    if (depth > 32) return Fail("слишком глубокая вложенность");
    Space();
    if (at_ >= s_.size()) return Fail("неожиданный конец");
    const char c = s_[at_];
    if (c == '{') {
      v.Kind = JsonValue::Type::Object;
      ++at_;
      Space();
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      for (;;) {
        Space();
        if (at_ >= s_.size() || s_[at_] != '"') return Fail("ожидалось имя поля");
        std::string name;
        if (!String(name)) return false;
        Space();
        if (at_ >= s_.size() || s_[at_] != ':') return Fail("ожидалось ':'");
        ++at_;
        JsonValue member;
        if (!Value(member, depth + 1)) return false;
        member.Name = std::move(name);
        v.Members.push_back(std::move(member));
        Space();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        return Fail("ожидалось ',' или '}'");
      }
    }
    if (c == '[') {
      v.Kind = JsonValue::Type::Array;
      ++at_;
      Space();
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      for (;;) {
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        v.Items.push_back(std::move(item));
        Space();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        return Fail("ожидалось ',' или ']'");
      }
    }
    if (c == '"') {
      v.Kind = JsonValue::Type::String;
      return String(v.Text);
    }
    if (c == 't' || c == 'f') {
      v.Kind = JsonValue::Type::Bool;
      v.Text = c == 't' ? "true" : "false";
      return Literal(v.Text);
    }
    if (c == 'n') return Literal("null");
    v.Kind = JsonValue::Type::Number;
    return Number(v.Text);
  }

  std::string_view s_;
  size_t at_ = 0;
  std::string why_;
};

}  // namespace

bool ParseJson(std::string_view text, JsonValue& value, std::string& error) {
  value = JsonValue{};
  return Reader(text).Document(value, error);
}

}  // namespace tarvik::image
