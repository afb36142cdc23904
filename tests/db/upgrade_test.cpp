/*
 * Tests db::upgradeList and db::inserisco_nuovi_campi, which brings an older database up to the
 * current schema: it creates missing tables with their index, adds missing fields with the listed
 * type and size, and returns the statements it ran. Each scenario starts from the full schema
 * through olderDatabase and removes pieces, so r.executed must list exactly what had to be
 * restored. The tests also require that a second run changes nothing, that failures stop with the
 * statement and reason, and that a database with 100000 articles needs no statement.
 */
#include "db/upgrade.h"

#include "db/schema.h"
#include "platform/database.h"
#include "support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kDati = QStringLiteral("c:\\sorvel\\dati.db");

// A database as an older program left it: the new schema changed by the given statements. The
// promotion lines table is there as well, so only the changes show up in the upgrade.
QSqlDatabase olderDatabase(TestRoot& root, const QStringList& changes) {
    // makeDataFolder gives the current schema; the changes then strip it back.
    root.makeDataFolder();
    QSqlDatabase d = database::open(kDati);
    // With IF NOT EXISTS the locmo statement does nothing when the table is already there; the
    // given changes run after it, in order.
    QStringList all{"CREATE TABLE IF NOT EXISTS locmo (desa100 TEXT)"};
    all << changes;
    for (const QString& s : all) {
        QString err;
        // EXPECT rather than ASSERT, so a failing statement is reported with its SQL error and the
        // remaining ones still run.
        EXPECT_TRUE(database::exec(d, s, {}, &err)) << s.toStdString() << ": " << err.toStdString();
    }
    return d;
}

QString typeOf(QSqlDatabase d, const QString& table, const QString& field) {
    QSqlQuery q = database::select(d, "SELECT type FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", {table, field});
    return q.next() ? q.value(0).toString() : QString();
}

}  // namespace

TEST(Upgrade, ListHoldsTheEntriesInOrder) {
    // 32 entries; index 19 to 30 are posiz1 to posiz12, and the last, dec, has an empty size, so
    // no size follows its type.
    const auto& list = db::upgradeList();
    ASSERT_EQ(list.size(), 32);
    EXPECT_EQ(list[2].table, "unita");
    EXPECT_EQ(list[2].size, "(2)");
    EXPECT_EQ(list[11].field, "Impon");
    EXPECT_EQ(list[19].field, "posiz1");
    EXPECT_EQ(list[30].field, "posiz12");
    EXPECT_EQ(list[31].field, "dec");
    EXPECT_EQ(list[31].type, "int");
    EXPECT_TRUE(list[31].size.isEmpty());
}

TEST(Upgrade, OlderDatabaseGainsMissingTablesAndFieldsThenNothingMore) {
    TestRoot root;
    // Impon is dropped and re-added as IMPON, so only its case differs; the expected statements
    // contain no Impon, which means the upgrade must not add it again.
    QSqlDatabase d = olderDatabase(root, {
        "DROP TABLE unita",
        "ALTER TABLE testa DROP COLUMN ordine_tipo",
        "ALTER TABLE testa DROP COLUMN Impon",
        "ALTER TABLE testa ADD COLUMN IMPON REAL",
        "ALTER TABLE articolo DROP COLUMN przoff",
        "ALTER TABLE articolo DROP COLUMN data1",
        "ALTER TABLE articolo DROP COLUMN data2",
    });
    database::closeAll();

    // Closed first so the upgrade opens the file itself; the check below then sees that it closed
    // it.
    const db::UpgradeResult r = db::inserisco_nuovi_campi(kDati);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // A missing table is created with its first field and an index on it, then its other fields
    // are added one at a time; the trailing space in the create statement is part of the expected
    // text.
    EXPECT_EQ(r.executed, (QStringList{
                              "create table [unita] ([codice] text(2)) ",
                              "CREATE INDEX IF NOT EXISTS unita_codice ON [unita] ([codice])",
                              "alter table unita add [descrizione] text(20)",
                              "alter table testa add [ordine_tipo] text(15)",
                              "alter table articolo add [przoff] single",
                              "alter table articolo add [data1] date",
                              "alter table articolo add [data2] date",
                          }));
    EXPECT_FALSE(database::isOpen(kDati));  // it closes what it opened

    d = database::open(kDati);
    EXPECT_EQ(database::columnNames(d, "unita"), (QStringList{"codice", "descrizione"}));
    EXPECT_EQ(typeOf(d, "unita", "codice"), "text(2)");
    EXPECT_EQ(typeOf(d, "testa", "ordine_tipo"), "text(15)");
    EXPECT_EQ(typeOf(d, "articolo", "data1"), "date");
    // Fields added by the upgrade come last, in list order.
    EXPECT_EQ(database::columnNames(d, "articolo").mid(database::columnNames(d, "articolo").size() - 3),
              (QStringList{"przoff", "data1", "data2"}));
    // Readers seek units by code, so the created table has that index.
    ASSERT_TRUE(database::exec(d, "INSERT INTO unita VALUES ('CT', 'Cartoni')"));
    Recordset u = Recordset::table(d, "unita");
    ASSERT_TRUE(u.setIndex("codice"));
    EXPECT_TRUE(u.seek(QStringLiteral("CT")));

    // A second start changes nothing, and leaves a connection it found open as it was.
    const db::UpgradeResult again = db::inserisco_nuovi_campi(kDati);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.executed.isEmpty()) << again.executed.join('\n').toStdString();
    EXPECT_TRUE(database::isOpen(kDati));
}

TEST(Upgrade, NewDatabaseNeedsOnlyTheTablesOfOtherWindows) {
    TestRoot root;
    // No changes: the schema from makeDataFolder already has every listed table and field, so
    // nothing runs.
    olderDatabase(root, {});
    const db::UpgradeResult r = db::inserisco_nuovi_campi(kDati);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.executed.isEmpty()) << r.executed.join('\n').toStdString();
}

TEST(Upgrade, FailuresStopWithTheStatementAndReason) {
    TestRoot root;
    // A view takes the name gruppi, so creating the table fails; dropping clienti.dec leaves a
    // later step with something to add.
    olderDatabase(root, {"DROP TABLE gruppi", "CREATE VIEW gruppi AS SELECT 1 AS codice",
                         "ALTER TABLE clienti DROP COLUMN dec"});
    const db::UpgradeResult r = db::inserisco_nuovi_campi(kDati);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("create table [gruppi] ([ricarica] single) ")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("gruppi")) << r.error.toStdString();
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Impossibile creare la tabella gruppi: "))) << r.error.toStdString();
    EXPECT_TRUE(r.executed.isEmpty());  // stopped in pass 1: clienti.dec was not added
    QSqlDatabase d = database::open(kDati);
    // dec is still absent, showing that nothing after the failure ran.
    EXPECT_FALSE(database::columnNames(d, "clienti").contains("dec"));

    database::closeAll();
    // With the file removed, the upgrade reports "il file non esiste" and must not create it.
    QFile::remove(root.real(kDati));
    const db::UpgradeResult missing = db::inserisco_nuovi_campi(kDati);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("Impossibile aprire il database c:\\sorvel\\dati.db: il file non esiste"));
    EXPECT_FALSE(QFile::exists(root.real(kDati)));
}

TEST(Upgrade, LargeDatabaseIsOnlyRead) {
    TestRoot root;
    QSqlDatabase d = olderDatabase(root, {});
    {
        database::Transaction tx(d);
        QSqlQuery art(d), ean(d);
        ASSERT_TRUE(art.prepare("INSERT INTO articolo (codart, desart, przart, ea1art) VALUES (?, ?, ?, ?)"));
        ASSERT_TRUE(ean.prepare("INSERT INTO codean (eanare, codare) VALUES (?, ?)"));
        // Each article gets an EAN of "800" plus i padded to ten digits, for example
        // "8000000000042" for i = 42, and codean links it to code 100000000 + i, all in one
        // transaction.
        for (int i = 0; i < 100000; ++i) {
            const QString e = QStringLiteral("800%1").arg(i, 10, 10, QLatin1Char('0'));
            art.addBindValue(100000000 + i);
            art.addBindValue(QStringLiteral("ARTICOLO NUMERO %1").arg(i));
            art.addBindValue(1.5 + i % 100);
            art.addBindValue(e);
            ASSERT_TRUE(art.exec());
            ean.addBindValue(e);
            ean.addBindValue(100000000 + i);
            ASSERT_TRUE(ean.exec());
        }
        ASSERT_TRUE(tx.commit());
    }
    database::closeAll();

    // A current database, whatever its size, makes the upgrade run no statement.
    const db::UpgradeResult r = db::inserisco_nuovi_campi(kDati);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.executed.isEmpty());
}
