// The one sequence every card job that writes runs: settings, identification, the job's
// own body, release and a fresh identification, and the outcome judged on what the card
// reads back as.
#include "config/CardJob.h"

#include <cstring>

#include "card/Geometry.h"
#include "config/JobReport.h"
#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "link/Hardening.h"

namespace tarvik {

const char* JobKindName(JobKind kind) {
  switch (kind) {
    case JobKind::CreateWorkCard:
      return "create";
    case JobKind::DeleteCard:
      return "delete";
    case JobKind::ProgrammingCard:
      return "program-card";
    case JobKind::InitCardNewReader:
      return "init-card-new";
    case JobKind::InitCardSystemReader:
      return "init-card-system";
    case JobKind::DCard:
      return "d-card";
    case JobKind::WriteImage:
      return "write-image";
  }
  return "?";
}

const char* JobResultName(JobResult result) {
  switch (result) {
    case JobResult::Done:
      return "done";
    case JobResult::NothingToDo:
      return "nothing to do";
    case JobResult::Refused:
      return "refused";
    case JobResult::Failed:
      return "failed";
  }
  return "?";
}

bool KeyTextIsExact(const std::string& text) {
  Key6 key{};
  std::string error;
  const bool exact = ParseKeyText(text, key, error);
  SecureZero(key.data(), key.size());
  return exact;
}

// --- the window's side ---

void TMainWindow::RunWritingJob(JobKind kind, int sector, int identifications,
                                const std::function<JobOutcome(uint8_t)>& body) {
  const TZuvarLib::Job readerJob(Lib);
  job_ = JobRun{};
  job_.LinkFailures = Lib.LinkFailures();
  JobEnd end;
  end.Kind = kind;
  const auto finish = [&](const JobOutcome& outcome) {
    end.Outcome = outcome;
    const JobSettings after = ReadSettings();
    end.NextCode = after.Code;
    end.Counter = after.Counter;
    lastJob_ = end;
    hasLastJob_ = true;
    if (Observer) Observer->Finished(end);
  };

  // A refused key has been reported by CollectSettings; nothing is written under it.
  if (CollectSettings()) {
    finish({JobResult::Refused, KeyLengthMessage, MsgKind::Error});
    return;
  }
  JobOutcome refusal;
  if (!WritingKeyAllowed(refusal) || !EntriesAllowed(kind, refusal)) {
    ShowMessage(refusal.Box, refusal.Message);
    finish(refusal);
    return;
  }

  const uint8_t workSector = Config.WorkSector;
  const uint8_t jobSector = sector < 0 ? workSector : static_cast<uint8_t>(sector);
  job_.OperatorSector = workSector;
  // Each identification and the body get the job's sector afresh.
  uint8_t cardKind = 0;
  for (int i = 0; i < identifications; ++i) {
    Config.WorkSector = jobSector;
    cardKind = IdentifyCard();
  }
  Config.WorkSector = jobSector;

  job_.Kind = kind;
  job_.Before = Identified;
  job_.Running = true;
  JobOutcome outcome = Identified.ReadFailed
                           ? JobOutcome{JobResult::Refused, ReadErrorText, MsgKind::Error}
                           : body(cardKind);
  job_.Running = false;
  if (job_.Held) outcome = {JobResult::Refused, job_.HeldReason, MsgKind::Error};

  end.Before = job_.Before;
  end.Number = job_.Number;
  end.Wrote = job_.Wrote;
  Config.WorkSector = workSector;
  if (!job_.KeepCard) {
    Lib.ReleaseCard(Lib.Ref);
    IdentifyCard();
    end.Closed = true;
    end.After = Identified;
    // A reader may acknowledge a write it never made, and a trailer may take a key but not
    // its access bits: only the card read back counts.
    if (outcome.Result == JobResult::Done && job_.Wrote &&
        !((!job_.ReadBack || job_.ReadBack()) && TrailersReadBack()))
      outcome = {JobResult::Failed, "Ошибка записи", MsgKind::Error};
  }
  ExplainLostLink(end, outcome);
  // What a failed job left on a card it wrote to is unknown when the card could not be read
  // again (it left, the reader went silent, its sector no longer opened) or another took
  // its place: the card may bear all that was written.
  end.Unconfirmed = end.Wrote && outcome.Result == JobResult::Failed &&
                    (Lib.NoReaderInJob() || !end.Closed || end.After.Kind == 0 ||
                     end.After.Uid != end.Before.Uid);
  if (outcome.Result == JobResult::Done && job_.OnDone) job_.OnDone();
  // The check group must not go on showing a number just taken off the card.
  if (kind == JobKind::DeleteCard && outcome.Result == JobResult::Done && end.Before.HasNumber)
    ForgetCheckedCard();
  // Told before the operator is: a message box left open must not keep the register from
  // knowing what is on the card.
  finish(outcome);
  if (!outcome.Message.empty() && OutcomeBoxes)
    ShowMessage(outcome.Box, OutcomeDetails ? OutcomeReport(end) : outcome.Message);
}

void TMainWindow::ExplainLostLink(const JobEnd& end, JobOutcome& outcome) const {
  // A reader that stopped answering passes for a reader with no card in its field, and
  // its search afterwards for no reader at all: the operator is told which it was. A job
  // the card read back as done has been confirmed whatever the line did on the way.
  if (Lib.LinkFailures() != job_.LinkFailures && outcome.Result != JobResult::Done &&
      outcome.Result != JobResult::NothingToDo) {
    outcome = {end.Wrote ? JobResult::Failed : JobResult::Refused,
               std::string(ReaderSilentText) + ": " +
                   (end.Wrote ? CardLeftUncheckedText : CardLeftUntouchedText),
               MsgKind::Error};
    return;
  }
  // With no reader every card looks unknown: the operator is told what is really missing.
  if (Lib.NoReaderInJob()) {
    outcome = {end.Wrote ? JobResult::Failed : JobResult::Refused, ReaderMissingText,
               MsgKind::Error};
    return;
  }
  // A job that went well, or that the operator ended (Cancel), needs no more words.
  if (outcome.Result == JobResult::Done || outcome.Result == JobResult::NothingToDo ||
      outcome.Message.empty())
    return;
  // Identified at the start, gone at the end: the card was taken away during the job.
  if (end.Before.Uid.empty() || !end.Closed || !end.After.Uid.empty()) return;
  outcome.Message += std::string("\n") + CardLeftText + ": " +
                     (end.Wrote ? CardLeftUncheckedText : CardLeftUntouchedText);
  outcome.Box = MsgKind::Error;
}

bool TMainWindow::WritingKeyAllowed(JobOutcome& refusal) {
  // The lenient parse lets a typo through as some six bytes; a card locked with them could
  // not be issued again by anyone who does not know the typo.
  if (!KeyBoxIsExact()) {
    refusal = {JobResult::Refused, KeyLengthMessage, MsgKind::Error};
    return false;
  }
  // Such a work card would open with the installation key and pass for a service card.
  const Key6& systemKey = Lib.Keys[SlotSystemKeyA].Key;
  if (KeyIsSet(Installation.Programming) && systemKey == Installation.Programming) {
    refusal = {JobResult::Refused,
               "Ключ Системы совпадает с ключом программирования! Такие карты считыватели "
               "примут за карту программирования.",
               MsgKind::Error};
    return false;
  }
  if (KeyIsSet(Installation.D) && systemKey == Installation.D) {
    refusal = {JobResult::Refused,
               "Ключ Системы совпадает с ключом D! Такие карты считыватели примут за карту D.",
               MsgKind::Error};
    return false;
  }
  return true;
}

bool TMainWindow::MayWrite() {
  if (!job_.Running || job_.Wrote) return !job_.Held;
  if (job_.Held) return false;
  if (Observer) {
    JobStart start;
    start.Kind = job_.Kind;
    start.Before = job_.Before;
    start.Number = job_.Number;
    if (job_.Kind == JobKind::CreateWorkCard) start.Holder = CardHolder;
    std::string reason;
    if (!Observer->AboutToWrite(start, reason)) {
      job_.Held = true;
      job_.HeldReason = reason;
      return false;
    }
    if (job_.Kind == JobKind::CreateWorkCard && job_.Number.Present) {
      if (const std::optional<int64_t> code = Observer->CodeToWrite()) {
        CSpinEdit4.SetValue(*code);
        job_.Number = PlanWorkCardNumber();
      }
    }
  }
  // Counted before it is sent: a command that fails on the way may still have reached the card.
  job_.Wrote = true;
  return true;
}

uint8_t TMainWindow::JobWriteBlock(uint8_t block) {
  if (!MayWrite()) return ResultWriteHeld;
  return Lib.WriteBlock(Lib.Ref, block);
}

uint8_t TMainWindow::JobWriteNumberBlock(PlannedNumber& plan) {
  // The observer may set the code when it is told of the write: the block is made after.
  if (!MayWrite()) return ResultWriteHeld;
  plan = PlanWorkCardNumber();
  std::memcpy(BlockImage(), plan.Block.data(), plan.Block.size());
  return Lib.WriteBlock(Lib.Ref, FirstDataBlock(Config.WorkSector));
}

uint8_t TMainWindow::WriteTrailerKeys(uint8_t sector, const Key6& keyA, uint8_t generalPurpose,
                                      const Key6& keyB) {
  // Form 0 refuses a zero key A without sending anything: no write to announce.
  if (!KeyIsSet(keyA)) return ResultKeyMissing;
  if (!MayWrite()) return ResultWriteHeld;
  uint8_t* image = BlockImage();
  std::memset(image, 0, 16);
  std::memcpy(image, keyA.data(), 6);
  image[9] = generalPurpose;
  std::memcpy(image + 10, keyB.data(), 6);
  const uint8_t result = Lib.WriteTrailer(Lib.Ref, sector, 0);
  if (result == 0) {
    std::array<uint8_t, 4> access{};
    std::memcpy(access.data(), image + 6, access.size());
    job_.Trailers.emplace_back(sector, access);
  }
  return result;
}

void TMainWindow::ExpectReadBack(std::function<bool()> check) { job_.ReadBack = std::move(check); }

// The card cannot tell two slots holding the same bytes apart (a system key typed as
// FF.FF.FF.FF.FF.FF opens what the transport key does, and is tried first): the key that
// opened the block counts, not the slot it was tried from.
bool TMainWindow::ReadBackBlock4(const Block16& expected, uint8_t slot) const {
  return reads_.Block4Read && Lib.Keys[reads_.Block4Slot].Key == Lib.Keys[slot].Key &&
         reads_.Block4 == expected;
}

bool TMainWindow::ReadBackWorkBlock(const Block16& expected, uint8_t slot) const {
  return reads_.WorkRead && Lib.Keys[reads_.WorkSlot].Key == Lib.Keys[slot].Key &&
         reads_.Work == expected;
}

bool TMainWindow::ReadBackBlock(uint8_t block, const Block16& expected) {
  bool opened = false;
  return ReadOpenedBlock(block, opened) == 0 &&
         std::memcmp(Lib.Reply, expected.data(), expected.size()) == 0;
}

bool TMainWindow::TrailersReadBack() {
  for (const auto& [sector, access] : job_.Trailers) {
    bool opened = false;
    if (ReadOpenedBlock(TrailerBlock(sector), opened) != 0 ||
        std::memcmp(Lib.Reply + 6, access.data(), access.size()) != 0)
      return false;
  }
  return true;
}

}  // namespace tarvik
