#pragma once
// The register's tables: as this version creates them, and the steps that bring a register
// of an older schema up to it. Plain SQL that SQLite and PostgreSQL both take, but for the
// key column.
#include <QString>
#include <QStringList>

namespace tarvik::journal::schema {

QStringList Create(bool postgres);
// From `version` (1 to 5) to SchemaVersion, in order, in one transaction; the program then
// fills in the folded texts of the records already there (SqlRegister::KeepSearch).
QStringList Migrate(int version);

}  // namespace tarvik::journal::schema
