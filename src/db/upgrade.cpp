/*
 * Adds to the database the tables and fields of a fixed list that it lacks, in two passes. The
 * first pass creates each missing table with its first listed field as the only column, plus the
 * index that readers of unita seek. The second pass adds every listed field that a present table
 * lacks. The schema is read once, and what the passes add is tracked in memory. A database already
 * open stays open; one opened here is closed at the end.
 */
#include "db/upgrade.h"

#include "platform/database.h"

#include <QHash>
#include <QSet>

namespace db {

namespace {

// Both passes walk this many slots and skip the ones past the list's end. The list holds 19 + 12 +
// 1 = 32 entries, and buildList asserts that it fits.
constexpr int kListRoom = 50;

QList<UpgradeEntry> buildList() {
    QList<UpgradeEntry> list{
        {QStringLiteral("clienti"), QStringLiteral("telefono1"), QStringLiteral("text"), QStringLiteral("(50)")},
        {QStringLiteral("clienti"), QStringLiteral("telefono2"), QStringLiteral("text"), QStringLiteral("(50)")},
        {QStringLiteral("unita"), QStringLiteral("codice"), QStringLiteral("text"), QStringLiteral("(2)")},
        {QStringLiteral("unita"), QStringLiteral("descrizione"), QStringLiteral("text"), QStringLiteral("(20)")},
        {QStringLiteral("movimenti"), QStringLiteral("note"), QStringLiteral("text"), QStringLiteral("(255)")},
        {QStringLiteral("listini"), QStringLiteral("datafine"), QStringLiteral("text"), QStringLiteral("(10)")},
        {QStringLiteral("movimenti"), QStringLiteral("des50"), QStringLiteral("text"), QStringLiteral("(50)")},
        {QStringLiteral("testa"), QStringLiteral("ordine_tipo"), QStringLiteral("text"), QStringLiteral("(15)")},
        {QStringLiteral("testa"), QStringLiteral("data1"), QStringLiteral("text"), QStringLiteral("(10)")},
        {QStringLiteral("testa"), QStringLiteral("data2"), QStringLiteral("text"), QStringLiteral("(10)")},
        {QStringLiteral("testa"), QStringLiteral("totale"), QStringLiteral("single"), QString()},
        {QStringLiteral("testa"), QStringLiteral("Impon"), QStringLiteral("single"), QString()},
        {QStringLiteral("testa"), QStringLiteral("iva"), QStringLiteral("single"), QString()},
        {QStringLiteral("articolo"), QStringLiteral("przoff"), QStringLiteral("single"), QString()},
        {QStringLiteral("locmo"), QStringLiteral("desa100"), QStringLiteral("text"), QStringLiteral("(100)")},
        {QStringLiteral("clienti"), QStringLiteral("tiposcarico"), QStringLiteral("text"), QStringLiteral("(1)")},
        {QStringLiteral("articolo"), QStringLiteral("data1"), QStringLiteral("date"), QString()},
        {QStringLiteral("articolo"), QStringLiteral("data2"), QStringLiteral("date"), QString()},
        {QStringLiteral("gruppi"), QStringLiteral("ricarica"), QStringLiteral("single"), QString()},
    };
    // Adds the twelve fields posiz1 to posiz12 to clienti, each text(1).
    for (int i = 1; i <= 12; ++i)
        list.append({QStringLiteral("clienti"), QStringLiteral("posiz%1").arg(i), QStringLiteral("text"), QStringLiteral("(1)")});
    list.append({QStringLiteral("clienti"), QStringLiteral("dec"), QStringLiteral("int"), QString()});
    Q_ASSERT(list.size() <= kListRoom);
    return list;
}

// Names are compared trimmed and in lower case, so a stored "Clienti " matches the entry
// "clienti".
QString key(const QString& name) { return name.trimmed().toLower(); }

// Readers seek unita on its index "codice"; a table that this upgrade creates would otherwise have
// none, and every such seek would fail. listini gets no index: the list gives it only datafine, so
// there is no codlis column to index.
QString indexAfterCreate(const UpgradeEntry& e) {
    if (key(e.table) == QLatin1String("unita") && key(e.field) == QLatin1String("codice"))
        return QStringLiteral("CREATE INDEX IF NOT EXISTS unita_codice ON [unita] ([codice])");
    return {};
}

}  // namespace

const QList<UpgradeEntry>& upgradeList() {
    static const QList<UpgradeEntry> list = buildList();
    return list;
}

UpgradeResult inserisco_nuovi_campi(const QString& percorsoDati) {
    UpgradeResult result;
    // This is recorded before opening, so that only a connection opened by this call is closed at
    // the end.
    const bool wasOpen = database::isOpen(percorsoDati);
    QString err;
    QSqlDatabase d = database::open(percorsoDati, &err, true);
    if (!d.isOpen()) {
        result.ok = false;
        result.error = err;
        return result;
    }
    // What failed is said in words first; the statement follows for whoever looks after the file.
    const auto execute = [&](const QString& statement, const QString& what) {
        QString reason;
        if (!database::exec(d, statement, {}, &reason)) {
            result.ok = false;
            result.error = QStringLiteral("Impossibile %1: %2\n(istruzione: %3)").arg(what, reason, statement);
            return false;
        }
        result.executed << statement;
        return true;
    };

    // The schema is read once; what the passes add is noted in these lists instead of read again.
    QHash<QString, QString> tables;  // trimmed lower-case name -> name as stored
    for (const QString& t : database::tableNames(d))
        tables.insert(key(t), t);

    const QList<UpgradeEntry>& list = upgradeList();
    // Only the first entry of a missing table creates it, since the table is then in tables. For
    // example, a missing clienti is created as ([telefono1] text(50)), and the second pass adds
    // telefono2, tiposcarico, posiz1..12 and dec while finding telefono1 already there.
    for (int i = 0; i < kListRoom && result.ok; ++i) {
        if (i >= list.size() || list[i].table.isEmpty())
            continue;
        const UpgradeEntry& e = list[i];
        if (tables.contains(key(e.table)))
            continue;
        if (!execute(QStringLiteral("create table [") + e.table + QStringLiteral("] ([") + e.field + QStringLiteral("] ") +
                     e.type + e.size + QStringLiteral(") "),
                     QStringLiteral("creare la tabella %1").arg(e.table)))
            break;
        // Noted here so that later entries of the same table skip creation and the second pass
        // treats the table as present.
        tables.insert(key(e.table), e.table);
        const QString index = indexAfterCreate(e);
        if (!index.isEmpty() && !execute(index, QStringLiteral("creare l'indice della tabella %1").arg(e.table)))
            break;
    }

    // A table's columns are read from the database on its first entry only; the fields added
    // afterwards are inserted here instead.
    QHash<QString, QSet<QString>> fields;  // table key -> trimmed lower-case field names
    for (int i = 0; i < kListRoom && result.ok; ++i) {
        if (i >= list.size() || list[i].table.isEmpty())
            continue;
        const UpgradeEntry& e = list[i];
        const auto t = tables.constFind(key(e.table));
        // A table is absent here only when the first pass broke before creating it; the loop
        // condition then ends this pass at once.
        if (t == tables.cend())
            continue;
        auto f = fields.find(t.key());
        if (f == fields.end()) {
            QSet<QString> names;
            for (const QString& c : database::columnNames(d, *t))
                names.insert(key(c));
            f = fields.insert(t.key(), names);
        }
        if (f->contains(key(e.field)))
            continue;
        // The type and the size are joined with no space. For example, {testa, totale, single, ""}
        // gives "alter table testa add [totale] single", and {movimenti, note, text, "(255)"}
        // gives "... add [note] text(255)".
        QString statement = QStringLiteral("alter table ") + e.table + QStringLiteral(" add [") + e.field +
                            QStringLiteral("] ") + e.type;
        if (!e.size.isEmpty())
            statement += e.size;
        if (!execute(statement, QStringLiteral("aggiungere il campo %1 alla tabella %2").arg(e.field, e.table)))
            break;
        // Recorded so that a repeated entry for the same field is not added twice.
        f->insert(key(e.field));
    }

    // The local handle is dropped before the connection is closed, so this function holds no
    // reference to the connection while it is closed.
    if (!wasOpen) {
        d = QSqlDatabase();
        database::close(percorsoDati);
    }
    return result;
}

}  // namespace db
