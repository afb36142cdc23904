#pragma once
// The imports that touch every article chain their values onto the record layer's prepared
// statements: placeholders numbered ?1, ?2... as the statements write them, and a statement that
// says whether it found or changed a row.
#include "platform/database.h"

#include <QString>
#include <QVariant>
#include <cstdint>

namespace sqlbulk {

class Stmt {
public:
    Stmt(QSqlDatabase db, const char* sql) : s_(db, QString::fromLatin1(sql)) {}

    bool ok() const { return s_.isValid() && error_.isEmpty(); }
    // Binds ?i; a null QVariant is Null.
    Stmt& bind(int i, int64_t v) { return put(i, QVariant(qlonglong(v))); }
    Stmt& bind(int i, double v) { return put(i, QVariant(v)); }
    Stmt& bind(int i, const QString& v) { return put(i, QVariant(v)); }
    Stmt& bind(int i, const QVariant& v) { return put(i, v); }
    Stmt& bindNull(int i) { return put(i, QVariant()); }
    // A selection: true when it gives a row (read it with the getters, then reset()).
    bool step();
    // A change: runs to its end; false on error. changes() then tells how many rows it changed.
    bool run();
    int changes() const { return s_.numRowsAffected(); }
    qint64 lastInsertId() const { return s_.lastInsertId(); }
    void reset() { s_.reset(); }
    int64_t int64(int col) const { return s_.value(col).toLongLong(); }
    double real(int col) const { return s_.value(col).toDouble(); }
    QString text(int col) const { return s_.value(col).toString(); }
    bool isNull(int col) const { return s_.value(col).isNull(); }
    QString error() const { return error_.isEmpty() ? (s_.isValid() ? QString() : s_.lastError()) : error_; }

private:
    Stmt& put(int i, const QVariant& v) {
        if (!s_.bind(i - 1, v) && error_.isEmpty())
            error_ = s_.lastError();
        return *this;
    }
    database::Statement s_;
    QString error_;
};

}  // namespace sqlbulk
