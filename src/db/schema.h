#pragma once
// The tables of dati.db with their named indexes, and the creation of a new database file.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace db {

// The CREATE TABLE / CREATE INDEX statements of a new dati.db, in order.
QStringList schemaStatements();

// Creates every table and index in an empty database, in one transaction. False with error on failure.
bool createSchema(QSqlDatabase db, QString* error = nullptr);

// Opens the database file at the logical path, creating it with the full schema when the file does not
// exist. Returns an invalid database and an Italian error text when it cannot be created, opened or read
// (not a database, locked, unreadable).
QSqlDatabase openOrCreate(const QString& logicalPath, QString* error = nullptr);

}  // namespace db
