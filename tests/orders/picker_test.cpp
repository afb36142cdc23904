#include "fixture.h"
#include "orders/forms/art06b.h"
#include "orders/forms/ord02.h"
#include "orders/picker.h"
#include "platform/forms/forms.h"
#include "support/layout.h"
#include "support/testenv.h"

#include <QHeaderView>
#include <QTreeWidget>

using namespace ordtest;

namespace {

struct Env : ordtest::DataFolder {
    Env() {
        article(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000100"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"), 6, 2.5);
        article(50, QStringLiteral("L'OLIO DI OLIVA"), QStringLiteral("0000000000123"), QStringLiteral("ALIMENTARI"), QStringLiteral("CONDIMENTI"),
                12, 4, 3.5, QStringLiteral("M"), QStringLiteral("OLEIFICIO SUD"));
        article(200, QStringLiteral("ACETO"), QStringLiteral("8000000000200"), QStringLiteral("BEVANDE"), QStringLiteral("DOLCI"), 6, 1);
        article(300, QStringLiteral("DETERSIVO"), QStringLiteral("8000000000300"), QStringLiteral("CASA"), QStringLiteral("PULIZIA"), 1, 9,
                0, QStringLiteral("D"));
    }
};

art06b* openPicker(int numero = 0) {
    M().numero_ord = numero;
    forms::unload(QStringLiteral("art06b"));
    settle();
    return forms::show<art06b>();
}

QStringList column(art06b* p, int col) {
    QStringList out;
    for (int r = 1; r <= p->righe(); ++r)
        out << p->cella(r, col);
    return out;
}

void enter(art06b* p, const char* name, const QString& text) {
    QLineEdit* b = box(p, name);
    b->setText(text);
    QTest::keyClick(b, Qt::Key_Return);
}

}  // namespace

TEST(PriceListPicker, OpensWithTitleOnOrderFiguresTreeAndGrid) {
    Env s;
    exec(QStringLiteral("INSERT INTO listini (codlis, dsclistino, note, datafine) VALUES ('01', 'LISTINO BASE', '01/12/2026', '31/12/2026')"));
    line(2025, 1, {.bns = 1, .articoli = 100, .quantita = 3});
    line(thisYear(), 4, {.bns = 1, .articoli = 100, .quantita = 5});
    line(thisYear(), 4, {.bns = 2, .articoli = 200, .quantita = 7});
    exec(QStringLiteral("UPDATE movimenti SET bflag3 = 1 WHERE articoli = 200"));
    exec(QStringLiteral("UPDATE articolo SET quantiuo = 9 WHERE codart = 300"));
    art06b* p = openPicker();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(),
              QStringLiteral("LISTINO BASE Magazzino Consultazione Listino valido  dal 01/12/2026 al 31/12/2026"));
    EXPECT_EQ(value(QStringLiteral("SELECT quantiuo FROM articolo WHERE codart = 100")).toDouble(), 5);  // last read, not 8
    EXPECT_EQ(value(QStringLiteral("SELECT quantiuo FROM articolo WHERE codart = 200")).toDouble(), 0);  // sent
    EXPECT_EQ(value(QStringLiteral("SELECT quantiuo FROM articolo WHERE codart = 300")).toDouble(), 0);
    // Articles of the management type, by description.
    EXPECT_EQ(column(p, 2), (QStringList{QStringLiteral("ACETO"), QStringLiteral("L'OLIO DI OLIVA"), QStringLiteral("ZUCCHERO")}));
    EXPECT_EQ(p->cella(3, 12), QStringLiteral("5"));
    EXPECT_TRUE(grid(p)->model()->data(grid(p)->model()->index(2, 11), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(grid(p)->model()->data(grid(p)->model()->index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    // Groups and subgroups: a group whose subgroup has the name of the one before still shows it.
    auto* tree = p->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("ALIMENTARI"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("BEVANDE"));
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("DOLCI"));
}

TEST(PriceListPicker, OnOrderFiguresFollowTheUnsentLinesOfTheYearAsked) {
    // Rebuilt again and again as the lines change: figures that stay are kept, those whose lines went go
    // back to 0, a line without an article stops nothing, an article never on order keeps an empty figure,
    // and with a year only that year's lines count.
    Env s;
    exec(QStringLiteral("UPDATE articolo SET quantiuo = 9 WHERE codart = 300"));
    line(2025, 1, {.bns = 1, .articoli = 100, .quantita = 3});
    line(thisYear(), 4, {.bns = 1, .articoli = 50, .quantita = 2});
    exec(QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, quantita, bflag3) VALUES (?, 4, 2, 1, 0)"), {thisYear()});
    const auto figures = [] {
        QStringList out;
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT codart, quantiuo FROM articolo ORDER BY codart"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + (q.value(1).isNull() ? QStringLiteral("-") : q.value(1).toString());
        return out;
    };
    struct Step {
        const char* change;  // SQL run before the rebuild
        int year;
        QStringList figures;
    };
    const QList<Step> steps = {
        {"", 0, {"50=2", "100=3", "200=-", "300=0"}},
        {"", 0, {"50=2", "100=3", "200=-", "300=0"}},
        {"UPDATE movimenti SET bflag3 = 1 WHERE articoli = 100", 0, {"50=2", "100=0", "200=-", "300=0"}},
        {"UPDATE movimenti SET quantita = 6 WHERE articoli = 50", 0, {"50=6", "100=0", "200=-", "300=0"}},
        {"UPDATE movimenti SET bflag3 = 0 WHERE articoli = 100", 2025, {"50=0", "100=3", "200=-", "300=0"}},
        {"", thisYear(), {"50=6", "100=0", "200=-", "300=0"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.change);
        if (*st.change)
            exec(QString::fromLatin1(st.change));
        QString error;
        ASSERT_TRUE(orders::picker::rebuildOnOrder(db(), &error, st.year)) << error.toStdString();
        EXPECT_EQ(figures(), st.figures);
    }
}

TEST(PriceListPicker, TitleWithoutAPriceList) {
    Env s;
    art06b* p = openPicker();
    // No validity to tell: the title does not end in a dangling "valido  dal ".
    EXPECT_EQ(p->windowTitle(), QStringLiteral(" Magazzino Consultazione Listino"));
}

// One way of writing each kind of value down the grid: prices with three decimals (a fourth only when
// the price has one), quantities whole or with their decimals, never the mix "8,504" beside "13,28".
TEST(PriceListPicker, PricesAndQuantitiesShowAsTheUserReadsThem) {
    Env s;
    exec(QStringLiteral("UPDATE articolo SET przart = 8.504, przoff = 0 WHERE codart = 200"));
    exec(QStringLiteral("UPDATE articolo SET przart = 13.28, przoff = 12.0055, Colli = 1.5 WHERE codart = 50"));
    exec(QStringLiteral("UPDATE articolo SET przart = 1234.5, Colli = 1200, imbart = 24 WHERE codart = 100"));
    art06b* p = openPicker();
    // ACETO, L'OLIO DI OLIVA, ZUCCHERO
    EXPECT_EQ(column(p, 8), (QStringList{QStringLiteral("8,504"), QStringLiteral("13,280"), QStringLiteral("1.234,500")}));
    EXPECT_EQ(column(p, 14), (QStringList{QStringLiteral("0,000"), QStringLiteral("12,0055"), QStringLiteral("0,000")}));
    EXPECT_EQ(column(p, 11), (QStringList{QString(), QStringLiteral("1,5"), QStringLiteral("1.200")}));
    EXPECT_EQ(column(p, 7), (QStringList{QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("24")}));
    const QModelIndex price = grid(p)->model()->index(0, 7);
    EXPECT_EQ(grid(p)->model()->data(price, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST(PriceListPicker, SearchesTreeAndPriceSort) {
    Env s;
    art06b* p = openPicker();
    enter(p, "codw", QStringLiteral("100"));
    EXPECT_EQ(column(p, 1), (QStringList{QStringLiteral("100"), QStringLiteral("200")}));
    // EAN typed as a number, zero-filled.
    enter(p, "gruw", QStringLiteral("123"));
    EXPECT_EQ(M().ean_lavoro.str(), QStringLiteral("0000000000123"));
    EXPECT_EQ(column(p, 1), QStringList{QStringLiteral("50")});
    // An EAN codean does not hold, and the EAN of no EAN, whatever codean keeps under it: the grid stays.
    exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('0000000000000', 100, '1')"));
    for (const char* ean : {"999", "0", "0000000000000"}) {
        SCOPED_TRACE(ean);
        s.t.dialogs().messages.clear();
        enter(p, "gruw", QString::fromLatin1(ean));
        EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Codice Ean non esiste !!!"));
        EXPECT_EQ(column(p, 1), QStringList{QStringLiteral("50")});
    }
    // A description with an apostrophe is a bound value: found, and the box is left as typed.
    enter(p, "ricw", QStringLiteral("l'olio"));
    EXPECT_EQ(column(p, 1), QStringList{QStringLiteral("50")});
    EXPECT_EQ(box(p, "ricw")->text(), QStringLiteral("l'olio"));
    enter(p, "ricw", QStringLiteral("l'olio"));
    EXPECT_EQ(column(p, 1), QStringList{QStringLiteral("50")});
    enter(p, "ricw", QStringLiteral("%"));
    EXPECT_EQ(p->righe(), 0);
    // An empty description: every article of every management type.
    enter(p, "ricw", QString());
    EXPECT_EQ(p->righe(), 4);
    // Supplier search, narrowed by the description box.
    box(p, "ricw")->setText(QStringLiteral("olio"));
    enter(p, "forw", QStringLiteral("oleificio"));
    EXPECT_EQ(column(p, 1), QStringList{QStringLiteral("50")});
    // A group of the tree filters on its whole name; a subgroup narrows it.
    auto* tree = p->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QTreeWidgetItem* food = tree->topLevelItem(0);
    emit tree->itemClicked(food, 0);
    EXPECT_EQ(box(p, "deslisw")->text(), QStringLiteral("ALIMENTARI"));
    EXPECT_TRUE(box(p, "ricw")->text().isEmpty());
    EXPECT_EQ(column(p, 1), (QStringList{QStringLiteral("50"), QStringLiteral("100")}));
    emit tree->itemClicked(food->child(1), 0);
    EXPECT_EQ(box(p, "Deslisw2")->text(), QStringLiteral("DOLCI"));
    EXPECT_EQ(column(p, 1), QStringList{QStringLiteral("100")});
    // Price sort keeps the filter; the first is descending.
    emit tree->itemClicked(food, 0);
    emit grid(p)->horizontalHeader()->sectionClicked(7);
    EXPECT_EQ(column(p, 8), (QStringList{QStringLiteral("4,000"), QStringLiteral("2,500")}));
    emit grid(p)->horizontalHeader()->sectionClicked(7);
    EXPECT_EQ(column(p, 8), (QStringList{QStringLiteral("2,500"), QStringLiteral("4,000")}));
    emit grid(p)->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(column(p, 8), (QStringList{QStringLiteral("2,500"), QStringLiteral("4,000")}));
}

TEST(PriceListPicker, ALongGroupNameIsFilteredWhole) {
    Env s;
    const QString longGroup = QStringLiteral("PRODOTTI PER LA CASA E IL GIARDINO");
    article(400, QStringLiteral("SCOPA"), QStringLiteral("8000000000400"), longGroup, QStringLiteral("ATTREZZI"));
    // Another group that shares the first 20 characters stays out.
    article(500, QStringLiteral("VASO"), QStringLiteral("8000000000500"), QStringLiteral("PRODOTTI PER LA CASA"), QStringLiteral("VARI"));
    art06b* p = openPicker();
    auto* tree = p->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == longGroup)
            node = tree->topLevelItem(i);
    ASSERT_NE(node, nullptr);
    emit tree->itemClicked(node, 0);
    EXPECT_EQ(box(p, "deslisw")->text(), longGroup);
    EXPECT_EQ(column(p, 1), QStringList{QStringLiteral("400")});
}

TEST(PriceListPicker, QuantityEntryStoresEachNumberTyped) {
    struct Case {
        const char* typed;
        QVariant stored;
        const char* cell;
    } cases[] = {{"12", 12.0, "12"}, {"0", 0.0, "0"}, {"1,5", 1.0, "1,5"},
                 // Stored as typed, a key at a time: the key that makes the text no quantity puts back what
                 // the article had when the entry began (here nothing) and is told.
                 {"abc", QVariant(), ""}, {"1e300", QVariant(), ""}, {"99999999999999999999", QVariant(), ""}};
    for (const Case& c : cases) {
        Env s;
        art06b* p = openPicker();
        // Typing before any quantity click in this window stores nothing.
        QTest::keyClicks(box(p, "quanw"), QStringLiteral("4"));
        EXPECT_TRUE(value(QStringLiteral("SELECT Colli FROM articolo WHERE Colli IS NOT NULL")).isNull());
        clickCell(p, 3, 11);  // ZUCCHERO, column Colli
        QTest::keyClicks(box(p, "quanw"), QString::fromLatin1(c.typed));
        const QVariant stored = value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100"));
        if (c.stored.isValid())
            EXPECT_DOUBLE_EQ(stored.toDouble(), c.stored.toDouble()) << c.typed;
        else
            EXPECT_TRUE(stored.isNull()) << c.typed;
        EXPECT_EQ(p->cella(3, 11), QString::fromLatin1(c.cell)) << c.typed;
        EXPECT_EQ(s.t.dialogs().messages.size(), c.stored.isValid() ? 0 : 1) << c.typed;
    }
    Env s;
    art06b* p = openPicker();
    clickCell(p, 3, 11);
    QTest::keyClicks(box(p, "quanw"), QStringLiteral("12"));
    box(p, "quanw")->clear();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Colli FROM articolo WHERE codart = 100")).toDouble(), 12);
    // Left with "Uscita", the quantity is still there at the next opening.
    click(p, "Cmdesc");
    settle();
    p = openPicker();
    EXPECT_EQ(p->cella(3, 11), QStringLiteral("12"));
}

TEST(PriceListPicker, ConfirmWritesANewOrderInTheCurrentYear) {
    Env s;
    header(thisYear(), 1);
    header(thisYear(), 2);
    header(thisYear(), 5);
    header(2019, 30);
    M().anno_ord = 2019;  // left there by an order opened before
    M().data_ord = QDateTime(QDate(2019, 5, 5), QTime(0, 0));
    art06b* p = openPicker(0);
    // No and nothing picked.
    s.t.dialogs().answers = {dialogs::Answer::No};
    click(p, "Command1");
    EXPECT_EQ(s.t.dialogs().messages.last().title, QStringLiteral("Conferma articoli "));
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(p, "Command1");
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Non è stata inserita  nessuna quantità !!!"));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art06b")));
    clickCell(p, 3, 11);
    QTest::keyClicks(box(p, "quanw"), QStringLiteral("3"));
    clickCell(p, 2, 11);
    QTest::keyClicks(box(p, "quanw"), QStringLiteral("2"));
    exec(QStringLiteral("UPDATE articolo SET Colli = 1 WHERE codart = 300"));  // picked in the article list
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(p, "Command1");
    settle();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art06b")));
    EXPECT_EQ(M().anno_ord, thisYear());
    EXPECT_EQ(M().numero_ord, 6);
    EXPECT_EQ(M().riga_ord, 3);
    EXPECT_EQ(M().data_ord.date(), QDate::currentDate());
    QSqlQuery h = database::select(db(), QStringLiteral("SELECT DataOr, fl3ts, codsede, dscsede, fl1ts FROM testa WHERE Anno = ? AND Numero = 6"),
                                   {thisYear()});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(h.value(1).toString(), QStringLiteral("I"));
    EXPECT_EQ(h.value(2).toInt(), 0);
    EXPECT_EQ(h.value(3).toString(), QStringLiteral(" "));
    EXPECT_TRUE(h.value(4).isNull());
    QSqlQuery l = database::select(db(), QStringLiteral("SELECT bns, articoli, quantita, colli, prezzo, totrig, unitam, eanrig "
                                                        "FROM movimenti WHERE bnumer = 6 ORDER BY bns"));
    // Description order: DETERSIVO, L'OLIO (offer price), ZUCCHERO.
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(1).toInt(), 300);
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(0).toInt(), 2);
    EXPECT_EQ(l.value(1).toInt(), 50);
    EXPECT_DOUBLE_EQ(l.value(3).toDouble(), 24);
    EXPECT_DOUBLE_EQ(l.value(4).toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(l.value(5).toDouble(), 84);
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(1).toInt(), 100);
    EXPECT_DOUBLE_EQ(l.value(2).toDouble(), 3);
    EXPECT_DOUBLE_EQ(l.value(3).toDouble(), 18);
    EXPECT_DOUBLE_EQ(l.value(4).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(l.value(5).toDouble(), 45);
    EXPECT_EQ(l.value(6).toString(), QStringLiteral("CT"));
    EXPECT_EQ(l.value(7).toString(), QStringLiteral("8000000000100"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE Colli IS NOT NULL")).toInt(), 0);
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine(), (orders::OrderKey{thisYear(), 6}));
    EXPECT_TRUE(ed->isEnabled());
    EXPECT_EQ(box(ed, "txtimp")->text(), QStringLiteral("138,00"));
}

TEST(PriceListPicker, ConfirmFromTheEditorAppendsToItsOrder) {
    Env s;
    header(thisYear(), 7);
    exec(QStringLiteral("UPDATE testa SET dsccliente = 'Intestazione' WHERE Numero = 7"));
    for (int n = 1; n <= 12; ++n)
        line(thisYear(), 7, {.bns = n, .articoli = 999});
    M().anno_ord = thisYear();
    M().numero_ord = 7;
    ord02* ed = forms::show<ord02>();
    click(ed, "Command1");  // Listino
    EXPECT_FALSE(ed->isEnabled());
    art06b* p = forms::find<art06b>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->destinazione(), (orders::OrderKey{thisYear(), 7}));
    M().numero_ord = 55;  // another window changes the current order meanwhile
    clickCell(p, 3, 11);
    QTest::keyClicks(box(p, "quanw"), QStringLiteral("1"));
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(p, "Command1");
    settle();
    EXPECT_EQ(value(QStringLiteral("SELECT MAX(bns) FROM movimenti WHERE bnumer = 7")).toInt(), 13);
    EXPECT_EQ(value(QStringLiteral("SELECT articoli FROM movimenti WHERE bnumer = 7 AND bns = 13")).toInt(), 100);
    EXPECT_EQ(value(QStringLiteral("SELECT dsccliente FROM testa WHERE Numero = 7")).toString(), QStringLiteral("Intestazione"));
    EXPECT_FALSE(value(QStringLiteral("SELECT 1 FROM testa WHERE Numero = 55")).isValid());
    ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->isEnabled());
    EXPECT_EQ(ed->ordine().numero, 7);
    EXPECT_EQ(ed->findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("Listino"));
}

TEST(PriceListPicker, BoxColoursAndTheArticleCard) {
    Env s;
    art06b* p = openPicker();
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    const QString lightYellow = QStringLiteral("rgb(255, 255, 192)");
    const QString yellow = QStringLiteral("rgb(255, 255, 0)");
    const QString pink = QStringLiteral("rgb(255, 192, 255)");
    EXPECT_TRUE(box(p, "codw")->styleSheet().contains(lightYellow));
    QTest::mouseClick(box(p, "forw"), Qt::LeftButton);
    EXPECT_TRUE(box(p, "forw")->styleSheet().contains(yellow));
    EXPECT_TRUE(box(p, "ricw")->styleSheet().contains(lightYellow));
    // Leaving the EAN box empties it and paints it pink; the code box goes back to rest, emptied.
    box(p, "gruw")->setFocus();
    box(p, "gruw")->setText(QStringLiteral("123"));
    box(p, "codw")->setFocus();
    EXPECT_TRUE(box(p, "gruw")->text().isEmpty());
    EXPECT_TRUE(box(p, "gruw")->styleSheet().contains(pink));
    box(p, "codw")->setText(QStringLiteral("9"));
    box(p, "ricw")->setFocus();
    EXPECT_TRUE(box(p, "codw")->text().isEmpty());
    EXPECT_TRUE(box(p, "codw")->styleSheet().contains(lightYellow));
    // A double click on the description opens the article card; on the unit it does nothing.
    clickCell(p, 1, 6, true);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("art03")));
    clickCell(p, 1, 2, true);
    if (forms::isRegistered(QStringLiteral("art03"))) {
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("art03")));
    }
}

// At its default size the picker shows its whole row: Colli, the column typed into, is in view, and
// nothing needs scrolling across, so the description is never scrolled away either.
TEST(PriceListPicker, AtItsDefaultSizeEveryColumnIsInView) {
    Env s;
    const QString longest = QStringLiteral("BISCOTTI FROLLINI AI CEREALI 1");  // the whole 30 characters
    exec(QStringLiteral("UPDATE articolo SET desart = ?, przart = 1234.5678, przoff = 1111.1111 WHERE codart = 100"), {longest});
    art06b* p = openPicker();
    QApplication::processEvents();
    EXPECT_TRUE(showsColumns(grid(p)));
    QHeaderView* h = grid(p)->horizontalHeader();
    EXPECT_GT(h->sectionSize(1), grid(p)->fontMetrics().horizontalAdvance(longest));
    EXPECT_GT(h->sectionSize(7), grid(p)->fontMetrics().horizontalAdvance(QStringLiteral("1.234,5678")));
}

// Every quantity box reads what is typed a key at a time by one rule.
TEST(TypedQuantity, ReadsAKeyAtATime) {
    using orders::picker::TypedQuantity;
    struct Case {
        const char* typed;
        TypedQuantity::State state;
        double value;
    } cases[] = {
        {"", TypedQuantity::Start, 0},         {",", TypedQuantity::Start, 0},
        {"12", TypedQuantity::Quantity, 12},   {" 3 ", TypedQuantity::Quantity, 3},
        {"1,5", TypedQuantity::Quantity, 1.5}, {"0.25", TypedQuantity::Quantity, 0.25},
        {"2,", TypedQuantity::Quantity, 2},    {"0", TypedQuantity::Quantity, 0},
        {"9999999", TypedQuantity::Quantity, 9999999},
        {"10000000", TypedQuantity::Refused, 0}, {"99999999999999999999", TypedQuantity::Refused, 0},
        {"1,2345", TypedQuantity::Refused, 0},   {"-2", TypedQuantity::Refused, 0},
        {"1e3", TypedQuantity::Refused, 0},      {"1.000.000", TypedQuantity::Refused, 0},
        {"abc", TypedQuantity::Refused, 0},
    };
    for (const Case& c : cases) {
        const TypedQuantity q = orders::picker::readQuantity(QString::fromLatin1(c.typed));
        EXPECT_EQ(q.state, c.state) << c.typed;
        EXPECT_DOUBLE_EQ(q.value, c.value) << c.typed;
        EXPECT_EQ(orders::picker::isQuantity(QString::fromLatin1(c.typed)), c.state == TypedQuantity::Quantity) << c.typed;
    }
}
