// A table record set: every row of one table in the order of a chosen index, read ahead a page at a time.
#include "platform/database_recordset_p.h"

QString Recordset::Impl::orderBy(bool reverse) const {
    QStringList parts;
    for (const KeyColumn& k : keys) {
        QString p = quoteIdent(k.name);
        if (!k.collate.isEmpty())
            p += QStringLiteral(" COLLATE ") + k.collate;
        if (k.desc != reverse)
            p += QStringLiteral(" DESC");
        parts << p;
    }
    parts << (reverse ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
    return parts.join(QStringLiteral(", "));
}

void Recordset::Impl::setKeys(const QList<KeyColumn>& k) {
    keys = k;
    orderForward = orderBy(false);
    orderBackward = orderBy(true);
    seekWhere.clear();
}

// The condition "strictly after (or before) the anchor row in index order". A row value
// comparison lets the engine walk the index; it is exact only when the anchor's key holds no
// Null and every column sorts ascending with its own collation, so other cases spell the order
// out column by column (Nulls sort first).
QString Recordset::Impl::beyond(const QVariantList& anchorKey, qint64 rowid, bool after, QVariantList& binds) const {
    bool simple = after;
    for (int i = 0; i < keys.size() && simple; ++i)
        if (keys[i].desc || !keys[i].collate.isEmpty() || anchorKey[i].isNull())
            simple = false;
    if (simple) {
        QStringList cols;
        for (const KeyColumn& k : keys)
            cols << quoteIdent(k.name);
        cols << QStringLiteral("rowid");
        for (const QVariant& v : anchorKey)
            binds << v;
        binds << rowid;
        QStringList marks(cols.size(), QStringLiteral("?"));
        return QStringLiteral("(%1) > (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    QStringList alternatives;
    QString equalPrefix;
    QVariantList prefixBinds;
    for (int i = 0; i <= keys.size(); ++i) {
        QString term;
        QVariantList termBinds;
        if (i == keys.size()) {
            term = after ? QStringLiteral("rowid > ?") : QStringLiteral("rowid < ?");
            termBinds << rowid;
        } else {
            const KeyColumn& k = keys[i];
            QString col = quoteIdent(k.name);
            if (!k.collate.isEmpty())
                col += QStringLiteral(" COLLATE ") + k.collate;
            const bool greater = after != k.desc;
            const QVariant& v = anchorKey[i];
            if (greater)
                term = v.isNull() ? col + QStringLiteral(" IS NOT NULL") : col + QStringLiteral(" > ?");
            else
                term = v.isNull() ? QString() : QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(col);
            if (!v.isNull())
                termBinds << v;
        }
        if (!term.isEmpty()) {
            alternatives << (equalPrefix.isEmpty() ? term : equalPrefix + QStringLiteral(" AND ") + term);
            binds << prefixBinds << termBinds;
        }
        if (i < keys.size()) {
            QString col = quoteIdent(keys[i].name);
            if (!keys[i].collate.isEmpty())
                col += QStringLiteral(" COLLATE ") + keys[i].collate;
            const QString eq = col + QStringLiteral(" IS ?");
            equalPrefix = equalPrefix.isEmpty() ? eq : equalPrefix + QStringLiteral(" AND ") + eq;
            prefixBinds << anchorKey[i];
        }
    }
    return QLatin1Char('(') + alternatives.join(QStringLiteral(") OR (")) + QLatin1Char(')');
}

QVariantList Recordset::Impl::keyOf(const QVariantList& values) const {
    QVariantList k;
    for (const KeyColumn& c : keys)
        k << values.value(c.field);
    return k;
}

// Reads up to `limit` rows matching `where`, in index order (or reversed). The text depends only
// on the condition's shape, so its statement is prepared once and kept by the connection.
QString Recordset::Impl::fetchText(const QString& where, bool reverse) const {
    QString text = selectHead;
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    return text + QStringLiteral(" ORDER BY ") + (reverse ? orderBackward : orderForward) + QStringLiteral(" LIMIT ?");
}

bool Recordset::Impl::fetch(const QString& where, QVariantList binds, bool reverse, int limit, std::deque<TableRow>& out) {
    return fetchWith(fetchText(where, reverse), std::move(binds), limit, out);
}

bool Recordset::Impl::fetchWith(const QString& text, QVariantList binds, int limit, std::deque<TableRow>& out) {
    binds << limit;
    return fetchRows([&](Conn* c, QString* err, auto&& onRow) { return runKept(c, text, binds, err, onRow); }, out);
}

// Reads the rows `run` gives (rowid, then every column) into `out`.
template <typename Run>
bool Recordset::Impl::fetchRows(Run&& run, std::deque<TableRow>& out) {
    const int n = int(fields.size());
    Conn* c = conn();
    if (!c) {
        error = QStringLiteral("database non aperto");
        return false;
    }
    // Taken before reading: a change made meanwhile elsewhere makes the rows look older, never newer.
    const Seen seen = c->seen(tableUtf8.constData());
    qint64 highest = std::numeric_limits<qint64>::min();
    QString err;
    const bool ok = run(c, &err, [&](sqlite3_stmt* st) {
        TableRow r;
        r.rowid = sqlite3_column_int64(st, 0);
        highest = std::max(highest, r.rowid);
        r.values.reserve(n);
        for (int i = 0; i < n; ++i)
            r.values << columnValue(st, i + 1);
        r.seen = seen;
        out.push_back(std::move(r));
        return true;
    });
    if (!ok) {
        error = err;
        return false;
    }
    c->table(tableUtf8.constData()).watch(highest);
    return true;
}

// Stands on row r, read just now or known to be what the table holds at stamp `now`.
void Recordset::Impl::setOn(TableRow&& r, const Stamp& now) {
    cur.state = Cursor::On;
    cur.rowid = r.rowid;
    cur.values = std::move(r.values);
    cur.seen = r.seen;
    cur.stamp = now;
    cur.bof = cur.eof = false;
}

bool Recordset::Impl::tableEmpty() {
    bool any = false;
    runKept(conn(), QStringLiteral("SELECT 1 FROM ") + quoteIdent(table) + QStringLiteral(" LIMIT 1"), {}, nullptr,
            [&](sqlite3_stmt*) {
                any = true;
                return false;
            });
    return !any;
}

void Recordset::Impl::setEnd(bool atEnd, bool knownNotEmpty) {
    cur.state = atEnd ? Cursor::After : Cursor::Before;
    cur.values.clear();
    const bool empty = !knownNotEmpty && tableEmpty();
    cur.eof = atEnd || empty;
    cur.bof = !atEnd || empty;
}

void Recordset::Impl::keepAhead(std::deque<TableRow>&& rows) {
    ahead = std::move(rows);
    aheadStamp = stamp();
}

// After this record set changed only its current row (stamp taken just before), rows read ahead
// are still what the table holds.
void Recordset::Impl::aheadSurvives(const Stamp& before) {
    const Stamp now = stamp();
    if (aheadStamp == before && oneChange(before, now))
        aheadStamp = now;
    else
        ahead.clear();
}

// A read that failed while moving: no current row, and the record set says it failed rather than
// that it reached an end (a walk would otherwise stop as if the table ended there, or stand still).
void Recordset::Impl::readFailed() {
    ahead.clear();
    cur.state = Cursor::After;
    cur.values.clear();
    cur.bof = cur.eof = true;
    failed = true;
    failure = error;
}

void Recordset::Impl::tableFirst(bool last) {
    ahead.clear();
    std::deque<TableRow> got;
    if (!fetch({}, {}, last, last ? 1 : 64, got)) {
        readFailed();
        return;
    }
    failed = false;
    if (got.empty()) {
        setEnd(!last);
        cur.bof = cur.eof = true;
        return;
    }
    setOn(std::move(got.front()));
    got.pop_front();
    if (!last)
        keepAhead(std::move(got));
}

void Recordset::Impl::tableStep(bool forward) {
    if (cur.state == Cursor::Before) {
        if (forward)
            tableFirst(false);
        return;
    }
    if (cur.state == Cursor::After) {
        if (!forward)
            tableFirst(true);
        return;
    }
    if (forward && !ahead.empty()) {
        if (aheadStamp == stamp()) {
            setOn(std::move(ahead.front()), aheadStamp);
            ahead.pop_front();
            return;
        }
        // Something else changed this table during the walk: read less ahead from now on.
        pageSize = 1;
    } else if (forward) {
        pageSize = std::min(256, pageSize * 2);
    }
    ahead.clear();
    QVariantList binds;
    const QString where = beyond(keyOf(cur.values), cur.rowid, forward, binds);
    std::deque<TableRow> got;
    // Reading ahead in pages keeps a walk over a large table to one statement per page.
    if (!fetch(where, binds, !forward, forward ? pageSize : 1, got)) {
        readFailed();
        return;
    }
    if (got.empty()) {
        setEnd(forward);
        return;
    }
    setOn(std::move(got.front()));
    got.pop_front();
    if (forward)
        keepAhead(std::move(got));
}

bool Recordset::Impl::rereadWritten() {
    bool found = false;
    QString err;
    const bool ok = runHeld(conn(), reread, {cur.rowid}, &err, [&](sqlite3_stmt* st) {
        found = true;
        for (int k = 0; k < updateCols.size(); ++k)
            cur.values[updateCols[k]] = columnValue(st, k);
        return false;
    });
    if (ok && !found)
        cur.state = Cursor::Deleted;
    if (found) {
        cur.seen = conn()->seen(tableUtf8.constData());
        cur.stamp = stamp();
    }
    return found;
}

bool Recordset::Impl::reloadCurrent() {
    std::deque<TableRow> got;
    if (!fetchRows([&](Conn* c, QString* err, auto&& onRow) { return runHeld(c, reload, {cur.rowid}, err, onRow); }, got))
        return false;
    if (got.empty()) {
        cur.state = Cursor::Deleted;
        return false;
    }
    setOn(std::move(got.front()));
    return true;
}
