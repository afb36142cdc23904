// A query record set: the rows of a selection, held as read or, for a large selection over one table, read
// as the record set moves on and found again by rowid; and the search that runs over them.
#include "platform/database_recordset_p.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>

Recordset::Impl::~Impl() {
    endStream();
    dropFindTable();
}

void Recordset::Impl::dropFindTable() {
    if (!findTable.isEmpty() && db.isOpen())
        database::exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteIdent(findTable));
    findTable.clear();
}

// Takes in what the table's log says since it was last read (see `marks`). Rows added to the
// selection come after what the log said when they were added, so it marks them only for what
// comes later.
void Recordset::Impl::catchUp(Conn* c) const {
    if (!traced || !c)
        return;
    c->settle();
    TableLog& t = c->table(originUtf8.constData());
    if (logGeneration != c->generation) {
        // The log was forgotten: what happened to the rows read before cannot be told any more.
        unsure = true;
        logGeneration = c->generation;
        logRead = t.reused;
        logUndos = c->undos;
        return;
    }
    if (c->foreignUndo) {
        // Rows read inside a transaction may have been taken back unseen (see Conn::fate).
        unsure = unsure || !seen.settled;
        for (size_t i = 0; i < appended.size(); ++i)
            if (!appended[i].settled && !isGone(baseRows + qsizetype(i)))
                mark(baseRows + qsizetype(i), Unsure);
    }
    if (logUndos != c->undos) {
        // Something was undone: a row taken may be back, a row read may have gone with it.
        logUndos = c->undos;
        logRead = t.reused;
        judgeAll(c);
        return;
    }
    if (t.reused == logRead)
        return;
    // Rowids above every row held (rows added inside a transaction, all written down) mark none.
    std::vector<Probe::Span> taken;
    if (!t.since(logRead, [&](const TableLog::Run& run, qint64 first, qint64 last) {
            const Fate f = first > highestRead ? Fate::Undone : c->fate(run);
            if (f != Fate::Undone)
                taken.push_back(Probe::Span{first, last, f == Fate::Kept && !run.moved});
        }))
        unsure = true;
    logRead = t.reused;
    bool any = false;
    for (qsizetype r = 0; r < rowids.size(); ++r)
        for (const Probe::Span& span : taken)
            if (rowids[r] >= span.first && rowids[r] <= span.last && !isGone(r)) {
                mark(r, span.gone ? Gone : Unsure);
                any = any || span.gone;
            }
    if (any) {
        pages.clear();
        rowIndexValid = false;
    }
}

// Every row judged again by the log from when it was read.
void Recordset::Impl::judgeAll(Conn* c) const {
    marks.clear();
    const Probe own = c->probe(originUtf8.constData(), seen, lastTick);
    for (qsizetype r = 0; r < rowids.size(); ++r) {
        const Identity i =
            r < baseRows ? own.of(rowids[r]) : c->probe(originUtf8.constData(), seenOf(r), seenOf(r).tick).of(rowids[r]);
        if (i != Identity::Same)
            mark(r, i == Identity::Gone ? Gone : Unsure);
    }
    pages.clear();
    rowIndexValid = false;
}

// A query row's values. Rows of a query over one table are read from the table a page at a time,
// and again when the table changed since; a row that is gone reads as deleted.
QVariantList Recordset::Impl::rowValues(int r) const {
    if (!lazy)
        return rows.value(r);
    if (r < 0 || r >= rowids.size())
        return {};
    const int page = r / kPage;
    Conn* c = conn();
    catchUp(c);
    const Stamp now = stampOf(c, originUtf8.constData());
    auto it = pages.find(page);
    // A page read while the selection was still being read may end short of row r.
    if (it == pages.end() || it->stamp != now || r - page * kPage >= it->values.size()) {
        if (pages.size() >= kKeptPages)
            pages.clear();
        it = pages.insert(page, readPage(page, now));
    }
    return it->values.value(r - page * kPage);
}

Recordset::Impl::Page Recordset::Impl::readPage(int page, const Stamp& now) const {
    Page p;
    p.stamp = now;
    const int first = page * kPage;
    const int last = std::min(int(rowids.size()), first + kPage);
    QVariantList binds;
    binds.reserve(kPage);
    for (int r = first; r < last; ++r)
        binds << (isGone(r) ? QVariant() : QVariant(rowids[r]));
    while (binds.size() < kPage)
        binds << QVariant();
    QHash<qint64, QVariantList> found;
    QList<int> at;
    for (int i = 0; i < originColumns.size(); ++i)
        if (!originColumns[i].isEmpty())
            at << i;
    runKept(conn(), pageSql, binds, nullptr, [&](sqlite3_stmt* st) {
        QVariantList v;
        v.reserve(at.size());
        for (int i = 0; i < at.size(); ++i)
            v << columnValue(st, i + 1);
        found.insert(sqlite3_column_int64(st, 0), std::move(v));
        return true;
    });
    const int n = int(fields.size());
    p.values.reserve(last - first);
    for (int r = first; r < last; ++r) {
        QVariantList row(n);
        const auto f = isGone(r) ? found.cend() : found.constFind(rowids[r]);
        if (f != found.cend())
            for (int i = 0; i < at.size(); ++i)
                row[at[i]] = f->at(i);
        if (!extras.isEmpty())
            for (int k = 0; k < extraColumns.size(); ++k)
                row[extraColumns[k]] = extras[r].value(k);
        p.values << row;
    }
    return p;
}

// ---- query type, a large selection read as it moves on ----
// Takes the row the statement stands on as the next row of the selection.
void Recordset::Impl::takeStreamRow() {
    sqlite3_stmt* st = stream->st;
    const qint64 rowid = sqlite3_column_int64(st, 0);
    rowids << rowid;
    ++baseRows;
    highestRead = std::max(highestRead, rowid);
    if (!marks.empty())
        marks.push_back(Kept);
    // Read as the connection stands now: a change made meanwhile by another driver moved its tick.
    if (streamConn && streamConn->tick != lastTick) {
        streamConn->settle();
        lastTick = streamConn->tick;
        seen.settled = seen.settled && lastTick == streamConn->committed;
    }
    if (!extraColumns.isEmpty()) {
        QVariantList e;
        e.reserve(extraColumns.size());
        for (int k : extraColumns)
            e << columnValue(st, k + 1);
        extras << e;
    }
    streamRow = int(rowids.size()) - 1;
}

void Recordset::Impl::stepStream() {
    const int rc = stream->st ? sqlite3_step(stream->st) : SQLITE_MISUSE;
    if (rc == SQLITE_ROW) {
        takeStreamRow();
        // Past the rows held when the selection ran: they go, as any page read beyond the few kept.
        if (pages.size() > kKeptPages)
            pages.clear();
        return;
    }
    if (rc != SQLITE_DONE) {
        // The rows read so far are not the whole selection: it failed, it did not end.
        error = failure = stream->st ? handleError(sqlite3_db_handle(stream->st), rc) : QStringLiteral("database non aperto");
        failed = true;
    }
    endStream();
}

// Keeps the statement s, standing on the row after those read, for the rows that follow; the
// connection lists the record set until the statement ends.
void Recordset::Impl::startStream(Conn* c, StmtPtr s) {
    stream = std::move(s);
    streamConn = c;
    c->readers.push_back(this);
    ++g_readers;
    takeStreamRow();
    // While it has rows left the statement holds the engine's read lock on the file, which keeps
    // other programs from writing it: the rest is read once control is back in the event loop.
    streamToken = std::make_shared<Impl*>(this);
    if (QCoreApplication::instance())
        QTimer::singleShot(0, [token = std::weak_ptr<Impl*>(streamToken)] {
            if (const std::shared_ptr<Impl*> p = token.lock())
                (*p)->drain();
        });
}

void Recordset::Impl::endStream() {
    if (!stream)
        return;
    if (streamConn) {
        publish();
        auto& list = streamConn->readers;
        list.erase(std::remove(list.begin(), list.end(), static_cast<Reader*>(this)), list.end());
        --g_readers;
    }
    stream.reset();  // the last holder: the statement is finished
    streamConn = nullptr;
    streamRow = -1;
    streamToken.reset();
}

// Whether row r is a row of the selection, the statement stepped as far as it when needed.
bool Recordset::Impl::reach(int r) {
    while (stream && r >= rowids.size())
        stepStream();
    return r >= 0 && r < rowCount();
}

// Every row known, and the statement ended.
void Recordset::Impl::drain() {
    while (stream)
        stepStream();
}

void Recordset::Impl::publish() {
    if (streamConn)
        streamConn->table(originUtf8.constData()).watch(highestRead);
}

void Recordset::Impl::disturb() {
    streamRow = -1;
    catchUp(streamConn);
}

// A value of row r: from the statement when it stands on that row, else as rowValues() reads it.
QVariant Recordset::Impl::queryValue(int r, int column) {
    if (r == streamRow && stream)
        return columnValue(stream->st, column + 1);
    return rowValues(r).value(column);
}

bool Recordset::Impl::describe(sqlite3_stmt* st, Shape& shape) {
    sqlite3* h = sqlite3_db_handle(st);
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
        const auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
        shape.names << text(sqlite3_column_name(st, i)).remove(QLatin1Char('"'));
        const QString t = text(sqlite3_column_table_name(st, i));
        const QString c = text(sqlite3_column_origin_name(st, i));
        shape.tables << t;
        originColumns << c;
        declTypes << text(sqlite3_column_decltype(st, i));
        collations << (t.isEmpty() ? QString() : columnCollation(h, text(sqlite3_column_database_name(st, i)), t, c));
    }
    return true;
}

// The SELECT with the rowid of its one table in front, or empty when the rows cannot be traced.
// The table may carry an alias in the FROM clause; the rowid is asked for under the table's name,
// then plain, then under the alias.
QString Recordset::Impl::tracedText(sqlite3* h, const QString& tableName, int columns) const {
    static const QRegularExpression lead(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = lead.match(sql);
    if (!m.hasMatch())
        return {};
    QStringList qualifiers{quoteIdent(tableName) + QStringLiteral(".rowid"), QStringLiteral("rowid")};
    // Made once: compiling it took longer than many a query it serves.
    static const QRegularExpression alias = [] {
        const QString word = QStringLiteral("(?:\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|[A-Za-z_][A-Za-z0-9_$]*)");
        return QRegularExpression(QStringLiteral("\\b(?:from|join|,)\\s*(?:") + word + QStringLiteral("\\s*\\.\\s*)?(") + word +
                                      QStringLiteral(")\\s+(?:as\\s+)?(") + word + QLatin1Char(')'),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    auto it = alias.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch a = it.next();
        QString name = a.captured(1);
        if (name.size() > 1 && QStringLiteral("\"[`").contains(name[0]))
            name = name.mid(1, name.size() - 2);
        if (name.compare(tableName, Qt::CaseInsensitive) == 0)
            qualifiers << a.captured(2) + QStringLiteral(".rowid");
    }
    for (const QString& q : qualifiers) {
        const QString text = m.captured(0) + QLatin1Char(' ') + q + QStringLiteral(" AS \"sorvel_rowid\", ") +
                             sql.mid(m.capturedEnd());
        sqlite3_stmt* st = prepareRaw(h, text, nullptr);
        if (!st)
            continue;
        const char* tn = sqlite3_column_count(st) == columns + 1 ? sqlite3_column_table_name(st, 0) : nullptr;
        const bool same = tn && QString::fromUtf8(tn).compare(tableName, Qt::CaseInsensitive) == 0;
        sqlite3_finalize(st);
        if (same)
            return text;
    }
    return {};
}

bool Recordset::Impl::loadQuery() {
    endStream();
    rows.clear();
    rowids.clear();
    extras.clear();
    extraColumns.clear();
    clearPages();
    lazy = false;
    traced = false;
    originTable.clear();
    originColumns.clear();
    declTypes.clear();
    collations.clear();
    rowIndex.clear();
    rowIndexValid = false;
    marks.clear();
    appended.clear();
    baseRows = 0;
    unsure = false;
    highestRead = std::numeric_limits<qint64>::min();
    ++version;
    open = false;
    failed = false;
    error.clear();
    Conn* c = conn();
    if (!c) {
        error = QStringLiteral("database non aperto");
        return false;
    }
    // Prepared first to learn where each column comes from.
    QString err;
    sqlite3_stmt* st = prepareRaw(c->h, sql, &err);
    if (!st) {
        error = err.isEmpty() ? QStringLiteral("interrogazione non valida") : err;
        return false;
    }
    Shape shape;
    describe(st, shape);
    sqlite3_finalize(st);
    const int n = int(shape.names.size());
    setFields(shape.names);

    QStringList distinct;
    for (const QString& t : shape.tables)
        if (!t.isEmpty() && !distinct.contains(t, Qt::CaseInsensitive))
            distinct << t;
    const QString tracedSql = distinct.size() == 1 && rewritable(sql) ? tracedText(c->h, distinct[0], n) : QString();
    if (!tracedSql.isEmpty()) {
        originTable = distinct[0];
        originUtf8 = originTable.toUtf8();
        for (int i = 0; i < n; ++i)
            if (shape.tables[i].compare(originTable, Qt::CaseInsensitive) != 0)
                originColumns[i].clear();
        for (int i = 0; i < n; ++i)
            if (originColumns[i].isEmpty())
                extraColumns << i;
        // Rows are held as read up to kHeldRows. A selection with more keeps only their rowids (and
        // any computed columns): its statement is left on the row after those and stepped on as the
        // record set moves forward, and a row is read again by rowid when shown again.
        seen = c->seen(originUtf8.constData());
        lastTick = seen.tick;
        logGeneration = seen.generation;
        logRead = seen.reused;
        logUndos = c->undos;
        StmtPtr s = kept(c, tracedSql, &err);
        bool ok = s && bindList(s->st, params, &err);
        bool more = false;
        while (ok) {
            const int rc = sqlite3_step(s->st);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                err = handleError(c->h, rc);
                ok = false;
                break;
            }
            if (rows.size() == kHeldRows) {
                more = true;
                break;
            }
            const qint64 rowid = sqlite3_column_int64(s->st, 0);
            rowids << rowid;
            highestRead = std::max(highestRead, rowid);
            QVariantList r;
            r.reserve(n);
            for (int i = 0; i < n; ++i)
                r << columnValue(s->st, i + 1);
            rows << r;
        }
        if (!ok) {
            if (s)
                sqlite3_reset(s->st);
            error = err;
            rowids.clear();
            rows.clear();
            return false;
        }
        c->table(originUtf8.constData()).watch(highestRead);
        baseRows = int(rowids.size());
        QStringList cols{QStringLiteral("rowid")};
        for (const QString& oc : originColumns)
            if (!oc.isEmpty())
                cols << quoteIdent(oc);
        pageSql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  quoteIdent(originTable) + QStringLiteral(" WHERE rowid IN (") +
                  QStringList(kPage, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        traced = true;
        if (more) {
            // The rows held so far are what the table holds now: they serve as its first pages.
            lazy = true;
            const Stamp now = stampOf(c, originUtf8.constData());
            for (qsizetype first = 0; first < rows.size(); first += kPage) {
                if (!extraColumns.isEmpty())
                    for (qsizetype r = first; r < std::min(rows.size(), first + kPage); ++r) {
                        QVariantList e;
                        e.reserve(extraColumns.size());
                        for (int k : extraColumns)
                            e << rows[r].value(k);
                        extras << e;
                    }
                pages.insert(int(first / kPage), Page{now, rows.mid(first, kPage)});
            }
            rows.clear();
            // The statement is this record set's from now on: no other caller may be handed it.
            if (c->managed) {
                const auto k = c->stmts.constFind(tracedSql);
                if (k != c->stmts.cend() && *k == s)
                    c->stmts.erase(k);
            }
            startStream(c, std::move(s));
        } else {
            sqlite3_reset(s->st);
        }
    } else {
        for (int i = 0; i < n; ++i)
            originColumns[i].clear();
        const bool ok = runKept(c, sql, params, &err, [&](sqlite3_stmt* s) {
            QVariantList r;
            r.reserve(n);
            for (int i = 0; i < n; ++i)
                r << columnValue(s, i);
            rows << r;
            return true;
        });
        if (!ok) {
            error = err;
            rows.clear();
            return false;
        }
    }
    open = true;
    pos = 0;
    posDeleted = false;
    return true;
}

// Only plain one-table selections get the rowid added: with DISTINCT, grouping or compound
// selections a row does not stand for one table row.
bool Recordset::Impl::rewritable(const QString& text) {
    QString s;
    s.reserve(text.size());
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            s += QLatin1Char(' ');
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
            s += QLatin1Char(' ');
        } else {
            s += c;
        }
    }
    static const QRegularExpression start(QStringLiteral("^\\s*select\\s"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bad(
        QStringLiteral("\\b(distinct|group\\s+by|union|intersect|except|window|over)\\b|^\\s*select\\s+all\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return start.match(s).hasMatch() && !bad.match(s).hasMatch();
}

bool Recordset::Impl::buildFindTable() {
    if (!findTable.isEmpty() && findVersion == version) {
        QSqlQuery c = database::select(db, QStringLiteral("SELECT count(*) FROM temp.") + quoteIdent(findTable));
        // A rolled-back transaction may have taken the table or its rows with it.
        if (c.next() && c.value(0).toLongLong() == rowCount())
            return true;
    }
    dropFindTable();
    findTable = QStringLiteral("sorvel_find_%1").arg(++g_serial);
    QStringList cols{QStringLiteral("\"sorvel_pos\" INTEGER PRIMARY KEY")};
    QStringList used;
    for (int i = 0; i < fields.size(); ++i) {
        QString name = fields[i];
        int n = 2;
        while (used.contains(name, Qt::CaseInsensitive))
            name = fields[i] + QStringLiteral("_%1").arg(n++);
        used << name;
        QString def = quoteIdent(name);
        if (!declTypes[i].isEmpty())
            def += QLatin1Char(' ') + declTypes[i];
        if (!collations[i].isEmpty())
            def += QStringLiteral(" COLLATE ") + collations[i];
        cols << def;
    }
    QString err;
    if (!database::exec(db, QStringLiteral("CREATE TEMP TABLE ") + quoteIdent(findTable) + QStringLiteral(" (") +
                                cols.join(QStringLiteral(", ")) + QStringLiteral(")"),
                        {}, &err)) {
        error = err;
        findTable.clear();
        return false;
    }
    database::Transaction tx(db);
    database::Statement ins(db, QStringLiteral("INSERT INTO temp.") + quoteIdent(findTable) + QStringLiteral(" VALUES (") +
                                    QStringList(fields.size() + 1, QStringLiteral("?")).join(QLatin1Char(',')) +
                                    QStringLiteral(")"));
    if (!ins.isValid()) {
        error = ins.lastError();
        return false;
    }
    for (int r = 0; r < rowCount(); ++r) {
        QVariantList values{r};
        values << rowValues(r);
        if (!ins.exec(values)) {
            error = ins.lastError();
            return false;
        }
    }
    if (!tx.commit(&error)) {
        error = QStringLiteral("impossibile preparare la ricerca: %1").arg(error);
        return false;
    }
    findVersion = version;
    return true;
}

// After a write, a query row shows what the table now holds.
bool Recordset::Impl::refreshQueryRow(int r) {
    if (!traced)
        return true;
    if (lazy)
        pages.remove(r / kPage);
    QVariantList binds{rowids[r]};
    while (binds.size() < kPage)
        binds << QVariant();
    bool exists = false;
    runKept(conn(), pageSql, binds, nullptr, [&](sqlite3_stmt* st) {
        exists = true;
        if (!lazy) {
            int k = 1;
            for (int i = 0; i < originColumns.size(); ++i)
                if (!originColumns[i].isEmpty())
                    rows[r][i] = columnValue(st, k++);
        }
        return false;
    });
    return exists;
}
