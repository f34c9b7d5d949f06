#include "image/Formats.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "config/JsonText.h"
#include "image/Access.h"
#include "image/JsonReader.h"

namespace tarvik::image {

bool FormatByName(const std::string& name, Format& format) {
  if (name == "bin" || name == "mfd")
    format = Format::Bin;
  else if (name == "eml")
    format = Format::Eml;
  else if (name == "json")
    format = Format::Json;
  else if (name == "mct")
    format = Format::Mct;
  else
    return false;
  return true;
}

Format FormatOfPath(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  Format format = Format::Bin;
  if (ext.size() > 1) {
    std::string name = ext.substr(1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FormatByName(name, format);
  }
  return format;
}

namespace {

// The trailer as a file shows it: the keys zeroed unless they are to be kept.
Block Shown(const Block& block, int number, bool withKeys) {
  Block b = block;
  if (IsTrailer(number) && !withKeys) {
    std::memset(b.data(), 0, 6);
    std::memset(b.data() + 10, 0, 6);
  }
  return b;
}

std::string UnreadWarning(int count) {
  return std::to_string(count) +
         " непрочитанных блоков записаны нулями: в этом формате нет обозначения для них";
}

std::string SerializeRaw(const CardImage& image, bool withKeys, bool text, int& unread) {
  std::string out;
  for (int n = 0; n < image.BlockCount(); ++n) {
    const auto& block = image.Blocks[static_cast<size_t>(n)];
    Block b{};
    if (block)
      b = Shown(*block, n, withKeys);
    else
      ++unread;
    if (text)
      out += Hex(b.data(), b.size()) + "\n";
    else
      out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

std::string SerializeMct(const CardImage& image, bool withKeys) {
  std::string out;
  int n = 0;
  for (int s = 0; s < image.SectorCount(); ++s) {
    out += "+Sector: " + std::to_string(s) + "\n";
    for (int i = 0; i < BlocksInSector(s); ++i, ++n) {
      const auto& block = image.Blocks[static_cast<size_t>(n)];
      if (!block) {
        out += std::string(32, '-') + "\n";
        continue;
      }
      std::string line = Hex(block->data(), block->size());
      if (IsTrailer(n) && !withKeys) {
        line.replace(0, 12, 12, '-');
        line.replace(20, 12, 12, '-');
      }
      out += line + "\n";
    }
  }
  return out;
}

std::string SerializeJson(const CardImage& image, bool withKeys) {
  std::string j = "{\n  \"Created\": \"tarvik\",\n  \"FileType\": \"mfcard\",\n  \"Card\": {\n";
  j += "    \"UID\": \"" + Hex(image.Uid.data(), image.Uid.size()) + "\"";
  if (image.Atqa) j += ",\n    \"ATQA\": \"" + Hex(image.Atqa->data(), 2) + "\"";
  if (image.Sak) j += ",\n    \"SAK\": \"" + Hex(&*image.Sak, 1) + "\"";
  j += "\n  },\n  \"blocks\": {";
  bool first = true;
  for (int n = 0; n < image.BlockCount(); ++n) {
    const auto& block = image.Blocks[static_cast<size_t>(n)];
    if (!block) continue;
    const Block b = Shown(*block, n, withKeys);
    j += std::string(first ? "\n" : ",\n") + "    \"" + std::to_string(n) + "\": \"" +
         Hex(b.data(), b.size()) + "\"";
    first = false;
  }
  j += "\n  },\n  \"SectorKeys\": {";
  first = true;
  for (int s = 0; s < image.SectorCount(); ++s) {
    const int trailer = s < 32 ? 4 * s + 3 : 128 + 16 * (s - 32) + 15;
    const auto& t = image.Blocks[static_cast<size_t>(trailer)];
    const SectorAccess& a = image.Sectors[static_cast<size_t>(s)];
    if (!t && !a.Open) continue;
    j += std::string(first ? "\n" : ",\n") + "    \"" + std::to_string(s) + "\": {";
    first = false;
    std::vector<std::string> fields;
    if (a.Open) fields.push_back("\"OpenedBy\": " + JsonString(a.Slot + (a.KeyB ? " B" : " A")));
    if (t && withKeys) {
      if (KeyIsSet(t->data())) fields.push_back("\"KeyA\": \"" + Hex(t->data(), 6) + "\"");
      if (KeyIsSet(t->data() + 10))
        fields.push_back("\"KeyB\": \"" + Hex(t->data() + 10, 6) + "\"");
    }
    if (t) {
      fields.push_back("\"AccessConditions\": \"" + Hex(t->data() + 6, 4) + "\"");
      std::string text = "\"AccessConditionsText\": {";
      const int blocks = BlocksInSector(s);
      for (int i = 0; i < blocks; ++i)
        text += std::string(i ? ", " : "") + "\"block" + std::to_string(trailer - blocks + 1 + i) +
                "\": " + JsonString(BlockRightsText(t->data(), s, i));
      text += ", \"UserData\": \"" + Hex(t->data() + 9, 1) + "\"}";
      fields.push_back(text);
    }
    for (size_t i = 0; i < fields.size(); ++i) j += (i ? ",\n      " : "\n      ") + fields[i];
    j += "\n    }";
  }
  j += "\n  }\n}\n";
  return j;
}

}  // namespace

Saved Serialize(const CardImage& image, Format format, bool withKeys) {
  Saved saved;
  int unread = 0;
  switch (format) {
    case Format::Bin:
      saved.Content = SerializeRaw(image, withKeys, false, unread);
      break;
    case Format::Eml:
      saved.Content = SerializeRaw(image, withKeys, true, unread);
      break;
    case Format::Json:
      saved.Content = SerializeJson(image, withKeys);
      break;
    case Format::Mct:
      saved.Content = SerializeMct(image, withKeys);
      break;
  }
  if (unread) saved.Warnings.push_back(UnreadWarning(unread));
  return saved;
}

namespace {

std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(content);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t a = 0, b = line.size();
    while (a < b && (line[a] == ' ' || line[a] == '\t')) ++a;
    while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t')) --b;
    lines.push_back(line.substr(a, b - a));
  }
  return lines;
}

bool ParseRaw(const std::string& content, CardImage& image) {
  image = CardImage::Empty(content.size() == 4096);
  for (int n = 0; n < image.BlockCount(); ++n) {
    Block b{};
    std::memcpy(b.data(), content.data() + 16 * n, 16);
    image.Blocks[static_cast<size_t>(n)] = b;
  }
  return true;
}

bool ParseEml(const std::string& content, CardImage& image, std::string& error) {
  std::vector<Block> blocks;
  int lineNo = 0;
  for (const std::string& line : Lines(content)) {
    ++lineNo;
    if (line.empty()) continue;
    std::vector<uint8_t> bytes;
    if (!ParseHex(line, bytes) || bytes.size() != 16) {
      error = ".eml: строка " + std::to_string(lineNo) + " не 16 байт в шестнадцатеричном виде";
      return false;
    }
    if (blocks.size() == 256) {
      error = ".eml: больше 256 блоков";
      return false;
    }
    Block b{};
    std::memcpy(b.data(), bytes.data(), 16);
    blocks.push_back(b);
  }
  if (blocks.size() != 64 && blocks.size() != 256) {
    error = ".eml: " + std::to_string(blocks.size()) + " блоков, а нужно 64 или 256";
    return false;
  }
  image = CardImage::Empty(blocks.size() == 256);
  for (size_t n = 0; n < blocks.size(); ++n) image.Blocks[n] = blocks[n];
  return true;
}

// One MCT block line: 32 characters of hex or '-'. A trailer may hide its keys with '-'
// (they become zeros, "not known"); any other '-' makes the block unread.
bool MctBlock(const std::string& line, bool trailer, std::optional<Block>& out) {
  if (line.size() != 32) return false;
  std::string hex = line;
  if (trailer) {
    for (int from : {0, 20})
      if (hex.compare(static_cast<size_t>(from), 12, std::string(12, '-')) == 0)
        hex.replace(static_cast<size_t>(from), 12, std::string(12, '0'));
  }
  if (hex.find('-') != std::string::npos) {
    if (line.find_first_not_of('-') != std::string::npos && !trailer) return false;
    out.reset();
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!ParseHex(hex, bytes)) return false;
  Block b{};
  std::memcpy(b.data(), bytes.data(), 16);
  out = b;
  return true;
}

bool ParseMct(const std::string& content, CardImage& image, std::string& error) {
  image = CardImage::Empty(true);
  int sector = -1, inSector = 0, highest = -1;
  std::vector<bool> seen(40, false);
  int lineNo = 0;
  for (const std::string& line : Lines(content)) {
    ++lineNo;
    if (line.empty()) continue;
    const std::string where = ".mct: строка " + std::to_string(lineNo);
    if (line.rfind("+Sector:", 0) == 0) {
      const std::string number = line.substr(8);
      size_t used = 0;
      int s = -1;
      try {
        s = std::stoi(number, &used);
      } catch (...) {
        s = -1;
      }
      const bool rest = number.find_first_not_of(" ", used) == std::string::npos;
      if (s < 0 || s > 39 || !rest || seen[static_cast<size_t>(s)]) {
        error = where + ": неверный или повторный номер сектора";
        return false;
      }
      seen[static_cast<size_t>(s)] = true;
      sector = s;
      inSector = 0;
      if (s > highest) highest = s;
      continue;
    }
    if (sector < 0 || inSector >= BlocksInSector(sector)) {
      error = where + ": блок вне сектора";
      return false;
    }
    const int first = sector < 32 ? 4 * sector : 128 + 16 * (sector - 32);
    const int n = first + inSector++;
    std::optional<Block> block;
    if (!MctBlock(line, IsTrailer(n), block)) {
      error = where + ": не 16 байт в шестнадцатеричном виде (или '-')";
      return false;
    }
    image.Blocks[static_cast<size_t>(n)] = block;
  }
  if (highest < 0) {
    error = ".mct: нет ни одного сектора";
    return false;
  }
  if (highest < 16) {
    image.FourK = false;
    image.Blocks.resize(64);
    image.Sectors.resize(16);
  }
  return true;
}

bool HexField(const JsonValue* v, size_t size, std::vector<uint8_t>& out) {
  return v && v->Kind == JsonValue::Type::String && ParseHex(v->Text, out) &&
         (size == 0 || out.size() == size);
}

bool ParseJsonImage(const std::string& content, CardImage& image, std::string& error) {
  JsonValue doc;
  if (!ParseJson(content, doc, error)) return false;
  if (doc.Kind != JsonValue::Type::Object) {
    error = "JSON: ожидался объект";
    return false;
  }
  const JsonValue* blocks = doc.Find("blocks");
  if (!blocks || blocks->Kind != JsonValue::Type::Object) {
    error = "JSON: нет объекта \"blocks\"";
    return false;
  }
  std::vector<std::pair<int, Block>> found;
  int highest = -1;
  for (const JsonValue& value : blocks->Members) {
    const std::string& name = value.Name;
    int n = -1;
    if (!name.empty() && name.size() <= 3 &&
        name.find_first_not_of("0123456789") == std::string::npos)
      n = std::stoi(name);
    std::vector<uint8_t> bytes;
    if (n < 0 || n > 255 || !HexField(&value, 16, bytes)) {
      error = "JSON: блок \"" + name + "\" не номер 0..255 с 16 байтами";
      return false;
    }
    Block b{};
    std::memcpy(b.data(), bytes.data(), 16);
    found.emplace_back(n, b);
    if (n > highest) highest = n;
  }
  std::optional<uint8_t> sak;
  std::optional<std::array<uint8_t, 2>> atqa;
  std::vector<uint8_t> uid;
  if (const JsonValue* card = doc.Find("Card"); card && card->Kind == JsonValue::Type::Object) {
    std::vector<uint8_t> bytes;
    if (const JsonValue* u = card->Find("UID")) {
      if (!HexField(u, 0, bytes) ||
          (bytes.size() != 4 && bytes.size() != 7 && bytes.size() != 10)) {
        error = "JSON: UID не 4, 7 или 10 байт";
        return false;
      }
      uid = bytes;
    }
    if (const JsonValue* a = card->Find("ATQA")) {
      if (!HexField(a, 2, bytes)) {
        error = "JSON: ATQA не 2 байта";
        return false;
      }
      atqa = std::array<uint8_t, 2>{bytes[0], bytes[1]};
    }
    if (const JsonValue* s = card->Find("SAK")) {
      if (!HexField(s, 1, bytes)) {
        error = "JSON: SAK не 1 байт";
        return false;
      }
      sak = bytes[0];
    }
  }
  image = CardImage::Empty(highest >= 64 || (sak && (*sak & 0x10)));
  image.Uid = uid;
  image.Atqa = atqa;
  image.Sak = sak;
  for (const auto& [n, b] : found) image.Blocks[static_cast<size_t>(n)] = b;
  // Keys the file carries go into the trailers (where they stand on the card).
  if (const JsonValue* keys = doc.Find("SectorKeys");
      keys && keys->Kind == JsonValue::Type::Object) {
    for (const JsonValue& value : keys->Members) {
      const std::string& name = value.Name;
      int s = -1;
      if (!name.empty() && name.size() <= 2 &&
          name.find_first_not_of("0123456789") == std::string::npos)
        s = std::stoi(name);
      if (s < 0 || s >= image.SectorCount() || value.Kind != JsonValue::Type::Object) continue;
      const int trailer = s < 32 ? 4 * s + 3 : 128 + 16 * (s - 32) + 15;
      auto& t = image.Blocks[static_cast<size_t>(trailer)];
      std::vector<uint8_t> key;
      if (t && HexField(value.Find("KeyA"), 6, key)) std::memcpy(t->data(), key.data(), 6);
      if (t && HexField(value.Find("KeyB"), 6, key)) std::memcpy(t->data() + 10, key.data(), 6);
      if (const JsonValue* by = value.Find("OpenedBy"); by && by->Kind == JsonValue::Type::String) {
        SectorAccess& a = image.Sectors[static_cast<size_t>(s)];
        a.Open = true;
        a.KeyB = by->Text.size() >= 2 && by->Text.compare(by->Text.size() - 2, 2, " B") == 0;
        a.Slot = by->Text.size() >= 2 ? by->Text.substr(0, by->Text.size() - 2) : by->Text;
      }
    }
  }
  return true;
}

}  // namespace

bool ParseImage(const std::string& content, CardImage& image, std::string& error) {
  error.clear();
  size_t first = content.find_first_not_of(" \t\r\n");
  if (content.size() == 1024 || content.size() == 4096) {
    // A raw dump may start with any byte; a text image of exactly that size would have to
    // be all hex and line ends, which a dump practically never is.
    if (first == std::string::npos || (content[first] != '{' && content[first] != '+'))
      if (content.find_first_not_of("0123456789abcdefABCDEF\r\n") != std::string::npos)
        return ParseRaw(content, image);
  }
  if (first == std::string::npos) {
    error = "пустой файл";
    return false;
  }
  if (content[first] == '{') return ParseJsonImage(content, image, error);
  if (content.compare(first, 8, "+Sector:") == 0) return ParseMct(content, image, error);
  return ParseEml(content, image, error);
}

namespace {
// Paths are UTF-8 throughout; on Windows a plain std::string path would be taken in the
// ANSI code page and miss a folder or a file with Cyrillic letters.
std::filesystem::path Utf8Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
}  // namespace

bool LoadImageFile(const std::string& path, CardImage& image, std::string& error) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) {
    error = path + ": не удаётся открыть файл";
    return false;
  }
  // Nothing near this size is a card image; a bigger file is refused before it is read.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size > 1 << 20) {
    error = path + ": слишком большой файл для образа карты";
    return false;
  }
  in.seekg(0);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  if (!ParseImage(content, image, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool SaveImageFile(const std::string& path, const std::string& content, std::string& error) {
  const std::filesystem::path temporary = Utf8Path(path + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(content.data(), static_cast<std::streamsize>(content.size())) ||
        !out.flush()) {
      error = path + ": не удаётся записать файл";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, Utf8Path(path), ec);
  if (ec) {
    error = path + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace tarvik::image
