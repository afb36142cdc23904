/*
 * Checks four PDT terminal forms (3100, 3100 with Hyperterminal, 6100, 630) from file to order.
 * Each test builds a fresh Ambiente, loads the same articles and writes the data file at the path
 * the form reads. It then runs Command1_Click. The checks cover the lines written to order 1 of
 * the year, whether the file is still on disk, and the single recorded print of codes not found.
 * Where a test loops over stampa_non_trov, that setting decides whether a missing code is printed
 * with a barcode.
 */
#include "terminals/forms/trxpdtxxx.h"
#include "terminals_support.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using tt::Ambiente;
using tt::barcodes;
using tt::barre13;
using tt::barre8;

namespace {



// A PDT 3100 record: code field in 18-30 ("Tipo Vosk"), quantity in 31-36.
QByteArray vosk(const char* codice, const char* quantita) {
    // Seventeen blanks put the code at column 18, padded to 13 characters, so the quantity starts
    // at column 31; leftJustified pads without cutting, so a longer code would push the quantity
    // right.
    return QByteArray(17, ' ') + QByteArray(codice).leftJustified(13, ' ') + QByteArray(quantita) + "\r\n";
}

// Articles the PDT tests look for.
void articoli() {
    tt::articolo(456, QStringLiteral("CODICE BREVE"), 12, 1.0, 4);
    tt::ean(QStringLiteral("8000000004562"), 456);
    tt::articolo(123456, QStringLiteral("PESO VARIABILE"), 1, 5.0, 10);  // in-store "2123456x"
    tt::articolo(123456789, QStringLiteral("DIECI CIFRE"), 2, 1.5, 10);
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    // This EAN is in codean, but article 888 is never created, so the lookup fails after the EAN
    // is found.
    tt::ean(QStringLiteral("8009999999991"), 888);  // its article is missing
}

}  // namespace

TEST(Pdt3100, CodeRulesLookUpsAndPrintOfTheMissing) {
    // Both settings must give the same order lines; only the print of codes not found may differ.
    for (int stampaNonTrov : {0, 1}) {
        SCOPED_TRACE(stampaNonTrov);
        Ambiente a;
        articoli();
        M().stampa_non_trov = int16_t(stampaNonTrov);
        a.t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"),
                      vosk("456", "000003") + vosk("21234565", "000002") + vosk("1234567891", "000001")
                          + vosk("8001234567890", "000012") + vosk("12345", "000004") + vosk("8009999999991", "000001")
                          + vosk("4444", "000007"));
        auto* w = forms::show<trxpdt3100>();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Trasferimento Dati da PDT3100"));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label3"))->text(),
                  QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT3100"));
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("desclw"))->text(), QStringLiteral("ZORNIA SNC").leftJustified(35));
        EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("Quem"))->isChecked());
        // The form starts on Quem, which reads the code from column 20; vosk() writes it from
        // column 18, so Vosk must be picked before the run.
        w->findChild<QRadioButton*>(QStringLiteral("vosk"))->setChecked(true);
        w->findChild<QLineEdit*>(QStringLiteral("datorw"))->setText(QStringLiteral("07/03/2026"));
        w->Command1_Click();

        // No split and no closing message; the file is gone and the editor open.
        EXPECT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\PDT3100\\dati.txt"))));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
        // Each string is line number, article, quantity, quantity times pack, and that times
        // price: 456 has pack 12 and price 1.0, so 3 gives 36 and 36; 777 has pack 6 and price
        // 2.0, so 12 gives 72 and 144.
        EXPECT_EQ(tt::righe(a.anno(), 1),
                  (QStringList{QStringLiteral("1 456 3 36 36 [8000000004562]"),
                               QStringLiteral("2 123456 2 2 10 [             ]"),
                               QStringLiteral("3 123456789 1 2 3 [             ]"),
                               QStringLiteral("4 777 12 72 144 [8001234567890]")}));
        // The header flag stays null because no split happened.
        QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT fl1ts FROM testa"));
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(0).isNull());
        q = database::select(tt::db(), QStringLiteral("SELECT bdator, bflag1 FROM movimenti WHERE bns = 1"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString().left(10), QStringLiteral("2026-03-07"));  // the order date typed
        EXPECT_TRUE(q.value(1).isNull());

        // 12345 is a short code whose article is missing (barcode always); 8009999999991 is an EAN whose
        // article is missing (barcode always); 4444 is a short code too. Nothing places "12345": printed.
        const QList<printer::Document>& stampe = printer::current().recorded();
        ASSERT_EQ(stampe.size(), 1);
        EXPECT_EQ(stampe[0].texts().first(), QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000004"));
        // Each code is zero-filled to 13 digits and the barcode takes its first 12: 12345 becomes
        // 0000000012345, giving 000000001234; 4444 gives 000000000444.
        EXPECT_EQ(barcodes(stampe[0]),
                  (QStringList{barre13(QStringLiteral("000000001234")), barre13(QStringLiteral("800999999999")),
                               barre13(QStringLiteral("000000000444"))}));
    }
}

TEST(Pdt3100, CodeThatNoRulePlacesIsPrintedAsTextUnlessBarcodesAreAsked) {
    for (int stampaNonTrov : {0, 1}) {
        SCOPED_TRACE(stampaNonTrov);
        Ambiente a;
        M().stampa_non_trov = int16_t(stampaNonTrov);
        // Thirteen digits, not in codean: no rule gives an article code.
        a.t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"), QByteArray(19, ' ') + "8007777777777000002\r\n");
        forms::show<trxpdt3100>()->Command1_Click();  // "Tipo Quem": code in 20-32
        const printer::Document& d = printer::current().recorded().at(0);
        // With barcodes asked, the code is drawn as EAN-13; without them it is printed as a second
        // text line after two blanks.
        if (stampaNonTrov == 1) {
            EXPECT_EQ(d.texts(), QStringList{QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000002")});
            EXPECT_EQ(barcodes(d), QStringList{barre13(QStringLiteral("800777777777"))});
        } else {
            EXPECT_EQ(d.texts(), (QStringList{QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000002"),
                                               QStringLiteral("  8007777777777")}));
            EXPECT_TRUE(barcodes(d).isEmpty());
        }
    }
}

TEST(Pdt3100HY, TenDigitCodeHasNoRuleAndIsSoughtAsAnEan) {
    Ambiente a;
    articoli();
    // The ten-digit code has no rule of its own, so it is zero-filled to 13 digits and found under
    // this EAN; quantity 5 with pack 6 and price 2.0 gives 30 and 60.
    tt::ean(QStringLiteral("0001234567891"), 777);
    a.t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"), vosk("1234567891", "000005") + vosk(" 1234567", "000001") + "\r\n");
    auto* w = forms::show<trxpdt3100HY>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label3"))->text(),
              QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT3100  con Hyperterminal"));
    w->Command1_Click();
    EXPECT_EQ(tt::righe(a.anno(), 1), QStringList{QStringLiteral("1 777 5 30 60 [0001234567891]")});
    // A code that begins with a blank is not zero-filled, and an empty line is a code of blanks: both
    // printed with their barcodes (none for a code with a blank in it).
    const printer::Document& d = printer::current().recorded().at(0);
    // One text line for the code with a leading blank and one for the empty line at the end of the
    // file.
    EXPECT_EQ(d.texts().size(), 2);
    EXPECT_EQ(barcodes(d), (QStringList{QString(), QString()}));
}

TEST(Pdt6100, RecordsFromColumn105SkipZeroQuantitiesAndPrintTheMissing) {
    Ambiente a;
    articoli();
    const QByteArray testa(104, 'H');
    // After the 104-character header, each record is 13 code characters, 7 quantity characters and
    // 2 more. The record of quantity 0 is neither written nor printed. The 80-character line is
    // too short to reach column 105 and adds nothing.
    a.t.writeFile(QStringLiteral("c:\\sorvel\\filedati.001"),
                  testa + "8001234567890" + "0000012" + "XX" + "8000000000017" + "0000000" + "YY" + "8005555555555" + "0000002"
                      + "ZZ\r\n" + testa.left(80) + "\r\n");
    auto* w = forms::show<trxpdt6100>();
    ASSERT_NE(w, nullptr);
    // The 6100 form shows the same window title as the PDT3100 one.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trasferimento Dati da PDT3100"));
    w->Command1_Click();
    EXPECT_TRUE(a.t.dialogs().messages.isEmpty());
    EXPECT_EQ(tt::righe(a.anno(), 1), QStringList{QStringLiteral("1 777 12 72 144 [8001234567890]")});
    const printer::Document& d = printer::current().recorded().at(0);
    EXPECT_EQ(d.texts(), QStringList{QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000002")});
    EXPECT_EQ(barcodes(d), QStringList{barre13(QStringLiteral("800555555555"))});
    EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\filedati.001"))));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
}

TEST(Pdt630, ShortCodesEan8BarcodesAndThePrintOnlyWhenAsked) {
    for (int stampaNonTrov : {0, 1}) {
        SCOPED_TRACE(stampaNonTrov);
        Ambiente a;
        articoli();
        M().stampa_non_trov = int16_t(stampaNonTrov);
        // Each line holds the code in columns 1-13 and the quantity in columns 14-21.
        a.t.writeFile(QStringLiteral("c:\\archivio.txt"),
                      "456          3       \r\n"
                      "80012345        2    \r\n"   // eight digits not beginning with 2: EAN-8 barcode
                      "8007777777777   0    \r\n"   // not found, quantity 0: not printed
                      "12345           0    \r\n"   // article code missing from articolo: printed anyway
                      "8001234567890   0    \r\n");  // found with quantity 0: written
        auto* w = forms::show<trxpdt630>();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Trasferimento Dati da PDT630"));
        w->Command1_Click();
        EXPECT_TRUE(a.t.dialogs().messages.isEmpty());
        EXPECT_EQ(tt::righe(a.anno(), 1), (QStringList{QStringLiteral("1 456 3 36 36 [8000000004562]"),
                                                        QStringLiteral("2 777 0 0 0 [8001234567890]")}));
        if (stampaNonTrov == 1) {
            // Only the two unknown codes are printed: 80012345 with quantity 2, and 12345 whose
            // article is missing, with its quantity of 0.
            ASSERT_EQ(printer::current().recorded().size(), 1);
            const printer::Document& d = printer::current().recorded().at(0);
            EXPECT_EQ(d.texts(), (QStringList{QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000002"),
                                               QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000000")}));
            // Both keys begin with five zeros: EAN-8 of their characters 6 to 12.
            EXPECT_EQ(barcodes(d), (QStringList{barre8(QStringLiteral("8001234")), barre8(QStringLiteral("0001234"))}));
        } else {
            // Without barcodes asked, nothing qualifies for the print here, so no document is even
            // started.
            EXPECT_TRUE(printer::current().recorded().isEmpty());
            EXPECT_FALSE(printer::current().started());
        }
        // The file is deleted in both runs, whatever the print setting.
        EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\archivio.txt"))));
    }
}
