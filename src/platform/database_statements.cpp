// Statements: prepared once per connection and kept by their text, values bound the one way the program
// writes them, rows read as a record set reads them; exec, the read helpers, selections for Qt's models,
// and the prepared statement of bulk work.
#include "platform/database_internal.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStringEncoder>

namespace database::internal {

QString quoteIdent(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Qt finds its SQL driver by reading the plugin folder, and on processors with wide vector registers that
// leaves their upper halves marked in use: from then on every plain SSE instruction of the thread pays a
// state transition, and a LIKE scan over the articles (strcspn) or a large copy runs at half speed. One
// vzeroupper puts the unit back; the compiled code keeps nothing in those halves (no AVX code is built).
__attribute__((noinline)) void settleVectorUnit() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper");
#endif
}

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

// The first word of a statement, lower-cased, when it is one of the few that matter here.
QLatin1StringView leadingWord(const QString& sql) {
    int i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    if (i >= sql.size())
        return {};
    // Nearly every statement starts with SELECT, INSERT, UPDATE or DELETE: decided on one letter.
    switch (sql[i].toLower().unicode()) {
    case 's': case 'r': case 'b': case 'c': case 'e':
        break;
    default:
        return {};
    }
    static const char* const words[] = {"savepoint", "release", "rollback", "begin", "commit", "end"};
    for (const char* w : words) {
        const int n = int(qstrlen(w));
        if (sql.size() - i >= n && QStringView(sql).mid(i, n).compare(QLatin1StringView(w), Qt::CaseInsensitive) == 0 &&
            (sql.size() - i == n || !sql[i + n].isLetterOrNumber()))
            return QLatin1StringView(w);
    }
    return {};
}

sqlite3_stmt* prepareRaw(sqlite3* h, const QString& sql, QString* error) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, &tail);
    if (rc != SQLITE_OK) {
        if (error)
            *error = handleError(h, rc);
        sqlite3_finalize(st);
        return nullptr;
    }
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";") {
        if (error)
            *error = QStringLiteral("una sola istruzione per volta");
        sqlite3_finalize(st);
        return nullptr;
    }
    if (!st && error)
        *error = QStringLiteral("istruzione vuota");
    return st;
}

// The same, with what the engine said of the statement as it prepared it.
sqlite3_stmt* prepareRaw(Conn* c, const QString& sql, QString* error, Steering* steering) {
    c->noted = Steering{};
    ++c->preparing;
    sqlite3_stmt* st = prepareRaw(c->h, sql, error);
    --c->preparing;
    *steering = st ? c->noted : Steering{};
    return st;
}

// The connection's statement for that text, prepared on first use.
StmtPtr kept(Conn* c, const QString& sql, QString* error) {
    if (c->managed) {
        const auto it = c->stmts.constFind(sql);
        if (it != c->stmts.cend())
            return *it;
    }
    auto s = std::make_shared<Stmt>();
    s->st = prepareRaw(c, sql, error, &s->steering);
    if (!s->st)
        return nullptr;
    if (!c->managed)
        return s;  // finished when the caller lets it go
    // Texts built from changing parts would otherwise pile up.
    if (c->stmts.size() >= 512)
        c->finishKept(false);
    c->stmts.insert(sql, s);
    return s;
}

// Text is handed to the engine in the database's own encoding (UTF-8): otherwise the engine converts it
// itself, allocating anew for every value bound. A statement kept for bulk work gives a buffer of its own
// to each placeholder (texts, placeholder 1 first), which the engine reads as it stands until the next
// value is bound there; otherwise the text is written into a buffer the engine copies.
int bindUtf8(sqlite3_stmt* st, int index, QStringView text, std::vector<std::string>* texts) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype space = utf8.requiredSpace(text.size());
    if (texts && index >= 1 && size_t(index) <= texts->size()) {
        std::string& kept = (*texts)[size_t(index - 1)];
        kept.resize(size_t(space));
        const char* end = utf8.appendToBuffer(kept.data(), text);
        kept.resize(size_t(end - kept.data()));
        return sqlite3_bind_text(st, index, kept.data(), int(kept.size()), SQLITE_STATIC);
    }
    thread_local QByteArray buffer;
    if (buffer.size() < space)
        buffer.resize(space);
    const char* end = utf8.appendToBuffer(buffer.data(), text);
    return sqlite3_bind_text(st, index, buffer.constData(), int(end - buffer.constData()), SQLITE_TRANSIENT);
}

bool bindRaw(sqlite3_stmt* st, int index, const QVariant& value, std::vector<std::string>* texts) {
    // The common kinds are bound as they come; the others are first turned into what is stored.
    switch (value.typeId()) {
    case QMetaType::QString: {
        if (value.isNull())
            break;
        // A null QString is still text: empty, never Null.
        return bindUtf8(st, index, value.toString(), texts) == SQLITE_OK;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(st, index, value.toDouble()) == SQLITE_OK;
    default:
        break;
    }
    const QVariant v = database::bindable(value);
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(st, index, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            rc = bindUtf8(st, index, v.toString(), texts);
            break;
        }
    }
    return rc == SQLITE_OK;
}

bool bindList(sqlite3_stmt* st, const QVariantList& params, QString* error, std::vector<std::string>* texts) {
    sqlite3_reset(st);
    if (params.size() != sqlite3_bind_parameter_count(st)) {
        if (error)
            *error = QStringLiteral("numero dei valori diverso da quello dei segnaposto");
        return false;
    }
    for (int i = 0; i < params.size(); ++i)
        if (!bindRaw(st, i + 1, params[i], texts)) {
            if (error)
                *error = handleError(sqlite3_db_handle(st), sqlite3_errcode(sqlite3_db_handle(st)));
            return false;
        }
    return true;
}

// The current row's values in column order.
QVariantList rowValues(sqlite3_stmt* st) {
    const int n = sqlite3_column_count(st);
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i)
        row.append(columnValue(st, i));
    return row;
}

// Declared collation of a column ("NOCASE", "BINARY"), empty when unknown.
QString columnCollation(sqlite3* h, const QString& dbName, const QString& table, const QString& column) {
    if (!h)
        return {};
    const char* type = nullptr;
    const char* coll = nullptr;
    int notNull = 0, pk = 0, autoinc = 0;
    const QByteArray d = dbName.toUtf8(), t = table.toUtf8(), c = column.toUtf8();
    if (sqlite3_table_column_metadata(h, dbName.isEmpty() ? nullptr : d.constData(), t.constData(), c.constData(),
                                      &type, &coll, &notNull, &pk, &autoinc) != SQLITE_OK)
        return {};
    return coll ? QString::fromUtf8(coll).toUpper() : QString();
}

}  // namespace database::internal

namespace {

bool run(QSqlQuery& q, const QString& sql, const QVariantList& params, QString* error) {
    if (!q.prepare(sql)) {
        if (error)
            *error = reasonText(q.lastError());
        return false;
    }
    database::bindAll(q, params);
    settleVectorUnit();
    if (!q.exec()) {
        if (error)
            *error = reasonText(q.lastError());
        return false;
    }
    return true;
}

}  // namespace

namespace database {

// Values as they are written: Null stays Null, text that happens to be a null QString is still text
// (empty, not Null), dates become ISO text.
QVariant bindable(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        if (s.isNull())
            return QVariant(QStringLiteral(""));
        return v;
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Float:
        return double(v.toFloat());
    default:
        return v;
    }
}

void bindAll(QSqlQuery& q, const QVariantList& params) {
    for (const QVariant& p : params)
        q.addBindValue(bindable(p));
}

bool exec(QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return false;
    }
    return runKept(connOf(db), sql, params, error, [](sqlite3_stmt*) { return true; });
}

bool readRow(QSqlDatabase db, const QString& sql, const QVariantList& params, QVariantList* row, QString* error) {
    row->clear();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return false;
    }
    return runKept(connOf(db), sql, params, error, [row](sqlite3_stmt* st) {
        *row = rowValues(st);
        return false;
    });
}

bool readRows(QSqlDatabase db, const QString& sql, const QVariantList& params, QList<QVariantList>* rows, QStringList* names,
              QString* error) {
    rows->clear();
    if (names)
        names->clear();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return false;
    }
    Conn* c = connOf(db);
    const auto nameColumns = [names](sqlite3_stmt* st) {
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
            names->append(QString::fromUtf8(sqlite3_column_name(st, i)));
    };
    const bool ok = runKept(c, sql, params, error, [&](sqlite3_stmt* st) {
        if (names && rows->isEmpty())
            nameColumns(st);
        rows->append(rowValues(st));
        return true;
    });
    if (!ok) {
        rows->clear();
        return false;
    }
    if (names && rows->isEmpty()) {
        // No row to name them: the statement kept for the text still knows its columns.
        const StmtPtr s = kept(c, sql, error);
        if (!s)
            return false;
        nameColumns(s->st);
    }
    return true;
}

QSqlQuery select(QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return q;
    }
    run(q, sql, params, error);
    return q;
}

bool setModelQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(false);
    QString err;
    if (!db.isOpen()) {
        err = QStringLiteral("database non aperto");
    } else if (run(q, sql, params, &err)) {
        model->setQuery(std::move(q));
        if (!model->lastError().isValid())
            return true;
        err = reasonText(model->lastError());
    }
    if (error)
        *error = err;
    model->clear();
    return false;
}

struct Statement::Impl {
    QSqlDatabase db;
    sqlite3* h = nullptr;
    Conn* conn = nullptr;  // lives while the statement does: the connection finishes it before it goes
    // Shared with the connection's list, so closing the connection finishes it.
    StmtPtr stmt;
    QString sql;
    QString error;
    bool pendingRow = false;
    bool onRow = false;
    int changes = 0;
    // The UTF-8 of the texts bound, one buffer per placeholder, reused row after row.
    std::vector<std::string> texts;

    sqlite3_stmt* st() const { return stmt ? stmt->st : nullptr; }
    // Ready for a new value: a selection under way is ended first.
    bool readyToBind() {
        if (!st())
            return false;
        if (onRow || pendingRow) {
            sqlite3_reset(st());
            pendingRow = onRow = false;
        }
        return true;
    }
    bool bound(int rc) {
        if (rc != SQLITE_OK)
            error = handleError(h, sqlite3_errcode(h));
        return rc == SQLITE_OK;
    }
    // A column of the current row.
    bool readable(int column) const {
        return st() && (onRow || pendingRow) && column >= 0 && column < sqlite3_column_count(st());
    }
};

Statement::Statement() : d(std::make_unique<Impl>()) {}

Statement::Statement(QSqlDatabase db, const QString& sql) : d(std::make_unique<Impl>()) {
    d->db = db;
    d->sql = sql;
    Conn* c = connOf(db);
    if (!c) {
        d->error = QStringLiteral("database non aperto");
        return;
    }
    d->h = c->h;
    d->conn = c;
    auto s = std::make_shared<Stmt>();
    s->st = prepareRaw(c, sql, &d->error, &s->steering);
    if (!s->st)
        return;
    sqlite3_stmt* st = s->st;
    d->stmt = std::move(s);
    d->texts.resize(size_t(sqlite3_bind_parameter_count(st)));
    // Listed with the connection, so the connection finishes it when it closes, whatever the holder does.
    c->owned.insert(st, d->stmt);
}

Statement::~Statement() {
    if (!d || !d->stmt || !d->stmt->st)
        return;
    sqlite3_stmt* st = d->stmt->st;
    if (Conn* c = connections().value(d->h))
        c->owned.remove(st);
    sqlite3_finalize(st);
    d->stmt->st = nullptr;
}

Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        Statement old(std::move(*this));
        d = std::move(o.d);
    }
    return *this;
}

bool Statement::isValid() const { return d && d->st(); }
QString Statement::lastError() const { return d ? d->error : QString(); }
int Statement::parameterCount() const { return isValid() ? sqlite3_bind_parameter_count(d->st()) : 0; }

bool Statement::bind(int index, const QVariant& value) {
    return d && d->readyToBind() && d->bound(bindRaw(d->st(), index + 1, value, &d->texts) ? SQLITE_OK : SQLITE_ERROR);
}

bool Statement::bind(const QVariantList& values) {
    if (!isValid())
        return false;
    reset();
    return bindList(d->st(), values, &d->error, &d->texts);
}

// The typed binds store what bindRaw() stores for a QVariant of the same kind.
bool Statement::bindInt64(int index, qint64 value) {
    return d && d->readyToBind() && d->bound(sqlite3_bind_int64(d->st(), index + 1, value));
}

bool Statement::bindDouble(int index, double value) {
    return d && d->readyToBind() && d->bound(sqlite3_bind_double(d->st(), index + 1, value));
}

bool Statement::bindText(int index, const QString& value) {
    // A null QString is still text: empty, never Null.
    return bindText(index, QStringView(value));
}

bool Statement::bindText(int index, QStringView value) {
    return d && d->readyToBind() && d->bound(bindUtf8(d->st(), index + 1, value, &d->texts));
}

bool Statement::bindDate(int index, const QDate& value) {
    if (value.isValid())
        return bindText(index, value.toString(QStringLiteral("yyyy-MM-dd")));
    return bind(index, QVariant(value));
}

bool Statement::bindNull(int index) { return d && d->readyToBind() && d->bound(sqlite3_bind_null(d->st(), index + 1)); }

bool Statement::exec(const QVariantList& values) { return bind(values) && exec(); }

bool Statement::exec() {
    if (!isValid()) {
        if (d && d->error.isEmpty())
            d->error = QStringLiteral("istruzione non preparata");
        return false;
    }
    sqlite3_stmt* st = d->st();
    sqlite3_reset(st);
    d->pendingRow = d->onRow = false;
    d->changes = 0;
    // What the last run left: after a run that read to its end, an empty lastError() says every row came.
    d->error.clear();
    const bool steering = mayUndo(d->h, st);
    beforeChange(d->h, st);
    const quint64 from = d->conn->tick;
    const auto failed = [&](int rc) {
        d->error = handleError(d->h, rc);
        sqlite3_reset(st);
        d->conn->afterRun(false, from, d->stmt->steering, steering);
        return false;
    };
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_count(st) > 0) {
            d->pendingRow = true;
            return true;
        }
        // A statement that yields rows without columns: run it to its end.
        int more;
        while ((more = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (more != SQLITE_DONE)
            return failed(more);
    } else if (rc != SQLITE_DONE) {
        return failed(rc);
    }
    d->changes = sqlite3_changes(d->h);
    sqlite3_reset(st);
    d->conn->afterRun(true, from, d->stmt->steering, steering);
    return true;
}

bool Statement::next() {
    if (!isValid())
        return false;
    if (d->pendingRow) {
        d->pendingRow = false;
        d->onRow = true;
        return true;
    }
    if (!d->onRow)
        return false;
    const int rc = sqlite3_step(d->st());
    if (rc == SQLITE_ROW)
        return true;
    d->onRow = false;
    if (rc != SQLITE_DONE)
        d->error = handleError(d->h, rc);
    sqlite3_reset(d->st());
    return false;
}

QVariant Statement::value(int column) const {
    if (!d || !d->readable(column))
        return {};
    return columnValue(d->st(), column);
}

// The typed reads take the engine's value straight where it is already of the kind asked for, and
// otherwise convert value() as a caller would, so both ways read a column alike.
bool Statement::isNull(int column) const {
    if (!d || !d->readable(column))
        return true;
    return sqlite3_column_type(d->st(), column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const {
    if (!d || !d->readable(column))
        return 0;
    switch (sqlite3_column_type(d->st(), column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(d->st(), column);
    case SQLITE_NULL:
        return 0;
    default:
        return columnValue(d->st(), column).toLongLong();
    }
}

double Statement::real(int column) const {
    if (!d || !d->readable(column))
        return 0;
    switch (sqlite3_column_type(d->st(), column)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(d->st(), column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(d->st(), column);
    case SQLITE_NULL:
        return 0;
    default:
        return columnValue(d->st(), column).toDouble();
    }
}

QString Statement::text(int column) const {
    if (!d || !d->readable(column))
        return {};
    switch (sqlite3_column_type(d->st(), column)) {
    case SQLITE_TEXT: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(d->st(), column));
        return QString::fromUtf8(t, sqlite3_column_bytes(d->st(), column));
    }
    case SQLITE_NULL:
        return {};
    default:
        return columnValue(d->st(), column).toString();
    }
}

int Statement::columnCount() const { return isValid() ? sqlite3_column_count(d->st()) : 0; }

QString Statement::columnName(int column) const {
    if (!isValid())
        return {};
    const char* n = sqlite3_column_name(d->st(), column);
    return n ? QString::fromUtf8(n) : QString();
}

qint64 Statement::lastInsertId() const { return d && d->h ? sqlite3_last_insert_rowid(d->h) : 0; }
int Statement::numRowsAffected() const { return d ? d->changes : 0; }

void Statement::reset() {
    if (!isValid())
        return;
    sqlite3_reset(d->st());
    d->pendingRow = d->onRow = false;
}

}  // namespace database
