#pragma once
// A small, defensive JSON reader for image files: objects, arrays, strings, numbers and
// literals, nested at most 32 deep. Enough for the card tools' layout, nothing more.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik::image {

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object } Kind = Type::Null;
  std::string Text;  // strings (unescaped) and numbers (as written)
  std::string Name;  // a member's name, in its object's Members
  // Members of an object in the file's order. A vector of the type itself, not of pairs:
  // a pair may not hold a type that is still incomplete.
  std::vector<JsonValue> Members;
  std::vector<JsonValue> Items;

  const JsonValue* Find(std::string_view name) const;
};

// False with a message (and the byte offset) on anything that is not one JSON value.
bool ParseJson(std::string_view text, JsonValue& value, std::string& error);

}  // namespace tarvik::image
