#include "inventario_support.h"
#include "inventory/conteggio.h"
#include "inventory/datiazi.h"

#include <QFile>
#include <QSqlQuery>

using namespace inv;

namespace {

terminali::Esito importo(const inventario::Variante& v, const QString& file, int anno = 2026, int mese = 3,
                         const progress::Callback& progresso = {}) {
    return inventario::importa(v, file, anno, mese, progresso);
}

}  // namespace

TEST(DatiaziRecord, FieldsByWidthAndAShortFileFilledWithBlanks) {
    const RecDatiazi r = inventario::recordDatiazi(datiazi(QStringLiteral("80"), QStringLiteral("BOTTEGA È ROSSI"), QStringLiteral("VIA ROMA")) +
                                                   "altro record");
    EXPECT_EQ(r.codice.str(), QStringLiteral("80 "));
    EXPECT_EQ(r.nome.str(), QStringLiteral("BOTTEGA È ROSSI").leftJustified(35));
    EXPECT_EQ(r.nome2.str(), QStringLiteral("VIA ROMA").leftJustified(35));
    EXPECT_EQ(r.campo8.str(), QStringLiteral("xx"));
    const RecDatiazi corto = inventario::recordDatiazi("123BOTTEGA");
    EXPECT_EQ(corto.codice.str(), QStringLiteral("123"));
    EXPECT_EQ(corto.nome.str(), QStringLiteral("BOTTEGA").leftJustified(35));
    EXPECT_EQ(corto.nome2.str(), QString(35, QLatin1Char(' ')));

    // A trailing blank of the outlet code stays in the count file's name.
    EXPECT_EQ(inventario::fileTelxon(r), QStringLiteral("0080 .DAT"));
}

TEST(DatiaziRecord, AMissingOrEmptyFileIsSaidAndLeavesTheRecord) {
    Ambiente a(false);
    auto& m = M();
    m.rec_datiazi.codice = QStringLiteral("ABC");
    EXPECT_EQ(inventario::leggoDatiazi(), QStringLiteral("ATTENZIONE !!!! Il file dei dati del punto vendita c:\\sorvel\\datiazi.txt non esiste."));
    a.t.writeFile(m.file_datiazi, "");
    EXPECT_TRUE(inventario::leggoDatiazi().contains(QStringLiteral("è vuoto")));
    EXPECT_EQ(m.rec_datiazi.codice.str(), QStringLiteral("ABC"));
    a.t.writeFile(m.file_datiazi, datiazi(QStringLiteral("7"), QStringLiteral("NEGOZIO"), QString()));
    EXPECT_EQ(inventario::leggoDatiazi(), QString());
    EXPECT_EQ(m.rec_datiazi.codice.str(), QStringLiteral("7  "));
}

TEST(CountPeriod, EmptyBoxesNumbersAndMonths) {
    EXPECT_TRUE(inventario::periodo(QString(), QStringLiteral("3")).vuoto);
    EXPECT_TRUE(inventario::periodo(QStringLiteral("2026"), QString()).vuoto);
    const inventario::Periodo buono = inventario::periodo(QStringLiteral(" 2026"), QStringLiteral("03 "));
    EXPECT_TRUE(buono.ok());
    EXPECT_EQ(buono.anno, 2026);
    EXPECT_EQ(buono.mese, 3);
    for (const auto& [anno, mese] : {std::pair{"2026", "13"}, {"2026", "0"}, {"2026", "1,5"}, {"duemila", "3"}, {"   ", "3"}, {"-1", "3"}}) {
        const inventario::Periodo p = inventario::periodo(QString::fromLatin1(anno), QString::fromLatin1(mese));
        EXPECT_FALSE(p.ok()) << anno << "/" << mese;
        EXPECT_FALSE(p.errore.isEmpty()) << anno << "/" << mese;
    }
}

TEST(TelxonCount, EveryLineIsARowPricedFromTheArticleMaster) {
    Ambiente a;
    articolo(10, QStringLiteral("BISCOTTI FROLLINI CON GOCCE DI CIOCCOLATO"), 1.5, 10, QStringLiteral("CF"));
    ean(QStringLiteral("8001234567890"), 10);
    // codean holds this short code with its blanks, so it is found as read.
    articolo(11, QStringLiteral("PANE"), 0.8, 4);
    ean(QStringLiteral("4321         "), 11);
    ean(QStringLiteral("12345"), 11);
    a.t.writeFile(QStringLiteral("c:\\00809.DAT"), "8001234567890   4XXXXXX\r\n"
                                                   "8009999999999\r\n"
                                                   "12345          2\r\n"
                                                   "4321           3\r\n"
                                                   "8001234567890  12\r\n"
                                                   "12345           2\r\n"
                                                   "4321            3\r\n");
    const terminali::Esito e = importo(inventario::telxon(), QStringLiteral("00809.DAT"));
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(e.report.rowsWritten, 5);
    // The quantity is written with blanks in front up to column 17: a line that ends on a digit at column 16
    // lost the quantity's last one, and is refused as the order imports refuse it.
    EXPECT_EQ(e.report.rejectionMessages(),
              (QStringList{QStringLiteral("00809.DAT, riga 3, campo quantita: riga troppo corta (16 caratteri, ne servono almeno 17)"),
                           QStringLiteral("00809.DAT, riga 4, campo quantita: riga troppo corta (16 caratteri, ne servono almeno 17)")}));
    const QString biscotti = QStringLiteral("[BISCOTTI FROLLINI CON GOCCE DI]");
    EXPECT_EQ(righe(), (QStringList{
                           QStringLiteral("2026 3 0 [8001234567890] 1 1.5 4 4 %1 10 [CF] 6 0").arg(biscotti),
                           // Too short for a quantity: stored with 0, as a line like any other.
                           QStringLiteral("2026 3 0 [8009999999999] 1 0 0 0 [%1] 0 [00] 0 0").arg(nonTrovato()),
                           QStringLiteral("2026 3 0 [8001234567890] 1 1.5 12 12 %1 10 [CF] 18 0").arg(biscotti),
                           // A short code is sought with its blanks: codean holds it without.
                           QStringLiteral("2026 3 0 [12345        ] 1 0 2 0 [%1] 0 [00] 0 0").arg(nonTrovato()),
                           QStringLiteral("2026 3 0 [4321         ] 1 0.8 3 3 [%1] 4 [PZ] 2.4 0").arg(QStringLiteral("PANE").leftJustified(30)),
                       }));
    // The count file stays; a month imported again gets its lines a second time.
    EXPECT_FALSE(a.t.readFile(QStringLiteral("c:\\00809.DAT")).isEmpty());
    ASSERT_TRUE(importo(inventario::telxon(), QStringLiteral("00809.DAT")).ok());
    EXPECT_EQ(conta(), 10);

    // An empty count file adds nothing: the import says so.
    a.t.writeFile(QStringLiteral("c:\\vuoto.DAT"), "");
    const terminali::Esito vuoto = importo(inventario::telxon(), QStringLiteral("vuoto.DAT"));
    EXPECT_FALSE(vuoto.ok());
    EXPECT_TRUE(vuoto.nienteAcquisito);
    EXPECT_EQ(vuoto.report.rowsWritten, 0);
    EXPECT_EQ(conta(), 10);
}

TEST(MeteorCount, CountLayoutOrTheArticleLayoutOfOutlet809AndZeroLinesSkipped) {
    Ambiente a;
    articolo(20, QStringLiteral("ACQUA"), 0.25, 22, QStringLiteral("BT"));
    ean(QStringLiteral("8000000000020"), 20);
    const QByteArray descr(30, '.');
    a.t.writeFile(QStringLiteral("c:\\meteor\\inve1.dat"), "8000000000020" + descr + "   24" + "999999999\r\n"
                                                         "8000000000020" + descr + "     " + "999999999\r\n"
                                                         "8000000000099" + descr + "00005" + "\r\n"
                                                         "8000000000020" + descr + "00000\r\n");
    auto& m = M();
    m.codice_fat = 1234;
    EXPECT_EQ(inventario::fileMeteor(), QStringLiteral("c:\\meteor\\inve1.dat"));
    terminali::Esito e = importo(inventario::meteor(inventario::tracciatoArticolo()), inventario::fileMeteor());
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(e.report.skipped, 2);
    EXPECT_EQ(righe(), (QStringList{
                           QStringLiteral("2026 3 0 [8000000000020] 1 0.25 24 24 [%1] 22 [BT] 6 0").arg(QStringLiteral("ACQUA").leftJustified(30)),
                           QStringLiteral("2026 3 0 [8000000000099] 1 0 5 0 [%1] 0 [00] 0 0").arg(nonTrovato()),
                       }));

    // Outlet 809: dati1.dat, quantity in columns 47-51.
    m.codice_fat = 809;
    EXPECT_EQ(inventario::fileMeteor(), QStringLiteral("c:\\meteor\\dati1.dat"));
    a.t.writeFile(QStringLiteral("c:\\meteor\\dati1.dat"), "8000000000020" + QByteArray(33, ' ') + "00007" + "000020\r\n");
    e = importo(inventario::meteor(inventario::tracciatoArticolo()), inventario::fileMeteor(), 2026, 4);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(righe().last(), QStringLiteral("2026 4 0 [8000000000020] 1 0.25 7 7 [%1] 22 [BT] 1.75 0").arg(QStringLiteral("ACQUA").leftJustified(30)));
}

TEST(EacqCount, ZeroFilledKeysTheArticleCodeAndTheBarCountingTakenLines) {
    Ambiente a;
    articolo(30, QStringLiteral("RISO"), 2, 4, QStringLiteral("KG"));
    ean(QStringLiteral("0000000012345"), 30);
    ean(QStringLiteral("0000000077777"), 31);  // an EAN whose article is gone
    const QByteArray mezzo(22, '.');
    a.t.writeFile(QStringLiteral("c:\\sorvel\\eacq.dat"), "12345        " + mezzo + "    3\r\n"
                                                        "12345        " + mezzo + "    0\r\n"
                                                        "77777        " + mezzo + "    1\r\n"
                                                        " 2345        " + mezzo + "    2\r\n");
    QList<qint64> posizioni;
    const terminali::Esito e = importo(inventario::eacq(), QStringLiteral("c:\\sorvel\\eacq.dat"), 2026, 3,
                                       [&posizioni](qint64 fatti, qint64, const QString&) {
                                           posizioni << fatti;
                                           return true;
                                       });
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(righe(), (QStringList{
                           QStringLiteral("2026 3 30 [0000000012345] 1 2 3 3 [%1] 4 [KG] 6 0").arg(QStringLiteral("RISO").leftJustified(30)),
                           QStringLiteral("2026 3 31 [0000000077777] 1 0 1 0 [%1] 0 [00] 0 0").arg(nonTrovato()),
                           // A code that begins with a blank is sought and kept as read; not found, no article.
                           QStringLiteral("2026 3 0 [ 2345        ] 1 0 2 0 [%1] 0 [00] 0 0").arg(nonTrovato()),
                       }));
    // A step of 250 (four lines) for each of the three lines taken: the skipped line does not move it.
    ASSERT_FALSE(posizioni.isEmpty());
    EXPECT_EQ(posizioni.last(), 750);

    // Three lines, all taken: the bar ends at 999.
    a.t.writeFile(QStringLiteral("c:\\sorvel\\eacq.dat"), "12345        " + mezzo + "    3\r\n" + "12345        " + mezzo + "    3\r\n" +
                                                            "12345        " + mezzo + "    3\r\n");
    posizioni.clear();
    ASSERT_TRUE(importo(inventario::eacq(), QStringLiteral("c:\\sorvel\\eacq.dat"), 2026, 3, [&posizioni](qint64 fatti, qint64, const QString&) {
                    posizioni << fatti;
                    return true;
                }).ok());
    EXPECT_EQ(posizioni.last(), 999);
}

// A count file that gives no row (empty, or every line left out for its quantity) makes no count: nothing
// is written, the file stays, and the report says why.
TEST(CountNothingTaken, ACountOfNoRowWritesNothingAndKeepsItsFile) {
    struct Caso {
        const char* caso;
        const inventario::Variante& variante;
        const char* file;
        QByteArray dati;
        const char* errore;
    };
    const QByteArray descr(30, '.');
    const QByteArray mezzo(22, '.');
    const Caso casi[] = {
        {"Telxon, an empty file", inventario::telxon(), "c:\\conta.DAT", "", "Il file c:\\conta.DAT non contiene righe da acquisire."},
        {"METEOR, every quantity 0", inventario::meteor(false), "c:\\meteor\\inve1.dat",
         "8000000000020" + descr + "00000\r\n" + "8000000000099" + descr + "     \r\n",
         "Nessuna riga del file c:\\meteor\\inve1.dat è stata acquisita: 2 righe con quantità zero."},
        {"EACQ, every quantity 0", inventario::eacq(), "c:\\sorvel\\eacq.dat", "12345        " + mezzo + "    0\r\n",
         "Nessuna riga del file c:\\sorvel\\eacq.dat è stata acquisita: 1 riga con quantità zero."},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        articolo(20, QStringLiteral("ACQUA"), 0.25, 22, QStringLiteral("BT"));
        ean(QStringLiteral("8000000000020"), 20);
        const QString file = QString::fromLatin1(c.file);
        a.t.writeFile(file, c.dati);
        const terminali::Esito e = importo(c.variante, file);
        EXPECT_FALSE(e.ok());
        EXPECT_TRUE(e.nienteAcquisito);
        EXPECT_EQ(e.report.errorKind, imports::ErrorKind::Input);
        EXPECT_EQ(e.report.error, QString::fromUtf8(c.errore));
        EXPECT_EQ(conta(), 0);
        EXPECT_TRUE(QFile::exists(a.t.real(file)));
    }
}

TEST(CountTransaction, AStopPartWayLeavesTheCountDatabaseAsItWas) {
    Ambiente a;
    articolo(10, QStringLiteral("PASTA"), 1, 4);
    ean(QStringLiteral("8001234567890"), 10);
    QByteArray file;
    for (int i = 0; i < 40; ++i)
        file += "8001234567890   1\r\n";
    a.t.writeFile(QStringLiteral("c:\\conta.DAT"), file);
    ASSERT_TRUE(importo(inventario::telxon(), QStringLiteral("conta.DAT"), 2026, 2).ok());
    const QStringList prima = righe();
    ASSERT_EQ(prima.size(), 40);

    int chiamate = 0;
    const terminali::Esito e = importo(inventario::telxon(), QStringLiteral("conta.DAT"), 2026, 3,
                                       [&chiamate](qint64, qint64, const QString&) { return ++chiamate < 10; });
    EXPECT_FALSE(e.ok());
    EXPECT_TRUE(e.report.cancelled);
    EXPECT_EQ(chiamate, 10);
    EXPECT_EQ(righe(), prima);

    // The articles' database is attached only for the run: the count database is left as it was opened.
    QSqlQuery basi = database::select(datinv(), QStringLiteral("SELECT name FROM pragma_database_list"));
    QStringList nomi;
    while (basi.next())
        nomi << basi.value(0).toString();
    EXPECT_EQ(nomi, QStringList{QStringLiteral("main")});
}

TEST(CountTransaction, FailuresBeforeAnyRowSayWhy) {
    Ambiente a;
    a.t.writeFile(QStringLiteral("c:\\conta.DAT"), "8001234567890   1\r\n");
    // No count file.
    terminali::Esito e = importo(inventario::telxon(), QStringLiteral("manca.DAT"));
    EXPECT_FALSE(e.ok());
    EXPECT_FALSE(e.report.error.isEmpty());

    // No articles' database: nothing is written and the reason names it.
    database::close(M().percorso_dati);
    QFile::remove(a.t.real(M().percorso_dati));
    e = importo(inventario::telxon(), QStringLiteral("conta.DAT"));
    EXPECT_FALSE(e.ok());
    EXPECT_TRUE(e.report.error.contains(QStringLiteral("c:\\sorvel\\dati.db"))) << e.report.error.toStdString();
    EXPECT_EQ(conta(), 0);
    EXPECT_FALSE(QFile::exists(a.t.real(M().percorso_dati)));

    // A count database lost since the start is made again, empty.
    database::close(M().percorso_datinv);
    QFile::remove(a.t.real(M().percorso_datinv));
    a.t.makeDataFolder();
    M().percorso_datinv = QStringLiteral("C:\\sorvel\\datinv.db");
    e = importo(inventario::telxon(), QStringLiteral("conta.DAT"));
    EXPECT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(conta(), 1);
}

TEST(CountFiles, MessagesForAMissingCountFile) {
    EXPECT_EQ(inventario::messaggioManca(QStringLiteral("c:\\meteor\\inve1.dat")),
              QStringLiteral("File Dati Terminalino c:\\meteor\\inve1.dat non esiste ..."));
    EXPECT_EQ(inventario::messaggioManca(QString()), QStringLiteral("File Dati Terminalino non esiste ..."));
}

namespace {

// A count model's line: the code, what stands between it and the quantity, and the quantity's columns.
struct ModelloConteggio {
    const char* caso;
    const inventario::Variante& variante;
    QByteArray prima;            // the line up to the quantity's first column
    int larghezza;               // the quantity's columns
    bool bianchiInCoda = false;  // digits first, blanks after; otherwise up to the field's last column
    bool zeroContato = true;     // a quantity of 0 is a row (Telxon); otherwise the line is left out
};

// Each count model, its line laid out around the code given.
QList<ModelloConteggio> modelliConteggio(const QByteArray& codice) {
    return {
        {"Telxon", inventario::telxon(), codice, 4, false, true},
        {"METEOR", inventario::meteor(false), codice + QByteArray(30, '.'), 5, false, false},
        {"METEOR, outlet 809", inventario::meteor(true), codice + QByteArray(33, ' '), 5, false, false},
        {"EACQ", inventario::eacq(), codice + QByteArray(22, '.'), 5, true, false},
    };
}

QList<double> quantitaContate() {
    QList<double> out;
    QSqlQuery q = database::select(datinv(), QStringLiteral("SELECT quantita FROM Inventario ORDER BY rowid"));
    while (q.next())
        out << q.value(0).toDouble();
    return out;
}

}  // namespace

// A count line that ends inside its quantity lost digits of it, and is refused and named as the order
// imports refuse it, under each model's own rule: only where the model writes its quantity digits first and
// blanks after (EACQ) is what is left, when it begins with a digit from 1 to 9, read as filled with blanks
// (an editor may have trimmed them). A zero first, or blanks alone, were cut on every model. A line that ends
// before its quantity still counts 0, and a quantity that is no number refuses its line too.
TEST(CountCutShort, ALineThatEndsInsideItsQuantityIsRefusedAsTheOrdersRefuseIt) {
    const QByteArray codice = "8001234567890";
    const QList<ModelloConteggio> modelli = modelliConteggio(codice);
    struct Caso {
        const char* caso;
        QByteArray quantita;  // what the line holds from the quantity's first column to its end
        bool intera;          // the whole field, written as the model writes it
        // What the line gives: a count, none (left out for its quantity 0), or a refusal whose reason
        // says so. tagliata: refused as cut where the model writes its quantity up to its last column.
        std::optional<double> contata;
        const char* motivo = nullptr;
        bool tagliata = false;
    };
    const Caso casi[] = {
        {"the whole quantity", "12", true, 12},
        {"cut to a digit from 1 to 9", "  1", false, 1, nullptr, true},
        {"cut to a leading zero", "001", false, std::nullopt, "riga troppo corta"},
        {"cut to blanks", "  ", false, std::nullopt, "riga troppo corta"},
        {"ended before its quantity", "", false, 0},
        {"a NUL inside", QByteArray("\0" "12", 3), true, std::nullopt, "<NUL>12\" non è un numero"},
    };
    for (const ModelloConteggio& m : modelli) {
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(m.caso) + ", " + c.caso);
            Ambiente a;
            articolo(10, QStringLiteral("PASTA"), 1.5, 4);
            ean(QString::fromLatin1(codice), 10);
            const auto campo = [&m](const QByteArray& q) {
                return m.bianchiInCoda ? q.leftJustified(m.larghezza, ' ') : q.rightJustified(m.larghezza, '0');
            };
            const QByteArray seconda = m.prima + (c.intera ? campo(c.quantita) : c.quantita);
            const QString file = QStringLiteral("c:\\conta.dat");
            a.t.writeFile(file, m.prima + campo("3") + "\r\n" + seconda + "\r\n");
            const terminali::Esito e = importo(m.variante, file);
            ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
            const bool rifiutata = c.motivo || (c.tagliata && !m.bianchiInCoda);
            QList<double> attese{3};
            if (!rifiutata && c.contata && (*c.contata != 0 || m.zeroContato))
                attese << *c.contata;
            EXPECT_EQ(quantitaContate(), attese);
            if (!rifiutata) {
                EXPECT_EQ(e.report.rejected, 0);
                continue;
            }
            ASSERT_EQ(e.report.rejections.size(), 1);
            const imports::Rejection& r = e.report.rejections.first();
            EXPECT_EQ(r.line, 2);
            EXPECT_EQ(r.field, QStringLiteral("quantita"));
            EXPECT_TRUE(r.reason.contains(QString::fromUtf8(c.motivo ? c.motivo : "riga troppo corta"))) << r.reason.toStdString();
            EXPECT_TRUE(r.message().startsWith(file + QStringLiteral(", riga 2, campo quantita: "))) << r.message().toStdString();
        }
    }
}

// 0000000000000 names no article on any count, whatever article the codean row of 0000000000000 names: its
// line is an article not found, beside the lines of the articles found.
TEST(CountCodes, ACodeOfZerosIsAnArticleNotFoundOnEveryCount) {
    for (const QByteArray& codice : {QByteArray("8001234567890"), QByteArray("0000000000000")}) {
        for (const ModelloConteggio& m : modelliConteggio(codice)) {
            SCOPED_TRACE(std::string(m.caso) + ", " + codice.constData());
            Ambiente a;
            articolo(10, QStringLiteral("PASTA"), 1.5, 4);
            ean(QStringLiteral("8001234567890"), 10);
            articolo(11, QStringLiteral("CARAMELLE"), 2.0, 10);
            ean(QStringLiteral("0000000000000"), 11);
            const QString file = QStringLiteral("c:\\conta.dat");
            const auto quantita = [&m](const char* q) {
                return m.bianchiInCoda ? QByteArray(q).leftJustified(m.larghezza, ' ') : QByteArray(q).rightJustified(m.larghezza, '0');
            };
            a.t.writeFile(file, m.prima + quantita("3") + "\r\n");
            const terminali::Esito e = importo(m.variante, file);
            ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
            QSqlQuery q = database::select(datinv(), QStringLiteral("SELECT descrizione, prezzo, quantita FROM Inventario"));
            ASSERT_TRUE(q.next());
            const bool trovato = codice != "0000000000000";
            EXPECT_EQ(q.value(0).toString(), trovato ? QStringLiteral("PASTA").leftJustified(30) : nonTrovato());
            EXPECT_DOUBLE_EQ(q.value(1).toDouble(), trovato ? 1.5 : 0);
            EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 3);
            EXPECT_FALSE(q.next());
        }
    }
}
