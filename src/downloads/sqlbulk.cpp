#include "downloads/sqlbulk.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace sqlbulk {

sqlite3* handle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

int64_t changes(sqlite3* db) { return db ? sqlite3_changes64(db) : 0; }

int64_t lastRowid(const Stmt& any) { return any.db() ? sqlite3_last_insert_rowid(any.db()) : 0; }

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (!db_) {
        error_ = QStringLiteral("database non aperto");
        return;
    }
    if (sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr) != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        st_ = nullptr;
    }
}

Stmt::~Stmt() {
    if (st_)
        sqlite3_finalize(st_);
}

Stmt& Stmt::bind(int i, int64_t v) {
    if (st_)
        sqlite3_bind_int64(st_, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, double v) {
    if (st_)
        sqlite3_bind_double(st_, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, const QString& v) {
    // The database keeps UTF-8: converting here is much cheaper than the engine's own translation.
    if (st_) {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

Stmt& Stmt::bindNull(int i) {
    if (st_)
        sqlite3_bind_null(st_, i);
    return *this;
}

Stmt& Stmt::bind(int i, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return bindNull(i);
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        return bind(i, int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(i, v.toDouble());
    default:
        return bind(i, v.toString());
    }
}

bool Stmt::step() {
    if (!st_)
        return false;
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
}

bool Stmt::run() {
    if (!st_)
        return false;
    const int rc = sqlite3_step(st_);
    const bool done = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!done)
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    return done;
}

void Stmt::reset() {
    if (st_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
}

int64_t Stmt::int64(int col) const { return st_ ? sqlite3_column_int64(st_, col) : 0; }
double Stmt::real(int col) const { return st_ ? sqlite3_column_double(st_, col) : 0; }
bool Stmt::isNull(int col) const { return !st_ || sqlite3_column_type(st_, col) == SQLITE_NULL; }

QString Stmt::text(int col) const {
    if (!st_)
        return {};
    const void* p = sqlite3_column_text16(st_, col);
    if (!p)
        return {};
    return QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_column_bytes16(st_, col) / 2);
}

}  // namespace sqlbulk
