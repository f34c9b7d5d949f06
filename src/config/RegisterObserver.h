#pragma once
// The issued-cards register on the card jobs' two points: a record is begun right before a
// job's first write (when it cannot be, nothing is written and the job says why) and
// completed once the card has been read back. A create is asked about first when its
// number is already out on a card, and may take the facility's next free code instead of
// the one entered. What a check or a delete reads of a card settles the records of jobs
// that could not read that card back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/CardJob.h"
#include "config/CardRegister.h"

namespace tarvik {

class TMainWindow;

class RegisterObserver final : public JobObserver {
 public:
  // Asked before a create writes a number already out on a card; true issues it again.
  using Question = std::function<bool(const std::string& text)>;

  // `reg` null: no register could be opened, for the reason `openError`, and every job that
  // writes is refused with it.
  RegisterObserver(CardRegister* reg, std::string openError, TMainWindow& window,
                   Question askDuplicate);

  // Another register from now on (the operator chose one): as the constructor's arguments.
  void Use(CardRegister* reg, std::string openError) {
    reg_ = reg;
    openError_ = std::move(openError);
  }

  // The register in use; null when none could be opened.
  CardRegister* Register() const { return reg_; }

  // Every create takes the next free code of its facility, reserved with its record.
  bool NextCode = false;

  bool AboutToWrite(const JobStart& start, std::string& reason) override;
  std::optional<int64_t> CodeToWrite() override { return code_; }
  void Finished(const JobEnd& end) override;
  void CardChecked(const IdentifiedCard& card) override;

 private:
  bool Started(const RegisterResult<RegisterStarted>& started, std::string& reason);
  // Settles the unconfirmed records of `card` by what its identification read; the operator
  // is warned when the register cannot be written.
  void Settle(const IdentifiedCard& card);

  CardRegister* reg_;
  std::string openError_;
  TMainWindow& window_;
  Question ask_;
  std::optional<int64_t> record_;  // the record of the job in progress
  std::optional<int64_t> code_;    // the code BeginNextCode chose
};

// The card as an identification found it, as the register keeps it.
RegisterCard RegisterCardOf(const IdentifiedCard& card);

// How the register keeps a job's result.
RecordResult RecordResultOf(JobResult result);

// What an identification tells the register of the number on a card: none when it did not
// read the work sector (no card, no key opened it, a service card).
std::optional<RegisterSighting> SightingOf(const IdentifiedCard& card);

// The question before a create issues `number` again.
std::string DuplicateQuestion(const std::string& number, const RegisterIssue& issue);

// An ISO 8601 UTC time ("2026-12-15T10:22:05.123Z") as this machine's local time,
// "15.12.2026 10:22"; a text that is not such a time comes back as it is.
std::string LocalTimeText(const std::string& isoUtc);

}  // namespace tarvik
