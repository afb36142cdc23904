#include "fixture.h"
#include "orders/forms/Ord03.h"
#include "orders/forms/ord02.h"
#include "orders/forms/ord04.h"
#include "orders/orderdocument.h"
#include "platform/forms/forms.h"
#include "platform/workbook.h"
#include "spreadsheets/ordiniexcel.h"
#include "support/layout.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

using namespace ordtest;

namespace {

ord02* openEditor(int anno, int numero) {
    M().anno_ord = anno;
    M().numero_ord = numero;
    M().data_ord = QDateTime(QDate::currentDate(), QTime(0, 0));
    forms::unload(QStringLiteral("ord02"));
    settle();
    return forms::show<ord02>();
}

using Env = ordtest::DataFolder;

// An order of two "PZ" lines at 1.00, shown in the editor, the quantity box acting on the first.
ord02* twoLinesWithTheQuantityBoxOnTheFirst() {
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 1, .um = QStringLiteral("PZ"), .prezzo = 1});
    line(thisYear(), 1, {.bns = 2, .um = QStringLiteral("PZ"), .prezzo = 1});
    ord02* ed = openEditor(thisYear(), 1);
    clickCell(ed, 1, 2);
    return ed;
}

// The rows the grid shows once scrolled to its end.
int rowsToTheEnd(ord02* ed) {
    QTableView* g = grid(ed);
    for (int held = -1; held != ed->righe();) {
        held = ed->righe();
        g->scrollToBottom();
        QApplication::processEvents();
    }
    return ed->righe();
}

// An order at the line limit, written as an import writes it, and the totals of its lines.
struct FullOrder {
    double imponibile = 0, imposta = 0, colli = 0;
};

FullOrder fullOrder(int anno, int numero) {
    header(anno, numero);
    FullOrder o;
    database::Transaction tx(db());
    orders::LineWriter w(db(), {anno, numero});
    for (int i = 1; i <= orders::kMaxLine; ++i) {
        orders::OrderLine l;
        l.articoli = i;
        l.eanrig = QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0'));
        l.descrizione = QStringLiteral("ARTICOLO %1").arg(i);
        l.unitam = QStringLiteral("PZ");
        l.imballo = 1;
        l.quantita = 1 + i % 3;
        l.colli = 1 + i % 3;
        l.prezzo = 2;
        l.iva = 22;
        l.totrig = 2.0 * (1 + i % 3);
        w.add(l);
        o.imponibile += 2.0 * (1 + i % 3);
        o.imposta += 2.0 * (1 + i % 3) * 22 / 100.0;
        o.colli += 1 + i % 3;
    }
    EXPECT_TRUE(tx.commit());
    return o;
}

}  // namespace

TEST(OrderList, NewOrderIsNumberedAfterTheYearsLastAndDroppedWhenLeftEmpty) {
    Env s;
    for (int n = 1; n <= 5; ++n)
        header(thisYear(), n, n == 5 ? QStringLiteral("A") : QStringLiteral("I"));
    header(thisYear() - 1, 40);
    // Another window left a stale year behind: the list still works on the current year.
    M().anno_ord = 2019;
    Ord03* list = forms::show<Ord03>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(box(list, "Text4")->text(), QStringLiteral("5"));
    EXPECT_EQ(grid(list)->model()->rowCount(), 4);  // "Da trasmettere" only
    click(list, "Command2");
    settle();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord03")));
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine(), (orders::OrderKey{thisYear(), 6}));
    EXPECT_EQ(box(ed, "numerw")->text(), QStringLiteral("6"));
    EXPECT_EQ(box(ed, "dataw")->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    QSqlQuery h = database::select(db(), QStringLiteral("SELECT fl3ts, fl1ts, codsede, DataOr FROM testa WHERE Anno = ? AND Numero = 6"),
                                   {thisYear()});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QStringLiteral("I"));
    EXPECT_EQ(h.value(1).toString(), QStringLiteral("1"));
    EXPECT_EQ(h.value(2).toInt(), 0);
    EXPECT_EQ(h.value(3).toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(box(ed, "txttot")->text().isEmpty());
    // "Uscita" on an order without lines drops its header and the list comes back on the same number.
    click(ed, "Command2");
    settle();
    EXPECT_FALSE(value(QStringLiteral("SELECT 1 FROM testa WHERE Anno = ? AND Numero = 6"), {thisYear()}).isValid());
    list = forms::find<Ord03>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(box(list, "Text4")->text(), QStringLiteral("5"));
}

TEST(OrderList, UscitaKeepsAnOrderWithLinesBeyondThePage) {
    Env s;
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 40});
    ord02* ed = openEditor(thisYear(), 1);
    click(ed, "Command2");
    settle();
    EXPECT_TRUE(value(QStringLiteral("SELECT 1 FROM testa WHERE Numero = 1")).isValid());
}

TEST(OrderList, NewTakesANumberCreatedSinceTheListOpened) {
    Env s;
    header(thisYear(), 1);
    Ord03* list = forms::show<Ord03>();
    header(thisYear(), 2);  // written by an import while the list was open
    click(list, "Command2");
    settle();
    EXPECT_EQ(M().numero_ord, 3);
}

TEST(OrderList, ChoosingOpeningAndReactivating) {
    Env s;
    header(thisYear(), 1, QStringLiteral("T"), QStringLiteral("2026-03-04"));
    header(thisYear(), 2, QStringLiteral("I"));
    Ord03* list = forms::show<Ord03>();
    // Nothing chosen yet.
    click(list, "Command4");
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("Attenzione!!! Devi prima selezionere un Ordine ..."));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
    // "Tutti", newest first; choosing the transmitted one enables the reactivation.
    list->findChild<QRadioButton*>(QStringLiteral("Option5"))->click();
    ASSERT_EQ(grid(list)->model()->rowCount(), 2);
    EXPECT_FALSE(list->findChild<QPushButton*>(QStringLiteral("Command5"))->isEnabled());
    clickCell(list, 2, 3);
    EXPECT_EQ(M().numero_ord, 1);
    EXPECT_EQ(M().data_sel.str(), QStringLiteral("04/03/2026"));
    click(list, "Command5");
    settle();
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("L'ordine è stato riattivato ..."));
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 1")).toString(), QStringLiteral("I"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord03")));
    // Opening a chosen row shows the editor on it, even when another window changed the current order.
    list = forms::show<Ord03>();
    clickCell(list, 1, 2);
    M().numero_ord = 77;
    click(list, "Command4");
    settle();
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine().numero, 2);
    // Opening the list closes the editor.
    forms::show<Ord03>();
    settle();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
}

// The list hands the view text, never raw numbers: the view's own display would show 1,74864E+06 and
// 35033,7 for what the header holds.
TEST(OrderList, AmountsShowAsMoneyAndNumbersWhole) {
    Env s;
    header(thisYear(), 1234, QStringLiteral("I"), QStringLiteral("2026-03-04"));
    exec(QStringLiteral("UPDATE testa SET Impon = 1748640, Iva = 198565, Totale = 35033.68"));
    Ord03* list = forms::show<Ord03>();
    ASSERT_EQ(grid(list)->model()->rowCount(), 1);
    QAbstractItemModel* m = grid(list)->model();
    const auto shown = [&](const char* column) {
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString().compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                return m->data(m->index(0, c)).toString();
        return QStringLiteral("<no column>");
    };
    EXPECT_EQ(shown("DataOrdine"), QStringLiteral("04/03/2026"));
    EXPECT_EQ(shown("Numero"), QStringLiteral("1234"));
    EXPECT_EQ(shown("Impon"), QStringLiteral("1.748.640,00"));
    EXPECT_EQ(shown("Iva"), QStringLiteral("198.565,00"));
    EXPECT_EQ(shown("Totale"), QStringLiteral("35.033,68"));
    // The amounts close the row; the window shows them without scrolling across.
    QApplication::processEvents();
    EXPECT_TRUE(showsColumns(grid(list)));
    // What the view paints is that text.
    const QModelIndex total = m->index(0, m->columnCount() - 1);
    EXPECT_EQ(grid(list)->itemDelegate()->metaObject()->className(), QByteArray("QStyledItemDelegate"));
    EXPECT_EQ(static_cast<QStyledItemDelegate*>(grid(list)->itemDelegate())->displayText(m->data(total), QLocale()),
              QStringLiteral("35.033,68"));
    // The choice still reads the number and the date.
    clickCell(list, 1, 2);
    EXPECT_EQ(M().numero_ord, 1234);
    EXPECT_EQ(M().data_sel.str(), QStringLiteral("04/03/2026"));
}

TEST(OrderEditor, TotalsFillTheBoxesAndTheHeader) {
    Env s;
    header(thisYear(), 3);
    line(thisYear(), 3, {.bns = 1, .quantita = 3, .iva = 4, .totrig = 10});
    line(thisYear(), 3, {.bns = 2, .quantita = 5, .iva = 22, .totrig = 20});
    ord02* ed = openEditor(thisYear(), 3);
    EXPECT_EQ(box(ed, "txtimp")->text(), QStringLiteral("30,00"));
    EXPECT_EQ(box(ed, "txttiva")->text(), QStringLiteral("4,80"));
    EXPECT_EQ(box(ed, "txttot")->text(), QStringLiteral("34,80"));
    EXPECT_EQ(box(ed, "totcow")->text(), QStringLiteral("8"));
    QSqlQuery h = database::select(db(), QStringLiteral("SELECT Impon, iva, Totale FROM testa WHERE Numero = 3"));
    ASSERT_TRUE(h.next());
    EXPECT_DOUBLE_EQ(h.value(0).toDouble(), 30);
    EXPECT_DOUBLE_EQ(h.value(1).toDouble(), 4.8);
    EXPECT_DOUBLE_EQ(h.value(2).toDouble(), 34.8);
    // The grid shows the line totals as money.
    EXPECT_EQ(ed->cella(1, 9), QStringLiteral("10,00"));
}

TEST(OrderEditor, ViewingAnOrderLeavesItsHeaderAlone) {
    Env s;
    header(thisYear(), 4, QStringLiteral("T"), {}, QStringLiteral("Nome di allora"));
    exec(QStringLiteral("UPDATE testa SET codlis = '05', Totale = 3, Impon = 3, iva = 0"));
    line(thisYear(), 4, {.bns = 1, .iva = 0, .totrig = 3});
    M().desc_cliente = QStringLiteral("Nome di oggi");
    ord02* ed = openEditor(thisYear(), 4);
    EXPECT_EQ(value(QStringLiteral("SELECT dsccliente FROM testa")).toString(), QStringLiteral("Nome di allora"));
    EXPECT_EQ(value(QStringLiteral("SELECT codlis FROM testa")).toString(), QStringLiteral("05"));
    // A transmitted order: four commands are disabled.
    for (const char* name : {"Command1", "Command5", "Command6", "Command7"})
        EXPECT_FALSE(ed->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(ed->findChild<QPushButton*>(QStringLiteral("Command4"))->isEnabled());
}

TEST(OrderEditor, QuantityBoxTotals) {
    struct Case {
        const char* um;
        const char* typed;
        double quantita, totrig, colli;
        const char* cella;  // the quantity cell afterwards: what the line holds
        const char* totale;
    } cases[] = {{"CT", "2", 2, 18, 12, "2", "18,00"},
                 {"PZ", "2", 2, 3, 2, "2", "3,00"},
                 {"BS", "2", 2, 3, 2, "2", "3,00"},
                 {"CT", "1,5", 1.5, 13.5, 9, "1,5", "13,50"},  // the decimal comma the grid itself shows
                 {"CT", "0.25", 0.25, 2.25, 1.5, "0,25", "2,25"},
                 {"CT", "0", 1, 99, 6, "1", "99,00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.um) + " " + c.typed);
        Env s;
        header(thisYear(), 1);
        line(thisYear(), 1, {.bns = 1, .um = QString::fromLatin1(c.um), .imballo = 6, .quantita = 1, .colli = 6, .prezzo = 1.5,
                             .totrig = 99});
        ord02* ed = openEditor(thisYear(), 1);
        clickCell(ed, 1, 2);
        QTest::keyClicks(box(ed, "quanw"), QString::fromLatin1(c.typed));
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT quantita, totrig, colli FROM movimenti"));
        ASSERT_TRUE(q.next());
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), c.quantita);
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), c.totrig);
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), c.colli) << "the pieces the total prices";
        EXPECT_EQ(ed->cella(1, 2), QString::fromLatin1(c.cella));
        EXPECT_EQ(ed->cella(1, 9), QString::fromLatin1(c.totale));
        EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
    }
}

// A text that is no quantity is refused at once with a message; a zero is refused when the entry ends
// (it may still become 0,5 while it is typed). Either way the line keeps its quantity, and the row and
// the box show it.
TEST(OrderEditor, AQuantityTheLineCannotTakeIsRefusedAndTheRowShowsWhatIsStored) {
    struct Case {
        const char* typed;
        bool atOnce;  // refused while typing, not only when the entry ends
    } cases[] = {{"abc", true}, {"4x", true}, {"-2", true}, {"2,5001", true}, {"1e999", true}, {"99999999999999999999", true}, {"10000000", true}, {"0", false}, {"0,", false}, {",", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Env s;
        header(thisYear(), 1);
        line(thisYear(), 1, {.bns = 1, .um = QStringLiteral("CT"), .imballo = 6, .quantita = 4, .prezzo = 1.5, .totrig = 36});
        ord02* ed = openEditor(thisYear(), 1);
        clickCell(ed, 1, 2);
        box(ed, "quanw")->setText(QString::fromLatin1(c.typed));  // pasted whole
        if (!c.atOnce) {
            EXPECT_TRUE(s.t.dialogs().messages.isEmpty());
            QTest::keyClick(box(ed, "quanw"), Qt::Key_Return);
        }
        ASSERT_EQ(s.t.dialogs().messages.size(), 1);
        EXPECT_EQ(s.t.dialogs().messages.first().icon, dialogs::Icon::Critical);
        EXPECT_TRUE(s.t.dialogs().lastText().startsWith(QStringLiteral("ATTENZIONE !!!! La quantità \"")))
            << s.t.dialogs().lastText().toStdString();
        EXPECT_EQ(box(ed, "quanw")->text(), QStringLiteral("4"));
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti")).toDouble(), 4);
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT totrig FROM movimenti")).toDouble(), 36);
        EXPECT_EQ(ed->cella(1, 2), QStringLiteral("4"));
        EXPECT_EQ(ed->cella(1, 9), QStringLiteral("36,00"));
    }
}

// The pieces follow the packages typed, and go back with them when the box refuses what follows.
TEST(OrderEditor, ARefusedQuantityPutsThePiecesBackWithThePackages) {
    Env s;
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 1, .um = QStringLiteral("CT"), .imballo = 6, .quantita = 4, .colli = 24, .prezzo = 1.5, .totrig = 36});
    ord02* ed = openEditor(thisYear(), 1);
    clickCell(ed, 1, 2);
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT colli FROM movimenti")).toDouble(), 30);
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("x"));
    ASSERT_EQ(s.t.dialogs().messages.size(), 1);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT colli FROM movimenti")).toDouble(), 24);
    EXPECT_EQ(ed->cella(1, 10), QStringLiteral("24"));
}

TEST(OrderEditor, TypingWritesEachKeystrokeAndArrowsMoveTheTargetRow) {
    Env s;
    ord02* ed = twoLinesWithTheQuantityBoxOnTheFirst();
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE bns = 1")).toDouble(), 12);
    QTest::keyClick(box(ed, "quanw"), Qt::Key_Down);
    EXPECT_TRUE(box(ed, "quanw")->text().isEmpty());
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE bns = 2")).toDouble(), 7);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT totrig FROM movimenti WHERE bns = 2")).toDouble(), 7);
    EXPECT_EQ(box(ed, "txtimp")->text(), QStringLiteral("19,00"));
}

TEST(OrderEditor, GridArrowsStopAtTheFirstAndLastLine) {
    Env s;
    ord02* ed = twoLinesWithTheQuantityBoxOnTheFirst();
    // Down twice stops on the last line; the quantity typed then goes to it.
    QTest::keyClick(grid(ed), Qt::Key_Down);
    QTest::keyClick(grid(ed), Qt::Key_Down);
    EXPECT_EQ(grid(ed)->currentIndex().row(), 1);
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE bns = 2")).toDouble(), 4);
    // Up twice stops on the first line.
    QTest::keyClick(grid(ed), Qt::Key_Up);
    QTest::keyClick(grid(ed), Qt::Key_Up);
    EXPECT_EQ(grid(ed)->currentIndex().row(), 0);
    box(ed, "quanw")->clear();
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE bns = 1")).toDouble(), 5);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT quantita FROM movimenti WHERE bns = 2")).toDouble(), 4);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
}

TEST(OrderEditor, UnitCycleTotals) {
    struct Case {
        const char* from;
        const char* to;
        double imballo, totrig, colli;
    } cases[] = {{"PZ", "BS", 6, 18, 12}, {"BS", "FR", 6, 18, 12}, {"PD", "CT", 6, 18, 12}, {"CT", "PZ", 6, 3, 2},
                 {"XX", "XX", 6, 18, 12}, {"PZ", "BS", 0, 99, 12}};
    for (const Case& c : cases) {
        Env s;
        header(thisYear(), 1);
        line(thisYear(), 1, {.bns = 1, .um = QString::fromLatin1(c.from), .imballo = c.imballo, .quantita = 2, .colli = 12,
                             .prezzo = 1.5, .totrig = 99});
        ord02* ed = openEditor(thisYear(), 1);
        clickCell(ed, 1, 5, true);
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT unitam, totrig, colli FROM movimenti"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(c.to)) << c.from;
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), c.totrig) << c.from;
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), c.colli) << "the pieces the total prices; without a pack, as they were";
        EXPECT_EQ(ed->cella(1, 5), QString::fromLatin1(c.to));
    }
}

// Whatever gestures rewrite a line, one after the other, it is left with the pieces its new total prices:
// the quantity where the gesture priced it per piece (the quantity box on every unit but CT, the unit cycle
// onto PZ), the quantity times the pack where it priced it per package, none with no pack; a unit cycled on
// a line with no pack leaves total and pieces as they were. So Importo = Pezzi x Prezzo, to the cent.
TEST(OrderEditor, EveryGestureLeavesALineThePiecesItsTotalPrices) {
    struct Case {
        const char* um;        // as written: 2 packages at 1.5, pieces and total as a writer gives them
        double imballo;
        const char* gestures;  // in turn: a digit, typed into the quantity box; "u", the unit cycled
        const char* umAfter;
        double quantita, colli, totrig;
    } cases[] = {
        {"PZ", 6, "3", "PZ", 3, 3, 4.5},
        {"CT", 6, "3", "CT", 3, 18, 27},
        {"BS", 6, "3", "BS", 3, 3, 4.5},
        {"PZ", 6, "u", "BS", 2, 12, 18},
        {"CT", 6, "u", "PZ", 2, 2, 3},
        {"BS", 6, "u", "FR", 2, 12, 18},
        {"PZ", 6, "3u", "BS", 3, 18, 27},
        {"CT", 6, "3u", "PZ", 3, 3, 4.5},
        {"BS", 6, "3u", "FR", 3, 18, 27},
        {"PZ", 6, "u3", "BS", 3, 3, 4.5},
        {"CT", 6, "u3", "PZ", 3, 3, 4.5},
        {"BS", 6, "u3", "FR", 3, 3, 4.5},
        {"CT", 6, "uuuuu", "CT", 2, 12, 18},
        {"PZ", 6, "u4uuu3", "CT", 3, 18, 27},
        {"PZ", 0, "3", "PZ", 3, 3, 4.5},
        {"CT", 0, "3", "CT", 3, 0, 0},
        {"PZ", 0, "u", "BS", 2, 2, 3},
        {"CT", 0, "u3", "PZ", 3, 3, 4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.um) + " pack " + std::to_string(int(c.imballo)) + " " + c.gestures);
        Env s;
        header(thisYear(), 1);
        const bool perPiece = QString::fromLatin1(c.um) == QLatin1String("PZ");
        const double colli = perPiece ? 2 : 2 * c.imballo;
        line(thisYear(), 1, {.bns = 1, .um = QString::fromLatin1(c.um), .imballo = c.imballo, .quantita = 2, .colli = colli,
                             .prezzo = 1.5, .totrig = colli * 1.5});
        ord02* ed = openEditor(thisYear(), 1);
        for (const char* g = c.gestures; *g; ++g) {
            if (*g == 'u') {
                clickCell(ed, 1, 5, true);
            } else {
                clickCell(ed, 1, 2);
                QTest::keyClicks(box(ed, "quanw"), QString(QLatin1Char(*g)));
            }
        }
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT unitam, quantita, colli, totrig, prezzo FROM movimenti"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(c.umAfter));
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), c.quantita);
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), c.colli);
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), c.totrig);
        EXPECT_NEAR(q.value(3).toDouble(), q.value(2).toDouble() * q.value(4).toDouble(), 0.005) << "Importo = Pezzi x Prezzo";
        EXPECT_EQ(ed->cella(1, 10), conv::display(QVariant(c.colli), conv::Figure::Quantity));
        EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
    }
}

// A piece line of the order workbook import holds its quantity in pieces; the same quantity typed again
// into the quantity box leaves it as many pieces, at the same total.
TEST(OrderEditor, AWorkbookPieceLineTypedAgainKeepsItsPieces) {
    Env s;
    article(123456789, QStringLiteral("BISCOTTI"), QStringLiteral("8000000000002"), QStringLiteral("DROGHERIA"), QString(), 4, 1.16);
    auto book = workbook::Workbook::create(QStringLiteral("RUSL"));
    ASSERT_TRUE(book->sheet(0)->setValue(1, 2, 123456789));
    ASSERT_TRUE(book->sheet(0)->setValue(1, 7, QStringLiteral("pz")));
    ASSERT_TRUE(book->sheet(0)->setValue(1, 14, 8));
    const QString file = QStringLiteral("C:\\sorvel\\listino.xlsx");
    QDir().mkpath(QFileInfo(s.t.real(file)).absolutePath());
    ASSERT_EQ(book->saveAs(s.t.real(file), workbook::Workbook::Format::Xlsx), QString());
    fogli::RichiestaOrdine r;
    r.tracciato = fogli::Tracciato::ListinoL3;
    r.file = file;
    const fogli::EsitoOrdine e = fogli::importoOrdine(db(), r);
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    const auto stored = [] {
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT unitam, quantita, colli, totrig FROM movimenti"));
        return q.next() ? QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString()).arg(q.value(1).toDouble()).arg(q.value(2).toDouble()).arg(q.value(3).toDouble())
                        : QString();
    };
    ASSERT_EQ(stored(), QStringLiteral("PZ 8 8 9.28"));

    ord02* ed = openEditor(e.ordine.anno, e.ordine.numero);
    clickCell(ed, 1, 2);
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("8"));
    EXPECT_EQ(stored(), QStringLiteral("PZ 8 8 9.28"));
    EXPECT_EQ(ed->cella(1, 10), QStringLiteral("8"));
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
}

TEST(OrderEditor, UnitChangeWhoseTotalCannotBeSavedLeavesTheLineAsItWas) {
    Env s;
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 1, .um = QStringLiteral("PZ"), .imballo = 6, .quantita = 2, .colli = 12, .prezzo = 1.5,
                         .totrig = 3});
    ASSERT_TRUE(database::exec(db(), QStringLiteral("CREATE TRIGGER no_totrig BEFORE UPDATE OF totrig ON movimenti "
                                                    "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END")));
    ord02* ed = openEditor(thisYear(), 1);
    clickCell(ed, 1, 5, true);
    auto& msgs = s.t.dialogs().messages;
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].icon, dialogs::Icon::Critical);
    // Unit and total go together or not at all: the line still reads as before, in the file and on screen.
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT unitam, totrig FROM movimenti"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("PZ"));
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 3);
    EXPECT_EQ(ed->cella(1, 5), QStringLiteral("PZ"));
}

TEST(OrderEditor, DeletingLinesRecomputesTotalsAndKeepsTheEditorOpen) {
    Env s;
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 1, .iva = 0, .totrig = 10});
    line(thisYear(), 1, {.bns = 2, .iva = 0, .totrig = 20});
    ord02* ed = openEditor(thisYear(), 1);
    clickCell(ed, 1, 4);
    QTest::keyClick(grid(ed), Qt::Key_Delete);
    EXPECT_EQ(ed->righe(), 1);
    EXPECT_EQ(box(ed, "txttot")->text(), QStringLiteral("20,00"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Totale FROM testa")).toDouble(), 20);
    clickCell(ed, 1, 4);
    QTest::keyClick(grid(ed), Qt::Key_Delete);
    settle();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
    EXPECT_EQ(ed->righe(), 0);
    EXPECT_TRUE(box(ed, "txttot")->text().isEmpty());
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Totale FROM testa")).toDouble(), 0);
    EXPECT_FALSE(value(QStringLiteral("SELECT 1 FROM movimenti")).isValid());
    // "Trasmetti Ordine" on the empty order hands 0, for the order shown, whatever is current meanwhile.
    M().totale_ord = Currency::fromDouble(5);
    M().numero_ord = 99;
    click(ed, "Command7");
    settle();
    EXPECT_EQ(M().totale_ord, Currency());
    EXPECT_EQ(M().numero_ord, 1);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
}

TEST(OrderEditor, PagingBy19FromTheFirstLineShown) {
    Env s;
    header(thisYear(), 1);
    for (int n = 1; n <= 45; ++n)
        line(thisYear(), 1, {.bns = n});
    ord02* ed = openEditor(thisYear(), 1);
    EXPECT_EQ(ed->cella(1, 13), QStringLiteral("1"));
    EXPECT_EQ(rowsToTheEnd(ed), 45);
    click(ed, "Command3");  // Avanti
    EXPECT_EQ(M().prima_riga, 19);
    EXPECT_EQ(ed->cella(1, 13), QStringLiteral("19"));
    click(ed, "Command3");
    click(ed, "Command3");  // 57: nothing there, one step back to 38
    EXPECT_EQ(M().prima_riga, 38);
    EXPECT_EQ(ed->cella(1, 13), QStringLiteral("38"));
    for (int i = 0; i < 3; ++i)
        click(ed, "Command8");  // Indietro down to 1
    EXPECT_EQ(M().prima_riga, 1);
    EXPECT_EQ(rowsToTheEnd(ed), 45);
}

// The grid holds the whole order at once and reads only the lines it shows: its end, its pages, totals,
// line numbers, searches, editing and deleting at the line limit, and the range deletion of such an order.
TEST(OrderEditor, AnOrderAtTheLineLimitIsWorkedOnWhole) {
    Env s;
    const FullOrder o = fullOrder(thisYear(), 1);
    ord02* ed = openEditor(thisYear(), 1);
    ASSERT_EQ(ed->righe(), orders::kMaxLine);
    for (int r : {1, 19})
        EXPECT_EQ(ed->cella(r, 13), QString::number(r));
    EXPECT_EQ(box(ed, "txtimp")->text(), orders::formatAmount(o.imponibile));
    EXPECT_EQ(box(ed, "txttiva")->text(), orders::formatAmount(o.imposta));
    EXPECT_EQ(box(ed, "txttot")->text(), orders::formatAmount(o.imponibile + o.imposta));
    EXPECT_EQ(box(ed, "totcow")->text(), orders::formatPackages(o.colli));

    // Moving down from the first page's last row brings the next one; Ctrl+End the order's last.
    clickCell(ed, 19, 1);
    QTest::keyClick(grid(ed), Qt::Key_Down);
    EXPECT_EQ(grid(ed)->currentIndex().row() + 1, 20);
    EXPECT_EQ(ed->cella(20, 13), QStringLiteral("20"));
    QTest::keyClick(grid(ed), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid(ed)->currentIndex().row() + 1, orders::kMaxLine);
    EXPECT_EQ(ed->cella(orders::kMaxLine, 13), QString::number(orders::kMaxLine));

    // The searches run through the whole order, to its last line in their order.
    QTest::keyClicks(box(ed, "ricw"), QStringLiteral("ARTICOLO 9"));
    ASSERT_EQ(ed->righe(), 1111);  // 9, 90..99, 900..999, 9000..9999
    EXPECT_EQ(ed->cella(1, 4), QStringLiteral("ARTICOLO 9"));
    EXPECT_EQ(ed->cella(ed->righe(), 4), QStringLiteral("ARTICOLO 9999"));
    box(ed, "ricw")->clear();
    QTest::keyClicks(box(ed, "codw"), QStringLiteral("8000000032760"));
    ASSERT_EQ(ed->righe(), 8);
    EXPECT_EQ(ed->cella(8, 13), QString::number(orders::kMaxLine));
    box(ed, "codw")->clear();
    ASSERT_EQ(ed->righe(), orders::kMaxLine);

    click(ed, "Command3");  // Avanti
    EXPECT_EQ(ed->cella(1, 13), QStringLiteral("19"));
    // The last page: 32756 to 32767, and nothing after it.
    M().prima_riga = 32756 - 19;
    click(ed, "Command3");
    EXPECT_EQ(M().prima_riga, 32756);
    ASSERT_EQ(rowsToTheEnd(ed), 12);
    EXPECT_EQ(ed->cella(1, 13), QStringLiteral("32756"));
    EXPECT_EQ(ed->cella(12, 13), QStringLiteral("32767"));

    // The last line's quantity: its total and the order's.
    clickCell(ed, 12, 2);
    QTest::keyClicks(box(ed, "quanw"), QStringLiteral("5"));  // 2 pieces at 2.00 become 5
    EXPECT_EQ(ed->cella(12, 2), QStringLiteral("5"));
    EXPECT_EQ(ed->cella(12, 9), QStringLiteral("10,00"));
    EXPECT_EQ(value(QStringLiteral("SELECT totrig FROM movimenti WHERE bns = 32767")).toDouble(), 10);
    EXPECT_EQ(box(ed, "txtimp")->text(), orders::formatAmount(o.imponibile + 6));
    EXPECT_EQ(box(ed, "totcow")->text(), orders::formatPackages(o.colli + 3));

    // Deleting the line before it: the others keep their numbers.
    clickCell(ed, 11, 1);
    QTest::keyClick(grid(ed), Qt::Key_Delete);
    ASSERT_EQ(ed->righe(), 11);
    EXPECT_EQ(ed->cella(10, 13), QStringLiteral("32765"));
    EXPECT_EQ(ed->cella(11, 13), QStringLiteral("32767"));
    EXPECT_FALSE(value(QStringLiteral("SELECT 1 FROM movimenti WHERE bns = 32766")).isValid());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), orders::kMaxLine - 1);
    EXPECT_EQ(box(ed, "txtimp")->text(), orders::formatAmount(o.imponibile + 6 - 2));
    click(ed, "Command8");  // Indietro
    EXPECT_EQ(ed->cella(1, 13), QStringLiteral("32737"));

    // The range deletion takes the whole order.
    ord04* range = forms::show<ord04>();
    ASSERT_NE(range, nullptr);
    box(range, "num1w")->setText(QStringLiteral("1"));
    box(range, "num2w")->setText(QStringLiteral("1"));
    click(range, "Command2");
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), 0);
    EXPECT_FALSE(value(QStringLiteral("SELECT 1 FROM testa")).isValid());
}

TEST(OrderEditor, SearchesAreBoundAndSortFromTheText) {
    Env s;
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 1, .ean = QStringLiteral("9000000000001"), .descr = QStringLiteral("ZUCCHERO")});
    line(thisYear(), 1, {.bns = 2, .ean = QStringLiteral("8000000000002"), .descr = QStringLiteral("L'OLIO")});
    line(thisYear(), 1, {.bns = 3, .ean = QStringLiteral("7000000000003"), .descr = QStringLiteral("ACETO")});
    ord02* ed = openEditor(thisYear(), 1);
    QTest::keyClicks(box(ed, "codw"), QStringLiteral("8"));
    ASSERT_EQ(ed->righe(), 2);
    EXPECT_EQ(ed->cella(1, 3), QStringLiteral("8000000000002"));
    EXPECT_EQ(ed->cella(2, 3), QStringLiteral("9000000000001"));
    box(ed, "codw")->clear();
    EXPECT_EQ(ed->righe(), 3);
    EXPECT_EQ(ed->cella(1, 13), QStringLiteral("1"));
    QTest::keyClicks(box(ed, "ricw"), QStringLiteral("l'o"));
    ASSERT_EQ(ed->righe(), 2);
    EXPECT_EQ(ed->cella(1, 4), QStringLiteral("L'OLIO"));
    // Each new query keeps the grid's columns named and its figures aligned as the first one did.
    const QAbstractItemModel* m = grid(ed)->model();
    EXPECT_EQ(m->columnCount(), 16);
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("CodiceEan"));
    EXPECT_EQ(m->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Totale"));
    EXPECT_EQ(m->index(0, 8).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(m->index(0, 3).data(Qt::TextAlignmentRole).isValid());
}

TEST(OrderEditor, CancellingMarksTheOrderAndKeepsItsLines) {
    Env s;
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 1});
    ord02* ed = openEditor(thisYear(), 1);
    s.t.dialogs().answers = {dialogs::Answer::No};
    click(ed, "Command6");
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa")).toString(), QStringLiteral("I"));
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(ed, "Command6");
    settle();
    EXPECT_EQ(value(QStringLiteral("SELECT fl3ts FROM testa")).toString(), QStringLiteral("A"));
    EXPECT_TRUE(value(QStringLiteral("SELECT 1 FROM movimenti")).isValid());
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord03")));
}

TEST(OrderEditor, SiteChoiceWritesTheHeaderAndTheMarkup) {
    Env s;
    exec(QStringLiteral("INSERT INTO sedi (codcliente, codsede, dscsede, ric) VALUES (1, 3, 'Magazzino Nord', 12)"));
    header(thisYear(), 1);
    ord02* ed = openEditor(thisYear(), 1);
    EXPECT_EQ(M().ricarico, 0);
    auto* combo = ed->findChild<QComboBox*>(QStringLiteral("DBCombo2"));
    ASSERT_EQ(combo->count(), 1);
    emit combo->activated(0);
    EXPECT_EQ(M().ricarico, 12);
    EXPECT_EQ(box(ed, "codsedw")->text(), QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("SELECT codsede FROM testa")).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT dscsede FROM testa")).toString().trimmed(), QStringLiteral("Magazzino Nord"));
}

TEST(OrderEditor, PriceListChecks) {
    Env s;
    header(thisYear(), 1);
    M().cod_listino = QStringLiteral("00");
    ord02* ed = openEditor(thisYear(), 1);
    // Loading puts "01" in place of a price list of 00.
    EXPECT_EQ(M().cod_listino.str(), QStringLiteral("01"));
    M().cod_listino = QStringLiteral("AB");
    click(ed, "Command1");
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!!! Non è stato selezionato il Listino ..."));
    click(ed, "Command5");
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!!! Non è stato selezionato il Cliente ..."));
    EXPECT_TRUE(ed->isEnabled());
}

// The customer's and the site's names show whole in their boxes (the 35 characters of the header's
// fields), the date box its date, and the grid its columns up to the line total.
TEST(OrderEditor, AtItsDefaultSizeTheNamesAndTheLineTotalsShowWhole) {
    Env s;
    const QString cliente = QStringLiteral("Bottega Né Però S.n.c. di Rossi & C");
    const QString sede = QStringLiteral("Magazzino Centrale Via dei Mille 12");
    header(thisYear(), 1, QStringLiteral("I"), {}, cliente);
    exec(QStringLiteral("UPDATE testa SET dscsede = ?, codsede = 3"), {sede});
    M().desc_cliente = cliente;
    line(thisYear(), 1, {.bns = 1, .descr = QStringLiteral("BISCOTTI FROLLINI AI CEREALI 1"), .totrig = 1748640.5});
    ord02* ed = openEditor(thisYear(), 1);
    QApplication::processEvents();
    EXPECT_TRUE(showsWhole(ed->findChild<QComboBox*>(QStringLiteral("DBCombo1")), cliente));
    EXPECT_TRUE(showsWhole(ed->findChild<QComboBox*>(QStringLiteral("DBCombo2")), sede));
    EXPECT_TRUE(showsWhole(box(ed, "dataw")));
    EXPECT_TRUE(showsColumns(grid(ed), 8));
    EXPECT_EQ(ed->cella(1, 9), QStringLiteral("1.748.640,50"));
    EXPECT_GT(grid(ed)->horizontalHeader()->sectionSize(8), grid(ed)->fontMetrics().horizontalAdvance(ed->cella(1, 9)));
}
