// Changing rows through a record set: adding, editing and removing, the row read and no other.
#include "platform/database_recordset_p.h"

#include <algorithm>
#include <optional>

// Changes the row of `target` that this record set read, and no other: `head` is the UPDATE's
// "UPDATE t SET a = ?, ..." (its values in binds), "DELETE FROM t", or, with look, "SELECT 1 FROM t"
// (the row only looked for); `write` holds the same text for the row named by its rowid alone.
// `read.known` is what the connection's log tells of the row since it was read at `read.when`.
// Unless the log is sure and no other connection has written the file since, the row must also
// still hold the values it was read with (`read.held()`, of the table's `read.columns`): a row another
// program deleted, whose rowid a new row took, is told apart by its values. Nothing is written when
// the row read is gone, or was changed since (see whyNot); Failed on an error (error set). Once the
// row is written, `then(made)` runs in the same transaction (the row read again): made is false when
// the engine took the write as made while a trigger kept the row as it was (RAISE(IGNORE)).
template <typename Then>
Recordset::Impl::Written Recordset::Impl::writeRead(Conn* c, const QString& target, const QString& head, bool look,
                                                    Held& write, QVariantList binds, const ReadRow& read, Then&& then) {
    if (read.known == Identity::Gone)
        return Written::Gone;
    // What other connections did, and the write, in one transaction: nothing comes between them.
    std::optional<database::Transaction> tx;
    if (sqlite3_get_autocommit(c->h))
        tx.emplace(db);
    const qint64 others = c->othersNow(true);
    const bool elsewhere = read.when.others < 0 || others != read.when.others;
    const bool sure = read.known == Identity::Same && !elsewhere;
    QString where = QStringLiteral(" WHERE rowid = ?");
    QVariantList whereBinds{read.rowid};
    if (!sure)
        for (int i = 0; i < read.columns.size(); ++i) {
            where += QStringLiteral(" AND ") + quoteIdent(read.columns[i]) + QStringLiteral(" IS ? COLLATE BINARY");
            whereBinds << read.held().value(i);
        }
    binds << whereBinds;
    bool found = false;
    QString err;
    const auto onRow = [&](sqlite3_stmt*) {
        found = true;
        return false;
    };
    bool ok = sure ? runHeld(c, write, binds, &err, onRow) : runKept(c, head + where, binds, &err, onRow);
    // A write that changed no row found none, unless a trigger kept the row as it was: the engine takes
    // the write as made then, and so does the record set.
    bool made = look;
    if (ok && !look && sqlite3_changes(c->h) == 0)
        ok = runKept(c, QStringLiteral("SELECT 1 FROM ") + quoteIdent(target) + where, whereBinds, &err, onRow);
    else if (ok && !look)
        found = made = true;
    Written result = found ? Written::Done : Written::Gone;
    if (ok && !found && !sure)
        result = whyNot(c, target, read, elsewhere, &ok, &err);
    if (ok && found)
        then(made);
    if (ok && tx && !tx->commit(&err))
        ok = false;
    if (!ok) {
        error = err;
        return Written::Failed;
    }
    return result;
}

// The row at the rowid read no longer holds the values read. It is the row read, changed since, only
// when a unique key says so: the columns of one of the table's unique indexes, all of them read, none
// of them Null when read (a unique index holds any number of Nulls), and still holding the values read.
// Without such a key nothing tells the row read from another row that took its rowid and shares some
// of its values: the row read is gone.
Recordset::Impl::Written Recordset::Impl::whyNot(Conn* c, const QString& target, const ReadRow& read, bool elsewhere,
                                                 bool* ok, QString* err) {
    const QList<int> key = keyColumns(c, target, read.columns);
    if (key.isEmpty())
        return Written::Gone;
    QStringList same;
    QVariantList binds;
    for (int i : key) {
        const QVariant held = read.held().value(i);
        if (held.isNull())
            return Written::Gone;
        same << quoteIdent(read.columns[i]) + QStringLiteral(" IS ? COLLATE BINARY");
        binds << held;
    }
    binds << read.rowid;
    bool found = false;
    *ok = runKept(c,
                  QStringLiteral("SELECT 1 FROM ") + quoteIdent(target) + QStringLiteral(" WHERE ") +
                      same.join(QStringLiteral(" AND ")) + QStringLiteral(" AND rowid = ?"),
                  binds, err, [&](sqlite3_stmt*) {
                      found = true;
                      return false;
                  });
    if (!*ok || !found)
        return Written::Gone;
    return elsewhere ? Written::ChangedElsewhere : Written::Changed;
}

QList<int> Recordset::Impl::keyColumns(Conn* c, const QString& target, const QStringList& columns) {
    if (keyKnown)
        return keyAt;
    QStringList indexes;
    runKept(c, QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE \"unique\" AND NOT partial"), {target},
            nullptr, [&](sqlite3_stmt* st) {
                indexes << columnValue(st, 0).toString();
                return true;
            });
    for (const QString& index : std::as_const(indexes)) {
        QList<int> at;
        bool all = true;
        runKept(c, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index}, nullptr,
                [&](sqlite3_stmt* st) {
                    const QString name = columnValue(st, 0).toString();
                    qsizetype i = name.isEmpty() ? -1 : columns.indexOf(name, 0);
                    for (qsizetype k = 0; i < 0 && !name.isEmpty() && k < columns.size(); ++k)
                        if (columns[k].compare(name, Qt::CaseInsensitive) == 0)
                            i = k;
                    all = all && i >= 0;
                    at << int(i);
                    return true;
                });
        if (all && !at.isEmpty()) {
            keyAt = at;
            break;
        }
    }
    keyKnown = true;
    return keyAt;
}

Recordset::Impl::ReadRow Recordset::Impl::currentRead(Conn* c) {
    ReadRow r;
    if (kind == Kind::Table) {
        r.rowid = cur.rowid;
        r.known = c->probe(tableUtf8.constData(), cur.seen, cur.seen.tick).of(cur.rowid);
        r.when = cur.seen;
        r.columns = fields;
        r.values = &cur.values;
        return r;
    }
    catchUp(c);
    r.rowid = rowids[pos];
    r.known = identityOf(pos);
    // A large selection holds no values of its rows, only shows them as the table now holds them: where the
    // log cannot tell that the row at the rowid is the row read, nothing else can, and it is taken as gone.
    if (lazy && r.known == Identity::Unsure)
        r.known = Identity::Gone;
    r.when = seenOf(pos);
    const QVariantList values = lazy ? rowValues(pos) : rows[pos];
    for (int i = 0; i < originColumns.size(); ++i)
        if (!originColumns[i].isEmpty()) {
            r.columns << originColumns[i];
            r.own << values.value(i);
        }
    return r;
}

// Nothing was written. The row read is gone: a table record set then stands on no row. Or it was
// changed since it was read: the record set shows it as it is now, to be changed again.
bool Recordset::Impl::refused(Written why) {
    if (why == Written::Failed)
        return false;
    if (why == Written::Gone) {
        error = QStringLiteral("il record non esiste più");
        if (kind == Kind::Table) {
            ahead.clear();
            cur.state = Cursor::Deleted;
        } else {
            // Whatever holds its rowid now is another row: a large selection reads it as deleted.
            mark(pos, Gone);
            pages.clear();
            rowIndexValid = false;
        }
        return false;
    }
    const QString reason = why == Written::ChangedElsewhere
                               ? QStringLiteral("il record è stato modificato da un altro programma dopo essere stato letto")
                               : QStringLiteral("il record è stato modificato dopo essere stato letto");
    if (kind == Kind::Table) {
        ahead.clear();
        reloadCurrent();
    } else {
        refreshQueryRow(pos);
        ++version;
    }
    error = reason;
    return false;
}

Recordset::Impl::Written Recordset::Impl::removeRead(Conn* c, const QString& target, const ReadRow& read) {
    if (removeHead.isEmpty()) {
        removeHead = QStringLiteral("DELETE FROM ") + quoteIdent(target);
        removeWrite.set(removeHead + QStringLiteral(" WHERE rowid = ?"));
    }
    // A removal a trigger ignored leaves the row where it was: it is shown as the table now holds it.
    return writeRead(c, target, removeHead, false, removeWrite, {}, read, [&](bool made) {
        removeIgnored = !made;
        if (made)
            return;
        if (kind == Kind::Table)
            reloadCurrent();
        else
            refreshQueryRow(pos);
    });
}

void Recordset::addNew() {
    d->resetEdit();
    d->fresh();
    if (!d->open) {
        d->pendingError = QStringLiteral("record set non aperto");
        return;
    }
    d->edit = EditMode::Adding;
}

bool Recordset::edit() {
    d->resetEdit();
    d->fresh();
    if (d->currentValues().isEmpty()) {
        d->error = QStringLiteral("nessun record corrente");
        return false;
    }
    if (d->kind == Kind::Query && !d->traced) {
        d->error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        return false;
    }
    d->edit = EditMode::Editing;
    return true;
}

void Recordset::setValue(const QString& field, const QVariant& v) {
    if (d->edit == EditMode::None) {
        d->pendingError = QStringLiteral("il campo %1 non è in modifica").arg(field);
        return;
    }
    const int i = d->field(field);
    if (i < 0) {
        d->pendingError = QStringLiteral("campo inesistente: %1").arg(field);
        return;
    }
    if (d->kind == Kind::Query && d->originColumns.value(i).isEmpty()) {
        d->pendingError = QStringLiteral("il campo %1 non è modificabile").arg(field);
        return;
    }
    d->pending.insert(i, v);
}

bool Recordset::update() {
    Impl& m = *d;
    m.fresh();
    if (!m.pendingError.isEmpty()) {
        m.error = m.pendingError;
        m.resetEdit();
        return false;
    }
    if (m.edit == EditMode::None) {
        m.error = QStringLiteral("nessun record nuovo o in modifica da salvare");
        return false;
    }
    const QString target = m.kind == Kind::Table ? m.table : m.originTable;
    if (target.isEmpty()) {
        m.error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        m.resetEdit();
        return false;
    }
    Conn* c = m.conn();
    if (!c) {
        m.error = QStringLiteral("database non aperto");
        m.resetEdit();
        return false;
    }
    QList<int> cols(m.pending.columns.begin(), m.pending.columns.end());
    std::sort(cols.begin(), cols.end());
    QVariantList binds;
    binds.reserve(cols.size() + 1);
    for (int i : cols)
        binds << m.pending.value(i);
    const auto columnName = [&](int i) { return quoteIdent(m.kind == Kind::Table ? m.fields[i] : m.originColumns[i]); };
    QString err;
    if (m.edit == EditMode::Adding) {
        // A loop of additions sets the same fields each time: the text, and so the statement, is reused.
        if (m.insertSql.isEmpty() || m.insertCols != cols) {
            QStringList names;
            for (int i : cols)
                names << columnName(i);
            m.insertCols = cols;
            m.insertSql = QStringLiteral("INSERT INTO ") + quoteIdent(target);
            if (names.isEmpty())
                m.insertSql += QStringLiteral(" DEFAULT VALUES");
            else
                m.insertSql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                               QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
            m.insertStmt.reset();
        }
        if (!m.insertStmt || !m.insertStmt->st)
            m.insertStmt = kept(c, m.insertSql, &err);
        if (!m.insertStmt || !runStmt(c, *m.insertStmt, binds, &err, [](sqlite3_stmt*) { return true; })) {
            m.error = err;
            return false;
        }
        // A trigger may have kept the row from being added: the last rowid given out is then another row's.
        const bool added = sqlite3_changes(c->h) > 0;
        const qint64 rowid = sqlite3_last_insert_rowid(c->h);
        m.resetEdit();
        if (!added) {
            // Nothing to show: the table holds what it held.
        } else if (m.kind == Kind::Table) {
            // The row that was current stays current, as it was read: nothing is read again. The new
            // row takes its place in index order, which may be among the rows read ahead.
            m.ahead.clear();
            if (m.cur.state == Cursor::Before || m.cur.state == Cursor::After)
                m.setEnd(m.cur.state == Cursor::After, true);
        } else {
            // A row the selection holds whose rowid the new row took is gone; the new row is not.
            m.catchUp(c);
            c->table(m.originUtf8.constData()).watch(rowid);
            m.highestRead = std::max(m.highestRead, rowid);
            const bool atEnd = !m.posDeleted && m.pos >= m.rowCount();
            m.rowids << rowid;
            m.appended.push_back(c->seen(m.originUtf8.constData()));
            if (!m.marks.empty())
                m.marks.push_back(Impl::Kept);
            if (!m.lazy)
                m.rows << QVariantList(m.fields.size());
            else if (!m.extraColumns.isEmpty())
                m.extras << QVariantList(m.extraColumns.size());
            if (m.rowIndexValid)
                m.rowIndex.insert(rowid, int(m.rowids.size()) - 1);
            m.refreshQueryRow(int(m.rowids.size()) - 1);
            if (atEnd)
                m.pos = m.rowCount();
            ++m.version;
        }
        return true;
    }
    // Editing: the row read, and no row that has taken its rowid since.
    if (m.kind == Kind::Table ? m.cur.state != Cursor::On : !m.queryHasRow()) {
        m.error = QStringLiteral("nessun record corrente");
        m.resetEdit();
        return false;
    }
    const Impl::ReadRow read = m.currentRead(c);
    const Stamp before = m.kind == Kind::Table ? m.stamp() : Stamp();
    const QVariantList oldKey = m.kind == Kind::Table ? m.keyOf(m.cur.values) : QVariantList();
    // A loop of edits sets the same fields each time: the texts, and so the statement, are reused.
    if (m.updateHead.isEmpty() || m.updateCols != cols) {
        QStringList sets;
        for (int i : cols)
            sets << columnName(i) + QStringLiteral(" = ?");
        m.updateCols = cols;
        m.updateHead = cols.isEmpty() ? QStringLiteral("SELECT 1 FROM ") + quoteIdent(target)
                                      : QStringLiteral("UPDATE ") + quoteIdent(target) + QStringLiteral(" SET ") +
                                            sets.join(QStringLiteral(", "));
        m.updateWrite.set(m.updateHead + QStringLiteral(" WHERE rowid = ?"));
        QStringList names;
        for (int i : cols)
            names << columnName(i);
        if (!names.isEmpty())
            m.reread.set(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                         quoteIdent(target) + QStringLiteral(" WHERE rowid = ?"));
    }
    // Read again, in the write's transaction: the engine may store a value otherwise than it was given (a
    // number given as text). When nothing but this write changed the table since the row's values were
    // read (no trigger changed a row either: the hook counts its changes), and no column is generated from
    // others, the columns written are all that can differ from them: only those are read again.
    bool readAgain = true;
    Stamp afterWrite;
    const Impl::Written written = m.writeRead(c, target, m.updateHead, cols.isEmpty(), m.updateWrite, binds, read, [&](bool) {
        if (m.kind == Kind::Table) {
            afterWrite = m.stamp();
            const bool onlyThis =
                !cols.isEmpty() && !m.generated && m.cur.stamp == before && Impl::oneChange(before, afterWrite);
            readAgain = onlyThis ? m.rereadWritten() : m.reloadCurrent();
        } else {
            readAgain = m.refreshQueryRow(m.pos);
        }
    });
    if (written == Impl::Written::Failed)
        return false;
    m.resetEdit();
    if (written != Impl::Written::Done)
        return m.refused(written);
    if (!readAgain) {
        m.ahead.clear();
        m.error = QStringLiteral("il record non esiste più");
        return false;
    }
    if (m.kind == Kind::Table) {
        // A changed key moves the row elsewhere in the index; otherwise the walk goes on as read.
        if (m.keyOf(m.cur.values) == oldKey && !cols.isEmpty())
            m.aheadSurvives(before);
        else if (afterWrite != before)
            m.ahead.clear();
    } else {
        ++m.version;
    }
    return true;
}

void Recordset::cancelUpdate() {
    d->resetEdit();
    d->fresh();
}

bool Recordset::remove() {
    Impl& m = *d;
    m.resetEdit();
    m.fresh();
    if (m.kind == Kind::Table) {
        if (m.cur.state != Cursor::On) {
            m.error = QStringLiteral("nessun record corrente");
            return false;
        }
        Conn* c = m.conn();
        if (!c) {
            m.error = QStringLiteral("database non aperto");
            return false;
        }
        const Stamp before = m.stamp();
        const Impl::ReadRow read = m.currentRead(c);
        const Impl::Written removed = m.removeRead(c, m.table, read);
        if (removed != Impl::Written::Done)
            return m.refused(removed);
        if (m.removeIgnored) {
            // Still on the row; what the trigger changed meanwhile may have moved the rows read ahead.
            if (m.stamp() != before)
                m.ahead.clear();
            return true;
        }
        // Keep the key and rowid: the next move continues from where the row was.
        m.cur.state = Cursor::Deleted;
        m.aheadSurvives(before);
        return true;
    }
    if (!m.queryHasRow()) {
        m.error = QStringLiteral("nessun record corrente");
        return false;
    }
    if (!m.traced) {
        m.error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        return false;
    }
    Conn* c = m.conn();
    if (!c) {
        m.error = QStringLiteral("database non aperto");
        return false;
    }
    const Impl::ReadRow read = m.currentRead(c);
    const Impl::Written removed = m.removeRead(c, m.originTable, read);
    if (removed != Impl::Written::Done)
        return m.refused(removed);
    ++m.version;
    if (m.removeIgnored)
        return true;  // the row stays in the selection, as the table holds it
    m.rowids.removeAt(m.pos);
    if (!m.marks.empty())
        m.marks.erase(m.marks.begin() + m.pos);
    if (m.pos < m.baseRows)
        --m.baseRows;
    else
        m.appended.erase(m.appended.begin() + (m.pos - m.baseRows));
    if (!m.lazy)
        m.rows.removeAt(m.pos);
    if (!m.extras.isEmpty())
        m.extras.removeAt(m.pos);
    m.clearPages();
    m.rowIndexValid = false;
    m.posDeleted = true;
    return true;
}
