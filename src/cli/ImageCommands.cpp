// tarvik read, diff and write: card images through the card layer's own commands.
#include "cli/ImageCommands.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/Jobs.h"
#include "cli/Options.h"
#include "config/KeysFile.h"
#include "image/Formats.h"
#include "image/ImageJobs.h"
#include "image/Inspect.h"
#include "link/Hardening.h"

namespace tarvik::cli {
namespace {

using namespace tarvik::image;

const char* const KeyOptionsHelp =
    "Keys tried on every sector, as key A and then as key B:\n"
    "  the system key (--key TEXT, --key - for one line of standard input, or the keys\n"
    "  file's), the transport key, the programming and D keys and every profile's system\n"
    "  key of the keys file, and:\n"
    "  --keys FILE        another keys file whose keys are tried as well\n"
    "  --key-list FILE    one key a line, 12 hex digits; '#' starts a comment\n";

struct KeyOptions {
  std::string Key, KeysFile, KeyList;
  CLI::Option* KeyOption = nullptr;
  CLI::Option* KeysOption = nullptr;
  CLI::Option* ListOption = nullptr;

  void Add(CLI::App& app) {
    KeyOption = app.add_option("--key", Key);
    KeysOption = app.add_option("--keys", KeysFile);
    ListOption = app.add_option("--key-list", KeyList);
  }
  // The job's options for the key box; false on a usage error, told.
  bool Into(JobOptions& options, bool writes) const {
    options.Traits.Writes = writes;
    options.KeyFromStdin = KeyOption->count() != 0 && Key == "-";
    options.KeyOnCommandLine = KeyOption->count() != 0 && !options.KeyFromStdin;
    if (options.KeyOnCommandLine)
      options.Edit = [key = Key](JobSettings& s) { s.Key = KeyRef{false, key}; };
    return true;
  }
  // Every candidate key of the job, in the order they are offered. False with a message.
  bool Candidates(TMainWindow& w, std::vector<NamedKey>& keys, std::string& error) const {
    keys.clear();
    InstallationCandidates(w, keys);
    if (KeysOption->count() != 0) {
      const KeysFileResult file = LoadKeysFile(KeysFile);
      if (!file.Found) {
        error = "--keys: " + KeysFile + ": нет такого файла";
        return false;
      }
      for (const std::string& problem : file.Problems) std::cerr << "tarvik: " << problem << "\n";
      AddKeysFileCandidates(file, keys);
    }
    if (ListOption->count() != 0 && !AddKeyListFile(KeyList, keys, error)) {
      error = "--key-list: " + error;
      return false;
    }
    return true;
  }
};

bool Help(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

KindContext ContextOf(TMainWindow& w, const std::vector<NamedKey>& keys) {
  return {w.Config.WorkSector, w.Config.InterfaceBits, keys};
}

void SectorLines(const CardImage& image, std::vector<std::string>& lines) {
  for (int s = 0; s < image.SectorCount(); ++s) {
    const SectorAccess& a = image.Sectors[static_cast<size_t>(s)];
    lines.push_back("sector " + std::to_string(s) + ": " +
                    (a.Open ? a.Slot + (a.KeyB ? " B" : " A") : std::string("закрыт")));
  }
}

// Reads the card inside a job; false (and the error shown) when it could not be read.
bool ReadInJob(TMainWindow& w, const KeyOptions& keyOptions, CardImage& image,
               std::vector<NamedKey>& keys) {
  std::string error;
  if (!keyOptions.Candidates(w, keys, error)) {
    w.ShowMessage(form::MsgKind::Error, error);
    return false;
  }
  if (ReadCard(w.Lib, keys, image, error) != 0) {
    w.ShowMessage(form::MsgKind::Error, error);
    return false;
  }
  return true;
}

int RunRead(const std::vector<std::string>& args) {
  CLI::App app;
  PrepareApp(app);
  KeyOptions keyOptions;
  keyOptions.Add(app);
  std::string out, formatName;
  bool withKeys = false, json = false;
  CLI::Option* outOption = app.add_option("--out", out);
  CLI::Option* formatOption = app.add_option("--format", formatName);
  app.add_flag("--with-keys", withKeys);
  app.add_flag("--json", json);
  std::string error;
  if (!ParseOptions(app, args, error)) {
    std::cerr << "tarvik: " << error << "\n";
    return ExitUsage;
  }
  Format format = outOption->count() ? FormatOfPath(out) : Format::Eml;
  if (formatOption->count() && !FormatByName(formatName, format)) {
    std::cerr << "tarvik: --format: '" << formatName << "' is not bin, eml, json or mct\n";
    return ExitUsage;
  }
  JobOptions options;
  options.Json = json;
  keyOptions.Into(options, false);
  CardImage image;
  bool read = false;
  std::vector<std::string> kinds;
  const auto job = [&](TMainWindow& w) {
    std::vector<NamedKey> keys;
    read = ReadInJob(w, keyOptions, image, keys);
    if (read) kinds = DescribeKinds(image, ContextOf(w, keys));
    for (NamedKey& k : keys) SecureZero(k.Key.data(), k.Key.size());
  };
  const auto report = [&](TMainWindow& w, std::vector<std::pair<std::string, std::string>>& fields,
                          std::vector<std::string>& lines) {
    if (!read) return;
    fields.emplace_back("uid", Hex(image.Uid.data(), image.Uid.size()));
    if (image.Atqa) fields.emplace_back("atqa", Hex(image.Atqa->data(), 2));
    if (image.Sak) fields.emplace_back("sak", Hex(&*image.Sak, 1));
    fields.emplace_back("size", image.FourK ? "4K" : "1K");
    SectorLines(image, lines);
    for (const std::string& k : kinds) lines.push_back("kind: " + k);
    const Saved saved = Serialize(image, format, withKeys);
    for (const std::string& warning : saved.Warnings) std::cerr << "tarvik: " << warning << "\n";
    if (outOption->count() == 0) {
      std::istringstream text(saved.Content);
      for (std::string line; std::getline(text, line);) lines.push_back(line);
      return;
    }
    std::string why;
    if (!SaveImageFile(out, saved.Content, why)) {
      w.ShowMessage(form::MsgKind::Error, why);
      return;
    }
    fields.emplace_back("saved", out);
  };
  options.FinalStatus = [&](int status) { return read ? status : ExitReported; };
  return RunParsedJob(options, job, report);
}

int RunDiff(const std::vector<std::string>& args) {
  CLI::App app;
  std::vector<std::string> positional;
  PrepareApp(app, &positional);
  KeyOptions keyOptions;
  keyOptions.Add(app);
  std::string error;
  if (!ParseOptions(app, args, error) || positional.size() != 2) {
    std::cerr << "tarvik: " << (error.empty() ? "diff takes two images: FILE or card" : error)
              << "\n";
    return ExitUsage;
  }
  CardImage images[2];
  for (int i = 0; i < 2; ++i) {
    if (positional[static_cast<size_t>(i)] == "card") continue;
    if (!LoadImageFile(positional[static_cast<size_t>(i)], images[i], error)) {
      std::cerr << "tarvik: " << error << "\n";
      return ExitUsage;
    }
  }
  std::vector<BlockDifference> diffs;
  const auto print = [&diffs](std::vector<std::string>& lines) {
    for (const BlockDifference& d : diffs) {
      lines.push_back("block " + std::to_string(d.Block) + " (sector " + std::to_string(d.Sector) +
                      "):");
      lines.push_back("  - " + d.First);
      lines.push_back("  + " + d.Second);
      for (const std::string& detail : d.Details) lines.push_back("  " + detail);
    }
    lines.push_back(diffs.empty() ? "образы совпадают"
                                  : "различаются блоков: " + std::to_string(diffs.size()));
  };
  if (positional[0] != "card" && positional[1] != "card") {
    diffs = DiffImages(images[0], images[1]);
    std::vector<std::string> lines;
    print(lines);
    for (const std::string& line : lines) std::cout << line << "\n";
    return diffs.empty() ? 0 : 1;
  }
  JobOptions options;
  keyOptions.Into(options, false);
  bool read = false;
  const auto job = [&](TMainWindow& w) {
    std::vector<NamedKey> keys;
    CardImage card;
    read = ReadInJob(w, keyOptions, card, keys);
    for (NamedKey& k : keys) SecureZero(k.Key.data(), k.Key.size());
    if (!read) return;
    for (int i = 0; i < 2; ++i)
      if (positional[static_cast<size_t>(i)] == "card") images[i] = card;
    diffs = DiffImages(images[0], images[1]);
  };
  const auto report = [&](TMainWindow&, std::vector<std::pair<std::string, std::string>>&,
                          std::vector<std::string>& lines) {
    if (read) print(lines);
  };
  options.FinalStatus = [&](int) { return !read ? ExitUsage : diffs.empty() ? 0 : 1; };
  const int status = RunParsedJob(options, job, report);
  return status == ExitNoReader ? ExitUsage : status;
}

bool ParseSectors(const std::string& text, std::set<int>& sectors) {
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    const size_t dash = part.find('-');
    int from = -1, to = -1;
    try {
      size_t used = 0;
      from = std::stoi(part.substr(0, dash), &used);
      if (used != (dash == std::string::npos ? part.size() : dash)) return false;
      to = from;
      if (dash != std::string::npos) {
        to = std::stoi(part.substr(dash + 1), &used);
        if (used != part.size() - dash - 1) return false;
      }
    } catch (...) {
      return false;
    }
    if (from < 0 || to > 39 || from > to) return false;
    for (int s = from; s <= to; ++s) sectors.insert(s);
  }
  return !sectors.empty();
}

}  // namespace

int RunWriteWith(const std::vector<std::string>& args, const JobRunner& run) {
  CLI::App app;
  std::vector<std::string> positional;
  PrepareApp(app, &positional);
  KeyOptions keyOptions;
  keyOptions.Add(app);
  std::string sectorsText;
  WriteRequest request;
  CLI::Option* sectorsOption = app.add_option("--sectors", sectorsText);
  app.add_flag("--trailers", request.Trailers);
  app.add_flag("--i-know", request.IKnow);
  std::string error;
  if (!ParseOptions(app, args, error) || positional.size() != 1) {
    std::cerr << "tarvik: " << (error.empty() ? "write takes one image file" : error) << "\n";
    return ExitUsage;
  }
  if (sectorsOption->count() && !ParseSectors(sectorsText, request.Sectors)) {
    std::cerr << "tarvik: --sectors: '" << sectorsText
              << "' is not a list of sectors 0..39 (e.g. 1,3-5)\n";
    return ExitUsage;
  }
  CardImage image;
  if (!LoadImageFile(positional[0], image, error)) {
    std::cerr << "tarvik: " << error << "\n";
    return ExitUsage;
  }
  JobOptions options;
  keyOptions.Into(options, true);
  ImageWriteEnd written;
  bool ran = false;
  const auto job = [&](TMainWindow& w) {
    std::vector<NamedKey> keys;
    std::string why;
    if (!keyOptions.Candidates(w, keys, why)) {
      w.ShowMessage(form::MsgKind::Error, why);
      return;
    }
    written = WriteImageJob(w, image, std::move(keys), request);
    ran = true;
  };
  const auto report = [&](TMainWindow&, std::vector<std::pair<std::string, std::string>>&,
                          std::vector<std::string>& lines) {
    for (const BlockReport& r : written.Reports)
      lines.push_back("block " + std::to_string(r.Block) + " (sector " + std::to_string(r.Sector) +
                      "): " + BlockOutcomeName(r.Outcome) +
                      (r.Reason.empty() ? "" : ": " + r.Reason));
  };
  // A reader gone silent ends the job as it ends the other writing jobs.
  options.FinalStatus = [&](int status) {
    return written.ReaderSilent ? ExitNoReader : !ran || written.Bad() ? ExitReported : status;
  };
  return run(std::move(options), job, report);
}

int CmdRead(const std::vector<std::string>& args) {
  if (Help(args)) {
    std::cout << "usage: tarvik read [--key TEXT|-] [--keys FILE] [--key-list FILE] [--out FILE]\n"
                 "                   [--format bin|eml|json|mct] [--with-keys] [--json]\n\n"
                 "Reads every block of the card on the reader that some key opens, and says\n"
                 "which key opened each sector and which stayed closed.\n\n"
              << KeyOptionsHelp
              << "Output:\n"
                 "  --out FILE         save the image (format by the extension: .bin/.mfd, .eml,\n"
                 "                     .json, .mct); without it the image is printed\n"
                 "  --format F         bin, eml, json or mct, whatever the extension\n"
                 "  --with-keys        keep the keys in the trailers. Without it both keys of\n"
                 "                     every trailer are written as zeros (bin, eml), as\n"
                 "                     '------------' (mct) or left out (json)\n"
                 "A block that could not be read is written as zeros in bin and eml (said on\n"
                 "standard error), as '-' in mct and left out in json.\n";
    return ExitOk;
  }
  return RunRead(args);
}

int CmdDiff(const std::vector<std::string>& args) {
  if (Help(args)) {
    std::cout << "usage: tarvik diff A B [--key TEXT|-] [--keys FILE] [--key-list FILE]\n\n"
                 "Compares two card images block by block; A or B may be 'card', the card on\n"
                 "the reader. Trailer keys are never printed; a key one image does not know\n"
                 "(zeros) is no difference. Exit status: 0 the same, 1 different, 2 error.\n\n"
              << KeyOptionsHelp;
    return ExitOk;
  }
  return RunDiff(args);
}

int CmdWrite(const std::vector<std::string>& args) {
  if (Help(args)) {
    std::cout << "usage: tarvik write IMAGE [--key TEXT|-] [--keys FILE] [--key-list FILE]\n"
                 "                    [--sectors LIST] [--trailers] [--i-know]\n\n"
                 "Writes the image's data blocks back to the card on the reader; block 0 never.\n"
                 "Every block written is read back and compared.\n"
                 "  --sectors LIST     only these sectors, e.g. 1,3-5\n"
                 "  --trailers         write the trailers too (last in each sector). A trailer\n"
                 "                     whose access bits contradict themselves, or whose key A\n"
                 "                     the image does not hold (saved without --with-keys), is\n"
                 "                     refused\n"
                 "  --i-know           write a trailer that locks its sector (no key could write\n"
                 "                     the trailer again, or its data blocks would be read-only\n"
                 "                     for both keys); refused without it, with the reason\n"
                 "Exit status 1 when any block failed or was refused; 3 when the reader\n"
                 "stopped answering (\"Считыватель перестал отвечать: запись не проверена\").\n\n"
              << KeyOptionsHelp;
    return ExitOk;
  }
  return RunWriteWith(
      args, [](JobOptions options, const std::function<void(TMainWindow&)>& job,
               const JobReport& report) { return RunParsedJob(std::move(options), job, report); });
}

}  // namespace tarvik::cli
