// The article variation receiver: progress with the line's code and description, a stop, the Telxon file
// as a warning once the articles are kept, a missing file; the codean rows it and the group EAN receiver
// keep.
#include "app/modulo1.h"
#include "downloads/ricevitori.h"
#include "import/articles.h"
#include "listino_fixture.h"
#include "support/cutrecord.h"
#include "support/testenv.h"

#include <QDir>
#include <QSqlQuery>
#include <functional>
#include <optional>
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
    // The group EAN receiver on a file of these lines (EAN, description).
    ricevitori::Result runEan(const QList<std::pair<QString, QString>>& righe) {
        QStringList linee;
        for (const auto& [ean, descrizione] : righe)
            linee << QLatin1Char(' ') + ean + descrizione.leftJustified(30) + QStringLiteral("00000");
        root.writeFile(QStringLiteral("c:\\app\\codean.txt"), fixture::file(linee));
        return ricevitori::ean(db, root.real(QStringLiteral("c:\\app\\codean.txt")));
    }
    void exec(const QString& sql) {
        QString why;
        ASSERT_TRUE(database::exec(db, sql, {}, &why)) << why.toStdString();
    }
    // The codare of each codean row of the EAN, in table order, as SQL writes it (NULL, '', 1.5).
    QStringList righeDi(const QString& ean) {
        QStringList out;
        QSqlQuery q = database::select(db, QStringLiteral("SELECT quote(codare) FROM codean WHERE eanare = ? ORDER BY rowid"), {ean});
        while (q.next())
            out << q.value(0).toString();
        return out;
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

// What an old workbook or another program may leave in codare where no article is named: each row of the
// kind is given the line's article by both receivers, and the EAN finds it, with no second row beside it.
TEST_F(Receiver, ARowOfNoArticleIsGivenTheLinesArticleByBothReceivers) {
    const QString ean = QStringLiteral("8000000000121");
    const std::pair<const char*, std::function<ricevitori::Result()>> ricevitori[] = {
        {"variazioni", [&] { return run(); }},
        {"ean", [&] { return runEan({{ean, QStringLiteral("PASTA")}}); }},
    };
    for (const char* nessuno : {"0", "-3", "NULL", "''", "' '", "1.5", "'dodici'"}) {
        for (const auto& [quale, ricevi] : ricevitori) {
            SCOPED_TRACE(std::string(quale) + " su codare " + nessuno);
            exec(QStringLiteral("DELETE FROM codean"));
            exec(QStringLiteral("DELETE FROM articolo"));
            exec(QStringLiteral("INSERT INTO articolo (codart, desart) VALUES (12, '%1')").arg(QStringLiteral("PASTA").leftJustified(30)));
            exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('%1', %2)").arg(ean, QLatin1String(nessuno)));
            const ricevitori::Result r = ricevi();
            ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
            EXPECT_EQ(r.report.skipped, 0);
            EXPECT_EQ(righeDi(ean), QStringList{QStringLiteral("12")});
            imports::ArticleLookup lookup(db);
            EXPECT_EQ(lookup.codeOfEan(ean), std::optional<qint64>(12));
            QSqlQuery a = database::select(db, QStringLiteral("SELECT ea1art FROM articolo WHERE codart = 12"));
            ASSERT_TRUE(a.next());
            EXPECT_EQ(a.value(0).toString(), ean);
        }
    }
}

// The group EAN receiver leaves alone an EAN that already finds an article, gives the first of its rows
// that name none the article when no row names one, and adds a row only for an EAN codean lacks. A row of
// articolo of no article (code 0, Null or below 0) with the line's description is passed over for the article
// after it, and a line that finds only such rows is a line of no article. 0000000000000, the EAN of a line
// that names an article without one, is no EAN: its rows stay as they are, none is added, and the article's
// main EAN says it has none.
TEST_F(Receiver, TheEanReceiverGivesAnEanOneRowThatFindsItsArticle) {
    const struct {
        const char* quale;
        QStringList prima;  // codare of each row of the EAN before, in table order
        QStringList dopo;
        QString ean = QStringLiteral("8000000000121");
    } casi[] = {
        {"assente", {}, {QStringLiteral("12")}},
        {"di un altro articolo", {QStringLiteral("13")}, {QStringLiteral("13")}},
        {"di nessuno, poi di un altro articolo", {QStringLiteral("0"), QStringLiteral("13")}, {QStringLiteral("0"), QStringLiteral("13")}},
        {"due di nessuno", {QStringLiteral("NULL"), QStringLiteral("0")}, {QStringLiteral("12"), QStringLiteral("0")}},
        {"0000000000000 assente", {}, {}, QStringLiteral("0000000000000")},
        {"0000000000000 di nessuno", {QStringLiteral("0")}, {QStringLiteral("0")}, QStringLiteral("0000000000000")},
        {"0000000000000 di un altro articolo", {QStringLiteral("13")}, {QStringLiteral("13")}, QStringLiteral("0000000000000")},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.quale);
        const QString& ean = c.ean;
        exec(QStringLiteral("DELETE FROM codean"));
        exec(QStringLiteral("DELETE FROM articolo"));
        const QString pasta = QStringLiteral("PASTA").leftJustified(30);
        const QString riso = QStringLiteral("RISO").leftJustified(30);
        exec(QStringLiteral("INSERT INTO articolo (codart, desart, ea1art) VALUES (0, '%1', ''), (NULL, '%1', ''), (12, '%1', ''),"
                            " (-4, '%2', ''), (13, 'ALTRO', '')").arg(pasta, riso));
        for (const QString& codare : c.prima)
            exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('%1', %2)").arg(ean, codare));
        const ricevitori::Result r = runEan({{ean, QStringLiteral("PASTA")}, {QStringLiteral("8000000000999"), QStringLiteral("RISO")}});
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.importate, 1);
        EXPECT_EQ(r.report.skipped, 1);
        EXPECT_EQ(righeDi(ean), c.dopo);
        EXPECT_EQ(righeDi(QStringLiteral("8000000000999")), QStringList());
        QSqlQuery a = database::select(db, QStringLiteral("SELECT quote(codart), ea1art FROM articolo ORDER BY rowid"));
        QStringList articoli;
        while (a.next())
            articoli << a.value(0).toString() + QLatin1Char('|') + a.value(1).toString();
        EXPECT_EQ(articoli, (QStringList{QStringLiteral("0|"), QStringLiteral("NULL|"), QStringLiteral("12|") + ean, QStringLiteral("-4|"),
                                         QStringLiteral("13|")}));
    }
}

// A code of 0 or below names no article: the variation and group article receivers refuse its line and
// name it, leave the row an older import kept under code 0 and the EAN's row as they were, and take the
// other lines.
TEST_F(Receiver, ALineOfCodeZeroOrBelowIsRefusedAndNamed) {
    const auto articolo = [](const QString& codice, const QString& descrizione) {
        return (codice.leftJustified(7) + descrizione.leftJustified(30) + QStringLiteral("PZ  0062200012500")).leftJustified(70);
    };
    const struct {
        const char* quale;
        QString codice;
        QString file;
        QByteArray dati;
        std::function<ricevitori::Result(const QString&)> ricevi;
    } casi[] = {
        {"variazioni, 0", QStringLiteral("000000"), QStringLiteral("c:\\sorvel\\artvar.txt"),
         fixture::file({variazione(QStringLiteral("000000"), QStringLiteral("NESSUNO"), QStringLiteral("8000000000121")),
                        variazione(QStringLiteral("13"), QStringLiteral("RISO"), QStringLiteral("8000000000131"))}),
         [&](const QString& f) { return ricevitori::variazioni(db, f, root.real(QStringLiteral("c:\\telxon\\varart.txt"))); }},
        {"variazioni, -12", QStringLiteral("-12"), QStringLiteral("c:\\sorvel\\artvar.txt"),
         fixture::file({variazione(QStringLiteral("-12"), QStringLiteral("NESSUNO"), QStringLiteral("8000000000121")),
                        variazione(QStringLiteral("13"), QStringLiteral("RISO"), QStringLiteral("8000000000131"))}),
         [&](const QString& f) { return ricevitori::variazioni(db, f, root.real(QStringLiteral("c:\\telxon\\varart.txt"))); }},
        {"articoli, 0", QStringLiteral("0000000"), QStringLiteral("c:\\app\\art_bext.txt"),
         fixture::file({articolo(QStringLiteral("0000000"), QStringLiteral("NESSUNO")), articolo(QStringLiteral("13"), QStringLiteral("RISO"))}),
         [&](const QString& f) { return ricevitori::articoli(db, f); }},
        {"articoli, -12", QStringLiteral("-12"), QStringLiteral("c:\\app\\art_bext.txt"),
         fixture::file({articolo(QStringLiteral("-12"), QStringLiteral("NESSUNO")), articolo(QStringLiteral("13"), QStringLiteral("RISO"))}),
         [&](const QString& f) { return ricevitori::articoli(db, f); }},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.quale);
        exec(QStringLiteral("DELETE FROM codean"));
        exec(QStringLiteral("DELETE FROM articolo"));
        exec(QStringLiteral("INSERT INTO articolo (codart, desart) VALUES (0, 'VECCHIO'), (12, 'PASTA')"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000121', 12)"));
        root.writeFile(c.file, c.dati);
        const ricevitori::Result r = c.ricevi(root.real(c.file));
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.importate, 1);
        ASSERT_EQ(r.report.rejections.size(), 1);
        const imports::Rejection& rifiuto = r.report.rejections.at(0);
        EXPECT_EQ(rifiuto.line, 1);
        EXPECT_EQ(rifiuto.field, QStringLiteral("codice"));
        EXPECT_EQ(rifiuto.column, 1);
        EXPECT_EQ(rifiuto.reason, QStringLiteral("\"%1\" non è un codice articolo (un numero intero maggiore di 0)").arg(c.codice));
        QSqlQuery a = database::select(db, QStringLiteral("SELECT codart, desart FROM articolo ORDER BY rowid"));
        QStringList articoli;
        while (a.next())
            articoli << a.value(0).toString() + QLatin1Char('|') + a.value(1).toString().trimmed();
        EXPECT_EQ(articoli, (QStringList{QStringLiteral("0|VECCHIO"), QStringLiteral("12|PASTA"), QStringLiteral("13|RISO")}));
        EXPECT_EQ(righeDi(QStringLiteral("8000000000121")), QStringList{QStringLiteral("12")});
    }
}

namespace {

// A file of three records of one receiver: what it stores of them, and what it should.
struct TreRecord {
    const char* quale;
    QString file;
    QList<QByteArray> record;  // the middle one is the one a CR cuts
    std::function<ricevitori::Result(const QString&)> ricevi;
    bool trovaArticoli;  // gives EANs to articles it finds: they are there before it runs
    QString stato;       // what the receiver stores, by its query
    QString conTutti;  // what it stores of the three records whole
    QString senzaIlSecondo;  // of the first and the last alone
};

}  // namespace

// The variation receiver, the group article receiver and the group EAN receiver refuse a record a CR cut,
// wherever the CR stands: both pieces are named with their text, nothing of them is stored (no article made
// of the rest of the line, no article with its fields emptied, no EAN given by a piece), the records around
// it are taken, and the run does not end as a plain success. The same records with honest line ends are all
// taken, as before.
TEST_F(Receiver, EveryReceiverRefusesARecordACrCutsAndReadsHonestLineEnds) {
    const auto articolo = [](const QString& codice, const QString& descrizione) {
        return codec::encode((codice.leftJustified(7) + descrizione.leftJustified(30) + QStringLiteral("PZ  0062200012500")).leftJustified(70));
    };
    const auto ean = [](const QString& ean, const QString& descrizione) {
        return codec::encode(QLatin1Char(' ') + ean + descrizione.leftJustified(30) + QStringLiteral("00000"));
    };
    const QString articoli = QStringLiteral("SELECT (SELECT group_concat(codart || ' ' || trim(desart) || ' ' || IFNULL(ea1art, ''), '; ')"
                                            " FROM (SELECT * FROM articolo ORDER BY codart))");
    const QString eans = QStringLiteral(" || ' / ' || IFNULL((SELECT group_concat(eanare || '>' || codare, '; ')"
                                        " FROM (SELECT * FROM codean ORDER BY rowid)), '')");
    const QString telxon = QStringLiteral("c:\\telxon\\varart.txt");
    const TreRecord ricevitori[] = {
        {"variazioni", QStringLiteral("c:\\sorvel\\artvar.txt"),
         {codec::encode(variazione(QStringLiteral("12"), QStringLiteral("PASTA"), QStringLiteral("8000000000121"))),
          codec::encode(variazione(QStringLiteral("14"), QStringLiteral("OLIO"), QStringLiteral("8000000000141"))),
          codec::encode(variazione(QStringLiteral("13"), QStringLiteral("RISO"), QStringLiteral("8000000000131")))},
         [&](const QString& f) { return ricevitori::variazioni(db, f, root.real(telxon)); }, false,
         articoli + eans,
         QStringLiteral("12 PASTA 8000000000121; 13 RISO 8000000000131; 14 OLIO 8000000000141 / "
                        "8000000000121>12; 8000000000141>14; 8000000000131>13"),
         QStringLiteral("12 PASTA 8000000000121; 13 RISO 8000000000131 / 8000000000121>12; 8000000000131>13")},
        {"articoli del gruppo", QStringLiteral("c:\\app\\art_bext.txt"),
         {articolo(QStringLiteral("12"), QStringLiteral("PASTA")), articolo(QStringLiteral("14"), QStringLiteral("OLIO")),
          articolo(QStringLiteral("13"), QStringLiteral("RISO"))},
         [&](const QString& f) { return ricevitori::articoli(db, f); }, false, articoli,
         QStringLiteral("12 PASTA ; 13 RISO ; 14 OLIO "), QStringLiteral("12 PASTA ; 13 RISO ")},
        {"EAN del gruppo", QStringLiteral("c:\\app\\codean.txt"),
         {ean(QStringLiteral("8000000000121"), QStringLiteral("PASTA")), ean(QStringLiteral("8000000000141"), QStringLiteral("OLIO")),
          ean(QStringLiteral("8000000000131"), QStringLiteral("RISO"))},
         [&](const QString& f) { return ricevitori::ean(db, f); }, true, articoli + eans,
         QStringLiteral("12 PASTA 8000000000121; 13 RISO 8000000000131; 14 OLIO 8000000000141 / "
                        "8000000000121>12; 8000000000141>14; 8000000000131>13"),
         QStringLiteral("12 PASTA 8000000000121; 13 RISO 8000000000131; 14 OLIO  / 8000000000121>12; 8000000000131>13")},
    };
    const auto daCapo = [&](const TreRecord& t) {
        QFile::remove(root.real(telxon));
        exec(QStringLiteral("DELETE FROM codean"));
        exec(QStringLiteral("DELETE FROM articolo"));
        if (t.trovaArticoli)
            exec(QStringLiteral("INSERT INTO articolo (codart, desart, ea1art) VALUES (12, '%1', ''), (13, '%2', ''), (14, '%3', '')")
                     .arg(QStringLiteral("PASTA").leftJustified(30), QStringLiteral("RISO").leftJustified(30), QStringLiteral("OLIO").leftJustified(30)));
    };
    for (const TreRecord& t : ricevitori) {
        SCOPED_TRACE(t.quale);
        const QString reale = root.real(t.file);
        for (const CutRecord& c : cutAtEveryPlace(t.record.at(1))) {
            SCOPED_TRACE("a CR before character " + std::to_string(c.place + 1));
            daCapo(t);
            root.writeFile(t.file, t.record.at(0) + "\r\n" + c.line + "\r\n" + t.record.at(2) + "\r\n");
            const ricevitori::Result r = t.ricevi(reale);
            ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
            EXPECT_EQ(r.report.rejectionMessages(), c.messages(reale, 2));
            EXPECT_EQ(r.importate, 2);
            EXPECT_EQ(r.report.status(), QStringLiteral("Importazione terminata con 2 righe scartate"));
            QSqlQuery q = database::select(db, t.stato);
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), t.senzaIlSecondo);
            // Nor does the Telxon terminal's file the variation receiver writes hold anything of it.
            EXPECT_FALSE(QFile::exists(root.real(telxon)) && root.readFile(telxon).contains("OLIO"));
        }
        for (const HonestFile& f : honestFiles(t.record)) {
            SCOPED_TRACE(f.kind);
            daCapo(t);
            root.writeFile(t.file, f.data);
            const ricevitori::Result r = t.ricevi(reale);
            ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
            EXPECT_EQ(r.importate, 3);
            EXPECT_TRUE(r.report.fullSuccess()) << r.report.text().toStdString();
            QSqlQuery q = database::select(db, t.stato);
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), t.conTutti);
        }
    }
}
