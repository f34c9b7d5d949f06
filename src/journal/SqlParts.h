#pragma once
// What the register's source files share: Qt text in and out, the connection's state, and
// the results after which a number may be on a card.
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <string>
#include <string_view>

#include "config/CardRegister.h"
#include "journal/SqlRegister.h"

namespace tarvik::journal {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& s) { return s.toStdString(); }

inline QString NowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

inline QVariant Code(RecordResult r) { return static_cast<int>(r); }

// The results after which a create's number may be on a card: it stays out (and its code
// taken) until a delete that was done withdraws it.
inline constexpr RecordResult MayBeIssued[] = {RecordResult::Incomplete, RecordResult::Done,
                                               RecordResult::Unconfirmed};

// The columns ReadRecord reads, in its order.
extern const char* const RecordColumns;
// The record in the row `q` is on, selected with RecordColumns.
RegisterRecord ReadRecord(const QSqlQuery& q);
// A card as the register keeps it: no number texts on a card without a number.
RegisterCard StoredCard(const RegisterCard& c);

struct SqlRegister::Db {
  QString Name;
  bool Postgres = false;
  bool Ready = false;      // open, with the schema checked
  bool ReadOnly = false;   // opened to be read only: a file this account may not write
  int Newer = 0;           // the schema of a register a newer program wrote, 0 when not newer
  bool SearchKept = true;  // the records keep their folded texts (not so an older schema)
};

}  // namespace tarvik::journal
