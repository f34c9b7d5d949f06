// The keys an image job tries, and writing an image back as a writing job of the window.
#include "image/ImageJobs.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "image/Inspect.h"
#include "link/Hardening.h"

namespace tarvik::image {

void AddKeysFileCandidates(const KeysFileResult& file, std::vector<NamedKey>& keys) {
  AddCandidate(keys, SlotNameSystem, file.Keys.System);
  AddCandidate(keys, SlotNameProgramming, file.Keys.Programming);
  AddCandidate(keys, SlotNameD, file.Keys.D);
  for (const auto& [name, key] : file.ProfileSystemKeys) AddCandidate(keys, "system." + name, key);
}

void InstallationCandidates(TMainWindow& w, std::vector<NamedKey>& keys) {
  w.CollectSettings(false);
  AddCandidate(keys, SlotNameSystem, w.Lib.Keys[SlotSystemKeyA].Key);
  AddCandidate(keys, SlotNameTransport, TransportKey);
  AddCandidate(keys, SlotNameProgramming, w.Installation.Programming);
  AddCandidate(keys, SlotNameD, w.Installation.D);
  AddKeysFileCandidates(LoadInstallationKeys(), keys);
}

bool AddKeyListFile(const std::string& path, std::vector<NamedKey>& keys, std::string& error) {
  // A UTF-8 path, as every path of the program (a Cyrillic folder on Windows too).
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                   std::ios::binary);
  if (!in) {
    error = path + ": не удаётся открыть файл";
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const bool ok = ParseKeyList(text, keys, error);
  SecureZero(text);
  if (!ok) error = path + ": " + error;
  return ok;
}

void AddImageKeys(const CardImage& image, std::vector<NamedKey>& keys) {
  for (int s = 0; s < image.SectorCount(); ++s) {
    const int t = s < 32 ? 4 * s + 3 : 128 + 16 * (s - 32) + 15;
    if (const auto& b = image.Blocks[static_cast<size_t>(t)]) {
      Key6 a{}, bk{};
      std::copy(b->begin(), b->begin() + 6, a.begin());
      std::copy(b->begin() + 10, b->end(), bk.begin());
      AddCandidate(keys, "образ", a);
      AddCandidate(keys, "образ", bk);
      SecureZero(a.data(), a.size());
      SecureZero(bk.data(), bk.size());
    }
  }
}

void ForgetKeys(std::vector<NamedKey>& keys) {
  for (NamedKey& k : keys) SecureZero(k.Key.data(), k.Key.size());
  keys.clear();
}

ImageWriteEnd WriteImageJob(TMainWindow& w, const CardImage& image, std::vector<NamedKey> keys,
                            const WriteRequest& request) {
  ImageWriteEnd result;
  AddImageKeys(image, keys);
  JobObserver* observer = w.GetJobObserver();
  const uint32_t linkFailures = w.Lib.LinkFailures();
  w.IdentifyCard();
  const IdentifiedCard before = w.LastIdentified();
  bool asked = false;
  result.Reports = WriteImage(w.Lib, image, keys, request, [&](std::string& reason) {
    asked = true;
    if (!observer) return true;
    return observer->AboutToWrite(JobStart{JobKind::WriteImage, before, {}, {}}, reason);
  });
  ForgetKeys(keys);
  for (const BlockReport& r : result.Reports) {
    result.Written += r.Outcome == BlockOutcome::Written;
    result.Failed += r.Outcome == BlockOutcome::Failed;
    result.Refused += r.Outcome == BlockOutcome::Refused;
  }
  const bool wrote = asked && result.Written + result.Failed > 0;
  result.Summary = "записано " + std::to_string(result.Written) + ", отказано " +
                   std::to_string(result.Refused) + ", ошибок " + std::to_string(result.Failed);
  w.Lib.ReleaseCard(w.Lib.Ref);
  w.IdentifyCard();
  const IdentifiedCard after = w.LastIdentified();
  // A reader that stopped answering leaves what it was last sent unknown: the operator is
  // told so in the words of the other writing jobs, never the counts alone. A write the
  // card read back in full is done whatever the line did on the way.
  result.ReaderSilent = w.Lib.LinkFailures() != linkFailures && result.Failed > 0;
  const char* left = wrote ? CardLeftUncheckedText : CardLeftUntouchedText;
  if (result.ReaderSilent)
    result.Summary = std::string(ReaderSilentText) + ": " + left;
  else if (result.Failed > 0 && !before.Uid.empty() && after.Uid.empty())
    result.Summary += std::string("\n") + CardLeftText + ": " + left;
  if (observer && asked) {
    JobEnd end;
    end.Kind = JobKind::WriteImage;
    end.Before = before;
    end.Outcome = {result.Failed || result.ReaderSilent ? JobResult::Failed
                   : result.Written == 0                ? JobResult::Refused
                                                        : JobResult::Done,
                   result.Summary, form::MsgKind::Information};
    end.Wrote = wrote;
    end.Unconfirmed = wrote && end.Outcome.Result == JobResult::Failed &&
                      (result.ReaderSilent || after.Uid != before.Uid);
    end.Closed = true;
    end.After = after;
    observer->Finished(end);
  }
  w.ShowMessage(result.Bad() ? form::MsgKind::Error : form::MsgKind::Information, result.Summary);
  return result;
}

}  // namespace tarvik::image
