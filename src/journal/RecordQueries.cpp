// Reading the records: the filters and the order done by the database, the rows read column
// by column by their place in the select (the PostgreSQL driver builds its whole record anew
// for every lookup by name), and handed on one at a time.
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "journal/RegisterErrors.h"
#include "journal/RegisterSearch.h"
#include "journal/SqlParts.h"
#include "journal/SqlRegister.h"

namespace tarvik::journal {
namespace {

// The place of each column in RecordColumns.
enum Column : int {
  // Counts from 0 and must follow RecordColumns name for name: a column added or moved in one has
  // to be added or moved in the other, or values land in the wrong fields. Before is 22, so the
  // second card starts at 29 and the select has 36 columns.
  Id,
  TimeUtc,
  Station,
  UserName,
  Job,
  Uid,
  Facility,
  CodeColumn,
  Mask,
  Number,
  Block,
  ControllerDecimal,
  ControllerHex,
  Series,
  HolderName,
  HolderDepartment,
  HolderPersonnelNo,
  HolderNote,
  Result,
  Message,
  Settled,
  Version,
  Before,  // the card's seven columns, as CardColumns
  After = Before + 7,
};

// Reads seven consecutive columns starting at `at`, which lets one function serve both the before
// and the after card. A null facility is what marks a card without a number; a null sector becomes
// -1, and a null kind code leaves KindCode at its default.
RegisterCard ReadCard(const QSqlQuery& q, int at) {
  RegisterCard c;
  c.Kind = S(q.value(at).toString());
  const QVariant facility = q.value(at + 1);
  c.HasNumber = !facility.isNull();
  c.Facility = facility.toLongLong();
  c.Code = q.value(at + 2).toLongLong();
  c.Mask = S(q.value(at + 3).toString());
  c.Number = S(q.value(at + 4).toString());
  const QVariant sector = q.value(at + 5);
  c.WorkSector = sector.isNull() ? -1 : sector.toInt();
  if (const QVariant kind = q.value(at + 6); !kind.isNull()) c.KindCode = kind.toInt();
  return c;
}

// The text a column holds, looked for in the folded texts kept beside each record.
QString Contains(const char* column, bool postgres) {
  // Both functions give a position counted from 1, or 0 when the text is absent. Unlike LIKE, they
  // take '%' and '_' in the operator's text as ordinary characters.
  return postgres ? QString("strpos(%1, ?) > 0").arg(column)
                  : QString("instr(%1, ?) > 0").arg(column);
}

// The filter as conditions of the select, with the values they take; the text and holder
// filters only when the register keeps their folded texts.
QString Conditions(const RegisterFilter& f, bool postgres, bool searchKept, QVariantList& values) {
  // Conditions and values are appended in step because the placeholders are bound by position.
  // Without kept folded texts the text and holder filters are left out silently, and the caller
  // has to apply them itself.
  QStringList where;
  if (!f.Number.empty()) {
    where << "number = ?";
    values << Q(f.Number);
  }
  if (!f.Uid.empty()) {
    where << "UPPER(uid) = ?";
    values << Q(f.Uid).toUpper();
  }
  if (!f.Since.empty()) {
    where << "time_utc >= ?";
    values << Q(f.Since);
  }
  if (searchKept && !f.Text.empty()) {
    where << Contains("search_text", postgres);
    values << Q(Folded(f.Text));
  }
  if (searchKept && !f.Holder.empty()) {
    where << Contains("holder_search", postgres);
    values << Q(Folded(f.Holder));
  }
  // The range excludes its lower end and includes its upper one: AfterId 100 with UpToId 200 gives
  // ids 101 to 200. An UpToId of 0 switches the range off, whatever AfterId holds.
  if (f.UpToId != 0) {
    where << "id > ? AND id <= ?";
    values << static_cast<qint64>(f.AfterId) << static_cast<qint64>(f.UpToId);
  }
  return where.isEmpty() ? QString() : " WHERE " + where.join(" AND ");
}

// Time adds no key of its own, so those records are ordered by id alone. The COALESCE calls make a
// null sort as an empty text, since SQLite and PostgreSQL place nulls at opposite ends by default.
QString OrderBy(const RegisterOrder& o) {
  QStringList keys;
  switch (o.Column) {
    case RegisterColumn::Time:
      break;
    case RegisterColumn::Station:
      keys << "station";
      break;
    case RegisterColumn::User:
      keys << "user_name";
      break;
    case RegisterColumn::Job:
      keys << "job";
      break;
    case RegisterColumn::Uid:
      keys << "uid";
      break;
    case RegisterColumn::Number:
      keys << "COALESCE(number, '')";
      break;
    case RegisterColumn::Holder:
      keys << "COALESCE(holder_name, '')";
      break;
    case RegisterColumn::Result:
      keys << "result_code"
           << "COALESCE(message, '')";
      break;
  }
  // The order of the records begun: one record's place never depends on the page read.
  keys << "id";
  // The direction has to be repeated after every key, because SQL applies it to one key at a time.
  // Result, descending, becomes "result_code DESC, COALESCE(message, '') DESC, id DESC".
  const QString direction = o.Ascending ? " ASC" : " DESC";
  return " ORDER BY " + keys.join(direction + ", ") + direction;
}

}  // namespace

// The order here is what the Column enum counts on; the two cards come last, each with its seven
// columns in the order ReadCard reads them.
const char* const RecordColumns =
    "id, time_utc, station, user_name, job, uid, facility, code, mask, number, number_block, "
    "controller_decimal, controller_hex, number_series, holder_name, holder_department, "
    "holder_personnel_no, holder_note, result_code, message, settled_utc, version, "
    "before_kind, before_facility, before_code, before_mask, before_number, before_sector, "
    "before_kind_code, after_kind, after_facility, after_code, after_mask, after_number, "
    "after_sector, after_kind_code";

// Expects a query that stands on a row and selects RecordColumns from its first column on.
// Completed and Outcome are not columns: they are worked out from the result, the message and the
// settled time, so those are read first.
RegisterRecord ReadRecord(const QSqlQuery& q) {
  RegisterRecord r;
  r.Id = q.value(Id).toLongLong();
  r.TimeUtc = S(q.value(TimeUtc).toString());
  r.Station = S(q.value(Station).toString());
  r.User = S(q.value(UserName).toString());
  r.Job = S(q.value(Job).toString());
  r.Uid = S(q.value(Uid).toString());
  // The facility column decides for the whole number: when it is null, the code, mask and other
  // number columns are not looked at and r.Number stays as constructed.
  if (const QVariant facility = q.value(Facility); !facility.isNull()) {
    r.Number = RegisterNumber{facility.toLongLong(),
                              q.value(CodeColumn).toLongLong(),
                              S(q.value(Mask).toString()),
                              S(q.value(Number).toString()),
                              S(q.value(Block).toString()),
                              S(q.value(ControllerDecimal).toString()),
                              S(q.value(ControllerHex).toString()),
                              S(q.value(Series).toString())};
  }
  r.Holder =
      RegisterHolder{S(q.value(HolderName).toString()), S(q.value(HolderDepartment).toString()),
                     S(q.value(HolderPersonnelNo).toString()), S(q.value(HolderNote).toString())};
  r.Before = ReadCard(q, Before);
  r.After = ReadCard(q, After);
  r.Result = static_cast<RecordResult>(q.value(Result).toInt());
  r.Completed = r.Result != RecordResult::Incomplete;
  r.Message = S(q.value(Message).toString());
  r.SettledUtc = S(q.value(Settled).toString());
  r.Outcome = RecordOutcomeText(r.Result, r.Message, !r.SettledUtc.empty());
  r.Version = S(q.value(Version).toString());
  return r;
}

// Brings a card to the form it has after being read back: without a number, its number fields hold
// the zeros and empty texts that ReadCard gives for null columns. The kind, the sector and the
// kind code are kept.
RegisterCard StoredCard(const RegisterCard& c) {
  RegisterCard stored = c;
  if (!c.HasNumber) {
    stored.Facility = stored.Code = 0;
    stored.Mask.clear();
    stored.Number.clear();
  }
  return stored;
}

std::string SqlRegister::CheckWhole() {
  if (db_->Postgres) return {};
  QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
  QSqlQuery q(db);
  if (!q.exec("PRAGMA quick_check(1)")) return Fail(q.lastError());
  const bool ok = q.next() && q.value(0).toString() == "ok";
  if (q.lastError().isValid()) return Fail(q.lastError());
  q.finish();
  if (ok) return {};
  return Damaged(IntegrityWords(db, DamageLines));
}

// Passes the matching records to `visit` one by one, in the asked order; a visitor that returns
// false ends the reading without an error. Filtering and paging are left to the database where
// possible. An error can come after some records have already been visited, so a caller that
// collects them must discard what it has.
std::string SqlRegister::ForEach(const RegisterQuery& query, const RecordVisitor& visit) {
  if (std::string error = Open(); !error.empty()) return error;
  if (query.CheckFirst)
    if (std::string error = CheckWhole(); !error.empty()) return error;
  const RegisterFilter& f = query.Filter;
  const bool searchKept = db_->SearchKept;
  // A register whose folded texts are not kept (an older schema, read only) is filtered
  // here, and its part counted here too.
  const bool filterHere = !searchKept && (!f.Text.empty() || !f.Holder.empty());
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  // Row by row: the PostgreSQL driver then takes the rows from the server one at a time.
  q.setForwardOnly(true);
  QVariantList values;
  QString sql = QString("SELECT %1 FROM card_records").arg(RecordColumns) +
                Conditions(f, db_->Postgres, searchKept, values) + OrderBy(query.Order);
  // A negative Limit means no limit. The page is cut in SQL only when SQL does all the filtering;
  // otherwise LIMIT would count rows that the loop below still rejects. SQLite accepts OFFSET only
  // after a LIMIT, hence its LIMIT -1.
  if (!filterHere && query.Limit >= 0)
    sql += QString(" LIMIT %1 OFFSET %2").arg(query.Limit).arg(query.Offset);
  else if (!filterHere && query.Offset > 0)
    sql += QString(db_->Postgres ? " OFFSET %1" : " LIMIT -1 OFFSET %1").arg(query.Offset);
  if (!q.prepare(sql)) return Fail(q.lastError());
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) return Fail(q.lastError());
  const std::string text = Folded(f.Text), holder = Folded(f.Holder);
  // When filtering here, these take over the page: Offset 2 and Limit 3 pass over two matches and
  // visit the next three. Otherwise `left` is -1, which is not counted down, and the loop runs to
  // the last row.
  int64_t skip = filterHere ? query.Offset : 0, left = filterHere ? query.Limit : -1;
  // `left` is tested before next(), so no further row is fetched once the page is full, and a
  // limit of 0 reads none.
  while (left != 0 && q.next()) {
    RegisterRecord r = ReadRecord(q);
    if (filterHere) {
      if (!text.empty() && SearchText(r).find(text) == std::string::npos) continue;
      if (!holder.empty() && HolderSearchText(r.Holder).find(holder) == std::string::npos) continue;
      // Comes after both filters, so the offset counts matching records and not rows read.
      if (skip > 0) {
        --skip;
        continue;
      }
      if (left > 0) --left;
    }
    if (!visit(r)) break;
  }
  // A row the driver could not read (a damaged page) ends the loop as the last row would.
  if (q.lastError().isValid()) return Fail(q.lastError());
  return {};
}

RegisterResult<int64_t> SqlRegister::Count(const RegisterFilter& filter) {
  if (std::string error = Open(); !error.empty()) return {std::nullopt, error};
  // SQL cannot apply these filters without the folded texts, so the records are read through
  // ForEach and counted one by one.
  if (!db_->SearchKept && (!filter.Text.empty() || !filter.Holder.empty())) {
    int64_t n = 0;
    RegisterQuery all;
    all.Filter = filter;
    if (std::string error = ForEach(all, [&n](RegisterRecord&) { return ++n, true; });
        !error.empty())
      return {std::nullopt, error};
    return {n, {}};
  }
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  QVariantList values;
  // Passing true is right in either case: if the folded texts are not kept, the branch above has
  // already handled a text or holder filter, and with both empty the flag changes nothing.
  q.prepare("SELECT COUNT(*) FROM card_records" + Conditions(filter, db_->Postgres, true, values));
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec() || !q.next()) return {std::nullopt, Fail(q.lastError())};
  return {q.value(0).toLongLong(), {}};
}

RegisterResult<std::vector<RegisterRecord>> SqlRegister::List(const RegisterFilter& filter) {
  std::vector<RegisterRecord> records;
  RegisterQuery query;
  query.Filter = filter;
  // The file is checked before the first row is read, so that damage found by the check is
  // reported in place of a list. The records are all held in memory, and an error on the way
  // discards those gathered so far.
  query.CheckFirst = true;
  if (std::string error = ForEach(query,
                                  [&records](RegisterRecord& r) {
                                    records.push_back(std::move(r));
                                    return true;
                                  });
      !error.empty())
    return {std::nullopt, error};
  return {std::move(records), {}};
}

// Fills the folded search texts of the records that `where` selects; `values` belong to its
// placeholders and are bound ahead of the id. An invalid QSqlError means success. No transaction
// is opened here, so after an error the parts already written stay unless the caller's own
// transaction undoes them.
QSqlError SqlRegister::KeepSearch(const QString& where, const QVariantList& values) {
  QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
  // In parts, each read whole before it is written: SQLite would otherwise read the rows it
  // is changing.
  constexpr int Part = 5000;
  int64_t after = 0;
  while (true) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The parentheses keep an OR inside `where` from escaping the id condition. Going on from the
    // last id, and not by OFFSET, skips no rows even if the update makes them stop matching
    // `where`.
    q.prepare(QString("SELECT %1 FROM card_records WHERE (%2) AND id > ? ORDER BY id LIMIT %3")
                  .arg(RecordColumns, where)
                  .arg(Part));
    for (const QVariant& v : values) q.addBindValue(v);
    q.addBindValue(static_cast<qint64>(after));
    if (!q.exec()) return q.lastError();
    QVariantList ids, texts, holders;
    while (q.next()) {
      const RegisterRecord r = ReadRecord(q);
      ids << static_cast<qint64>(r.Id);
      texts << Q(SearchText(r));
      holders << Q(HolderSearchText(r.Holder));
      after = r.Id;
    }
    if (q.lastError().isValid()) return q.lastError();
    // Ends the read statement before the updates begin on the same connection.
    q.finish();
    QSqlQuery u(db);
    if (!ids.isEmpty() &&
        !u.prepare("UPDATE card_records SET search_text = ?, holder_search = ? WHERE id = ?"))
      return u.lastError();
    for (qsizetype i = 0; i < ids.size(); ++i) {
      u.addBindValue(texts[i]);
      u.addBindValue(holders[i]);
      u.addBindValue(ids[i]);
      if (!u.exec()) return u.lastError();
    }
    // A short part is the last one: 12000 records take parts of 5000, 5000 and 2000. Exactly 10000
    // take a third, empty read, for which no update is prepared.
    if (ids.size() < Part) return QSqlError();
  }
}

}  // namespace tarvik::journal
