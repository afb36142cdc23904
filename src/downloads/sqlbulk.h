#pragma once
// Prepared statements straight on the connection's SQLite handle, for the imports that touch every
// article: the record layer's per-call cost is too high for 100,000 rows. Statements run inside
// whatever transaction the caller holds on the same connection.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlbulk {

sqlite3* handle(const QSqlDatabase& db);
// Rows changed by the last statement that ran.
int64_t changes(sqlite3* db);
class Stmt;
// Rowid of the last row inserted on the statement's connection.
int64_t lastRowid(const Stmt& any);

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return st_ != nullptr; }
    // Binds from 1; a null QVariant is Null.
    Stmt& bind(int i, int64_t v);
    Stmt& bind(int i, double v);
    Stmt& bind(int i, const QString& v);
    Stmt& bindNull(int i);
    Stmt& bind(int i, const QVariant& v);
    // One step: true when a row is ready. Errors are kept in error() and make step() false.
    bool step();
    // Runs to completion (for changes); false on error.
    bool run();
    void reset();
    int64_t int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    bool isNull(int col) const;
    QString error() const { return error_; }
    sqlite3* db() const { return db_; }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    QString error_;
};

}  // namespace sqlbulk
