#include "fixture.h"
#include "orders/doppio.h"
#include "orders/forms/art09.h"
#include "orders/forms/ord02.h"
#include "orders/picker.h"
#include "platform/forms/forms.h"
#include "support/testenv.h"

#include <QTreeWidget>

using namespace ordtest;

namespace {

// The fixture shared by every picker test below. Each test builds its own Env, so every test
// starts from these rows.
struct Env : ordtest::DataFolder {
    Env() {
        // The description and note of this row make up the window title checked in the first test.
        exec(QStringLiteral("INSERT INTO listini (codlis, dsclistino, note) VALUES ('01', 'LISTINO BASE', '01/12/2026')"));
        // 100 has two EAN codes; 50 has an apostrophe in its name; 300 is a delivery article.
        article(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000100"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"), 6, 2.5);
        // This second EAN gives article 100 two grid rows. The four rows are 100 twice, 50 and
        // 200, because 300 is marked "D" and the view drops it.
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('8000000000101', 100, '1')"));
        article(50, QStringLiteral("L'OLIO DI OLIVA"), QStringLiteral("0000000000123"), QStringLiteral("ALIMENTARI"), QStringLiteral("CONDIMENTI"),
                12, 4, 3.5, QStringLiteral("M"), QStringLiteral("OLEIFICIO SUD"));
        article(200, QStringLiteral("ACETO"), QStringLiteral("8000000000200"), QStringLiteral("BEVANDE"), QStringLiteral("DOLCI"), 6, 1);
        article(300, QStringLiteral("DETERSIVO"), QStringLiteral("8000000000300"), QStringLiteral("CASA"), QStringLiteral("PULIZIA"), 1, 9,
                0, QStringLiteral("D"));
        header(thisYear(), 4);
        line(thisYear(), 4, {.bns = 1});
        line(thisYear(), 4, {.bns = 5});
        // The confirmation writes into whatever order M() names, so these two fields choose order
        // 4.
        M().anno_ord = thisYear();
        M().numero_ord = 4;
    }
};

// Rows and columns are 1-based, and column 1 holds the article code, so codes(w) lists the codes
// in display order.
QStringList codes(art09* w) {
    QStringList out;
    for (int r = 1; r <= w->righe(); ++r)
        out << w->cella(r, 1);
    return out;
}

// indexOf gives -1 for a code not shown, so rowOf returns 0 then. For article 100, which has two
// rows, it returns the first.
int rowOf(art09* w, const QString& codart) { return int(codes(w).indexOf(codart)) + 1; }

// Return runs the box's search. processEvents lets queued slots refill the grid before the test
// reads it.
void enter(QWidget* w, const char* name, const QString& text) {
    QLineEdit* b = box(w, name);
    b->setText(text);
    QTest::keyClick(b, Qt::Key_Return);
    QApplication::processEvents();
}

}  // namespace

TEST(PickerOverEanView, ConfirmWritesOneNumberedLinePerPickedArticle) {
    Env s;
    art09* w = forms::show<art09>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Consultazione Listino aggiornato al 01/12/2026 LISTINO BASE Magazzino")));
    EXPECT_EQ(w->righe(), 4);  // one row per article and EAN, warehouse articles only
    // The pick is stored at once in articolo.Colli and not only in the grid, as the query two
    // lines down checks.
    ASSERT_TRUE(w->scriviColli(rowOf(w, QStringLiteral("100")), QStringLiteral("3")));
    ASSERT_TRUE(w->scriviColli(rowOf(w, QStringLiteral("200")), QStringLiteral("2")));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100")).toDouble(), 3);

    // No keeps everything, but the grid's columns become the confirmation list.
    s.t.dialogs().answers = {dialogs::Answer::No};
    // With No nothing reaches movimenti, which still holds 2 lines, but sql_campi_art is already
    // set.
    click(w, "Command2");
    EXPECT_EQ(M().sql_campi_art, orders::doppio::confirmColumns());
    EXPECT_EQ(s.t.dialogs().messages[0].title, QStringLiteral("Conferma articoli"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), 2);

    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Command2");
    // settle lets the deferred close of art09 and the opening of ord02 run.
    settle();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art09")));
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT bns, articoli, quantita, colli, prezzo, totrig FROM movimenti "
                                                        "WHERE bannoc = ? AND bnumer = 4 AND bns > 5 ORDER BY bns"),
                                   {thisYear()});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 6);
    EXPECT_EQ(q.value(1).toInt(), 100);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 3);
    // Colli holds pieces: 3 packages × 6 per package = 18. The total is 18 × 2.5 = 45.
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 18);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 45);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    EXPECT_EQ(q.value(1).toInt(), 200);
    // Article 200 gives 2 packages × 6 = 12 pieces at 1.00, so the total is 12.
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 12);
    EXPECT_FALSE(q.next());
    // Every pick is cleared once it has been written.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE Colli IS NOT NULL")).toInt(), 0);
    // The editor was made for the refresh.
    EXPECT_NE(forms::find<ord02>(), nullptr);
}

// The packages typed into a cell are kept when the cell is left; a text that is no quantity (a barcode
// read into the cell, a sign, a fourth decimal) is told once and the article keeps what it had.
TEST(PickerOverEanView, ACellThatIsNoQuantityIsToldAndTheArticleKeepsItsPick) {
    Env s;
    // This stored pick of 3 must survive each refused text below.
    exec(QStringLiteral("UPDATE articolo SET Colli = 3 WHERE codart = 100"));
    art09* w = forms::show<art09>();
    const int r = rowOf(w, QStringLiteral("100"));
    ASSERT_GT(r, 0);
    // These are a barcode, a negative number and a fourth decimal. Each gives exactly one message
    // and leaves both the column and the cell at 3.
    for (const char* typed : {"8001234567890", "-2", "1,2345"}) {
        SCOPED_TRACE(typed);
        s.t.dialogs().messages.clear();
        EXPECT_FALSE(w->scriviColli(r, QString::fromLatin1(typed)));
        ASSERT_EQ(s.t.dialogs().messages.size(), 1);
        EXPECT_EQ(s.t.dialogs().lastText(), orders::picker::kQuantitaNonValida.arg(QString::fromLatin1(typed)));
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100")).toDouble(), 3);
        EXPECT_EQ(w->cella(r, 0), QStringLiteral("3"));
    }
}

TEST(PickerOverEanView, NoSelectionNoOrderAndAMissingHeader) {
    Env s;
    art09* w = forms::show<art09>();
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    // No pick is stored, so only the warning appears and the window stays open.
    click(w, "Command2");
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Non è stata fatta nessuna selezione !!!"));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art09")));
    EXPECT_EQ(w->righe(), 0);

    // No open order: nothing written, the picks stay.
    enter(w, "codw", QStringLiteral("0"));
    ASSERT_TRUE(w->scriviColli(1, QStringLiteral("2")));
    // Order number 0 counts as no open order. The pick remains stored and reaches order 9 below.
    M().numero_ord = 0;
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Command2");
    settle();
    EXPECT_TRUE(s.t.dialogs().lastText().startsWith(QStringLiteral("ATTENZIONE !!! i dati dell'ordine non possono")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE Colli > 0")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), 2);

    // An order without a header gets one in state "I".
    M().numero_ord = 9;
    // The window is shown again. The one pick left over from the refused confirmation is what gets
    // written now.
    w = forms::show<art09>();
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Command2");
    settle();
    QSqlQuery h = database::select(db(), QStringLiteral("SELECT fl3ts, codsede, dscsede, cliente FROM testa WHERE Anno = ? AND Numero = 9"),
                                   {thisYear()});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QStringLiteral("I"));
    EXPECT_EQ(h.value(1).toInt(), 0);
    // The new header holds site 0 and a single space as the site name, and the line gets number 1.
    EXPECT_EQ(h.value(2).toString(), QStringLiteral(" "));
    EXPECT_EQ(value(QStringLiteral("SELECT bns FROM movimenti WHERE bnumer = 9")).toInt(), 1);
}

TEST(PickerOverEanView, SearchesAndTheTree) {
    Env s;
    art09* w = forms::show<art09>();
    enter(w, "codw", QStringLiteral("100abc"));
    EXPECT_EQ(codes(w), (QStringList{QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("200")}));
    // The group code 0101 narrows the rows to article 100 alone.
    enter(w, "gruw", QStringLiteral("0101"));
    EXPECT_EQ(codes(w), QStringList{QStringLiteral("100")});
    // Zeros alone stand in every EAN here and name none of their articles: no row.
    for (const char* zeri : {"0", "000000000", " 00 "}) {
        SCOPED_TRACE(zeri);
        enter(w, "gruw", QString::fromLatin1(zeri));
        EXPECT_EQ(w->righe(), 0);
    }
    // The apostrophe in the search matches article 50, and the box keeps the text as typed.
    enter(w, "ricw", QStringLiteral("L'OLIO"));
    EXPECT_EQ(codes(w), QStringList{QStringLiteral("50")});
    EXPECT_EQ(box(w, "ricw")->text(), QStringLiteral("L'OLIO"));
    // The supplier search matches the "OLEIFICIO SUD" of article 50.
    enter(w, "forw", QStringLiteral("SUD"));
    EXPECT_EQ(codes(w), QStringList{QStringLiteral("50")});

    auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 2);  // ALIMENTARI, BEVANDE: no delivery group
    // A group click writes the group's name into deslisw and clears ricw. ALIMENTARI shows three
    // rows: 100 twice and 50.
    w->TreeView1_NodeClick(tree->topLevelItem(0));
    EXPECT_EQ(box(w, "deslisw")->text(), QStringLiteral("ALIMENTARI"));
    EXPECT_EQ(w->righe(), 3);
    EXPECT_TRUE(box(w, "ricw")->text().isEmpty());
    // A subgroup shows its name in every group.
    QTreeWidgetItem* dolci = nullptr;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        if (tree->topLevelItem(0)->child(i)->text(0) == QStringLiteral("DOLCI"))
            dolci = tree->topLevelItem(0)->child(i);
    ASSERT_NE(dolci, nullptr);
    // DOLCI matches article 200 as well, even though it sits under BEVANDE.
    w->TreeView1_NodeClick(dolci);
    EXPECT_EQ(box(w, "Deslisw2")->text(), QStringLiteral("DOLCI"));
    EXPECT_EQ(codes(w), (QStringList{QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("200")}));

    // A click on a row's selector opens the article card and the grid stays disabled.
    w->DBGrid1_MouseDown(1, false);
    EXPECT_EQ(M().articolo_scelto, 100);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art03")));
    w->DBGrid1_MouseDown(3, true);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art03")));
    EXPECT_FALSE(w->findChild<QTableView*>(QStringLiteral("DBGrid1"))->isEnabled());
}
