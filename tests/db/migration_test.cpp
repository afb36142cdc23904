/*
 * Tests the database schema and its upgrades on sqlite files under a test root. Fresh data and
 * inventory files reach kSchemaVersion with every table. A first-version file (its tables only,
 * user_version 0) gains the later tables and columns with its rows kept. A newer-version file is
 * refused, a second start changes nothing, and a migration denied half-way leaves the file as it
 * was. Byte equality is checked with SHA-256 digests, each taken after database::closeAll.
 */
#include "db/schema.h"
#include "db/upgrade.h"

#include "app/modulo1.h"
#include "app/startup.h"
#include "platform/database.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// This is the program's own path form; the tests reach the file on disk through root.real.
const QString kDati = QStringLiteral("c:\\sorvel\\dati.db");

// An unreadable file gives an empty digest, so two missing files compare equal.
QByteArray digest(const QString& real) {
    QFile f(real);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Column names are compared lower-cased because the stored case varies, as in "Colli" and
// "Desart".
QStringList lower(const QStringList& in) {
    QStringList out;
    for (const QString& s : in)
        out << s.toLower();
    return out;
}

int pragma(QSqlDatabase d, const char* name) {
    QSqlQuery q = database::select(d, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
    return q.next() ? q.value(0).toInt() : -1;
}

// A file as the first program left it: its tables only, user_version 0, with rows in them.
void firstVersionFile(TestRoot& root) {
    // The folder is made by hand because the file is built before makeDataFolder, which later
    // brings it up to date.
    QDir().mkpath(root.real(QStringLiteral("c:\\sorvel")));
    QSqlDatabase d = database::open(kDati, nullptr, false);
    ASSERT_TRUE(d.isOpen());
    const QStringList statements{
        "CREATE TABLE clienti (codcliente INTEGER, dsccliente TEXT(35), codfat TEXT(10))",
        "CREATE UNIQUE INDEX clienti_primary ON clienti (codcliente)",
        "CREATE TABLE articolo (codart INTEGER, desart TEXT(30), przart REAL, data1 TEXT, Colli REAL)",
        "CREATE UNIQUE INDEX articolo_primary ON articolo (codart)",
        "CREATE TABLE codean (eanare TEXT(13), codare INTEGER)",
        "CREATE TABLE testa (Anno INTEGER, Numero INTEGER, DataOr TEXT, fl3ts TEXT(1))",
        "CREATE TABLE movimenti (bannoc INTEGER, bnumer INTEGER, bns INTEGER, note TEXT(255))",
        // An earlier upgrade made the promotion lines with its one field.
        "CREATE TABLE [locmo] ([desa100] text(100))",
        "INSERT INTO clienti VALUES (1, 'Negozio', '0042')",
        "INSERT INTO articolo VALUES (123456789, 'PASTA', 1.25, '2026-12-12', NULL)",
        "INSERT INTO codean VALUES ('8001234567890', 123456789)",
        "INSERT INTO testa VALUES (2026, 7, '2026-12-12', 'I')",
        "INSERT INTO movimenti VALUES (2026, 7, 1, '')",
        "INSERT INTO locmo VALUES ('DESCRIZIONE LUNGA')",
    };
    for (const QString& s : statements) {
        QString err;
        ASSERT_TRUE(database::exec(d, s, {}, &err)) << s.toStdString() << ": " << err.toStdString();
    }
    // Connections are closed so the start that follows opens the old-layout file anew.
    database::closeAll();
}

}  // namespace

TEST(Schema, EveryTableOfTheProgramWithItsNamedIndexes) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase d = database::open(kDati);
    EXPECT_EQ(db::schemaVersion(d), db::kSchemaVersion);

    const QStringList locmo{"bnumer", "bannoc", "bdator", "bns", "articoli", "codafo", "eanrig", "descrizione",
                            "desa100", "imballo", "unitam", "iva", "costof", "przpub", "przpro", "marg", "ric",
                            "taglia", "codrep", "dsccolore", "desfor", "codute", "tipmov", "bflag1", "bflag2",
                            "quantita", "colli", "sconto", "scopro", "commesso", "prezzo", "cosmp", "codpro",
                            "desgru", "sel", "codfor"};
    // EXPECT_EQ on lists checks column order as well as names.
    EXPECT_EQ(lower(database::columnNames(d, "locmo")), locmo);
    EXPECT_EQ(lower(database::columnNames(d, "locte")),
              (QStringList{"anno", "numero", "codutente", "dataor", "dsccliente", "cliente", "data1", "data2", "tipo"}));
    EXPECT_EQ(lower(database::columnNames(d, "indice")),
              (QStringList{"gruppo", "sottogruppo", "descrizione", "descrizioneb", "pagine"}));
    EXPECT_EQ(lower(database::columnNames(d, "promozioni")), (QStringList{"eanarp", "dalarp", "allarp", "przarp"}));

    // Seeks on the indexes the promotion and list imports and the order print use.
    ASSERT_TRUE(database::exec(d, "INSERT INTO promozioni VALUES ('8001234567890', '2026-12-01', '2026-12-31', 0.99)"));
    ASSERT_TRUE(database::exec(d, "INSERT INTO listi01 (codart, Desart, codafo) VALUES (5, 'RISO', 'A12345')"));
    // Two rows share codart 5, so the primary index on variazioni must accept repeated keys.
    ASSERT_TRUE(database::exec(d, "INSERT INTO variazioni (codart, perc) VALUES (5, 3), (5, 4)"));
    struct Seek {
        const char* table;
        const char* index;
        QVariant key;
    };
    // The codafo key is stored as 'A12345' but sought as "a12345", so a seek on that index does
    // not depend on case.
    for (const Seek& s : {Seek{"promozioni", "eanpro", "8001234567890"}, Seek{"listi01", "primary", 5},
                          Seek{"listi01", "codafo", "a12345"}, Seek{"variazioni", "primary", 5}}) {
        Recordset rs = Recordset::table(d, s.table);
        ASSERT_TRUE(rs.setIndex(s.index)) << s.table << " " << s.index;
        EXPECT_TRUE(rs.seek(s.key)) << s.table << " " << s.index;
    }

    // The second price-list picker's rows: one per article and EAN, its quantity kept by the article.
    ASSERT_TRUE(database::exec(d, "INSERT INTO articolo (codart, desart, tipges) VALUES (7, 'OLIO', 'M')"));
    ASSERT_TRUE(database::exec(d, "INSERT INTO codean (eanare, codare) VALUES ('8000000000007', 7), ('8000000000014', 7)"));
    // Article 7 has two EANs, so doppio gives two rows for it, and the smaller EAN is the first
    // one.
    QSqlQuery q = database::select(d, "SELECT count(*), min([codean.eanare]) FROM doppio WHERE codare = codart");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_EQ(q.value(1).toString(), "8000000000007");
    // The SELECT is released before the write through the view.
    q = QSqlQuery();
    // The update is made through doppio on the row of the second EAN, yet it lands in articolo's
    // Colli for article 7, as the next query shows.
    ASSERT_TRUE(database::exec(d, "UPDATE doppio SET Colli = 3 WHERE eanare = '8000000000014'"));
    q = database::select(d, "SELECT Colli FROM articolo WHERE codart = 7");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDouble(), 3.0);
}

TEST(Schema, InventoryDatabaseIsCreatedWhenMissing) {
    TestRoot root;
    root.makeDataFolder();
    QStringList avvisi;
    // An empty string means success; warnings would be added to avvisi.
    EXPECT_EQ(startup::preparoDatabase(&avvisi), QString());
    EXPECT_TRUE(avvisi.isEmpty()) << avvisi.join('\n').toStdString();
    QSqlDatabase inv = database::open(M().percorso_datinv);
    ASSERT_TRUE(inv.isOpen());
    EXPECT_EQ(db::schemaVersion(inv), db::kSchemaVersion);
    EXPECT_EQ(lower(database::columnNames(inv, "Inventario")),
              (QStringList{"anno", "mese", "articolo", "ean", "imballo", "prezzo", "quantita", "colli", "descrizione",
                           "iva", "unitam", "totrig", "ns"}));
    // Rows are only added; the line number stays 0 unless an import numbers its lines.
    ASSERT_TRUE(database::exec(inv, "INSERT INTO inventario (anno, mese, ean) VALUES (2026, 12, '8001234567890')"));
    QSqlQuery q = database::select(inv, "SELECT ns FROM inventario");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    // The inventory file has its own tables only; articolo belongs to the data file.
    EXPECT_FALSE(database::tableExists(inv, "articolo"));
}

TEST(Schema, FirstVersionFileGainsEveryLaterTableWithItsDataIntact) {
    TestRoot root;
    firstVersionFile(root);
    root.makeDataFolder();  // the start: open, bring up to date

    QSqlDatabase d = database::open(kDati);
    EXPECT_EQ(db::schemaVersion(d), db::kSchemaVersion);
    // A view needs only to exist in sqlite_master. A table must have every declared column, though
    // extra ones are allowed, and each named index must be accepted by setIndex.
    for (const db::TableDef& t : db::tables()) {
        if (t.isView()) {
            QSqlQuery q = database::select(d, "SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?", {t.name});
            EXPECT_TRUE(q.next()) << t.name.toStdString();
            continue;
        }
        QStringList want;
        for (const db::ColumnDef& c : t.columns)
            want << c.name.toLower();
        QStringList have = lower(database::columnNames(d, t.name));
        for (const QString& w : want)
            EXPECT_TRUE(have.contains(w)) << t.name.toStdString() << "." << w.toStdString();
        for (const db::IndexDef& i : t.indexes) {
            Recordset rs = Recordset::table(d, t.name);
            EXPECT_TRUE(rs.setIndex(i.name)) << t.name.toStdString() << " " << i.name.toStdString();
        }
    }
    // The rows are as they were; new fields are empty.
    QSqlQuery q = database::select(d, "SELECT codart, desart, przart, data1, desfor FROM articolo");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 123456789);
    EXPECT_EQ(q.value(1).toString(), "PASTA");
    EXPECT_EQ(q.value(2).toDouble(), 1.25);
    EXPECT_EQ(q.value(3).toString(), "2026-12-12");
    // desfor is not in the first-version table, so the old row holds NULL there.
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_FALSE(q.next());
    q = database::select(d, "SELECT desa100, bnumer FROM locmo");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "DESCRIZIONE LUNGA");
    EXPECT_TRUE(q.value(1).isNull());
    q = database::select(d, "SELECT dsccliente, codfat FROM clienti WHERE codcliente = 1");
    ASSERT_TRUE(q.next());
    // codfat was stored as text, so its leading zeros survive: '0042' stays '0042'.
    EXPECT_EQ(q.value(1).toString(), "0042");
    // The query is released before the upgrade works on the same file.
    q = QSqlQuery();

    // The upgrade statements then find nothing to do.
    const db::UpgradeResult up = db::inserisco_nuovi_campi(kDati);
    EXPECT_TRUE(up.ok) << up.error.toStdString();
    // An empty executed list means that none of the upgrade statements had anything left to add.
    EXPECT_TRUE(up.executed.isEmpty()) << up.executed.join('\n').toStdString();
}

TEST(Schema, RepeatedKeysOfAnOlderFileKeepTheirRows) {
    TestRoot root;
    QDir().mkpath(root.real(QStringLiteral("c:\\sorvel")));
    {
        QSqlDatabase d = database::open(kDati, nullptr, false);
        ASSERT_TRUE(database::exec(d, "CREATE TABLE testa (Anno INTEGER, Numero INTEGER)"));
        // The two rows share the key (2026, 1). Both must survive the upgrade, and the primary
        // index must still find them.
        ASSERT_TRUE(database::exec(d, "INSERT INTO testa VALUES (2026, 1), (2026, 1)"));
        database::closeAll();
    }
    QString err;
    QSqlDatabase d = db::openOrCreate(kDati, &err);
    ASSERT_TRUE(d.isOpen()) << err.toStdString();
    QSqlQuery q = database::select(d, "SELECT count(*) FROM testa");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    Recordset rs = Recordset::table(d, "testa");
    ASSERT_TRUE(rs.setIndex("primary"));
    // The key is given as one value per index column, in the index's order.
    EXPECT_TRUE(rs.seek(QVariantList{2026, 1}));
}

TEST(Schema, NewerVersionFileIsRefusedAndNotTouched) {
    TestRoot root;
    root.makeDataFolder();
    {
        QSqlDatabase d = database::open(kDati);
        // Dropping a table that a migration would add back makes any run that went ahead change
        // the file.
        ASSERT_TRUE(database::exec(d, "DROP TABLE locte"));  // something a migration would add back
        // One past kSchemaVersion marks the file as coming from a newer program.
        ASSERT_TRUE(database::exec(d, QStringLiteral("PRAGMA user_version = %1").arg(db::kSchemaVersion + 1)));
    }
    database::closeAll();
    const QByteArray before = digest(root.real(kDati));

    const QString errore = startup::preparoDatabase();
    EXPECT_TRUE(errore.startsWith(QStringLiteral("ATTENZIONE !!! Impossibile aprire il database c:\\sorvel\\dati.db: "
                                                 "il database è stato creato da una versione più recente del programma")))
        << errore.toStdString();
    EXPECT_TRUE(errore.contains(QStringLiteral("aggiornare il programma"))) << errore.toStdString();
    database::closeAll();
    // The file's bytes are unchanged: nothing was added back and no version was rewritten.
    EXPECT_EQ(digest(root.real(kDati)), before);
}

TEST(Schema, SecondStartChangesNothing) {
    TestRoot root;
    firstVersionFile(root);
    root.makeDataFolder();
    ASSERT_EQ(startup::preparoDatabase(), QString());
    QSqlDatabase d = database::open(kDati);
    // sqlite's schema_version counts the schema changes made to the file, so an equal value after
    // the second start means no table, view or index was created or altered.
    const int schemaChanges = pragma(d, "schema_version");
    database::closeAll();
    const QByteArray dati = digest(root.real(kDati));
    const QByteArray inventario = digest(root.real(M().percorso_datinv));

    ASSERT_EQ(startup::preparoDatabase(), QString());
    d = database::open(kDati);
    EXPECT_EQ(pragma(d, "schema_version"), schemaChanges);
    EXPECT_TRUE(db::migrate(d).executed.isEmpty());
    database::closeAll();
    EXPECT_EQ(digest(root.real(kDati)), dati);
    EXPECT_EQ(digest(root.real(M().percorso_datinv)), inventario);
}

// A migration that fails half-way leaves the file as it was, says why in words the user reads, and
// is made in full at the next start.
TEST(Schema, MigrationThatFailsHalfWayChangesNothing) {
    TestRoot root;
    firstVersionFile(root);
    const QByteArray before = digest(root.real(kDati));
    // The paths are set directly because makeDataFolder is not called in this test.
    M().percorso_dati = kDati;
    M().percorso_datinv = QStringLiteral("C:\\sorvel\\datinv.db");

    // The engine refuses one of the last objects a migration makes, after several tables were added.
    QSqlDatabase d = database::open(kDati);
    ASSERT_TRUE(d.isOpen());
    // The authorizer is set on this connection's handle. The failure checked below shows that
    // preparoDatabase's migration passes through it.
    sqlite3_set_authorizer(
        database::handle(d),
        [](void*, int action, const char* name, const char*, const char*, const char*) {
            // Only the creation of the index named promozioni_eanpro is denied; every other action
            // is allowed.
            return action == SQLITE_CREATE_INDEX && qstrcmp(name, "promozioni_eanpro") == 0 ? SQLITE_DENY : SQLITE_OK;
        },
        nullptr);
    const QString errore = startup::preparoDatabase();
    EXPECT_TRUE(errore.startsWith(QStringLiteral("ATTENZIONE !!! Impossibile aprire il database c:\\sorvel\\dati.db: "
                                                 "aggiornamento della struttura del database non riuscito")))
        << errore.toStdString();
    // The message is in words the user reads, with no SQL text from the failed statement.
    for (const char* sql : {"CREATE", "INDEX", "TABLE"})
        EXPECT_FALSE(errore.contains(QLatin1String(sql))) << errore.toStdString();
    database::closeAll();
    // The equal digest shows that the tables added before the denied index did not stay in the
    // file.
    EXPECT_EQ(digest(root.real(kDati)), before);

    // The authorizer went with the closed connection, so this start makes the whole migration.
    ASSERT_EQ(startup::preparoDatabase(), QString());
    d = database::open(kDati);
    EXPECT_EQ(db::schemaVersion(d), db::kSchemaVersion);
    Recordset rs = Recordset::table(d, "promozioni");
    // setIndex takes the short name "eanpro" for the index that the migration creates as
    // promozioni_eanpro.
    EXPECT_TRUE(rs.setIndex("eanpro"));
}

// An inventory file of the first program gains the line number with its rows kept.
TEST(Schema, FirstVersionInventoryFileGainsItsNewFields) {
    TestRoot root;
    root.makeDataFolder();
    database::closeAll();
    const QString inventario = M().percorso_datinv;
    // The fresh inventory file is removed so that an old-layout file can take its place.
    QFile::remove(root.real(inventario));
    {
        QSqlDatabase inv = database::open(inventario, nullptr, false);
        ASSERT_TRUE(inv.isOpen());
        ASSERT_TRUE(database::exec(inv, "CREATE TABLE Inventario (anno INTEGER, mese INTEGER, articolo INTEGER, ean TEXT(13), "
                                        "quantita REAL, descrizione TEXT(30))"));
        ASSERT_TRUE(database::exec(inv, "INSERT INTO Inventario VALUES (2025, 11, 7, '8001234567890', 4, 'PASTA')"));
        database::closeAll();
    }
    QStringList avvisi;
    ASSERT_EQ(startup::preparoDatabase(&avvisi), QString());
    EXPECT_TRUE(avvisi.isEmpty()) << avvisi.join('\n').toStdString();
    QSqlDatabase inv = database::open(inventario);
    EXPECT_EQ(db::schemaVersion(inv), db::kSchemaVersion);
    // typeof shows whether an added column holds a stored NULL for the old row, rather than a
    // value.
    QSqlQuery q = database::select(inv, "SELECT anno, ean, quantita, descrizione, ns, typeof(prezzo), Colli FROM inventario");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2025);
    EXPECT_EQ(q.value(1).toString(), "8001234567890");
    EXPECT_EQ(q.value(2).toDouble(), 4.0);
    EXPECT_EQ(q.value(3).toString(), "PASTA");
    // ns reads as 0 for the existing row, as it does for rows inserted without a line number.
    EXPECT_EQ(q.value(4).toInt(), 0);
    EXPECT_EQ(q.value(5).toString(), "null");
    EXPECT_TRUE(q.value(6).isNull());
    EXPECT_FALSE(q.next());
    q = QSqlQuery();
    EXPECT_FALSE(database::tableExists(inv, "articolo"));
}
