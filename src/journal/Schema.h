#pragma once
// The register's tables: as this version creates them, and the steps that bring a register
// of an older schema up to it. Plain SQL that SQLite and PostgreSQL both take, but for the
// key column.
#include <QString>
#include <QStringList>

namespace tarvik::journal::schema {

QStringList Create(bool postgres);
// From `version` (1 to 4) to SchemaVersion, in order, in one transaction.
QStringList Migrate(int version);

}  // namespace tarvik::journal::schema
