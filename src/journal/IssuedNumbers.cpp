// The register's answers about numbers: which are out on a card, the next free code of a
// series, and the settling of outcomes a job could not confirm.
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

#include "journal/RegisterErrors.h"
#include "journal/SqlParts.h"
#include "journal/SqlRegister.h"

namespace tarvik::journal {
namespace {

// A create `c` that may have put its number on its card, and that no delete of the same card
// that went through has taken off since: that card may bear the number now. Each card counts
// on its own, so withdrawing one of two cards that bear a number leaves it out on the other.
const char* const LiveCreate =
    "c.job = ? AND c.result_code IN (?, ?, ?) AND c.number_block IS NOT NULL"
    " AND NOT EXISTS (SELECT 1 FROM card_records d WHERE d.job = ? AND d.result_code = ?"
    " AND d.number_block = c.number_block AND UPPER(d.uid) = UPPER(c.uid) AND d.id > c.id)";

// The values of LiveCreate, and of any test of a create that may have issued its number or
// a delete that went through (the same six, in the same order).
void BindLiveCreate(QSqlQuery& q) {
  q.addBindValue(Q(register_job::Create));
  for (RecordResult r : MayBeIssued) q.addBindValue(Code(r));
  q.addBindValue(Q(register_job::Delete));
  q.addBindValue(Code(RecordResult::Done));
}

}  // namespace

RegisterResult<RegisterStarted> SqlRegister::BeginNextCode(RegisterBegin record,
                                                           const RegisterSeries& series,
                                                           const NumberMaker& number) {
  if (std::string error = OpenForWriting(); !error.empty()) return {std::nullopt, error};
  QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
  QSqlQuery q(db);
  // The free code and the new record are one transaction that no other desk can run at the
  // same time: SQLite takes the write lock at BEGIN IMMEDIATE, PostgreSQL a table lock that
  // conflicts with itself (readers go on). Another desk may hold it: the lock is asked for a
  // step at a time (PostgreSQL's limit set for this transaction alone).
  if (QSqlError e = db_->Postgres ? QSqlError() : StepWaits(true); e.isValid())
    return {std::nullopt, Fail(e)};
  QSqlError error;
  const WaitEnd end = WaitForLock(
      Wait, stopped_, db_->Postgres,
      [&](QSqlError& e) {
        const bool locked =
            db_->Postgres
                ? q.exec("BEGIN") &&
                      q.exec(QString("SET LOCAL lock_timeout = %1").arg(Wait.Step.count())) &&
                      q.exec("LOCK TABLE card_records IN SHARE ROW EXCLUSIVE MODE")
                : q.exec("BEGIN IMMEDIATE");
        if (locked) return true;
        e = q.lastError();
        QSqlQuery(db).exec("ROLLBACK");
        return false;
      },
      error);
  if (QSqlError e = db_->Postgres ? QSqlError() : StepWaits(false); e.isValid()) {
    if (end == WaitEnd::Done) QSqlQuery(db).exec("ROLLBACK");
    return {std::nullopt, Fail(e)};
  }
  if (end != WaitEnd::Done) return {std::nullopt, Fail(error)};
  const RegisterResult<int64_t> code = FreeCode(series, number);
  if (!code) {
    QSqlQuery(db).exec("ROLLBACK");
    return {std::nullopt, Fail(code.Error)};
  }
  RegisterResult<RegisterNumber> made = number(*code.Value);
  if (!made) {
    QSqlQuery(db).exec("ROLLBACK");
    return {std::nullopt, made.Error};
  }
  const std::optional<RegisterStarted> started = Insert(record, &*made.Value, error);
  if (!started || !q.exec("COMMIT")) {
    if (started) error = q.lastError();
    QSqlQuery(db).exec("ROLLBACK");
    return {std::nullopt, Fail(error)};
  }
  return {started, {}};
}

RegisterResult<int64_t> SqlRegister::HighestCodePlusOne(const RegisterSeries& series) {
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  // Codes of creates that went through, or may have (incomplete, unconfirmed), stay taken.
  q.prepare(
      "SELECT MAX(code) FROM card_records WHERE job = ? AND result_code IN (?, ?, ?)"
      " AND (number_series = ? OR (number_series IS NULL AND facility = ?))");
  q.addBindValue(Q(register_job::Create));
  for (RecordResult r : MayBeIssued) q.addBindValue(Code(r));
  q.addBindValue(Q(series.Block).toUpper());
  q.addBindValue(static_cast<qint64>(series.Facility));
  if (!q.exec() || !q.next()) return {std::nullopt, S(q.lastError().text())};
  return {q.value(0).isNull() ? 0 : q.value(0).toLongLong() + 1, {}};
}

RegisterResult<int64_t> SqlRegister::FreeCode(const RegisterSeries& series,
                                              const NumberMaker& number) {
  RegisterResult<int64_t> next = HighestCodePlusOne(series);
  if (!next) return next;
  // Another series may have put the same block out (a mask that carries into the code):
  // the card would bear a number out on another card.
  for (int64_t code = *next.Value;; ++code) {
    const RegisterResult<RegisterNumber> made = number(code);
    if (!made) return {code, {}};  // refused: the caller says why
    const RegisterResult<std::optional<RegisterIssue>> out = Issued(made.Value->Block);
    if (!out) return {std::nullopt, out.Error};
    if (!*out.Value) return {code, {}};
  }
}

RegisterResult<int64_t> SqlRegister::NextCode(const RegisterSeries& series,
                                              const NumberMaker& number) {
  if (std::string error = Open(); !error.empty()) return {std::nullopt, error};
  RegisterResult<int64_t> next = FreeCode(series, number);
  if (!next) next.Error = Fail(next.Error);
  return next;
}

RegisterResult<std::optional<RegisterIssue>> SqlRegister::Issued(std::string_view block) {
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  q.prepare(
      QString("SELECT c.uid, c.time_utc, c.station FROM card_records c WHERE c.number_block = ?"
              " AND ") +
      LiveCreate + " ORDER BY c.id DESC LIMIT 1");
  q.addBindValue(Q(block).toUpper());
  BindLiveCreate(q);
  if (!q.exec()) return {std::nullopt, S(q.lastError().text())};
  std::optional<RegisterIssue> issue;
  if (q.next())
    issue =
        RegisterIssue{S(q.value(0).toString()), S(q.value(1).toString()), S(q.value(2).toString())};
  return {issue, {}};
}

RegisterResult<std::optional<RegisterIssue>> SqlRegister::FindIssued(std::string_view block) {
  if (std::string error = Open(); !error.empty()) return {std::nullopt, error};
  RegisterResult<std::optional<RegisterIssue>> issue = Issued(block);
  if (!issue) issue.Error = Fail(issue.Error);
  return issue;
}

RegisterResult<int> SqlRegister::Settle(const RegisterSighting& seen) {
  if (seen.Uid.empty() || seen.WorkSector < 0) return {0, {}};
  // A register that does not exist yet has nothing to settle: a check does not make one.
  if (!db_->Postgres && !db_->Ready && !QFileInfo::exists(Q(where_.Path))) return {0, {}};
  if (std::string error = Open(); !error.empty()) return {std::nullopt, error};
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  // Most cards have nothing to settle: a register open for reading only is no matter then.
  q.prepare("SELECT COUNT(*) FROM card_records WHERE result_code = ? AND UPPER(uid) = ?");
  q.addBindValue(Code(RecordResult::Unconfirmed));
  q.addBindValue(Q(seen.Uid).toUpper());
  if (!q.exec() || !q.next()) return {std::nullopt, Fail(q.lastError())};
  if (q.value(0).toLongLong() == 0) return {0, {}};
  if (std::string error = OpenForWriting(); !error.empty()) return {std::nullopt, error};
  const QString done = QString::number(static_cast<int>(RecordResult::Done));
  const QString failed = QString::number(static_cast<int>(RecordResult::Failed));
  int settled = 0;
  const QString now = NowUtc();
  // The card bears the record's number: a create put it there, a delete did not take it off.
  for (const bool bears : {true, false}) {
    q.prepare("UPDATE card_records SET settled_utc = ?, result_code = CASE WHEN job = ? THEN " +
              (bears ? done : failed) + " ELSE " + (bears ? failed : done) +
              " END WHERE result_code = ? AND job IN (?, ?) AND number_block IS NOT NULL"
              " AND UPPER(uid) = ? AND before_sector = ? AND number_block " +
              (bears ? "=" : "<>") + " ?");
    q.addBindValue(now);
    q.addBindValue(Q(register_job::Create));
    q.addBindValue(Code(RecordResult::Unconfirmed));
    q.addBindValue(Q(register_job::Create));
    q.addBindValue(Q(register_job::Delete));
    q.addBindValue(Q(seen.Uid).toUpper());
    q.addBindValue(seen.WorkSector);
    q.addBindValue(Q(seen.Block).toUpper());
    if (!q.exec()) return {std::nullopt, Fail(q.lastError())};
    settled += std::max(0, q.numRowsAffected());
  }
  // What the settled records say now is what the filter finds them by.
  if (settled > 0)
    if (QSqlError e =
            KeepSearch("UPPER(uid) = ? AND settled_utc = ?", {Q(seen.Uid).toUpper(), now});
        e.isValid())
      return {std::nullopt, Fail(e)};
  return {settled, {}};
}

RegisterResult<RegisterHolder> SqlRegister::IssuedHolder(std::string_view block,
                                                         std::string_view uid) {
  if (std::string error = Open(); !error.empty()) return {std::nullopt, error};
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  const QString columns = "holder_name, holder_department, holder_personnel_no, holder_note";
  if (block.empty()) {
    // A card without a number: the last record that put it out or took it back.
    q.prepare("SELECT job, " + columns +
              " FROM card_records WHERE UPPER(uid) = ?"
              " AND ((job = ? AND result_code IN (?, ?, ?)) OR (job = ? AND result_code = ?))"
              " ORDER BY id DESC LIMIT 1");
    q.addBindValue(Q(uid).toUpper());
    BindLiveCreate(q);
  } else {
    // As FindIssued, the card `uid` first among those that may bear the number.
    q.prepare("SELECT c.job, c." + QString(columns).replace(", ", ", c.") +
              " FROM card_records c WHERE c.number_block = ? AND " + LiveCreate +
              " ORDER BY CASE WHEN UPPER(c.uid) = ? THEN 0 ELSE 1 END, c.id DESC LIMIT 1");
    q.addBindValue(Q(block).toUpper());
    BindLiveCreate(q);
    q.addBindValue(Q(uid).toUpper());
  }
  if (!q.exec()) return {std::nullopt, Fail(q.lastError())};
  RegisterHolder holder;
  if (q.next() && q.value(0).toString() == Q(register_job::Create)) {
    holder = RegisterHolder{S(q.value(1).toString()), S(q.value(2).toString()),
                            S(q.value(3).toString()), S(q.value(4).toString())};
  }
  return {holder, {}};
}

RegisterResult<std::optional<RegisterHolderCard>> SqlRegister::FindHolderCard(
    const RegisterHolder& holder) {
  if (std::string error = Open(); !error.empty()) return {std::nullopt, error};
  if (holder.Name.empty() && holder.PersonnelNo.empty())
    return {std::optional<RegisterHolderCard>{}, {}};
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  // The person's last create whose card may still bear its number.
  const QString person =
      holder.PersonnelNo.empty() ? "c.holder_name = ?" : "c.holder_personnel_no = ?";
  q.prepare("SELECT c.uid, c.number, c.time_utc, c.station FROM card_records c WHERE " + person +
            " AND " + LiveCreate + " ORDER BY c.id DESC LIMIT 1");
  q.addBindValue(Q(holder.PersonnelNo.empty() ? holder.Name : holder.PersonnelNo));
  BindLiveCreate(q);
  if (!q.exec()) return {std::nullopt, Fail(q.lastError())};
  std::optional<RegisterHolderCard> card;
  if (q.next())
    card = RegisterHolderCard{S(q.value(0).toString()), S(q.value(1).toString()),
                              S(q.value(2).toString()), S(q.value(3).toString())};
  return {card, {}};
}

}  // namespace tarvik::journal
