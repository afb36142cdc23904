// The article variation receiver: progress with the line's code and description, a stop, the Telxon file
// as a warning once the articles are kept, a missing file.
#include "app/modulo1.h"
#include "downloads/ricevitori.h"
#include "listino_fixture.h"
#include "support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QString variazione(const QString& codice, const QString& descrizione, const QString& ean) {
    return codice.leftJustified(6) + descrizione.leftJustified(30) + QStringLiteral("PZ") + QStringLiteral("006") + QStringLiteral("22") +
           QStringLiteral("0012500") + ean;
}

class Receiver : public ::testing::Test {
protected:
    void SetUp() override {
        root.makeDataFolder();
        db = database::open(M().percorso_dati);
        root.writeFile(QStringLiteral("c:\\sorvel\\artvar.txt"),
                       fixture::file({variazione(QStringLiteral("12"), QStringLiteral("PASTA"), QStringLiteral("8000000000121")),
                                      variazione(QStringLiteral("13"), QStringLiteral("RISO"), QStringLiteral("8000000000131"))}));
    }
    ricevitori::Result run(const progress::Callback& progress = {}) {
        return ricevitori::variazioni(db, root.real(QStringLiteral("c:\\sorvel\\artvar.txt")), root.real(QStringLiteral("c:\\telxon\\varart.txt")),
                                      progress);
    }
    TestRoot root;
    QSqlDatabase db;
};

}  // namespace

TEST_F(Receiver, ProgressShowsEachLinesCodeAndDescription) {
    QStringList seen;
    const ricevitori::Result r = run([&](qint64 done, qint64 total, const QString& stato) {
        const ricevitori::Riga riga = ricevitori::riga(stato);
        seen << QStringLiteral("%1/%2 [%3] [%4]").arg(done).arg(total).arg(riga.codice, riga.descrizione);
        return true;
    });
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("10000/20100 [12    ] [%1]").arg(QStringLiteral("PASTA").leftJustified(30)),
                                 QStringLiteral("20000/20100 [13    ] [%1]").arg(QStringLiteral("RISO").leftJustified(30))}));
    EXPECT_EQ(r.importate, 2);
    EXPECT_EQ(r.report.rowsWritten, 2);
    EXPECT_TRUE(r.report.fullSuccess());
    EXPECT_EQ(ricevitori::riga(QStringLiteral("senza descrizione")).codice, QStringLiteral("senza descrizione"));
}

TEST_F(Receiver, AStopChangesNothingAndWritesNoTerminalFile) {
    const QString before = fixture::snapshot(db);
    const ricevitori::Result r = run([](qint64 done, qint64, const QString&) { return done < 20000; });
    EXPECT_TRUE(r.report.cancelled);
    EXPECT_TRUE(r.report.failed());
    EXPECT_EQ(fixture::snapshot(db), before);
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\telxon\\varart.txt"))));
}

TEST_F(Receiver, ATerminalFileNotWrittenIsAWarningOnceTheArticlesAreKept) {
    ASSERT_TRUE(QDir().mkpath(root.real(QStringLiteral("c:\\telxon\\varart.txt"))));
    const ricevitori::Result r = run();
    EXPECT_FALSE(r.report.failed());
    ASSERT_EQ(r.report.warnings.size(), 1);
    EXPECT_FALSE(r.report.fullSuccess());
    QSqlQuery q = database::select(db, QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart IN (12, 13)"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
}

TEST_F(Receiver, AMissingFileIsAnInputError) {
    const ricevitori::Result r = ricevitori::articoli(db, root.real(QStringLiteral("c:\\app\\art_bext.txt")));
    EXPECT_TRUE(r.report.failed());
    EXPECT_EQ(r.report.errorKind, imports::ErrorKind::Input);
    EXPECT_TRUE(r.report.error.contains(QStringLiteral("non esiste"))) << r.report.error.toStdString();
}

// An EAN whose only codean row names no article is still the table's: the variation gives that row its
// article rather than adding a second row beside it.
TEST_F(Receiver, AnEanRowOfNoArticleIsMendedNotDoubled) {
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000121', 0)")));
    const ricevitori::Result r = run();
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    QString why;
    QSqlQuery q = database::select(db, QStringLiteral("SELECT eanare, codare FROM codean ORDER BY rowid"), {}, &why);
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("8000000000121|12"), QStringLiteral("8000000000131|13")}));
}
