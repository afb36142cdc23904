/*
 * Tests pricing a stock count read from a METEOR file. Each line's code becomes a key and is
 * looked up in the other program's articoli table, first without leading zeros, then by a second
 * key with one zero in front. The article is priced at cost less cascaded discounts and written as
 * an Inventario row, numbered after the month's highest. Prezzato reads the table through
 * ArticoliCalve::leggi and runs inventario::importa over M().file_meteor. Tests swap the table
 * with soloArticoli, or by rebuilding fonte, before calling importo.
 */
#include "inventario_support.h"
#include "inventory/calvenzio.h"

#include <QFile>

#include <cmath>
#include <limits>

using namespace inv;

namespace {

// A METEOR line in the article layout: code 1-13, quantity 47-51.
QByteArray linea(const QByteArray& codice, const QByteArray& quantita) {
    // Fields are cut to their widths: the code left-justified in 13, then 33 filler bytes, then
    // the quantity right-justified in 5 so that it ends at character 51, then six zeros and CRLF.
    // A 14-character code keeps its first 13, and an empty quantity becomes five blanks.
    return codice.leftJustified(13, ' ', true) + QByteArray(33, '.') + quantita.rightJustified(5, ' ', true) + "000000\r\n";
}

// Adds to Ambiente an articoli source and the ArticoliCalve read from it, and points the METEOR
// file at c:\meteor\dati1.dat for every test built on it.
struct Prezzato : Ambiente {
    mdb::Tables fonte;
    std::optional<inventario::ArticoliCalve> articoli;
    Prezzato() {
        mdb::Table t = inv::articoli();
        // Code 1234567 appears twice; the rows test expects this first row (10 less 10% and 5% =
        // 8.55, unit PZX shown as PZ), never DOPPIONE at 99.
        riga(t, QStringLiteral("1234567"), QStringLiteral("BISCOTTI FROLLINI CON GOCCE DI CIOCCOLATO"), 10, {10, 5}, 22, QStringLiteral("PZX"));
        // Kept with its leading zero, so a line coded 0000000000555 reaches it only through the
        // second key.
        riga(t, QStringLiteral("0555"), QStringLiteral("ACQUA"), 0.3, {}, 4, QStringLiteral("B"));
        riga(t, QStringLiteral("1234567"), QStringLiteral("DOPPIONE"), 99, {}, 22, QStringLiteral("PZ"));
        fonte.add(t);
        QString errore;
        articoli = inventario::ArticoliCalve::leggi(fonte, QStringLiteral("prova.mdb"), &errore);
        EXPECT_TRUE(articoli) << errore.toStdString();
        M().file_meteor = QStringLiteral("c:\\meteor\\dati1.dat");
    }
    // The other program's articles become this table alone.
    void soloArticoli(const mdb::Table& t) {
        // Cleared before adding, so the constructor's three rows do not stay alongside t.
        fonte = mdb::Tables();
        fonte.add(t);
        QString errore;
        articoli = inventario::ArticoliCalve::leggi(fonte, QStringLiteral("prova.mdb"), &errore);
        ASSERT_TRUE(articoli) << errore.toStdString();
    }
    // Defaults to March 2026, the month the row expectations use; articoli must hold a value. A
    // progress callback returning false stops the import (see the cancel test).
    terminali::Esito importo(int anno = 2026, int mese = 3, const progress::Callback& progresso = {}) {
        return inventario::importa(inventario::calvenzio(*articoli), M().file_meteor, anno, mese, progresso);
    }
};

}  // namespace

TEST(PricedCount, KeysWithoutLeadingZerosAndTheSecondKey) {
    struct Caso {
        const char* codice;
        const char* chiave;
        const char* seconda;
    };
    // Keys drop leading zeros and are blank-padded to 16; the second key puts one 0 before the
    // first key and keeps 16 characters. Zeros or blanks give a blank key and a second key of just
    // 0; inner blanks stay, as 00 12 gives " 12".
    const Caso casi[] = {
        {"0000001234567", "1234567         ", "01234567        "},
        {"8001234567890", "8001234567890   ", "08001234567890  "},
        {"0000000000000", "                ", "0               "},
        {"             ", "                ", "0               "},
        {"00 12        ", " 12             ", "0 12            "},
    };
    for (const Caso& c : casi) {
        const QString k = inventario::chiave(QString::fromLatin1(c.codice));
        EXPECT_EQ(k, QString::fromLatin1(c.chiave)) << c.codice;
        // secondaChiave is fed the first key, not the raw code.
        EXPECT_EQ(inventario::secondaChiave(k), QString::fromLatin1(c.seconda)) << c.codice;
    }
}

TEST(PricedCount, CostLessCascadedDiscountsKeptToTheTenThousandth) {
    // 10 less 10% is 9, less 5% is 8.55; the empty QVariants among the five discounts leave the
    // cost as it is.
    EXPECT_EQ(inventario::costoNetto(10.0, {10, 5, QVariant(), QVariant(), QVariant()}), Currency::fromDouble(8.55));
    // An empty discount and a discount of 0 give the same.
    EXPECT_EQ(inventario::costoNetto(10.0, {10, 0, 5, 0, 0}), inventario::costoNetto(10.0, {10, QVariant(), 5, QVariant(), QVariant()}));
    // Each step is rounded before the next: 9.99 - 33.3% = 6.66333 -> 6.6633; - 7% = 6.196869 -> 6.1969.
    EXPECT_EQ(inventario::costoNetto(9.99, {33.3, 7}).raw(), 61969);
    // With no cost the result is the default Currency, whatever the discounts.
    EXPECT_EQ(inventario::costoNetto(QVariant(), {10}), Currency());
}

TEST(PricedCount, TheTableAndItsFieldsMustBeThere) {
    QString errore;
    mdb::Tables vuota;
    // The message quotes the path passed here; nothing is opened.
    EXPECT_FALSE(inventario::ArticoliCalve::leggi(vuota, QStringLiteral("C:\\programmi\\calve\\dati.mdb"), &errore));
    EXPECT_EQ(errore, QStringLiteral("ATTENZIONE !!!! Nel database C:\\programmi\\calve\\dati.mdb la tabella articoli non esiste o non si "
                                     "può leggere: impossibile prezzare l'inventario."));
    mdb::Tables senzaSconto;
    mdb::Table t = inv::articoli();
    // One missing column in an otherwise complete layout is enough to refuse the table, and the
    // message names it.
    t.columns.removeAll(QStringLiteral("sconto3"));
    senzaSconto.add(t);
    EXPECT_FALSE(inventario::ArticoliCalve::leggi(senzaSconto, QStringLiteral("x.mdb"), &errore));
    EXPECT_TRUE(errore.contains(QStringLiteral("manca il campo sconto3"))) << errore.toStdString();

    // The real reader over a real database of another layout.
    ASSERT_TRUE(fixtureExists(QStringLiteral("nwind.mdb")));
    // nwind.mdb is a real database without an articoli table, so leggi fails on the table before
    // any field check.
    const auto db = mdb::Database::open(fixturePath(QStringLiteral("nwind.mdb")), &errore);
    ASSERT_TRUE(db) << errore.toStdString();
    EXPECT_FALSE(inventario::ArticoliCalve::leggi(*db, QStringLiteral("nwind.mdb"), &errore));
    EXPECT_TRUE(errore.contains(QStringLiteral("la tabella articoli non esiste"))) << errore.toStdString();
}

TEST(PricedCount, OpensTheOtherProgramsDatabaseOnDriveC) {
    Ambiente a;
    QString errore;
    // apriArticoliCalve takes no path; it looks at c:\programmi\calve\dati.mdb in the Ambiente's
    // files. The checks run in order: missing file, content that is not a database, a database
    // without articoli.
    EXPECT_FALSE(inventario::apriArticoliCalve(&errore));
    EXPECT_EQ(errore, QStringLiteral("ATTENZIONE !!!! Il database C:\\programmi\\calve\\dati.mdb non esiste: impossibile prezzare l'inventario."));
    a.t.writeFile(QStringLiteral("c:\\programmi\\calve\\dati.mdb"), "non un database");
    EXPECT_FALSE(inventario::apriArticoliCalve(&errore));
    EXPECT_TRUE(errore.contains(QStringLiteral("non è un database leggibile"))) << errore.toStdString();
    QFile::remove(a.t.real(QStringLiteral("c:\\programmi\\calve\\dati.mdb")));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("nwind.mdb")), a.t.real(QStringLiteral("c:\\programmi\\calve\\dati.mdb"))));
    EXPECT_FALSE(inventario::apriArticoliCalve(&errore));
    EXPECT_TRUE(errore.contains(QStringLiteral("la tabella articoli non esiste"))) << errore.toStdString();
}

TEST(PricedCount, RowsPricedNumberedAfterTheMonthAndTheFileReadDeleted) {
    Prezzato a;
    // The month already holds rows up to 40 (and one of another count, without a number).
    ASSERT_TRUE(database::exec(datinv(), QStringLiteral("INSERT INTO Inventario (anno, mese, ns) VALUES (2026, 3, 40)")));
    ASSERT_TRUE(database::exec(datinv(), QStringLiteral("INSERT INTO Inventario (anno, mese, ns) VALUES (2026, 3, NULL)")));
    ASSERT_TRUE(database::exec(datinv(), QStringLiteral("INSERT INTO Inventario (anno, mese, ns) VALUES (2026, 4, 90)")));
    // The fourth line has a blank quantity and is written with quantity and total 0.
    a.t.writeFile(M().file_meteor, linea("0000001234567", "3") + linea("0000000000555", "2") + linea("8001234567890", "1") +
                                       linea("0000001234567", ""));
    a.t.writeFile(QStringLiteral("c:\\meteor\\dati1.bak"), "altro");
    auto& m = M();
    // Known order values, checked afterwards to show the import leaves them alone.
    m.anno_ord = 2025;
    m.numero_ord = 7;
    m.riga_ord = 5;

    const terminali::Esito e = a.importo();
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    const QStringList r = righe();
    // Three rows inserted above plus four imported lines.
    ASSERT_EQ(r.size(), 7);
    const QString biscotti = QStringLiteral("BISCOTTI FROLLINI CON GOCCE DI");
    // Descriptions are cut to 30 characters and units to 2; the total is price times quantity:
    // 8.55 × 3 = 25.65, 0.3 × 2 = 0.6.
    EXPECT_EQ(r.mid(3), (QStringList{
                            QStringLiteral("2026 3 0 [1234567      ] 1 8.55 3 3 [%1] 22 [PZ] 25.65 41").arg(biscotti),
                            // Found by the second key, which the row keeps.
                            QStringLiteral("2026 3 0 [0555         ] 1 0.3 2 2 [%1] 4 [B ] 0.6 42").arg(QStringLiteral("ACQUA").leftJustified(30)),
                            // Not found: the row keeps the second key's first 13 characters.
                            QStringLiteral("2026 3 0 [0800123456789] 1 0 1 0 [%1] 0 [00] 0 43").arg(nonTrovato()),
                            QStringLiteral("2026 3 0 [1234567      ] 1 8.55 0 0 [%1] 22 [PZ] 0 44").arg(biscotti),
                        }));
    // righeUltimo is the number of the last row written.
    EXPECT_EQ(e.righeUltimo, 44);
    // The file read goes; the other files of the folder stay.
    EXPECT_FALSE(QFile::exists(a.t.real(M().file_meteor)));
    EXPECT_TRUE(QFile::exists(a.t.real(QStringLiteral("c:\\meteor\\dati1.bak"))));
    // The current order's variables are not the count's.
    EXPECT_EQ(m.anno_ord, 2025);
    EXPECT_EQ(m.numero_ord, 7);
    EXPECT_EQ(m.riga_ord, 5);

    // Another month numbers from 1.
    a.t.writeFile(M().file_meteor, linea("0000001234567", "1"));
    // May has no rows yet, so its first row is numbered 1 even though March reached 44.
    ASSERT_TRUE(a.importo(2026, 5).ok());
    EXPECT_TRUE(righe().last().endsWith(QStringLiteral(" 1")));
}

// 0000000000000 names no article, not even one the other program keeps under "0": its line is an article not
// found, with no key.
TEST(PricedCount, ACodeOfZerosNamesNoArticle) {
    Prezzato a;
    mdb::Table t = inv::articoli();
    // The second key of an all-zero code is 0 padded to 16, which could match this article; the
    // test expects it is not used.
    riga(t, QStringLiteral("0"), QStringLiteral("ARTICOLO ZERO"), 5, {}, 22, QStringLiteral("PZ"));
    riga(t, QStringLiteral("0555"), QStringLiteral("ACQUA"), 0.3, {}, 4, QStringLiteral("B"));
    a.soloArticoli(t);
    a.t.writeFile(M().file_meteor, linea("0000000000000", "3") + linea("0000000000555", "2"));
    const terminali::Esito e = a.importo();
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    // Only these two rows exist; the all-zero line gets a blank ean, price 0 and number 1.
    EXPECT_EQ(righe(), (QStringList{
                           QStringLiteral("2026 3 0 [             ] 1 0 3 0 [%1] 0 [00] 0 1").arg(nonTrovato()),
                           QStringLiteral("2026 3 0 [0555         ] 1 0.3 2 2 [%1] 4 [B ] 0.6 2").arg(QStringLiteral("ACQUA").leftJustified(30)),
                       }));
}

TEST(PricedCount, AStopOrAFullMonthChangesNothingAndKeepsTheFile) {
    Prezzato a;
    QByteArray file;
    for (int i = 0; i < 20; ++i)
        file += linea("0000001234567", "1");
    a.t.writeFile(M().file_meteor, file);
    int chiamate = 0;
    // ++chiamate < 5 lets the first four calls go on and stops at the fifth, before the 20 lines
    // are done. A stop writes nothing and keeps the file.
    terminali::Esito e = a.importo(2026, 3, [&chiamate](qint64, qint64, const QString&) { return ++chiamate < 5; });
    EXPECT_TRUE(e.report.cancelled);
    EXPECT_EQ(conta(), 0);
    EXPECT_TRUE(QFile::exists(a.t.real(M().file_meteor)));

    // The line number is 16 bits: a month that already reached the last one takes no more rows.
    ASSERT_TRUE(database::exec(datinv(), QStringLiteral("INSERT INTO Inventario (anno, mese, ns) VALUES (2026, 3, 32767)")));
    e = a.importo();
    EXPECT_FALSE(e.ok());
    EXPECT_TRUE(e.report.error.contains(QStringLiteral("numero massimo di righe"))) << e.report.error.toStdString();
    EXPECT_EQ(conta(), 1);
    EXPECT_TRUE(QFile::exists(a.t.real(M().file_meteor)));
}

// A count whose every line is refused writes no row: the file it would delete stays, and the report names
// the first line refused.
TEST(PricedCount, AFileOfLinesAllRefusedIsKept) {
    Prezzato a;
    mdb::Table t = inv::articoli();
    // A cost of 1e300 is past what the cost field holds, so both lines that find this article are
    // refused.
    riga(t, QStringLiteral("555"), QStringLiteral("ACQUA"), 1e300, {}, 4, QStringLiteral("B"));
    a.soloArticoli(t);
    a.t.writeFile(M().file_meteor, linea("0000000000555", "2") + linea("0000000000555", "1"));
    const terminali::Esito e = a.importo();
    EXPECT_FALSE(e.ok());
    EXPECT_TRUE(e.nienteAcquisito);
    // The message counts the refused lines and names the first by line, field and the database
    // name given to leggi.
    EXPECT_TRUE(e.report.error.startsWith(QStringLiteral("Nessuna riga del file c:\\meteor\\dati1.dat è stata acquisita: 2 righe scartate "
                                                         "(la prima, riga 1, campo costo: l'articolo \"555\" di prova.mdb ha ")))
        << e.report.error.toStdString();
    EXPECT_TRUE(e.report.error.endsWith(QStringLiteral(". Il file non è stato cancellato."))) << e.report.error.toStdString();
    EXPECT_EQ(conta(), 0);
    EXPECT_TRUE(QFile::exists(a.t.real(M().file_meteor)));
}

// Every figure the count reads from articoli is a number within its field, or the line that found the
// row is refused and named (the other lines are written); the file goes as after any count.
TEST(PricedCount, FiguresPastTheirFieldsRefuseTheirLines) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Caso {
        const char* id;
        QVariant costo;
        QVariantList sconti;
        QVariant iva;
        const char* quantita;
        const char* campo;  // the field the line is refused for; nullptr: written at prezzo
        double prezzo = 0;
    };
    const QVariant vuoto;
    // Case n becomes article and line n. Refused: cost huge, negative, infinite, NaN or text; IVA
    // huge, -1, 101 or text; discounts of 250, -5, NaN or text; the amount 1e12 × 99999. Accepted:
    // "12,50" as 12.5, an empty cost as 0, IVA 100, discount 100 giving 0, text "50" giving 5.
    const Caso casi[] = {
        {"101", 1e300, {}, 22, "1", "costo"},
        {"102", -1e300, {}, 22, "1", "costo"},
        {"103", inf, {}, 22, "1", "costo"},
        {"104", std::nan(""), {}, 22, "1", "costo"},
        {"105", QStringLiteral("dieci"), {}, 22, "1", "costo"},
        {"106", QStringLiteral("12,50"), {}, 22, "1", nullptr, 12.5},
        {"107", vuoto, {}, 22, "1", nullptr, 0},
        {"108", 922337203685476.0, {}, 22, "1", nullptr, 922337203685476.0},
        {"109", 10.0, {}, 1e300, "1", "iva"},
        {"110", 10.0, {}, -1, "1", "iva"},
        {"111", 10.0, {}, 101, "1", "iva"},
        {"112", 10.0, {}, QStringLiteral("ventidue"), "1", "iva"},
        {"113", 10.0, {}, 100, "1", nullptr, 10},
        {"114", 10.0, {vuoto, 250}, 22, "1", "sconto1"},
        {"115", 10.0, {-5}, 22, "1", "scontoa"},
        {"116", 10.0, {vuoto, vuoto, vuoto, vuoto, std::nan("")}, 22, "1", "sconto4"},
        {"117", 10.0, {vuoto, vuoto, QStringLiteral("metà")}, 22, "1", "sconto2"},
        {"118", 10.0, {100}, 22, "1", nullptr, 0},
        {"119", 10.0, {QStringLiteral("50")}, 22, "1", nullptr, 5},
        // The figures are good, but the line's amount is past what the currency holds.
        {"120", 1e12, {}, 22, "99999", "quantita"},
    };
    Prezzato a;
    mdb::Table t = inv::articoli();
    QByteArray file;
    for (const Caso& c : casi) {
        QVariantList r{QString::fromLatin1(c.id), QStringLiteral("ARTICOLO %1").arg(QLatin1String(c.id)), c.costo};
        for (int i = 0; i < 5; ++i)
            r << c.sconti.value(i);
        r << c.iva << QStringLiteral("PZ");
        t.rows.push_back(r);
        // Ten zeros plus a three-digit id make the 13-character code; the key drops the zeros and
        // finds the row by id.
        file += linea(QByteArray("0000000000") + c.id, c.quantita);
    }
    a.fonte = mdb::Tables();
    a.fonte.add(t);
    QString errore;
    // Refusal reasons quote this path (see the check near the end).
    a.articoli = inventario::ArticoliCalve::leggi(a.fonte, QStringLiteral("C:\\programmi\\calve\\dati.mdb"), &errore);
    ASSERT_TRUE(a.articoli) << errore.toStdString();
    a.t.writeFile(M().file_meteor, file);

    const terminali::Esito e = a.importo();
    // Refused lines do not fail the import as long as some line is written.
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    QStringList scritte;
    QStringList attese;
    int rifiutate = 0;
    for (const Caso& c : casi) {
        if (c.campo) {
            ++rifiutate;
            continue;
        }
        // The expected price is the net cost; case 113 shows IVA 100 leaves it unchanged.
        attese << QStringLiteral("%1 %2").arg(QLatin1String(c.id)).arg(c.prezzo);
    }
    QSqlQuery q = database::select(datinv(), QStringLiteral("SELECT ean, prezzo, totrig, quantita FROM Inventario ORDER BY rowid"));
    while (q.next()) {
        // Trimmed because the ean column is blank-padded.
        scritte << QStringLiteral("%1 %2").arg(q.value(0).toString().trimmed()).arg(q.value(1).toDouble());
        EXPECT_TRUE(std::isfinite(q.value(2).toDouble()));
        // Every written total is finite and below the currency's limit, so case 120's overflow
        // never reaches the table.
        EXPECT_LT(std::fabs(q.value(2).toDouble()), Currency::kMostUnits);
    }
    EXPECT_EQ(scritte, attese);
    EXPECT_EQ(e.report.rowsWritten, attese.size());
    EXPECT_EQ(e.report.rejected, rifiutate);
    ASSERT_EQ(e.report.rejections.size(), rifiutate);
    int k = 0;
    for (int riga = 1; riga <= int(std::size(casi)); ++riga) {
        const Caso& c = casi[riga - 1];
        if (!c.campo)
            continue;
        const imports::Rejection& r = e.report.rejections.at(k++);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(r.line, riga);
        EXPECT_EQ(r.field, QString::fromLatin1(c.campo));
        EXPECT_EQ(r.file, M().file_meteor);
        // A quantity refusal is about the line, not the article, so only the other fields carry
        // the article prefix.
        if (QByteArray(c.campo) != "quantita") {
            EXPECT_TRUE(r.reason.startsWith(QStringLiteral("l'articolo \"%1\" di C:\\programmi\\calve\\dati.mdb ha ").arg(QLatin1String(c.id))))
                << r.reason.toStdString();
        }
    }
    // Numbered without gaps, as the rows written.
    EXPECT_EQ(e.righeUltimo, attese.size());
    // Some lines were written, so the file is deleted as after any count.
    EXPECT_FALSE(QFile::exists(a.t.real(M().file_meteor)));
}

// A line cut inside its zero-filled quantity ("00012" cut to "0001") is refused and named, as every count
// and order refuses it, rather than counted as the digits left; the other lines are written.
TEST(PricedCount, ALineCutInsideItsQuantityIsRefused) {
    Prezzato a;
    // The middle line is 13 + 33 + 4 = 50 characters before CRLF, one short of the quantity's end
    // at 51.
    a.t.writeFile(M().file_meteor, linea("0000001234567", "00003") + QByteArray("0000001234567") + QByteArray(33, '.') + "0001\r\n" +
                                       linea("0000000000555", "00002"));
    const terminali::Esito e = a.importo();
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    QStringList scritte;
    QSqlQuery q = database::select(datinv(), QStringLiteral("SELECT ean, quantita FROM Inventario ORDER BY rowid"));
    while (q.next())
        scritte << QStringLiteral("%1 %2").arg(q.value(0).toString().trimmed()).arg(q.value(1).toDouble());
    // The zero-filled quantities 00003 and 00002 read as 3 and 2.
    EXPECT_EQ(scritte, (QStringList{QStringLiteral("1234567 3"), QStringLiteral("0555 2")}));
    EXPECT_EQ(e.report.rejectionMessages(),
              QStringList{QStringLiteral("c:\\meteor\\dati1.dat, riga 2, campo quantita: riga troppo corta (50 caratteri, ne servono almeno 51)")});
}
