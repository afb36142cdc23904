// Orders from workbooks: the order workbook (lis06b) and the wholesaler's list (lis06c), the download of
// the order export workbook, the deletion of a listed workbook, and the print of the EAN codes missing.
#include "spreadsheets/dati.h"
#include "spreadsheets/forms/lis06b.h"
#include "spreadsheets/ordiniexcel.h"
#include "spreadsheets/support.h"

#include "orders/articleline.h"
#include "orders/orderexport.h"
#include "platform/forms/forms.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "support/servers.h"
#include "support/xlsstandin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using ft::conta;
using ft::figlio;
using ft::linee;
using ft::righe;

namespace {

// Orders are keyed by year and number, and the imports date new orders today, so the expected keys
// use the current year.
const int kAnno = QDate::currentDate().year();

// Each test gets its own TestRoot with a data folder, the client fields, three articles with their
// EANs, and an article 0.
class Ordini : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("SORVEL_NO_VIEWER", "1");
        t.makeDataFolder();
        // Reset so that lastPdfPath shows only what this test printed.
        printer::current().reset();
        auto& m = M();
        m.cod_cliente = 1;
        m.desc_cliente = QStringLiteral("BOTTEGA ROSSI");
        m.cod_listino = QStringLiteral("01");
        m.codice_fat = 1234;
        // The expected lines derive from these values: 1001 is a pack of 6 at 1.255, 1002 a pack
        // of 6 at 0.5, and 123456789 a pack of 12 at 1.5.
        ft::articolo(1001, QStringLiteral("CAFFE MOKA"), 6, 1.255, 22, QStringLiteral("8001234567890"));
        ft::articolo(1002, QStringLiteral("ACQUA"), 6, 0.5, 10, QStringLiteral("8000000000001"), QStringLiteral("BEVANDE"));
        ft::articolo(123456789, QStringLiteral("BISCOTTI"), 12, 1.5, 10, QStringLiteral("8000000000002"));
        // An article 0 must never be where an EAN not found ends.
        ft::articolo(0, QStringLiteral("ARTICOLO ZERO"), 1, 9);
        // 1002 has two EANs in codean: its main one, 8000000000001, and 8009876543210. So each
        // line shows whether it kept the row's EAN or took the article's main one.
        ft::ean(QStringLiteral("8001234567890"), 1001);
        ft::ean(QStringLiteral("8009876543210"), 1002);
        ft::ean(QStringLiteral("8000000000001"), 1002);
    }
    void TearDown() override { printer::current().reset(); }

    // aggiunge true asks the import to add to the last open order of the year instead of making a
    // new one.
    fogli::EsitoOrdine importo(fogli::Tracciato tr, const QString& file, bool aggiunge = false) {
        fogli::RichiestaOrdine r;
        r.tracciato = tr;
        r.file = file;
        r.aggiunge = aggiunge;
        return fogli::importoOrdine(ft::db(), r);
    }

    // A line of one package of CAFFE MOKA, as the order holds it.
    static orders::OrderLine unPaccoDiCaffe() {
        orders::OrderLine l;
        l.articoli = 1001;
        l.eanrig = QStringLiteral("8001234567890");
        l.unitam = QStringLiteral("CT");
        l.imballo = 6;
        l.quantita = 1;
        l.colli = 6;
        l.prezzo = 1.255;
        // 1 package × 6 pieces × 1.255 = 7.53.
        l.totrig = 7.53;
        return l;
    }
    // ASSERT_TRUE inside this helper leaves only the helper, not the test, and prints why the
    // statement failed.
    void exec(const QString& sql) {
        QString why;
        ASSERT_TRUE(database::exec(ft::db(), sql, {}, &why)) << why.toStdString();
    }

    TestRoot t;
};


// Fields as linee returns them: line, article, EAN, unit, pack, quantity, colli, price, total. 6
// packages × 6 = 36 pieces × 1.255 = 45.18, and 4 × 6 = 24 × 0.5 = 12.
const QStringList kLineeOrdine{
    QStringLiteral("1|1001|8001234567890|CT|6|6|36|1.255|45.18"),
    QStringLiteral("2|1002|8009876543210|CT|6|4|24|0.5|12"),
};

// Writes the distribuzione keys the order windows read to reach the FTP server; every write must
// succeed.
void setAccount(int port, const FtpTestServer& s) {
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/host"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/port"), port));
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/user"), s.user()));
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/password"), s.password()));
    // The same folder as the "ordini/" path the server files are put under.
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/cartella"), QStringLiteral("ordini")));
}

}  // namespace

TEST_F(Ordini, OrderWorkbookBecomesANewOrderFromXlsxAndXls) {
    // The .xlsx is built from ft::righeOrdine and the .xls is copied in; both must yield the same
    // order.
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("foglio1"), ft::righeOrdine());
    ft::copia(t, QStringLiteral("ordine.xls"), QStringLiteral("C:\\sorvel\\ordine.xls"));
    // Orders 1 to 7 of the year in every state: the new one is 8, then 9.
    for (int n = 1; n <= 7; ++n)
        ft::testa(kAnno, n, n % 3 == 0 ? QStringLiteral("T") : n % 3 == 1 ? QStringLiteral("A") : QStringLiteral("I"));
    // Orders 1 to 7 take their state from n % 3 (0 gives T, 1 gives A, 2 gives I), so the new
    // number follows the highest order of any state.
    int numero = 8;
    for (const QString& file : {QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("C:\\sorvel\\ordine.xls")}) {
        SCOPED_TRACE(file.toStdString());
        const fogli::EsitoOrdine e = importo(fogli::Tracciato::Ordine, file);
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        EXPECT_EQ(e.ordine, (orders::OrderKey{kAnno, numero}));
        EXPECT_TRUE(e.nuovo);
        // Expected: today's date in ISO form, state I, client 1, the client name padded to 35
        // characters, list "01" and codsede 0.
        EXPECT_EQ(righe(QStringLiteral("SELECT DataOr, fl3ts, cliente, dsccliente, codlis, codsede FROM testa WHERE Anno = ? AND Numero = ?"),
                        {kAnno, numero}),
                  QStringList{QStringLiteral("%1|I|1|%2|01|0")
                                  .arg(QDate::currentDate().toString(Qt::ISODate), QStringLiteral("BOTTEGA ROSSI").leftJustified(35))});
        // Rows of one article in one line, the fractional quantities whole, totals to the cent.
        EXPECT_EQ(linee(kAnno, numero), kLineeOrdine);
        // Matched on bnumer only. The two runs write different numbers, so each query sees a
        // single order.
        EXPECT_EQ(righe(QStringLiteral("SELECT descrizione, iva, desgru, desfor, bflag1, bflag3 FROM movimenti WHERE bnumer = ? ORDER BY bns"),
                        {numero}),
                  (QStringList{QStringLiteral("CAFFE MOKA|22|DROGHERIA| |0|0"), QStringLiteral("ACQUA|10|BEVANDE| |0|0")}));
        EXPECT_EQ(e.ultimaRiga, 2);
        EXPECT_EQ(e.righe, 9);
        EXPECT_EQ(e.ultimaDescrizione, QStringLiteral("ACQUA"));
        // The EAN not in codean and the code not in articolo are told, never ordered (as article 0 or any);
        // so is the heading, whose quantity is a word.
        EXPECT_EQ(e.eanMancanti, QStringList{QStringLiteral("0000000012345")});
        // Refusals come in row order: the heading, the unknown EAN, then the unknown code.
        const QStringList scarti = e.report.rejectionMessages();
        ASSERT_EQ(scarti.size(), 3);
        EXPECT_TRUE(scarti.at(0).contains(QStringLiteral("riga 1, colonna G (quantita): \"Colli\" non è un numero")))
            << scarti.at(0).toStdString();
        EXPECT_TRUE(scarti.at(1).contains(QStringLiteral("riga 5, colonna B (ean): codice EAN 0000000012345 non presente")))
            << scarti.at(1).toStdString();
        EXPECT_TRUE(scarti.at(2).contains(QStringLiteral("riga 6, colonna A (codice): articolo 9999 non presente")));
        ++numero;
    }
    // Checked over both orders: article 0, which does exist in articolo, is never ordered.
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE articoli = 0")), 0);
}

// Order 5 of the year is open (I), 6 is T, and last year's 9 is I, so only order 5 may take the
// rows.
TEST_F(Ordini, AddingGoesToTheLastOpenOrderOnlyAndMergesByArticle) {
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("Foglio1"), ft::righeOrdine());
    ft::testa(kAnno, 5, QStringLiteral("I"));
    ft::testa(kAnno, 6, QStringLiteral("T"));
    ft::testa(kAnno - 1, 9, QStringLiteral("I"));
    {
        // Scoped so the writer is gone before the import reads the order.
        orders::LineWriter w(ft::db(), {kAnno, 5});
        ASSERT_EQ(w.add(unPaccoDiCaffe()), 1);
    }
    const fogli::EsitoOrdine e = importo(fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\ordine.xlsx"), true);
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    EXPECT_EQ(e.ordine, (orders::OrderKey{kAnno, 5}));
    EXPECT_FALSE(e.nuovo);
    // The workbook's 6 packages of 1001 join the existing 1: 7 × 6 = 42 pieces, and 42 × 1.255 =
    // 52.71. 1002 had no line, so it gets a new one.
    EXPECT_EQ(linee(kAnno, 5), (QStringList{QStringLiteral("1|1001|8001234567890|CT|6|7|42|1.255|52.71"),
                                            QStringLiteral("2|1002|8009876543210|CT|6|4|24|0.5|12")}));
    EXPECT_EQ(e.righeAggiornate, 1);
    EXPECT_EQ(e.righeNuove, 1);
    EXPECT_TRUE(linee(kAnno, 6).isEmpty());
    // Still the three headers: adding made no new order.
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 3);

    // No open order in the year: a new one, after the highest number.
    ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("UPDATE testa SET fl3ts = 'T' WHERE Anno = ? AND Numero = 5"), {kAnno}));
    // Last year's open order 9 does not count, so the number is 7, one past order 6.
    const fogli::EsitoOrdine n = importo(fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\ordine.xlsx"), true);
    EXPECT_EQ(n.ordine, (orders::OrderKey{kAnno, 7}));
    EXPECT_TRUE(n.nuovo);
    EXPECT_EQ(linee(kAnno, 7), kLineeOrdine);
    // Orders 5 and 6 are closed; the new order 7 is open.
    EXPECT_EQ(righe(QStringLiteral("SELECT fl3ts FROM testa WHERE Anno = ? ORDER BY Numero"), {kAnno}),
              (QStringList{QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("I")}));
}

// Adding joins a row only to a line of its own article: the line an earlier terminal import wrote for the
// article's code when the master lacked it ("Articolo non Trovato", unit "00", no pack, no price) is no
// line of the article, whichever layout the workbook has; the article's own line takes the row.
TEST_F(Ordini, AddingJoinsARowOnlyToALineOfItsOwnArticle) {
    const QVariant vuota;
    // The order workbook gives the code in A and the quantity in G. The wholesaler rows, on sheet
    // RUSL, give the code as zero-padded text in B, the unit "CT" in G and the quantity in N.
    const struct {
        const char* caso;
        fogli::Tracciato tracciato;
        const char* foglio;
        QList<QVariantList> righe;
    } casi[] = {
        {"order workbook", fogli::Tracciato::Ordine, "Foglio1",
         {{1002, QStringLiteral("8000000000001"), QStringLiteral("ACQUA"), QStringLiteral("CT"), vuota, vuota, 2},
          {1001, QStringLiteral("8001234567890"), QStringLiteral("CAFFE"), QStringLiteral("CT"), vuota, vuota, 1}}},
        {"wholesaler's list", fogli::Tracciato::ListinoL3, "RUSL",
         {{vuota, QStringLiteral("000001002"), vuota, vuota, vuota, vuota, QStringLiteral("CT"), vuota, vuota, vuota, vuota, vuota, vuota, 2},
          {vuota, QStringLiteral("000001001"), vuota, vuota, vuota, vuota, QStringLiteral("CT"), vuota, vuota, vuota, vuota, vuota, vuota, 1}}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        // Each case starts from order 5 alone, so both layouts must write the same lines.
        exec(QStringLiteral("DELETE FROM testa"));
        exec(QStringLiteral("DELETE FROM movimenti"));
        ft::testa(kAnno, 5, QStringLiteral("I"));
        {
            orders::LineWriter w(ft::db(), {kAnno, 5});
            // A not-found line for 1002 with that EAN: unit "00", with pack, pieces, price and
            // total all 0, as the first expected line shows.
            orders::OrderLine perso = orders::notFoundLine(1002);
            perso.descrizione = orders::kNotFound.leftJustified(35);
            perso.eanrig = QStringLiteral("8000000000001");
            perso.quantita = 1;
            ASSERT_EQ(w.add(perso), 1);
            ASSERT_EQ(w.add(unPaccoDiCaffe()), 2);
        }
        const QString file = QStringLiteral("C:\\sorvel\\aggiunta.xlsx");
        ft::cartella(t, file, QString::fromLatin1(c.foglio), c.righe);
        const fogli::EsitoOrdine e = importo(c.tracciato, file, true);
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        EXPECT_EQ(e.ordine, (orders::OrderKey{kAnno, 5}));
        EXPECT_EQ(linee(kAnno, 5), (QStringList{QStringLiteral("1|1002|8000000000001|00|0|1|0|0|0"),
                                                QStringLiteral("2|1001|8001234567890|CT|6|2|12|1.255|15.06"),
                                                QStringLiteral("3|1002|8000000000001|CT|6|2|12|0.5|6")}));
        EXPECT_EQ(e.righeAggiornate, 1);
        EXPECT_EQ(e.righeNuove, 1);
    }
}

TEST_F(Ordini, WholesalerListOrdersPiecesOrPackagesRowByRow) {
    // The .xlsx built from ft::righeListinoL3 and an .xls copy must yield the same lines.
    ft::cartella(t, QStringLiteral("C:\\sorvel\\listino.xlsx"), QStringLiteral("RUSL"), ft::righeListinoL3());
    ft::copia(t, QStringLiteral("listinol3.xls"), QStringLiteral("C:\\sorvel\\listinol3.xls"));
    int numero = 1;
    for (const QString& file : {QStringLiteral("C:\\sorvel\\listino.xlsx"), QStringLiteral("C:\\sorvel\\listinol3.xls")}) {
        SCOPED_TRACE(file.toStdString());
        const fogli::EsitoOrdine e = importo(fogli::Tracciato::ListinoL3, file);
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        // Each file makes a new order, 1 then 2. Totals: 18 × 1.5 = 27; 14 packages × 6 = 84
        // pieces, × 0.5 = 42; 17 × 0.5 = 8.5.
        EXPECT_EQ(e.ordine.numero, numero);
        // Pieces into a piece line; packages into it converted by its pack; pieces that fill no whole
        // package apart from a package line; "pz" past the sixteenth character orders packages. The EAN
        // of each line is the article's main one.
        EXPECT_EQ(linee(kAnno, numero), (QStringList{QStringLiteral("1|123456789|8000000000002|PZ|12|18|18|1.5|27"),
                                                     QStringLiteral("2|1002|8000000000001|CT|6|14|84|0.5|42"),
                                                     QStringLiteral("3|1002|8000000000001|PZ|6|17|17|0.5|8.5")}));
        EXPECT_EQ(e.eanMancanti, QStringList{QStringLiteral("8001111111111")});
        ASSERT_EQ(e.report.rejections.size(), 1);
        // Column 2 is B, where the wholesaler rows hold the code.
        EXPECT_EQ(e.report.rejections.first().column, 2);
        ++numero;
    }
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE articoli = 0")), 0);
}

TEST_F(Ordini, DamagedOrForeignWorkbookWritesNoOrder) {
    t.writeFile(QStringLiteral("C:\\sorvel\\rotto.xlsx"), QByteArray("non è una cartella"));
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("Foglio1"), ft::righeOrdine());
    ft::cartella(t, QStringLiteral("C:\\sorvel\\rusl.xlsx"), QStringLiteral("RUSL"), ft::righeListinoL3());
    struct Caso {
        fogli::Tracciato tracciato;
        QString file;
    };
    // Three failures: bytes that are no workbook, an order import of a wholesaler workbook, and a
    // wholesaler import of an order workbook.
    for (const Caso& c : {Caso{fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\rotto.xlsx")},
                          Caso{fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\rusl.xlsx")},
                          Caso{fogli::Tracciato::ListinoL3, QStringLiteral("C:\\sorvel\\ordine.xlsx")}}) {
        SCOPED_TRACE(c.file.toStdString());
        const fogli::EsitoOrdine e = importo(c.tracciato, c.file);
        // Each must fail with an error and leave testa and movimenti empty.
        EXPECT_TRUE(e.report.failed());
        EXPECT_FALSE(e.report.error.isEmpty());
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    }
}

// The rows are merged into the order's lines as they are read: ten thousand rows of one article, by its
// code or its EAN, are one line with their sum; every row of an EAN not in codean is still named, in
// row order.
TEST_F(Ordini, RowsOfOneArticleBecomeOneLineAsTheyAreRead) {
    QByteArray testo;
    QStringList mancanti, nominate;
    // Rows whose i is divisible by 1000 carry an unknown EAN, the other odd rows give code 1001
    // and 1 package, and the remaining even rows give only the EAN and 2 packages: 10 + 5,000 +
    // 4,990 = 10,000 rows.
    for (int i = 1; i <= 10000; ++i) {
        if (i % 1000 == 0) {
            testo += ";8001111111111;SCONOSCIUTO;;;;1\r\n";
            mancanti << QStringLiteral("8001111111111");
            nominate << QStringLiteral("riga %1, colonna B (ean): codice EAN 8001111111111 non presente").arg(i);
        } else if (i % 2) {
            testo += "1001;8001234567890;CAFFE;;;;1\r\n";
        } else {
            testo += ";8001234567890;CAFFE;;;;2\r\n";
        }
    }
    t.writeFile(QStringLiteral("C:\\sorvel\\ordine.csv"), testo);
    fogli::RichiestaOrdine r;
    r.file = QStringLiteral("C:\\sorvel\\ordine.csv");
    // Set past the 10,000 rows, so the end row leaves none unread.
    r.ultimaRiga = 20000;
    const fogli::EsitoOrdine e = fogli::importoOrdine(ft::db(), r);
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    // 5,000 + 2 × 4,990 = 14,980 packages; × 6 = 89,880 pieces; × 1.255 = 112,799.4.
    EXPECT_EQ(e.righe, 10000);
    // 5,000 rows of 1 and 4,990 of 2 packages of 6 at 1.255.
    EXPECT_EQ(linee(kAnno, e.ordine.numero), QStringList{QStringLiteral("1|1001|8001234567890|CT|6|14980|89880|1.255|112799.4")});
    // All the merged rows make one written line.
    EXPECT_EQ(e.report.rowsWritten, 1);
    EXPECT_EQ(e.eanMancanti, mancanti);
    const QStringList scarti = e.report.rejectionMessages();
    ASSERT_EQ(scarti.size(), nominate.size());
    // Rejections keep row order, so message i names row 1000 × (i + 1).
    for (qsizetype i = 0; i < scarti.size(); ++i)
        EXPECT_TRUE(scarti.at(i).contains(nominate.at(i))) << scarti.at(i).toStdString();
}

// An .xls whose reader fails after the rows were read and merged writes nothing: the order is made only
// when the whole file was read.
TEST_F(Ordini, AnXlsWhoseReaderFailsAfterItsRowsWritesNoOrder) {
    QTemporaryDir cartella;
    t.writeFile(QStringLiteral("C:\\sorvel\\ordine.xls"), xlsstandin::xlsHeader());
    const QByteArray celle = xlsstandin::Frames().sheet("foglio1", 2, 7).number(1, 1, 1001).number(1, 7, 2).number(2, 1, 1002).number(2, 7, 3).end().bytes();
    // The reader command prints both rows' cell frames, then kills its own shell with SIGSEGV, so
    // the rows arrive before the failure.
    xlsstandin::use(cartella.path(), "cat '" + xlsstandin::writeFile(cartella.filePath(QStringLiteral("celle")), celle).toUtf8() + "'; kill -SEGV $$");
    // Both modes are tried. With no order in testa, adding would make a new order too, so neither
    // mode may leave one behind.
    for (const bool aggiunge : {false, true}) {
        const fogli::EsitoOrdine e = importo(fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\ordine.xls"), aggiunge);
        EXPECT_TRUE(e.report.failed());
        // The file is reported unreadable as a whole, even though its rows were read.
        EXPECT_EQ(e.report.error, QStringLiteral("Il file C:\\sorvel\\ordine.xls non è una cartella di lavoro leggibile"));
        EXPECT_FALSE(e.ordine.isValid());
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    }
    // Undoes xlsstandin::use once both modes have run.
    xlsstandin::reset();
}

TEST_F(Ordini, AWorkbookWhoseEveryRowIsRefusedMakesNoOrder) {
    const QVariant v;
    // Row 1 has an unknown EAN, row 2 the code 9999 that is not in articolo, row 3 a quantity past
    // its field, and row 4 the quantity 0.
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("foglio1"),
                 {{v, 12345, QStringLiteral("SCONOSCIUTO"), v, v, v, 1},
                  {9999, v, QStringLiteral("NON IN ANAGRAFICA"), v, v, v, 1},
                  {1001, v, QStringLiteral("TROPPI"), v, v, v, QStringLiteral("1e9999")},
                  {1002, v, QStringLiteral("QUANTITA ZERO"), v, v, v, 0}});
    // An open order of the year that the rows would go to with "Aggiunge a ultimo".
    ft::testa(kAnno, 5, QStringLiteral("I"));
    {
        orders::LineWriter w(ft::db(), {kAnno, 5});
        orders::OrderLine l;
        l.articoli = 1001;
        l.quantita = 1;
        ASSERT_EQ(w.add(l), 1);
    }
    const QStringList prima = linee(kAnno, 5);
    for (const bool aggiunge : {false, true}) {
        SCOPED_TRACE(aggiunge ? "aggiunge" : "nuovo");
        const fogli::EsitoOrdine e = importo(fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\ordine.xlsx"), aggiunge);
        EXPECT_TRUE(e.report.failed());
        EXPECT_EQ(e.report.errorKind, imports::ErrorKind::Input);
        EXPECT_TRUE(e.report.error.startsWith(QStringLiteral("Nessuna riga del foglio ordina un articolo: "))) << e.report.error.toStdString();
        EXPECT_FALSE(e.ordine.isValid());
        // Three refused out of four rows: the zero-quantity row orders nothing but is not counted
        // as refused.
        EXPECT_EQ(e.report.rejected, 3);
        // Order 5 and its one line stay as they were in both modes.
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 1);
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 1);
        EXPECT_EQ(linee(kAnno, 5), prima);
    }

    // The window says so, naming the rows, and stays open; nothing is handed to the order list.
    forms::Form* w = forms::show(QStringLiteral("lis06b"));
    figlio<QLineEdit>(w, QStringLiteral("numfatw"))->setText(QStringLiteral("ordine.xlsx"));
    // The window starts in new-order mode, and the click runs the same import.
    figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
    const QString testo = t.dialogs().lastText();
    EXPECT_TRUE(testo.startsWith(QStringLiteral("ATTENZIONE !!!! L'ordine non è stato importato.\nImportazione non riuscita: "
                                                "Nessuna riga del foglio ordina un articolo: l'ordine non è stato creato")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("riga 1, colonna B (ean): codice EAN 0000000012345 non presente"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("riga 3, colonna G (quantita): \"1e9999\" è fuori dai limiti del campo")))
        << testo.toStdString();
    // The message is shown with the critical icon.
    EXPECT_EQ(t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("lis06b")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord03")));
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 1);
    // No PDF of missing codes is printed when the import fails.
    EXPECT_TRUE(printer::current().lastPdfPath().isEmpty());
}

TEST_F(Ordini, TheWindowImportsPrintsTheMissingCodesAndHandsOverToTheOrderList) {
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("Foglio1"), ft::righeOrdine());
    forms::Form* w = forms::show(QStringLiteral("lis06b"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Elaborazione files Excel"));
    EXPECT_EQ(figlio<QLabel>(w, QStringLiteral("Label2"))->text(), QStringLiteral("Crea Ordine da file Excel"));
    // No distribution server is set: the window opens all the same and says which account is missing.
    EXPECT_EQ(figlio<QLabel>(w, QStringLiteral("Label3"))->text(),
              QStringLiteral("Connessione non tentata: server FTP non impostato nella sezione [distribuzione] di sorvel.ini"));
    EXPECT_TRUE(figlio<QRadioButton>(w, QStringLiteral("nuovo"))->isChecked());
    auto* lista = figlio<QListWidget>(w, QStringLiteral("File1"));
    ASSERT_EQ(lista->count(), 1);
    auto* inizw = figlio<QLineEdit>(w, QStringLiteral("inizw"));
    auto* finew = figlio<QLineEdit>(w, QStringLiteral("finew"));
    EXPECT_EQ(inizw->text(), QStringLiteral("1"));
    // By default the window processes rows 1 to 4000.
    EXPECT_EQ(finew->text(), QStringLiteral("4000"));

    auto* importa = figlio<QPushButton>(w, QStringLiteral("Command4"));
    auto* nome = figlio<QLineEdit>(w, QStringLiteral("numfatw"));
    // End row 0 is refused before the file name is checked.
    finew->setText(QStringLiteral("0"));
    importa->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!!! Inserire il numero della riga finale da elaborare ..."));
    finew->setText(QStringLiteral("4000"));
    importa->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!!! Non è stato selezionato un file da elaborare ..."));
    // The database beside the workbooks is no workbook of the list.
    nome->setText(QStringLiteral("dati.db"));
    importa->click();
    EXPECT_TRUE(t.dialogs().lastText().startsWith(QStringLiteral("ATTENZIONE !!!! Il file dati.db non è tra i file Excel")));
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);

    lista->setCurrentRow(0);
    // Emitting itemClicked directly, as a click on the first entry would, fills numfatw with that
    // entry's name.
    lista->itemClicked(lista->item(0));
    EXPECT_EQ(nome->text(), QStringLiteral("ordine.xlsx"));
    // Cleared so the next check counts only the import's messages.
    t.dialogs().messages.clear();
    importa->click();
    // The first order of the empty testa.
    EXPECT_EQ(linee(kAnno, 1), kLineeOrdine);
    // The rows left out are told; the window closes and the order list shows the order.
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    // Three refused rows, the same heading, unknown EAN and unknown code the order workbook test
    // lists.
    EXPECT_TRUE(t.dialogs().lastText().startsWith(QStringLiteral("Ordine Nr. 1: Importazione terminata con 3 righe scartate")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("lis06b")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord03")));
    EXPECT_EQ(M().percorso_dati, QStringLiteral("c:\\sorvel\\dati.db"));
    // The missing EAN, printed.
    const QString pdf = printer::current().lastPdfPath();
    // After an order import, the missing EANs are printed to a PDF.
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Codice non presente :0000000012345"))) << pdfText(pdf).toStdString();
}

TEST_F(Ordini, TheWholesalerListWindowStaysOpenForTheNextImport) {
    // LISTINO.XLSX, typed in capitals, finds listino.xlsx. The two clicks import twice, making
    // orders 1 and 2, and the window stays loaded.
    ft::cartella(t, QStringLiteral("C:\\sorvel\\listino.xlsx"), QStringLiteral("RUSL"), ft::righeListinoL3());
    forms::Form* w = forms::show(QStringLiteral("lis06c"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(figlio<QLabel>(w, QStringLiteral("Label2"))->text(), QStringLiteral("Importa file Excel"));
    figlio<QLineEdit>(w, QStringLiteral("numfatw"))->setText(QStringLiteral("LISTINO.XLSX"));
    figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
    figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("lis06c")));
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM testa WHERE Anno = ?"), {kAnno}), 2);
    EXPECT_EQ(linee(kAnno, 2).size(), 3);
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("artw"))->text(), QStringLiteral("7"));
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("c3w"))->text(), QStringLiteral("ACQUA"));
    // Nothing is printed for it: the missing EAN is told in the message.
    EXPECT_TRUE(printer::current().lastPdfPath().isEmpty());
    EXPECT_TRUE(t.dialogs().lastText().contains(QStringLiteral("codice EAN 8001111111111 non presente")));
}

TEST_F(Ordini, EliminaFileDeletesOnlyAWorkbookTheListShows) {
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("Foglio1"), ft::righeOrdine());
    t.writeFile(QStringLiteral("C:\\windows\\sorvel.txt"), "sorvel\r\n");
    forms::Form* w = forms::show(QStringLiteral("lis06b"));
    auto* nome = figlio<QLineEdit>(w, QStringLiteral("numfatw"));
    auto* elimina = figlio<QPushButton>(w, QStringLiteral("Command3"));

    nome->setText(QStringLiteral("ordine.xlsx"));
    // No answer is queued, so the confirmation takes its default.
    elimina->click();  // "no" is the default answer
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Attenzione  !!  Sei sicuro di voler Eliminare il file selezionato ?"));
    EXPECT_EQ(t.dialogs().messages.last().title, QStringLiteral("Elimina file"));
    EXPECT_TRUE(QFile::exists(t.real(QStringLiteral("C:\\sorvel\\ordine.xlsx"))));

    // Each name is refused after a Yes, since none of them is an entry of the list: the database,
    // a path out of the folder, a full path, a wildcard and "..". No file is touched.
    for (const QString& typed : {QStringLiteral("dati.db"), QStringLiteral("..\\windows\\sorvel.txt"),
                                 QStringLiteral("c:\\sorvel\\ordine.xlsx"), QStringLiteral("*.xlsx"), QStringLiteral("..")}) {
        nome->setText(typed);
        // A Yes is queued before each click, so any refusal comes from the name, not from the
        // answer.
        t.dialogs().answers = {dialogs::Answer::Yes};
        elimina->click();
        EXPECT_TRUE(t.dialogs().lastText().startsWith(QStringLiteral("ATTENZIONE !!!! Il file "))) << typed.toStdString();
    }
    EXPECT_TRUE(QFile::exists(t.real(QStringLiteral("C:\\sorvel\\dati.db"))));
    EXPECT_TRUE(QFile::exists(t.real(QStringLiteral("C:\\windows\\sorvel.txt"))));
    EXPECT_TRUE(QFile::exists(t.real(QStringLiteral("C:\\sorvel\\ordine.xlsx"))));

    nome->clear();
    t.dialogs().answers = {dialogs::Answer::Yes};
    elimina->click();
    // An empty name is refused before anything else.
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Attenzione !!! Devi prima selezionare il file ..."));

    // The name matches the listed ordine.xlsx regardless of case. The file goes, the field clears
    // and the list empties.
    nome->setText(QStringLiteral("ORDINE.xlsx"));
    t.dialogs().answers = {dialogs::Answer::Yes};
    elimina->click();
    EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("C:\\sorvel\\ordine.xlsx"))));
    EXPECT_TRUE(nome->text().isEmpty());
    EXPECT_EQ(figlio<QListWidget>(w, QStringLiteral("File1"))->count(), 0);
}

TEST_F(Ordini, TheExportWorkbookComesBackFromTheServerAndBecomesAnOrder) {
    FtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    setAccount(server.port(), server);

    // The export of an order of another installation with the same outlet code, on the server.
    ASSERT_EQ(orders::ensureExportTemplate(), QString());
    // Order 3 of last year is exported and put on the server as the file to fetch.
    ft::testa(kAnno - 1, 3);
    {
        orders::LineWriter w(ft::db(), {kAnno - 1, 3});
        orders::OrderLine l;
        l.articoli = 1001;
        l.eanrig = QStringLiteral("8001234567890");
        // 2.5 packages, a fraction, must come back unchanged through the workbook.
        l.quantita = 2.5;
        ASSERT_EQ(w.add(l), 1);
        l.articoli = 1002;
        l.eanrig = QStringLiteral("8009876543210");
        l.quantita = 4;
        ASSERT_EQ(w.add(l), 2);
    }
    ASSERT_EQ(orders::writeExportWorkbook(ft::db(), {kAnno - 1, 3}), QString());
    // 001234 is codice_fat 1234 in six digits, the prefix the window fetches.
    server.put(QStringLiteral("ordini/001234ordexc.xlsx"), t.readFile(orders::exportWorkbookPath()));
    // Old copies and other workbooks in the data folder: only the export workbook is replaced.
    t.writeFile(QStringLiteral("C:\\sorvel\\001234ordexc.xlsx"), "vecchio");
    t.writeFile(QStringLiteral("C:\\sorvel\\001234vecchio.xlsx"), "altro");
    t.writeFile(QStringLiteral("C:\\sorvel\\005678ordexc.xlsx"), "altro codice");

    // Opening lis06b fetches at once: Label3 reports success, esito_ftp is 1, and only
    // 001234ordexc.xlsx is replaced by the server copy.
    forms::Form* w = forms::show(QStringLiteral("lis06b"));
    EXPECT_EQ(figlio<QLabel>(w, QStringLiteral("Label3"))->text(), QStringLiteral("Files ricevuti....."));
    EXPECT_EQ(M().esito_ftp, 1);
    EXPECT_EQ(t.readFile(QStringLiteral("C:\\sorvel\\001234ordexc.xlsx")), server.read(QStringLiteral("ordini/001234ordexc.xlsx")));
    EXPECT_EQ(t.readFile(QStringLiteral("C:\\sorvel\\001234vecchio.xlsx")), QByteArray("altro"));
    EXPECT_EQ(t.readFile(QStringLiteral("C:\\sorvel\\005678ordexc.xlsx")), QByteArray("altro codice"));
    figlio<QLineEdit>(w, QStringLiteral("numfatw"))->setText(QStringLiteral("001234ordexc.xlsx"));
    figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
    // 15 x 1.255 = 18.825: halves go to the even cent.
    EXPECT_EQ(linee(kAnno, 1), (QStringList{QStringLiteral("1|1001|8001234567890|CT|6|2.5|15|1.255|18.82"),
                                            QStringLiteral("2|1002|8009876543210|CT|6|4|24|0.5|12")}));
    // Runs pending deferred deletions, so the lis06b closed by the import is gone before it is
    // shown again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The server without the workbook: the copy on disk stays, the label says there was nothing.
    QFile::remove(server.home() + QStringLiteral("/ordini/001234ordexc.xlsx"));
    // With nothing to fetch, esito_ftp is 0 and the earlier copy is kept.
    w = forms::show(QStringLiteral("lis06b"));
    EXPECT_EQ(figlio<QLabel>(w, QStringLiteral("Label3"))->text(),
              QStringLiteral("Non ci sono documenti da scaricare.Riprovare più tardi...."));
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_FALSE(t.readFile(QStringLiteral("C:\\sorvel\\001234ordexc.xlsx")).isEmpty());
    // Unloaded here because no import closes it.
    forms::unload(QStringLiteral("lis06b"));

    // The server out of reach: no fetch is tried.
    setAccount(unusedPort(), server);
    // The account now points at a port where no server listens, so the connection fails; lis06c
    // reports it the same way.
    w = forms::show(QStringLiteral("lis06c"));
    EXPECT_EQ(figlio<QLabel>(w, QStringLiteral("Label3"))->text(),
              QStringLiteral("Connessione al server non riuscita.Rprovare più tardi...."));
    EXPECT_EQ(M().esito_ftp, 0);
}

// A codean row that names no article (codare 0, Null, empty, or no whole number) is no row: its EAN takes
// the path of an EAN codean does not hold (named, printed, never ordered), though an article 0 stands in
// articolo, and never the article a number cut from it would name; a later row of the same EAN that names
// an article finds it. Both layouts.
TEST_F(Ordini, ACodeanRowOfNoArticleIsAnEanNotFound) {
    // Inserts codean rows directly, so codare can hold a value of any type.
    const auto codean = [](const char* ean, const QVariant& codare) {
        ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"),
                                   {QString::fromLatin1(ean), codare}));
    };
    codean("8000000000100", 0);
    codean("8000000000200", QVariant());
    codean("8000000000300", QString());
    // 1002.25 and "1002abc" are no whole number; neither may become article 1002.
    codean("8000000000500", 1002.25);
    codean("8000000000600", QStringLiteral("1002abc"));
    codean("8000000000400", 0);
    // 8000000000400 has a row of 0 first, then 1002: the later row finds the article.
    codean("8000000000400", 1002);
    // 8000000000999 has no codean row at all. The six EANs are expected to be named in this order.
    const QStringList mancanti{QStringLiteral("8000000000100"), QStringLiteral("8000000000200"), QStringLiteral("8000000000300"),
                               QStringLiteral("8000000000500"), QStringLiteral("8000000000600"), QStringLiteral("8000000000999")};
    const QVariant v;
    QList<QVariantList> ordine, listino;
    // 8000000000400 comes last, so the missing EANs are rows 1 to 6, and row i names mancanti.at(i
    // - 1).
    for (const QString& ean : mancanti + QStringList{QStringLiteral("8000000000400")}) {
        // The EAN goes in B as a double, and 2 packages go in G, or in N for the wholesaler rows.
        ordine.append({v, ean.toDouble(), QStringLiteral("RIGA"), v, v, v, 2});
        listino.append({v, ean.toDouble(), QStringLiteral("descrizione"), v, v, v, QStringLiteral("cf"), v, v, v, v, v, v, 2});
    }
    ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("foglio1"), ordine);
    ft::cartella(t, QStringLiteral("C:\\sorvel\\listino.xlsx"), QStringLiteral("RUSL"), listino);
    struct Caso {
        fogli::Tracciato tracciato;
        QString file;
        const char* colonna;
        QString linea;
    };
    // The order layout keeps the row's EAN, 8000000000400, on the line, while the wholesaler
    // layout writes 1002's main EAN, 8000000000001. Both order 2 × 6 = 12 pieces × 0.5 = 6.
    const Caso casi[] = {
        {fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\ordine.xlsx"), "colonna B (ean)",
         QStringLiteral("1|1002|8000000000400|CT|6|2|12|0.5|6")},
        {fogli::Tracciato::ListinoL3, QStringLiteral("C:\\sorvel\\listino.xlsx"), "colonna B (codice)",
         QStringLiteral("1|1002|8000000000001|CT|6|2|12|0.5|6")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file.toStdString());
        const fogli::EsitoOrdine e = importo(c.tracciato, c.file);
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        EXPECT_EQ(linee(kAnno, e.ordine.numero), QStringList{c.linea});
        EXPECT_EQ(e.eanMancanti, mancanti);
        const QStringList scarti = e.report.rejectionMessages();
        ASSERT_EQ(scarti.size(), mancanti.size());
        for (int i = 0; i < scarti.size(); ++i)
            EXPECT_TRUE(scarti.at(i).contains(QStringLiteral("riga %1, %2: codice EAN %3 non presente in anagrafica")
                                                  .arg(i + 1)
                                                  .arg(QString::fromLatin1(c.colonna), mancanti.at(i))))
                << scarti.at(i).toStdString();
    }
    // Across both layouts, the article 0 in articolo never takes any of these EANs.
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE articoli = 0")), 0);
}
