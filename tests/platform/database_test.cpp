#include "platform/database.h"

#include "platform/forms/grid.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <random>
#include <memory>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const QString kDb = QStringLiteral("c:\\sorvel\\prova.db");

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(root.real(QStringLiteral("c:\\sorvel")));
        QString err;
        db = database::open(kDb, &err, false);
        ASSERT_TRUE(db.isOpen()) << err.toStdString();
    }
    void sql(const QString& text, const QVariantList& params = {}) {
        QString err;
        ASSERT_TRUE(database::exec(db, text, params, &err)) << text.toStdString() << ": " << err.toStdString();
    }
    QVariant scalar(const QString& text, const QVariantList& params = {}) {
        QSqlQuery q = database::select(db, text, params);
        return q.next() ? q.value(0) : QVariant();
    }
    void makeSedi() {
        sql("CREATE TABLE sedi (codcliente INTEGER, codsede INTEGER, dscsede TEXT(45) COLLATE NOCASE, "
            "indirizzo TEXT COLLATE NOCASE, note TEXT COLLATE NOCASE, ric INTEGER)");
        const QList<QPair<int, QString>> rows{{1, "Beta"}, {2, "alfa"}, {3, "Gamma"}, {4, "delta"}};
        for (const auto& r : rows)
            sql("INSERT INTO sedi (codcliente, codsede, dscsede, ric) VALUES (1, ?, ?, 10)", {r.first, r.second});
        sql("INSERT INTO sedi (codcliente, codsede, dscsede) VALUES (2, 9, 'Beta')");
    }

    // Table t of kStreamRows rows (k, "riga k"), more than a query record set holds as read, with an
    // index on k.
    static constexpr int kStreamRows = 8000;
    void fillStreamTable() {
        sql("CREATE TABLE t (k INTEGER, s TEXT)");
        sql("CREATE INDEX t_primary ON t (k)");
        database::Statement ins(db, QStringLiteral("INSERT INTO t VALUES (?, ?)"));
        database::Transaction tx(db);
        for (int k = 1; k <= kStreamRows; ++k)
            ASSERT_TRUE(ins.exec({k, QStringLiteral("riga %1").arg(k)}));
        ASSERT_TRUE(tx.commit());
    }
    // Moves the record set forward to its row n (0-based) from the first.
    static void forwardTo(Recordset& rs, int n) {
        rs.moveFirst();
        for (int i = 0; i < n; ++i)
            rs.moveNext();
    }

    QList<int> walk(Recordset& rs, const char* field) {
        QList<int> seen;
        for (; !rs.eof(); rs.moveNext())
            seen << rs.value(field).toInt();
        return seen;
    }

    // The ways a transaction ends without being committed: what begins it, and what ends it.
    struct Ending {
        const char* how;
        std::function<void()> begin, end;
    };
    QList<Ending> endingsWithoutCommit() {
        return {
            {"ROLLBACK", [this] { sql("BEGIN"); }, [this] { sql("rollback"); }},
            {"ROLLBACK through another driver on the same connection",
             [this] { ASSERT_TRUE(QSqlQuery(db).exec("BEGIN")); },
             [this] { ASSERT_TRUE(QSqlQuery(db).exec("ROLLBACK")); }},
            {"ROLLBACK TO a savepoint", [this] { sql("SAVEPOINT sp"); },
             [this] {
                 sql("/* annullo */ ROLLBACK TO sp");
                 sql("RELEASE sp");
             }},
            {"a Transaction left uncommitted", [this] { tx = std::make_unique<database::Transaction>(db); },
             [this] { tx.reset(); }},
            {"a nested Transaction left uncommitted",
             [this] {
                 tx = std::make_unique<database::Transaction>(db);
                 innerTx = std::make_unique<database::Transaction>(db);
             },
             [this] {
                 innerTx.reset();
                 ASSERT_TRUE(tx->commit());
                 tx.reset();
             }},
            {"a Transaction whose commit failed", [this] { tx = std::make_unique<database::Transaction>(db); },
             [this] {
                 // Another program reading the file keeps the commit from being written.
                 sqlite3* other = nullptr;
                 sqlite3_stmt* reading = nullptr;
                 ASSERT_EQ(sqlite3_open_v2(root.real(kDb).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
                 ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT k FROM t", -1, &reading, nullptr), SQLITE_OK);
                 ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
                 sqlite3_busy_timeout(database::handle(db), 0);
                 QString err;
                 EXPECT_FALSE(tx->commit(&err));
                 EXPECT_EQ(err, QStringLiteral("il database è bloccato da un altro programma"));
                 sqlite3_busy_timeout(database::handle(db), 3000);
                 sqlite3_finalize(reading);
                 sqlite3_close(other);
                 tx.reset();
             }},
        };
    }

    // The record sets that can stand on the last row of the stream table, positioned there: a table
    // record set, a selection held as read, a selection read as it is shown.
    struct Kind {
        const char* what;
        std::function<Recordset(QSqlDatabase)> open;
        bool large;
    };
    static QList<Kind> recordSetsOnTheLastRow() {
        const auto last = [](Recordset rs) {
            rs.moveLast();
            return rs;
        };
        return {
            {"table", [last](QSqlDatabase d) { return last(Recordset::table(d, "t")); }, false},
            {"held selection", [last](QSqlDatabase d) { return last(Recordset::query(d, "SELECT k, s FROM t WHERE k > 7990 ORDER BY k")); },
             false},
            {"large selection", [last](QSqlDatabase d) { return last(Recordset::query(d, "SELECT k, s FROM t ORDER BY k")); }, true},
        };
    }

    // The stream table's last row deleted and a new row added, which takes its rowid again.
    void replaceTheLastRow() {
        sql("DELETE FROM t WHERE k = ?", {kStreamRows});
        sql("INSERT INTO t VALUES (9000, 'nuova')");
        ASSERT_EQ(scalar("SELECT rowid FROM t WHERE k = 9000").toInt(), kStreamRows);
    }

    // The stream table's last row as it was, whatever took its place or its rowid.
    void putBackTheLastRow() {
        sql("DELETE FROM t WHERE k = ? OR rowid = ?", {kStreamRows, kStreamRows});
        sql("INSERT INTO t (rowid, k, s) VALUES (?, ?, 'riga 8000')", {kStreamRows, kStreamRows});
    }

    // The last row stands as the record set on it read it: a large selection shows it in its place, and a
    // change through the record set writes it. The row is then put back as it was.
    void changeTheLastRowAsRead(Recordset& rs, const Kind& kind, bool removing, const std::string& what) {
        if (kind.large) {
            EXPECT_EQ(rs.value("s").toString(), "riga 8000") << what;
            EXPECT_EQ(rs.valueAt(kStreamRows - 1, 0).toInt(), kStreamRows) << what;
        }
        ASSERT_TRUE(changeCurrent(rs, removing, "s", "cambiata")) << what << ": " << rs.lastError().toStdString();
        EXPECT_EQ(scalar("SELECT group_concat(s) FROM t WHERE k = ?", {kStreamRows}).toString(),
                  removing ? QString() : QStringLiteral("cambiata"))
            << what;
        putBackTheLastRow();
    }

    // Every ending without commit with every record set on the last row, each to update and to remove.
    void forEachEndingAndRecordSet(const std::function<void(const Ending&, const Kind&, bool, const std::string&)>& test) {
        for (const Ending& e : endingsWithoutCommit())
            for (const Kind& kind : recordSetsOnTheLastRow())
                for (const bool removing : {false, true}) {
                    test(e, kind, removing, std::string(e.how) + ", " + kind.what + (removing ? ", remove" : ", update"));
                    if (HasFatalFailure())
                        return;
                }
    }

    // What a caller does with the current row: removes it, or sets one field and saves it. False with
    // the reason in lastError() when either step fails.
    static bool changeCurrent(Recordset& rs, bool removing, const char* field, const char* value) {
        if (removing)
            return rs.remove();
        if (!rs.edit())
            return false;
        rs.setValue(QString::fromUtf8(field), QString::fromUtf8(value));
        return rs.update();
    }

    TestRoot root;
    QSqlDatabase db;
    std::unique_ptr<database::Transaction> tx, innerTx;
};

// Every row's (key, rowid) in index order as SQLite sorts it, to compare a walk against.
QList<qint64> expectedOrder(QSqlDatabase db, const QString& orderBy) {
    QList<qint64> out;
    QSqlQuery q = database::select(db, "SELECT rowid FROM t ORDER BY " + orderBy);
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

}  // namespace

TEST_F(DatabaseTest, OpenRefusesMissingFileAndReusesTheConnection) {
    QString err;
    QSqlDatabase missing = database::open(QStringLiteral("c:\\sorvel\\manca.db"), &err, true);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(err, QStringLiteral("Impossibile aprire il database c:\\sorvel\\manca.db: il file non esiste"));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\manca.db"))));

    // The same file under another spelling of its logical path is the same connection.
    QSqlDatabase again = database::open(QStringLiteral("C:\\SORVEL\\PROVA.DB"), &err, true);
    ASSERT_TRUE(again.isOpen()) << err.toStdString();
    EXPECT_EQ(again.connectionName(), db.connectionName());
    EXPECT_TRUE(database::isOpen(kDb));

    database::close(kDb);
    EXPECT_FALSE(database::isOpen(kDb));
}

TEST_F(DatabaseTest, OpenReportsFilesThatAreNoDatabase) {
    root.writeFile(QStringLiteral("c:\\sorvel\\testo.db"), QByteArray("questo non e' un database\n").repeated(200));
    QString err;
    QSqlDatabase d = database::open(QStringLiteral("c:\\sorvel\\testo.db"), &err, true);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(err, QStringLiteral("Impossibile aprire il database c:\\sorvel\\testo.db: il file non è un database"));

    d = database::open(QStringLiteral("c:\\altrove\\nuovo.db"), &err, false);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(err, QStringLiteral("Impossibile aprire il database c:\\altrove\\nuovo.db: la cartella non esiste"));
}

TEST_F(DatabaseTest, SeekFindsFirstRowInIndexOrderWithTiesByRowid) {
    sql("CREATE TABLE codean (eanare TEXT(13) COLLATE NOCASE, codare INTEGER)");
    sql("CREATE INDEX codean_keyean ON codean (eanare)");
    sql("CREATE INDEX codare ON codean (codare)");  // found under its plain name too
    const QList<QPair<QString, int>> rows{{"B", 1}, {"a", 2}, {"b", 3}, {"C", 4}, {"b", 5}, {"A", 6}};
    for (const auto& r : rows)
        sql("INSERT INTO codean VALUES (?, ?)", {r.first, r.second});

    Recordset rs = Recordset::table(db, QStringLiteral("CODEAN"));
    ASSERT_TRUE(rs.isOpen()) << rs.lastError().toStdString();
    EXPECT_FALSE(rs.setIndex(QStringLiteral("nessuno")));
    ASSERT_TRUE(rs.setIndex(QStringLiteral("keyean")));

    ASSERT_TRUE(rs.seek(QStringLiteral("b")));
    EXPECT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.value("CODARE").toInt(), 1);  // "B", "b", "b": the first inserted wins
    rs.moveNext();
    EXPECT_EQ(rs.value("codare").toInt(), 3);
    rs.moveNext();
    EXPECT_EQ(rs.value("codare").toInt(), 5);
    rs.moveNext();
    EXPECT_EQ(rs.value("codare").toInt(), 4);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_FALSE(rs.value("codare").isValid());

    EXPECT_FALSE(rs.seek(QStringLiteral("Z")));
    EXPECT_TRUE(rs.noMatch());

    ASSERT_TRUE(rs.setIndex(QStringLiteral("codare")));
    ASSERT_TRUE(rs.seek(6));
    EXPECT_EQ(rs.value("eanare").toString(), "A");
    rs.movePrevious();
    EXPECT_EQ(rs.value("codare").toInt(), 5);
}

TEST_F(DatabaseTest, WalkFollowsIndexOrderWithNullsDuplicatesAndCase) {
    sql("CREATE TABLE t (k TEXT COLLATE NOCASE, n INTEGER, v INTEGER)");
    sql("CREATE INDEX t_primary ON t (k, n)");
    {
        database::Transaction tx(db);
        for (int i = 0; i < 700; ++i) {
            QVariant k = (i % 11 == 0) ? QVariant() : QVariant(QString(QChar('a' + (i * 7) % 5)).toUpper().repeated(1 + i % 2));
            if (i % 3 == 0 && !k.isNull())
                k = k.toString().toLower();
            QVariant n = (i % 13 == 0) ? QVariant() : QVariant((i * 31) % 4);
            sql("INSERT INTO t VALUES (?, ?, ?)", {k, n, i});
        }
        ASSERT_TRUE(tx.commit());
    }
    const QList<qint64> want = expectedOrder(db, "k, n, rowid");

    Recordset rs = Recordset::table(db, "t");
    ASSERT_TRUE(rs.setIndex("primary"));
    EXPECT_EQ(rs.recordCount(), 700);
    QList<qint64> got;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        got << rs.value("v").toLongLong() + 1;  // v + 1 == rowid
    EXPECT_EQ(got, want);

    QList<qint64> back;
    for (rs.moveLast(); !rs.bof(); rs.movePrevious())
        back.prepend(rs.value("v").toLongLong() + 1);
    EXPECT_EQ(back, want);

    // A partial key seeks the leading column only.
    ASSERT_TRUE(rs.seek(QVariantList{"bb"}));
    EXPECT_EQ(rs.value("k").toString().toLower(), "bb");
    EXPECT_EQ(rs.value("v").toLongLong() + 1, *std::find_if(want.begin(), want.end(), [&](qint64 r) {
        return scalar("SELECT lower(k) FROM t WHERE rowid = ?", {r}).toString() == "bb";
    }));
}

TEST_F(DatabaseTest, TableChangesKeepPositionAndOrder) {
    sql("CREATE TABLE t (k INTEGER, s TEXT COLLATE NOCASE)");
    sql("CREATE INDEX t_primary ON t (k)");
    for (int k : {10, 20, 30})
        sql("INSERT INTO t VALUES (?, ?)", {k, QString::number(k)});
    Recordset rs = Recordset::table(db, "t");
    ASSERT_TRUE(rs.setIndex("primary"));
    ASSERT_TRUE(rs.seek(20));

    rs.addNew();
    rs.setValue("K", 25);
    rs.setValue("s", "nuovo");
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    EXPECT_EQ(rs.value("k").toInt(), 20);  // the current row stays current
    rs.moveNext();
    EXPECT_EQ(rs.value("k").toInt(), 25);

    ASSERT_TRUE(rs.edit());
    rs.setValue("k", 5);
    EXPECT_EQ(rs.value("k").toInt(), 5);  // the pending value shows while editing
    ASSERT_TRUE(rs.update());
    EXPECT_EQ(rs.value("s").toString(), "nuovo");
    rs.moveNext();
    EXPECT_EQ(rs.value("k").toInt(), 10);  // the edited row moved to its new place in the index

    ASSERT_TRUE(rs.remove());
    EXPECT_FALSE(rs.value("k").isValid());
    rs.moveNext();
    EXPECT_EQ(rs.value("k").toInt(), 20);
    EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), 3);

    // Deleting every row in a walk leaves an empty table with BOF and EOF both set.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        ASSERT_TRUE(rs.remove());
    EXPECT_EQ(rs.recordCount(), 0);
    rs.moveFirst();
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());

    // Changing a field that does not exist fails the update and writes nothing.
    rs.addNew();
    rs.setValue("manca", 1);
    EXPECT_FALSE(rs.update());
    EXPECT_FALSE(rs.lastError().isEmpty());
    EXPECT_EQ(rs.recordCount(), 0);
}

// After an edit a table record set shows the row as stored: the columns written as the engine keeps them
// (a number given as text is a number), and the others as they are now. Where nothing but the edit changed
// the table since the row was read, only the columns written are read back; where something else did
// (another statement on the same connection, changing another column), the whole row is.
TEST_F(DatabaseTest, AnEditShowsTheRowAsStoredWhateverChangedItSinceItWasRead) {
    sql("CREATE TABLE t (k INTEGER, n REAL, s TEXT)");
    sql("INSERT INTO t VALUES (1, 1.5, 'a')");
    sql("INSERT INTO t VALUES (2, 2.5, 'b')");
    Recordset rs = Recordset::table(db, "t");
    rs.moveFirst();
    const auto editN = [&](const char* n) {
        ASSERT_TRUE(rs.edit());
        rs.setValue("n", QString::fromLatin1(n));
        ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    };
    // Only the edit changed the table, twice in a row.
    editN("3.25");
    EXPECT_EQ(rs.value("n").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(rs.value("n").toDouble(), 3.25);
    editN("4");
    EXPECT_DOUBLE_EQ(rs.value("n").toDouble(), 4);
    EXPECT_EQ(rs.value("s").toString(), "a");
    // Another statement changed another column of the row since it was read.
    sql("UPDATE t SET s = 'cambiato' WHERE k = 1");
    editN("5");
    EXPECT_DOUBLE_EQ(rs.value("n").toDouble(), 5);
    EXPECT_EQ(rs.value("s").toString(), "cambiato");
    // ...or of another row: the walk goes on to it as it is now.
    sql("UPDATE t SET s = 'altro' WHERE k = 2");
    editN("6");
    rs.moveNext();
    EXPECT_EQ(rs.value("k").toInt(), 2);
    EXPECT_EQ(rs.value("s").toString(), "altro");
    EXPECT_EQ(scalar("SELECT group_concat(k || ':' || n || ':' || s, ' ') FROM (SELECT * FROM t ORDER BY k)").toString(),
              "1:6.0:cambiato 2:2.5:altro");
}

TEST_F(DatabaseTest, AliasedQueryFindFirstEditAndDelete) {
    makeSedi();
    Recordset rs = Recordset::query(
        db, "SELECT [codsede] as Codice, [Dscsede] as Descrizione FROM sedi WHERE codcliente = ? ORDER BY [dscsede]", {1});
    ASSERT_TRUE(rs.isOpen()) << rs.lastError().toStdString();
    EXPECT_EQ(rs.fieldNames(), (QStringList{"Codice", "Descrizione"}));
    EXPECT_EQ(rs.recordCount(), 4);
    EXPECT_EQ(rs.value("descrizione").toString(), "alfa");

    // The first row in the record set's order, not in table order; text compared without case.
    ASSERT_TRUE(rs.findFirst("Codice >= ?", {3}));
    EXPECT_EQ(rs.value("Descrizione").toString(), "delta");
    ASSERT_TRUE(rs.findFirst("descrizione = ?", {"BETA"}));
    EXPECT_EQ(rs.value("codice").toInt(), 1);
    EXPECT_FALSE(rs.findFirst("Codice = ?", {9}));  // in the table, but not in this record set
    EXPECT_TRUE(rs.noMatch());
    EXPECT_EQ(rs.value("codice").toInt(), 1);  // position unchanged

    ASSERT_TRUE(rs.edit());
    rs.setValue("Descrizione", "Beta nuova");
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    EXPECT_EQ(scalar("SELECT dscsede FROM sedi WHERE codcliente = 1 AND codsede = 1").toString(), "Beta nuova");
    EXPECT_EQ(scalar("SELECT dscsede FROM sedi WHERE codcliente = 2").toString(), "Beta");
    EXPECT_EQ(rs.value("Descrizione").toString(), "Beta nuova");
    ASSERT_TRUE(rs.findFirst("Descrizione LIKE ?", {"beta n%"}));

    ASSERT_TRUE(rs.remove());
    EXPECT_EQ(scalar("SELECT count(*) FROM sedi WHERE codsede = 1").toInt(), 0);
    EXPECT_EQ(rs.recordCount(), 3);
    rs.moveNext();
    EXPECT_EQ(rs.value("Descrizione").toString(), "delta");

    rs.addNew();
    rs.setValue("Codice", 7);
    rs.setValue("Descrizione", "Zeta");
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    EXPECT_EQ(rs.value("Descrizione").toString(), "delta");
    ASSERT_TRUE(rs.findFirst("Codice = ?", {7}));
    EXPECT_EQ(rs.value("descrizione").toString(), "Zeta");
    EXPECT_TRUE(scalar("SELECT codcliente FROM sedi WHERE codsede = 7").isNull());
}

TEST_F(DatabaseTest, QueryWithComputedColumnsAndReadOnlyQueries) {
    makeSedi();
    Recordset rs = Recordset::query(db, "SELECT codsede, upper(dscsede) AS Nome FROM sedi ORDER BY codsede DESC");
    ASSERT_TRUE(rs.isOpen());
    ASSERT_TRUE(rs.findFirst("Nome LIKE ?", {"%ta"}));  // BETA (9) comes first in this order
    EXPECT_EQ(rs.value("codsede").toInt(), 9);
    ASSERT_TRUE(rs.findFirst([](const Recordset& r) { return r.value("nome").toString() == "ALFA"; }));
    EXPECT_EQ(rs.value("codsede").toInt(), 2);
    ASSERT_TRUE(rs.edit());
    rs.setValue("codsede", 12);
    ASSERT_TRUE(rs.update());
    EXPECT_EQ(scalar("SELECT codsede FROM sedi WHERE dscsede = 'alfa'").toInt(), 12);
    ASSERT_TRUE(rs.findFirst("codsede = ?", {12}));  // the find sees the changed row
    ASSERT_TRUE(rs.edit());
    rs.setValue("Nome", "x");  // a computed column cannot be written
    EXPECT_FALSE(rs.update());

    for (const char* text : {"SELECT codcliente, count(*) AS n FROM sedi GROUP BY codcliente",
                             "SELECT DISTINCT dscsede FROM sedi"}) {
        Recordset ro = Recordset::query(db, text);
        ASSERT_TRUE(ro.isOpen()) << text;
        EXPECT_FALSE(ro.edit()) << text;
        EXPECT_FALSE(ro.remove()) << text;
        EXPECT_FALSE(ro.lastError().isEmpty()) << text;
    }

    Recordset bad = Recordset::query(db, "SELECT * FROM manca");
    EXPECT_FALSE(bad.isOpen());
    EXPECT_FALSE(bad.lastError().isEmpty());
}

TEST_F(DatabaseTest, NullStaysApartFromEmptyText) {
    makeSedi();
    Recordset rs = Recordset::query(db, "SELECT * FROM sedi WHERE codsede = 1");
    ASSERT_TRUE(rs.edit());
    rs.setValue("note", QVariant());
    rs.setValue("dscsede", QString(""));
    rs.setValue("indirizzo", QString());  // a null QString is still text
    ASSERT_TRUE(rs.update());
    EXPECT_EQ(scalar("SELECT typeof(note) FROM sedi WHERE codsede = 1").toString(), "null");
    EXPECT_EQ(scalar("SELECT typeof(dscsede) || typeof(indirizzo) FROM sedi WHERE codsede = 1").toString(), "texttext");
    EXPECT_TRUE(rs.value("note").isNull());
    EXPECT_FALSE(rs.value("dscsede").isNull());
    EXPECT_EQ(rs.value("dscsede").toString(), "");

    // Reads through a table record set and a fresh query see the same.
    Recordset t = Recordset::table(db, "sedi");
    ASSERT_TRUE(t.findFirst("codsede = ?", {1}));
    EXPECT_TRUE(t.value("note").isNull());
    EXPECT_FALSE(t.value("indirizzo").isNull());
    EXPECT_TRUE(t.findFirst("note IS NULL AND indirizzo = ?", {""}));
}

TEST_F(DatabaseTest, TextComparesAndSortsWithoutCase) {
    makeSedi();
    QStringList order;
    QSqlQuery q = database::select(db, "SELECT dscsede FROM sedi WHERE codcliente = 1 ORDER BY dscsede");
    while (q.next())
        order << q.value(0).toString();
    EXPECT_EQ(order, (QStringList{"alfa", "Beta", "delta", "Gamma"}));
    EXPECT_EQ(scalar("SELECT codsede FROM sedi WHERE dscsede = ?", {"GAMMA"}).toInt(), 3);
    EXPECT_TRUE(database::tableExists(db, "SEDI"));
    EXPECT_EQ(database::columnNames(db, "sedi").first(), "codcliente");
}

TEST_F(DatabaseTest, TransactionsRollBackUnlessCommittedAndNest) {
    makeSedi();
    const QByteArray before = root.readFile(kDb);
    {
        database::Transaction tx(db);
        sql("DELETE FROM sedi");
        sql("CREATE TABLE nuova (x INTEGER)");
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM sedi").toInt(), 5);
    EXPECT_FALSE(database::tableExists(db, "nuova"));
    // Rolled back means not written at all: the file is as it was, byte for byte.
    EXPECT_EQ(root.readFile(kDb), before);
    {
        database::Transaction outer(db);
        sql("DELETE FROM sedi WHERE codsede = 1");
        {
            database::Transaction inner(db);
            sql("DELETE FROM sedi");
        }
        EXPECT_EQ(scalar("SELECT count(*) FROM sedi").toInt(), 4);
        ASSERT_TRUE(outer.commit());
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM sedi").toInt(), 4);
    // The change is on disk: a second connection sees it.
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-reader");
    other.setDatabaseName(root.real(kDb));
    ASSERT_TRUE(other.open());
    {
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("SELECT count(*) FROM sedi") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 4);
    }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other-reader");
}

TEST_F(DatabaseTest, SeeksStayFastOnALargeTable) {
    sql("CREATE TABLE articolo (codart INTEGER, desart TEXT(30) COLLATE NOCASE)");
    sql("CREATE UNIQUE INDEX articolo_primary ON articolo (codart)");
    {
        database::Transaction tx(db);
        QSqlQuery ins(db);
        ASSERT_TRUE(ins.prepare("INSERT INTO articolo VALUES (?, ?)"));
        for (int i = 0; i < 100000; ++i) {
            ins.bindValue(0, 100000000 + i);
            ins.bindValue(1, QStringLiteral("ARTICOLO %1").arg(i));
            ASSERT_TRUE(ins.exec());
        }
        ASSERT_TRUE(tx.commit());
    }
    Recordset rs = Recordset::table(db, "articolo");
    ASSERT_TRUE(rs.setIndex("primary"));
    for (int i = 0; i < 2000; ++i) {
        const int code = 100000000 + (i * 4999) % 100000;
        ASSERT_TRUE(rs.seek(code));
        ASSERT_EQ(rs.value("codart").toInt(), code);
    }
    Recordset all = Recordset::query(db, "SELECT * FROM articolo");
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(all.findFirst("codart = ?", {100000000 + i * 499}));
}

TEST_F(DatabaseTest, WalkSeesChangesMadeElsewhereAndStaysFastWhenWriting) {
    sql("CREATE TABLE t (k INTEGER, s TEXT COLLATE NOCASE)");
    sql("CREATE INDEX t_primary ON t (k)");
    {
        database::Transaction tx(db);
        for (int k = 1; k <= 20000; ++k)
            sql("INSERT INTO t VALUES (?, ?)", {k, "Si"});
        ASSERT_TRUE(tx.commit());
    }
    Recordset rs = Recordset::table(db, "t");
    ASSERT_TRUE(rs.setIndex("primary"));
    QList<int> seen;
    for (rs.moveFirst(); !rs.eof() && rs.value("k").toInt() < 12; rs.moveNext()) {
        seen << rs.value("k").toInt();
        if (rs.value("k").toInt() == 3) {
            sql("DELETE FROM t WHERE k = 5");
            sql("UPDATE t SET s = 'altro' WHERE k = 8");
        }
        if (rs.value("k").toInt() == 8) {
            EXPECT_EQ(rs.value("s").toString(), "altro");
        }
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));

    // Marking every row, then deleting every other row, in one walk each.
    {
        database::Transaction tx(db);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            ASSERT_TRUE(rs.edit());
            rs.setValue("s", "DD");
            ASSERT_TRUE(rs.update());
        }
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            if (rs.value("k").toInt() % 2 == 0) {
                ASSERT_TRUE(rs.remove());
            }
        }
        ASSERT_TRUE(tx.commit());
    }
    // 19,999 rows (5 went earlier), 10,000 of them even.
    EXPECT_EQ(scalar("SELECT count(*) FROM t WHERE s = 'DD'").toInt(), 9999);
    EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), 9999);
}

// Rows read ahead during a transaction are gone once it is rolled back, however it ends.
TEST_F(DatabaseTest, RollbackTakesTheRowsReadAheadWithIt) {
    sql("CREATE TABLE t (k INTEGER)");
    sql("CREATE INDEX t_primary ON t (k)");
    sql("INSERT INTO t VALUES (1)");

    struct Case {
        const char* name;
        std::function<void(QSqlDatabase)> begin, rollback;
    };
    std::unique_ptr<database::Transaction> tx;
    const QList<Case> cases{
        {"record layer transaction", [&](QSqlDatabase d) { tx = std::make_unique<database::Transaction>(d); },
         [&](QSqlDatabase) { tx.reset(); }},
        {"BEGIN / ROLLBACK", [](QSqlDatabase d) { database::exec(d, "BEGIN"); },
         [](QSqlDatabase d) { database::exec(d, "ROLLBACK"); }},
        {"nested transaction", [&](QSqlDatabase d) {
             database::exec(d, "SAVEPOINT outer_tx");
             tx = std::make_unique<database::Transaction>(d);
         },
         [&](QSqlDatabase d) {
             tx.reset();
             database::exec(d, "RELEASE outer_tx");
         }},
        {"rollback to a savepoint written after a comment", [](QSqlDatabase d) { database::exec(d, "SAVEPOINT sp"); },
         [](QSqlDatabase d) {
             database::exec(d, "/* annullo */ rollback TO sp");
             database::exec(d, "RELEASE sp");
         }},
    };
    for (const Case& c : cases) {
        c.begin(db);
        sql("INSERT INTO t VALUES (2)");
        sql("INSERT INTO t VALUES (3)");
        Recordset rs = Recordset::table(db, "t");
        ASSERT_TRUE(rs.setIndex("primary"));
        ASSERT_EQ(rs.value("k").toInt(), 1);  // rows 2 and 3 are read ahead now
        c.rollback(db);
        EXPECT_EQ(walk(rs, "k"), QList<int>{1}) << c.name;
        rs.moveFirst();
        EXPECT_EQ(walk(rs, "k"), QList<int>{1}) << c.name;
        EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), 1) << c.name;
    }
}

// Walking one table while adding rows to another, and changing the rows walked, sees every row once.
TEST_F(DatabaseTest, WalkWhileWritingAnotherTableAndItsOwnRows) {
    sql("CREATE TABLE articolo (codart INTEGER, prezzo REAL)");
    sql("CREATE UNIQUE INDEX articolo_primary ON articolo (codart)");
    sql("CREATE TABLE variazioni (codart INTEGER, perc INTEGER)");
    {
        database::Transaction tx(db);
        for (int i = 1; i <= 500; ++i)
            sql("INSERT INTO articolo VALUES (?, ?)", {i, i * 1.0});
        ASSERT_TRUE(tx.commit());
    }
    Recordset art = Recordset::table(db, "articolo");
    Recordset var = Recordset::table(db, "variazioni");
    ASSERT_TRUE(art.setIndex("primary"));
    int n = 0;
    database::Transaction tx(db);
    for (art.moveFirst(); !art.eof(); art.moveNext()) {
        ++n;
        var.addNew();
        var.setValue("codart", art.value("codart"));
        var.setValue("perc", 1);
        ASSERT_TRUE(var.update()) << var.lastError().toStdString();
        ASSERT_TRUE(art.edit());
        art.setValue("prezzo", art.value("prezzo").toDouble() * 2);
        ASSERT_TRUE(art.update());
        if (art.value("codart").toInt() == 250)
            sql("DELETE FROM articolo WHERE codart = 251");  // a change from elsewhere
    }
    ASSERT_TRUE(tx.commit());
    EXPECT_EQ(n, 499);
    EXPECT_EQ(scalar("SELECT count(*) FROM variazioni").toInt(), 499);
    EXPECT_EQ(scalar("SELECT sum(prezzo) FROM articolo").toDouble(), 2.0 * (500 * 501 / 2 - 251));
    // A table emptied in one go is noticed as well.
    art.moveFirst();
    sql("DELETE FROM articolo");
    art.moveNext();
    EXPECT_TRUE(art.eof());
}

TEST_F(DatabaseTest, QueryOverOneTableUnderAnAliasStaysEditable) {
    sql("CREATE TABLE testa (Anno INTEGER, Numero INTEGER, fl3ts TEXT)");
    sql("INSERT INTO testa VALUES (2026, 1, 'I'), (2026, 2, 'I'), (2025, 9, 'T')");
    for (const char* text : {"SELECT t.* FROM testa t WHERE t.Anno = ? ORDER BY t.Numero",
                             "SELECT t.Numero AS n, t.fl3ts FROM testa AS t WHERE Anno = ? ORDER BY n",
                             "SELECT [t].* FROM [testa] [t] WHERE Anno = ?"}) {
        Recordset rs = Recordset::query(db, text, {2026});
        ASSERT_TRUE(rs.isOpen()) << text << rs.lastError().toStdString();
        ASSERT_EQ(rs.recordCount(), 2) << text;
        ASSERT_TRUE(rs.findFirst("fl3ts = ?", {"I"})) << text;
        ASSERT_TRUE(rs.edit()) << text << rs.lastError().toStdString();
        rs.setValue("fl3ts", "T");
        ASSERT_TRUE(rs.update()) << text << rs.lastError().toStdString();
        EXPECT_EQ(rs.value("fl3ts").toString(), "T") << text;
        EXPECT_EQ(scalar("SELECT count(*) FROM testa WHERE fl3ts = 'T'").toInt(), 2) << text;
        sql("UPDATE testa SET fl3ts = 'I' WHERE Anno = 2026");
    }
    Recordset rs = Recordset::query(db, "SELECT x.* FROM testa x WHERE x.Numero = 9");
    ASSERT_TRUE(rs.remove()) << rs.lastError().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM testa").toInt(), 2);
}

// A date, a Null and an empty text are stored one way whoever writes them.
TEST_F(DatabaseTest, ValuesAreStoredOneWayByEveryWriter) {
    sql("CREATE TABLE v (chi TEXT, data TEXT, nulla TEXT, vuoto TEXT, quando TEXT, si INTEGER, ora TEXT)");
    const QVariantList values{QDate(2026, 12, 12), QVariant(), QString(), QDateTime(QDate(2026, 12, 12), QTime(10, 30)), true,
                              QTime(10, 30)};
    {
        Recordset rs = Recordset::table(db, "v");
        rs.addNew();
        rs.setValue("chi", "recordset");
        rs.setValue("data", values[0]);
        rs.setValue("nulla", values[1]);
        rs.setValue("vuoto", values[2]);
        rs.setValue("quando", values[3]);
        rs.setValue("si", values[4]);
        rs.setValue("ora", values[5]);
        ASSERT_TRUE(rs.update());
    }
    sql("INSERT INTO v VALUES ('exec', ?, ?, ?, ?, ?, ?)", values);
    {
        database::Statement st(db, "INSERT INTO v VALUES ('statement', ?, ?, ?, ?, ?, ?)");
        ASSERT_TRUE(st.exec(values)) << st.lastError().toStdString();
    }
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare("INSERT INTO v VALUES ('query', ?, ?, ?, ?, ?, ?)"));
        database::bindAll(q, values);
        ASSERT_TRUE(q.exec());
    }
    QSqlQuery q = database::select(
        db, "SELECT chi, data, typeof(nulla), typeof(vuoto), vuoto, quando, si, ora FROM v ORDER BY rowid");
    int n = 0;
    while (q.next()) {
        ++n;
        const std::string who = q.value(0).toString().toStdString();
        EXPECT_EQ(q.value(1).toString(), "2026-12-12") << who;
        EXPECT_EQ(q.value(2).toString(), "null") << who;
        EXPECT_EQ(q.value(3).toString(), "text") << who;
        EXPECT_EQ(q.value(4).toString(), "") << who;
        EXPECT_EQ(q.value(5).toString(), "2026-12-12 10:30:00") << who;
        EXPECT_EQ(q.value(6).toInt(), 1) << who;
        EXPECT_EQ(q.value(7).toString(), "10:30:00") << who;
    }
    EXPECT_EQ(n, 4);
    // Found again by the same values, whichever way they are looked for.
    EXPECT_EQ(scalar("SELECT count(*) FROM v WHERE data = ? AND nulla IS ? AND vuoto = ?", {values[0], values[1], values[2]}).toInt(), 4);
    Recordset rs = Recordset::query(db, "SELECT * FROM v");
    ASSERT_TRUE(rs.findFirst("data = ? AND vuoto = ? AND si = ?", {values[0], values[2], values[4]}));
    EXPECT_TRUE(rs.value("nulla").isNull());
    EXPECT_FALSE(rs.value("vuoto").isNull());
}

TEST_F(DatabaseTest, PreparedStatementRunsManyTimes) {
    sql("CREATE TABLE codean (eanare TEXT, codare INTEGER)");
    database::Statement ins(db, "INSERT INTO codean VALUES (?, ?)");
    ASSERT_TRUE(ins.isValid());
    EXPECT_EQ(ins.parameterCount(), 2);
    {
        database::Transaction tx(db);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(ins.bind(0, QStringLiteral("800%1").arg(i, 10, 10, QLatin1Char('0'))));
            ASSERT_TRUE(ins.bind(1, i));
            ASSERT_TRUE(ins.exec()) << ins.lastError().toStdString();
            EXPECT_EQ(ins.numRowsAffected(), 1);
        }
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(ins.lastInsertId(), 1000);

    database::Statement sel(db, "SELECT codare, eanare FROM codean WHERE codare >= ? ORDER BY codare");
    ASSERT_TRUE(sel.exec({997}));
    QList<int> got;
    while (sel.next())
        got << sel.value(0).toInt();
    EXPECT_EQ(got, (QList<int>{997, 998, 999}));
    EXPECT_EQ(sel.columnName(1), "eanare");
    // Stopped early and run again with another value.
    ASSERT_TRUE(sel.exec({0}));
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.value(1).toString(), "8000000000000");
    sel.reset();
    ASSERT_TRUE(sel.exec({999}));
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.value(0).toInt(), 999);
    EXPECT_FALSE(sel.next());

    // Errors come back in Italian words; a wrong count of values is refused.
    sql("CREATE UNIQUE INDEX codean_keyean ON codean (eanare)");
    EXPECT_FALSE(ins.exec({"8000000000000", 1}));
    EXPECT_FALSE(ins.lastError().isEmpty());
    EXPECT_FALSE(ins.exec({"1"}));
    database::Statement bad(db, "SELECT * FROM manca");
    EXPECT_FALSE(bad.isValid());
    EXPECT_FALSE(bad.exec());

    // Closing the connection finishes the statement; using it afterwards fails cleanly.
    database::closeAll();
    EXPECT_FALSE(ins.isValid());
    EXPECT_FALSE(ins.exec({"x", 1}));
    db = database::open(kDb);
    EXPECT_EQ(scalar("SELECT count(*) FROM codean").toInt(), 1000);
}

// The typed binds store what bind() stores for a QVariant of the same kind, and the typed reads give
// what value() converts to, whatever the column holds.
TEST_F(DatabaseTest, TypedBindsAndReadsFollowTheOneBinding) {
    sql("CREATE TABLE v (k INTEGER, x)");
    database::Statement ins(db, "INSERT INTO v VALUES (?, ?)");
    ASSERT_TRUE(ins.isValid());
    struct Case {
        const char* what;
        std::function<bool(database::Statement&)> typed;
        QVariant same;
    };
    const Case cases[] = {
        {"whole number", [](database::Statement& s) { return s.bindInt64(1, 9007199254740993LL); },
         QVariant(qlonglong(9007199254740993LL))},
        {"real", [](database::Statement& s) { return s.bindDouble(1, 2.345); }, QVariant(2.345)},
        {"text", [](database::Statement& s) { return s.bindText(1, QStringLiteral("caffè")); },
         QVariant(QStringLiteral("caffè"))},
        {"empty text", [](database::Statement& s) { return s.bindText(1, QStringLiteral("")); },
         QVariant(QStringLiteral(""))},
        {"null text", [](database::Statement& s) { return s.bindText(1, QString()); }, QVariant(QString())},
        {"date", [](database::Statement& s) { return s.bindDate(1, QDate(2026, 12, 12)); },
         QVariant(QDate(2026, 12, 12))},
        {"no date", [](database::Statement& s) { return s.bindDate(1, QDate()); }, QVariant(QDate())},
        {"null", [](database::Statement& s) { return s.bindNull(1); }, QVariant()},
    };
    int k = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(ins.bindInt64(0, ++k));
        ASSERT_TRUE(c.typed(ins)) << c.what;
        ASSERT_TRUE(ins.exec()) << c.what << ": " << ins.lastError().toStdString();
        ASSERT_TRUE(ins.exec({++k, c.same})) << c.what;
    }
    database::Statement pair(db, "SELECT a.x IS b.x, typeof(a.x), typeof(b.x) FROM v a JOIN v b ON b.k = a.k + 1 "
                                 "WHERE a.k = ?");
    for (int i = 0; i < int(std::size(cases)); ++i) {
        ASSERT_TRUE(pair.exec({2 * i + 1}));
        ASSERT_TRUE(pair.next());
        EXPECT_EQ(pair.int64(0), 1) << cases[i].what;
        EXPECT_EQ(pair.text(1), pair.text(2)) << cases[i].what;
    }
    EXPECT_EQ(scalar("SELECT x FROM v WHERE k = 11").toString(), "2026-12-12");
    EXPECT_EQ(scalar("SELECT typeof(x) FROM v WHERE k = 7").toString(), "text");   // "" stays ''
    EXPECT_EQ(scalar("SELECT typeof(x) FROM v WHERE k = 15").toString(), "null");

    // Reads: each kind of stored value, typed and through value(), with text that is not a number,
    // a real read as a whole number, and bytes.
    sql("INSERT INTO v VALUES (100, '12abc'), (101, 2.7), (102, x'00ff')");
    QList<int> keys{100, 101, 102};
    for (int key = 1; key <= 2 * int(std::size(cases)); ++key)
        keys << key;
    database::Statement sel(db, "SELECT x FROM v WHERE k = ?");
    for (int key : keys) {
        ASSERT_TRUE(sel.exec({key}));
        ASSERT_TRUE(sel.next());
        const QVariant v = sel.value(0);
        EXPECT_EQ(sel.isNull(0), v.isNull()) << key;
        EXPECT_EQ(sel.int64(0), v.toLongLong()) << key;
        EXPECT_EQ(sel.real(0), v.toDouble()) << key;
        EXPECT_EQ(sel.text(0), v.toString()) << key;
        EXPECT_EQ(sel.text(0).isNull(), v.toString().isNull()) << key;
    }
    // Out of a row, or past the columns, a read is empty.
    sel.reset();
    EXPECT_TRUE(sel.isNull(0));
    EXPECT_EQ(sel.int64(0), 0);
    EXPECT_TRUE(sel.text(5).isNull());

    // A statement finished with its connection refuses typed binds as it refuses the others.
    database::closeAll();
    EXPECT_FALSE(ins.bindInt64(0, 1));
    EXPECT_FALSE(ins.bindText(1, "x"));
    EXPECT_FALSE(ins.bindNull(1));
    db = database::open(kDb);
}

TEST_F(DatabaseTest, OpeningAgainGivesTheSameConnectionUntilTheFileGoes) {
    sql("CREATE TABLE t (k INTEGER)");
    sql("INSERT INTO t VALUES (1)");
    // Opening an open file again is a look-up: the engine is not asked to run anything.
    int statements = 0;
    sqlite3* h = database::handle(db);
    ASSERT_NE(h, nullptr);
    sqlite3_trace_v2(
        h, SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void*) {
            ++*static_cast<int*>(n);
            return 0;
        },
        &statements);
    for (int i = 0; i < 1000; ++i) {
        QSqlDatabase again = database::open(kDb);
        ASSERT_EQ(again.connectionName(), db.connectionName());
    }
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), 1);
    EXPECT_EQ(statements, 1);  // the counting itself works
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    database::Statement st(db, "SELECT k FROM t");
    db = QSqlDatabase();
    ASSERT_TRUE(QFile::remove(root.real(kDb)));
    QString err;
    EXPECT_FALSE(database::open(kDb, &err).isOpen());
    EXPECT_EQ(err, QStringLiteral("Impossibile aprire il database c:\\sorvel\\prova.db: il file non esiste"));
    EXPECT_FALSE(st.isValid());
    db = database::open(kDb, &err, false);
    ASSERT_TRUE(db.isOpen());
    EXPECT_FALSE(database::tableExists(db, "t"));
}

// A large selection over one table keeps its row order and shows what the table holds when a row is
// shown; a small one shows the rows as it read them.
TEST_F(DatabaseTest, LargeQueryReadsItsRowsWhenShown) {
    sql("CREATE TABLE articolo (codart INTEGER, desart TEXT)");
    {
        database::Statement ins(db, "INSERT INTO articolo VALUES (?, ?)");
        database::Transaction tx(db);
        for (int i = 1; i <= 6000; ++i)
            ASSERT_TRUE(ins.exec({i, QStringLiteral("ARTICOLO %1").arg(i)}));
        ASSERT_TRUE(tx.commit());
    }
    Recordset rs = Recordset::query(db, "SELECT codart, desart, codart * 2 AS doppio FROM articolo ORDER BY codart DESC");
    ASSERT_EQ(rs.recordCount(), 6000);
    EXPECT_EQ(rs.value("codart").toInt(), 6000);
    EXPECT_EQ(rs.value("doppio").toInt(), 12000);
    Recordset few = Recordset::query(db, "SELECT * FROM articolo WHERE codart BETWEEN ? AND ? ORDER BY codart", {2998, 3002});
    sql("UPDATE articolo SET desart = 'CAMBIATO' WHERE codart = 4000");
    sql("DELETE FROM articolo WHERE codart = 3000");
    int n = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const int code = 6000 - n;
        if (code == 4000) {
            EXPECT_EQ(rs.value("desart").toString(), "CAMBIATO");
        } else if (code == 3000) {
            EXPECT_FALSE(rs.value("desart").isValid());
        } else {
            ASSERT_EQ(rs.value("desart").toString(), QStringLiteral("ARTICOLO %1").arg(code));
        }
        ASSERT_EQ(rs.value("doppio").toInt(), code * 2);
        ++n;
    }
    EXPECT_EQ(n, 6000);
    ASSERT_TRUE(rs.findFirst("desart = ?", {"ARTICOLO 17"}));
    ASSERT_EQ(few.recordCount(), 5);
    few.moveNext();
    few.moveNext();
    EXPECT_EQ(few.value("desart").toString(), "ARTICOLO 3000");  // as read, though deleted since
    few.moveNext();
    ASSERT_TRUE(few.edit());
    few.setValue("desart", "NUOVA");
    ASSERT_TRUE(few.update());
    EXPECT_EQ(few.value("desart").toString(), "NUOVA");
    EXPECT_EQ(scalar("SELECT desart FROM articolo WHERE codart = 3001").toString(), "NUOVA");
    EXPECT_EQ(rs.value("codart").toInt(), 17);
}

// A look-up by one kept statement gives the first row's values as a record set reads them; no row is an
// empty row, a statement that cannot run an error.
TEST_F(DatabaseTest, ReadRowGivesTheFirstRowAsARecordSetReadsIt) {
    makeSedi();
    const QString text = QStringLiteral("SELECT codsede, dscsede, note, ric FROM sedi WHERE codcliente = ? ORDER BY codsede");
    QVariantList row;
    QString err;
    ASSERT_TRUE(database::readRow(db, text, {1}, &row, &err)) << err.toStdString();
    Recordset rs = Recordset::query(db, text, {1});
    ASSERT_EQ(row.size(), 4);
    for (int c = 0; c < row.size(); ++c) {
        EXPECT_EQ(row[c], rs.value(c)) << c;
        EXPECT_EQ(row[c].typeId(), rs.value(c).typeId()) << c;
    }
    EXPECT_TRUE(row[2].isNull());
    ASSERT_TRUE(database::readRow(db, text, {2}, &row));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("Beta"));
    ASSERT_TRUE(database::readRow(db, text, {3}, &row));
    EXPECT_TRUE(row.isEmpty());
    EXPECT_FALSE(database::readRow(db, QStringLiteral("SELECT manca FROM sedi"), {}, &row, &err));
    EXPECT_TRUE(row.isEmpty());
    EXPECT_TRUE(err.startsWith(QStringLiteral("campo mancante nel database"))) << err.toStdString();
}

TEST_F(DatabaseTest, ReadRowsGivesEveryRowAndTheColumnsNamesAsASelectionReadsThem) {
    makeSedi();
    const QString text =
        QStringLiteral("SELECT codsede AS Sede, dscsede, note, ric * 2 FROM sedi WHERE codcliente = ? ORDER BY dscsede LIMIT ?");
    QList<QVariantList> rows;
    QStringList names;
    QString err;
    ASSERT_TRUE(database::readRows(db, text, {1, 10}, &rows, &names, &err)) << err.toStdString();
    EXPECT_EQ(names, (QStringList{"Sede", "dscsede", "note", "ric * 2"}));
    Recordset rs = Recordset::query(db, text, {1, 10});
    ASSERT_EQ(rows.size(), 4);  // in the selection's order: alfa, Beta, delta, Gamma
    for (const QVariantList& row : rows) {
        ASSERT_FALSE(rs.eof());
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(row[c], rs.value(c)) << c;
            EXPECT_EQ(row[c].typeId(), rs.value(c).typeId()) << c;
        }
        rs.moveNext();
    }
    // Run again on the statement the connection kept: a shorter result, then none, still named.
    ASSERT_TRUE(database::readRows(db, text, {1, 2}, &rows, &names));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("Beta"));
    ASSERT_TRUE(database::readRows(db, text, {3, 10}, &rows, &names));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(names.size(), 4);
    EXPECT_FALSE(database::readRows(db, QStringLiteral("SELECT manca FROM sedi"), {}, &rows, &names, &err));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(err.startsWith(QStringLiteral("campo mancante nel database"))) << err.toStdString();
}

// A large query record set over one table, read forward, takes its rows from its statement as it
// steps on, and still behaves as a selection made once, whatever changes the database meanwhile.

// Rows in the selection's order (k descending), with a computed column; moving back, jumping ahead
// and finding rows while the statement is part way all agree with the table.
TEST_F(DatabaseTest, LargeQueryReadForwardMovedBackAndJumpedAheadGivesEveryRowInItsPlace) {
    fillStreamTable();
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT k, s, k * 3 AS triplo FROM t ORDER BY k DESC"));
    ASSERT_TRUE(rs.isOpen()) << rs.lastError().toStdString();
    const auto expectRow = [&](int row, const char* where) {
        const int k = kStreamRows - row;
        ASSERT_EQ(rs.value("k").toInt(), k) << where << " row " << row;
        ASSERT_EQ(rs.value("s").toString(), QStringLiteral("riga %1").arg(k)) << where;
        ASSERT_EQ(rs.value(2).toInt(), 3 * k) << where;
    };
    int row = 0;
    for (rs.moveFirst(); row < 6000; rs.moveNext(), ++row)
        expectRow(row, "forward");
    // Back over the rows already read, then forward again past where the statement stands.
    for (int i = 0; i < 70; ++i) {
        rs.movePrevious();
        --row;
    }
    expectRow(row, "back");
    for (int i = 0; i < 140; ++i) {
        rs.moveNext();
        ++row;
    }
    expectRow(row, "forward again");
    // A row further on, read without moving, then moved to.
    EXPECT_EQ(rs.valueAt(6500, 0).toInt(), kStreamRows - 6500);
    ASSERT_TRUE(rs.moveTo(6400));
    expectRow(6400, "moved to");
    EXPECT_EQ(rs.valueAt(6450, 1).toString(), QStringLiteral("riga %1").arg(kStreamRows - 6450));
    EXPECT_FALSE(rs.moveTo(kStreamRows));
    EXPECT_FALSE(rs.valueAt(kStreamRows, 0).isValid());
    // The rest, to the end.
    for (row = 6400; !rs.eof(); rs.moveNext(), ++row)
        expectRow(row, "to the end");
    EXPECT_EQ(row, kStreamRows);
    EXPECT_EQ(rs.recordCount(), kStreamRows);
    rs.moveLast();
    expectRow(kStreamRows - 1, "last");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());

    // Counting and finding while part way read.
    Recordset again = Recordset::query(db, QStringLiteral("SELECT k, s FROM t WHERE k > ? ORDER BY k"), {100});
    forwardTo(again, 5200);
    EXPECT_EQ(again.value("k").toInt(), 5301);
    EXPECT_EQ(again.recordCount(), kStreamRows - 100);
    EXPECT_EQ(again.value("k").toInt(), 5301);
    again.moveNext();
    EXPECT_EQ(again.value("k").toInt(), 5302);
    forwardTo(again, 5100);
    ASSERT_TRUE(again.findFirst(QStringLiteral("k = ?"), {7777}));
    EXPECT_EQ(again.value("s").toString(), QStringLiteral("riga 7777"));
    again.moveNext();
    EXPECT_EQ(again.value("k").toInt(), 7778);
    Recordset third = Recordset::query(db, QStringLiteral("SELECT k FROM t ORDER BY k"));
    forwardTo(third, 5050);
    ASSERT_TRUE(third.findFirst([](const Recordset& r) { return r.value("k").toInt() == 7001; }));
    third.moveNext();
    EXPECT_EQ(third.value("k").toInt(), 7002);
}

// Changes made through the record layer while a selection is part way read (a row ahead moved out of
// the order, one no longer matching, one deleted, one added, one changed through the record set itself)
// leave its rows those the SELECT gave: each shows as the table now holds it.
TEST_F(DatabaseTest, LargeQueryChangesWhileReadingKeepTheSelectionsRows) {
    fillStreamTable();
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT k, s FROM t WHERE s LIKE 'riga%' ORDER BY k"));
    forwardTo(rs, 5100);
    ASSERT_EQ(rs.value("k").toInt(), 5101);
    sql("UPDATE t SET k = 1 WHERE k = 6000");  // ahead in the order: now it would sort first
    sql("UPDATE t SET s = 'altro' WHERE k = 7000");
    {
        database::Statement del(db, QStringLiteral("DELETE FROM t WHERE k = ?"));
        ASSERT_TRUE(del.exec({6500}));
    }
    {
        Recordset add = Recordset::table(db, QStringLiteral("t"));
        add.addNew();
        add.setValue(QStringLiteral("k"), 9000);
        add.setValue(QStringLiteral("s"), QStringLiteral("riga 9000"));
        ASSERT_TRUE(add.update()) << add.lastError().toStdString();
    }
    rs.moveNext();
    ASSERT_TRUE(rs.edit());
    rs.setValue(QStringLiteral("s"), QStringLiteral("cambiata"));
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    EXPECT_EQ(rs.value("s").toString(), QStringLiteral("cambiata"));
    EXPECT_EQ(scalar("SELECT s FROM t WHERE k = 5102").toString(), QStringLiteral("cambiata"));

    int row = 5102;
    for (rs.moveNext(); !rs.eof(); rs.moveNext(), ++row) {
        const int k = row + 1;  // the row the SELECT gave at this place
        if (k == 6000) {
            EXPECT_EQ(rs.value("k").toInt(), 1);
        } else if (k == 6500) {
            EXPECT_FALSE(rs.value("k").isValid());
        } else if (k == 7000) {
            EXPECT_EQ(rs.value("s").toString(), QStringLiteral("altro"));
        } else {
            ASSERT_EQ(rs.value("k").toInt(), k);
        }
    }
    EXPECT_EQ(row, kStreamRows);
    EXPECT_EQ(rs.recordCount(), kStreamRows);
    rs.moveFirst();
    EXPECT_EQ(rs.value("s").toString(), QStringLiteral("riga 1"));
}

// A change rolled back, a table created and dropped, the connection closed: none of them is held up by
// a selection part way read, and the selection keeps its rows through them.
TEST_F(DatabaseTest, LargeQueryReadThroughRollbackSchemaChangesAndClosing) {
    fillStreamTable();
    {
        auto tx = std::make_unique<database::Transaction>(db);
        sql("INSERT INTO t SELECT k + 100000, 'nuova' FROM t");
        Recordset rs = Recordset::query(db, QStringLiteral("SELECT k, s FROM t WHERE s = 'nuova' ORDER BY k"));
        forwardTo(rs, 5500);
        EXPECT_EQ(rs.value("k").toInt(), 105501);
        sql("CREATE TABLE altra (x INTEGER)");
        sql("DROP TABLE altra");
        EXPECT_EQ(rs.value("k").toInt(), 105501);
        tx.reset();  // rolled back: the new rows are gone, the selection still has them, shown empty
        EXPECT_EQ(rs.recordCount(), kStreamRows);
        rs.moveNext();
        EXPECT_FALSE(rs.value("k").isValid());
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), kStreamRows);

    Recordset rs = Recordset::query(db, QStringLiteral("SELECT k FROM t ORDER BY k"));
    forwardTo(rs, 5300);
    database::close(kDb);
    EXPECT_FALSE(database::isOpen(kDb));
    EXPECT_EQ(rs.recordCount(), kStreamRows);
}

// A change the record layer did not make (another driver on the same connection) shows in the row the
// statement stands on.
TEST_F(DatabaseTest, LargeQueryShowsAChangeFromAnotherDriverInTheCurrentRow) {
    fillStreamTable();
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT k, s FROM t ORDER BY k"));
    forwardTo(rs, 5400);
    ASSERT_EQ(rs.value("s").toString(), QStringLiteral("riga 5401"));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE t SET s = 'da fuori' WHERE k = 5401")));
    EXPECT_EQ(rs.value("s").toString(), QStringLiteral("da fuori"));
    rs.moveNext();
    EXPECT_EQ(rs.value("s").toString(), QStringLiteral("riga 5402"));
    EXPECT_EQ(rs.recordCount(), kStreamRows);
}

// While part way through its statement a selection holds the engine's read lock on the file; once control
// is back in the event loop the rest is read and another program can write the file again.
TEST_F(DatabaseTest, LargeQueryPartReadLetsOtherProgramsWriteOnceTheEventLoopTurns) {
    fillStreamTable();
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT k FROM t ORDER BY k"));
    forwardTo(rs, 5200);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root.real(kDb).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const auto write = [&] { return sqlite3_exec(other, "INSERT INTO t VALUES (-1, 'altro programma')", nullptr, nullptr, nullptr); };
    EXPECT_EQ(write(), SQLITE_BUSY);
    QCoreApplication::processEvents();
    EXPECT_EQ(write(), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(rs.value("k").toInt(), 5201);
    rs.moveNext();
    EXPECT_EQ(rs.value("k").toInt(), 5202);
    EXPECT_EQ(rs.recordCount(), kStreamRows);
}

// A connection the program did not open itself is served as well, and closes cleanly: nothing of the
// record layer keeps it open, and a later connection is tracked afresh.
TEST_F(DatabaseTest, ConnectionsOpenedElsewhereCloseCleanly) {
    sql("CREATE TABLE t (k INTEGER)");
    sql("CREATE INDEX t_primary ON t (k)");
    sql("INSERT INTO t VALUES (1), (2), (3)");
    for (int round = 0; round < 3; ++round) {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "elsewhere");
            other.setDatabaseName(root.real(kDb));
            ASSERT_TRUE(other.open());
            QString err;
            ASSERT_TRUE(database::exec(other, "UPDATE t SET k = k WHERE k = ?", {1}, &err)) << err.toStdString();
            Recordset rs = Recordset::table(other, "t");
            ASSERT_TRUE(rs.setIndex("primary"));
            ASSERT_EQ(rs.value("k").toInt(), 1);
            ASSERT_TRUE(database::exec(other, "DELETE FROM t WHERE k = 2"));
            EXPECT_EQ(walk(rs, "k"), (QList<int>{1, 3})) << round;
            ASSERT_TRUE(database::exec(other, "INSERT INTO t VALUES (2)"));
            rs = Recordset();
            other.close();
            EXPECT_FALSE(other.lastError().isValid()) << other.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase("elsewhere");
    }
}

namespace {

TEST_F(DatabaseTest, EngineFailuresAreToldInItalianWithTheEngineDetailAfter) {
    sql("CREATE TABLE t (k INTEGER NOT NULL, v TEXT)");
    sql("CREATE UNIQUE INDEX t_k ON t (k)");
    sql("INSERT INTO t (k, v) VALUES (1, 'a')");
    struct Case {
        const char* sql;
        QVariantList params;
        const char* italian;
        const char* detail;
    };
    const QList<Case> cases = {
        {"INSERT INTO t (k, v) VALUES (?, ?)", {1, "b"}, "il dato è già presente nell'archivio", "UNIQUE"},
        {"INSERT INTO t (k, v) VALUES (?, ?)", {QVariant(), "b"}, "manca un dato obbligatorio", "NOT NULL"},
        {"SELECT * FROM manca", {}, "tabella mancante nel database", "no such table: manca"},
        {"SELECT nessuno FROM t", {}, "campo mancante nel database", "nessuno"},
        {"INSERT INTO t (k, nessuno) VALUES (2, 3)", {}, "campo mancante nel database", "nessuno"},
    };
    for (const Case& c : cases) {
        QString err;
        EXPECT_FALSE(database::exec(db, QString::fromUtf8(c.sql), c.params, &err)) << c.sql;
        EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.italian))) << c.sql << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.detail))) << c.sql << ": " << err.toStdString();

        database::Statement st(db, QString::fromUtf8(c.sql));
        if (st.isValid()) {
            st.bind(c.params);
            EXPECT_FALSE(st.exec()) << c.sql;
        }
        EXPECT_TRUE(st.lastError().startsWith(QString::fromUtf8(c.italian)))
            << c.sql << ": " << st.lastError().toStdString();
    }
}

}  // namespace

// The tables have no rowid alias: once the row with the largest rowid is gone, the next row added takes
// its rowid. A record set still on the old row changes nothing then, whoever deleted it.
TEST_F(DatabaseTest, ARowWhoseRowidANewRowTookIsNoLongerTheRowRead) {
    struct Case {
        const char* who;
        std::function<void(const char*)> run;  // a statement, on this connection or another one
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root.real(kDb).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QList<Case> cases{
        {"database::exec", [&](const char* text) { sql(QString::fromUtf8(text)); }},
        {"another connection",
         [&](const char* text) { ASSERT_EQ(sqlite3_exec(other, text, nullptr, nullptr, nullptr), SQLITE_OK) << text; }},
    };
    for (const Case& c : cases)
        for (const bool removing : {false, true}) {
            const std::string what = std::string(c.who) + (removing ? ", remove" : ", update");
            sql("DROP TABLE IF EXISTS t");
            sql("CREATE TABLE t (k INTEGER, s TEXT)");
            sql("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
            Recordset rs = Recordset::table(db, "t");
            rs.moveLast();
            ASSERT_EQ(rs.value("k").toInt(), 3) << what;
            c.run("DELETE FROM t WHERE k = 3");
            c.run("INSERT INTO t VALUES (4, 'nuova')");
            ASSERT_EQ(scalar("SELECT rowid FROM t WHERE k = 4").toInt(), 3) << what;  // the rowid given out again
            bool done;
            if (removing) {
                done = rs.remove();
            } else {
                ASSERT_TRUE(rs.edit()) << what;
                rs.setValue("s", "cambiata");
                done = rs.update();
            }
            EXPECT_FALSE(done) << what;
            EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più")) << what;
            EXPECT_EQ(scalar("SELECT group_concat(k || s, ' ') FROM t").toString(), "1a 2b 4nuova") << what;
        }

    // The row read is still the row read after changes that took no rowid: its own updates, another
    // connection adding a row elsewhere in the table, another update on this connection.
    Recordset rs = Recordset::table(db, "t");
    rs.moveFirst();
    const auto change = [&](const char* s) {
        ASSERT_TRUE(rs.edit());
        rs.setValue("s", s);
        ASSERT_TRUE(rs.update()) << s << ": " << rs.lastError().toStdString();
    };
    change("uno");
    change("due");
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO t VALUES (5, 'e')", nullptr, nullptr, nullptr), SQLITE_OK);
    change("tre");
    sql("UPDATE t SET k = 10 WHERE k = 1");
    change("quattro");
    EXPECT_EQ(scalar("SELECT group_concat(k || s, ' ') FROM t").toString(), "10quattro 2b 4nuova 5e");
    ASSERT_TRUE(rs.remove()) << rs.lastError().toStdString();
    sqlite3_close(other);
}

// A query record set, held as read or read a page at a time, keeps the row it read apart from a row that
// took its rowid: the held one cannot be changed any more, the large one reads it as deleted.
TEST_F(DatabaseTest, QueryRowsWhoseRowidANewRowTookAreGone) {
    sql("CREATE TABLE sedi (codsede INTEGER, dscsede TEXT)");
    sql("INSERT INTO sedi VALUES (1, 'Alfa'), (2, 'Beta')");
    Recordset few = Recordset::query(db, "SELECT codsede, dscsede FROM sedi ORDER BY codsede");
    few.moveLast();
    sql("DELETE FROM sedi WHERE codsede = 2");
    sql("INSERT INTO sedi VALUES (7, 'Nuova')");
    EXPECT_EQ(few.value("dscsede").toString(), "Beta");  // as read
    ASSERT_TRUE(few.edit());
    few.setValue("dscsede", "Cambiata");
    EXPECT_FALSE(few.update());
    EXPECT_EQ(few.lastError(), QStringLiteral("il record non esiste più"));
    EXPECT_FALSE(few.remove());
    EXPECT_EQ(scalar("SELECT group_concat(codsede || dscsede, ' ') FROM sedi").toString(), "1Alfa 7Nuova");

    // The large selection itself adds the row that takes the rowid of its last one: that row reads as
    // deleted and cannot be changed, the new row at the selection's end is the new row.
    fillStreamTable();
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT k, s FROM t ORDER BY k"));
    ASSERT_EQ(rs.recordCount(), kStreamRows);
    sql("DELETE FROM t WHERE k = ?", {kStreamRows});
    rs.addNew();
    rs.setValue("k", 9999);
    rs.setValue("s", "nuova");
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    ASSERT_EQ(scalar("SELECT rowid FROM t WHERE k = 9999").toInt(), kStreamRows);
    ASSERT_EQ(rs.recordCount(), kStreamRows + 1);
    rs.moveFirst();
    ASSERT_TRUE(rs.moveTo(kStreamRows - 1));
    EXPECT_FALSE(rs.value("k").isValid());
    EXPECT_FALSE(rs.valueAt(kStreamRows - 1, 1).isValid());
    EXPECT_FALSE(rs.remove());
    EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più"));
    EXPECT_FALSE(rs.findFirst("k = ?", {kStreamRows}));
    ASSERT_TRUE(rs.findFirst("k = ?", {9999}));
    EXPECT_EQ(rs.value("s").toString(), "nuova");
    ASSERT_TRUE(rs.edit());
    rs.setValue("s", "cambiata");
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    EXPECT_EQ(scalar("SELECT s FROM t WHERE k = 9999").toString(), "cambiata");
    EXPECT_EQ(rs.valueAt(kStreamRows - 2, 0).toInt(), kStreamRows - 1);
}

namespace {

// A function for SQL texts that fails (the file read as damaged) once its argument passes a limit.
void failPast(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const qint64 limit = *static_cast<qint64*>(sqlite3_user_data(ctx));
    if (sqlite3_value_int64(argv[0]) > limit)
        sqlite3_result_error_code(ctx, SQLITE_CORRUPT);
    else
        sqlite3_result_int(ctx, 1);
}

}  // namespace

// A step that fails while reading forward is an error the caller sees: the read stops there, the record
// set or statement says it failed, and a loop that reads to the end is not told that the rows ended.
TEST_F(DatabaseTest, AStepThatFailsWhileReadingForwardIsAnErrorNotAnEnd) {
    fillStreamTable();
    qint64 limit = 6000;
    ASSERT_EQ(sqlite3_create_function_v2(database::handle(db), "guasto", 1, SQLITE_UTF8, &limit, failPast, nullptr, nullptr,
                                         nullptr),
              SQLITE_OK);
    const QString damaged = QStringLiteral("il database è danneggiato");
    const QString text = QStringLiteral("SELECT k, s FROM t WHERE guasto(k) ORDER BY k");
    struct Case {
        const char* how;
        std::function<void(Recordset&)> read;
    };
    const QList<Case> cases{
        {"moving to eof", [](Recordset& rs) { for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {} }},
        {"counting", [](Recordset& rs) { rs.recordCount(); }},
        {"moving last", [](Recordset& rs) { rs.moveLast(); }},
        {"finding", [](Recordset& rs) { EXPECT_FALSE(rs.findFirst("k = ?", {7000})); }},
    };
    for (const Case& c : cases) {
        Recordset rs = Recordset::query(db, text);
        ASSERT_TRUE(rs.isOpen()) << c.how << ": " << rs.lastError().toStdString();
        c.read(rs);
        EXPECT_FALSE(rs.isOpen()) << c.how;
        EXPECT_EQ(rs.lastError(), damaged) << c.how;
        EXPECT_EQ(rs.valueAt(5999, 0).toInt(), 6000) << c.how;  // the rows read before stay
        EXPECT_TRUE(rs.requery()) << c.how;  // run again, it fails again only when it reads that far
        EXPECT_TRUE(rs.isOpen()) << c.how;
    }
    // A grid's rows: the query is refused with the reason, the grid left empty.
    grid::QueryModel model;
    EXPECT_FALSE(model.setQuery(db, text));
    EXPECT_EQ(model.lastError(), damaged);
    EXPECT_EQ(model.rowCount(), 0);

    // A statement read to its end tells a failure by lastError(), which a run that reads every row clears.
    database::Statement st(db, text);
    int n = 0;
    ASSERT_TRUE(st.exec());
    while (st.next())
        ++n;
    EXPECT_EQ(n, 6000);
    EXPECT_EQ(st.lastError(), damaged);
    limit = kStreamRows;
    ASSERT_TRUE(st.exec());
    for (n = 0; st.next();)
        ++n;
    EXPECT_EQ(n, kStreamRows);
    EXPECT_TRUE(st.lastError().isEmpty()) << st.lastError().toStdString();

    // A walk over a table whose read fails ends there as a failure (it does not stand on its row for
    // ever); positioned again, the record set reads on.
    Recordset table = Recordset::table(db, "t");
    ASSERT_TRUE(table.setIndex("primary"));
    bool stop = false;
    sqlite3_progress_handler(database::handle(db), 1, [](void* p) { return *static_cast<bool*>(p) ? 1 : 0; }, &stop);
    int walked = 0;
    for (table.moveFirst(); !table.eof() && walked <= kStreamRows; table.moveNext())
        if (++walked == 100)
            stop = true;
    sqlite3_progress_handler(database::handle(db), 0, nullptr, nullptr);
    EXPECT_LT(walked, kStreamRows);
    EXPECT_FALSE(table.isOpen());
    EXPECT_TRUE(table.lastError().startsWith(QStringLiteral("operazione interrotta"))) << table.lastError().toStdString();
    table.moveFirst();
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(table.value("k").toInt(), 1);
}

// Rolling back, however the statement is written, is seen without reading its text: a selection part way
// read keeps every row it had, and rows a table record set read ahead are read again.
TEST_F(DatabaseTest, ARollbackHoweverWrittenLeavesAPartReadSelectionWhole) {
    fillStreamTable();
    struct Case {
        const char* begin;
        const char* rollback;
        const char* end;  // what closes the transaction after a rollback to a savepoint
        bool statement;   // run through a prepared statement rather than exec
    };
    const QList<Case> cases{
        {"BEGIN", "/* annullo */ ROLLBACK", nullptr, false},
        {"BEGIN", "  rollback   transaction ;", nullptr, true},
        {"SAVEPOINT sp", "-- annullo\nRollBack To sp", "RELEASE sp", false},
        {"SAVEPOINT sp", "/*x*/rollback to savepoint sp", "RELEASE sp", true},
    };
    for (const Case& c : cases) {
        sql(c.begin);
        sql("INSERT INTO t SELECT k + 100000, 'nuova' FROM t");
        Recordset rs = Recordset::query(db, QStringLiteral("SELECT k FROM t WHERE s = 'nuova' ORDER BY k"));
        forwardTo(rs, 5500);
        ASSERT_EQ(rs.value("k").toInt(), 105501) << c.rollback;
        if (c.statement) {
            database::Statement st(db, QString::fromUtf8(c.rollback));
            ASSERT_TRUE(st.exec()) << c.rollback << ": " << st.lastError().toStdString();
        } else {
            sql(QString::fromUtf8(c.rollback));
        }
        if (c.end)
            sql(c.end);
        EXPECT_TRUE(rs.isOpen()) << c.rollback << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rs.recordCount(), kStreamRows) << c.rollback;
        rs.moveNext();
        EXPECT_FALSE(rs.value("k").isValid()) << c.rollback;  // rolled back: the row is gone
        EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), kStreamRows) << c.rollback;
    }
}

// Inside a transaction the last row is deleted and a new row takes its rowid; a record set reads the new
// row; the transaction ends uncommitted, which brings the old row back on that rowid. The row read is gone:
// nothing writes into the row brought back, and a large selection does not show it in its place.
TEST_F(DatabaseTest, ARowReadInATransactionLeftUncommittedIsNotTheRowBroughtBack) {
    fillStreamTable();
    forEachEndingAndRecordSet([&](const Ending& e, const Kind& kind, bool removing, const std::string& what) {
        e.begin();
        ASSERT_NO_FATAL_FAILURE(replaceTheLastRow()) << what;
        Recordset rs = kind.open(db);
        ASSERT_EQ(rs.value("k").toInt(), 9000) << what;
        e.end();
        ASSERT_EQ(scalar("SELECT s FROM t WHERE rowid = ?", {kStreamRows}).toString(), "riga 8000") << what;
        if (kind.large) {
            EXPECT_FALSE(rs.value("k").isValid()) << what;
            EXPECT_FALSE(rs.valueAt(kStreamRows - 1, 1).isValid()) << what;
            EXPECT_EQ(rs.valueAt(kStreamRows - 2, 0).toInt(), kStreamRows - 1) << what;
        }
        EXPECT_FALSE(changeCurrent(rs, removing, "s", "cambiata")) << what;
        EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più")) << what;
        EXPECT_EQ(scalar("SELECT k || s FROM t WHERE rowid = ?", {kStreamRows}).toString(), "8000riga 8000") << what;
        EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), kStreamRows) << what;
    });
}

// A record set stands on the last row; inside a transaction that row is deleted and a new row takes its
// rowid, then the transaction ends uncommitted. The row is back as it was: the record set changes it, and a
// large selection shows it. An undo that does not reach back to the deletion leaves the row gone.
TEST_F(DatabaseTest, ARowBroughtBackByATransactionLeftUncommittedIsTheRowRead) {
    fillStreamTable();
    forEachEndingAndRecordSet([&](const Ending& e, const Kind& kind, bool removing, const std::string& what) {
        Recordset rs = kind.open(db);
        ASSERT_EQ(rs.value("k").toInt(), kStreamRows) << what;
        e.begin();
        ASSERT_NO_FATAL_FAILURE(replaceTheLastRow()) << what;
        if (kind.large) {
            EXPECT_FALSE(rs.value("k").isValid()) << what;  // gone while the transaction lasts
        }
        e.end();
        ASSERT_EQ(scalar("SELECT k FROM t WHERE rowid = ?", {kStreamRows}).toInt(), kStreamRows) << what;
        ASSERT_NO_FATAL_FAILURE(changeTheLastRowAsRead(rs, kind, removing, what));
        EXPECT_EQ(scalar("SELECT count(*) FROM t").toInt(), kStreamRows) << what;
    });

    // Rolled back to a savepoint begun after the rowid was taken: the new row stays, the old one is gone.
    for (const Kind& kind : recordSetsOnTheLastRow()) {
        Recordset rs = kind.open(db);
        sql("BEGIN");
        ASSERT_NO_FATAL_FAILURE(replaceTheLastRow()) << kind.what;
        sql("SAVEPOINT sp");
        sql("UPDATE t SET s = 'altro' WHERE k = 1");
        sql("ROLLBACK TO sp");
        sql("COMMIT");
        if (kind.large) {
            EXPECT_FALSE(rs.value("k").isValid()) << kind.what;
        }
        EXPECT_FALSE(changeCurrent(rs, false, "s", "cambiata")) << kind.what;
        EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più")) << kind.what;
        EXPECT_EQ(scalar("SELECT k || s FROM t WHERE rowid = ?", {kStreamRows}).toString(), "9000nuova") << kind.what;
        sql("UPDATE t SET k = ?, s = 'riga 8000' WHERE k = 9000", {kStreamRows});
    }
}

// A statement that moves rows to other rowids on the same connection is one the log cannot follow (an
// UPDATE of the rowid, a VACUUM that numbers the rows anew): the record set of a row moved away changes
// nothing, neither the row moved onto its rowid.
TEST_F(DatabaseTest, RowsMovedToOtherRowidsAreNotTakenForTheRowsRead) {
    struct Case {
        const char* how;
        std::function<void(const char*)> run;
    };
    const QList<Case> cases{
        {"database::exec", [this](const char* text) { sql(QString::fromUtf8(text)); }},
        {"a prepared statement",
         [this](const char* text) {
             database::Statement st(db, QString::fromUtf8(text));
             ASSERT_TRUE(st.exec()) << text << ": " << st.lastError().toStdString();
         }},
        {"another driver on the same connection",
         [this](const char* text) {
             QSqlQuery q(db);
             ASSERT_TRUE(q.exec(QString::fromUtf8(text))) << text;
         }},
    };
    const QList<Kind> kinds{
        {"table",
         [](QSqlDatabase d) {
             Recordset rs = Recordset::table(d, "articolo");
             rs.setIndex("primary");
             rs.seek(3);
             return rs;
         },
         false},
        {"held selection", [](QSqlDatabase d) { return Recordset::query(d, "SELECT codart, desart FROM articolo WHERE codart = 3"); },
         false},
    };
    for (const Case& c : cases)
        for (const Kind& kind : kinds)
            for (const bool removing : {false, true}) {
                const std::string what = std::string(c.how) + ", " + kind.what + (removing ? ", remove" : ", update");
                sql("DROP TABLE IF EXISTS articolo");
                sql("CREATE TABLE articolo (codart INTEGER, desart TEXT)");
                sql("CREATE UNIQUE INDEX articolo_primary ON articolo (codart)");
                sql("INSERT INTO articolo VALUES (1, 'uno'), (2, 'due'), (3, 'tre')");
                Recordset rs = kind.open(db);
                Recordset first = Recordset::query(db, "SELECT codart, desart FROM articolo WHERE codart = 1");
                ASSERT_EQ(rs.value("desart").toString(), "tre") << what;
                c.run("UPDATE articolo SET rowid = 50 WHERE codart = 3");
                c.run("UPDATE articolo SET rowid = 3 WHERE codart = 2");
                EXPECT_FALSE(changeCurrent(rs, removing, "desart", "cambiata")) << what;
                EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più")) << what;
                EXPECT_EQ(scalar("SELECT group_concat(rowid || ':' || codart || desart, ' ') FROM "
                                 "(SELECT rowid, * FROM articolo ORDER BY codart)")
                              .toString(),
                          "1:1uno 3:2due 50:3tre")
                    << what;
                // A row the statements did not move is still the row read.
                EXPECT_TRUE(changeCurrent(first, false, "desart", "primo")) << what << ": " << first.lastError().toStdString();
                EXPECT_EQ(scalar("SELECT desart FROM articolo WHERE codart = 1").toString(), "primo") << what;
            }

    // A table without an index, a row deleted: VACUUM closes the gap, each later row one rowid down.
    for (const bool removing : {false, true}) {
        sql("DROP TABLE IF EXISTS t");
        sql("CREATE TABLE t (k INTEGER, s TEXT)");
        sql("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
        sql("DELETE FROM t WHERE k = 2");
        Recordset rs = Recordset::query(db, "SELECT k, s FROM t WHERE k = 3");
        ASSERT_EQ(rs.value("s").toString(), "c");
        sql("VACUUM");
        ASSERT_EQ(scalar("SELECT k FROM t WHERE rowid = 3").toInt(), 4);  // the rows were numbered anew
        EXPECT_FALSE(changeCurrent(rs, removing, "s", "cambiata")) << removing;
        EXPECT_EQ(scalar("SELECT group_concat(k || s, ' ') FROM (SELECT * FROM t ORDER BY k)").toString(), "1a 3c 4d") << removing;
    }
}

// Another program changed the row read (a column of it, nothing deleted): when a unique key among the
// columns read still names it, nothing is written, the reason says so, and the record set shows the row as
// it is now, to be changed again. Without such a key (no index, or one that is not unique) nothing tells the
// row read from another that took its rowid and shares some of its values: any change makes it a row that no
// longer exists, and the record set, which stays where it was, writes into no other row.
TEST_F(DatabaseTest, ARowAnotherProgramChangedIsRefusedAsChangedAndShownAsItIsNow) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root.real(kDb).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QString gone = QStringLiteral("il record non esiste più");
    const QString changedElsewhere = QStringLiteral("il record è stato modificato da un altro programma dopo essere stato letto");
    struct Elsewhere {
        const char* did;
        const char* text;
        bool sameKey;       // the row at the rowid still holds the unique key read
        const char* after;  // the rows afterwards
        // With a unique key: the row as the record set then shows it, and the rows after it is changed again.
        const char* name = nullptr;
        double price = 0;
        const char* edited = nullptr;
    };
    const QList<Elsewhere> changes{
        {"changed its price", "UPDATE art SET prezzo = 9.5 WHERE codart = 2", true, "1uno1.5 2due9.5", "due", 9.5,
         "1uno1.5 2cambiata9.5"},
        {"deleted it and added another", "DELETE FROM art WHERE codart = 2; INSERT INTO art VALUES (3, 'tre', 3.5)", false,
         "1uno1.5 3tre3.5"},
        {"deleted it and added another of the same name",
         "DELETE FROM art WHERE codart = 2; INSERT INTO art VALUES (3, 'due', 3.5)", false, "1uno1.5 3due3.5"},
        {"deleted it and added another under its code",
         "DELETE FROM art WHERE codart = 2; INSERT INTO art VALUES (2, 'altro', 3.5)", true, "1uno1.5 2altro3.5", "altro",
         3.5, "1uno1.5 2cambiata3.5"},
    };
    struct Key {
        const char* what;
        const char* index;
        bool unique;
    };
    const QList<Key> keys{
        {"a unique key", "CREATE UNIQUE INDEX art_primary ON art (codart)", true},
        {"an index that is not unique", "CREATE INDEX art_desart ON art (desart)", false},
        {"no index", nullptr, false},
    };
    const QList<std::pair<const char*, std::function<Recordset(QSqlDatabase)>>> kinds{
        {"table",
         [](QSqlDatabase d) {
             Recordset rs = Recordset::table(d, "art");
             rs.moveLast();
             return rs;
         }},
        {"held selection", [](QSqlDatabase d) { return Recordset::query(d, "SELECT codart, desart, prezzo FROM art WHERE codart = 2"); }},
    };
    for (const Elsewhere& change : changes)
        for (const Key& key : keys)
            for (const auto& [kind, open] : kinds)
                for (const bool removing : {false, true}) {
                    const std::string what =
                        std::string(change.did) + ", " + key.what + ", " + kind + (removing ? ", remove" : ", update");
                    sql("DROP TABLE IF EXISTS art");
                    sql("CREATE TABLE art (codart INTEGER, desart TEXT, prezzo REAL)");
                    if (key.index)
                        sql(key.index);
                    sql("INSERT INTO art VALUES (1, 'uno', 1.5), (2, 'due', 2.5)");
                    Recordset rs = open(db);
                    ASSERT_EQ(rs.value("desart").toString(), "due") << what;
                    ASSERT_EQ(sqlite3_exec(other, change.text, nullptr, nullptr, nullptr), SQLITE_OK) << what;
                    EXPECT_FALSE(changeCurrent(rs, removing, "desart", "cambiata")) << what;
                    const bool changed = change.sameKey && key.unique;
                    EXPECT_EQ(rs.lastError(), changed ? changedElsewhere : gone) << what;
                    const QString rows = "SELECT group_concat(codart || desart || prezzo, ' ') FROM (SELECT * FROM art ORDER BY codart)";
                    EXPECT_EQ(scalar(rows).toString(), QString::fromUtf8(change.after)) << what;
                    if (!changed) {
                        // A second try writes into no row either; a table record set stands where the row was.
                        EXPECT_FALSE(changeCurrent(rs, removing, "desart", "ancora")) << what;
                        EXPECT_EQ(scalar(rows).toString(), QString::fromUtf8(change.after)) << what;
                        if (QString(kind) == "table") {
                            EXPECT_FALSE(rs.value("desart").isValid()) << what;
                            rs.movePrevious();
                            EXPECT_EQ(rs.value("desart").toString(), "uno") << what;
                        }
                        continue;
                    }
                    EXPECT_EQ(rs.value("prezzo").toDouble(), change.price) << what;
                    EXPECT_EQ(rs.value("desart").toString(), QString::fromUtf8(change.name)) << what;
                    ASSERT_TRUE(changeCurrent(rs, removing, "desart", "cambiata")) << what << ": " << rs.lastError().toStdString();
                    EXPECT_EQ(scalar(rows).toString(), removing ? "1uno1.5" : change.edited) << what;
                }
    sqlite3_close(other);
}

// Another driver on the same connection replaces the last row (deleted, and a new row takes its rowid),
// committed; then a transaction with nothing in it ends uncommitted. It takes back nothing that was
// committed before it: the record set on the old row writes nothing into the new one.
TEST_F(DatabaseTest, AnEmptyTransactionLeftUncommittedTakesBackNothingCommittedBeforeIt) {
    fillStreamTable();
    struct Writer {
        const char* who;
        std::function<void(const char*)> run;
    };
    const QList<Writer> writers{
        {"a QSqlQuery", [this](const char* text) { ASSERT_TRUE(QSqlQuery(db).exec(QString::fromUtf8(text))) << text; }},
        {"the engine's handle",
         [this](const char* text) { ASSERT_EQ(sqlite3_exec(database::handle(db), text, nullptr, nullptr, nullptr), SQLITE_OK) << text; }},
    };
    const QList<Ending> empties{
        {"BEGIN and ROLLBACK", [this] { sql("BEGIN"); }, [this] { sql("ROLLBACK"); }},
        {"BEGIN and ROLLBACK through prepared statements",
         [this] { ASSERT_TRUE(database::Statement(db, "BEGIN").exec()); },
         [this] { ASSERT_TRUE(database::Statement(db, "ROLLBACK").exec()); }},
        {"a Transaction left uncommitted", [this] { tx = std::make_unique<database::Transaction>(db); }, [this] { tx.reset(); }},
        {"nested Transactions left uncommitted",
         [this] {
             tx = std::make_unique<database::Transaction>(db);
             innerTx = std::make_unique<database::Transaction>(db);
         },
         [this] {
             innerTx.reset();
             tx.reset();
         }},
    };
    for (const Writer& w : writers)
        for (const Ending& e : empties)
            for (const Kind& kind : recordSetsOnTheLastRow())
                for (const bool removing : {false, true}) {
                    const std::string what =
                        std::string(w.who) + ", " + e.how + ", " + kind.what + (removing ? ", remove" : ", update");
                    Recordset rs = kind.open(db);
                    ASSERT_EQ(rs.value("k").toInt(), kStreamRows) << what;
                    w.run("DELETE FROM t WHERE k = 8000");
                    w.run("INSERT INTO t VALUES (9000, 'nuova')");
                    ASSERT_EQ(scalar("SELECT rowid FROM t WHERE k = 9000").toInt(), kStreamRows) << what;
                    e.begin();
                    e.end();
                    EXPECT_FALSE(changeCurrent(rs, removing, "s", "cambiata")) << what;
                    EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più")) << what;
                    EXPECT_EQ(scalar("SELECT k || s FROM t WHERE rowid = ?", {kStreamRows}).toString(), "9000nuova") << what;
                    ASSERT_NO_FATAL_FAILURE(putBackTheLastRow());
                }
}

// Inside a transaction the last row is replaced (deleted, and a new row takes its rowid) within a savepoint
// that is then rolled back to, which brings the row back; a record set reads it there; the transaction then
// ends uncommitted. The row stands as it was read: the record set changes it, a large selection shows it.
TEST_F(DatabaseTest, ARowBroughtBackByARollbackToBeforeItWasReadIsTheRowRead) {
    fillStreamTable();
    const QList<Ending> endings{
        {"ROLLBACK TO a savepoint, then ROLLBACK",
         [this] {
             sql("BEGIN");
             sql("SAVEPOINT sp");
             ASSERT_NO_FATAL_FAILURE(replaceTheLastRow());
             sql("ROLLBACK TO sp");
             sql("RELEASE sp");
         },
         [this] { sql("ROLLBACK"); }},
        {"nested Transactions left uncommitted",
         [this] {
             tx = std::make_unique<database::Transaction>(db);
             innerTx = std::make_unique<database::Transaction>(db);
             ASSERT_NO_FATAL_FAILURE(replaceTheLastRow());
             innerTx.reset();
         },
         [this] { tx.reset(); }},
        {"nested Transactions, the outer one left uncommitted after a change of its own",
         [this] {
             tx = std::make_unique<database::Transaction>(db);
             sql("UPDATE t SET s = 'altra' WHERE k = 1");
             innerTx = std::make_unique<database::Transaction>(db);
             ASSERT_NO_FATAL_FAILURE(replaceTheLastRow());
             innerTx.reset();
         },
         [this] { tx.reset(); }},
    };
    for (const Ending& e : endings)
        for (const Kind& kind : recordSetsOnTheLastRow())
            for (const bool removing : {false, true}) {
                const std::string what = std::string(e.how) + ", " + kind.what + (removing ? ", remove" : ", update");
                e.begin();
                ASSERT_EQ(scalar("SELECT k FROM t WHERE rowid = ?", {kStreamRows}).toInt(), kStreamRows) << what;
                Recordset rs = kind.open(db);
                ASSERT_EQ(rs.value("s").toString(), "riga 8000") << what;
                e.end();
                EXPECT_EQ(scalar("SELECT count(*) FROM t WHERE s = 'altra'").toInt(), 0) << what;
                ASSERT_NO_FATAL_FAILURE(changeTheLastRowAsRead(rs, kind, removing, what));
            }
}

namespace {

// How many random runs of each kind the log is held against the rows themselves.
constexpr unsigned kRandomRuns = 25;

// A transaction or savepoint open on the connection, as the random runs below keep them, innermost last.
struct Frame {
    enum Kind { Begin, Savepoint, Tx } kind;
    QString name;
    std::unique_ptr<database::Transaction> tx;
};

}  // namespace

// The log against the rows themselves. Random runs of rows added and deleted on this connection (through
// exec, a prepared statement, another driver, the engine's handle) and by another program, transactions and
// savepoints begun and ended every way, record sets opened on rows, moved, and changed. Every row carries a
// number given once (n), which stays on its rowid, so whether the row at a rowid is the row a record set read
// is known from the table itself: a change through the record set writes that row when it is, and nothing
// when it is not. Without a unique key a row whose values changed may be taken for a row gone; with one it
// is the row read, changed since. Savepoints are rolled back to through this layer, or (on a connection of
// its own, as the log then trusts less from there on) through any driver.
TEST_F(DatabaseTest, TheRowidLogAgreesWithTheRowsThemselvesThroughRandomRuns) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root.real(kDb).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 3000);
    // Nothing here needs the file on the disk at each commit.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString gone = QStringLiteral("il record non esiste più");
    const QStringList changed{QStringLiteral("il record è stato modificato dopo essere stato letto"),
                              QStringLiteral("il record è stato modificato da un altro programma dopo essere stato letto")};
    struct Held {
        Recordset rs;
        qint64 n;
        QString s;
    };
    struct Variant {
        bool keyed;          // a unique index on n
        bool anyDriver;      // transactions and savepoints steered through any driver
    };
    for (const Variant variant : {Variant{true, false}, Variant{false, false}, Variant{true, true}, Variant{false, true}}) {
        database::close(kDb);
        QString err;
        db = database::open(kDb, &err, false);
        ASSERT_TRUE(db.isOpen()) << err.toStdString();
        sql("PRAGMA synchronous = OFF");
        for (unsigned seed = 1; seed <= kRandomRuns; ++seed) {
            std::vector<Held> sets;
            std::vector<Frame> frames;
            sql("DROP TABLE IF EXISTS r");
            sql("CREATE TABLE r (n INTEGER, s TEXT)");
            if (variant.keyed)
                sql("CREATE UNIQUE INDEX r_primary ON r (n)");
            std::mt19937 rng(seed);
            const auto pick = [&](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(rng)); };
            QStringList trail;  // the last things done, shown when a check fails
            const auto note = [&](const QString& what) {
                trail << what;
                if (trail.size() > 60)
                    trail.removeFirst();
            };
            const auto where = [&] {
                return QStringLiteral("%1%2 %3:\n").arg(variant.keyed ? "keyed" : "plain", variant.anyDriver ? ", any driver" : "").arg(seed) +
                       trail.join('\n');
            };
            QHash<qint64, qint64> rowidOf;  // every row's rowid, by its number
            qint64 serial = 0;
            int edits = 0;
            // A statement on this connection, through one of the ways a caller may run one; one that steers a
            // transaction through this layer only, unless any driver may.
            const auto run = [&](const QString& text, const QVariantList& params, bool steering) {
                const int how = steering && !variant.anyDriver ? pick(2) : pick(4);
                note(QStringLiteral("%1 %2 %3").arg(QStringList{"exec", "statement", "QSqlQuery", "handle"}[how], text,
                                                   params.isEmpty() ? QString() : params.first().toString()));
                if (how == 0) {
                    QString why;
                    ASSERT_TRUE(database::exec(db, text, params, &why)) << why.toStdString() << "\n" << where().toStdString();
                } else if (how == 1) {
                    database::Statement st(db, text);
                    ASSERT_TRUE(st.exec(params)) << st.lastError().toStdString() << "\n" << where().toStdString();
                } else if (how == 2) {
                    QSqlQuery q(db);
                    ASSERT_TRUE(q.prepare(text));
                    database::bindAll(q, params);
                    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << where().toStdString();
                } else {
                    sqlite3* h = database::handle(db);
                    sqlite3_stmt* st = nullptr;
                    ASSERT_EQ(sqlite3_prepare_v2(h, text.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
                    for (int i = 0; i < params.size(); ++i)
                        if (params[i].typeId() == QMetaType::QString)
                            sqlite3_bind_text(st, i + 1, params[i].toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
                        else
                            sqlite3_bind_int64(st, i + 1, params[i].toLongLong());
                    const int rc = sqlite3_step(st);
                    sqlite3_finalize(st);
                    ASSERT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(h) << "\n" << where().toStdString();
                }
            };
            const auto numbers = [&] {
                QList<QVariantList> rows;
                EXPECT_TRUE(database::readRows(db, "SELECT n FROM r ORDER BY rowid", {}, &rows));
                return rows;
            };
            const auto add = [&](bool elsewhere) {
                const qint64 n = ++serial;
                const QString s = QStringLiteral("r%1").arg(n);
                if (elsewhere) {
                    note(QStringLiteral("other INSERT %1").arg(n));
                    const QByteArray text = QStringLiteral("INSERT INTO r VALUES (%1, '%2')").arg(n).arg(s).toUtf8();
                    ASSERT_EQ(sqlite3_exec(other, text.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
                } else {
                    ASSERT_NO_FATAL_FAILURE(run(QStringLiteral("INSERT INTO r VALUES (?, ?)"), {n, s}, false));
                }
                rowidOf.insert(n, scalar("SELECT rowid FROM r WHERE n = ?", {n}).toLongLong());
            };
            const auto removeRow = [&](bool elsewhere) {
                const QList<QVariantList> rows = numbers();
                if (rows.isEmpty())
                    return;
                // The last row most often: the next row added takes its rowid.
                const QString text = pick(3) ? QStringLiteral("DELETE FROM r WHERE rowid = (SELECT max(rowid) FROM r)")
                                             : QStringLiteral("DELETE FROM r WHERE n = %1").arg(rows[pick(int(rows.size()))][0].toLongLong());
                if (elsewhere) {
                    note("other " + text);
                    ASSERT_EQ(sqlite3_exec(other, text.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
                } else {
                    ASSERT_NO_FATAL_FAILURE(run(text, {}, false));
                }
            };
            int names = 0;
            const auto begin = [&] {
                const int how = frames.empty() ? pick(3) : 1 + pick(2);
                if (how == 0) {
                    ASSERT_NO_FATAL_FAILURE(run(QStringLiteral("BEGIN"), {}, true));
                    frames.push_back(Frame{Frame::Begin, {}, nullptr});
                } else if (how == 1) {
                    const QString name = QStringLiteral("sp%1").arg(++names);
                    ASSERT_NO_FATAL_FAILURE(run("SAVEPOINT " + name, {}, true));
                    frames.push_back(Frame{Frame::Savepoint, name, nullptr});
                } else {
                    note("Transaction");
                    frames.push_back(Frame{Frame::Tx, {}, std::make_unique<database::Transaction>(db)});
                }
            };
            // Ends the innermost frame, committing it or not.
            const auto end = [&](bool commit) {
                if (frames.empty())
                    return;
                Frame& f = frames.back();
                if (f.kind == Frame::Begin) {
                    ASSERT_NO_FATAL_FAILURE(run(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"), {}, true));
                } else if (f.kind == Frame::Savepoint) {
                    if (!commit) {
                        ASSERT_NO_FATAL_FAILURE(run("ROLLBACK TO " + f.name, {}, true));
                    }
                    ASSERT_NO_FATAL_FAILURE(run("RELEASE " + f.name, {}, true));
                } else {
                    note(commit ? "Transaction::commit" : "Transaction left uncommitted");
                    if (commit) {
                        QString why;
                        ASSERT_TRUE(f.tx->commit(&why)) << why.toStdString();
                    }
                    f.tx.reset();
                }
                frames.pop_back();
            };
            const auto open = [&] {
                const QList<QVariantList> rows = numbers();
                if (rows.isEmpty())
                    return;
                // The last row most often: its rowid is the one given out again.
                const qint64 n = rows[pick(2) ? rows.size() - 1 : pick(int(rows.size()))][0].toLongLong();
                const int kind = pick(3);
                note(QStringLiteral("open %1 on %2").arg(QStringList{"table", "selection", "selection from"}[kind]).arg(n));
                Recordset rs;
                if (kind == 0) {
                    rs = Recordset::table(db, "r");
                    ASSERT_TRUE(rs.findFirst("n = ?", {n})) << where().toStdString();
                } else if (kind == 1) {
                    rs = Recordset::query(db, "SELECT n, s FROM r WHERE n = ?", {n});
                } else {
                    rs = Recordset::query(db, "SELECT s AS s, n AS n FROM r WHERE n >= ? ORDER BY n", {n});
                }
                ASSERT_EQ(rs.value("n").toLongLong(), n) << where().toStdString();
                const QString s = rs.value("s").toString();
                sets.push_back(Held{std::move(rs), n, s});
                if (sets.size() > 6)
                    sets.erase(sets.begin());
            };
            const auto rowAt = [&](qint64 rowid, qint64* n, QString* s) {
                QVariantList row;
                EXPECT_TRUE(database::readRow(db, "SELECT n, s FROM r WHERE rowid = ?", {rowid}, &row));
                if (row.isEmpty())
                    return false;
                *n = row[0].toLongLong();
                *s = row[1].toString();
                return true;
            };
            const auto change = [&] {
                if (sets.empty())
                    return;
                const auto which = sets.begin() + pick(int(sets.size()));
                Held& h = *which;
                if (!h.rs.value("n").isValid()) {
                    sets.erase(which);
                    return;
                }
                ASSERT_EQ(h.rs.value("n").toLongLong(), h.n) << where().toStdString();
                const qint64 rowid = rowidOf.value(h.n);
                qint64 n = 0, n2 = 0;
                QString s, s2;
                const bool there = rowAt(rowid, &n, &s);
                const bool same = there && n == h.n;
                const bool removing = pick(4) == 0;
                const QByteArray text = QStringLiteral("e%1").arg(++edits).toUtf8();
                note(QStringLiteral("%1 %2 (%3)").arg(removing ? "remove" : "update").arg(h.n).arg(same ? "same" : "gone"));
                const bool ok = changeCurrent(h.rs, removing, "s", text.constData());
                const QString error = h.rs.lastError();
                const bool after = rowAt(rowid, &n2, &s2);
                const std::string at = where().toStdString() + "\n" + error.toStdString();
                if (!same) {
                    EXPECT_FALSE(ok) << at;
                    EXPECT_EQ(error, gone) << at;
                    EXPECT_EQ(after, there) << at;
                    EXPECT_EQ(n2, n) << at;
                    EXPECT_EQ(s2, s) << at;
                    sets.erase(which);
                    return;
                }
                if (!ok) {
                    // Only a row whose values changed since it was read may be refused.
                    EXPECT_NE(s, h.s) << at;
                    EXPECT_TRUE(changed.contains(error) || (!variant.keyed && error == gone)) << at;
                    EXPECT_TRUE(after && n2 == n && s2 == s) << at;
                    if (error == gone) {
                        sets.erase(which);
                        return;
                    }
                    EXPECT_EQ(h.rs.value("s").toString(), s) << at;  // shown as it is now
                    h.s = s;
                    return;
                }
                if (removing) {
                    EXPECT_FALSE(after) << at;
                    sets.erase(which);
                    return;
                }
                EXPECT_TRUE(after && n2 == h.n && s2 == QString::fromUtf8(text)) << at;
                EXPECT_EQ(h.rs.value("s").toString(), QString::fromUtf8(text)) << at;
                h.s = QString::fromUtf8(text);
            };
            const auto move = [&] {
                if (sets.empty())
                    return;
                const auto which = sets.begin() + pick(int(sets.size()));
                Held& h = *which;
                const int how = pick(4);
                note(QStringLiteral("move %1 from %2").arg(QStringList{"next", "previous", "first", "last"}[how]).arg(h.n));
                if (how == 0)
                    h.rs.moveNext();
                else if (how == 1)
                    h.rs.movePrevious();
                else if (how == 2)
                    h.rs.moveFirst();
                else
                    h.rs.moveLast();
                if (!h.rs.value("n").isValid() || !rowidOf.contains(h.rs.value("n").toLongLong())) {
                    sets.erase(which);
                    return;
                }
                h.n = h.rs.value("n").toLongLong();
                h.s = h.rs.value("s").toString();
            };

            for (int i = 0; i < 6; ++i)
                ASSERT_NO_FATAL_FAILURE(add(false));
            for (int step = 0; step < 300 && !HasFailure(); ++step) {
                const bool tx = std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return f.kind == Frame::Tx; });
                switch (pick(20)) {
                case 0: case 1: case 2:
                    ASSERT_NO_FATAL_FAILURE(add(false));
                    break;
                case 3: case 4:
                    ASSERT_NO_FATAL_FAILURE(removeRow(false));
                    break;
                case 5:
                    // Another program writes while this one holds no transaction.
                    if (frames.empty()) {
                        ASSERT_NO_FATAL_FAILURE(pick(2) ? add(true) : removeRow(true));
                    }
                    break;
                case 6: case 7:
                    if (frames.size() < 4) {
                        ASSERT_NO_FATAL_FAILURE(begin());
                    }
                    break;
                case 8:
                    ASSERT_NO_FATAL_FAILURE(end(true));
                    break;
                case 9:
                    ASSERT_NO_FATAL_FAILURE(end(false));
                    break;
                case 10:
                    if (!frames.empty() && frames.back().kind == Frame::Savepoint) {
                        ASSERT_NO_FATAL_FAILURE(run("ROLLBACK TO " + frames.back().name, {}, true));
                    }
                    break;
                case 11:
                    if (!frames.empty() && !tx) {
                        ASSERT_NO_FATAL_FAILURE(run(QStringLiteral("ROLLBACK"), {}, true));
                        frames.clear();
                    }
                    break;
                case 12: case 13: case 14:
                    ASSERT_NO_FATAL_FAILURE(open());
                    break;
                case 15:
                    ASSERT_NO_FATAL_FAILURE(move());
                    break;
                default:
                    ASSERT_NO_FATAL_FAILURE(change());
                    break;
                }
            }
            while (!frames.empty())
                ASSERT_NO_FATAL_FAILURE(end(false));
            if (HasFailure())
                return;
        }
    }
    sqlite3_close(other);
}

// A record set shows what the engine made of a write: a column generated from the one written shows its new
// value, a trigger's change to the row shows, a write a trigger ignores is taken as made (the row shown as the
// table holds it) rather than as a row gone, an addition a trigger ignores adds no row to a selection, and a
// removal a trigger ignores leaves the record set on the row, which a selection keeps.
TEST_F(DatabaseTest, AChangeShowsWhatTheEngineMadeOfIt) {
    const auto make = [this] {
        sql("DROP TABLE IF EXISTS g");
        sql("CREATE TABLE g (a INTEGER, doppio INTEGER GENERATED ALWAYS AS (a * 2) VIRTUAL, b TEXT, quando TEXT)");
        sql("INSERT INTO g (a, b) VALUES (1, 'uno'), (2, 'due')");
        sql("CREATE TRIGGER g_quando AFTER UPDATE OF b ON g BEGIN UPDATE g SET quando = 'oggi' WHERE rowid = new.rowid; END");
        sql("CREATE TRIGGER g_fermo BEFORE UPDATE ON g WHEN new.b = 'vietato' BEGIN SELECT RAISE(IGNORE); END");
        sql("CREATE TRIGGER g_tiene BEFORE DELETE ON g WHEN old.a = 2 BEGIN SELECT RAISE(IGNORE); END");
        sql("CREATE TRIGGER g_no BEFORE INSERT ON g WHEN new.b = 'no' BEGIN SELECT RAISE(IGNORE); END");
    };
    const auto rows = [this] { return scalar("SELECT group_concat(a || doppio || b || ifnull(quando, '-'), ' ') FROM g").toString(); };
    const QList<std::pair<const char*, std::function<Recordset()>>> kinds{
        {"table",
         [this] {
             Recordset rs = Recordset::table(db, "g");
             EXPECT_EQ(rs.fieldNames(), QStringList({"a", "doppio", "b", "quando"}));
             return rs;
         }},
        {"held selection", [this] { return Recordset::query(db, "SELECT a, doppio, b, quando FROM g ORDER BY a"); }},
    };
    for (const auto& [kind, open] : kinds) {
        make();
        ASSERT_EQ(rows(), "12uno- 24due-") << kind;
        Recordset rs = open();
        ASSERT_EQ(rs.value("b").toString(), "uno") << kind;
        EXPECT_EQ(rs.value("doppio").toInt(), 2) << kind;
        ASSERT_TRUE(rs.edit());
        rs.setValue("a", 5);
        ASSERT_TRUE(rs.update()) << kind << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rs.value("doppio").toInt(), 10) << kind;
        ASSERT_TRUE(changeCurrent(rs, false, "b", "cinque")) << kind << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rs.value("quando").toString(), "oggi") << kind;
        ASSERT_TRUE(changeCurrent(rs, false, "b", "vietato")) << kind << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rs.value("b").toString(), "cinque") << kind;
        ASSERT_TRUE(changeCurrent(rs, false, "b", "ancora")) << kind << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rows(), "510ancoraoggi 24due-") << kind;
        rs.moveNext();
        ASSERT_EQ(rs.value("b").toString(), "due") << kind;
        EXPECT_TRUE(rs.remove()) << kind << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rows(), "510ancoraoggi 24due-") << kind;
        EXPECT_EQ(rs.value("b").toString(), "due") << kind;  // still on the row the trigger kept
        rs.addNew();
        rs.setValue("a", 7);
        rs.setValue("b", "no");
        EXPECT_TRUE(rs.update()) << kind << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rs.recordCount(), 2) << kind;
        EXPECT_EQ(rows(), "510ancoraoggi 24due-") << kind;
        // A trigger that changes the row it keeps: the record set shows the row as it now is, where it was.
        sql("CREATE TRIGGER g_segna BEFORE DELETE ON g WHEN old.a = 5 BEGIN "
            "UPDATE g SET quando = 'tenuto' WHERE rowid = old.rowid; SELECT RAISE(IGNORE); END");
        rs.moveFirst();
        ASSERT_EQ(rs.value("a").toInt(), 5) << kind;
        EXPECT_TRUE(rs.remove()) << kind << ": " << rs.lastError().toStdString();
        EXPECT_EQ(rs.value("quando").toString(), "tenuto") << kind;
        EXPECT_EQ(rows(), "510ancoratenuto 24due-") << kind;
        EXPECT_EQ(rs.recordCount(), 2) << kind;
        rs.moveNext();
        EXPECT_EQ(rs.value("a").toInt(), 2) << kind;
        rs.moveNext();
        EXPECT_TRUE(rs.eof()) << kind;
        // A removal the engine made takes the row away, in the table and in the record set.
        rs.moveFirst();
        sql("DROP TRIGGER g_segna");
        EXPECT_TRUE(rs.remove()) << kind << ": " << rs.lastError().toStdString();
        EXPECT_FALSE(rs.value("a").isValid()) << kind;
        EXPECT_EQ(rows(), "24due-") << kind;
        EXPECT_EQ(rs.recordCount(), 1) << kind;
    }
}

// A savepoint's name says nothing of who began it: the engine rolls back to (or releases) the innermost
// savepoint of that name, also one another driver on the connection began, and releasing or rolling back to
// a savepoint takes those begun inside it along. Inside a transaction the last row is replaced (deleted, and
// a new row takes its rowid) and record sets read it (before or after); a ROLLBACK TO through this layer then
// reaches a savepoint other than the one this layer began under that name. The record sets on the last row
// change nothing, whatever stands at its rowid now; a record set on a row nobody touched still changes it.
// Each sequence runs on a connection of its own, since what another driver did stays in its log.
TEST_F(DatabaseTest, ARollbackToASavepointOfANameAnotherDriverUsedReachesNoRowNeverRead) {
    fillStreamTable();
    struct Driver {
        const char* who;
        std::function<void(const QString&)> run;
    };
    const QList<Driver> drivers{
        {"a QSqlQuery", [this](const QString& text) { ASSERT_TRUE(QSqlQuery(db).exec(text)) << text.toStdString(); }},
        {"the engine's handle",
         [this](const QString& text) {
             ASSERT_EQ(sqlite3_exec(database::handle(db), text.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
                 << text.toStdString();
         }},
    };
    // Steps: "= text" runs through this layer, "! text" through the other driver, "replace" replaces the last
    // row through this layer, "read" opens the record sets.
    struct Sequence {
        const char* what;
        QStringList steps;
        const char* lastRow;  // what the last rowid holds afterwards
    };
    const QList<Sequence> sequences{
        {"another driver begins a savepoint of our name after the row was replaced",
         {"= SAVEPOINT s", "read", "replace", "! SAVEPOINT s", "= ROLLBACK TO s"}, "9000nuova"},
        {"another driver releases the inner of two savepoints of one name",
         {"= SAVEPOINT s", "replace", "read", "= SAVEPOINT s", "! RELEASE s", "= ROLLBACK TO s"}, "8000riga 8000"},
        {"another driver releases a savepoint of its own around ours",
         {"= SAVEPOINT s", "replace", "read", "! SAVEPOINT x", "= SAVEPOINT s", "! RELEASE x", "= ROLLBACK TO s"},
         "8000riga 8000"},
        {"another driver rolls back to the savepoint around ours",
         {"= BEGIN", "= SAVEPOINT s", "replace", "read", "= SAVEPOINT t", "! ROLLBACK TO s"}, "8000riga 8000"},
        {"this layer alone, the inner of two savepoints of one name released",
         {"= SAVEPOINT s", "replace", "read", "= SAVEPOINT S", "= RELEASE s", "= ROLLBACK TO s"}, "8000riga 8000"},
    };
    const QString lastRow = QStringLiteral("SELECT k || s FROM t WHERE rowid = ?");
    for (const Sequence& seq : sequences)
        for (const Driver& driver : drivers)
            for (const Kind& kind : recordSetsOnTheLastRow())
                for (const bool removing : {false, true}) {
                    if (&driver != &drivers.front() && !seq.steps.join('\n').contains("\n!"))
                        continue;  // nothing runs through the other driver
                    const std::string what = std::string(seq.what) + ", " + driver.who + ", " + kind.what +
                                             (removing ? ", remove" : ", update");
                    database::close(kDb);
                    QString err;
                    db = database::open(kDb, &err, false);
                    ASSERT_TRUE(db.isOpen()) << err.toStdString();
                    Recordset rs, untouched;
                    for (const QString& step : seq.steps) {
                        if (step == "read") {
                            rs = kind.open(db);
                            untouched = Recordset::table(db, "t");
                            ASSERT_EQ(untouched.value("k").toInt(), 1) << what;
                        } else if (step == "replace") {
                            ASSERT_NO_FATAL_FAILURE(replaceTheLastRow()) << what;
                        } else if (step.startsWith('=')) {
                            ASSERT_NO_FATAL_FAILURE(sql(step.mid(2))) << what;
                        } else {
                            ASSERT_NO_FATAL_FAILURE(driver.run(step.mid(2))) << what;
                        }
                    }
                    const QString before = scalar(lastRow, {kStreamRows}).toString();
                    ASSERT_EQ(before, QString::fromUtf8(seq.lastRow)) << what;
                    EXPECT_FALSE(changeCurrent(rs, removing, "s", "cambiata")) << what;
                    EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più")) << what;
                    EXPECT_EQ(scalar(lastRow, {kStreamRows}).toString(), before) << what;
                    ASSERT_TRUE(changeCurrent(untouched, removing, "s", "cambiata")) << what << ": " << untouched.lastError().toStdString();
                    EXPECT_EQ(scalar("SELECT group_concat(s) FROM t WHERE k = 1").toString(), removing ? QString() : "cambiata") << what;
                    sql("ROLLBACK");
                    ASSERT_EQ(scalar(lastRow, {kStreamRows}).toString(), "8000riga 8000") << what;
                }
}

// Another program deletes the row a record set stands on and adds one that takes its rowid, with the same
// Null where the table has a unique key (which holds any number of Nulls): nothing tells that it is the row
// read, so the row read is gone, now and at the next try; a large selection shows it as deleted.
TEST_F(DatabaseTest, ARowAnotherProgramReplacedIsGoneThoughItsUniqueKeyWasNull) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root.real(kDb).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    constexpr int kRows = 6000;  // more than a selection holds as read
    const QList<std::pair<const char*, const char*>> keys{
        {"a unique key", "CREATE UNIQUE INDEX art_primary ON art (codart)"},
        {"no index", nullptr},
    };
    const auto last = [](Recordset rs) {
        rs.moveLast();
        return rs;
    };
    const QList<Kind> kinds{
        {"table", [last](QSqlDatabase d) { return last(Recordset::table(d, "art")); }, false},
        {"held selection", [](QSqlDatabase d) { return Recordset::query(d, "SELECT codart, desart FROM art WHERE desart = 'ultimo'"); },
         false},
        {"large selection", [last](QSqlDatabase d) { return last(Recordset::query(d, "SELECT codart, desart FROM art ORDER BY rowid")); },
         true},
    };
    const QString rows = QStringLiteral("SELECT count(*) || ' ' || group_concat(ifnull(codart, '-') || desart) FROM art WHERE rowid >= ?");
    for (const auto& [key, index] : keys)
        for (const Kind& kind : kinds)
            for (const bool removing : {false, true}) {
                const std::string what = std::string(key) + ", " + kind.what + (removing ? ", remove" : ", update");
                sql("DROP TABLE IF EXISTS art");
                sql("CREATE TABLE art (codart INTEGER, desart TEXT)");
                if (index)
                    sql(index);
                {
                    database::Statement ins(db, "INSERT INTO art VALUES (?, ?)");
                    database::Transaction tx(db);
                    for (int i = 1; i < kRows; ++i)
                        ASSERT_TRUE(ins.exec({i, QStringLiteral("art %1").arg(i)}));
                    ASSERT_TRUE(ins.exec({QVariant(), "ultimo"}));
                    ASSERT_TRUE(tx.commit());
                }
                Recordset rs = kind.open(db);
                ASSERT_EQ(rs.value("desart").toString(), "ultimo") << what;
                ASSERT_TRUE(rs.value("codart").isNull()) << what;
                ASSERT_EQ(sqlite3_exec(other, "DELETE FROM art WHERE desart = 'ultimo'; INSERT INTO art VALUES (NULL, 'altro')",
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK)
                    << what;
                ASSERT_EQ(scalar(rows, {kRows - 1}).toString(), QStringLiteral("2 5999art 5999,-altro")) << what;
                // The second try finds the row gone again (a table record set stands on no row any more).
                for (const char* attempt : {"first", "second"}) {
                    EXPECT_FALSE(changeCurrent(rs, removing, "desart", "cambiata")) << what << ", " << attempt;
                    if (attempt == std::string("first")) {
                        EXPECT_EQ(rs.lastError(), QStringLiteral("il record non esiste più")) << what;
                    }
                    EXPECT_EQ(scalar(rows, {kRows - 1}).toString(), QStringLiteral("2 5999art 5999,-altro")) << what << ", " << attempt;
                    if (kind.large) {
                        EXPECT_FALSE(rs.value("desart").isValid()) << what << ", " << attempt;
                        EXPECT_FALSE(rs.valueAt(kRows - 1, 1).isValid()) << what << ", " << attempt;
                        EXPECT_EQ(rs.valueAt(kRows - 2, 1).toString(), "art 5999") << what << ", " << attempt;
                        EXPECT_FALSE(rs.findFirst("desart = ?", {"altro"})) << what << ", " << attempt;
                        ASSERT_TRUE(rs.moveTo(kRows - 1)) << what;
                    }
                }
            }
    sqlite3_close(other);
}

// lastError() says why the last call failed: a call that succeeds after a refusal leaves it empty, whatever
// the call. A record set that is not open keeps saying why while it is not.
TEST_F(DatabaseTest, LastErrorSaysWhyTheLastCallFailedAndNothingAfterOneThatSucceeded) {
    sql("CREATE TABLE art (codart INTEGER, desart TEXT)");
    sql("CREATE UNIQUE INDEX art_primary ON art (codart)");
    const auto fill = [this] {
        sql("DELETE FROM art");
        sql("INSERT INTO art VALUES (1, 'uno'), (2, 'due'), (3, 'tre')");
    };
    fill();
    const QList<std::pair<const char*, std::function<Recordset()>>> kinds{
        {"table",
         [this] {
             Recordset rs = Recordset::table(db, "art");
             EXPECT_TRUE(rs.setIndex("primary"));
             return rs;
         }},
        {"selection", [this] { return Recordset::query(db, "SELECT codart, desart FROM art ORDER BY codart"); }},
    };
    const QString taken = QStringLiteral("il dato è già presente nell'archivio");
    for (const auto& [kind, open] : kinds) {
        // The engine refuses a key the table holds already; the same change with another key is saved.
        for (const bool adding : {false, true}) {
            const std::string what = std::string(kind) + (adding ? ", adding" : ", editing");
            Recordset rs = open();
            if (adding)
                rs.addNew();
            else
                ASSERT_TRUE(rs.edit()) << what;
            rs.setValue("codart", 2);
            rs.setValue("desart", "nuovo");
            EXPECT_FALSE(rs.update()) << what;
            EXPECT_TRUE(rs.lastError().startsWith(taken)) << what << ": " << rs.lastError().toStdString();
            rs.setValue("codart", 7);
            ASSERT_TRUE(rs.update()) << what << ": " << rs.lastError().toStdString();
            EXPECT_EQ(rs.lastError(), QString()) << what;
            EXPECT_EQ(scalar("SELECT desart FROM art WHERE codart = 7").toString(), "nuovo") << what;
            fill();
        }
    }
    // Every other call that succeeds, right after a refusal (an update with nothing to save).
    struct Call {
        const char* what;
        std::function<void(Recordset&)> before;  // where the call starts from
        std::function<bool(Recordset&)> call;
    };
    const auto none = [](Recordset&) {};
    const auto onSecond = [](Recordset& rs) {
        rs.moveFirst();
        rs.moveNext();
    };
    const QList<Call> calls{
        {"edit", onSecond, [](Recordset& rs) { return rs.edit(); }},
        {"addNew", none, [](Recordset& rs) { return (rs.addNew(), true); }},
        {"cancelUpdate", none, [](Recordset& rs) { return (rs.cancelUpdate(), true); }},
        {"remove", onSecond, [](Recordset& rs) { return rs.remove(); }},
        {"moveFirst", onSecond, [](Recordset& rs) { return (rs.moveFirst(), rs.value("codart").toInt() == 1); }},
        {"moveLast", none, [](Recordset& rs) { return (rs.moveLast(), rs.value("codart").toInt() == 3); }},
        {"moveNext", none, [](Recordset& rs) { return (rs.moveNext(), rs.value("codart").toInt() == 2); }},
        {"movePrevious", onSecond, [](Recordset& rs) { return (rs.movePrevious(), rs.value("codart").toInt() == 1); }},
        {"findFirst", none, [](Recordset& rs) { return rs.findFirst("codart = ?", {2}); }},
        {"findFirst by a test", none,
         [](Recordset& rs) { return rs.findFirst([](const Recordset& r) { return r.value("codart").toInt() == 3; }); }},
        {"requery", onSecond, [](Recordset& rs) { return rs.requery(); }},
    };
    for (const auto& [kind, open] : kinds)
        for (const Call& c : calls) {
            const std::string what = std::string(kind) + ", " + c.what;
            Recordset rs = open();
            c.before(rs);
            EXPECT_FALSE(rs.update()) << what;
            EXPECT_EQ(rs.lastError(), QStringLiteral("nessun record nuovo o in modifica da salvare")) << what;
            EXPECT_TRUE(c.call(rs)) << what << ": " << rs.lastError().toStdString();
            EXPECT_EQ(rs.lastError(), QString()) << what;
            fill();
        }
    // The same for the calls only one kind has.
    Recordset table = Recordset::table(db, "art");
    EXPECT_FALSE(table.seek(1));
    EXPECT_EQ(table.lastError(), QStringLiteral("nessun indice scelto per la ricerca"));
    ASSERT_TRUE(table.setIndex("primary"));
    EXPECT_EQ(table.lastError(), QString());
    EXPECT_FALSE(table.setIndex("nessuno"));
    EXPECT_FALSE(table.lastError().isEmpty());
    EXPECT_TRUE(table.seek(2));
    EXPECT_EQ(table.lastError(), QString());
    Recordset selection = Recordset::query(db, "SELECT codart, desart FROM art ORDER BY codart");
    EXPECT_FALSE(selection.moveTo(7));
    EXPECT_EQ(selection.lastError(), QStringLiteral("riga inesistente: 7"));
    EXPECT_TRUE(selection.moveTo(2));
    EXPECT_EQ(selection.lastError(), QString());

    // Not open: the reason stays while nothing else failed since.
    Recordset missing = Recordset::table(db, "nessuna");
    missing.moveNext();
    EXPECT_EQ(missing.lastError(), QStringLiteral("tabella inesistente: nessuna"));
    Recordset wrong = Recordset::query(db, "SELECT nessuno FROM art");
    EXPECT_FALSE(wrong.isOpen());
    const QString why = wrong.lastError();
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(wrong.update());
    EXPECT_EQ(wrong.lastError(), QStringLiteral("nessun record nuovo o in modifica da salvare"));
    wrong.moveFirst();
    EXPECT_EQ(wrong.lastError(), why);
}
