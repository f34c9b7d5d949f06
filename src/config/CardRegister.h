#pragma once
// The issued-cards register as the window's logic and the command line see it: plain C++,
// no Qt and no database. A job that writes a card begins a record before the card is
// touched and completes it afterwards; a create asks first whether its number block is
// already out on a card. A record whose outcome the job could not read back is settled
// later by a reading of the same card. Every call that fails returns a text naming the
// register (never its password), fit to show to the operator as it is.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// The jobs that write a card, as the register names them.
namespace register_job {
inline constexpr std::string_view Create = "create";
inline constexpr std::string_view Delete = "delete";
inline constexpr std::string_view ProgrammingCard = "program-card";
inline constexpr std::string_view InitCardNew = "init-card-new";
inline constexpr std::string_view InitCardSystem = "init-card-system";
inline constexpr std::string_view DCard = "d-card";
inline constexpr std::string_view WriteImage = "write-image";
}  // namespace register_job

// How a record's job ended, as the register keeps it: a code whose number never changes
// meaning (the queries go by it), with the message the operator was shown kept beside it.
enum class RecordResult : int {
  Incomplete = 0,   // begun and never completed: the card may have been written
  Done = 1,         // what the job set out to write is on the card, read back
  NothingToDo = 2,  // the job had nothing to write
  Refused = 3,      // nothing was written
  Failed = 4,       // a write failed, or the card read back is not what was written
  // A write was sent and the card could not be read back (it left the reader, or the
  // reader went silent); also a record an older program completed with a text this one
  // does not know. Taken as if the card may have been written: a create's number stays out,
  // a delete withdraws nothing, until a reading of the card settles it (Settle).
  Unconfirmed = 5,
};
// "incomplete", "done", "nothing-to-do", "refused", "failed", "unconfirmed".
const char* RecordResultName(RecordResult result);
// What the listings show: "не завершено" for a record never completed, "не подтверждено"
// for one not confirmed, what a reading of the card found for one it settled; otherwise
// the message when there is one, else "OK" for a job done, the result's name otherwise.
std::string RecordOutcomeText(RecordResult result, std::string_view message, bool settled = false);

// The outcome text of a job that went through.
inline constexpr std::string_view RegisterOutcomeOk = "OK";
// What a record that was begun and never completed shows as its outcome.
inline constexpr std::string_view RegisterIncomplete = "не завершено";
// What a record whose job could not read the card back shows, until it is settled.
inline constexpr std::string_view RegisterUnconfirmed = "не подтверждено";
// What a settled record shows: the card read later holds what the job meant to write, or not.
inline constexpr std::string_view RegisterSettledDone = "подтверждено проверкой карты";
inline constexpr std::string_view RegisterSettledFailed = "не записано (проверка карты)";

// A card's kind as the register keeps it: what IdentifyCard answered (the key slot that
// opened the card), and a card that was not there at all.
namespace register_kind {
inline constexpr int NoCard = -1;      // nothing on the reader
inline constexpr int Unknown = 0;      // a card no allowed key opens where it was looked at
inline constexpr int SystemKey = 2;    // work card, or initialization card for system readers
inline constexpr int Transport = 4;    // clean card, or initialization card for new readers
inline constexpr int Programming = 5;  // programming card
inline constexpr int DCard = 6;        // sector 1 opens with the D key
}  // namespace register_kind

// A card as identified: its kind as the status bar names it and, for a work card, the
// number read from it. Never a key.
struct RegisterCard {
  std::string Kind;  // the status text, for display only
  bool HasNumber = false;
  int64_t Facility = 0;
  int64_t Code = 0;
  std::string Mask;     // the check group's mask text
  std::string Number;   // the check group's number text
  int WorkSector = -1;  // -1: not known
  std::optional<int> KindCode =
      std::nullopt;  // a register_kind value; none: not identified (or not known)
};

// The number a create is about to write, and its number block (16 bytes as 32 hex digits),
// by which the register tells whether the same number is already out on a card.
struct RegisterNumber {
  int64_t Facility = 0;
  int64_t Code = 0;
  std::string Mask;
  std::string Number;
  std::string Block;
  // The number as the controller receives it from the reader's output, for the server that
  // enrols the card: the value in decimal and in hex ("786777", "0x0C0159"). Empty when not
  // known (records of older programs).
  std::string ControllerDecimal;
  std::string ControllerHex;
  // The number block code 0 gets under the same settings (facility, mask, interface width):
  // numbers of one series differ by their code alone. Empty when not known.
  std::string Series;
};

// The numbers a create's settings make, code by code, for the next free code: settings
// typed differently that give the same blocks (facility 5 and 261 where the interface keeps
// eight bits of it) are one series.
struct RegisterSeries {
  int64_t Facility = 0;  // as entered: records of older programs, which kept no series, by it
  std::string Block;     // RegisterNumber::Series of the numbers it makes
};

// What a reading of a card found where a create writes its number: the number block there,
// or none. Only a reading that opened that sector is one (a clean card, a work card, a
// service card), never a card that was not there or that no key opened.
struct RegisterSighting {
  std::string Uid;
  int WorkSector = -1;
  std::string Block;  // hex; empty: the card bears no number there
};

// Whose card it is, as the access-control server knows the person. Every field optional.
struct RegisterHolder {
  std::string Name;
  std::string Department;
  std::string PersonnelNo;
  std::string Note;
  bool Empty() const {
    return Name.empty() && Department.empty() && PersonnelNo.empty() && Note.empty();
  }
};

struct RegisterBegin {
  std::string_view Job;
  std::string Uid;  // hex, as identified
  RegisterCard Before;
  // For a create: the number to be written. For a delete: the number withdrawn, which frees it.
  std::optional<RegisterNumber> Number;
  RegisterHolder Holder;
};

// Either a value or the error text.
template <class T>
struct RegisterResult {
  std::optional<T> Value;
  std::string Error;
  explicit operator bool() const { return Value.has_value(); }
};

struct RegisterStarted {
  int64_t Id = 0;
  RegisterNumber Number;  // as reserved (the code chosen by BeginNextCode)
};

// The last issue of a number block still out on a card.
struct RegisterIssue {
  std::string Uid;
  std::string TimeUtc;  // ISO 8601, "2026-12-15T10:22:05.123Z"
  std::string Station;
};

// A person's card still out: the last create recorded for them whose number has not been
// withdrawn since.
struct RegisterHolderCard {
  std::string Uid;
  std::string Number;
  std::string TimeUtc;
  std::string Station;
};

struct RegisterRecord {
  int64_t Id = 0;
  std::string TimeUtc;
  std::string Station;
  std::string User;
  std::string Job;
  std::string Uid;
  std::optional<RegisterNumber> Number;
  RegisterHolder Holder;
  RegisterCard Before;
  RegisterCard After;
  bool Completed = false;  // Result is not Incomplete
  RecordResult Result = RecordResult::Incomplete;
  std::string Message;     // the message shown, empty when none
  std::string Outcome;     // as the listings show it: RecordOutcomeText(Result, Message, …)
  std::string SettledUtc;  // when a reading of the card settled an unconfirmed outcome
  std::string Version;
};

struct RegisterFilter {
  std::string Number;  // the number text, exactly
  std::string Uid;     // hex, any case
  std::string Since;   // records at or after this UTC date or time ("2026-12-15")
  std::string Text;    // any field containing it, any case (the window's filter field)
  std::string Holder;  // the holder's name, department or personnel number containing it
  // When UpToId is not 0, only the records from the one after AfterId up to UpToId, by the
  // order they were begun in: a long count taken a part at a time.
  int64_t AfterId = 0;
  int64_t UpToId = 0;
};

// The columns the records can be put in order by, as the journal page shows them.
enum class RegisterColumn { Time, Station, User, Job, Uid, Number, Holder, Result };

// Time is the order the records were begun in; the others go by the column's text (a record
// without a number or a holder first), then by that order. "Результат" goes by the result's
// code, then its message.
struct RegisterOrder {
  RegisterColumn Column = RegisterColumn::Time;
  bool Ascending = false;  // newest first
};

// Part of the records: those `Filter` keeps, in `Order`, from the `Offset`th on, `Limit` of
// them (-1: to the end).
struct RegisterQuery {
  RegisterFilter Filter;
  RegisterOrder Order;
  int64_t Offset = 0;
  int64_t Limit = -1;
  // The register's file is checked whole first, so that a damaged one fails before any of
  // its records is given (a listing or an export, which would otherwise stop half way).
  bool CheckFirst = false;
};

// Given each record in turn; false ends the reading there. It may take the record's texts.
// It must not call the register.
using RecordVisitor = std::function<bool(RegisterRecord&)>;

class CardRegister {
 public:
  using NumberMaker = std::function<RegisterResult<RegisterNumber>(int64_t code)>;

  virtual ~CardRegister() = default;

  // Asked between the attempts of a wait for another desk's lock: true ends the wait (Ctrl-C,
  // "Остановить"), and the call fails as when the lock is not had in time.
  virtual void StopWaitingWhen(std::function<bool()> stopped) { (void)stopped; }

  // Where the records go, for the operator (a URI without its password, or a file path).
  virtual std::string Where() const = 0;
  // False for the "none" register, which keeps nothing.
  virtual bool Keeps() const { return true; }

  // Writes the record of a job about to touch the card. Nothing may be written to the card
  // without the id this returns.
  virtual RegisterResult<RegisterStarted> Begin(const RegisterBegin& record) = 0;
  // For a create with the next free code: takes one past the highest code on record for
  // `series` (0 when none), passing over codes whose number block is out on a card, and
  // begins the record with it, in one step that two desks cannot interleave. `number`
  // makes the number and its block from the code, or refuses it (a code the number format
  // cannot hold) with the text to show.
  virtual RegisterResult<RegisterStarted> BeginNextCode(RegisterBegin record,
                                                        const RegisterSeries& series,
                                                        const NumberMaker& number) = 0;
  // The code BeginNextCode would take now, reserving nothing: what the window offers beside
  // "Код" (a code `number` refuses comes back as it is). Only BeginNextCode keeps it from
  // another desk.
  virtual RegisterResult<int64_t> NextCode(const RegisterSeries& series,
                                           const NumberMaker& number) = 0;
  // How the job ended, the message the operator was shown (empty when none) and the card as
  // identified after the job: the one change a record sees, but for Settle. Empty on
  // success, the error text otherwise.
  virtual std::string Complete(int64_t id, RecordResult result, std::string_view message,
                               const RegisterCard& after) = 0;
  // Settles the unconfirmed creates and deletes of the card `seen` read, made in the sector
  // it read: a create whose number the card bears is done, one whose number it does not
  // bear failed; a delete the other way round. Returns how many records it settled.
  virtual RegisterResult<int> Settle(const RegisterSighting& seen) = 0;

  // Whether a number block is out: the last create of it, that may have put it on a card
  // which no delete that went through has taken it off since. Each card counts on its own
  // (by UID): withdrawing one card leaves the number out on another that bears it too.
  virtual RegisterResult<std::optional<RegisterIssue>> FindIssued(std::string_view block) = 0;
  // The records matching `filter`, newest first.
  virtual RegisterResult<std::vector<RegisterRecord>> List(const RegisterFilter& filter) = 0;
  // The records `query` asks for, one at a time, none held once `visit` has had it. Empty on
  // success, the error text otherwise.
  virtual std::string ForEach(const RegisterQuery& query, const RecordVisitor& visit);
  // How many records `filter` keeps.
  virtual RegisterResult<int64_t> Count(const RegisterFilter& filter);
  // The holder on the create record of a card still out with `block`, card `uid` first
  // when it is one of them (or, with no block, the card `uid`); empty when none is on record.
  virtual RegisterResult<RegisterHolder> IssuedHolder(std::string_view block,
                                                      std::string_view uid) = 0;
  // Whether `holder` has a card out: a create of the same person (the same personnel number
  // when `holder` has one, else the same name) whose number no delete of that card has
  // withdrawn since.
  virtual RegisterResult<std::optional<RegisterHolderCard>> FindHolderCard(
      const RegisterHolder& holder) = 0;
};

// The register that keeps nothing: every job goes as it did before there was a register.
class NoRegister final : public CardRegister {
 public:
  std::string Where() const override { return "none"; }
  bool Keeps() const override { return false; }
  RegisterResult<RegisterStarted> Begin(const RegisterBegin& record) override {
    return {RegisterStarted{0, record.Number.value_or(RegisterNumber{})}, {}};
  }
  RegisterResult<RegisterStarted> BeginNextCode(RegisterBegin, const RegisterSeries&,
                                                const NumberMaker&) override {
    return {std::nullopt, "Журнал карт не ведётся: следующий код неизвестен"};
  }
  RegisterResult<int64_t> NextCode(const RegisterSeries&, const NumberMaker&) override {
    return {std::nullopt, "Журнал карт не ведётся: следующий код неизвестен"};
  }
  std::string Complete(int64_t, RecordResult, std::string_view, const RegisterCard&) override {
    return {};
  }
  RegisterResult<int> Settle(const RegisterSighting&) override { return {0, {}}; }
  RegisterResult<std::optional<RegisterIssue>> FindIssued(std::string_view) override {
    return {std::optional<RegisterIssue>{}, {}};
  }
  RegisterResult<std::vector<RegisterRecord>> List(const RegisterFilter&) override {
    return {std::vector<RegisterRecord>{}, {}};
  }
  RegisterResult<RegisterHolder> IssuedHolder(std::string_view, std::string_view) override {
    return {RegisterHolder{}, {}};
  }
  RegisterResult<std::optional<RegisterHolderCard>> FindHolderCard(const RegisterHolder&) override {
    return {std::optional<RegisterHolderCard>{}, {}};
  }
};

}  // namespace tarvik
