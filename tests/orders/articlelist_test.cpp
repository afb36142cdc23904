#include "fixture.h"
#include "orders/articlelist.h"
#include "orders/forms/art07.h"
#include "orders/forms/ord02.h"
#include "platform/forms/forms.h"
#include "support/testenv.h"

#include <QHeaderView>

using namespace ordtest;

namespace {

struct Env : ordtest::DataFolder {
    Env() {
        M().modo_ricerca = 1;
        // 100: 6 per package at 2.00; 200: on offer at 1.50; 300: the warehouse may not supply it;
        // 400: delivery article, not listed.
        article(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000100"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"), 6, 2);
        article(200, QStringLiteral("CAFFE"), QStringLiteral("8000000000200"), QStringLiteral("ALIMENTARI"), QStringLiteral("VARI"), 6, 2, 1.5);
        // fl1art = 1 together with the 1.5 offer price keeps CAFFE at 1.5 on confirm, while the
        // other articles get the markup.
        exec(QStringLiteral("UPDATE articolo SET fl1art = 1 WHERE codart = 200"));
        article(300, QStringLiteral("ACETO"), QStringLiteral("8000000000300"), QStringLiteral("BEVANDE"), QStringLiteral("VARI"), 12, 1);
        exec(QStringLiteral("UPDATE articolo SET marchio = 'N' WHERE codart = 300"));
        article(400, QStringLiteral("DETERSIVO"), QStringLiteral("8000000000400"), QStringLiteral("CASA"), QStringLiteral("VARI"), 1, 9, 0,
                QStringLiteral("D"));
        header(thisYear(), 3);
        // Twelve existing lines make 13 the next line number, which the expected bns 13, 14 and 15
        // rely on.
        for (int n = 1; n <= 12; ++n)
            line(thisYear(), 3, {.bns = n, .articoli = 900});
        // Unsent lines of article 100 with 5 and then 3 packages; a sent one and one of last year.
        line(thisYear(), 1, {.bns = 1, .articoli = 100, .quantita = 5});
        line(thisYear(), 2, {.bns = 1, .articoli = 100, .quantita = 3});
        line(thisYear(), 2, {.bns = 2, .articoli = 300, .quantita = 9});
        exec(QStringLiteral("UPDATE movimenti SET bflag3 = 1 WHERE bnumer = 2 AND bns = 2"));
        line(thisYear() - 1, 1, {.bns = 1, .articoli = 200, .quantita = 4});
    }
};

ord02* openEditor() {
    // Sets the current order and date before ord02 is shown. The earlier instance is unloaded and
    // events settle first, so the new form reads these globals.
    M().anno_ord = thisYear();
    M().numero_ord = 3;
    M().data_ord = QDateTime(QDate::currentDate(), QTime(0, 0));
    forms::unload(QStringLiteral("ord02"));
    settle();
    return forms::show<ord02>();
}

int rowOf(art07* w, int codart) {
    // Rows and cells are 1-based and column 3 holds the article code. A result of 0 means not
    // listed, which typeQuantity turns into a failed assertion.
    for (int r = 1; r <= w->righe(); ++r)
        if (w->cella(r, 3) == QString::number(codart))
            return r;
    return 0;
}

void typeQuantity(art07* w, int codart, const QString& text) {
    const int r = rowOf(w, codart);
    ASSERT_GT(r, 0) << codart;
    clickCell(w, r, 1);
    // Tests read Colli right after this setText, so art07 validates and stores the quantity on the
    // text change, not on Return.
    box(w, "quanw")->setText(text);
}

void enter(QWidget* w, const char* name) {
    QTest::keyClick(box(w, name), Qt::Key_Return);
    // processEvents lets the search triggered by Return finish before the checks run.
    QApplication::processEvents();
}

}  // namespace

TEST(ArticleList, MarkupOfferPriceAndTheLinesAfterTheLast) {
    Env s;
    ord02* ed = openEditor();
    ASSERT_NE(ed, nullptr);
    click(ed, "Command1");
    art07* w = forms::find<art07>();
    ASSERT_NE(w, nullptr);
    // While art07 is open, the editor is disabled and its button reads Attendere. destinazione
    // keeps order 3, captured at opening.
    EXPECT_FALSE(ed->isEnabled());
    EXPECT_EQ(ed->findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("Attendere"));
    EXPECT_EQ(w->destinazione(), (orders::OrderKey{thisYear(), 3}));
    M().ricarico = 10;
    // Markup 10 is set after opening and still applies on confirm. Lines still go to order 3, and
    // none to 55.
    M().numero_ord = 55;  // another window changes the current order meanwhile

    // Article 400 is left out of the full list.
    EXPECT_EQ(w->righe(), 3);  // the warehouse articles only
    EXPECT_EQ(w->cella(rowOf(w, 100), 2), QStringLiteral("3"));  // the last unsent line read, not 8
    EXPECT_EQ(w->cella(rowOf(w, 200), 2).toInt(), 0);
    EXPECT_EQ(w->cella(rowOf(w, 300), 2).toInt(), 0);

    typeQuantity(w, 100, QStringLiteral("3"));
    typeQuantity(w, 200, QStringLiteral("3"));
    typeQuantity(w, 300, QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100")).toDouble(), 3);
    click(w, "Command1");
    settle();
    ASSERT_EQ(s.t.dialogs().messages.size(), 1);
    EXPECT_EQ(s.t.dialogs().messages[0].text,
              QStringLiteral("Attenzione !!!  Questo prodotto ACETO potrebbe non  essere disponibile o non ordinabile a Magazzino"));

    struct Want {
        int bns, articoli;
        double prezzo, quantita, colli, totrig;
    };
    // Description order: ACETO, CAFFE, ZUCCHERO.
    const Want want[] = {{13, 300, 1.1, 1, 12, 13.2}, {14, 200, 1.5, 3, 18, 27}, {15, 100, 2.2, 3, 18, 39.6}};
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT bns, articoli, prezzo, quantita, colli, totrig, desgru, eanrig "
                                                        "FROM movimenti WHERE bannoc = ? AND bnumer = 3 AND bns > 12 ORDER BY bns"),
                                   {thisYear()});
    for (const Want& x : want) {
        ASSERT_TRUE(q.next()) << x.bns;
        EXPECT_EQ(q.value(0).toInt(), x.bns);
        EXPECT_EQ(q.value(1).toInt(), x.articoli);
        EXPECT_NEAR(q.value(2).toDouble(), x.prezzo, 1e-9);
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), x.quantita);
        EXPECT_DOUBLE_EQ(q.value(4).toDouble(), x.colli);
        EXPECT_NEAR(q.value(5).toDouble(), x.totrig, 1e-9);
        EXPECT_FALSE(q.value(6).toString().isEmpty());
        EXPECT_EQ(q.value(7).toString(), QStringLiteral("8000000000%1").arg(x.articoli));
    }
    EXPECT_FALSE(q.next());
    // After confirm, every Colli is cleared, the list is unloaded, the editor is enabled again
    // with Listino, and riga_ord holds the last line written, 15.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE Colli IS NOT NULL")).toInt(), 0);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art07")));
    EXPECT_TRUE(ed->isEnabled());
    EXPECT_EQ(ed->findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("Listino"));
    EXPECT_EQ(M().riga_ord, 15);
    EXPECT_EQ(M().prima_riga, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bnumer = 55")).toInt(), 0);
    EXPECT_FALSE(box(ed, "txttot")->text().isEmpty());
}

TEST(ArticleList, QuantitiesAboveZeroOnlyAndTheyOutliveTheWindow) {
    Env s;
    openEditor();
    M().anno_ord = thisYear();
    M().numero_ord = 3;
    art07* w = forms::show<art07>();
    // The refused -2 leaves Colli NULL. The accepted 2.5 shows that quantities may be fractional.
    typeQuantity(w, 100, QStringLiteral("-2"));
    EXPECT_TRUE(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100")).isNull());
    typeQuantity(w, 100, QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100")).toDouble(), 2.5);
    for (const char* past : {"1e300", "99999999999999999999"}) {  // numbers, but no line holds them
        typeQuantity(w, 100, QString::fromLatin1(past));
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100")).toDouble(), 2.5) << past;
    }
    // Each refused quantity was told.
    EXPECT_EQ(s.t.dialogs().messages.size(), 3);
    s.t.dialogs().messages.clear();
    typeQuantity(w, 200, QStringLiteral("4"));
    // A 0 after a 4 clears the pick back to NULL.
    typeQuantity(w, 200, QStringLiteral("0"));
    EXPECT_TRUE(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 200")).isNull());
    // Command2 writes no lines but leaves Colli on article 100, so the next opening lists it in
    // row 1.
    click(w, "Command2");
    settle();
    // The next opening lists the picked article first.
    w = forms::show<art07>();
    EXPECT_EQ(w->cella(1, 3), QStringLiteral("100"));
    // A confirm with nothing picked closes the window.
    exec(QStringLiteral("UPDATE articolo SET Colli = NULL"));
    click(w, "Command1");
    settle();
    ASSERT_EQ(s.t.dialogs().messages.size(), 1);
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("Attenzione !!!   Non è stato selezionato alcun prodotto."));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art07")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bnumer = 3")).toInt(), 12);
}

TEST(ArticleList, SearchesAndPriceSort) {
    Env s;
    M().anno_ord = thisYear();
    M().numero_ord = 3;
    M().verso_ordine = QStringLiteral("ASC ");
    art07* w = forms::show<art07>();
    // An EAN search finds the article whatever its management type.
    box(w, "codw")->setText(QStringLiteral("0400"));
    enter(w, "codw");
    ASSERT_EQ(w->righe(), 1);
    EXPECT_EQ(w->cella(1, 3), QStringLiteral("400"));
    box(w, "codw")->setText(QStringLiteral("777"));
    enter(w, "codw");
    EXPECT_EQ(w->righe(), 0);
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("Codice Ean non esiste"));
    // Zeros alone stand in every EAN here and name none of their articles.
    for (const char* zeri : {"0", "00", "0000000", " 000 "}) {
        SCOPED_TRACE(zeri);
        s.t.dialogs().messages.clear();
        box(w, "codw")->setText(QString::fromLatin1(zeri));
        enter(w, "codw");
        EXPECT_EQ(w->righe(), 0);
        EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("Codice Ean non esiste"));
    }
    // Description search: typed text is a value, apostrophes and wildcards included.
    exec(QStringLiteral("UPDATE articolo SET desart = 'L''OLIO 100%' WHERE codart = 300"));
    box(w, "ricw")->setText(QStringLiteral("'OLIO 100%"));
    enter(w, "ricw");
    ASSERT_EQ(w->righe(), 1);
    EXPECT_EQ(w->cella(1, 3), QStringLiteral("300"));
    // The box keeps the typed text unchanged after the search. Clearing it and pressing Return
    // lists all three articles again.
    EXPECT_EQ(box(w, "ricw")->text(), QStringLiteral("'OLIO 100%"));
    box(w, "ricw")->clear();
    enter(w, "ricw");
    EXPECT_EQ(w->righe(), 3);
    // A click on the header of Prezzo sorts by price, descending first after "ASC ".
    exec(QStringLiteral("UPDATE articolo SET przart = 5 WHERE codart = 300"));
    enter(w, "ricw");
    // Price 5 makes article 300 the dearest. Header section 6 is the Prezzo column, and its click
    // switches "ASC " to DESC, so 300 comes first.
    w->findChild<QTableView*>(QStringLiteral("flex1"))->horizontalHeader()->sectionClicked(6);
    EXPECT_EQ(M().verso_ordine.str(), QStringLiteral("DESC"));
    EXPECT_EQ(w->cella(1, 3), QStringLiteral("300"));
    EXPECT_EQ(M().sql_ordina, QStringLiteral(" ORDER BY [przart] DESC"));
    // Only the list's ordering changes, and the article ordering stays by description.
    EXPECT_EQ(M().sql_ordina_art, QStringLiteral(" ORDER BY [desart]"));
}
