#pragma once
// The tables of dati.db and datinv.db with their named indexes, the creation of a new database file,
// and the schema versions: every file records its version in PRAGMA user_version, and an older file is
// brought up to date at start (missing tables, fields and indexes added, data untouched) before the
// upgrade statements run.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace db {

// Which database file a schema is for.
enum class File { Dati, Inventario };

// The version this program writes into user_version. Version 1 was the first program's tables (no
// promotion, inventory or catalogue tables); a file it made records 0. A file of a higher version is
// refused. Version 3 added the price-list picker's indexes on articolo; version 4 the description index
// on variazioni; version 5 the pickers' indexes of the articles on order and of the articles picked.
constexpr int kSchemaVersion = 5;

struct ColumnDef {
    QString name;
    QString type;  // as declared: "INTEGER", "REAL", "TEXT(13) COLLATE NOCASE", ...
};

struct IndexDef {
    QString name;  // as the program seeks it: "primary", "keyean"; stored as "<table>_<name>"
    bool unique = false;
    QStringList columns;  // a column may carry its order: "Colli DESC"
    QString where;        // a partial index: only the rows for which this holds (empty: every row)
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;
    // A view (with the triggers that make it writable) in place of a table: its statements, in order.
    QStringList viewStatements;
    bool isView() const { return !viewStatements.isEmpty(); }
};

// Every table of the file, in creation order.
const QList<TableDef>& tables(File file = File::Dati);

// The CREATE TABLE / CREATE INDEX statements of a new file, in order.
QStringList schemaStatements(File file = File::Dati);

// Creates every table and index in an empty database and records the version, in one transaction.
// False with an Italian error (never the statement itself) on failure.
bool createSchema(QSqlDatabase db, QString* error = nullptr);
bool createSchema(QSqlDatabase db, File file, QString* error);

// The version recorded in the file (0 for a file of the first program); -1 when it cannot be read.
int schemaVersion(QSqlDatabase db);

struct MigrationResult {
    bool ok = true;
    QString error;         // Italian text
    QStringList executed;  // the statements run, in order (empty when the file was up to date)
    int fromVersion = 0;
};

// Brings the file up to kSchemaVersion in one transaction: missing tables with their indexes created,
// missing fields and indexes added, data untouched. A file already at the version is only read; a file
// of a newer version is refused and not touched.
MigrationResult migrate(QSqlDatabase db, File file = File::Dati);

// Opens the database file at the logical path. A missing (or empty) file is created with the full
// schema; an existing one is checked and brought up to date. Returns an invalid database and an Italian
// error text when it cannot be created, opened or read (not a database, damaged, locked, unreadable,
// of a newer version).
QSqlDatabase openOrCreate(const QString& logicalPath, QString* error = nullptr);
QSqlDatabase openOrCreate(const QString& logicalPath, File file, QString* error);

}  // namespace db
