// The order editor's grid over orders longer than a page: it holds the whole order (or search) from the
// start, so the keys, the scroll bar and the searches reach any line, and what is edited or deleted
// shows at once wherever it is.
#include "fixture.h"
#include "orders/forms/ord02.h"
#include "platform/forms/forms.h"
#include "platform/forms/grid.h"
#include "support/testenv.h"

#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>

using ordtest::box;
using ordtest::clickCell;
using ordtest::db;
using ordtest::header;
using ordtest::line;
using ordtest::Line;
using ordtest::outlet;
using ordtest::settle;
using ordtest::openEditor;
using ordtest::thisYear;
using ordtest::value;

namespace {

using Env = ordtest::DataFolder;

// Lines 1..n of order `numero`, written in one go; make(i) gives each.
void lines(int numero, int n, const std::function<Line(int)>& make) {
    header(thisYear(), numero);
    database::Transaction tx(db());
    for (int i = 1; i <= n; ++i)
        line(thisYear(), numero, make(i));
    ASSERT_TRUE(tx.commit());
}

// True when grid row `row` (from 1) is in sight, whole.
bool inSight(QTableView* g, int row) {
    QApplication::processEvents();
    const int top = g->rowViewportPosition(row - 1);
    return top >= 0 && top + g->rowHeight(row - 1) <= g->viewport()->height();
}

// The line numbers the grid shows, row after row (column 13 is `bns`).
QStringList lineNumbers(ord02* ed) {
    QStringList out;
    for (int r = 1; r <= ed->righe(); ++r)
        out << ed->cella(r, 13);
    return out;
}

QTableView* flex1(ord02* ed) { return ordtest::grid(ed); }

grid::BlockModel* model(ord02* ed) { return qobject_cast<grid::BlockModel*>(flex1(ed)->model()); }

}  // namespace

TEST(OrderEditorGrid, CtrlEndPageDownAndTheScrollBarReachEveryLine) {
    Env s;
    // Numbered 2, 4 .. 600: a grid row is not a line number.
    lines(1, 300, [](int i) { return Line{.bns = 2 * i}; });
    ord02* ed = openEditor(1);
    QTableView* g = flex1(ed);
    ASSERT_EQ(ed->righe(), 300);

    clickCell(ed, 1, 4);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g->currentIndex().row() + 1, 300);
    EXPECT_TRUE(inSight(g, 300));
    EXPECT_EQ(ed->cella(300, 13), QStringLiteral("600"));
    QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g->currentIndex().row() + 1, 1);

    // Page Down moves a screenful, to a row that shows its own line.
    QTest::keyClick(g, Qt::Key_PageDown);
    const int paged = g->currentIndex().row() + 1;
    EXPECT_GT(paged, 5);
    EXPECT_EQ(ed->cella(paged, 13), QString::number(2 * paged));

    // The scroll bar pulled to its end shows the last line; to its middle, the middle of the order.
    QScrollBar* bar = g->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(inSight(g, 300));
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const int top = g->rowAt(0) + 1;
    EXPECT_GT(top, 100);
    EXPECT_LT(top, 200);
    EXPECT_EQ(g->model()->index(top - 1, 12).data().toString(), QString::number(2 * top));

    // Through the whole order, a few blocks of rows are held at a time.
    for (int v = 0; v <= bar->maximum(); v += 7) {
        bar->setValue(v);
        QApplication::processEvents();
    }
    EXPECT_LE(model(ed)->heldRows(), grid::BlockModel::kBlockRows * grid::BlockModel::kBlocksHeld);
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
}

// A search shows every line whose EAN (or description) sorts at or after the text, in that order (lines
// that sort alike in the order of their numbers), however many pages it makes.
TEST(OrderEditorGrid, SearchesShowEveryLineTheyFindInTheirOrder) {
    Env s;
    constexpr int kLines = 100;
    const auto ean = [](int i) { return QStringLiteral("80%1").arg(i * 37 % kLines, 11, 10, QLatin1Char('0')); };
    const auto descr = [](int i) { return QStringLiteral("ART %1").arg(i * 53 % 50, 2, 10, QLatin1Char('0')); };
    lines(1, kLines, [&](int i) { return Line{.bns = i, .ean = ean(i), .descr = descr(i)}; });
    ord02* ed = openEditor(1);

    struct Case {
        const char* box;
        const char* text;
    } cases[] = {{"codw", "8000000000050"}, {"codw", "8"}, {"codw", "9"}, {"ricw", "ART 25"}, {"ricw", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        const bool byEan = QByteArray(c.box) == "codw";
        std::vector<std::pair<QString, int>> found;
        for (int i = 1; i <= kLines; ++i) {
            const QString key = byEan ? ean(i) : descr(i);
            if (key >= QString::fromLatin1(c.text))
                found.emplace_back(key, i);
        }
        std::sort(found.begin(), found.end());
        QStringList expected;
        for (const auto& f : found)
            expected << QString::number(f.second);

        box(ed, "codw")->clear();
        box(ed, "ricw")->clear();
        box(ed, c.box)->setText(QString::fromLatin1(c.text));
        ASSERT_EQ(ed->righe(), expected.size());
        EXPECT_EQ(lineNumbers(ed), expected);
        if (expected.isEmpty())
            continue;
        clickCell(ed, 1, 4);
        QTest::keyClick(flex1(ed), Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(flex1(ed)->currentIndex().row() + 1, expected.size());
        EXPECT_EQ(ed->cella(int(expected.size()), 13), expected.last());
    }
    // Clearing the EAN box shows the whole order in line order.
    box(ed, "ricw")->clear();
    box(ed, "codw")->setText(QStringLiteral("8"));
    box(ed, "codw")->clear();
    ASSERT_EQ(ed->righe(), kLines);
    EXPECT_EQ(ed->cella(kLines, 13), QString::number(kLines));
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
}

// Rows edited, deleted or written by another window show at once, in every block of rows.
TEST(OrderEditorGrid, EditsDeletionsAndNewLinesShowAtOnceAnywhere) {
    Env s;
    lines(1, 100, [](int i) { return Line{.bns = i, .um = QStringLiteral("PZ"), .quantita = 2, .prezzo = 1.5}; });
    ord02* ed = openEditor(1);
    QTableView* g = flex1(ed);

    // The unit of the last line, reached with Ctrl+End.
    clickCell(ed, 1, 5);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    clickCell(ed, 100, 5, true);
    EXPECT_EQ(value(QStringLiteral("SELECT unitam FROM movimenti WHERE bns = 100")).toString(), QStringLiteral("BS"));
    EXPECT_EQ(ed->cella(100, 5), QStringLiteral("BS"));
    EXPECT_EQ(ed->cella(100, 9), QStringLiteral("18,00"));

    // Deleting line 40: the lines after it move up a row, in its block of rows and the next ones.
    clickCell(ed, 40, 4);
    QTest::keyClick(g, Qt::Key_Delete);
    ASSERT_EQ(ed->righe(), 99);
    EXPECT_FALSE(value(QStringLiteral("SELECT 1 FROM movimenti WHERE bns = 40")).isValid());
    for (const auto& [row, bns] : std::vector<std::pair<int, int>>{{1, 1}, {39, 39}, {40, 41}, {63, 64}, {64, 65}, {99, 100}})
        EXPECT_EQ(ed->cella(row, 13), QString::number(bns)) << row;
    EXPECT_EQ(ed->cella(99, 5), QStringLiteral("BS"));

    // A line another window writes shows with the next view of the order.
    line(thisYear(), 1, {.bns = 101});
    ed->vedo();
    ASSERT_EQ(ed->righe(), 100);
    clickCell(ed, 1, 4);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ed->cella(g->currentIndex().row() + 1, 13), QStringLiteral("101"));
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
}

// A line whose number the database holds as text (a file written by another program) sorts after the
// numbered ones; the grid still shows every line in the engine's order, up to that one.
TEST(OrderEditorGrid, ALineNumberHeldAsTextStillShowsInItsPlace) {
    Env s;
    // 32 numbered lines, a block of rows, and then the one numbered in text.
    lines(1, 33, [](int i) { return Line{.bns = i}; });
    ordtest::exec(QStringLiteral("UPDATE movimenti SET bns = 'x', descrizione = 'ULTIMA' WHERE bns = 5"));
    ord02* ed = openEditor(1);
    ASSERT_EQ(ed->righe(), 33);
    clickCell(ed, 1, 4);
    QTest::keyClick(flex1(ed), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ed->cella(33, 4), QStringLiteral("ULTIMA"));
    EXPECT_EQ(ed->cella(32, 13), QStringLiteral("33"));
    EXPECT_EQ(ed->cella(5, 13), QStringLiteral("6"));
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();
}
