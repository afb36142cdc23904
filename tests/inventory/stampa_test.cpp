/*
 * Tests the inventory print: the fixed-width row line from rigaStampa, the running totals in
 * Totali, and the whole document that stampoInventario records on the printer. Each print test
 * builds an Ambiente, which gives a data folder, datinv.db and a printer in Recording mode. It
 * then writes Inventario rows with the local riga and calls stampoInventario for a year and month
 * with the outlet record from azienda. Finally it reads the last recorded Document, by page
 * through pagina or by op kind through ofKind. Checks use recorded().last(), so a second print in
 * the same test first calls clearRecorded.
 */
#include "inventario_support.h"
#include "inventory/stampa.h"

using namespace inv;

namespace {

// Inserts one Inventario row with a fixed EAN, imballo 1 and unit PZ, padding the description to
// 30. The default 2026/3 is the month the tests print, so passing another month keeps the row out
// of the print.
void riga(const QVariant& articolo, const QString& descrizione, double quantita, double colli, double prezzo, double totrig, int iva,
          int anno = 2026, int mese = 3) {
    ASSERT_TRUE(database::exec(datinv(),
                               QStringLiteral("INSERT INTO Inventario (anno, mese, articolo, ean, imballo, prezzo, quantita, Colli, "
                                              "descrizione, iva, unitam, totrig) VALUES (?,?,?,'8001234567890',1,?,?,?,?,?,'PZ',?)"),
                               {anno, mese, articolo, prezzo, quantita, colli, descrizione.leftJustified(30), iva, totrig}));
}

// Holds the same code and names that Ambiente writes to the outlet data file, so the client line
// checked below is "Cliente:809 " followed by both names padded to 35.
RecDatiazi azienda() {
    RecDatiazi r;
    r.codice = QStringLiteral("809");
    r.nome = QStringLiteral("BOTTEGA ROSSI");
    r.nome2 = QStringLiteral("VIA ROMA 1");
    return r;
}

// The texts of one page of the last document.
QStringList pagina(const printer::Document& d, int n) {
    QStringList out;
    // Only Text ops are kept, so Line ops never shift the indices. Empty texts count, which is why
    // a page can end with an empty string.
    for (const printer::Op& op : d.ops)
        if (op.kind == printer::Op::Text && op.page == n)
            out << op.text;
    return out;
}

}  // namespace

// Checks the 118-character line by offset: the code right-aligned in 5, description at 6, EAN at
// 43, imballo at 58, unit at 64, then quantity at 68 and colli at 78 in 9 with a dot for
// thousands. The price follows at 89 with three decimals, the amount at 101 with two, and VAT at
// 115. For example, 3085 prints as "   3.085,00".
TEST(InventoryPrint, TheRowLineColumnByColumn) {
    const QString r = inventario::rigaStampa(QVariant(qlonglong(123)), QStringLiteral("BISCOTTI").leftJustified(30),
                                             QStringLiteral("8001234567890"), 1, QStringLiteral("PZ"), 1234, 1234,
                                             Currency::fromDouble(2.5), Currency::fromDouble(3085), 22);
    ASSERT_EQ(r.size(), 118);
    EXPECT_EQ(r.mid(0, 5), QStringLiteral("  123"));
    EXPECT_EQ(r.mid(6, 30), QStringLiteral("BISCOTTI").leftJustified(30));
    EXPECT_EQ(r.mid(43, 13), QStringLiteral("8001234567890"));
    EXPECT_EQ(r.mid(58, 3), QStringLiteral("  1"));
    EXPECT_EQ(r.mid(64, 3), QStringLiteral(" PZ"));
    EXPECT_EQ(r.mid(68, 9), QStringLiteral("    1.234"));
    EXPECT_EQ(r.mid(78, 9), QStringLiteral("    1.234"));
    // Prices and amounts print as stored, in euro.
    EXPECT_EQ(r.mid(89, 9), QStringLiteral("    2,500"));
    EXPECT_EQ(r.mid(101, 11), QStringLiteral("   3.085,00"));
    EXPECT_EQ(r.mid(115, 3), QStringLiteral(" 22"));

    // A row of an article not found: an empty pieces column, price and amount 0 with their decimals. A
    // shorter description stands to the right; an article code of six digits prints its first five.
    const QString n = inventario::rigaStampa(QVariant(qlonglong(123456)), QStringLiteral("ACQUA"), QStringLiteral("123"), 1,
                                             QStringLiteral("00"), 5, 0, Currency(), Currency(), 0);
    ASSERT_EQ(n.size(), 118);
    EXPECT_EQ(n.mid(0, 5), QStringLiteral("12345"));
    EXPECT_EQ(n.mid(6, 30), QStringLiteral("ACQUA").rightJustified(30));
    // Colli passed as 0 leaves its nine columns blank, while a zero price and amount still print
    // their digits.
    EXPECT_EQ(n.mid(78, 9), QString(9, QLatin1Char(' ')));
    EXPECT_EQ(n.mid(89, 9), QStringLiteral("    0,000"));
    EXPECT_EQ(n.mid(101, 11), QStringLiteral("       0,00"));

    // A figure wider than its column is never cut: the rest of the line moves on.
    const QString larga = inventario::rigaStampa(1, QString(), QString(), 1, QString(), 1, 1, Currency::fromDouble(123456.5),
                                                 Currency::fromDouble(12345678.9), 4);
    // 123456,500 needs 11 characters for a 9-wide column and 12.345.678,90 needs 13 for 11, so the
    // test searches the whole line because later offsets shift.
    EXPECT_TRUE(larga.contains(QStringLiteral("123.456,500"))) << larga.toStdString();
    EXPECT_TRUE(larga.contains(QStringLiteral("12.345.678,90"))) << larga.toStdString();
}

TEST(InventoryPrint, TotalsKeepEachRowsVatToTheTenThousandth) {
    inventario::Totali t;
    // Adds 3 colli and taxable 12.3456 at 22%. The VAT is 12.3456 × 0.22 = 2.716032, kept as raw
    // 27160 in ten-thousandths. The total is 12.3456 + 2.7160 = 15.0616, which generale gives
    // rounded to 15.06.
    t.aggiungo(3, Currency::fromDouble(12.3456), 22);
    EXPECT_EQ(t.imponibile, Currency::fromDouble(12.3456));
    EXPECT_EQ(t.iva.raw(), 27160);  // 2.716032 kept as 2.7160
    EXPECT_EQ(t.generale(), Currency::fromDouble(15.06));
    EXPECT_DOUBLE_EQ(t.colli, 3);
    // Halves go to the even cent.
    inventario::Totali meta;
    // With 0% VAT the total 0.125 rounds to the even cent, 0.12, not 0.13.
    meta.aggiungo(0, Currency::fromDouble(0.125), 0);
    EXPECT_EQ(meta.generale(), Currency::fromDouble(0.12));
}

TEST(InventoryPrint, AMonthWithoutRowsPrintsOnePageWithZeroTotals) {
    Ambiente a;
    // The only row is in month 4, so the March print finds no rows. It still prints every header
    // and both totals. Zero colli leaves 11 blanks, and the grand total prints as a bare 0.
    riga(1, QStringLiteral("ALTRO MESE"), 1, 1, 1, 1, 4, 2026, 4);
    const inventario::EsitoStampa s = inventario::stampoInventario(printer::current(), 2026, 3, azienda());
    ASSERT_TRUE(s.ok()) << s.errore.toStdString() << s.fine.error.toStdString();
    EXPECT_EQ(s.righe, 0);
    const printer::Document& d = printer::current().recorded().last();
    EXPECT_EQ(d.pages, 1);
    EXPECT_EQ(d.texts(), (QStringList{
                             QString(18, QLatin1Char(' ')) + QStringLiteral("***   STAMPA INVENTARIO   ***"),
                             QStringLiteral("Cliente:809 ") + QStringLiteral("BOTTEGA ROSSI").leftJustified(35) + QLatin1Char(' ') +
                                 QStringLiteral("VIA ROMA 1").leftJustified(35),
                             QStringLiteral("       "),
                             QStringLiteral("                Inventario     mese  3  Anno  2026                  Pag. 1"),
                             inventario::intestazioneColonne(),
                             QStringLiteral("   Totale Colli = ") + QString(11, QLatin1Char(' ')),
                             QStringLiteral("   Totale Imponibile = 0,00   Totale Iva = 0,00   Totale generale = 0"),
                         }));
    // Fonts (the empty lines are texts too): the title in bold italic 16, the column header bold 8, the totals bold 10.
    const QList<printer::Op> testi = d.ofKind(printer::Op::Text);
    EXPECT_EQ(testi[0].fontName, QStringLiteral("courier new"));
    EXPECT_TRUE(testi[0].bold && testi[0].italic);
    EXPECT_EQ(testi[0].fontSize, 16);
    EXPECT_EQ(testi[5].fontSize, 8);
    EXPECT_TRUE(testi[5].bold);
    EXPECT_FALSE(testi[5].italic);
    EXPECT_EQ(testi.last().fontSize, 10);
    // The document draws three lines, and the first ends at x2 16000.
    EXPECT_EQ(d.ofKind(printer::Op::Line).size(), 3);
    EXPECT_DOUBLE_EQ(d.ofKind(printer::Op::Line)[0].x2, 16000);
}

TEST(InventoryPrint, SixtyFiveRowsAPageInDescriptionOrder) {
    Ambiente a;
    // Rows are inserted in reverse code order so that printing by description, ARTICOLO 001 to
    // 066, differs from insertion order. Each row has 2 quantity, 2 colli, 1.5 price, 3 total and
    // 10% VAT.
    for (int i = 66; i >= 1; --i)
        riga(i, QStringLiteral("ARTICOLO %1").arg(i, 3, 10, QLatin1Char('0')), 2, 2, 1.5, 3, 10);
    const inventario::EsitoStampa s = inventario::stampoInventario(printer::current(), 2026, 3, azienda());
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.righe, 66);
    const printer::Document& d = printer::current().recorded().last();
    ASSERT_EQ(d.pages, 2);
    const QStringList uno = pagina(d, 1);
    const QStringList due = pagina(d, 2);
    // Page 1: the headers, 65 rows from the first description on, the empty line before the break.
    EXPECT_TRUE(uno.at(7).contains(QStringLiteral("ARTICOLO 001")));
    // Rows start at index 7 on page 1, so 7 + 64 is the 65th row.
    EXPECT_TRUE(uno.at(7 + 64).contains(QStringLiteral("ARTICOLO 065")));
    EXPECT_EQ(uno.last(), QString());
    // Page 2 opens with its page header and the column header, then the 66th row and the totals.
    EXPECT_EQ(due.at(0), QStringLiteral("                Inventario     mese  3  Anno  2026                  Pag. 2"));
    EXPECT_EQ(due.at(1), inventario::intestazioneColonne());
    EXPECT_TRUE(due.at(3).contains(QStringLiteral("ARTICOLO 066")));
    // Totals traced: colli 66 × 2 = 132, taxable 66 × 3 = 198,00, VAT 10% = 19,80, grand total
    // 217,8. The grand total prints without a trailing zero, unlike the other two.
    EXPECT_EQ(due.at(due.size() - 2), QStringLiteral("   Totale Colli = ") + QStringLiteral("132").leftJustified(11));
    EXPECT_EQ(due.last(), QStringLiteral("   Totale Imponibile = 198,00   Totale Iva = 19,80   Totale generale = 217,8"));
    const QList<printer::Op> testi = d.ofKind(printer::Op::Text);
    for (const printer::Op& op : testi) {
        if (op.page == 2 && op.text.startsWith(QStringLiteral("                Inventario"))) {
            // Page headers after the first are printed in size 8.
            EXPECT_EQ(op.fontSize, 8);
        }
    }

    // With 65 rows the page break follows the last one: the totals stand on page 2 under its headers.
    printer::current().clearRecorded();
    // Deleting article 66 leaves exactly 65 rows. The break after the 65th row still opens page 2,
    // which carries only the headers and totals.
    ASSERT_TRUE(database::exec(datinv(), QStringLiteral("DELETE FROM Inventario WHERE articolo = 66")));
    ASSERT_TRUE(inventario::stampoInventario(printer::current(), 2026, 3, azienda()).ok());
    const printer::Document& d65 = printer::current().recorded().last();
    EXPECT_EQ(d65.pages, 2);
    const QStringList due65 = pagina(d65, 2);
    EXPECT_EQ(due65.at(1), inventario::intestazioneColonne());
    EXPECT_TRUE(due65.last().startsWith(QStringLiteral("   Totale Imponibile")));
}
