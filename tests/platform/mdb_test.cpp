/*
 * Tests mdb::Database on the nwind.mdb fixture. The fixture is opened read only and its hash must
 * be unchanged afterwards. The checks cover the table list with MSys tables hidden, table and
 * column names that ignore case, values typed per column, lookups with find, and errors for a
 * missing file or one that is not a database. mdb::openSource is also tested: it resolves a
 * logical path to the file, or, while setOpener holds a function, to the in-memory mdb::Tables
 * that function returns.
 */
#include "platform/mdb.h"
#include "platform/mdbsource.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A SHA-256 of the file's bytes; an empty array means the file could not be opened.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

}  // namespace

TEST(Mdb, ReadsTablesByColumnName)
{
    ASSERT_TRUE(fixtureExists(QStringLiteral("nwind.mdb")));
    const QString path = fixturePath(QStringLiteral("nwind.mdb"));
    const QByteArray before = fileHash(path);
    // A non-empty first hash keeps the final comparison from passing on two empty results.
    ASSERT_FALSE(before.isEmpty());
    QString error;
    auto db = mdb::Database::open(path, &error);
    ASSERT_TRUE(db) << error.toStdString();
    const QStringList tables = db->tables();
    EXPECT_TRUE(tables.contains(QStringLiteral("Products")));
    EXPECT_TRUE(tables.contains(QStringLiteral("Customers")));
    for (const QString& t : tables)
        EXPECT_FALSE(t.startsWith(QLatin1String("MSys"))) << t.toStdString();

    auto products = db->read(QStringLiteral("products"), &error);  // names are case-blind
    ASSERT_TRUE(products) << error.toStdString();
    // The table keeps its stored name, whatever case was asked for.
    EXPECT_EQ(products->name, QStringLiteral("Products"));
    EXPECT_EQ(products->rowCount(), 77);
    EXPECT_GE(products->columnIndex(QStringLiteral("productname")), 0);
    EXPECT_EQ(products->columnIndex(QStringLiteral("NoSuchColumn")), -1);
    // find returns row indices; value(0, -1) gives -1 when no row matched.
    const int chai = products->find(QStringLiteral("ProductID"), 1).value(0, -1);
    ASSERT_GE(chai, 0);
    EXPECT_EQ(products->value(chai, QStringLiteral("ProductName")), QVariant(QStringLiteral("Chai")));
    // Integer columns come back as qlonglong, and so does the yes/no column checked below.
    EXPECT_EQ(products->value(chai, QStringLiteral("ProductID")).typeId(), QMetaType::LongLong);
    EXPECT_DOUBLE_EQ(products->value(chai, QStringLiteral("UnitPrice")).toDouble(), 18.0);
    EXPECT_EQ(products->value(chai, QStringLiteral("Discontinued")), QVariant(qlonglong(0)));
    EXPECT_EQ(products->row(chai).value(QStringLiteral("ProductName")), QVariant(QStringLiteral("Chai")));
    // A row past the end gives an invalid QVariant, not an error.
    EXPECT_FALSE(products->value(500, QStringLiteral("ProductName")).isValid());

    auto orders = db->read(QStringLiteral("Orders"));
    ASSERT_TRUE(orders);
    ASSERT_GT(orders->rowCount(), 0);
    EXPECT_EQ(orders->value(0, QStringLiteral("OrderDate")).typeId(), QMetaType::QDateTime);
    EXPECT_TRUE(orders->value(0, QStringLiteral("OrderDate")).toDateTime().isValid());

    EXPECT_FALSE(db->read(QStringLiteral("Nessuna"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The database is closed before the file is hashed again.
    db.reset();
    EXPECT_EQ(fileHash(path), before);  // opened read only, never written
}

TEST(Mdb, FindsRowsByColumnValue)
{
    ASSERT_TRUE(fixtureExists(QStringLiteral("nwind.mdb")));
    auto db = mdb::Database::open(fixturePath(QStringLiteral("nwind.mdb")));
    ASSERT_TRUE(db);
    // "alfki" finds "ALFKI", so a text match ignores case.
    auto found = db->find(QStringLiteral("Customers"), QStringLiteral("CustomerID"), QStringLiteral("alfki"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->rowCount(), 1);
    EXPECT_EQ(found->value(0, QStringLiteral("CompanyName")), QVariant(QStringLiteral("Alfreds Futterkiste")));

    auto seafood = db->find(QStringLiteral("Products"), QStringLiteral("CategoryID"), 8);
    ASSERT_TRUE(seafood);
    EXPECT_EQ(seafood->rowCount(), 12);
    // The text "8" matches the same 12 rows as the integer 8.
    auto asText = db->find(QStringLiteral("Products"), QStringLiteral("CategoryID"), QStringLiteral("8"));
    ASSERT_TRUE(asText);
    EXPECT_EQ(asText->rowCount(), 12);

    auto none = db->find(QStringLiteral("Products"), QStringLiteral("ProductName"), QStringLiteral("Inesistente"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->rowCount(), 0);
    QString error;
    // An unknown column gives no result and sets the error, unlike an unmatched value, which gives
    // an empty table.
    EXPECT_FALSE(db->find(QStringLiteral("Products"), QStringLiteral("Nessuno"), 1, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Mdb, FindsReadATableOnceAndAgreeWithAWalkOverItsRows)
{
    ASSERT_TRUE(fixtureExists(QStringLiteral("nwind.mdb")));
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("nwind.mdb"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("nwind.mdb")), copy));
    // The copy may inherit the fixture's read-only permissions; it must be writable to be
    // truncated below.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    auto db = mdb::Database::open(copy);
    ASSERT_TRUE(db);
    auto first = db->find(QStringLiteral("Products"), QStringLiteral("CategoryID"), 8);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rowCount(), 12);

    // The file loses its content under the open database: later finds on that table read nothing of it.
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // After this the file on disk is empty, so any later find that reread it would come back
        // empty or fail.
        ASSERT_TRUE(f.resize(0));
    }
    // A separate open of the untouched fixture is the reference: Table::find over all its rows.
    const auto all = mdb::Database::open(fixturePath(QStringLiteral("nwind.mdb")))->read(QStringLiteral("Products"));
    ASSERT_TRUE(all);
    const struct {
        const char* column;
        QVariant value;
    } cases[] = {
        {"CategoryID", 8},
        {"CategoryID", QStringLiteral("8")},
        {"CategoryID", 8.0},
        {"ProductName", QStringLiteral("CHAI   ")},
        {"ProductName", QStringLiteral("Inesistente")},
        {"QuantityPerUnit", QVariant()},
        {"UnitPrice", 18},
        {"Discontinued", 1},
        {"SupplierID", QStringLiteral(" 1")},
    };
    // Each find on the truncated copy must give the same ProductIDs, in the same order, as the
    // reference. This holds for integers, text, a double, padded text in another case, a null
    // value and text with a leading space.
    for (const auto& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        auto found = db->find(QStringLiteral("products"), column, c.value);
        ASSERT_TRUE(found) << c.column;
        QStringList got, expected;
        for (int r = 0; r < found->rowCount(); ++r)
            got << found->value(r, QStringLiteral("ProductID")).toString();
        for (int r : all->find(column, c.value))
            expected << all->value(r, QStringLiteral("ProductID")).toString();
        EXPECT_EQ(got, expected) << c.column << " " << c.value.toString().toStdString();
    }
    // At least one product has Discontinued = 1, so the yes/no case above compared rows and not
    // two empty lists.
    EXPECT_GT(db->find(QStringLiteral("Products"), QStringLiteral("Discontinued"), 1)->rowCount(), 0);
}

TEST(Mdb, FilesThatAreNotDatabasesGiveAnError)
{
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("dati.mdb"));
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' exist but hold no database.
    f.write(QByteArray(8192, 'x'));
    f.close();
    QString error;
    EXPECT_EQ(mdb::Database::open(fake, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il file %1 non è un database leggibile").arg(fake));
    EXPECT_EQ(mdb::Database::open(dir.filePath(QStringLiteral("manca.mdb")), &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il file %1 non esiste").arg(dir.filePath(QStringLiteral("manca.mdb"))));
}

// The other program's database opened by its logical path: the file's tables, or tables put in its place
// (none can be written in that format here), and the file again once the opener is taken away.
TEST(MdbSource, OpensTheFileOrTheTablesPutInItsPlace)
{
    ASSERT_TRUE(fixtureExists(QStringLiteral("nwind.mdb")));
    TestRoot t;
    const QString logico = QStringLiteral("C:\\programmi\\calve\\dati.mdb");
    QString error;
    // Nothing has been written at the logical path yet, so opening it fails.
    EXPECT_EQ(mdb::openSource(logico, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("non esiste"))) << error.toStdString();

    QFile fixture(fixturePath(QStringLiteral("nwind.mdb")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    t.writeFile(logico, fixture.readAll());
    // The same path in other letter case finds the file written just before.
    const std::shared_ptr<const mdb::Source> file = mdb::openSource(QStringLiteral("c:\\PROGRAMMI\\calve\\DATI.MDB"), &error);
    ASSERT_NE(file, nullptr) << error.toStdString();
    const std::optional<mdb::Table> prodotti = file->read(QStringLiteral("products"));
    ASSERT_TRUE(prodotti);
    EXPECT_EQ(prodotti->rowCount(), 77);

    mdb::Table codean;
    codean.name = QStringLiteral("codean");
    codean.columns = {QStringLiteral("eanare"), QStringLiteral("desart")};
    codean.rows.push_back({QStringLiteral("8001234567890"), QStringLiteral("PASTA")});
    auto tabelle = std::make_shared<mdb::Tables>();
    tabelle->add(codean);
    // While this opener is set, openSource returns these tables for any path.
    mdb::setOpener([tabelle](const QString&, QString*) { return tabelle; });
    const std::shared_ptr<const mdb::Source> finta = mdb::openSource(logico);
    ASSERT_NE(finta, nullptr);
    // Table and column names ignore case here too.
    const std::optional<mdb::Table> letta = finta->read(QStringLiteral("CODEAN"));
    ASSERT_TRUE(letta);
    EXPECT_EQ(letta->value(0, QStringLiteral("DESART")), QVariant(QStringLiteral("PASTA")));
    EXPECT_FALSE(finta->read(QStringLiteral("articoli"), &error));
    EXPECT_EQ(error, QStringLiteral("Tabella articoli non trovata"));

    // An empty opener goes back to the file, which has no codean table.
    mdb::setOpener({});
    const std::shared_ptr<const mdb::Source> diNuovo = mdb::openSource(logico);
    ASSERT_NE(diNuovo, nullptr);
    EXPECT_FALSE(diNuovo->read(QStringLiteral("codean")));
}
