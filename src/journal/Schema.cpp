#include "journal/Schema.h"

#include <initializer_list>

#include "config/CardRegister.h"
#include "journal/SqlRegister.h"

namespace tarvik::journal::schema {
namespace {

const char* const CreateRecords =
    "CREATE TABLE card_records ("
    " id %1,"
    " time_utc TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL,"
    " job TEXT NOT NULL, uid TEXT NOT NULL,"
    " facility BIGINT, code BIGINT, mask TEXT, number TEXT,"
    " before_kind TEXT, before_facility BIGINT, before_code BIGINT, before_mask TEXT,"
    " before_number TEXT, before_sector INTEGER, before_kind_code INTEGER,"
    " after_kind TEXT, after_facility BIGINT, after_code BIGINT, after_mask TEXT,"
    " after_number TEXT, after_sector INTEGER, after_kind_code INTEGER,"
    " result_code INTEGER NOT NULL DEFAULT 0, message TEXT, version TEXT NOT NULL,"
    " number_block TEXT, completed_utc TEXT,"
    " holder_name TEXT, holder_department TEXT, holder_personnel_no TEXT, holder_note TEXT,"
    " controller_decimal TEXT, controller_hex TEXT,"
    " number_series TEXT, settled_utc TEXT, search_text TEXT, holder_search TEXT)";

const char* const Indexes[] = {
    "CREATE INDEX card_records_block ON card_records (number_block)",
    "CREATE INDEX card_records_code ON card_records (job, facility, code)",
};

// Version 5 counts next codes by the series of number blocks, and keeps when a reading of
// the card settled an outcome its job could not confirm. Records of older programs keep no
// series (their interface is not on record): they count by their facility, as before.
const char* const To5[] = {
    "ALTER TABLE card_records ADD COLUMN number_series TEXT",
    "ALTER TABLE card_records ADD COLUMN settled_utc TEXT",
};
const char* const Indexes5[] = {
    "CREATE INDEX card_records_series ON card_records (job, number_series, code)",
    "CREATE INDEX card_records_result ON card_records (result_code)",
};

// Version 6 keeps beside each record the texts its filters look in, folded to one case
// (filled in for the records already there by the program that migrates), so that the
// database finds the records itself; and indexes what the listings pick records by.
const char* const To6[] = {
    "ALTER TABLE card_records ADD COLUMN search_text TEXT",
    "ALTER TABLE card_records ADD COLUMN holder_search TEXT",
};
const char* const Indexes6[] = {
    "CREATE INDEX card_records_number ON card_records (number)",
    "CREATE INDEX card_records_uid ON card_records (UPPER(uid))",
    "CREATE INDEX card_records_time ON card_records (time_utc)",
};

// Version 4 knows whose card it is and what the controller receives.
const char* const To4[] = {
    "ALTER TABLE card_records ADD COLUMN holder_name TEXT",
    "ALTER TABLE card_records ADD COLUMN holder_department TEXT",
    "ALTER TABLE card_records ADD COLUMN holder_personnel_no TEXT",
    "ALTER TABLE card_records ADD COLUMN holder_note TEXT",
    "ALTER TABLE card_records ADD COLUMN controller_decimal TEXT",
    "ALTER TABLE card_records ADD COLUMN controller_hex TEXT",
};

// Version 1 had neither the number block (so no duplicate check) nor the completion time.
const char* const To2[] = {
    "ALTER TABLE card_records ADD COLUMN number_block TEXT",
    "ALTER TABLE card_records ADD COLUMN completed_utc TEXT",
};

// Versions 1 and 2 kept a text where version 3 keeps codes: the outcome ("OK", the message
// shown, or the job's result name when it showed none; empty while incomplete) and the
// card's kind as the status bar named it. Each text the programs wrote maps to its code.
struct TextCode {
  int Code;
  const char* Text;
  bool Prefix;  // the text begins with it (a key hint, a cell digit or a number follows)
};

const TextCode Outcomes[] = {
    {static_cast<int>(RecordResult::Done), "OK", false},
    {static_cast<int>(RecordResult::Done), "Карта уже чистая", false},
    {static_cast<int>(RecordResult::NothingToDo), "nothing to do", false},
    {static_cast<int>(RecordResult::NothingToDo), "Не требуется", false},
    {static_cast<int>(RecordResult::Refused), "refused", false},
    {static_cast<int>(RecordResult::Refused), "Неизвестная карта", true},
    {static_cast<int>(RecordResult::Refused), "!!! Это карта программирования !!!", false},
    {static_cast<int>(RecordResult::Refused), "!!! Это карта D !!!", false},
    {static_cast<int>(RecordResult::Refused), "Ключ должен иметь длину 6 байт!", false},
    {static_cast<int>(RecordResult::Refused), "Ключ Системы совпадает с ключом", true},
    {static_cast<int>(RecordResult::Failed), "failed", false},
    {static_cast<int>(RecordResult::Failed), "Ошибка записи", true},
};

const TextCode Kinds[] = {
    {register_kind::NoCard, "Нет карты", false},
    {register_kind::Unknown, "Unknown card", false},
    {register_kind::Programming, "Programming card", false},
    {register_kind::DCard, "D card", false},
    {register_kind::SystemKey, "Рабочая карта", true},
    {register_kind::SystemKey, "Инициализационная карта для Системных считывателей", true},
    // Also shown, rarely, for a card whose work sector then opened with no key (0): the text
    // cannot tell, and the usual case is kept.
    {register_kind::Transport, "Инициализационная карта для новых считывателей", true},
    {register_kind::Transport, "Clean card", false},
};

// The texts are the program's own constants: none holds a quote.
QString Matches(const char* column, const TextCode& t) {
  const QString text = QString::fromUtf8(t.Text);
  return t.Prefix ? QString("%1 LIKE '%2%'").arg(column, text)
                  : QString("%1 = '%2'").arg(column, text);
}

}  // namespace

QStringList Create(bool postgres) {
  QStringList sql{
      "CREATE TABLE register_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
      QString(CreateRecords)
          .arg(postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT")};
  for (const char* s : Indexes) sql << s;
  for (const char* s : Indexes5) sql << s;
  for (const char* s : Indexes6) sql << s;
  return sql;
}

QStringList Migrate(int version) {
  QStringList sql;
  if (version < 2) {
    for (const char* s : To2) sql << s;
    for (const char* s : Indexes) sql << s;
  }
  if (version < 3) {
    // Every record starts incomplete (0); those with an outcome get its code, and an
    // outcome no program of ours wrote is taken as unconfirmed.
    sql << "ALTER TABLE card_records ADD COLUMN result_code INTEGER NOT NULL DEFAULT 0"
        << "ALTER TABLE card_records ADD COLUMN before_kind_code INTEGER"
        << "ALTER TABLE card_records ADD COLUMN after_kind_code INTEGER";
    for (const TextCode& t : Outcomes)
      sql << QString("UPDATE card_records SET result_code = %1 WHERE result_code = 0 AND %2")
                 .arg(t.Code)
                 .arg(Matches("outcome", t));
    sql << QString(
               "UPDATE card_records SET result_code = %1"
               " WHERE result_code = 0 AND outcome IS NOT NULL")
               .arg(static_cast<int>(RecordResult::Unconfirmed));
    for (const char* side : {"before", "after"}) {
      const QString kind = QString(side) + "_kind";
      for (const TextCode& t : Kinds)
        sql << QString("UPDATE card_records SET %1_code = %2 WHERE %1_code IS NULL AND %3")
                   .arg(kind)
                   .arg(t.Code)
                   .arg(Matches(kind.toUtf8().constData(), t));
    }
    // What is left of the outcome is the message; a result's name was never one.
    sql << "ALTER TABLE card_records RENAME COLUMN outcome TO message"
        << "UPDATE card_records SET message = NULL"
           " WHERE message IN ('nothing to do', 'refused', 'failed')";
  }
  if (version < 4)
    for (const char* s : To4) sql << s;
  if (version < 5) {
    for (const char* s : To5) sql << s;
    for (const char* s : Indexes5) sql << s;
  }
  if (version < 6) {
    for (const char* s : To6) sql << s;
    for (const char* s : Indexes6) sql << s;
  }
  return sql;
}

}  // namespace tarvik::journal::schema
