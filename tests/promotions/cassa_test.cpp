// The point-of-sale article records and the check-digit test they depend on.
#include "promotions/cassa.h"

#include "import/codes.h"
#include "orders/fixture.h"
#include "promotions/forms/art19.h"
#include "support/testenv.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using namespace promozioni::cassa;

// A code of the given digits with its right check digit (7 or 12 digits).
QString valido(const QString& cifre) { return cifre + QString::number(imports::codes::checkDigit(cifre)); }

// testoPrezzo writes the amount in cents, right-aligned in eight characters and padded with the
// given character: 12.5 becomes 1250, so "    1250" or "00001250". An amount that needs a ninth
// digit gives an empty string: 999999.99 is 99999999 cents and fits, while 1000000 is 100000000
// cents and does not.
TEST(PointOfSale, PriceTextAndVatClass) {
    EXPECT_EQ(testoPrezzo(12.5, QLatin1Char(' ')), QStringLiteral("    1250"));
    EXPECT_EQ(testoPrezzo(12.5, QLatin1Char('0')), QStringLiteral("00001250"));
    EXPECT_EQ(testoPrezzo(0.05, QLatin1Char(' ')), QStringLiteral("       5"));
    // From the number: no separator of the user's settings, whatever the amount.
    EXPECT_EQ(testoPrezzo(1234.5, QLatin1Char(' ')), QStringLiteral("  123450"));
    EXPECT_EQ(testoPrezzo(999999.99, QLatin1Char('0')), QStringLiteral("99999999"));
    EXPECT_EQ(testoPrezzo(1000000, QLatin1Char(' ')), QString());
    // classeIva reads the VAT text as a number, so "4" and "04" both give class 1. The text 10
    // gives 2 and 20 gives 3, while 22, empty text and letters all give class 4.
    const struct {
        const char* iva;
        int classe;
    } casi[] = {{"4", 1}, {"04", 1}, {"10", 2}, {"20", 3}, {"22", 4}, {"", 4}, {"AB", 4}};
    for (const auto& c : casi)
        EXPECT_EQ(classeIva(QString::fromLatin1(c.iva)), c.classe) << c.iva;
}

// ctrbar checks the code in place and returns a blank when it passes and 'E' when it fails. valido
// builds the codes with their right check digit, so no case rests on a digit worked out by hand.
TEST(PointOfSale, CheckDigitTest) {
    // The recording printer keeps what would be printed, so the last check can read it back from
    // pending().
    printer::Printer p;
    p.setMode(printer::Printer::Mode::Recording);
    const QString tredici = valido(QStringLiteral("800123456789"));
    const QString otto = valido(QStringLiteral("8001234"));
    // These are the same twelve digits with the last one raised by one modulo 10, so the result
    // always differs from the right check digit: 7 becomes 8, and 9 becomes 0.
    const QString sbagliato = tredici.left(12) + QString::number((tredici.right(1).toInt() + 1) % 10);
    // A wrong check digit leaves the code as it was, but a code of zeros or one with a letter is
    // replaced by thirteen blanks. Seven digits plus their check digit, padded with blanks to
    // thirteen, pass unchanged.
    const struct {
        QString codice;
        QChar esito;
        QString dopo;  // ean after the test
    } casi[] = {
        {tredici, QLatin1Char(' '), tredici},
        {valido(QStringLiteral("212345678901")), QLatin1Char(' '), valido(QStringLiteral("212345678901"))},
        {valido(QStringLiteral("001234567890")), QLatin1Char(' '), valido(QStringLiteral("001234567890"))},
        {otto.leftJustified(13), QLatin1Char(' '), otto.leftJustified(13)},
        {sbagliato, QLatin1Char('E'), sbagliato},
        {QStringLiteral("0000000000000"), QLatin1Char('E'), QString(13, QLatin1Char(' '))},
        {QStringLiteral("80012A4567890"), QLatin1Char('E'), QString(13, QLatin1Char(' '))},
    };
    // Each case works on a copy, since ctrbar may rewrite the code it is given.
    for (const auto& c : casi) {
        QString ean = c.codice;
        EXPECT_EQ(ctrbar(ean, &p), c.esito) << c.codice.toStdString();
        EXPECT_EQ(ean, c.dopo) << c.codice.toStdString();
    }
    // Only the code whose check digit is wrong goes to the printer.
    EXPECT_EQ(p.pending().texts(), QStringList{sbagliato});
}

// Layout "1" gives one fixed record of 404 characters. at() takes a 1-based start column and a
// width, and turns the start into mid's 0-based index.
TEST(PointOfSale, FixedRecord) {
    QString ean = valido(QStringLiteral("800123456789"));
    const Articolo a{12.5, QStringLiteral("BISCOTTI AL CIOCCOLATO CON NOCCIOLE DEL PIEMONTE"), QStringLiteral("10")};
    // Passing the date fixes the date field at 20260305; no printer is given.
    const QStringList r = dalmirt(a, QStringLiteral("1"), ean, nullptr, QDate(2026, 3, 5));
    ASSERT_EQ(r.size(), 1);
    const QString& f = r.first();
    ASSERT_EQ(f.size(), 404);
    const auto at = [&f](int start, int width) { return f.mid(start - 1, width); };
    EXPECT_EQ(at(1, 5), QStringLiteral("    0"));
    EXPECT_EQ(at(6, 8), QStringLiteral("20260305"));
    EXPECT_EQ(at(14, 7), QStringLiteral("08:30A "));
    // A thirteen-digit code sits at the right of a 20-character field, after seven zeros.
    EXPECT_EQ(at(61, 20), QStringLiteral("0000000") + ean);
    EXPECT_EQ(at(87, 1), QStringLiteral(" "));
    // The description is cut twice: to 40 characters here and to 21 in the next field.
    EXPECT_EQ(at(88, 40), QStringLiteral("BISCOTTI AL CIOCCOLATO CON NOCCIOLE DEL "));
    EXPECT_EQ(at(128, 21), QStringLiteral("BISCOTTI AL CIOCCOLAT"));
    EXPECT_EQ(at(149, 3), QStringLiteral("  1"));
    EXPECT_EQ(at(164, 5), QStringLiteral("  0 2"));
    // The price 12.5 appears as 1250 cents in the last eight characters of a 16-character field.
    EXPECT_EQ(at(174, 16), QStringLiteral("       0    1250"));
    EXPECT_EQ(at(190, 12), QStringLiteral("  0.000    0"));
    EXPECT_EQ(at(232, 18), QStringLiteral("  0    0    0    0"));
    EXPECT_TRUE(f.endsWith(QStringLiteral(" 0    0    0        0    0                ")));
    // The places nothing fills are blanks.
    for (const auto& [start, width] : {std::pair{21, 40}, {81, 6}, {152, 12}, {169, 5}, {202, 30}, {250, 12}})
        EXPECT_EQ(at(start, width), QString(width, QLatin1Char(' '))) << start;

    // An in-store code: the mark "L" and the code first. A failing code still gets this record.
    QString propria = valido(QStringLiteral("212345678901"));
    // This in-store code is written first, with the seven zeros after it, and column 87 holds "L"
    // instead of a blank.
    const QString interno = dalmirt(a, QStringLiteral("1"), propria).first();
    EXPECT_EQ(interno.mid(60, 20), propria + QStringLiteral("0000000"));
    EXPECT_EQ(interno.mid(86, 1), QStringLiteral("L"));
    // The test fails this code, yet layout "1" still yields its single record.
    QString rotto = QStringLiteral("8001234567890");
    EXPECT_EQ(dalmirt(a, QStringLiteral("1"), rotto).size(), 1);
}

// Layouts "4" and "5" each give one comma-separated record of 72 characters, with the description
// cut to 14. The single digit after the two "00" fields follows the VAT class: 1 here for VAT 4,
// and 2 in the window test for VAT 10.
TEST(PointOfSale, CommaSeparatedRecords) {
    const Articolo a{12.5, QStringLiteral("BISCOTTI AL CIOCCOLATO"), 4};
    QString ean = valido(QStringLiteral("800123456789"));
    // Layout 4 pads the price with blanks, as "    1250", and writes the code as it is.
    QStringList r = dalmirt(a, QStringLiteral("4"), ean);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.first(), QStringLiteral("\"%1\",\"BISCOTTI AL CI\",    1250,00,00,1, 1, 000000000, 0000000").arg(ean));
    EXPECT_EQ(r.first().size(), 72);

    // Layout 5 pads with zeros. It writes a code that starts with "00" without those two digits,
    // after two blanks inside the quotes.
    QString zeri = valido(QStringLiteral("001234567890"));
    r = dalmirt(a, QStringLiteral("5"), zeri);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.first(), QStringLiteral("\"  %1\",\"BISCOTTI AL CI\",00001250,00,00,1,01, 000000000, 0000000").arg(zeri.mid(2)));
    EXPECT_EQ(r.first().size(), 72);

    // A code that fails: no record of these layouts, and the code printed.
    printer::Printer p;
    // With a printer given, a failing code gives an empty list and the code's text is printed.
    p.setMode(printer::Printer::Mode::Recording);
    QString sbagliato = QStringLiteral("8001234567890");
    EXPECT_TRUE(dalmirt(a, QStringLiteral("4"), sbagliato, &p).isEmpty());
    EXPECT_EQ(p.pending().texts(), QStringList{QStringLiteral("8001234567890")});
    // A price of 0: nothing, and no test.
    QString nulla = QStringLiteral("0000000000000");
    // A zero price returns nothing before any check. The zero code stays as given, where ctrbar
    // would have blanked it.
    EXPECT_TRUE(dalmirt({0, QStringLiteral("X"), 22}, QStringLiteral("4"), nulla).isEmpty());
    EXPECT_EQ(nulla, QStringLiteral("0000000000000"));
    // No layout, no record.
    EXPECT_TRUE(dalmirt(a, QString(), ean).isEmpty());
}

// The window writes the record of its current line into the device, ending in CRLF, and writes
// nothing while no line is current. The stored price 2.5 becomes "     250", and the description
// is padded to 14.
TEST(PointOfSale, ThePromotionWindowWritesTheCurrentLine) {
    TestRoot t;
    t.makeDataFolder();
    ordtest::exec(QStringLiteral("INSERT INTO locmo (bannoc, bnumer, bns, articoli, eanrig, descrizione, iva, przpub, costof) "
                                 "VALUES (2026, 31, 1, 1, ?, 'BISCOTTI', '10', 2.5, 1)"),
                  {valido(QStringLiteral("800123456789"))});
    M().anno_promo = 2026;
    M().numero_promo = 31;
    art19* w = forms::show<art19>();
    ASSERT_NE(w, nullptr);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    w->dalmirt(out, QStringLiteral("4"));
    EXPECT_TRUE(out.data().isEmpty());  // no current line
    ordtest::clickCell(w, 1, 4);
    w->dalmirt(out, QStringLiteral("4"));
    EXPECT_EQ(out.data(), QStringLiteral("\"%1\",\"BISCOTTI      \",     250,00,00,2, 1, 000000000, 0000000\r\n")
                              .arg(valido(QStringLiteral("800123456789")))
                              .toLatin1());
    // Writing the record also leaves the line's VAT text in M().iva_lavoro, and the window's
    // ctrbar returns a blank for the line's valid code.
    EXPECT_EQ(M().iva_lavoro, QStringLiteral("10"));
    EXPECT_EQ(w->ctrbar(), QLatin1Char(' '));
}

}  // namespace
