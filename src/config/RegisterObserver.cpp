#include "config/RegisterObserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "config/MainWindow.h"
#include "config/RegisterFacts.h"

namespace tarvik {

RegisterCard RegisterCardOf(const IdentifiedCard& card) {
  RegisterCard c;
  c.Kind = card.Status;
  // IdentifyCard answers 0 both for no card and for one it cannot open; only a card that
  // was there has a UID.
  c.KindCode = card.Kind == 0 && card.Uid.empty() ? register_kind::NoCard : int{card.Kind};
  c.WorkSector = card.WorkSector;
  c.HasNumber = card.HasNumber;
  if (card.HasNumber) {
    c.Facility = card.Facility;
    c.Code = card.Code;
    c.Mask = card.MaskText;
    c.Number = card.NumberText;
  }
  return c;
}

RecordResult RecordResultOf(JobResult result) {
  switch (result) {
    case JobResult::Done:
      return RecordResult::Done;
    case JobResult::NothingToDo:
      return RecordResult::NothingToDo;
    case JobResult::Refused:
      return RecordResult::Refused;
    case JobResult::Failed:
      return RecordResult::Failed;
  }
  return RecordResult::Unconfirmed;
}

std::string LocalTimeText(const std::string& isoUtc) {
  std::tm utc{};
  if (std::sscanf(isoUtc.c_str(), "%4d-%2d-%2dT%2d:%2d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                  &utc.tm_hour, &utc.tm_min) != 5)
    return isoUtc;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
#ifdef _WIN32
  const std::time_t t = _mkgmtime(&utc);
  std::tm local{};
  if (t == -1 || localtime_s(&local, &t) != 0) return isoUtc;
#else
  const std::time_t t = timegm(&utc);
  std::tm local{};
  if (t == -1 || localtime_r(&t, &local) == nullptr) return isoUtc;
#endif
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

std::string DuplicateQuestion(const std::string& number, const RegisterIssue& issue) {
  return "Номер " + number + " уже выпущен: карта " + issue.Uid + ", " +
         LocalTimeText(issue.TimeUtc) + ", станция " + issue.Station +
         ". Выпустить ещё одну карту с этим номером?";
}

RegisterObserver::RegisterObserver(CardRegister* reg, std::string openError, TMainWindow& window,
                                   Question askDuplicate)
    : reg_(reg), openError_(std::move(openError)), window_(window), ask_(std::move(askDuplicate)) {}

bool RegisterObserver::Started(const RegisterResult<RegisterStarted>& started,
                               std::string& reason) {
  if (!started) {
    reason = started.Error;
    return false;
  }
  record_ = started.Value->Id;
#if defined(TARVIK_TEST_HOOKS) && defined(SIGKILL)
  // Test hook: the program dies between its record and the card's first write, as in a
  // power cut, so that the tests can see the record left incomplete.
  if (const char* hook = std::getenv("TARVIK_TEST_KILL_AFTER_BEGIN"); hook && *hook == '1')
    std::raise(SIGKILL);
#endif
  return true;
}

bool RegisterObserver::AboutToWrite(const JobStart& start, std::string& reason) {
  record_.reset();
  code_.reset();
  if (reg_ == nullptr) {
    reason = openError_;
    return false;
  }
  RegisterBegin record;
  record.Job = JobKindName(start.Kind);
  record.Uid = start.Before.Uid;
  record.Before = RegisterCardOf(start.Before);

  record.Holder = start.Holder;

  if (start.Kind == JobKind::CreateWorkCard && start.Number.Present) {
    if (NextCode) {
      const auto made = [this](int64_t code) { return NextCodeNumber(window_, code); };
      const RegisterResult<RegisterStarted> started =
          reg_->BeginNextCode(record, SeriesOf(start.Number), made);
      if (started) code_ = started.Value->Number.Code;
      return Started(started, reason);
    }
    record.Number = RegisterNumberOf(start.Number);
    const RegisterResult<std::optional<RegisterIssue>> issued =
        reg_->FindIssued(record.Number->Block);
    if (!issued) {
      reason = issued.Error;
      return false;
    }
    if (*issued.Value && !ask_(DuplicateQuestion(record.Number->Number, **issued.Value))) {
      reason.clear();  // the operator said no: nothing more to tell
      return false;
    }
  } else if (start.Kind == JobKind::DeleteCard && start.Before.HasNumber) {
    // The number the card is withdrawn with is free again once the delete has gone through.
    record.Number =
        RegisterNumber{start.Before.Facility, start.Before.Code, start.Before.MaskText,
                       start.Before.NumberText, BlockHex(start.Before.NumberBlock.data())};
    if (start.Before.Controller) {
      record.Number->ControllerDecimal = start.Before.Controller->Decimal;
      record.Number->ControllerHex = start.Before.Controller->Hex;
    }
  }
  if (start.Kind == JobKind::DeleteCard) {
    // The withdrawn card's record names whose card it was.
    const RegisterResult<RegisterHolder> holder =
        reg_->IssuedHolder(record.Number ? record.Number->Block : std::string(), record.Uid);
    if (!holder) {
      reason = holder.Error;
      return false;
    }
    record.Holder = *holder.Value;
  }
  return Started(reg_->Begin(record), reason);
}

void RegisterObserver::Finished(const JobEnd& end) {
  // A delete read the card before it wrote anything: what its sector held then settles
  // what earlier jobs on the card could not confirm.
  if (end.Kind == JobKind::DeleteCard) Settle(end.Before);
  if (!record_) return;
  const int64_t id = *record_;
  record_.reset();
  const JobOutcome& o = end.Outcome;
  const RegisterCard after = end.Closed ? RegisterCardOf(end.After) : RegisterCard{};
  const RecordResult result =
      end.Unconfirmed ? RecordResult::Unconfirmed : RecordResultOf(o.Result);
  // The card is as it is by now: the operator is told, and the record shows "не завершено".
  if (const std::string error = reg_->Complete(id, result, o.Message, after); !error.empty())
    window_.ShowMessage(form::MsgKind::Warning,
                        "Запись журнала карт осталась незавершённой: " + error);
}

void RegisterObserver::CardChecked(const IdentifiedCard& card) { Settle(card); }

void RegisterObserver::Settle(const IdentifiedCard& card) {
  // Without a register the jobs that write say why; a reading has nothing to keep.
  const std::optional<RegisterSighting> seen = SightingOf(card);
  if (reg_ == nullptr || !seen) return;
  if (const std::string error = reg_->Settle(*seen).Error; !error.empty())
    window_.ShowMessage(form::MsgKind::Warning,
                        "Что показала карта, в журнал карт не внесено: " + error);
}

std::optional<RegisterSighting> SightingOf(const IdentifiedCard& card) {
  // Only these two kinds come from a reading of the work sector itself.
  if (card.Uid.empty() || (card.Kind != SlotSystemKeyA && card.Kind != SlotTransport))
    return std::nullopt;
  return RegisterSighting{card.Uid, card.WorkSector,
                          card.HasNumber ? BlockHex(card.NumberBlock.data()) : std::string()};
}

}  // namespace tarvik
