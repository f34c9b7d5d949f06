#pragma once
// The issued-cards register as the window's logic and the command line see it: plain C++,
// no Qt and no database. A job that writes a card begins a record before the card is
// touched and completes it afterwards; a create asks first whether its number block is
// already out on a card. Every call that fails returns a text naming the register (never
// its password), fit to show to the operator as it is.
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
}  // namespace register_job

// The outcome text of a job that went through.
inline constexpr std::string_view RegisterOutcomeOk = "OK";
// What a record that was begun and never completed shows as its outcome.
inline constexpr std::string_view RegisterIncomplete = "не завершено";

// A card as identified: its kind as the status bar names it and, for a work card, the
// number read from it. Never a key.
struct RegisterCard {
  std::string Kind;
  bool HasNumber = false;
  int64_t Facility = 0;
  int64_t Code = 0;
  std::string Mask;     // the check group's mask text
  std::string Number;   // the check group's number text
  int WorkSector = -1;  // -1: not known
};

// The number a create is about to write, and its number block (16 bytes as 32 hex digits),
// by which the register tells whether the same number is already out on a card.
struct RegisterNumber {
  int64_t Facility = 0;
  int64_t Code = 0;
  std::string Mask;
  std::string Number;
  std::string Block;
};

struct RegisterBegin {
  std::string_view Job;
  std::string Uid;  // hex, as identified
  RegisterCard Before;
  // For a create: the number to be written. For a delete: the number withdrawn, which frees it.
  std::optional<RegisterNumber> Number;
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

struct RegisterRecord {
  int64_t Id = 0;
  std::string TimeUtc;
  std::string Station;
  std::string User;
  std::string Job;
  std::string Uid;
  std::optional<RegisterNumber> Number;
  RegisterCard Before;
  RegisterCard After;
  bool Completed = false;
  std::string Outcome;  // "OK", the message shown, or "не завершено"
  std::string Version;
};

struct RegisterFilter {
  std::string Number;  // the number text, exactly
  std::string Uid;     // hex, any case
  std::string Since;   // records at or after this UTC date or time ("2026-12-15")
  std::string Text;    // any field containing it, any case (the window's filter field)
};

class CardRegister {
 public:
  using NumberMaker = std::function<RegisterResult<RegisterNumber>(int64_t code)>;

  virtual ~CardRegister() = default;

  // Where the records go, for the operator (a URI without its password, or a file path).
  virtual std::string Where() const = 0;
  // False for the "none" register, which keeps nothing.
  virtual bool Keeps() const { return true; }

  // Writes the record of a job about to touch the card. Nothing may be written to the card
  // without the id this returns.
  virtual RegisterResult<RegisterStarted> Begin(const RegisterBegin& record) = 0;
  // For a create with the next free code: takes one past the highest code on record for
  // `facility` (0 when none) and begins the record with it, in one step that two desks
  // cannot interleave. `number` makes the number and its block from the code, or refuses
  // it (a code the number format cannot hold) with the text to show.
  virtual RegisterResult<RegisterStarted> BeginNextCode(RegisterBegin record, int64_t facility,
                                                        const NumberMaker& number) = 0;
  // One past the highest code on record for `facility` (0 when none), reserving nothing:
  // what the window offers beside "Код". Only BeginNextCode keeps it from another desk.
  virtual RegisterResult<int64_t> NextCode(int64_t facility) = 0;
  // The one change a record ever sees: its outcome ("OK" or the message shown) and the card
  // as identified after the job. Empty on success, the error text otherwise.
  virtual std::string Complete(int64_t id, std::string_view outcome, const RegisterCard& after) = 0;

  // Whether a number block is on record as issued and not withdrawn since.
  virtual RegisterResult<std::optional<RegisterIssue>> FindIssued(std::string_view block) = 0;
  // The records matching `filter`, newest first.
  virtual RegisterResult<std::vector<RegisterRecord>> List(const RegisterFilter& filter) = 0;
};

// The register that keeps nothing: every job goes as it did before there was a register.
class NoRegister final : public CardRegister {
 public:
  std::string Where() const override { return "none"; }
  bool Keeps() const override { return false; }
  RegisterResult<RegisterStarted> Begin(const RegisterBegin& record) override {
    return {RegisterStarted{0, record.Number.value_or(RegisterNumber{})}, {}};
  }
  RegisterResult<RegisterStarted> BeginNextCode(RegisterBegin, int64_t,
                                                const NumberMaker&) override {
    return {std::nullopt, "Журнал карт не ведётся: следующий код неизвестен"};
  }
  RegisterResult<int64_t> NextCode(int64_t) override {
    return {std::nullopt, "Журнал карт не ведётся: следующий код неизвестен"};
  }
  std::string Complete(int64_t, std::string_view, const RegisterCard&) override { return {}; }
  RegisterResult<std::optional<RegisterIssue>> FindIssued(std::string_view) override {
    return {std::optional<RegisterIssue>{}, {}};
  }
  RegisterResult<std::vector<RegisterRecord>> List(const RegisterFilter&) override {
    return {std::vector<RegisterRecord>{}, {}};
  }
};

}  // namespace tarvik
