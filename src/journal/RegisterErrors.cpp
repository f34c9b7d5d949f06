/*
 * Sorts driver errors into the few faults the register acts on, builds the limits a PostgreSQL
 * connection runs under, and waits for locks. FaultOf picks the SQLite or the PostgreSQL rules,
 * which look at the error code and also at the message text. WaitForLock relies on it to tell a
 * busy register, which is worth another attempt, from a failure that ends the wait. The keepalive
 * table serves both ends of a connection: the client's options and the server's session settings.
 */
#include "journal/RegisterErrors.h"

#include <QSqlQuery>
#include <QStringList>
#include <filesystem>

#include "link/TickSource.h"

namespace tarvik::journal {
namespace {

// SQLite's primary result codes (the low byte of an extended one).
constexpr int SqliteIoError = 10;
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteNotADatabase = 26;

// A folder that is unknown or cannot be queried counts as having room, so the error is then not
// called a full disk.
bool NoRoomIn(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  return !ec && space.available == 0;
}

Fault SqliteFault(const QSqlError& error, const std::string& folder) {
  bool number = false;
  // Extended codes carry the primary one in their low byte: 266, a failed read, gives 266 & 0xff =
  // 10, an I/O error.
  const int code = error.nativeErrorCode().toInt(&number) & 0xff;
  const QString text = error.databaseText();
  if (number) {
    switch (code) {
      case SqliteBusy:
      case SqliteLocked:
        return Fault::Busy;
      case SqliteFull:
        return Fault::Full;
      case SqliteCorrupt:
      case SqliteNotADatabase:
        return Fault::Damaged;
      case SqliteIoError:
        // SQLite's I/O error does not say why it happened, so the free space of the folder
        // decides.
        return NoRoomIn(folder) ? Fault::Full : Fault::Other;
      default:
        break;
    }
  }
  // Errors of opening carry no code: their words are SQLite's own, which are not translated.
  if (text.contains("database is locked")) return Fault::Busy;
  if (text.contains("database or disk is full")) return Fault::Full;
  if (text.contains("malformed") || text.contains("file is not a database")) return Fault::Damaged;
  return Fault::Other;
}

Fault PostgresFault(const QSqlError& error) {
  const QString state = error.nativeErrorCode();
  const QString text = error.databaseText();
  // lock_not_available, query_canceled (the statement's time limit).
  if (state == "55P03" || state == "57014") return Fault::Busy;
  // disk_full; the server's words when the file system said so in another class.
  if (state == "53100" || text.contains("No space left on device") ||
      text.contains("could not extend file"))
    return Fault::Full;
  // data_corrupted and index_corrupted.
  if (state == "XX001" || state == "XX002") return Fault::Damaged;
  return Fault::Other;
}

}  // namespace

Fault FaultOf(const QSqlError& error, bool postgres, const std::string& folder) {
  // A step that failed without reporting an SQL error must not pass for a busy one, or WaitForLock
  // would go on repeating it.
  if (error.type() == QSqlError::NoError) return Fault::Other;
  return postgres ? PostgresFault(error) : SqliteFault(error, folder);
}

std::string IntegrityWords(const QSqlDatabase& db, int lines) {
  QSqlQuery q(db);
  // When the check itself cannot run, the driver's error text stands in for the findings; an error
  // midway is added after those already found.
  if (!q.exec(QString("PRAGMA integrity_check(%1)").arg(lines)))
    return q.lastError().databaseText().toStdString();
  QStringList found;
  while (q.next() && found.size() < lines) found << q.value(0).toString();
  if (q.lastError().isValid()) found << q.lastError().databaseText();
  return found.join("; ").toStdString();
}

namespace {

// Idle seconds before the first probe, seconds between probes, probes unanswered: a peer that
// is gone is noticed within 20 + 5 * 3 seconds.
const std::pair<const char*, const char*> Keepalives[] = {
    {"keepalives", "1"},
    {"keepalives_idle", "20"},
    {"keepalives_interval", "5"},
    {"keepalives_count", "3"},
};

}  // namespace

std::string PostgresConnectOptions(const std::vector<std::pair<std::string, std::string>>& given) {
  QStringList options;
  auto has = [&](std::string_view key) {
    for (const auto& [k, v] : given)
      if (k == key) return true;
    return false;
  };
  // The given options go first, and defaults are added just for the names that are absent. With
  // keepalives_idle=60 given, the 60 stays and the table's 20 is left out, while the other
  // keepalives and connect_timeout=10 are added.
  for (const auto& [key, value] : given) options << QString::fromStdString(key + "=" + value);
  // A desk must not hang on a server that is gone: the job says so instead.
  if (!has("connect_timeout")) options << "connect_timeout=10";
  for (const auto& [key, value] : Keepalives)
    if (!has(key)) options << QString("%1=%2").arg(key, value);
  return options.join(';').toStdString();
}

std::string PostgresSessionSettings(std::chrono::milliseconds lockLimit) {
  QStringList sql;
  // PostgreSQL reads these bare numbers as milliseconds, and 0 would switch a limit off.
  sql << QString("SET lock_timeout = %1").arg(lockLimit.count())
      << QString("SET statement_timeout = %1").arg(StatementLimit.count())
      << QString("SET idle_in_transaction_session_timeout = %1").arg(IdleTransactionLimit.count());
  for (const auto& [key, value] : Keepalives)
    if (std::string_view(key) != "keepalives") sql << QString("SET tcp_%1 = %2").arg(key, value);
  return sql.join("; ").toStdString();
}

WaitEnd WaitForLock(const WaitLimits& limits, const std::function<bool()>& stopped, bool postgres,
                    const std::function<bool(QSqlError&)>& attempt, QSqlError& error) {
  TickSource& clock = limits.Clock != nullptr ? *limits.Clock : SystemTicks();
  const uint32_t start = clock.Milliseconds();
  for (;;) {
    // Cleared before each attempt so that an earlier busy error is not taken for the current one.
    error = QSqlError();
    if (attempt(error)) return WaitEnd::Done;
    if (FaultOf(error, postgres, {}) != Fault::Busy) return WaitEnd::Failed;
    if (stopped && stopped()) return WaitEnd::Stopped;
    // The limit is tested after an attempt, so even a limit of 0 allows one, and the wait can
    // overrun by the length of the last attempt. There is no pause here: the attempts set the
    // pace. The unsigned difference survives the counter's wrap: from 4294967290 to 10 is 16 ms.
    if (std::chrono::milliseconds(clock.Milliseconds() - start) >= limits.Limit)
      return WaitEnd::TimedOut;
  }
}

}  // namespace tarvik::journal
