#pragma once
// The register in a database through Qt SQL: a SQLite file on the desk, or one PostgreSQL
// that several desks share. The connection is opened on first use and dropped after any
// failure, so a register that comes back is used again without a restart.
#include <QtContainerFwd>
#include <memory>
#include <string>

#include "config/CardRegister.h"
#include "journal/Location.h"
#include "journal/RegisterWait.h"

class QSqlError;
class QString;

namespace tarvik::journal {

// The schema this program writes; older ones are brought up to it on open.
inline constexpr int SchemaVersion = 6;
// The oldest schema a register opened to be read only (which nothing may bring up to date)
// is still read in.
inline constexpr int ReadableSchema = 5;

class SqlRegister final : public CardRegister {
 public:
  explicit SqlRegister(Location where);
  ~SqlRegister() override;
  SqlRegister(const SqlRegister&) = delete;
  SqlRegister& operator=(const SqlRegister&) = delete;

  std::string Where() const override { return where_.Shown; }
  RegisterResult<RegisterStarted> Begin(const RegisterBegin& record) override;
  RegisterResult<RegisterStarted> BeginNextCode(RegisterBegin record, const RegisterSeries& series,
                                                const NumberMaker& number) override;
  RegisterResult<int64_t> NextCode(const RegisterSeries& series,
                                   const NumberMaker& number) override;
  std::string Complete(int64_t id, RecordResult result, std::string_view message,
                       const RegisterCard& after) override;
  RegisterResult<int> Settle(const RegisterSighting& seen) override;
  RegisterResult<std::optional<RegisterIssue>> FindIssued(std::string_view block) override;
  RegisterResult<std::vector<RegisterRecord>> List(const RegisterFilter& filter) override;
  std::string ForEach(const RegisterQuery& query, const RecordVisitor& visit) override;
  RegisterResult<int64_t> Count(const RegisterFilter& filter) override;
  RegisterResult<RegisterHolder> IssuedHolder(std::string_view block,
                                              std::string_view uid) override;
  RegisterResult<std::optional<RegisterHolderCard>> FindHolderCard(
      const RegisterHolder& holder) override;

  void StopWaitingWhen(std::function<bool()> stopped) override { stopped_ = std::move(stopped); }

  // Opens the register now (creating or migrating its schema): empty, or the error text. A
  // SQLite file this account may not write, or a register of a newer schema, is opened to be
  // read only: the calls that write then refuse.
  std::string Open();

  // How long a write waits for another desk's lock (set before the first call).
  WaitLimits Wait;

  // Who writes the records: set once from the machine and the login.
  std::string Station;
  std::string User;
  std::string Version;

 private:
  struct Db;
  std::string Fail(const std::string& what);
  // The operator's words for a driver's error: busy, a full disk, a damaged register, or
  // the error itself.
  std::string Fail(const QSqlError& error);
  // The words for a damaged register, with what SQLite's check of the file found.
  std::string Damaged(const std::string& words);
  // SQLite's quick check of the whole file: empty, or the damage told.
  std::string CheckWhole();
  // Keeps the folded texts the filters look in up to date for the records `where` picks.
  QSqlError KeepSearch(const QString& where, const QVariantList& values);
  std::string OpenFor(bool writing);
  QSqlError Migrate();
  std::string ReadVersion();
  // Each attempt of a wait for a lock lasts a step (on), a statement's wait the whole limit
  // (off). The driver's error when it refuses.
  QSqlError StepWaits(bool on);
  std::string OpenForWriting();
  RegisterResult<int64_t> HighestCodePlusOne(const RegisterSeries& series);
  // From one past the highest code of `series`, the first code whose block is not out.
  RegisterResult<int64_t> FreeCode(const RegisterSeries& series, const NumberMaker& number);
  // FindIssued on the open connection, inside a transaction or not.
  RegisterResult<std::optional<RegisterIssue>> Issued(std::string_view block);
  // Empty with `error` set when the driver refuses it.
  std::optional<RegisterStarted> Insert(const RegisterBegin& record, const RegisterNumber* number,
                                        QSqlError& error);

  Location where_;
  std::unique_ptr<Db> db_;
  std::function<bool()> stopped_;
};

// The register `TARVIK_JOURNAL` names (a NoRegister for "none"). For a value that cannot be
// understood, a NoRegister is not returned: `error` says what is wrong, and the caller must
// not write cards.
std::unique_ptr<CardRegister> OpenRegisterFromEnvironment(std::string& error);

// This machine's name and the operator's login name, as records carry them.
std::string StationName();
std::string LoginName();

}  // namespace tarvik::journal
