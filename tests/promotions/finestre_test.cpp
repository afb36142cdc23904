// The promotion road as the user walks it: "Offerte" in the main window, the promotion list, the promotion
// window, quantities, units, searches, the order made from a promotion and its print.
#include "app/forms/Main.h"
#include "orders/fixture.h"
#include "orders/forms/ord02.h"
#include "downloads/listino_fixture.h"
#include "promotions/forms/art16t.h"
#include "promotions/forms/art19.h"
#include "promotions/promo_fixture.h"
#include "support/refused.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSqlQuery>

using namespace ordtest;
using promofix::Riga;

namespace {

// Returns the current year, which typed day-month dates and new orders take.
int quest() { return QDate::currentDate().year(); }

// The outlet (customer code 123), four articles and the wholesaler's files: promotion 31 (kind "L") of
// four lines, 29 (flag "S") and 40 (another outlet's).
struct Promozioni {
    // Builds the data folder with the outlet, customer 1 whose codfat is 123, articles 1, 2 and 4
    // in the master, and article 3 only in codean. It then writes the promotion file with four
    // lines of promotion 31 and one line each for 29 and 40. The assignment file gives 31 and 29
    // to 000123 and 40 to 000999, so the list later shows only 29 and 31.
    Promozioni() {
        t.makeDataFolder();
        outlet();
        exec(QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat) VALUES (1, 'Bottega', '123')"));
        article(1, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000001"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"), 6, 2.5);
        article(2, QStringLiteral("BISCOTTI"), QStringLiteral("8000000000002"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"), 10, 1.2);
        article(4, QStringLiteral("ACQUA"), QStringLiteral("8000000000004"), QStringLiteral("BEVANDE"), QStringLiteral("ACQUE"), 6, 0.3);
        // Article 3 has its EAN but is missing from the master: its line can be shown, not ordered.
        exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000003', 3)"));

        Riga zucchero;
        zucchero.descrizione = QStringLiteral("ZUCCHERO PROMO");
        Riga biscotti;
        biscotti.codice = QStringLiteral("000000002");
        biscotti.ean = QStringLiteral("8000000000002");
        biscotti.descrizione = QStringLiteral("BISCOTTI PROMO");
        biscotti.costo = QStringLiteral("000002125");
        biscotti.pubblico = QStringLiteral("000001500");
        Riga caffe;
        caffe.codice = QStringLiteral("000000003");
        caffe.ean = QStringLiteral("8000000000003");
        caffe.descrizione = QStringLiteral("CAFFE SENZA ANAGRAFICA");
        Riga acqua;
        acqua.codice = QStringLiteral("000000004");
        acqua.ean = QStringLiteral("0000000000000");
        acqua.descrizione = QStringLiteral("ACQUA SENZA EAN");
        acqua.costo = QStringLiteral("000000250");
        Riga ventinove;
        ventinove.numero = QStringLiteral("00029");
        ventinove.promozione = QStringLiteral("PICCOLA PROMOZIONE");
        Riga quaranta;
        quaranta.numero = QStringLiteral("00040");
        t.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"),
                    fixture::file({promofix::riga(zucchero), promofix::riga(biscotti), promofix::riga(caffe), promofix::riga(acqua),
                                   promofix::riga(ventinove), promofix::riga(quaranta)}));
        t.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"),
                    fixture::file({promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123")),
                                   promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("29"), QStringLiteral("000123"), QStringLiteral("S")),
                                   promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("40"), QStringLiteral("000999"))}));
    }
    // As a member, t is built before the constructor body runs, so the body can already use it.
    TestRoot t;
};

// Unloading first makes show build a new list, which runs the import again; settle lets the unload
// finish before that.
art16t* apriLista() {
    forms::unload(QStringLiteral("art16t"));
    settle();
    return forms::show<art16t>();
}

// The list, promotion 31 clicked and shown.
art19* apriPromozione(Promozioni& p) {
    art16t* l = apriLista();
    // Row 2 of the list is promotion 31, sorted after 29.
    clickCell(l, 2, 2);
    click(l, "Command2");
    art19* w = forms::find<art19>();
    // This is EXPECT rather than ASSERT because the helper returns a value. The last dialog text
    // tells why nothing opened, and the callers ASSERT the pointer.
    EXPECT_NE(w, nullptr) << p.t.dialogs().lastText().toStdString();
    return w;
}

// Rows and columns of cella are 1-based, so the loop walks rows 1 to righe().
QStringList colonna(art19* w, int col) {
    QStringList out;
    for (int r = 1; r <= w->righe(); ++r)
        out << w->cella(r, col);
    return out;
}

// Sel is the quantity the window stored on promotion 31's line for that article; NULL means none
// is stored.
QVariant sel(int articolo) { return value(QStringLiteral("SELECT Sel FROM locmo WHERE bnumer = 31 AND articoli = ?"), {articolo}); }

// Clicking column 2 makes the row current, so the typed text is stored on that row's line.
void digito(art19* w, int riga, const QString& testo) {
    clickCell(w, riga, 2);
    QTest::keyClicks(box(w, "quanw"), testo);
}

}  // namespace

// Command4 opens the list for customer 123. It shows 29 and 31 in number order, leaves out 40 as
// another outlet's, and shows dates as dd/MM/yy.
TEST(PromotionRoad, OffersInTheMainWindowListTheOutletsPromotions) {
    Promozioni p;
    auto* main = forms::show<Main>();
    QApplication::processEvents();
    M().numero_ord = 77;
    click(main, "Command4");
    art16t* l = forms::find<art16t>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->windowTitle(), QStringLiteral("Gestione Articoli"));
    EXPECT_TRUE(ordtest::grid(l)->isVisible());
    ASSERT_EQ(l->righe(), 2);
    EXPECT_EQ(l->cella(1, 2), QStringLiteral("29"));
    EXPECT_EQ(l->cella(2, 2), QStringLiteral("31"));
    EXPECT_EQ(l->cella(2, 3), QStringLiteral("05/12/26"));
    EXPECT_EQ(l->cella(2, 5).trimmed(), QStringLiteral("VOLANTINO DICEMBRE"));
    EXPECT_EQ(box(l, "codcliw")->text(), QStringLiteral("123"));
    EXPECT_EQ(l->findChild<QComboBox*>(QStringLiteral("DBCombo1"))->currentText(), QStringLiteral("OFFERTE PROMOZIONALI"));
    EXPECT_EQ(M().tipo_offerta, QStringLiteral("OFFERTE PROMOZIONALI"));
    EXPECT_TRUE(l->findChild<QRadioButton*>(QStringLiteral("Bext"))->isChecked());
    EXPECT_FALSE(l->findChild<QWidget*>(QStringLiteral("ProgressBar1"))->isVisible());
    EXPECT_TRUE(p.t.dialogs().messages.isEmpty()) << p.t.dialogs().lastText().toStdString();
    // The order open in the editor keeps its number.
    EXPECT_EQ(M().numero_ord, 77);

    // "Offerte" again only brings the list forward: nothing is imported again.
    exec(QStringLiteral("DELETE FROM locte"));
    click(main, "Command4");
    EXPECT_EQ(forms::find<art16t>(), l);
    EXPECT_EQ(l->righe(), 2);
}

// Without the assignment file, the grid stays hidden and exactly one critical message is shown.
TEST(PromotionRoad, WithoutThePromotionFilesTheListStaysHidden) {
    Promozioni p;
    QFile::remove(p.t.real(QStringLiteral("c:\\sorvel\\abiprorusel.txt")));
    art16t* l = apriLista();
    EXPECT_FALSE(ordtest::grid(l)->isVisible());
    ASSERT_EQ(p.t.dialogs().messages.size(), 1);
    EXPECT_EQ(p.t.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!! Le offerte non sono state scaricate.Occorre prima scaricare le offerte dal sito"));
    EXPECT_EQ(p.t.dialogs().messages.last().icon, dialogs::Icon::Critical);
}

TEST(PromotionRoad, DateBoxesAndVisualizza) {
    Promozioni p;
    art16t* l = apriLista();
    QLineEdit* dal = box(l, "data1w");
    QLineEdit* al = box(l, "data2w");

    // Four digits are a day and a month of this year; a rejected text stays as typed.
    QTest::keyClicks(dal, QStringLiteral("0107"));
    // "0107" is read as day 01 of month 07 in quest()'s year.
    EXPECT_EQ(dal->text(), QStringLiteral("01/07/%1").arg(quest()));
    QTest::keyClicks(al, QStringLiteral("3213"));
    // "3213" has no day 32 and no month 13, so a message is shown and the text stays as typed.
    EXPECT_EQ(p.t.dialogs().lastText(), QStringLiteral("La data inserita non è corretta !!!"));
    EXPECT_EQ(al->text(), QStringLiteral("3213"));
    // Enter in an empty box says nothing.
    const qsizetype messaggi = p.t.dialogs().messages.size();
    dal->clear();
    QTest::keyClick(dal, Qt::Key_Return);
    EXPECT_EQ(p.t.dialogs().messages.size(), messaggi);

    // No promotion clicked: nothing opens.
    click(l, "Command2");
    EXPECT_EQ(p.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Non è stata selezionata nessuna promozione !!!"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art19")));

    // Clicking column 1 of row 2 sets M()'s promotion year and number and fills both boxes with
    // the promotion's dates.
    clickCell(l, 2, 1);
    EXPECT_EQ(M().anno_promo, 2026);
    EXPECT_EQ(M().numero_promo, 31);
    EXPECT_EQ(dal->text(), QStringLiteral("05/12/2026"));
    EXPECT_EQ(al->text(), QStringLiteral("20/12/2026"));

    // A wrong end date opens nothing and takes neither date.
    const QDateTime primaDal = M().offerta_dal;
    // Both dates are changed and the end date is impossible. M().offerta_dal keeps its earlier
    // value, so the start date is not taken either.
    dal->setText(QStringLiteral("06/12/2026"));
    al->setText(QStringLiteral("31/02/2026"));
    click(l, "Command2");
    EXPECT_EQ(p.t.dialogs().lastText(), QStringLiteral("La data finale inserita non è corretta !!!"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art19")));
    EXPECT_EQ(M().offerta_dal, primaDal);

    al->setText(QStringLiteral("21/12/2026"));
    click(l, "Command2");
    art19* w = forms::find<art19>();
    ASSERT_NE(w, nullptr);
    // The window's title text uses the typed dates, not the promotion's, and opening the window
    // sets numero_ord to 0.
    EXPECT_EQ(w->chiave(), (promozioni::Chiave{2026, 31}));
    EXPECT_EQ(box(w, "deslisw")->text(), QStringLiteral("Promozione  Nr. 31 Sell_out dal  06/12/2026  Al 21/12/2026"));
    EXPECT_EQ(M().numero_ord, 0);
}

// The window sorts its lines by description, so row 4 is ZUCCHERO (article 1) and row 2 is
// BISCOTTI. cella(r, c) reads model index (r-1, c-1), so cella(4, 13) is index (3, 12).
TEST(PromotionRoad, ThePromotionWindowShowsItsLinesAndSearchesThem) {
    Promozioni p;
    art19* w = apriPromozione(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(box(w, "nrartw")->text(), QStringLiteral("4"));
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Gestione Promozioni  1 Bottega")));
    EXPECT_EQ(colonna(w, 4).replaceInStrings(QRegularExpression(QStringLiteral(" +$")), QString()),
              (QStringList{QStringLiteral("ACQUA SENZA EAN"), QStringLiteral("BISCOTTI PROMO"), QStringLiteral("CAFFE SENZA ANAGRAFICA"),
                           QStringLiteral("ZUCCHERO PROMO")}));
    // Money as money; the markup's cell by its sign.
    EXPECT_EQ(w->cella(4, 7), QStringLiteral("10,00"));
    EXPECT_EQ(w->cella(4, 12), QStringLiteral("12,50"));
    EXPECT_EQ(w->cella(4, 10), QStringLiteral("2,40"));
    // BISCOTTI's cost of 000002125 shows rounded as 2,13.
    EXPECT_EQ(w->cella(2, 7), QStringLiteral("2,13"));
    EXPECT_EQ(w->cella(4, 13), QStringLiteral("25,00"));
    QAbstractItemModel* m = ordtest::grid(w)->model();
    // The cell is yellow for this markup. After ric is set to -1 and the filter "Z" leaves
    // ZUCCHERO alone in row 0, the same column turns red.
    EXPECT_EQ(m->data(m->index(3, 12), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
    exec(QStringLiteral("UPDATE locmo SET ric = -1 WHERE articoli = 1"));
    box(w, "ricw")->setText(QStringLiteral("Z"));
    EXPECT_EQ(m->data(m->index(0, 12), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));

    // The description box moves to a position, Enter finds a part; the code and EAN boxes; typed quotes
    // are values, not SQL.
    box(w, "ricw")->setText(QStringLiteral("c"));
    EXPECT_EQ(w->righe(), 2);
    box(w, "ricw")->setText(QStringLiteral("SENZA"));
    QTest::keyClick(box(w, "ricw"), Qt::Key_Return);
    EXPECT_EQ(w->righe(), 2);
    // Quotes in the text give no rows and no error, so the text is bound as a value.
    box(w, "ricw")->setText(QStringLiteral("L'ACQUA \"X"));
    QTest::keyClick(box(w, "ricw"), Qt::Key_Return);
    EXPECT_EQ(w->righe(), 0);
    box(w, "codw")->setText(QStringLiteral("2"));
    QTest::keyClick(box(w, "codw"), Qt::Key_Return);
    ASSERT_EQ(w->righe(), 1);
    EXPECT_EQ(w->cella(1, 2), QStringLiteral("2"));
    // This code text likewise matches no line rather than every line.
    box(w, "codw")->setText(QStringLiteral("2' OR '1'='1"));
    QTest::keyClick(box(w, "codw"), Qt::Key_Return);
    EXPECT_EQ(w->righe(), 0);
    // The EAN box finds a part of the code: "0003" matches only 8000000000003.
    box(w, "Eanw")->setText(QStringLiteral("0003"));
    QTest::keyClick(box(w, "Eanw"), Qt::Key_Return);
    ASSERT_EQ(w->righe(), 1);
    EXPECT_EQ(w->cella(1, 3), QStringLiteral("8000000000003"));
    // An empty EAN box brings back all four lines, and no message was shown at any step.
    box(w, "Eanw")->clear();
    QTest::keyClick(box(w, "Eanw"), Qt::Key_Return);
    EXPECT_EQ(w->righe(), 4);
    EXPECT_TRUE(p.t.dialogs().messages.isEmpty()) << p.t.dialogs().lastText().toStdString();
}

// The quantity box stores on the current line only, so with no row clicked the typed 4 is kept
// nowhere.
TEST(PromotionRoad, QuantitiesUnitsAndRowMoves) {
    Promozioni p;
    art19* w = apriPromozione(p);
    ASSERT_NE(w, nullptr);
    QLineEdit* quanw = box(w, "quanw");

    // Nothing chosen: nothing stored.
    QTest::keyClicks(quanw, QStringLiteral("4"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo WHERE Sel IS NOT NULL")).toInt(), 0);

    // Comma and dot both work as the decimal separator. 0 is stored as 0, not NULL, and the cell
    // shows the text exactly as typed.
    struct Caso {
        const char* digitato;
        double salvato;
    } casi[] = {{"12", 12}, {"2,5", 2.5}, {"1.5", 1.5}, {"0", 0}};
    for (const Caso& c : casi) {
        digito(w, 4, QString::fromLatin1(c.digitato));
        EXPECT_DOUBLE_EQ(sel(1).toDouble(), c.salvato) << c.digitato;
        EXPECT_FALSE(sel(1).isNull()) << c.digitato;
        EXPECT_EQ(w->cella(4, 1), QString::fromLatin1(c.digitato));
    }
    digito(w, 4, QStringLiteral("5"));
    // Clearing the box stores 0.
    quanw->clear();
    EXPECT_DOUBLE_EQ(sel(1).toDouble(), 0);

    // Up from the last row moves and empties the box; Down on the last row does nothing.
    digito(w, 4, QStringLiteral("3"));
    // Down on the last row keeps both the box and the row. Up moves to row 3 and empties the box,
    // so the 7 goes to article 3's line while article 1 keeps its 3.
    QTest::keyClick(quanw, Qt::Key_Down);
    EXPECT_EQ(quanw->text(), QStringLiteral("3"));
    EXPECT_EQ(M().riga_griglia.toInt(), 4);
    QTest::keyClick(quanw, Qt::Key_Up);
    EXPECT_EQ(quanw->text(), QString());
    EXPECT_EQ(M().riga_griglia.toInt(), 3);
    QTest::keyClicks(quanw, QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(sel(3).toDouble(), 7);
    EXPECT_DOUBLE_EQ(sel(1).toDouble(), 3);
    // Up in the grid itself also moves the row. riga_griglia is 1-based and currentIndex is
    // 0-based, so they read 2 and 1.
    ordtest::grid(w)->setFocus();
    QTest::keyClick(ordtest::grid(w), Qt::Key_Up);
    EXPECT_EQ(M().riga_griglia.toInt(), 2);
    EXPECT_EQ(ordtest::grid(w)->currentIndex().row(), 1);

    // The unit goes round CT, PZ, BS, FR, PD; a double click elsewhere changes nothing.
    QStringList giro;
    // Each double click on column 5 of row 4 moves the unit one step, and five steps come back to
    // CT.
    for (int i = 0; i < 5; ++i) {
        clickCell(w, 4, 5, true);
        giro << value(QStringLiteral("SELECT unitam FROM locmo WHERE bnumer = 31 AND articoli = 1")).toString();
    }
    EXPECT_EQ(giro, (QStringList{QStringLiteral("PZ"), QStringLiteral("BS"), QStringLiteral("FR"), QStringLiteral("PD"), QStringLiteral("CT")}));
    EXPECT_EQ(w->cella(4, 5), QStringLiteral("CT"));
    // A double click on column 4 leaves the unit as it is.
    clickCell(w, 4, 4, true);
    EXPECT_EQ(value(QStringLiteral("SELECT unitam FROM locmo WHERE bnumer = 31 AND articoli = 1")).toString(), QStringLiteral("CT"));
}

// An entry typed (or pasted) whole is the line's quantity when it is one a line holds; anything else is
// refused with a message, and the cell and the box show again the quantity the line had.
TEST(PromotionRoad, ATypedQuantityIsKeptOrRefusedShowingTheStoredOne) {
    // Each case sets the whole text at once on row 4 (article 1), which holds 3 at the start.
    Promozioni p;
    art19* w = apriPromozione(p);
    ASSERT_NE(w, nullptr);
    QLineEdit* quanw = box(w, "quanw");
    clickCell(w, 4, 2);
    quanw->setText(QStringLiteral("3"));
    ASSERT_DOUBLE_EQ(sel(1).toDouble(), 3);

    // A kept entry changes Sel and the cell and raises no message. A refused entry raises
    // kQuantitaNonValida with the typed text, leaves Sel and the cell as they were, and puts the
    // cell's text back in the box. For example, 9999999 is kept but 10000000 is refused.
    struct Caso {
        const char* digitato;
        bool tenuto;
        double salvato;   // Sel afterwards
        const char* cella;
    } casi[] = {
        {"2,5", true, 2.5, "2,5"},
        {"abc", false, 2.5, "2,5"},
        {"1e999", false, 2.5, "2,5"},
        {"99999999999999999999", false, 2.5, "2,5"},
        {"-2", false, 2.5, "2,5"},
        {"1,2345", false, 2.5, "2,5"},
        {"9999999", true, 9999999, "9999999"},
        {"10000000", false, 9999999, "9999999"},
        {"1", true, 1, "1"},
        {"1.5.", false, 1, "1"},
    };
    // Counting the messages before each case shows whether that case added one.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.digitato);
        const qsizetype messaggi = p.t.dialogs().messages.size();
        clickCell(w, 4, 2);
        quanw->setText(QString::fromLatin1(c.digitato));
        EXPECT_DOUBLE_EQ(sel(1).toDouble(), c.salvato);
        EXPECT_EQ(w->cella(4, 1), QString::fromLatin1(c.cella));
        if (c.tenuto) {
            EXPECT_EQ(p.t.dialogs().messages.size(), messaggi);
            EXPECT_EQ(quanw->text(), QString::fromLatin1(c.digitato));
        } else {
            ASSERT_EQ(p.t.dialogs().messages.size(), messaggi + 1);
            EXPECT_EQ(p.t.dialogs().lastText(), promozioni::kQuantitaNonValida.arg(QString::fromLatin1(c.digitato)));
            EXPECT_EQ(quanw->text(), QString::fromLatin1(c.cella));
        }
    }
    // The other lines kept no quantity.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo WHERE Sel IS NOT NULL")).toInt(), 1);
}

// The current year has orders 1 to 7, with number 3 of kind "A". Order 40 of 2019 and the year
// 2019 left in M() must not steer the new order's year or number.
TEST(PromotionRoad, AnOrderFromThePromotion) {
    Promozioni p;
    for (int n = 1; n <= 7; ++n)
        header(quest(), n, n == 3 ? QStringLiteral("A") : QStringLiteral("T"));
    header(2019, 40);
    M().anno_ord = 2019;  // left there by an order opened before
    M().data_ord = QDateTime(QDate(2019, 5, 5), QTime(0, 0));
    art19* w = apriPromozione(p);
    ASSERT_NE(w, nullptr);

    // Nothing chosen yet; "No" to the question does nothing.
    p.t.dialogs().answers = {dialogs::Answer::Yes};
    // Yes is queued for the confirm question, which defaults to No. With nothing chosen, a second
    // message follows it.
    click(w, "Cmdok");
    ASSERT_EQ(p.t.dialogs().messages.size(), 2);
    EXPECT_EQ(p.t.dialogs().messages.first().title, QStringLiteral("Conferma articoli in offerta"));
    EXPECT_EQ(p.t.dialogs().messages.first().defaultButton, dialogs::Answer::No);
    EXPECT_EQ(p.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Non è stata fatta nessuna selezione !!!"));
    // The grid shows the empty selection until the next search. A line without EAN alone does not pass.
    EXPECT_EQ(w->righe(), 0);
    QTest::keyClick(box(w, "ricw"), Qt::Key_Return);
    // Row 1 is ACQUA, which has no EAN; a quantity on that line alone still counts as no
    // selection.
    digito(w, 1, QStringLiteral("2"));
    p.t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Cmdok");
    EXPECT_EQ(p.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Non è stata fatta nessuna selezione !!!"));
    QTest::keyClick(box(w, "ricw"), Qt::Key_Return);  // every line again

    digito(w, 4, QStringLiteral("3"));     // ZUCCHERO, pack 6 of the article
    digito(w, 2, QStringLiteral("2,5"));   // BISCOTTI at 2.125
    digito(w, 3, QStringLiteral("1"));     // CAFFE: no article
    // Answering No to the question leaves the window open and orders nothing.
    p.t.dialogs().answers = {dialogs::Answer::No};
    click(w, "Cmdok");
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art19")));
    p.t.dialogs().answers = {dialogs::Answer::Yes};
    // Answering Yes orders what it can. The message names CAFFE, which has no article, and both
    // promotion windows close.
    click(w, "Cmdok");
    settle();
    EXPECT_TRUE(p.t.dialogs().lastText().contains(QStringLiteral("CAFFE SENZA ANAGRAFICA"))) << p.t.dialogs().lastText().toStdString();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art19")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art16t")));

    // A new order of this year, dated today, of the promotion's kind.
    EXPECT_EQ(M().anno_ord, quest());
    // Number 8 follows the current year's seven orders, and 2019's order 40 does not count.
    // riga_ord is 3 for the three lines ordered.
    EXPECT_EQ(M().numero_ord, 8);
    EXPECT_EQ(M().riga_ord, 3);
    EXPECT_EQ(M().data_ord.date(), QDate::currentDate());
    QSqlQuery h = database::select(db(), QStringLiteral("SELECT DataOr, fl3ts, ordine_tipo, data1, data2, codsede, dscsede, dsccliente, codlis "
                                                        "FROM testa WHERE Anno = ? AND Numero = 8"),
                                   {quest()});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(h.value(1).toString(), QStringLiteral("I"));
    EXPECT_EQ(h.value(2).toString(), QStringLiteral("VOLANTINO CASH"));
    EXPECT_EQ(h.value(3).toString(), QStringLiteral("05/12/2026"));
    EXPECT_EQ(h.value(4).toString(), QStringLiteral("20/12/2026"));
    EXPECT_EQ(h.value(5).toInt(), 0);
    EXPECT_EQ(h.value(6).toString(), QStringLiteral(" "));
    EXPECT_EQ(h.value(7).toString().trimmed(), QStringLiteral("Bottega"));
    EXPECT_EQ(h.value(8).toString(), QStringLiteral("01"));

    // Lines in the promotion's line order; the line without EAN is ordered as any other.
    QSqlQuery l = database::select(db(), QStringLiteral("SELECT bns, articoli, quantita, colli, prezzo, totrig, imballo, unitam, eanrig, iva "
                                                        "FROM movimenti WHERE bannoc = ? AND bnumer = 8 ORDER BY bns"),
                                   {quest()});
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(1).toInt(), 1);
    // For ZUCCHERO, a quantity of 3 at a pack of 6 gives 18 pieces, which at a price of 10 totals
    // 180.
    EXPECT_DOUBLE_EQ(l.value(2).toDouble(), 3);
    EXPECT_DOUBLE_EQ(l.value(3).toDouble(), 18);
    EXPECT_DOUBLE_EQ(l.value(4).toDouble(), 10);
    EXPECT_DOUBLE_EQ(l.value(5).toDouble(), 180);
    EXPECT_EQ(l.value(7).toString(), QStringLiteral("CT"));
    EXPECT_EQ(l.value(9).toInt(), 22);
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(0).toInt(), 2);
    EXPECT_EQ(l.value(1).toInt(), 2);
    EXPECT_DOUBLE_EQ(l.value(2).toDouble(), 2.5);
    // For BISCOTTI, 2.5 at a pack of 10 gives 25 pieces. The cost of 2.125 is stored as 2.12, so
    // the total is 2.12 times 25, which is 53.
    EXPECT_DOUBLE_EQ(l.value(4).toDouble(), 2.12);
    EXPECT_DOUBLE_EQ(l.value(5).toDouble(), 2.12 * 25);  // the stored price times the pieces
    ASSERT_TRUE(l.next());
    // The ACQUA line is ordered third and keeps its all-zero EAN.
    EXPECT_EQ(l.value(1).toInt(), 4);
    EXPECT_EQ(l.value(8).toString(), QStringLiteral("0000000000000"));
    EXPECT_DOUBLE_EQ(l.value(3).toDouble(), 24);
    EXPECT_FALSE(l.next());

    // The ordered lines lose their quantity; the one without article keeps it.
    EXPECT_TRUE(sel(1).isNull());
    // The ordered lines lose their Sel, while CAFFE's 1 stays for a later order.
    EXPECT_TRUE(sel(2).isNull());
    EXPECT_TRUE(sel(4).isNull());
    EXPECT_DOUBLE_EQ(sel(3).toDouble(), 1);

    // The order editor opens on the new order.
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine(), (orders::OrderKey{quest(), 8}));
}

// With only CAFFE chosen, the warning lists the missing articles and no header is written. CAFFE
// keeps its 4, and the window stays open with no editor.
TEST(PromotionRoad, LinesWithoutArticleAloneMakeNoOrder) {
    Promozioni p;
    art19* w = apriPromozione(p);
    ASSERT_NE(w, nullptr);
    digito(w, 3, QStringLiteral("4"));
    p.t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Cmdok");
    settle();
    EXPECT_TRUE(p.t.dialogs().lastText().startsWith(QStringLiteral("ATTENZIONE !!! Articoli non presenti in anagrafica")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art19")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM testa")).toInt(), 0);
    EXPECT_DOUBLE_EQ(sel(3).toDouble(), 4);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
}

TEST(PromotionRoad, StampaPrintsTheLinesShownAsAPdf) {
    Promozioni p;
    // The environment variable is set for this test and removed at its end. reset() clears the
    // last PDF path, so an older file cannot make the check pass.
    qputenv("SORVEL_NO_VIEWER", "1");
    printer::current().reset();
    art19* w = apriPromozione(p);
    ASSERT_NE(w, nullptr);
    click(w, "Command10");
    const QString path = printer::current().lastPdfPath();
    ASSERT_FALSE(path.isEmpty()) << p.t.dialogs().lastText().toStdString();
    const QString testo = pdfText(path);
    // The patterns use \s+ so that any whitespace the PDF text puts between words still matches.
    const auto has = [&testo](const char* pattern) {
        return testo.contains(QRegularExpression(QString::fromUtf8(pattern)));
    };
    EXPECT_TRUE(has(R"(OFFERTA SPECIALE Nr\.\s+31)")) << testo.toStdString();
    EXPECT_TRUE(has(R"(Valida Dal\s+05/12/2026\s+Al\s+20/12/2026)"));
    EXPECT_TRUE(has(R"(Societa:\s*Bottega)"));
    EXPECT_TRUE(has(R"(Pag\.\s+1)"));
    EXPECT_TRUE(testo.contains(QStringLiteral("ZUCCHERO PROMO")));
    EXPECT_TRUE(testo.contains(QStringLiteral("8000000000001")));
    EXPECT_TRUE(testo.contains(QStringLiteral("12,50")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Cos.off.")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Q.tà")));
    // The line whose article is not in the master is not printed.
    EXPECT_FALSE(testo.contains(QStringLiteral("CAFFE")));

    // After a search only the lines found.
    box(w, "ricw")->setText(QStringLiteral("Z"));
    // After the filter "Z", only ZUCCHERO is printed.
    click(w, "Command10");
    const QString dopo = pdfText(printer::current().lastPdfPath());
    EXPECT_TRUE(dopo.contains(QStringLiteral("ZUCCHERO PROMO")));
    EXPECT_FALSE(dopo.contains(QStringLiteral("BISCOTTI")));
    qunsetenv("SORVEL_NO_VIEWER");
}

TEST(PromotionRoad, DaGrigliaAndTheCustomersFileReplaceTheList) {
    Promozioni p;
    // This adds a listi01 row for article 1, whose description the grid promotion's line shows
    // later.
    exec(QStringLiteral("INSERT INTO listi01 (codart, Desart, ivart, Umart, cofart) VALUES (1, 'ZUCCHERO DAL LISTINO', 10, 'CT', 0.8)"));
    art16t* l = apriLista();
    ASSERT_EQ(l->righe(), 2);

    // No grid file: said, and the list stays as it is.
    l->findChild<QRadioButton*>(QStringLiteral("griglia"))->click();
    // Without promogriglia.txt, the message names the file and the list keeps its two rows.
    EXPECT_TRUE(p.t.dialogs().lastText().contains(QStringLiteral("promogriglia.txt"))) << p.t.dialogs().lastText().toStdString();
    EXPECT_EQ(l->righe(), 2);

    promofix::Griglia g;
    g.numero = QStringLiteral("00077");
    p.t.writeFile(QStringLiteral("c:\\sorvel\\promogriglia.txt"), fixture::file({promofix::griglia(g)}));
    // With one grid record, the list holds just promotion 77, and its third column is headed
    // DataInz.
    l->findChild<QRadioButton*>(QStringLiteral("griglia"))->click();
    ASSERT_EQ(l->righe(), 1);
    EXPECT_EQ(l->cella(1, 2), QStringLiteral("77"));
    EXPECT_EQ(ordtest::grid(l)->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("DataInz"));
    // The grid's promotion opens as any other.
    clickCell(l, 1, 2);
    click(l, "Command2");
    art19* w = forms::find<art19>();
    ASSERT_NE(w, nullptr);
    // The promotion opens as year 2026, number 77, and its single line carries the description
    // from listi01.
    EXPECT_EQ(w->chiave(), (promozioni::Chiave{2026, 77}));
    ASSERT_EQ(w->righe(), 1);
    EXPECT_EQ(w->cella(1, 4).trimmed(), QStringLiteral("ZUCCHERO DAL LISTINO"));
    // The window is unloaded so the list can be driven again.
    forms::unload(QStringLiteral("art19"));

    // The customer's file, once an offer type is chosen.
    auto* tipo = l->findChild<QComboBox*>(QStringLiteral("DBCombo1"));
    // With no offer type chosen, scegli_offerta only shows a warning.
    tipo->setEditText(QString());
    l->scegli_offerta();
    EXPECT_EQ(p.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Occorre selezionare il tipo offerta"));
    tipo->setEditText(QStringLiteral("VOLANTINO DI MARZO"));
    // The two records of the customer's file make one promotion, numbered 1 and named with the
    // typed offer type, and two locmo lines.
    p.t.writeFile(QStringLiteral("c:\\sorvel\\promocliente.txt"), fixture::file({promofix::cliente({}), promofix::cliente({})}));
    l->scegli_offerta();
    ASSERT_EQ(l->righe(), 1);
    EXPECT_EQ(l->cella(1, 2), QStringLiteral("1"));
    EXPECT_EQ(l->cella(1, 8).trimmed(), QStringLiteral("VOLANTINO DI MARZO"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 2);
}

// More damaged promotion lines than the message shows: it names the first ones and the data folder's list
// of them all.
TEST(PromotionRoad, LinesRefusedPastWhatTheMessageShowsAreListed) {
    Promozioni p;
    QStringList righe{promofix::riga(Riga{})};
    QStringList attese;
    for (int n = 2; n <= 23; ++n) {
        Riga r;
        r.costo = QStringLiteral("0000A0000");
        righe << promofix::riga(r);
        attese << QStringLiteral("c:\\sorvel\\promorusel.txt, riga %1, campo costo: \"0000A0000\" non è un numero").arg(n);
    }
    p.t.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), fixture::file(righe));
    art16t* l = apriLista();
    ASSERT_NE(l, nullptr);
    ASSERT_FALSE(p.t.dialogs().messages.isEmpty());
    EXPECT_TRUE(p.t.dialogs().lastText().startsWith(QStringLiteral("Importazione terminata con 22 righe scartate")))
        << p.t.dialogs().lastText().toStdString();
    // This checks that every expected entry is listed, through the message and through the data
    // folder's list.
    expectEveryRefusedRowListed(p.t, p.t.dialogs().lastText(), attese);
}

// A promotion import that changed nothing names the lines it refused after its message: a file of none it
// could read says why through them; a database that fails leaves them still to mend.
TEST(PromotionRoad, AnImportThatChangedNothingNamesTheLinesItRefused) {
    // Each case starts from a fresh outlet whose first import stored two promotions. It then
    // writes a damaged file, sometimes adds a trigger that aborts every insert into locmo, and
    // imports again through the grid radio button or a new list.
    Riga rotta;
    rotta.costo = QStringLiteral("0000A0000");
    promofix::Griglia grigliaRotta;
    grigliaRotta.costo = QStringLiteral("0000A0000");
    const QString promo = QStringLiteral("c:\\sorvel\\promorusel.txt, riga %1, campo costo: \"0000A0000\" non è un numero");
    const struct {
        const char* caso;
        QString file;
        QStringList linee;
        QString trigger;
        bool griglia;  // the grid import, else the one the list runs as it opens
        QString inizio;
        QStringList righe;
    } casi[] = {
        {"no readable promotion", QStringLiteral("c:\\sorvel\\promorusel.txt"), {promofix::riga(rotta), promofix::riga(rotta)}, QString(), false,
         QStringLiteral("Il file delle promozioni promorusel.txt non contiene promozioni leggibili: le promozioni non sono state modificate\n"
                        "Righe lette: "),
         {promo.arg(1), promo.arg(2)}},
        {"no readable grid promotion", QStringLiteral("c:\\sorvel\\promogriglia.txt"), {promofix::griglia(grigliaRotta)}, QString(), true,
         QStringLiteral("Il file delle promozioni promogriglia.txt non contiene promozioni leggibili"),
         {QStringLiteral("c:\\sorvel\\promogriglia.txt, riga 1, campo costo: \"0000A0000\" non è un numero intero")}},
        {"the database fails", QStringLiteral("c:\\sorvel\\promorusel.txt"), {promofix::riga(Riga{}), promofix::riga(rotta)},
         QStringLiteral("CREATE TRIGGER rifiuto BEFORE INSERT ON locmo BEGIN SELECT RAISE(ABORT, 'disco pieno'); END"), false,
         QStringLiteral("Importazione delle promozioni non riuscita: "), {promo.arg(2)}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        // Building Promozioni inside the loop gives each case its own root and database.
        Promozioni p;
        art16t* l = apriLista();
        p.t.writeFile(c.file, fixture::file(c.linee));
        if (!c.trigger.isEmpty())
            exec(c.trigger);
        p.t.dialogs().messages.clear();
        if (c.griglia)
            l->findChild<QRadioButton*>(QStringLiteral("griglia"))->click();
        else
            apriLista();
        // There must be exactly one critical message. It starts with the case's text and ends with
        // the refused lines, one per line, and locte still holds the two earlier promotions.
        ASSERT_EQ(p.t.dialogs().messages.size(), 1) << p.t.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
        EXPECT_EQ(p.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
        const QString testo = p.t.dialogs().lastText();
        EXPECT_TRUE(testo.startsWith(c.inizio)) << testo.toStdString();
        EXPECT_TRUE(testo.endsWith(QLatin1Char('\n') + c.righe.join(QLatin1Char('\n')))) << testo.toStdString();
        // The promotions imported before stay.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locte")).toInt(), 2);
        forms::unload(QStringLiteral("art16t"));
    }
}
