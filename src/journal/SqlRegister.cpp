#include "journal/SqlRegister.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <cstdlib>

#include "journal/RegisterErrors.h"
#include "journal/RegisterFile.h"
#include "journal/RegisterSearch.h"
#include "journal/Schema.h"
#include "journal/SqlParts.h"
#include "version/Version.h"

#ifdef _WIN32
#include <windows.h>

#include <QCoreApplication>
#include <mutex>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarvik::journal {
namespace {

#ifdef _WIN32
// Qt looks for plugins beside the program only once a QCoreApplication exists. tarvik.exe
// has none, and its SQL drivers sit in sqldrivers\ beside it, where the installer puts them.
void FindPluginsBesideTheProgram() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return;
    QCoreApplication::addLibraryPath(
        QFileInfo(QString::fromWCharArray(path.data(), static_cast<qsizetype>(n))).absolutePath());
  });
}
#endif

// The columns of a card, before or after the job.
const char* const CardColumns[] = {"kind",   "facility", "code",     "mask",
                                   "number", "sector",   "kind_code"};

QVariant Opt(bool has, qint64 v) { return has ? QVariant(v) : QVariant(); }

// An empty text is kept as NULL.
QVariant Text(std::string_view s) { return s.empty() ? QVariant() : QVariant(Q(s)); }

void BindCard(QSqlQuery& q, const RegisterCard& c) {
  q.addBindValue(Q(c.Kind));
  q.addBindValue(Opt(c.HasNumber, c.Facility));
  q.addBindValue(Opt(c.HasNumber, c.Code));
  q.addBindValue(c.HasNumber ? QVariant(Q(c.Mask)) : QVariant());
  q.addBindValue(c.HasNumber ? QVariant(Q(c.Number)) : QVariant());
  q.addBindValue(c.WorkSector >= 0 ? QVariant(c.WorkSector) : QVariant());
  q.addBindValue(c.KindCode ? QVariant(*c.KindCode) : QVariant());
}

std::atomic<int> connectionCount{0};

}  // namespace

SqlRegister::SqlRegister(Location where) : where_(std::move(where)), db_(std::make_unique<Db>()) {
  db_->Name = QString("tarvik-register-%1").arg(++connectionCount);
  db_->Postgres = where_.Type == Location::Kind::Postgres;
  Station = StationName();
  User = LoginName();
  Version = VersionText();
}

SqlRegister::~SqlRegister() {
  {
    QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
    if (db.isValid()) db.close();
  }
  if (QSqlDatabase::contains(db_->Name)) QSqlDatabase::removeDatabase(db_->Name);
}

std::string SqlRegister::Fail(const std::string& what) {
  // Dropped, so that the next call connects afresh: the server may be back by then.
  {
    QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
    if (db.isValid()) db.close();
  }
  db_->Ready = false;
  return "Журнал карт недоступен (" + where_.Shown + "): " + WithoutSecrets(what, where_);
}

std::string SqlRegister::Fail(const QSqlError& error) {
  const std::string folder =
      db_->Postgres ? std::string() : S(QFileInfo(Q(where_.Path)).absolutePath());
  switch (FaultOf(error, db_->Postgres, folder)) {
    case Fault::Busy:
      // The connection is fine: the next call tries again on it.
      return std::string(BusyText);
    case Fault::Full:
      return Fail(std::string(FullText));
    case Fault::Damaged: {
      std::string words = S(error.text());
      if (!db_->Postgres) {
        const std::string found =
            IntegrityWords(QSqlDatabase::database(db_->Name, false), DamageLines);
        if (!found.empty()) words = found;
      }
      return Damaged(words);
    }
    case Fault::Other:
      break;
  }
  return Fail(S(error.text()));
}

std::string SqlRegister::Damaged(const std::string& words) {
  Fail(std::string());
  return "Журнал карт повреждён (" + where_.Shown + "): " + WithoutSecrets(words, where_);
}

QSqlError SqlRegister::StepWaits(bool on) {
  const std::chrono::milliseconds wait = on ? Wait.Step : Wait.Limit;
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  q.exec(db_->Postgres ? QString("SET lock_timeout = %1").arg(wait.count())
                       : QString("PRAGMA busy_timeout = %1").arg(wait.count()));
  return q.lastError();
}

std::string SqlRegister::Open() { return OpenFor(false); }

std::string SqlRegister::OpenFor(bool writing) {
  if (db_->Ready && !(writing && db_->ReadOnly)) return {};
  const QString driver = db_->Postgres ? "QPSQL" : "QSQLITE";
#ifdef _WIN32
  FindPluginsBesideTheProgram();
#endif
  if (!QSqlDatabase::isDriverAvailable(driver))
    return Fail("the Qt SQL driver " + S(driver) + " is not installed");
  if (db_->Ready) Fail(std::string());  // read only so far: opened afresh to write
  QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
  if (!db.isValid()) db = QSqlDatabase::addDatabase(driver, db_->Name);
  const QFileInfo file(Q(where_.Path));
  // A file this account may only read (a read-only mount, another account's file, a copy
  // on a CD) is read as it is: no write-ahead log switched on, no schema brought up to
  // date, nothing made beside it.
  db_->ReadOnly = !db_->Postgres && !writing && file.exists() &&
                  (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable());
  if (db_->Postgres) {
    db.setHostName(Q(where_.Host));
    if (where_.Port != 0) db.setPort(where_.Port);
    db.setDatabaseName(Q(where_.Database));
    db.setUserName(Q(where_.User));
    db.setPassword(Q(where_.Password));
    db.setConnectOptions(Q(PostgresConnectOptions(where_.Options)));
  } else {
    // Several programs on one machine share the file: a writer waits for another's commit.
    QString options = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(Wait.Limit.count());
    db.setDatabaseName(Q(where_.Path));
    if (db_->ReadOnly) {
      options += ";QSQLITE_OPEN_READONLY";
      // Without its -shm file, which cannot be made here, SQLite reads a file in WAL mode
      // only when told that nothing changes it; that holds when no log is left beside it
      // either (the last program to close folds the log back into the file).
      const QString base = file.absoluteFilePath();
      if (!QFileInfo::exists(base + "-shm") && QFileInfo(base + "-wal").size() == 0) {
        QUrl uri = QUrl::fromLocalFile(base);
        uri.setQuery("immutable=1");
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        options += ";QSQLITE_OPEN_URI";
      }
    }
    db.setConnectOptions(options);
  }
  if (!db_->Postgres && !db_->ReadOnly) {
#ifdef _WIN32
    // Rights come from the folder: the user's profile, private already, or the shared
    // folder, whose ACL the installer set.
    if (!QDir().mkpath(file.absolutePath()))
      return Fail("cannot create the folder " + S(file.absolutePath()));
#else
    if (std::string error = PrepareRegisterFile(where_.Path); !error.empty()) return Fail(error);
#endif
  }
  if (!db.isOpen() && !db.open()) return Fail(db.lastError());
  QSqlQuery q(db);
  if (db_->Postgres) {
    if (!q.exec(Q(PostgresSessionSettings(Wait.Limit)))) return Fail(q.lastError());
  } else if (!db_->ReadOnly) {
    // Durable commits: the write-ahead log, synced at every commit. Switching to WAL needs
    // the file to itself for a moment, so another program starting at once may delay it;
    // any other trouble (a full disk) is told at once.
    QSqlError error;
    if (QSqlError e = StepWaits(true); e.isValid()) return Fail(e);
    const WaitEnd end = WaitForLock(
        Wait, stopped_, false,
        [&](QSqlError& e) {
          if (!q.exec("PRAGMA journal_mode=WAL") || !q.next()) {
            e = q.lastError();
            return false;
          }
          if (q.value(0).toString().compare("wal", Qt::CaseInsensitive) == 0) return true;
          e = QSqlError("cannot use the write-ahead log",
                        "the file keeps its journal mode " + q.value(0).toString(),
                        QSqlError::StatementError);
          return false;
        },
        error);
    q.finish();
    if (end != WaitEnd::Done) return Fail(error);
    if (QSqlError e = StepWaits(false); e.isValid()) return Fail(e);
    if (!q.exec("PRAGMA synchronous=FULL")) return Fail(q.lastError());
  }
  if (db_->ReadOnly) {
    if (std::string error = ReadVersion(); !error.empty()) return Fail(error);
  } else if (QSqlError error = Migrate(); error.isValid()) {
    return Fail(error);
  }
  db_->Ready = true;
  return {};
}

namespace {

// The schema version the register records (0: none recorded); false with the error in `q`.
bool StoredVersion(QSqlQuery& q, int& version) {
  if (!q.exec("SELECT value FROM register_meta WHERE name = 'schema_version'")) return false;
  version = q.next() ? q.value(0).toInt() : 0;
  return !q.lastError().isValid();
}

}  // namespace

// The schema of a register opened to be read only, which nothing may bring up to date.
std::string SqlRegister::ReadVersion() {
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  int version = 0;
  if (!StoredVersion(q, version)) return S(q.lastError().text());
  if (version < ReadableSchema)
    return "the register is of an older schema (" + std::to_string(version) +
           ") and the file is read-only, so it cannot be brought up to date";
  db_->Newer = version > SchemaVersion ? version : 0;
  // The previous schema keeps no folded texts: its records are filtered as they are read.
  db_->SearchKept = version >= 6;
  return {};
}

QSqlError SqlRegister::Migrate() {
  QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
  QSqlQuery q(db);
  auto run = [&](const QString& sql) {
    if (q.exec(sql)) return true;
    return false;
  };
  // A register already of this schema, or of a newer one, is left as it is without a lock:
  // another desk may be holding it for a while.
  if (db.tables().contains("register_meta")) {
    int version = 0;
    if (!StoredVersion(q, version)) return q.lastError();
    q.finish();
    if (version >= SchemaVersion) {
      db_->Newer = version > SchemaVersion ? version : 0;
      return QSqlError();
    }
  }
  // One program at a time creates or migrates the schema; the lock is waited for as a write
  // waits for it, in steps the operator may end.
  if (QSqlError e = StepWaits(true); e.isValid()) return e;
  QSqlError lockError;
  const WaitEnd end = WaitForLock(
      Wait, stopped_, db_->Postgres,
      [&](QSqlError& e) {
        const bool locked = db_->Postgres
                                ? run("BEGIN") && run("SELECT pg_advisory_xact_lock(7340610)")
                                : run("BEGIN IMMEDIATE");
        if (locked) return true;
        e = q.lastError();
        if (db_->Postgres) QSqlQuery(db).exec("ROLLBACK");
        return false;
      },
      lockError);
  if (QSqlError e = StepWaits(false); e.isValid()) {
    if (end == WaitEnd::Done) QSqlQuery(db).exec("ROLLBACK");
    return e;
  }
  if (end != WaitEnd::Done) return lockError;
  auto rollback = [&] {
    const QSqlError error = q.lastError();
    QSqlQuery(db).exec("ROLLBACK");
    return error;
  };
  int version = 0;
  if (db.tables().contains("register_meta")) {
    if (!StoredVersion(q, version)) return rollback();
    if (version < 1) {
      QSqlQuery(db).exec("ROLLBACK");
      return QSqlError({}, "the register has no schema version", QSqlError::UnknownError);
    }
    if (version > SchemaVersion) {
      // Read as it stands; OpenForWriting refuses to write it.
      QSqlQuery(db).exec("ROLLBACK");
      db_->Newer = version;
      return QSqlError();
    }
  }
  db_->Newer = 0;
  db_->SearchKept = true;
  if (version == 0) {
    for (const QString& sql : schema::Create(db_->Postgres))
      if (!run(sql)) return rollback();
    q.prepare("INSERT INTO register_meta (name, value) VALUES ('schema_version', ?)");
    q.addBindValue(QString::number(SchemaVersion));
    if (!q.exec()) return rollback();
  } else if (version < SchemaVersion) {
    for (const QString& sql : schema::Migrate(version))
      if (!run(sql)) return rollback();
    if (QSqlError e = KeepSearch("search_text IS NULL", {}); e.isValid()) {
      QSqlQuery(db).exec("ROLLBACK");
      return e;
    }
    q.prepare("UPDATE register_meta SET value = ? WHERE name = 'schema_version'");
    q.addBindValue(QString::number(SchemaVersion));
    if (!q.exec()) return rollback();
  }
  if (!run("COMMIT")) return rollback();
  return QSqlError();
}

std::string SqlRegister::OpenForWriting() {
  if (std::string error = OpenFor(true); !error.empty()) return error;
  if (db_->Newer != 0)
    return Fail("the register was written by a newer version of the program (schema " +
                std::to_string(db_->Newer) + ", this one knows up to " +
                std::to_string(SchemaVersion) + ")");
  // An open SQLite connection goes on writing to a file made read-only since; the operator
  // meant the register to be closed for writing, so it is.
  if (!db_->Postgres && !QFileInfo(Q(where_.Path)).isWritable())
    return Fail("the file is read-only");
  return {};
}

std::optional<RegisterStarted> SqlRegister::Insert(const RegisterBegin& record,
                                                   const RegisterNumber* number, QSqlError& error) {
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  QString columns =
      "time_utc, station, user_name, job, uid, facility, code, mask, number, "
      "number_block, version, controller_decimal, controller_hex, holder_name, "
      "holder_department, holder_personnel_no, holder_note, number_series, search_text, "
      "holder_search";
  for (const char* c : CardColumns) columns += QString(", before_") + c;
  columns += ", result_code";
  QStringList marks;
  for (qsizetype i = 0; i < columns.count(',') + 1; ++i) marks << "?";
  // PostgreSQL locks the table as it prepares: another desk's lock may stop it here.
  if (!q.prepare("INSERT INTO card_records (" + columns + ") VALUES (" + marks.join(", ") +
                 ") RETURNING id")) {
    error = q.lastError();
    return std::nullopt;
  }
  // The record as it will be read back, for the texts the filters look in.
  RegisterRecord begun;
  begun.TimeUtc = S(NowUtc());
  begun.Station = Station;
  begun.User = User;
  begun.Job = std::string(record.Job);
  begun.Uid = record.Uid;
  if (number) begun.Number = *number;
  begun.Holder = record.Holder;
  begun.Before = StoredCard(record.Before);
  begun.Outcome = RecordOutcomeText(RecordResult::Incomplete, {});
  q.addBindValue(Q(begun.TimeUtc));
  q.addBindValue(Q(Station));
  q.addBindValue(Q(User));
  q.addBindValue(Q(record.Job));
  q.addBindValue(Q(record.Uid));
  q.addBindValue(number ? QVariant(static_cast<qint64>(number->Facility)) : QVariant());
  q.addBindValue(number ? QVariant(static_cast<qint64>(number->Code)) : QVariant());
  q.addBindValue(number ? QVariant(Q(number->Mask)) : QVariant());
  q.addBindValue(number ? QVariant(Q(number->Number)) : QVariant());
  q.addBindValue(number && !number->Block.empty() ? QVariant(Q(number->Block).toUpper())
                                                  : QVariant());
  q.addBindValue(Q(Version));
  q.addBindValue(number ? Text(number->ControllerDecimal) : QVariant());
  q.addBindValue(number ? Text(number->ControllerHex) : QVariant());
  q.addBindValue(Text(record.Holder.Name));
  q.addBindValue(Text(record.Holder.Department));
  q.addBindValue(Text(record.Holder.PersonnelNo));
  q.addBindValue(Text(record.Holder.Note));
  q.addBindValue(number && !number->Series.empty() ? QVariant(Q(number->Series).toUpper())
                                                   : QVariant());
  q.addBindValue(Q(SearchText(begun)));
  q.addBindValue(Q(HolderSearchText(begun.Holder)));
  BindCard(q, record.Before);
  q.addBindValue(Code(RecordResult::Incomplete));
  if (!q.exec() || !q.next()) {
    error = q.lastError();
    return std::nullopt;
  }
  RegisterStarted started;
  started.Id = q.value(0).toLongLong();
  if (number) started.Number = *number;
  return started;
}

RegisterResult<RegisterStarted> SqlRegister::Begin(const RegisterBegin& record) {
  if (std::string error = OpenForWriting(); !error.empty()) return {std::nullopt, error};
  // Another desk taking its next code holds a lock that this insert waits for.
  if (QSqlError e = StepWaits(true); e.isValid()) return {std::nullopt, Fail(e)};
  std::optional<RegisterStarted> started;
  QSqlError error;
  const WaitEnd end = WaitForLock(
      Wait, stopped_, db_->Postgres,
      [&](QSqlError& e) {
        started = Insert(record, record.Number ? &*record.Number : nullptr, e);
        return started.has_value();
      },
      error);
  if (QSqlError e = StepWaits(false); e.isValid() && end == WaitEnd::Done)
    return {std::nullopt, Fail(e)};
  if (end != WaitEnd::Done) return {std::nullopt, Fail(error)};
  return {started, {}};
}

std::string SqlRegister::Complete(int64_t id, RecordResult result, std::string_view message,
                                  const RegisterCard& after) {
  if (result == RecordResult::Incomplete)
    return "Журнал карт (" + where_.Shown + "): запись " + std::to_string(id) +
           " не может быть завершена как незавершённая";
  if (std::string error = OpenForWriting(); !error.empty()) return error;
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  // The record as it will read once completed, for the texts the filters look in.
  q.prepare(QString("SELECT %1 FROM card_records WHERE id = ?").arg(RecordColumns));
  q.addBindValue(static_cast<qint64>(id));
  if (!q.exec()) return Fail(q.lastError());
  RegisterRecord done;
  if (q.next()) done = ReadRecord(q);
  if (q.lastError().isValid()) return Fail(q.lastError());
  q.finish();
  done.After = StoredCard(after);
  done.Result = result;
  done.Message = std::string(message);
  done.Outcome = RecordOutcomeText(result, message, !done.SettledUtc.empty());
  QString set = "result_code = ?, message = ?, completed_utc = ?, search_text = ?";
  for (const char* c : CardColumns) set += QString(", after_") + c + " = ?";
  q.prepare("UPDATE card_records SET " + set + " WHERE id = ? AND result_code = ?");
  q.addBindValue(Code(result));
  q.addBindValue(message.empty() ? QVariant() : QVariant(Q(message)));
  q.addBindValue(NowUtc());
  q.addBindValue(Q(SearchText(done)));
  BindCard(q, after);
  q.addBindValue(static_cast<qint64>(id));
  q.addBindValue(Code(RecordResult::Incomplete));
  if (!q.exec()) return Fail(q.lastError());
  if (q.numRowsAffected() != 1)
    return "Журнал карт (" + where_.Shown + "): запись " + std::to_string(id) +
           " не найдена или уже завершена";
  return {};
}

std::unique_ptr<CardRegister> OpenRegisterFromEnvironment(std::string& error) {
  Location where;
  if (!LocationFromEnvironment(where, error)) {
    error = "Журнал карт: " + error;
    return nullptr;
  }
  if (where.Type == Location::Kind::None) return std::make_unique<NoRegister>();
  auto reg = std::make_unique<SqlRegister>(std::move(where));
  reg->Wait.Limit = RegisterWaitInForce();
#ifdef TARVIK_TEST_HOOKS
  // Test hook: a wait for another desk's lock that only the operator ends.
  if (const QString ms = qEnvironmentVariable("TARVIK_TEST_REGISTER_WAIT_MS"); !ms.isEmpty())
    reg->Wait.Limit = std::chrono::milliseconds(ms.toLongLong());
#endif
  return reg;
}

std::string StationName() { return S(QSysInfo::machineHostName()); }

std::string LoginName() {
  // As Unicode: on Windows getenv() would give a Cyrillic login in the ANSI code page.
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    const QString v = qEnvironmentVariable(name);
    if (!v.isEmpty()) return S(v);
  }
#ifndef _WIN32
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
#endif
  return "?";
}

}  // namespace tarvik::journal
