// "Образ карты": the image shown, its files, comparisons and the write back.
#include "image/ImageDesk.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "image/Access.h"
#include "image/Formats.h"
#include "image/ImageJobs.h"

namespace tarvik::image {
namespace {

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A reason the write gave in the command line's terms, in the window's.
std::string WindowWords(std::string reason) {
  const std::pair<const char*, const char*> words[] = {
      {"--i-know", "«Записать и трейлер, запирающий сектор навсегда»"},
      {"--with-keys", "«с ключами»"},
      {"--trailers", "«Записать и трейлеры»"}};
  for (const auto& [from, to] : words)
    for (size_t at; (at = reason.find(from)) != std::string::npos;)
      reason.replace(at, std::string_view(from).size(), to);
  return reason;
}

int FirstBlock(int sector) { return sector < 32 ? 4 * sector : 128 + 16 * (sector - 32); }

}  // namespace

bool ImageDesk::Candidates(std::vector<NamedKey>& keys) {
  InstallationCandidates(w_, keys);
  std::string error;
  if (!KeyListPath.empty() && !AddKeyListFile(KeyListPath, keys, error)) {
    ForgetKeys(keys);
    w_.ShowMessage(form::MsgKind::Error, "Список ключей не прочитан: " + error);
    return false;
  }
  return true;
}

bool ImageDesk::ReadInto(CardImage& image) {
  std::vector<NamedKey> keys;
  if (!Candidates(keys)) return false;
  const uint32_t linkFailures = w_.Lib.LinkFailures();
  std::string error;
  const uint8_t result = image::ReadCard(w_.Lib, keys, image, error);
  ForgetKeys(keys);
  w_.Lib.ReleaseCard(w_.Lib.Ref);
  // Sectors a silent reader did not open are not closed sectors: nothing is shown then.
  if (w_.Lib.NoReaderInJob())
    error = ReaderMissingText;
  else if (w_.Lib.LinkFailures() != linkFailures)
    error = ReaderSilentText;
  else if (result == 0)
    return true;
  w_.ShowMessage(form::MsgKind::Error, error.empty() ? "Карта не прочитана" : error);
  return false;
}

bool ImageDesk::ReadCard() {
  CardImage image;
  if (!ReadInto(image)) return false;
  Show(image, "карта " + Hex(image.Uid.data(), image.Uid.size()));
  int open = 0;
  for (const SectorAccess& a : image_.Sectors) open += a.Open;
  note_ = "Карта прочитана: открыто секторов " + std::to_string(open) + " из " +
          std::to_string(image_.SectorCount());
  return true;
}

bool ImageDesk::Open(const std::string& path) {
  CardImage image;
  std::string error;
  if (!LoadImageFile(path, image, error)) {
    w_.ShowMessage(form::MsgKind::Error, "Образ не открыт: " + error);
    return false;
  }
  Show(image, FileName(path));
  note_ = "Открыт файл " + FileName(path);
  return true;
}

void ImageDesk::Show(const CardImage& image, std::string source) {
  image_ = image;
  has_ = true;
  source_ = std::move(source);
  compared_ = false;
  diffs_.clear();
  writes_.clear();
  std::vector<NamedKey> keys;
  InstallationCandidates(w_, keys);
  kinds_ = DescribeKinds(image_, KindContext{w_.Config.WorkSector, w_.Config.InterfaceBits, keys});
  ForgetKeys(keys);
}

bool ImageDesk::Save(const std::string& path, bool withKeys) {
  if (!has_) {
    w_.ShowMessage(form::MsgKind::Error, "Нет образа: прочтите карту или откройте файл");
    return false;
  }
  const Saved saved = Serialize(image_, FormatOfPath(path), withKeys);
  std::string error;
  if (!SaveImageFile(path, saved.Content, error)) {
    w_.ShowMessage(form::MsgKind::Error, "Образ не сохранён: " + error);
    return false;
  }
  note_ = "Сохранено в " + FileName(path) + (withKeys ? " (с ключами)" : " (без ключей)");
  if (!saved.Warnings.empty()) {
    std::string text = "Образ сохранён в " + FileName(path) + ", но:";
    for (const std::string& warning : saved.Warnings) text += "\n" + warning;
    w_.ShowMessage(form::MsgKind::Warning, text);
  }
  return true;
}

void ImageDesk::Compare(const CardImage& other, const std::string& name) {
  diffs_ = DiffImages(image_, other);
  compared_ = true;
  writes_.clear();
  std::string text = "Сравнение с " + name + ": ";
  if (diffs_.empty()) {
    text += "образы совпадают";
  } else {
    text += "различаются блоков: " + std::to_string(diffs_.size()) + " (";
    for (size_t i = 0; i < diffs_.size() && i < 12; ++i)
      text += (i ? ", " : "") + std::to_string(diffs_[i].Block);
    text += diffs_.size() > 12 ? ", …)" : ")";
  }
  note_ = text;
  w_.ShowMessage(diffs_.empty() ? form::MsgKind::Information : form::MsgKind::Warning, text);
}

bool ImageDesk::CompareWithFile(const std::string& path) {
  if (!has_) {
    w_.ShowMessage(form::MsgKind::Error, "Нет образа: прочтите карту или откройте файл");
    return false;
  }
  CardImage other;
  std::string error;
  if (!LoadImageFile(path, other, error)) {
    w_.ShowMessage(form::MsgKind::Error, "Образ для сравнения не открыт: " + error);
    return false;
  }
  Compare(other, FileName(path));
  return true;
}

bool ImageDesk::CompareWithCard() {
  if (!has_) {
    w_.ShowMessage(form::MsgKind::Error, "Нет образа: прочтите карту или откройте файл");
    return false;
  }
  CardImage card;
  if (!ReadInto(card)) return false;
  Compare(card, "картой на считывателе");
  return true;
}

std::string ImageDesk::WriteQuestion(const WriteRequest& request) const {
  int data = 0, trailers = 0;
  for (int s = 0; s < image_.SectorCount(); ++s) {
    if (!request.Sectors.empty() && !request.Sectors.count(s)) continue;
    for (int i = 0; i < BlocksInSector(s); ++i) {
      const int n = FirstBlock(s) + i;
      if (n == 0 || !image_.Blocks[static_cast<size_t>(n)]) continue;
      (IsTrailer(n) ? trailers : data) += 1;
    }
  }
  std::string text = "Записать образ «" + source_ +
                     "» на карту на считывателе?\nБлоков данных: " + std::to_string(data) +
                     " (блок 0 не записывается).\n";
  if (!request.Trailers)
    text += "Трейлеры не записываются: ключи и права доступа карты не изменятся.";
  else
    text += "Трейлеров: " + std::to_string(trailers) +
            " — ключи и права доступа секторов станут такими, как в образе; трейлер с "
            "противоречивыми битами доступа или без ключа A не записывается" +
            (request.IKnow ? ", а запирающий сектор записывается." : ", как и запирающий сектор.");
  return text + "\nКаждый записанный блок будет прочитан обратно и сравнён.";
}

bool ImageDesk::Write(const WriteRequest& request) {
  if (!has_) {
    w_.ShowMessage(form::MsgKind::Error, "Нет образа: прочтите карту или откройте файл");
    return false;
  }
  if (w_.Ask(form::MsgKind::Warning, WriteQuestion(request), "Записать") != form::MsgAnswer::Ok)
    return false;
  std::vector<NamedKey> keys;
  if (!Candidates(keys)) return false;
  const ImageWriteEnd end = WriteImageJob(w_, image_, std::move(keys), request);
  writes_ = end.Reports;
  note_ = "Запись образа: " + end.Summary.substr(0, end.Summary.find('\n'));
  compared_ = false;
  diffs_.clear();
  return !end.Bad();
}

std::string ImageDesk::Heading() const {
  if (!has_) return "Образ не загружен";
  std::string text = "Образ: " + source_ + "; " + (image_.FourK ? "4K" : "1K");
  if (!image_.Uid.empty()) text += ", UID " + Hex(image_.Uid.data(), image_.Uid.size());
  if (image_.Atqa) text += ", ATQA " + Hex(image_.Atqa->data(), 2);
  if (image_.Sak) text += ", SAK " + Hex(&*image_.Sak, 1);
  return text;
}

std::string ImageDesk::SectorLine(int sector) const {
  const std::string text = "Сектор " + std::to_string(sector);
  const SectorAccess& a = image_.Sectors[static_cast<size_t>(sector)];
  if (a.Open && !a.Slot.empty())
    return text + ": ключ " + a.Slot + " (" + (a.KeyB ? "B" : "A") + ")";
  // A file need not say which key opened a sector it holds blocks of.
  for (int i = 0; i < BlocksInSector(sector); ++i)
    if (image_.Blocks[static_cast<size_t>(FirstBlock(sector) + i)]) return text;
  return text + ": закрыт";
}

std::vector<ImageRow> ImageDesk::Rows() const {
  std::vector<ImageRow> rows;
  if (!has_) return rows;
  for (int s = 0; s < image_.SectorCount(); ++s) {
    const int first = FirstBlock(s);
    const auto& trailer = image_.Blocks[static_cast<size_t>(first + BlocksInSector(s) - 1)];
    for (int i = 0; i < BlocksInSector(s); ++i) {
      const int n = first + i;
      ImageRow row;
      row.Block = n;
      row.Sector = s;
      row.Trailer = IsTrailer(n);
      const auto& block = image_.Blocks[static_cast<size_t>(n)];
      row.Read = block.has_value();
      if (block) {
        for (int b = 0; b < 16; ++b) {
          const bool key = row.Trailer && (b < 6 || b >= 10);
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02X", (*block)[static_cast<size_t>(b)]);
          row.Hex += key ? "--" : hex;
          if (b % 4 == 3 && b != 15) row.Hex += ' ';
          const uint8_t c = (*block)[static_cast<size_t>(b)];
          row.Ascii += key ? '-' : c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
      } else {
        row.Hex = "-";
      }
      if (trailer) row.Rights = BlockRightsText(trailer->data(), s, i);
      rows.push_back(std::move(row));
    }
  }
  for (const BlockDifference& d : diffs_) {
    ImageRow& row = rows[static_cast<size_t>(d.Block)];
    row.Differs = true;
    row.Outcome = "отличается: " + d.Second;
    for (const std::string& detail : d.Details) row.Outcome += "; " + detail;
  }
  for (const BlockReport& r : writes_)
    rows[static_cast<size_t>(r.Block)].Outcome =
        std::string(BlockOutcomeName(r.Outcome)) +
        (r.Reason.empty() ? "" : ": " + WindowWords(r.Reason));
  return rows;
}

}  // namespace tarvik::image
