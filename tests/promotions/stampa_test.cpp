// The promotion print as the printer records it: the header, the rows, the amounts, the page breaks.
#include "promotions/stampa.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using printer::Op;

// Amounts use a comma for decimals, a dot for thousands and always two decimals, right-aligned to
// 9 characters. 100000 becomes the 10-character "100.000,00", so 9 is a minimum width, not a cap.
// Both an empty QVariant and a null double give an empty string.
TEST(PromotionPrintAmounts, BlanksBeforeAnAmountFollowItsIntegerPart) {
    const struct {
        double v;
        const char* testo;
    } casi[] = {{12.5, "    12,50"}, {123.45, "   123,45"}, {1234.5, " 1.234,50"}, {0.99, "     0,99"},
                {-3.2, "    -3,20"}, {100000, "100.000,00"}};
    for (const auto& c : casi)
        EXPECT_EQ(promozioni::testoImporto(c.v), QString::fromLatin1(c.testo)) << c.v;
    EXPECT_EQ(promozioni::testoImporto(QVariant()), QString());
    EXPECT_EQ(promozioni::testoImporto(QVariant(QMetaType(QMetaType::Double))), QString());
}

class PromotionPrint : public ::testing::Test {
protected:
    // The printer records instead of printing, so each test inspects the last Document. dati fixes
    // promotion 31, its 5 to 20 December window and the print date.
    void SetUp() override {
        root.makeDataFolder();
        db = database::open(M().percorso_dati);
        stampante.setMode(printer::Printer::Mode::Recording);
        dati.numero = 31;
        dati.dal = QDate(2026, 12, 5);
        dati.al = QDate(2026, 12, 20);
        dati.societa = QStringLiteral("Bottega");
        dati.oggi = QDate(2026, 12, 1);
    }

    // Every seeded article has unit CT, pack 6 and VAT 22, and only the price varies.
    void articolo(int codice, const QVariant& przart) {
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, umart, imbart, przart, ivart) VALUES (?, 'CT', 6, ?, 22)"),
                                   {codice, przart}));
    }

    // The EAN is "80000000000" plus the article as two digits, so article 1 gives "8000000000001"
    // and article 9 gives "8000000000009".
    void riga(int bns, int articolo, const QString& descrizione, const QVariant& costo, const QVariant& marg, const QVariant& przpub) {
        ASSERT_TRUE(database::exec(db,
                                   QStringLiteral("INSERT INTO locmo (bannoc, bnumer, bns, articoli, eanrig, descrizione, costof, marg, przpub) "
                                                  "VALUES (2026, 31, ?, ?, ?, ?, ?, ?, ?)"),
                                   {bns, articolo, QStringLiteral("80000000000%1").arg(articolo, 2, 10, QLatin1Char('0')),
                                    descrizione, costo, marg, przpub}));
    }

    // Opens promotion 2026/31, prints it, fails the test with the error text if stampa2 returns
    // false, and returns the last recorded document.
    const printer::Document& stampa() {
        const promozioni::Interrogazione q = promozioni::apertura({2026, 31});
        QString errore;
        EXPECT_TRUE(promozioni::stampa2(stampante, db, q, dati, nullptr, &errore)) << errore.toStdString();
        return stampante.recorded().last();
    }

    // The tops of the printed rows (their first box), page by page.
    static QList<QPair<int, double>> righe(const printer::Document& d) {
        QList<QPair<int, double>> out;
        for (const Op& o : d.ofKind(Op::Box))
            if (o.x == 10 && o.x2 == 70 && qFuzzyCompare(o.y2 - o.y, 12.0))
                out.append({o.page, o.y});
        return out;
    }

    TestRoot root;
    QSqlDatabase db;
    printer::Printer stampante;
    promozioni::DatiStampa dati;
};

TEST_F(PromotionPrint, HeaderRowsAndAmounts) {
    articolo(1, 0.99);
    articolo(2, QVariant());
    riga(1, 1, QStringLiteral("A PRIMA RIGA"), 12.5, 7.5, 1234.5);
    // Article 9 has no articolo row, so this line is expected to be left out of the print.
    riga(2, 9, QStringLiteral("B SENZA ARTICOLO"), 1, 1, 1);
    // Article 2 has a null przart, and this line has a null cost and price, so those amounts print
    // as empty boxes.
    riga(3, 2, QStringLiteral("C VALORI MANCANTI"), QVariant(), -3.2, QVariant());
    const printer::Document& d = stampa();
    const QStringList t = d.texts();
    EXPECT_EQ(d.pages, 1);
    EXPECT_TRUE(t.contains(QStringLiteral("01/12/2026")));
    EXPECT_TRUE(t.contains(QStringLiteral("OFFERTA SPECIALE Nr. ")));
    EXPECT_TRUE(t.contains(QStringLiteral(" 31 ")));
    EXPECT_TRUE(t.contains(QStringLiteral("   Valida Dal  05/12/2026  Al  20/12/2026")));
    EXPECT_TRUE(t.contains(QStringLiteral("Societa:Bottega")));
    EXPECT_TRUE(t.contains(QStringLiteral("Pag.  1 ")));
    for (const char* titolo : {"Codice Ean", " Descrizione", " UM ", "Imb.", "Ult.Cos.", "Iva", "Cos.off.", "Marg", "Prezzo V."})
        EXPECT_TRUE(t.contains(QString::fromLatin1(titolo))) << titolo;
    EXPECT_TRUE(t.contains(QStringLiteral("Q.tà")));

    // Row 1: EAN, description, unit, pack, last cost, VAT, offer cost, margin, price.
    const qsizetype i = t.indexOf(QStringLiteral("8000000000001"));
    ASSERT_GE(i, 0);
    // Margin prints as "7,50" with no left padding, unlike the other amounts, and the pack prints
    // as " 6 ".
    EXPECT_EQ(t.mid(i, 9), (QStringList{QStringLiteral("8000000000001"), QStringLiteral("A PRIMA RIGA"), QStringLiteral("CT"),
                                         QStringLiteral(" 6 "), QStringLiteral("     0,99"), QStringLiteral("22"),
                                         QStringLiteral("    12,50"), QStringLiteral("7,50"), QStringLiteral(" 1.234,50")}));
    // The line without article leaves neither a row nor a gap; amounts without a value are empty boxes.
    EXPECT_FALSE(t.contains(QStringLiteral("B SENZA ARTICOLO")));
    const qsizetype j = t.indexOf(QStringLiteral("C VALORI MANCANTI"));
    ASSERT_GE(j, 0);
    // After the description only the unit, pack, VAT and margin have text. Last cost, offer cost
    // and price are missing because their values are null.
    EXPECT_EQ(t.mid(j + 1), (QStringList{QStringLiteral("CT"), QStringLiteral(" 6 "), QStringLiteral("22"), QStringLiteral("-3,20")}));
    const auto tops = righe(d);
    ASSERT_EQ(tops.size(), 2);
    // Two row boxes 12 apart: the skipped line left no gap.
    EXPECT_DOUBLE_EQ(tops[1].second - tops[0].second, 12);

    // The EAN in 8 points, the rest of the row in 10, in "times new roman"; the header's boxes drawn wider.
    const QList<Op> testi = d.ofKind(Op::Text);
    for (const Op& o : testi) {
        if (o.text == QStringLiteral("8000000000001")) {
            EXPECT_EQ(o.fontSize, 8);
        }
        if (o.text == QStringLiteral("A PRIMA RIGA")) {
            EXPECT_EQ(o.fontSize, 10);
            EXPECT_EQ(o.fontName, QStringLiteral("times new roman"));
            EXPECT_FALSE(o.bold);
        }
        if (o.text == QStringLiteral("OFFERTA SPECIALE Nr. ")) {
            EXPECT_EQ(o.fontSize, 14);
            EXPECT_TRUE(o.bold);
        }
    }
    // The first box (the header) is drawn 3 wide and the last (a row) is drawn 1 wide.
    EXPECT_EQ(d.ofKind(Op::Box).first().drawWidth, 3);
    EXPECT_EQ(d.ofKind(Op::Box).last().drawWidth, 1);
}

TEST_F(PromotionPrint, PagesBreakAfterTheRowAt623AndEveryPrintStartsAtPageOne) {
    for (int n = 1; n <= 80; ++n) {
        articolo(n, 1);
        riga(n, n, QStringLiteral("RIGA %1").arg(n, 3, 10, QLatin1Char('0')), 2, 3, 4);
    }
    const printer::Document& d = stampa();
    const auto tops = righe(d);
    ASSERT_EQ(tops.size(), 80);
    EXPECT_EQ(d.pages, 2);
    // Rows follow 12 apart; the last of page 1 is the first whose top reaches 623.
    int ultimaPrima = -1;
    for (int k = 0; k < tops.size(); ++k)
        if (tops[k].first == 1)
            ultimaPrima = k;
    ASSERT_GT(ultimaPrima, 0);
    // The last row on page 1 is the first whose top plus 2 reaches 625, that is a top of 623 or
    // more. The row before it stays below that.
    EXPECT_GE(tops[ultimaPrima].second + 2, 625);
    EXPECT_LT(tops[ultimaPrima - 1].second + 2, 625);
    // Page 2 starts with its header and its first row right under the column titles, as on page 1.
    EXPECT_EQ(tops[ultimaPrima + 1].first, 2);
    EXPECT_DOUBLE_EQ(tops[ultimaPrima + 1].second, tops[0].second);
    EXPECT_EQ(d.texts().count(QStringLiteral("OFFERTA SPECIALE Nr. ")), 2);
    EXPECT_TRUE(d.texts().contains(QStringLiteral("Pag.  2 ")));

    // A second print restarts at "Pag.  1 ". M().num_pagina holds 2 after two two-page prints.
    const printer::Document& again = stampa();
    EXPECT_TRUE(again.texts().contains(QStringLiteral("Pag.  1 ")));
    EXPECT_EQ(M().num_pagina.toInt(), 2);
}

TEST_F(PromotionPrint, AnEmptyPromotionPrintsItsHeaderAlone) {
    const printer::Document& d = stampa();
    EXPECT_EQ(d.pages, 1);
    EXPECT_TRUE(d.texts().contains(QStringLiteral("OFFERTA SPECIALE Nr. ")));
    EXPECT_TRUE(righe(d).isEmpty());
    // Sell-out dates not known print empty.
    dati.dal = QDate();
    dati.al = QDate(1899, 12, 30);
    EXPECT_TRUE(stampa().texts().contains(QStringLiteral("   Valida Dal    Al  ")));
}

}  // namespace
