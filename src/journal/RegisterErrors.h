#pragma once
// What the register's drivers report, sorted into what the operator can act on: another desk
// holding the lock past the time limit, a full disk, a damaged file. And the wait for a lock
// another desk holds, made of short attempts so that the operator can end it between two.
#include <QSqlDatabase>
#include <QSqlError>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/RegisterWait.h"

namespace tarvik::journal {

// What a job is told when another desk kept the register locked past the time limit, or the
// operator ended the wait.
inline constexpr std::string_view BusyText = "Журнал карт занят другим местом, повторите";
// The words for a disk that is full, in place of the driver's.
inline constexpr std::string_view FullText = "диск заполнен";

enum class Fault {
  Other,
  Busy,     // a lock not had in time (SQLite busy, PostgreSQL lock or statement timeout)
  Full,     // no room left for the register's files or the server's
  Damaged,  // the file or the server's data is corrupt
};

// `folder`: the SQLite file's folder, looked at when the driver says only "disk I/O error".
Fault FaultOf(const QSqlError& error, bool postgres, const std::string& folder);

// How many of its findings a damaged file's report gives.
inline constexpr int DamageLines = 5;
// The first `lines` findings of SQLite's own check of the file on `db`, joined by "; ".
std::string IntegrityWords(const QSqlDatabase& db, int lines);

// libpq's options for a connection: those the URI gives, a connect timeout, and TCP keepalives
// (unless the URI sets its own) so that a desk learns within a minute that the server is gone.
// Joined as QPSQL takes them.
std::string PostgresConnectOptions(const std::vector<std::pair<std::string, std::string>>& given);
// What a session sets on the server after connecting: the lock and statement limits, the idle
// transaction limit, and the server's own keepalives, so that a desk that vanished in the
// middle of a transaction loses its locks within a minute.
std::string PostgresSessionSettings(std::chrono::milliseconds lockLimit);

enum class WaitEnd { Done, Failed, TimedOut, Stopped };

// Runs `attempt` until it succeeds (true), fails with anything but a busy error (false, its
// error in `error`), the limit passes or `stopped` says so. `error` holds the last busy error
// when the wait ended without success.
WaitEnd WaitForLock(const WaitLimits& limits, const std::function<bool()>& stopped, bool postgres,
                    const std::function<bool(QSqlError&)>& attempt, QSqlError& error);

}  // namespace tarvik::journal
