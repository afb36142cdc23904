/*
 * Checks that db::openOrCreate builds a new database with every table and its fields in order,
 * that the named indexes can be set and sought on a Recordset with text matched without regard to
 * case, and that it reports a missing folder or a non-database file while keeping existing data.
 * Each test first builds a TestRoot, whose real() turns a path such as kDati into the file it
 * stands for on disk. database::closeAll between steps makes the next open read the file again.
 */
#include "db/schema.h"

#include "platform/database.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Windows-style path shared by the tests; root.real gives the file it maps to on disk.
const QString kDati = QStringLiteral("c:\\sorvel\\dati.db");

// Lower-cases each name but keeps the order, so the comparison below still checks field order
// while ignoring the case a field was declared in.
QStringList lower(const QStringList& in) {
    QStringList out;
    for (const QString& s : in)
        out << s.toLower();
    return out;
}

}  // namespace

TEST(Schema, NewDatabaseHasEveryTableWithItsFields) {
    TestRoot root;
    // Only the folder is made, so openOrCreate must create the file itself; the next checks
    // confirm the file now exists.
    QDir().mkpath(root.real(QStringLiteral("c:\\sorvel")));
    QString err;
    QSqlDatabase d = db::openOrCreate(kDati, &err);
    ASSERT_TRUE(d.isOpen()) << err.toStdString();
    EXPECT_TRUE(QFile::exists(root.real(kDati)));

    struct Case {
        const char* table;
        QStringList fields;
    };
    // clienti holds thirty named fields, then posiz1 to posiz12 from the loop, then dec last: 43
    // in all.
    QStringList clientiFields{"codcliente", "dsccliente", "codfat", "codfis", "piva", "indirizzo", "cap", "citta",
                              "provincia", "nazione", "telefono1", "telefono2", "fax", "codpagamento", "listino",
                              "cc", "riferi", "distri", "cedi", "arro", "iper", "cash", "bofa", "tiposcarico",
                              "server", "postam", "passm", "postad", "super", "superette"};
    for (int i = 1; i <= 12; ++i)
        clientiFields << QStringLiteral("posiz%1").arg(i);
    clientiFields << "dec";
    // The 23 fields of articolo; variazioni has the same fields followed by przvec and perc.
    const QStringList articleFields{"codart", "desart", "umart", "imbart", "przart", "ivart", "ea1art", "desgru",
                                    "dessot", "desfor", "tipges", "tipart", "stato", "przpub", "marchio", "codrep",
                                    "przoff", "data1", "data2", "fl1art", "fl3art", "colli", "quantiuo"};
    const QList<Case> cases{
        {"clienti", clientiFields},
        {"sedi", {"codcliente", "codsede", "dscsede", "indirizzo", "cap", "citta", "provincia", "telefono1",
                  "telefono2", "fax", "note", "codpagamento", "ric", "codfat"}},
        {"articolo", articleFields},
        {"codean", {"eanare", "codare", "statoe"}},
        {"variazioni", articleFields + QStringList{"przvec", "perc"}},
        {"listini", {"codlis", "dsclistino", "note", "datafine"}},
        {"testa", {"anno", "numero", "dataor", "cliente", "dsccliente", "codsede", "dscsede", "codlis", "fl3ts",
                   "fl1ts", "impon", "iva", "totale", "ordine_tipo", "data1", "data2"}},
        {"movimenti", {"bannoc", "bnumer", "bns", "bdator", "articoli", "eanrig", "descrizione", "unitam", "imballo",
                       "quantita", "colli", "prezzo", "iva", "totrig", "desgru", "note", "des50", "bflag1", "bflag3",
                       "desfor", "bflag2"}},
        {"unita", {"codice", "descrizione"}},
        {"gruppi", {"codice", "descrizione", "ricarica"}},
        {"tabsca", {"tcod", "tdsc"}},
        {"eanconv", {"codfor", "ean", "fatconv", "azione", "eanalternativo"}},
    };
    // Each table must exist, and its lower-cased column names must equal the list exactly, so a
    // missing, extra or reordered field fails; the table name goes into the failure message.
    for (const Case& c : cases) {
        EXPECT_TRUE(database::tableExists(d, c.table)) << c.table;
        EXPECT_EQ(lower(database::columnNames(d, c.table)), c.fields) << c.table;
    }
    // Unlike the other tables, eanconv's names are compared as stored, so their mixed case, such
    // as CodFor and EanAlternativo, is part of the expected schema.
    const QStringList eanconv = database::columnNames(d, "eanconv");
    EXPECT_EQ(eanconv, (QStringList{"CodFor", "Ean", "fatconv", "Azione", "EanAlternativo"}));
}

TEST(Schema, NamedIndexesAreSeekableAndTextIgnoresCase) {
    TestRoot root;
    // makeDataFolder already provides a database with the schema, since the inserts below rely on
    // its tables.
    root.makeDataFolder();
    QSqlDatabase d = database::open(kDati);
    ASSERT_TRUE(d.isOpen());

    struct Case {
        const char* table;
        const char* index;
        QVariantList row;  // values for the table's first fields
        // For text indexes the key differs in case from the stored value, for example "RISO FINO"
        // against "Riso Fino" and "a1" against "A1", so the seek succeeds only if text compares
        // without case.
        QVariant key;
    };
    // The testa, movimenti and sedi rows fill two or three key fields, yet the seek gives only the
    // first one, 2026 or 1.
    const QList<Case> cases{
        {"clienti", "primary", {1, "Punto vendita"}, 1},
        {"articolo", "primary", {123456789, "Pasta"}, 123456789},
        {"articolo", "desart", {5, "Riso Fino"}, "RISO FINO"},
        {"codean", "keyean", {"8001234567890", 5}, "8001234567890"},
        {"codean", "codare", {"8001234567891", 6}, 6},
        {"listini", "codlis", {"A1", "Listino"}, "a1"},
        {"unita", "codice", {"CT", "Cartoni"}, "ct"},
        {"tabsca", "tcod", {3, "Rimessa diretta"}, 3},
        {"testa", "primary", {2026, 7}, 2026},
        {"movimenti", "primary", {2026, 7, 1}, 2026},
        {"sedi", "primary", {1, 2}, 1},
    };
    for (const Case& c : cases) {
        // The insert names the table's first N columns, where N is the row's size, in schema
        // order; for example, codean with two values gives eanare,codare.
        const QStringList cols = database::columnNames(d, c.table).mid(0, c.row.size());
        // One "?" per value, for example "?,?" for two; the values are bound by exec rather than
        // written into the SQL.
        QStringList marks(c.row.size(), "?");
        QString err;
        ASSERT_TRUE(database::exec(d,
                                   QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(c.table, cols.join(','), marks.join(',')),
                                   c.row, &err))
            << err.toStdString();
        Recordset rs = Recordset::table(d, c.table);
        // setIndex must accept the name for this table before the seek; both failures name the
        // table and the index.
        ASSERT_TRUE(rs.setIndex(c.index)) << c.table << " " << c.index;
        EXPECT_TRUE(rs.seek(c.key)) << c.table << " " << c.index;
    }
    // The "primary" of one table is not another's.
    Recordset ean = Recordset::table(d, "codean");
    EXPECT_FALSE(ean.setIndex("primary"));
    // Keys that identify a row stay unique.
    EXPECT_FALSE(database::exec(d, "INSERT INTO articolo (codart) VALUES (123456789)"));
}

TEST(Schema, OpenOrCreateReportsAndKeepsExistingFiles) {
    TestRoot root;
    QString err;
    // c:\manca was never made, so the open fails and err names the path and the missing folder.
    QSqlDatabase d = db::openOrCreate("c:\\manca\\dati.db", &err);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(err, QStringLiteral("Impossibile aprire il database c:\\manca\\dati.db: la cartella non esiste"));

    root.makeDataFolder();
    d = database::open(kDati);
    ASSERT_TRUE(database::exec(d, "INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'Negozio')"));
    // Closing everything makes openOrCreate open the existing file again, and reading back
    // "Negozio" shows the data was kept, not recreated.
    database::closeAll();
    d = db::openOrCreate(kDati, &err);
    ASSERT_TRUE(d.isOpen()) << err.toStdString();
    QSqlQuery q = database::select(d, "SELECT dsccliente FROM clienti");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Negozio");
    // finish releases the active query before closeAll closes its connection.
    q.finish();
    database::closeAll();

    // A file of 4096 'x' bytes is not a database: openOrCreate must refuse it and leave its bytes
    // exactly as they were.
    root.writeFile("c:\\sorvel\\rotto.db", QByteArray(4096, 'x'));
    d = db::openOrCreate("c:\\sorvel\\rotto.db", &err);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(err, QStringLiteral("Impossibile aprire il database c:\\sorvel\\rotto.db: il file non è un database"));
    EXPECT_EQ(root.readFile("c:\\sorvel\\rotto.db"), QByteArray(4096, 'x'));  // left as it was

    // An empty file (a creation that never finished) gets the schema.
    root.writeFile("c:\\sorvel\\vuoto.db", QByteArray());
    // Unlike the 'x' file, zero bytes count as a database still to be built, so it gets the schema
    // and articolo exists.
    d = db::openOrCreate("c:\\sorvel\\vuoto.db", &err);
    ASSERT_TRUE(d.isOpen()) << err.toStdString();
    EXPECT_TRUE(database::tableExists(d, "articolo"));
}
