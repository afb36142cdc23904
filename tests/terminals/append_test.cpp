/*
 * Tests appending a terminal file to an existing order, both through terminali::aggiungoOrdine
 * with the pdtxxx profile and through the trxpdtxxx window. The cases cover merging by EAN,
 * numbering new lines, refusing an order that is not open, deleting the file once read, and the
 * year with no last order. Each test builds its own Ambiente, seeds headers, articles, EANs and
 * lines with the tt helpers and direct inserts into movimenti, and writes the terminal file on the
 * Ambiente's drive. It then checks the Esito counts and the order's lines.
 */
#include "orders/orderdocument.h"
#include "terminals/forms/trxpdtxxx.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals_support.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

using tt::Ambiente;

namespace {

// An EACQ record: the code left-justified in 13 characters, 22 dashes, then the quantity
// right-justified in 5 characters from column 36, and CRLF. For example "2" becomes four blanks
// and "2".
QByteArray eacq(const char* codice, const char* quantita) {
    return QByteArray(codice).leftJustified(13, ' ') + QByteArray(22, '-') + QByteArray(quantita).rightJustified(5, ' ') + "\r\n";
}

// An order line already in the order, with its own pack and price.
void rigaEsistente(int anno, int numero, int bns, const QString& ean, double imballo, double prezzo, double quantita) {
    // Article is always 777; colli is pack times quantity and totrig is colli times price, so pack
    // 4, quantity 1, price 1.5 gives colli 4 and totrig 6.
    ASSERT_TRUE(database::exec(tt::db(),
                               QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, imballo, prezzo, quantita, colli, totrig) "
                                              "VALUES (?,?,?,777,?,?,?,?,?,?)"),
                               {anno, numero, bns, ean, imballo, prezzo, quantita, imballo * quantita, imballo * quantita * prezzo}));
}

// The common append, as the frame runs it.
terminali::Esito aggiungo(const orders::OrderKey& ordine, const QDate& data, const QString& file) {
    // Only year, date and file are set; every other field of the request keeps its default.
    terminali::Richiesta r;
    r.anno = ordine.anno;
    r.data = data;
    r.file = file;
    return terminali::aggiungoOrdine(terminali::pdtxxx(), ordine, r);
}

}  // namespace

TEST(Append, MergesByEanKeepsEachLinesPackAndPriceAndNumbersNewLinesAfterTheHighest) {
    Ambiente a;
    const int anno = a.anno();
    tt::testa(anno, 5);
    // The article now has pack 6 and price 2; the line was written with pack 4 and price 1.5.
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    tt::articolo(456, QStringLiteral("CODICE BREVE"), 12, 1.0, 4);
    tt::ean(QStringLiteral("0000001234567"), 456);
    tt::ean(QStringLiteral("8009999999991"), 888);  // article missing
    // Records 2 and 5 merge into this line, giving quantity 8 at its own pack 4 and price 1.5:
    // colli 32 and totrig 48, not the article's pack 6 and price 2. This is the one updated line.
    rigaEsistente(anno, 5, 3, QStringLiteral("8001234567890"), 4, 1.5, 1);
    // Number 9 is the highest, so the three new lines become 10, 11 and 12.
    rigaEsistente(anno, 5, 9, QStringLiteral("8000000000001"), 2, 1, 1);
    // "1234567" finds EAN 0000001234567 and merges 3+1 = 4 at pack 12, price 1. EAN 8009999999991
    // names article 888, which does not exist, so its line gets 999999. The trailing blank line
    // becomes a blank-code record with quantity 0.
    a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"),
                  eacq("8001234567890", "2") + eacq("1234567", "3") + eacq("8001234567890", "5") + eacq("8009999999991", "1")
                      + eacq("1234567", "1") + "\r\n");
    // Exists only so the test can check that EACQ files are removed after the append.
    a.t.writeFile(QStringLiteral("c:\\sorvel\\EACQ001.dat"), "x");

    const terminali::Esito e =
        aggiungo({anno, 5}, QDate(2026, 3, 1), QStringLiteral("c:\\sorvel\\ordine.txt"));
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(e.righeAggiornate, 1);
    EXPECT_EQ(e.righeNuove, 3);
    EXPECT_EQ(tt::righe(anno, 5), (QStringList{QStringLiteral("3 777 8 32 48 [8001234567890]"),
                                               QStringLiteral("9 777 1 2 2 [8000000000001]"),
                                               QStringLiteral("10 456 4 48 48 [0000001234567]"),
                                               QStringLiteral("11 999999 1 0 0 [8009999999991]"),
                                               QStringLiteral("12 999999 0 0 0 [             ]")}));
    QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT descrizione, unitam, iva FROM movimenti WHERE bns = 11"));
    ASSERT_TRUE(q.next());
    // An unknown article's line takes this fixed description padded to 35 characters, unit "00"
    // and VAT 0.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Articolo non Trovato !!!!!!!").leftJustified(35));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("00"));
    EXPECT_EQ(q.value(2).toInt(), 0);
    // The file read and the EACQ files are gone, so the same file cannot be added twice.
    EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\ordine.txt"))));
    EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\EACQ001.dat"))));
}

TEST(Append, RefusesAnOrderThatIsNotOpenAndKeepsTheFile) {
    // Both states are refused alike, before any line is written or the file is deleted.
    for (const char* stato : {"T", "A"}) {
        Ambiente a;
        tt::testa(a.anno(), 5, QString::fromLatin1(stato));
        a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), eacq("8001234567890", "2"));
        const terminali::Esito e =
            aggiungo({a.anno(), 5}, QDate(2026, 3, 1), QStringLiteral("c:\\sorvel\\ordine.txt"));
        EXPECT_FALSE(e.ok());
        EXPECT_EQ(e.report.error, QStringLiteral("ATTENZIONE !!!! L'ordine Nr. 5 del %1 non è aperto: non si possono aggiungere righe.")
                                      .arg(a.anno()));
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
        EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\ordine.txt"))));
    }
}

TEST(Append, TheWindowsLastOrderModeAddsToTheLastOrderAndOpensTheEditor) {
    Ambiente a;
    const int anno = a.anno();
    tt::testa(anno, 4);
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), eacq("8001234567890", "2"));
    auto* w = forms::show<trxpdtxxx>();
    ASSERT_NE(w, nullptr);
    // The box is disabled for the user; the frame's later models enable it.
    w->Check1_Click();
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isHidden());
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("Command2"))->isHidden());
    w->Command2_Click();
    EXPECT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
    // The order was empty, so the line is numbered 1: 2 at pack 6 gives colli 12, and at price 2
    // totrig 24.
    EXPECT_EQ(tt::righe(anno, 4), QStringList{QStringLiteral("1 777 2 12 24 [8001234567890]")});
    // A successful append closes the terminal window and opens ord02 on the order it filled.
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
    EXPECT_EQ(M().numero_ord, 4);
}

TEST(Append, LinesWithoutANumberOfTheirOwnKeepTheirQuantitiesAndNoLineIsLost) {
    Ambiente a;
    const int anno = a.anno();
    tt::testa(anno, 6);
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    for (const char* codice : {"8000000000001", "8000000000002", "8000000000003", "8000000000004"})
        tt::ean(QString::fromLatin1(codice), 777);
    // A line an older append left without a number, two lines sharing number 3, and line 4.
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, imballo, prezzo, "
                                                         "quantita, colli, totrig) VALUES (?, 6, NULL, 777, '8000000000001', 2, 1, 1, 2, 2)"),
                               {anno}));
    // Lines sharing a number, like the one with no number, never take records: their EANs get new
    // lines instead.
    rigaEsistente(anno, 6, 3, QStringLiteral("8000000000002"), 2, 1, 1);
    rigaEsistente(anno, 6, 3, QStringLiteral("8000000000003"), 2, 1, 1);
    rigaEsistente(anno, 6, 4, QStringLiteral("8000000000004"), 2, 1, 1);
    a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"),
                  eacq("8000000000001", "2") + eacq("8000000000002", "3") + eacq("8000000000004", "5"));

    // The new lines are numbered after the highest number, 4: 8000000000001 becomes 5 with
    // quantity 2, and 8000000000002 becomes 6 with quantity 3.
    const terminali::Esito e =
        aggiungo({anno, 6}, QDate(2026, 3, 1), QStringLiteral("c:\\sorvel\\ordine.txt"));
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(e.righeAggiornate, 1);
    EXPECT_EQ(e.righeNuove, 2);
    EXPECT_EQ(tt::righe(anno, 6), (QStringList{QStringLiteral("0 777 1 2 2 [8000000000001]"),
                                               QStringLiteral("3 777 1 2 2 [8000000000002]"),
                                               QStringLiteral("3 777 1 2 2 [8000000000003]"),
                                               QStringLiteral("4 777 6 12 12 [8000000000004]"),
                                               QStringLiteral("5 777 2 12 24 [8000000000001]"),
                                               QStringLiteral("6 777 3 18 36 [8000000000002]")}));
}

TEST(Append, TheFirstOrderOfTheYearHasNoLastOrderToAddTo) {
    Ambiente a;
    a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), eacq("8001234567890", "2"));
    auto* w = forms::show<trxpdtxxx>();
    ASSERT_NE(w, nullptr);
    w->Check1_Click();
    // With no header in the year there is no last order, so the order number stays 0.
    EXPECT_EQ(M().numero_ord, 0);
    w->Command2_Click();
    // Nothing is written, the window stays loaded and the file is kept for another try.
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral(" Attenzione !!     Devi Inserire il numero dell' Ordine "));
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\ordine.txt"))));
}
