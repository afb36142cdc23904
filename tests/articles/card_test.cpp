/*
 * Drives the article card (art03), the search window (art01) and the EAN list window (aggean)
 * through their widgets, with rows written straight into the articolo and codean tables. It checks
 * the texts shown, the dialogs raised and what the recording printer drew. M() carries the chosen
 * article between windows: articolo_scelto feeds the card and articolo_ean feeds the EAN list.
 * Printed barcodes are checked by rebuilding the bars and decoding them with decodeEan13. The
 * articoli functions are also called directly, to test paging and the re-reading of an article
 * after it changes.
 */
#include "app/modulo1.h"
#include "articles/articoli.h"
#include "articles/forms/aggean.h"
#include "articles/forms/art01.h"
#include "articles/forms/art03.h"
#include "platform/database.h"
#include "platform/printer.h"
#include "support/layout.h"
#include "support/testenv.h"
#include "fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Looked up again on every call, so the helpers keep working after database::closeAll.
QSqlDatabase db() { return database::open(M().percorso_dati); }

void article(const QVariantMap& fields) {
    QStringList names, marks;
    QVariantList values;
    // Names, placeholders and values are built in the same loop, so the i-th ? binds the i-th
    // column in the map's key order.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    QString err;
    // An ASSERT inside a void helper only returns from the helper; the message carries the
    // database error.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO articolo (%1) VALUES (%2)").arg(names.join(','), marks.join(',')),
                               values, &err))
        << err.toStdString();
}

// codare links the code to the article, so one article can own several rows.
void ean(int codart, const QString& code) {
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"), {code, codart}));
}

QString box(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name))->text(); }

// Reads the digits back from the bars the printer drew for one barcode line: the module pattern is
// rebuilt from the bar rectangles and decoded with the EAN-13 tables.
QString decodeEan13(const QList<printer::Op>& bars) {
    // The first bar's left edge is taken as the start of the left guard, and the rightmost right
    // edge as the end of the code.
    const double start = bars.first().tx;
    double end = start;
    for (const printer::Op& b : bars)
        end = std::max(end, b.tx2);
    // An EAN-13 is 95 modules wide: guard 3, six symbols of 7, middle guard 5, six more of 7,
    // guard 3. For example, bars from 100 to 290 twips give a module of 2.
    const double module = (end - start) / 95;
    QString m(95, QLatin1Char('0'));
    for (const printer::Op& b : bars)
        for (int i = int(std::lround((b.tx - start) / module)); i < int(std::lround((b.tx2 - start) / module)); ++i)
            m[i] = QLatin1Char('1');
    // The position of a pattern in this list is the digit it encodes.
    const QStringList L = {"0001101", "0011001", "0010011", "0111101", "0100011",
                           "0110001", "0101111", "0111011", "0110111", "0001011"};
    const auto invert = [](QString s) {
        for (QChar& c : s)
            c = c == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    // The L/G mix of the six left symbols selects the first digit, which has no bars of its own;
    // its position in this list is that digit.
    const QStringList parity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    // Guards sit at modules 0, 45 and 92.
    if (m.left(3) != QLatin1String("101") || m.mid(45, 5) != QLatin1String("01010") || m.right(3) != QLatin1String("101"))
        return QStringLiteral("bad guards");
    QString digits, sets;
    for (int i = 0; i < 6; ++i) {
        // Left symbols start at module 3, each 7 modules wide.
        const QString sym = m.mid(3 + 7 * i, 7);
        QString rev = invert(sym);
        std::reverse(rev.begin(), rev.end());  // a G symbol is an L symbol inverted and reversed
        if (L.contains(sym)) {
            digits += QString::number(L.indexOf(sym));
            sets += QLatin1Char('L');
        } else if (L.contains(rev)) {
            digits += QString::number(L.indexOf(rev));
            sets += QLatin1Char('G');
        } else {
            return QStringLiteral("bad symbol");
        }
    }
    for (int i = 0; i < 6; ++i) {
        // Right symbols start at module 50 (3 + 42 + 5) and are L patterns inverted, so inverting
        // them back allows an L lookup.
        const QString sym = invert(m.mid(50 + 7 * i, 7));
        if (!L.contains(sym))
            return QStringLiteral("bad symbol");
        digits += QString::number(L.indexOf(sym));
    }
    return QString::number(parity.indexOf(sets)) + digits;
}

using ArticleTest = PrintTest;

}  // namespace

TEST_F(ArticleTest, TheCardShowsPricesOfferVatAndMargin) {
    article({{"codart", 1234}, {"desart", "ACQUA MINERALE"}, {"umart", "CT"}, {"imbart", 6}, {"przart", 2.0},
             {"przoff", 1.7}, {"data1", "2026-12-01"}, {"data2", "2026-12-15"}, {"ivart", 22}, {"fl1art", 1},
             {"tipges", "M"}, {"stato", "ATTIVO"}, {"ea1art", "8001234567890"}, {"desfor", "FONTI SPA"},
             {"desgru", "BEVANDE"}, {"przpub", 3.05}});
    // desc_scelta is set so the test can see the card clear it after reading.
    M().articolo_scelto = 1234;
    M().desc_scelta = QStringLiteral("ACQUA");
    art03* w = forms::show<art03>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Visualizzazione Articoli"));
    EXPECT_EQ(box(w, "codart"), QStringLiteral("1234"));
    EXPECT_EQ(box(w, "desart"), QStringLiteral("ACQUA MINERALE"));
    EXPECT_EQ(box(w, "przart"), QStringLiteral("2,000"));
    // 2.000 with VAT 22 gives 2.44, shown with a comma and three decimals.
    EXPECT_EQ(box(w, "przivato"), QStringLiteral("2,440"));
    EXPECT_EQ(box(w, "przoff"), QStringLiteral("1,700"));
    // The offer against the list price: (1.7 − 2.0) / 2.0 gives −15%.
    EXPECT_EQ(box(w, "perc"), QStringLiteral("-15,00"));
    EXPECT_EQ(box(w, "data1"), QStringLiteral("01/12/2026"));
    EXPECT_EQ(box(w, "data2"), QStringLiteral("15/12/2026"));
    EXPECT_EQ(box(w, "przpub"), QStringLiteral("3,05"));
    // 20% agrees with (3.05 − 2.44) / 3.05, the public price against the VAT-inclusive price.
    EXPECT_EQ(box(w, "margine"), QStringLiteral("20%"));
    EXPECT_EQ(box(w, "ea1art"), QStringLiteral("8001234567890"));
    EXPECT_EQ(box(w, "desfor"), QStringLiteral("FONTI SPA"));
    EXPECT_EQ(box(w, "ivart"), QStringLiteral("22"));
    EXPECT_TRUE(w->findChild<QCheckBox*>(QStringLiteral("fl1art"))->isChecked());
    // tipges M selects the magazzino button; the next test shows delivery when tipges is missing.
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("magazzino"))->isChecked());
    EXPECT_EQ(M().articolo_scelto, 0);
    EXPECT_EQ(M().desc_scelta.trimmed(), QString());
    EXPECT_TRUE(t.dialogs().messages.isEmpty());

    // The EAN box accepts typing only after a double-click.
    auto* eanBox = w->findChild<QLineEdit*>(QStringLiteral("ea1art"));
    EXPECT_TRUE(eanBox->isReadOnly());
    QTest::mouseDClick(eanBox, Qt::LeftButton);
    EXPECT_FALSE(eanBox->isReadOnly());
}

TEST_F(ArticleTest, EmptyFieldsKeepTheCardsInitialTexts) {
    article({{"codart", 7}, {"desart", "SALE"}, {"przart", 10.0}, {"ivart", 4}, {"przpub", 0}});
    M().articolo_scelto = 7;
    art03* w = forms::show<art03>();
    EXPECT_EQ(box(w, "przart"), QStringLiteral("10,000"));
    EXPECT_EQ(box(w, "przoff"), QStringLiteral("0,000"));
    EXPECT_EQ(box(w, "perc"), QStringLiteral("0"));
    EXPECT_EQ(box(w, "przpub"), QStringLiteral("0"));
    // With przpub 0 the margin keeps its initial 0.
    EXPECT_EQ(box(w, "margine"), QStringLiteral("0"));
    EXPECT_EQ(box(w, "ea1art"), QStringLiteral("0"));
    EXPECT_EQ(box(w, "umart"), QString());
    EXPECT_EQ(box(w, "data1"), QString());
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("delivery"))->isChecked());
}

// The price-list update withdraws every offer with the zero date; an article left so has no offer
// dates to show, not 30/12/1899. A price with a fourth decimal keeps it.
TEST_F(ArticleTest, AnArticleWithoutAnOfferShowsNoOfferDates) {
    article({{"codart", 8}, {"desart", "FARINA"}, {"przart", 8.5045}, {"przoff", 0}, {"data1", "1899-12-30"},
             {"data2", "1899-12-30"}, {"ivart", 4}});
    M().articolo_scelto = 8;
    art03* w = forms::show<art03>();
    EXPECT_EQ(box(w, "data1"), QString());
    EXPECT_EQ(box(w, "data2"), QString());
    EXPECT_EQ(box(w, "przoff"), QStringLiteral("0,000"));
    EXPECT_EQ(box(w, "przart"), QStringLiteral("8,5045"));
    // 8.5045 × 1.04 = 8.84468, shown as 8,8447, so the four-decimal style follows the price.
    EXPECT_EQ(box(w, "przivato"), QStringLiteral("8,8447"));
}

TEST_F(ArticleTest, AMissingArticleIsSaidAndAltriEanOnAnEmptyCardDoesNothing) {
    M().articolo_scelto = 0;
    art03* w = forms::show<art03>();
    // Exactly one dialog: the question about creating the article.
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    const dialogs::Message msg = t.dialogs().messages.first();
    EXPECT_EQ(msg.text, QStringLiteral("Attenzione Articolo non esiste. Procedi con la creazione"));
    EXPECT_EQ(msg.buttons, dialogs::Buttons::YesNo);
    EXPECT_EQ(msg.icon, dialogs::Icon::None);
    EXPECT_EQ(msg.defaultButton, dialogs::Answer::Yes);
    EXPECT_EQ(box(w, "codart"), QString());
    w->findChild<QPushButton*>(QStringLiteral("altriEan"))->click();
    // The button opens nothing while the card shows no article, and raises no further dialog.
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("aggean")));
    EXPECT_EQ(t.dialogs().messages.size(), 1);
}

TEST_F(ArticleTest, AltriEanListsTheCodesAndClosingTheCardClosesThem) {
    article({{"codart", 55}, {"desart", "PASTA"}, {"przart", 1.0}, {"ivart", 4}});
    ean(55, QStringLiteral("8000000000019"));
    ean(55, QStringLiteral("4006381333931"));
    // This code belongs to article 56 and must not be listed.
    ean(56, QStringLiteral("1111111111116"));
    M().articolo_scelto = 55;
    art03* card = forms::show<art03>();
    card->findChild<QPushButton*>(QStringLiteral("altriEan"))->click();
    EXPECT_EQ(M().articolo_ean, 55);
    auto* w = forms::find<aggean>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Aggancio Codici Ean "));
    EXPECT_EQ(box(w, "Text1"), QStringLiteral("55"));
    QAbstractItemModel* m = w->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CodiceEan"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("CodiceArticolo"));
    // The codes are expected in ascending order, whatever order they were inserted in.
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral("4006381333931"));
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), QStringLiteral("8000000000019"));
    EXPECT_EQ(m->data(m->index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    // Closing the card must also close the EAN list it opened.
    card->findChild<QPushButton*>(QStringLiteral("esci"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art03")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("aggean")));
}

TEST_F(ArticleTest, StampaEanPrintsEachCodeAsBarsOfItsFirstTwelveDigits) {
    // A wrong last digit is printed with the right one; a short code prints an empty line.
    ean(9, QStringLiteral("4006381333930"));
    ean(9, QStringLiteral("123"));
    ean(9, QStringLiteral("9780201379624"));
    M().articolo_ean = 9;
    aggean* w = forms::show<aggean>();
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("aggean")));

    const auto& docs = printer::current().recorded();
    ASSERT_EQ(docs.size(), 1);
    const printer::Document& d = docs.first();
    const QList<printer::Op> texts = d.ofKind(printer::Op::Text);
    // Six texts: the leading blank line, then one barcode per code, with blank lines between
    // codes. The codes come in the order of their text, so 123 comes first.
    ASSERT_EQ(texts.size(), 6);
    // Blank line in the default font, then each barcode in the barcode font, the blank lines after the
    // first in the barcode font too.
    EXPECT_EQ(texts[0].text, QStringLiteral(" "));
    EXPECT_FALSE(texts[0].barcode);
    EXPECT_EQ(texts[1].text, QString());  // "123", in the order of the codes' text
    EXPECT_TRUE(texts[1].barcode);
    EXPECT_EQ(texts[1].fontSize, 25);
    EXPECT_TRUE(texts[2].barcode);
    // Only the first twelve digits are encoded, so the wrong last digit of the stored code does
    // not reach the print.
    EXPECT_EQ(texts[3].text, QStringLiteral("4AKGDSL*dddjdb+"));
    EXPECT_EQ(texts[5].text, QStringLiteral("9HSKCKB*dhjgce+"));

    // The bars drawn read back as the codes.
    QList<printer::Op> first, second;
    // Bars above the blank line between the second and third barcode belong to the first drawn
    // code.
    for (const printer::Op& op : d.ofKind(printer::Op::Bar))
        (op.ty < texts[4].ty ? first : second).append(op);
    // The stored code ended in 0, but the bars read back with the right check digit 1.
    EXPECT_EQ(decodeEan13(first), QStringLiteral("4006381333931"));
    EXPECT_EQ(decodeEan13(second), QStringLiteral("9780201379624"));
}

TEST_F(ArticleTest, StampaEanWithoutCodesPrintsNothing) {
    M().articolo_ean = 3;
    aggean* w = forms::show<aggean>();
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    // Even with no codes the window closes after the button.
    EXPECT_TRUE(printer::current().recorded().isEmpty());
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("aggean")));
}

TEST_F(ArticleTest, TheSearchOpensTheCardOnTheTypedOrPickedCode) {
    article({{"codart", 20}, {"desart", "BISCOTTI"}, {"przart", 1.0}, {"ivart", 10}});
    article({{"codart", 10}, {"desart", "ZUCCHERO"}, {"przart", 1.0}, {"ivart", 10}});
    art01* w = forms::show<art01>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ricerca articoli"));
    auto* code = w->findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* list = w->findChild<QComboBox*>(QStringLiteral("DBCombo1"));
    auto* ok = w->findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), QStringLiteral("BISCOTTI"));

    // With an empty code box the button does nothing.
    ok->click();  // nothing typed: nothing happens
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art03")));

    code->setText(QStringLiteral("12x"));
    ok->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Il codice articolo deve essere un numero"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art03")));

    list->setCurrentIndex(1);
    // The handler is called directly with the picked index and must fill the code box with that
    // article's code, here 10.
    w->DBCombo1_Click(1);
    EXPECT_EQ(code->text(), QStringLiteral("10"));
    ok->click();
    art03* card = forms::find<art03>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(box(card, "desart"), QStringLiteral("ZUCCHERO"));
    // After opening the card the search clears both boxes and stays open for the next lookup.
    EXPECT_EQ(code->text(), QString());
    EXPECT_EQ(list->currentText(), QString());
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art01")));

    w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art01")));
    // Closing the search leaves no article chosen.
    EXPECT_EQ(M().articolo_scelto, 0);
}

TEST_F(ArticleTest, TheCardsOwnProceduresPrintTheArticleAndOpenTheSearch) {
    article({{"codart", 31}, {"desart", "FARINA"}, {"przart", 0.85}, {"ivart", 4}});
    M().articolo_scelto = 31;
    art03* w = forms::show<art03>();
    w->stampo_articolo();
    const printer::Document& d = printer::current().recorded().last();
    // Labels and values alternate, and the price keeps the card's three decimals.
    EXPECT_EQ(d.texts(), (QStringList{"descrizione", "FARINA", "Prezzo", "0,850"}));
    for (const printer::Op& op : d.ofKind(printer::Op::Text)) {
        EXPECT_EQ(op.fontName, QStringLiteral("Arial"));
        EXPECT_EQ(op.fontSize, 14);
        EXPECT_TRUE(op.bold);
    }

    M().articolo_scelto = 99;
    M().desc_scelta = QStringLiteral("X");
    w->apro_ricerca();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art01")));
    EXPECT_EQ(M().articolo_scelto, 0);
    EXPECT_EQ(M().desc_scelta.trimmed(), QString());
}

TEST_F(ArticleTest, ManyCodesGoOnToFurtherPagesWithEveryBarcodeWhole) {
    for (int i = 0; i < 40; ++i)
        ean(8, QStringLiteral("8%1").arg(i, 12, 10, QLatin1Char('0')));
    printer::Printer p;
    p.setMode(printer::Printer::Mode::Recording);
    articoli::stampoEan(p, articoli::codiciEan(db(), 8));
    const printer::Document& d = p.recorded().first();
    EXPECT_GT(d.pages, 1);
    int barcodes = 0;
    for (const printer::Op& op : d.ofKind(printer::Op::Text))
        if (op.barcode && op.text.trimmed().size() == 15) {
            ++barcodes;
            // Every barcode must end inside the printable height, so no barcode is split across a
            // page break; 1e-6 allows for rounding.
            EXPECT_LE(op.ty2, printer::Printer::printableTwips().height() + 1e-6);
        }
    EXPECT_EQ(barcodes, 40);
}

// The card's boxes show their fields whole: the price list's 30-character description was shown as
// its tail ("IERALE 10010"), the supplier and the group likewise.
TEST_F(ArticleTest, TheCardShowsItsTextsWhole) {
    article({{"codart", 123456789}, {"desart", "BISCOTTI FROLLINI AI CEREALI 1"}, {"desfor", "FORNITORE DISTRIBUZIONE ALIMENTARE"},
             {"desgru", "ALIMENTARI SECCHI VA"}, {"ea1art", "8012345678901"}, {"przart", 1234.5678}, {"ivart", 22}});
    M().articolo_scelto = 123456789;
    art03* w = forms::show<art03>();
    // Events are processed so the layout has sized the boxes before their widths are checked.
    QApplication::processEvents();
    for (const char* name : {"codart", "desart", "desfor", "desgru", "ea1art", "przart", "przivato"})
        EXPECT_TRUE(showsWhole(w->findChild<QLineEdit*>(QString::fromLatin1(name)))) << name;
}

// The card's statement is prepared once and kept: each card still reads the article as it is now, an
// article gone is missing, and a database closed and opened again is read afresh.
TEST_F(ArticleTest, EveryCardReadsTheArticleAsItIsNow) {
    article({{"codart", 70}, {"desart", "RISO"}, {"przart", 2.0}, {"ivart", 4}});
    // The first read prepares the kept statement that the reads after the update must reuse.
    ASSERT_EQ(articoli::leggoScheda(db(), 70)->przart, QStringLiteral("2,000"));
    ASSERT_TRUE(database::exec(db(), QStringLiteral("UPDATE articolo SET przart = 2.5, przoff = 2.25 WHERE codart = 70")));
    std::optional<articoli::Scheda> s = articoli::leggoScheda(db(), 70);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->przart, QStringLiteral("2,500"));
    // The new offer against the new price: (2.25 − 2.5) / 2.5 gives −10%.
    EXPECT_EQ(s->perc, QStringLiteral("-10,00"));
    QString error;
    EXPECT_FALSE(articoli::leggoScheda(db(), 71, &error));
    // A missing article gives no scheda and no error.
    EXPECT_TRUE(error.isEmpty());

    // After closeAll the next db() opens a new connection, and the card must read it afresh.
    database::closeAll();
    ASSERT_TRUE(database::exec(db(), QStringLiteral("DELETE FROM articolo WHERE codart = 70")));
    EXPECT_FALSE(articoli::leggoScheda(db(), 70, &error));
    EXPECT_TRUE(error.isEmpty());
    ASSERT_TRUE(database::exec(db(), QStringLiteral("DROP TABLE articolo")));
    EXPECT_FALSE(articoli::leggoScheda(db(), 70, &error));
    // A dropped table is a real failure, so here an error text must come back.
    EXPECT_FALSE(error.isEmpty());
}
