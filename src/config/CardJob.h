#pragma once
// The card jobs that write, seen from outside the window: what a job is, how it ended, and
// the two points where someone else (the issued-cards register) may look on: right before
// the first write command goes to the reader, and once the card has been identified again.
// Plain C++: the window's logic, the command line and the register all use it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/CardRegister.h"
#include "form/Operator.h"
#include "workcard/ControllerNumber.h"

namespace tarvik {

enum class JobKind {
  CreateWorkCard,        // Button15: "Создать рабочую карту"
  DeleteCard,            // Button3: "Удалить карту из системы"
  ProgrammingCard,       // Button14: "Создать карту программирования"
  InitCardNewReader,     // Button9
  InitCardSystemReader,  // Button5
  DCard,                 // Button8
  WriteImage,            // tarvik write: a card image written back block by block
};
// "create", "delete", "program-card", "init-card-new", "init-card-system", "d-card",
// "write-image".
const char* JobKindName(JobKind kind);

enum class JobResult {
  Done,         // what the job set out to write is on the card, read back
  NothingToDo,  // the job had nothing to write (a number mode that writes none)
  Refused,      // the card, the key or the observer said no; nothing was written
  Failed,       // a write failed, or the card read back is not what was written
};
// "done", "nothing to do", "refused", "failed".
const char* JobResultName(JobResult result);

// What a job says when a search in it found no reader at all.
inline constexpr const char* ReaderMissingText = "Считыватель не найден";
// What a job says when the reader it had found stopped answering during it, with
// CardLeftUntouchedText or CardLeftUncheckedText after a colon.
inline constexpr const char* ReaderSilentText = "Считыватель перестал отвечать";
// A block whose sector opened could not be read, twice.
inline constexpr const char* ReadErrorText = "Ошибка чтения";
// The second line of a job's failure when the card it had identified has gone from the
// reader by the end of it, with what the job knows of the card's state.
inline constexpr const char* CardLeftText = "Карта убрана со считывателя";
inline constexpr const char* CardLeftUntouchedText = "ничего не записано";
inline constexpr const char* CardLeftUncheckedText = "запись не проверена";

struct JobOutcome {
  JobResult Result = JobResult::Done;
  std::string Message;  // the box the operator was shown; empty when none
  form::MsgKind Box = form::MsgKind::Information;
};

// The card as one identification found it.
struct IdentifiedCard {
  uint8_t Kind = 0;        // IdentifyCard's result: 0, 2, 4, 5 or 6 (the slot that opened it)
  std::string Uid;         // upper-case hex; empty when no card was selected
  uint8_t WorkSector = 0;  // the sector the identification looked at for a work card
  std::string Status;      // panel 1 as the identification left it
  // A block whose sector opened did not read, tried twice: the card's kind is not known
  // (Kind is 0), and a job must neither write it nor name it.
  bool ReadFailed = false;
  // A work card's number as the check group shows it; only when HasNumber.
  bool HasNumber = false;
  int64_t Facility = 0;
  int64_t Code = 0;
  std::string MaskText;
  std::string NumberText;
  std::array<uint8_t, 16> NumberBlock{};  // the block the number was read from
  // What the controller receives for it; none in the modes whose number is the UID.
  std::optional<workcard::ControllerNumber> Controller;
};

// The number block a create job is about to write.
struct PlannedNumber {
  bool Present = false;  // false when the number mode writes no number
  int64_t Facility = 0;  // as entered
  int64_t Code = 0;
  std::string MaskText;    // the eight mask bytes used, "%2.2X" with dots
  std::string NumberText;  // as the check group will show it, "012/00345"
  std::array<uint8_t, 16> Block{};
  std::optional<workcard::ControllerNumber> Controller;  // what the controller will receive
  // The block code 0 gets with the same facility, mask and interface: the plans of one
  // series differ by their code alone, however the facility was typed.
  std::array<uint8_t, 16> Series{};
};

struct JobStart {
  JobKind Kind = JobKind::CreateWorkCard;
  IdentifiedCard Before;
  PlannedNumber Number;   // create only
  RegisterHolder Holder;  // create only: whose card it is to be
};

struct JobEnd {
  JobKind Kind = JobKind::CreateWorkCard;
  IdentifiedCard Before;
  PlannedNumber Number;
  JobOutcome Outcome;
  bool Wrote = false;  // at least one write command was sent
  // It failed after a write was sent, and the card could not be read back to tell what it
  // holds: it left the reader, another took its place, or the reader went silent.
  bool Unconfirmed = false;
  bool Closed = false;   // the card was released and identified again
  IdentifiedCard After;  // valid when Closed
  // The creation group's code and counter once the job is over (a create that wrote a
  // number with the increment on has advanced both).
  int64_t NextCode = 0;
  int64_t Counter = 0;
};

// Set on the window; none means every write is allowed and nobody is told.
class JobObserver {
 public:
  virtual ~JobObserver() = default;
  // Called once per job, right before its first write command. False refuses the write
  // with `reason`: nothing is written and the job ends Refused with `reason` shown.
  // An empty `reason` ends the job silently (the operator answered Cancel to a question).
  virtual bool AboutToWrite(const JobStart& start, std::string& reason) = 0;
  // Asked for a create that writes a number, once AboutToWrite has agreed: a code to write
  // instead of the one entered (the register's next free code, reserved with its record).
  // The number block is made after this answer.
  virtual std::optional<int64_t> CodeToWrite() { return std::nullopt; }
  // Called at the end of every job that got past its settings, with the card identified
  // afresh (JobEnd::Closed), and also for a job refused before the reader was spoken to.
  virtual void Finished(const JobEnd& end) = 0;
  // Called after "Прочесть карту" identified the card on the reader.
  virtual void CardChecked(const IdentifiedCard&) {}
};

// A key text a writing job may use: one that ParseKeyText (config/KeysFile.h) takes. The key
// box's own list items pass; "11.22.33.44.55.6" does not.
bool KeyTextIsExact(const std::string& text);

}  // namespace tarvik
