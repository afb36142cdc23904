#include "downloads/listino.h"

#include "app/modulo1.h"
#include "downloads/listino_fixture.h"
#include "platform/database.h"
#include "support/cutrecord.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using fixture::Articolo;
using fixture::riga;

TEST(PriceListRecord, FieldsAreTakenFromTheirColumns) {
    Articolo a;
    a.codice = QStringLiteral("000012345");
    a.descrizione = QStringLiteral("PASTA DI SEMOLA 500G");
    a.imballo = QStringLiteral("  6");
    a.iva = QStringLiteral("4 ");
    a.prezzo = QStringLiteral("0012500");
    a.ean = QStringLiteral("8001234567890");
    a.settore = QStringLiteral("2");
    const auto r = listino::parse(riga(a));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codice, 12345);
    EXPECT_EQ(r->descrizione, QStringLiteral("PASTA DI SEMOLA 500G          "));
    EXPECT_EQ(r->imballo, 6);
    EXPECT_EQ(r->iva, 4);
    EXPECT_EQ(r->prezzo, Currency::fromRaw(12500));
    EXPECT_EQ(r->ean, QStringLiteral("8001234567890"));
    EXPECT_EQ(r->gruppo, QStringLiteral("GRUPPO              "));
    EXPECT_EQ(r->validoDal, QStringLiteral("01/12/2026"));
    EXPECT_EQ(r->validoAl, QStringLiteral("31/12/2026"));
    EXPECT_EQ(r->settore, QStringLiteral("2"));
}

TEST(PriceListRecord, ValidityAndEdgeValues) {
    struct Case {
        const char* codice;
        bool valido;
    } cases[] = {{"000000042", true}, {"   42    ", true}, {"CODICE   ", false}, {"         ", false}, {"+42      ", true}, {"12A      ", false}};
    for (const Case& c : cases) {
        Articolo a;
        a.codice = QString::fromLatin1(c.codice);
        EXPECT_EQ(listino::parse(riga(a)).has_value(), c.valido) << c.codice;
    }
    EXPECT_FALSE(listino::parse(QString()));

    Articolo zero;
    zero.prezzo = QStringLiteral("0000000");
    EXPECT_EQ(listino::parse(riga(zero))->prezzo, Currency());

    // A 150-character line: no sector and no dates, but the article is taken.
    const auto corta = listino::parse(riga(Articolo{}).left(150));
    ASSERT_TRUE(corta);
    EXPECT_EQ(corta->settore, QStringLiteral(" "));
    EXPECT_EQ(corta->validoDal, QString(10, QLatin1Char(' ')));

    // Beyond column 256 nothing is read.
    imports::RecordReader reader(listino::layout());
    reader.setData(QByteArray(300, 'x'), QStringLiteral("lungo"));
    imports::Record r;
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.raw().size(), 256);
}

TEST(PriceListRecord, PercentageIsTheWholePartOfTheChange) {
    const auto c = [](double v) { return Currency::fromDouble(v); };
    EXPECT_EQ(listino::percentuale(c(10), c(12.5)), 25);
    EXPECT_EQ(listino::percentuale(c(8), c(6.5)), -18);
    EXPECT_EQ(listino::percentuale(c(10), c(11.23456)), 12);
    EXPECT_EQ(listino::percentuale(c(1), c(10000)), 999900);
    EXPECT_EQ(listino::nomeFile(QStringLiteral("33")), QStringLiteral("agelisrusel.txt"));
    EXPECT_EQ(listino::nomeFile(QStringLiteral("01")), QStringLiteral("lisrusel.txt"));
}

class PriceListUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        root.makeDataFolder();
        db = database::open(M().percorso_dati);
        ASSERT_TRUE(db.isOpen());
        // The outlet's articles before the update: 1 goes 10 -> 12.5, 2 goes 8 -> 6.5, 3 has price 0,
        // 4 keeps its price and has an offer, 5 is withdrawn.
        const auto add = [&](int code, double price, const QString& ean) {
            ASSERT_TRUE(database::exec(db,
                QStringLiteral("INSERT INTO articolo (codart, desart, przart, ea1art, fl3art, fl1art, przoff, data1, data2, tipges)"
                               " VALUES (?, 'VECCHIO', ?, ?, 'Si', 1, 3.5, '2026-11-01', '2026-11-30', 'M')"),
                {code, price, ean}));
            ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES (?, ?, '')"), {ean, code}));
        };
        add(1, 10, QStringLiteral("8000000000001"));
        add(2, 8, QStringLiteral("8000000000002"));
        add(3, 0, QStringLiteral("8000000000003"));
        add(4, 5, QStringLiteral("8000000000004"));
        add(5, 7, QStringLiteral("8000000000005"));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000055', 5)")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO variazioni (codart) VALUES (99)")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'LISTINO')")));
    }

    Articolo art(const char* code, const char* price, const char* ean) {
        Articolo a;
        a.codice = QString::fromLatin1(code);
        a.prezzo = QString::fromLatin1(price);
        a.ean = QString::fromLatin1(ean);
        return a;
    }

    QString write(const QStringList& lines) {
        root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), fixture::file(lines));
        return root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt"));
    }

    listino::Result run(const QString& file, listino::Variante v = listino::Variante::Aggiornamento,
                        listino::PromotionStep promo = {}, std::function<bool(int)> progress = {}) {
        listino::Options o;
        o.file = file;
        o.variante = v;
        o.codListino = QStringLiteral("01");
        o.promozioni = std::move(promo);
        return listino::aggiorna(db, o, [this, progress](qint64 done, qint64, const QString& s) {
            if (!s.isEmpty())
                statuses << s;
            return !progress || progress(int(done));
        });
    }

    QVariant value(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = database::select(db, sql, params);
        return q.next() ? q.value(0) : QVariant();
    }

    QStringList standardFile() {
        Articolo nuovo = art("000000006", "0020000", "8000000000006");
        nuovo.descrizione = QStringLiteral("NUOVO ARTICOLO");
        Articolo dupEan = art("000000007", "0010000", "8000000000006");  // same EAN as 6
        Articolo blank1 = art("000000008", "0010000", "             ");
        Articolo blank2 = art("000000009", "0010000", "             ");
        Articolo last = art("000000004", "0050000", "8000000000004");
        last.dal = QStringLiteral("15/12/2026");
        last.al = QStringLiteral("15/01/2027");
        return {QStringLiteral("LISTINO DEL 01/12/2026"),
                riga(art("000000001", "0125000", "8000000000001")),
                riga(art("000000002", "0065000", "8000000000002")),
                riga(art("000000003", "0050000", "8000000000003")),
                riga(nuovo), riga(dupEan), riga(blank1), riga(blank2), QString(), riga(last), QStringLiteral("FINE")};
    }

    TestRoot root;
    QSqlDatabase db;
    QStringList statuses;
};

TEST_F(PriceListUpdate, RebuildsArticlesEanCodesVariationsAndDates) {
    const listino::Result r = run(write(standardFile()));
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.righe, 11);
    EXPECT_EQ(r.record, 8);
    EXPECT_EQ(r.report.rejections.size(), 2);  // the heading and the trailer
    EXPECT_EQ(r.report.rowsWritten, 8);
    EXPECT_EQ(r.eliminati, 1);
    // Each status text once, in the order the update reaches them.
    QStringList ordine;
    for (const QString& s : std::as_const(statuses))
        if (ordine.isEmpty() || ordine.constLast() != s)
            ordine << s;
    EXPECT_EQ(ordine, (QStringList{QStringLiteral("Controllo archivio.... attendere prego "),
                                   QStringLiteral("AGGIORNAMENTO ARTIICOLI IN CORSO..."),
                                   QStringLiteral("Aggiornamento Listino in corso ... Attendere prego"),
                                   QStringLiteral("Pulizia Listini ..."), QStringLiteral("Pulizia Listino terminata...."),
                                   listino::kTerminata}));

    // variazioni: new articles at 100 with przvec 0, re-priced ones with the truncated percentage,
    // an old price of 0 without perc, unchanged prices without a row.
    QSqlQuery v = database::select(db, QStringLiteral("SELECT codart, przvec, perc, przart, tipart, fl3art FROM variazioni ORDER BY rowid"));
    QStringList rows;
    while (v.next())
        rows << QStringLiteral("%1:%2:%3:%4").arg(v.value(0).toInt()).arg(v.value(1).toDouble()).arg(v.value(2).isNull() ? QStringLiteral("-") : v.value(2).toString()).arg(v.value(3).toDouble());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1:10:25:12.5"), QStringLiteral("2:8:-18:6.5"), QStringLiteral("3:0:-:5"),
                                 QStringLiteral("6:0:100:2"), QStringLiteral("7:0:100:1"), QStringLiteral("8:0:100:1"),
                                 QStringLiteral("9:0:100:1")}));

    // codean: one row per EAN met first, blank EAN once; the withdrawn article's codes are gone.
    QSqlQuery e = database::select(db, QStringLiteral("SELECT eanare, codare FROM codean ORDER BY rowid"));
    QStringList eans;
    while (e.next())
        eans << e.value(0).toString() + QLatin1Char('>') + e.value(1).toString();
    EXPECT_EQ(eans, (QStringList{QStringLiteral("8000000000001>1"), QStringLiteral("8000000000002>2"), QStringLiteral("8000000000003>3"),
                                 QStringLiteral("8000000000006>6"), QStringLiteral("             >8"), QStringLiteral("8000000000004>4")}));
    EXPECT_EQ(value(QStringLiteral("SELECT ea1art FROM articolo WHERE codart = 7")).toString(), QStringLiteral("8000000000006"));

    // The withdrawn article is gone; the others carry the record's fields and no offer.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 5")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 8);
    QSqlQuery a = database::select(db, QStringLiteral("SELECT desart, umart, imbart, ivart, przart, fl3art, tipges, dessot, desfor, przoff, fl1art, data1, Colli, stato, tipart FROM articolo WHERE codart = 4"));
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.value(0).toString(), QStringLiteral("ARTICOLO").leftJustified(30));
    EXPECT_EQ(a.value(1).toString(), QStringLiteral("CT"));
    EXPECT_EQ(a.value(2).toDouble(), 6);
    EXPECT_EQ(a.value(3).toInt(), 22);
    EXPECT_EQ(a.value(4).toDouble(), 5);
    EXPECT_EQ(a.value(5).toString(), QStringLiteral("Si"));
    EXPECT_EQ(a.value(6).toString(), QStringLiteral("M"));
    EXPECT_EQ(a.value(7).toString(), QString(20, QLatin1Char(' ')));
    EXPECT_EQ(a.value(8).toString(), QString(35, QLatin1Char(' ')));
    EXPECT_EQ(a.value(9).toDouble(), 0);
    EXPECT_EQ(a.value(10).toInt(), 0);
    EXPECT_EQ(a.value(11).toString(), QStringLiteral("1899-12-30"));
    EXPECT_TRUE(a.value(12).isNull());
    EXPECT_EQ(a.value(13).toString(), QString());
    EXPECT_EQ(a.value(14).toString(), QStringLiteral("1"));

    // The dates of the last valid record.
    EXPECT_EQ(value(QStringLiteral("SELECT note FROM listini WHERE codlis = '01'")).toString(), QStringLiteral("15/12/2026"));
    EXPECT_EQ(value(QStringLiteral("SELECT datafine FROM listini WHERE codlis = '01'")).toString(), QStringLiteral("15/01/2027"));
    EXPECT_EQ(r.ultimoCodice, 9);
}

TEST_F(PriceListUpdate, SameCodeTwiceGivesTwoVariationsButOneInTheManualImport) {
    const QStringList lines{riga(art("000000001", "0120000", "8000000000001")), riga(art("000000001", "0130000", "8000000000001"))};
    ASSERT_FALSE(run(write(lines)).report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM variazioni WHERE codart = 1")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT przvec FROM variazioni WHERE codart = 1 ORDER BY rowid DESC")).toDouble(), 12);
    EXPECT_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 1")).toDouble(), 13);

    ASSERT_FALSE(run(write(lines), listino::Variante::Manuale).report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM variazioni WHERE codart = 1")).toInt(), 1);
}

TEST_F(PriceListUpdate, ManualImportSaysSoWhenTheFileReadCannotBeDeleted) {
    const QString file = write(standardFile());
    listino::Options o;
    o.file = file;
    o.variante = listino::Variante::Manuale;
    o.codListino = QStringLiteral("01");
    // Just before the commit a folder takes the file's place: the articles are kept, the file is not removed.
    const listino::Result r = listino::aggiorna(db, o, [&](qint64, qint64, const QString& s) {
        if (s == QStringLiteral("Pulizia Listino terminata....")) {
            QFile::remove(file);
            QDir().mkpath(file);
        }
        return true;
    });
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 4")).toInt(), 1);
    EXPECT_NE(r.stato, listino::kTerminata);
    EXPECT_TRUE(r.stato.contains(QStringLiteral("Impossibile cancellare il file"))) << r.stato.toStdString();
}

TEST_F(PriceListUpdate, ManualImportKeepsOffersAndWritesSectorS) {
    ASSERT_FALSE(run(write(standardFile()), listino::Variante::Manuale).report.failed());
    QSqlQuery a = database::select(db, QStringLiteral("SELECT przoff, fl1art, data1, tipart FROM articolo WHERE codart = 4"));
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.value(0).toDouble(), 3.5);
    EXPECT_EQ(a.value(1).toInt(), 1);
    EXPECT_EQ(a.value(2).toString(), QStringLiteral("2026-11-01"));
    EXPECT_EQ(a.value(3).toString(), QStringLiteral("S"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM variazioni WHERE tipart <> 'S'")).toInt(), 0);
}

TEST_F(PriceListUpdate, AFileWithoutRecordsChangesNothing) {
    const QString before = fixture::snapshot(db);
    for (const QStringList& lines : {QStringList{}, QStringList{QStringLiteral("LISTINO"), QString(), QStringLiteral("FINE")}}) {
        statuses.clear();
        const listino::Result r = run(write(lines));
        EXPECT_TRUE(r.report.failed());
        EXPECT_EQ(r.report.errorKind, imports::ErrorKind::Input);
        EXPECT_EQ(statuses.constLast(), listino::kNonRiuscita);
        EXPECT_EQ(fixture::snapshot(db), before);
    }
    const listino::Result missing = run(root.real(QStringLiteral("c:\\sorvel\\manca.txt")));
    EXPECT_TRUE(missing.report.failed());
    EXPECT_EQ(missing.report.errorKind, imports::ErrorKind::Input);
    EXPECT_EQ(missing.stato, listino::kNonRiuscita);
    EXPECT_EQ(fixture::snapshot(db), before);
}

TEST_F(PriceListUpdate, AnUpdateStoppedPartWayLeavesTheDatabaseAsItWas) {
    const QString before = fixture::snapshot(db);
    int calls = 0;
    // Stopped while the records are applied.
    listino::Result r = run(write(standardFile()), listino::Variante::Aggiornamento, {}, [&](int) { return ++calls < 4; });
    EXPECT_TRUE(r.report.cancelled);
    EXPECT_EQ(fixture::snapshot(db), before);

    // A promotion import that fails after its own changes undoes the whole update.
    r = run(write(standardFile()), listino::Variante::Aggiornamento, [](QSqlDatabase d, const progress::Callback&, QString* e, listino::EsitoPromozioni*) {
        database::exec(d, QStringLiteral("DELETE FROM articolo"));
        *e = QStringLiteral("disco pieno");
        return false;
    });
    EXPECT_FALSE(r.report.cancelled);
    EXPECT_EQ(r.report.error, QStringLiteral("disco pieno"));
    EXPECT_EQ(r.report.errorKind, imports::ErrorKind::Work);
    EXPECT_TRUE(statuses.constLast().contains(QStringLiteral("disco pieno")));
    EXPECT_EQ(fixture::snapshot(db), before);
}

TEST_F(PriceListUpdate, ASecondRunOfTheSameListChangesOnlyWhatDiffers) {
    // The second run withdraws the offers the new articles never had (Null becomes 0); a third one
    // finds everything as the second left it.
    ASSERT_FALSE(run(write(standardFile())).report.failed());
    ASSERT_FALSE(run(write(standardFile())).report.failed());
    const QString after = fixture::snapshot(db);
    ASSERT_FALSE(run(write(standardFile())).report.failed());
    // variazioni is rebuilt empty (no price changed), everything else is as the run before left it.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM variazioni")).toInt(), 0);
    QString again = fixture::snapshot(db);
    const auto tables = [](const QString& s, const char* from, const char* to) {
        return s.mid(s.indexOf(QLatin1String(from)), s.indexOf(QLatin1String(to)) - s.indexOf(QLatin1String(from)));
    };
    EXPECT_EQ(tables(again, "articolo", "variazioni"), tables(after, "articolo", "variazioni"));

    // An offer left by a promotion is withdrawn, a description changed only in case is written.
    ASSERT_TRUE(database::exec(db, QStringLiteral("UPDATE articolo SET przoff = 9, fl1art = 1, data1 = '2026-12-01' WHERE codart = 2")));
    QStringList lines = standardFile();
    Articolo minuscolo = art("000000003", "0050000", "8000000000003");
    minuscolo.descrizione = QStringLiteral("articolo");
    lines[3] = riga(minuscolo);
    ASSERT_FALSE(run(write(lines)).report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT przoff || '/' || fl1art || '/' || data1 FROM articolo WHERE codart = 2")).toString(),
              QStringLiteral("0.0/0/1899-12-30"));
    EXPECT_EQ(value(QStringLiteral("SELECT desart FROM articolo WHERE codart = 3")).toString(), QStringLiteral("articolo").leftJustified(30));
}

TEST_F(PriceListUpdate, AFileOfManyBatchesIsReadOnceWithItsLinesAndBarInOrder) {
    // More lines than one batch holds, a heading and a blank line in the second batch: every record
    // applied once, the rejected line at its own line number, the bar rising with the file to its end
    // before the sweep starts it again.
    QStringList lines;
    for (int i = 1; i <= 6000; ++i) {
        const QByteArray code = QByteArray::number(1000 + i).rightJustified(9, '0');
        const QByteArray ean = "8" + QByteArray::number(1000 + i).rightJustified(12, '0');
        lines << riga(art(code.constData(), "0012500", ean.constData()));
    }
    lines[4499] = QStringLiteral("LISTINO DEL 01/12/2026");
    lines[5199] = QString();
    QList<int> bar;
    const listino::Result r = run(write(lines), listino::Variante::Aggiornamento, {}, [&](int done) {
        bar << done;
        return true;
    });
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.righe, 6000);
    EXPECT_EQ(r.record, 5998);
    ASSERT_EQ(r.report.rejections.size(), 1);
    EXPECT_EQ(r.report.rejections.at(0).line, 4500);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart > 1000")).toInt(), 5998);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM variazioni")).toInt(), 5998);
    qsizetype drop = 1;
    while (drop < bar.size() && bar[drop] >= bar[drop - 1])
        ++drop;
    ASSERT_LT(drop, bar.size());
    EXPECT_GT(bar[drop - 1], 19900);
    EXPECT_GT(QSet<int>(bar.begin(), bar.begin() + drop).size(), 100);
}

// A fresh database holds no listini row: the update adds the outlet's list with its dates, and leaves
// the other lists as they are.
TEST_F(PriceListUpdate, TheOutletsListIsAddedWhenMissingWithItsDates) {
    ASSERT_TRUE(database::exec(db, QStringLiteral("UPDATE listini SET codlis = '02'")));
    ASSERT_FALSE(run(write(standardFile())).report.failed());
    EXPECT_TRUE(value(QStringLiteral("SELECT note FROM listini WHERE codlis = '02'")).isNull());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM listini WHERE codlis = '01'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT dsclistino FROM listini WHERE codlis = '01'")).toString(), QStringLiteral("Listino 01"));
    EXPECT_FALSE(value(QStringLiteral("SELECT note FROM listini WHERE codlis = '01'")).toString().trimmed().isEmpty());
    // A second run finds it and only stores the dates again.
    ASSERT_FALSE(run(write(standardFile())).report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM listini")).toInt(), 2);
}

TEST_F(PriceListUpdate, PromotionArticlesSurviveTheSweep) {
    const auto promo = [](QSqlDatabase d, const progress::Callback&, QString*, listino::EsitoPromozioni*) {
        return database::exec(d, QStringLiteral("INSERT INTO articolo (codart, fl3art, stato) VALUES (77, 'Si', 'PROM')"));
    };
    const listino::Result r = run(write(standardFile()), listino::Variante::Aggiornamento, promo);
    ASSERT_FALSE(r.report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 77")).toInt(), 1);
    // The sweep walks the articles of the price list, not those the promotions add after them.
    EXPECT_EQ(r.ultimoCodice, 9);
}

}  // namespace

// An article line cut short or holding a number no list holds is rejected with its line and field, its
// article keeps its row as it was, nothing is swept (the damaged line's article would be taken for
// withdrawn) and the closing status says how many lines were left out.
TEST_F(PriceListUpdate, DamagedArticleLinesAreRejectedAndNothingIsSwept) {
    const QString uno = riga(art("000000001", "0125000", "8000000000001"));
    const auto with = [&](qsizetype at, const char* what) { return QString(uno).insert(at, QLatin1String(what)); };
    Articolo prezzoInfinito = art("000000001", "1e9999 ", "8000000000001");
    Articolo prezzoEnorme = art("000000001", "9e99999", "8000000000001");
    Articolo imballo = art("000000001", "0125000", "8000000000001");
    imballo.imballo = QStringLiteral("9e9");
    struct Case {
        const char* what;
        QString line;
        const char* field;
        const char* reason;
    } cases[] = {
        {"the code alone", QStringLiteral("000000001"), "descrizione", "riga troppo corta (9 caratteri, ne servono almeno 66)"},
        {"ending at column 46", uno.left(46), "prezzo", "riga troppo corta (46 caratteri, ne servono almeno 66)"},
        {"cut inside the price", uno.left(50), "prezzo", "riga troppo corta (50 caratteri, ne servono almeno 66)"},
        {"cut inside the EAN", uno.left(60), "ean", "riga troppo corta (60 caratteri, ne servono almeno 66)"},
        {"an LF in the description", with(15, "\n"), "descrizione", "riga troppo corta (15 caratteri, ne servono almeno 66)"},
        {"a price of 1e9999", riga(prezzoInfinito), "prezzo", "\"1e9999\" è fuori dai limiti del campo"},
        {"a price of 9e99999", riga(prezzoEnorme), "prezzo", "\"9e99999\" è fuori dai limiti del campo"},
        {"a pack of 9e9", riga(imballo), "imballo", "\"9e9\" è fuori dai limiti del campo"},
    };
    const QString before = fixture::snapshot(db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(database::exec(db, QStringLiteral("UPDATE articolo SET przart = 10, desart = 'VECCHIO' WHERE codart = 1")));
        QStringList lines = standardFile();
        lines[1] = c.line;
        statuses.clear();
        const listino::Result r = run(write(lines));
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.scartate, 1);
        const auto damaged = std::find_if(r.report.rejections.cbegin(), r.report.rejections.cend(),
                                          [](const imports::Rejection& j) { return j.line == 2; });
        ASSERT_NE(damaged, r.report.rejections.cend());
        EXPECT_TRUE(damaged->message().endsWith(QStringLiteral("lisrusel.txt, riga 2, campo %1: %2").arg(QLatin1String(c.field), QString::fromUtf8(c.reason))))
            << damaged->message().toStdString();
        EXPECT_EQ(r.stato, listino::scartate(1));
        EXPECT_EQ(statuses.constLast(), QStringLiteral("Elaborazione terminata con 1 riga del listino scartata: gli articoli non presenti nel listino non sono stati eliminati"));
        EXPECT_FALSE(statuses.contains(QStringLiteral("Pulizia Listini ...")));
        // The damaged line's article as it was; the withdrawn one still there; the good lines applied.
        EXPECT_EQ(value(QStringLiteral("SELECT przart || ' ' || desart FROM articolo WHERE codart = 1")).toString(), QStringLiteral("10.0 VECCHIO"));
        EXPECT_EQ(r.eliminati, 0);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 5")).toInt(), 1);
        EXPECT_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 2")).toDouble(), 6.5);
    }
    // A list whose lines are all whole sweeps as ever.
    const listino::Result r = run(write(standardFile()));
    EXPECT_EQ(r.scartate, 0);
    EXPECT_EQ(r.stato, listino::kTerminata);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 5")).toInt(), 0);
    Q_UNUSED(before);
}

// A record a CR cut, wherever the CR stands, is refused whole: both pieces are named with their text and
// counted as damaged article lines, nothing of them is stored (no article made of an EAN's digits, no
// article at price 0 or with its group emptied, no EAN row), nothing is swept, and the update does not end
// as a plain success. The records around it are applied.
TEST_F(PriceListUpdate, ARecordACrCutsIsRefusedWholeWhereverTheCrStands) {
    const QByteArray due = codec::encode(riga(art("000000002", "0065000", "8000000000002")));
    const QByteArray quattro = codec::encode(riga(art("000000004", "0050000", "8000000000004")));
    for (const CutRecord& c : cutAtEveryPlace(codec::encode(riga(art("000000001", "0125000", "8000000000001"))))) {
        SCOPED_TRACE("a CR before character " + std::to_string(c.place + 1));
        ASSERT_TRUE(database::exec(db, QStringLiteral("UPDATE articolo SET przart = 10, desart = 'VECCHIO' WHERE codart = 1")));
        root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), due + "\r\n" + c.line + "\r\n" + quattro + "\r\n");
        statuses.clear();
        const listino::Result r = run(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt")));
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.report.rejectionMessages(), c.messages(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt")), 2));
        EXPECT_EQ(r.scartate, 2);
        EXPECT_EQ(r.record, 2);
        EXPECT_EQ(r.stato, listino::scartate(2));
        EXPECT_FALSE(statuses.contains(listino::kTerminata));
        EXPECT_EQ(r.eliminati, 0);
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(codart || ' ' || przart || ' ' || trim(desart), '; ') FROM "
                                       "(SELECT codart, przart, desart FROM articolo ORDER BY codart)"))
                      .toString(),
                  QStringLiteral("1 10.0 VECCHIO; 2 6.5 ARTICOLO; 3 0.0 VECCHIO; 4 5.0 ARTICOLO; 5 7.0 VECCHIO"));
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(eanare || '>' || codare, '; ') FROM (SELECT * FROM codean ORDER BY rowid)"))
                      .toString(),
                  QStringLiteral("8000000000002>2; 8000000000004>4"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM variazioni WHERE codart NOT IN (2, 4)")).toInt(), 0);
    }
}

// The same records read the same whatever honest line ends the file has: CR LF, LF, CRs alone, CRs doubled
// before the LF, a last line without its line end, a closing Ctrl-Z.
TEST_F(PriceListUpdate, HonestLineEndsReadAsBefore) {
    const QList<QByteArray> righe{codec::encode(riga(art("000000002", "0065000", "8000000000002"))),
                                  codec::encode(riga(art("000000001", "0125000", "8000000000001"))),
                                  codec::encode(riga(art("000000004", "0050000", "8000000000004")))};
    for (const HonestFile& f : honestFiles(righe)) {
        SCOPED_TRACE(f.kind);
        root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), f.data);
        const listino::Result r = run(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt")));
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.report.rejected, 0) << r.report.rejectionMessages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.record, 3);
        EXPECT_EQ(r.righe, 3);
        EXPECT_EQ(r.stato, listino::kTerminata);
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(codart || ' ' || przart, '; ') FROM (SELECT codart, przart FROM articolo ORDER BY codart)"))
                      .toString(),
                  QStringLiteral("1 12.5; 2 6.5; 4 5.0"));
    }
}

// A byte-order mark before the first record is no part of it: the article is taken, and not swept.
TEST_F(PriceListUpdate, AByteOrderMarkBeforeTheFirstRecordIsReadPast) {
    QStringList lines = standardFile();
    lines.removeFirst();  // the heading: the first line is a record
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), QByteArray("\xEF\xBB\xBF") + fixture::file(lines));
    const listino::Result r = run(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt")));
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.stato, listino::kTerminata);
    EXPECT_EQ(r.record, 8);
    ASSERT_EQ(r.report.rejections.size(), 1);  // the trailer
    EXPECT_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 1")).toDouble(), 12.5);
    EXPECT_EQ(r.eliminati, 1);
}

// The change in percent of a price past every honest figure stays a figure (no overflow on the way).
TEST(PriceListRecord, PercentageOfExtremePricesStaysInRange) {
    const Currency most = Currency::fromRaw(std::numeric_limits<int64_t>::max());
    const Currency least = Currency::fromRaw(-std::numeric_limits<int64_t>::max());
    for (const auto& [vecchio, nuovo] : {std::pair{Currency::fromRaw(1), most}, std::pair{most, least}, std::pair{least, most},
                                         std::pair{Currency::fromRaw(-1), most}}) {
        const int32_t p = listino::percentuale(vecchio, nuovo);
        EXPECT_GE(p, -99999);
        EXPECT_LE(p, 999999);
    }
}

// A record whose code names no article (0, or below 0) gives its EAN no codean row: the first article
// after it that carries the EAN gets the row, and the EAN finds it.
TEST_F(PriceListUpdate, AnEanIsGivenToItsFirstArticleNotToACodeOfNone) {
    const listino::Result r = run(write({riga(art("000000000", "0010000", "8000000000070")), riga(art("-00000001", "0010000", "8000000000080")),
                                         riga(art("000000007", "0010000", "8000000000070")), riga(art("000000008", "0010000", "8000000000080"))}));
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    QSqlQuery e = database::select(db, QStringLiteral("SELECT eanare, quote(codare) FROM codean ORDER BY rowid"));
    QStringList eans;
    while (e.next())
        eans << e.value(0).toString() + QLatin1Char('>') + e.value(1).toString();
    EXPECT_EQ(eans, (QStringList{QStringLiteral("8000000000070>7"), QStringLiteral("8000000000080>8")}));
}
