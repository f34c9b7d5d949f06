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
#include <QThread>
#include <QVariant>
#include <atomic>
#include <cstdlib>

#include "journal/RegisterFile.h"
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

RegisterCard ReadCard(const QSqlQuery& q, const char* prefix) {
  auto v = [&](const char* column) { return q.value(QString(prefix) + column); };
  RegisterCard c;
  c.Kind = S(v("kind").toString());
  c.HasNumber = !v("facility").isNull();
  c.Facility = v("facility").toLongLong();
  c.Code = v("code").toLongLong();
  c.Mask = S(v("mask").toString());
  c.Number = S(v("number").toString());
  c.WorkSector = v("sector").isNull() ? -1 : v("sector").toInt();
  if (!v("kind_code").isNull()) c.KindCode = v("kind_code").toInt();
  return c;
}

std::string CardText(const RegisterCard& c) {
  std::string t = c.Kind + " " + c.Number + " " + c.Mask;
  if (c.HasNumber) t += " " + std::to_string(c.Facility) + " " + std::to_string(c.Code);
  return t;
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

std::string SqlRegister::Open() {
  if (db_->Ready) return {};
  const QString driver = db_->Postgres ? "QPSQL" : "QSQLITE";
#ifdef _WIN32
  FindPluginsBesideTheProgram();
#endif
  if (!QSqlDatabase::isDriverAvailable(driver))
    return Fail("the Qt SQL driver " + S(driver) + " is not installed");
  QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
  if (!db.isValid()) {
    db = QSqlDatabase::addDatabase(driver, db_->Name);
    if (db_->Postgres) {
      db.setHostName(Q(where_.Host));
      if (where_.Port != 0) db.setPort(where_.Port);
      db.setDatabaseName(Q(where_.Database));
      db.setUserName(Q(where_.User));
      db.setPassword(Q(where_.Password));
      QStringList options;
      bool timeout = false;
      for (const auto& [key, value] : where_.Options) {
        options << Q(key + "=" + value);
        timeout = timeout || key == "connect_timeout";
      }
      // A desk must not hang on a server that is gone: the job says so instead.
      if (!timeout) options << "connect_timeout=10";
      db.setConnectOptions(options.join(';'));
    } else {
      db.setDatabaseName(Q(where_.Path));
      // Several programs on one machine share the file: a writer waits for another's commit.
      db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=15000");
    }
  }
  if (!db_->Postgres) {
#ifdef _WIN32
    // Rights come from the user's profile folder, which is private already.
    const QFileInfo file(Q(where_.Path));
    if (!QDir().mkpath(file.absolutePath()))
      return Fail("cannot create the folder " + S(file.absolutePath()));
#else
    if (std::string error = PrepareRegisterFile(where_.Path); !error.empty()) return Fail(error);
#endif
  }
  if (!db.isOpen() && !db.open()) return Fail(S(db.lastError().text()));
  QSqlQuery q(db);
  if (!db_->Postgres) {
    // Durable commits: the write-ahead log, synced at every commit. Switching to WAL needs
    // the file to itself for a moment, so another program starting at once may delay it.
    bool wal = false;
    for (int attempt = 0; attempt < 200 && !wal; ++attempt) {
      wal = q.exec("PRAGMA journal_mode=WAL") && q.next() &&
            q.value(0).toString().compare("wal", Qt::CaseInsensitive) == 0;
      if (!wal) QThread::msleep(25);
    }
    if (!wal) return Fail("cannot use the write-ahead log: " + S(q.lastError().text()));
    if (!q.exec("PRAGMA synchronous=FULL")) return Fail(S(q.lastError().text()));
  }
  if (std::string error = Migrate(); !error.empty()) return Fail(error);
  db_->Ready = true;
  return {};
}

std::string SqlRegister::Migrate() {
  QSqlDatabase db = QSqlDatabase::database(db_->Name, false);
  QSqlQuery q(db);
  auto run = [&](const QString& sql) {
    if (q.exec(sql)) return true;
    return false;
  };
  // One program at a time creates or migrates the schema.
  const bool locked = db_->Postgres ? run("BEGIN") && run("SELECT pg_advisory_xact_lock(7340610)")
                                    : run("BEGIN IMMEDIATE");
  if (!locked) return S(q.lastError().text());
  auto rollback = [&] {
    const std::string error = S(q.lastError().text());
    QSqlQuery(db).exec("ROLLBACK");
    return error;
  };
  int version = 0;
  if (db.tables().contains("register_meta")) {
    if (!run("SELECT value FROM register_meta WHERE name = 'schema_version'")) return rollback();
    version = q.next() ? q.value(0).toInt() : 0;
    if (version < 1) {
      QSqlQuery(db).exec("ROLLBACK");
      return "the register has no schema version";
    }
    if (version > SchemaVersion) {
      QSqlQuery(db).exec("ROLLBACK");
      return "the register was written by a newer version of the program (schema " +
             std::to_string(version) + ", this one knows up to " + std::to_string(SchemaVersion) +
             ")";
    }
  }
  if (version == 0) {
    for (const QString& sql : schema::Create(db_->Postgres))
      if (!run(sql)) return rollback();
    q.prepare("INSERT INTO register_meta (name, value) VALUES ('schema_version', ?)");
    q.addBindValue(QString::number(SchemaVersion));
    if (!q.exec()) return rollback();
  } else if (version < SchemaVersion) {
    for (const QString& sql : schema::Migrate(version))
      if (!run(sql)) return rollback();
    q.prepare("UPDATE register_meta SET value = ? WHERE name = 'schema_version'");
    q.addBindValue(QString::number(SchemaVersion));
    if (!q.exec()) return rollback();
  }
  if (!run("COMMIT")) return rollback();
  return {};
}

std::string SqlRegister::OpenForWriting() {
  if (std::string error = Open(); !error.empty()) return error;
  // An open SQLite connection goes on writing to a file made read-only since; the operator
  // meant the register to be closed for writing, so it is.
  if (!db_->Postgres && !QFileInfo(Q(where_.Path)).isWritable())
    return Fail("the file is read-only");
  return {};
}

RegisterResult<RegisterStarted> SqlRegister::Insert(const RegisterBegin& record,
                                                    const RegisterNumber* number) {
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  QString columns =
      "time_utc, station, user_name, job, uid, facility, code, mask, number, "
      "number_block, version, controller_decimal, controller_hex, holder_name, "
      "holder_department, holder_personnel_no, holder_note, number_series";
  for (const char* c : CardColumns) columns += QString(", before_") + c;
  columns += ", result_code";
  QStringList marks;
  for (qsizetype i = 0; i < columns.count(',') + 1; ++i) marks << "?";
  q.prepare("INSERT INTO card_records (" + columns + ") VALUES (" + marks.join(", ") +
            ") RETURNING id");
  q.addBindValue(NowUtc());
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
  BindCard(q, record.Before);
  q.addBindValue(Code(RecordResult::Incomplete));
  if (!q.exec() || !q.next()) return {std::nullopt, S(q.lastError().text())};
  RegisterStarted started;
  started.Id = q.value(0).toLongLong();
  if (number) started.Number = *number;
  return {started, {}};
}

RegisterResult<RegisterStarted> SqlRegister::Begin(const RegisterBegin& record) {
  if (std::string error = OpenForWriting(); !error.empty()) return {std::nullopt, error};
  RegisterResult<RegisterStarted> r = Insert(record, record.Number ? &*record.Number : nullptr);
  if (!r) r.Error = Fail(r.Error);
  return r;
}

std::string SqlRegister::Complete(int64_t id, RecordResult result, std::string_view message,
                                  const RegisterCard& after) {
  if (result == RecordResult::Incomplete)
    return "Журнал карт (" + where_.Shown + "): запись " + std::to_string(id) +
           " не может быть завершена как незавершённая";
  if (std::string error = OpenForWriting(); !error.empty()) return error;
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  QString set = "result_code = ?, message = ?, completed_utc = ?";
  for (const char* c : CardColumns) set += QString(", after_") + c + " = ?";
  q.prepare("UPDATE card_records SET " + set + " WHERE id = ? AND result_code = ?");
  q.addBindValue(Code(result));
  q.addBindValue(message.empty() ? QVariant() : QVariant(Q(message)));
  q.addBindValue(NowUtc());
  BindCard(q, after);
  q.addBindValue(static_cast<qint64>(id));
  q.addBindValue(Code(RecordResult::Incomplete));
  if (!q.exec()) return Fail(S(q.lastError().text()));
  if (q.numRowsAffected() != 1)
    return "Журнал карт (" + where_.Shown + "): запись " + std::to_string(id) +
           " не найдена или уже завершена";
  return {};
}

RegisterResult<std::vector<RegisterRecord>> SqlRegister::List(const RegisterFilter& filter) {
  if (std::string error = Open(); !error.empty()) return {std::nullopt, error};
  QSqlQuery q(QSqlDatabase::database(db_->Name, false));
  QStringList where;
  QVariantList values;
  if (!filter.Number.empty()) {
    where << "number = ?";
    values << Q(filter.Number);
  }
  if (!filter.Uid.empty()) {
    where << "UPPER(uid) = ?";
    values << Q(filter.Uid).toUpper();
  }
  if (!filter.Since.empty()) {
    where << "time_utc >= ?";
    values << Q(filter.Since);
  }
  QString holder = Q(filter.Holder);
  q.setForwardOnly(true);
  q.prepare("SELECT * FROM card_records" +
            (where.isEmpty() ? QString() : " WHERE " + where.join(" AND ")) + " ORDER BY id DESC");
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) return {std::nullopt, Fail(S(q.lastError().text()))};
  std::vector<RegisterRecord> records;
  const QString text = Q(filter.Text);
  while (q.next()) {
    RegisterRecord r;
    r.Id = q.value("id").toLongLong();
    r.TimeUtc = S(q.value("time_utc").toString());
    r.Station = S(q.value("station").toString());
    r.User = S(q.value("user_name").toString());
    r.Job = S(q.value("job").toString());
    r.Uid = S(q.value("uid").toString());
    if (!q.value("facility").isNull()) {
      r.Number = RegisterNumber{
          q.value("facility").toLongLong(),        q.value("code").toLongLong(),
          S(q.value("mask").toString()),           S(q.value("number").toString()),
          S(q.value("number_block").toString()),   S(q.value("controller_decimal").toString()),
          S(q.value("controller_hex").toString()), S(q.value("number_series").toString())};
    }
    r.Holder = RegisterHolder{
        S(q.value("holder_name").toString()), S(q.value("holder_department").toString()),
        S(q.value("holder_personnel_no").toString()), S(q.value("holder_note").toString())};
    if (!holder.isEmpty() &&
        !Q(r.Holder.Name + "\n" + r.Holder.Department + "\n" + r.Holder.PersonnelNo)
             .contains(holder, Qt::CaseInsensitive))
      continue;
    r.Before = ReadCard(q, "before_");
    r.After = ReadCard(q, "after_");
    r.Result = static_cast<RecordResult>(q.value("result_code").toInt());
    r.Completed = r.Result != RecordResult::Incomplete;
    r.Message = S(q.value("message").toString());
    r.SettledUtc = S(q.value("settled_utc").toString());
    r.Outcome = RecordOutcomeText(r.Result, r.Message, !r.SettledUtc.empty());
    r.Version = S(q.value("version").toString());
    if (!text.isEmpty()) {
      std::string all = r.TimeUtc + " " + r.Station + " " + r.User + " " + r.Job + " " + r.Uid +
                        " " + r.Outcome + " " + CardText(r.Before) + " " + CardText(r.After) + " " +
                        r.Holder.Name + " " + r.Holder.Department + " " + r.Holder.PersonnelNo +
                        " " + r.Holder.Note;
      if (r.Number)
        all += " " + r.Number->Number + " " + std::to_string(r.Number->Facility) + " " +
               std::to_string(r.Number->Code);
      if (!Q(all).contains(text, Qt::CaseInsensitive)) continue;
    }
    records.push_back(std::move(r));
  }
  return {std::move(records), {}};
}

std::unique_ptr<CardRegister> OpenRegisterFromEnvironment(std::string& error) {
  Location where;
  if (!LocationFromEnvironment(where, error)) {
    error = "Журнал карт: " + error;
    return nullptr;
  }
  if (where.Type == Location::Kind::None) return std::make_unique<NoRegister>();
  return std::make_unique<SqlRegister>(std::move(where));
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
