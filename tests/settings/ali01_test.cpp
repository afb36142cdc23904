/*
 * Tests the ali01 window, which lists and edits the eanconv table of conversion factors for one
 * supplier at a time in the DBGrid1 grid. Each test builds a fresh data folder with TestRoot and
 * seeds rows with addRow. It then opens the form with forms::show and drives the grid's model
 * directly, or through the view and key clicks. The radio buttons fo1, fo2 and f03 choose which
 * supplier's rows are listed. Edits reach the table only when the current row changes or the form
 * is unloaded, so tests move the current index or unload before reading the table back with
 * rows().
 */
#include "app/modulo1.h"
#include "platform/database.h"
#include "settings/eanconv.h"
#include "settings/forms/ali01.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Opens a connection on the data folder held in M().percorso_dati, so every helper reads the
// current test's database.
QSqlDatabase db() { return database::open(M().percorso_dati); }

// Values are bound as parameters, so codfor can be any QVariant. A failing ASSERT_TRUE in this
// void helper returns only from the helper: the calling test goes on with a recorded failure.
void addRow(const QVariant& codfor, const QString& ean, double factor, const QString& azione) {
    QString err;
    ASSERT_TRUE(database::exec(db(),
                               QStringLiteral("INSERT INTO eanconv (CodFor, Ean, fatconv, Azione, EanAlternativo) VALUES (?, ?, ?, ?, '')"),
                               {codfor, ean, factor, azione}, &err))
        << err.toStdString();
}

// Gives each stored row as CodFor|Ean|fatconv|Azione, ordered by Ean, so expectations do not
// depend on insertion order. A CodFor or fatconv never filled comes out as an empty field, as the
// third test expects.
QStringList rows() {
    QStringList out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT CodFor, Ean, fatconv, Azione FROM eanconv ORDER BY Ean"));
    while (q.next())
        out << QStringLiteral("%1|%2|%3|%4").arg(conv::str(q.value(0)), q.value(1).toString(), conv::str(q.value(2)), q.value(3).toString());
    return out;
}

// Horizontal header labels in column order, used to check which table columns the grid exposes and
// under what heading.
QStringList headers(QAbstractItemModel* m) {
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

// With only the new-row line in the model, the loop body never runs and the list is empty.
QStringList column(QAbstractItemModel* m, int c) {
    QStringList out;
    for (int r = 0; r + 1 < m->rowCount(); ++r)  // the last line is the new-row line
        out << conv::str(m->data(m->index(r, c)));
    return out;
}

}  // namespace

// fo1 is checked on opening, so only supplier 1's two rows show, sorted by Ean: 1000000000009
// before 8000000000002.
TEST(EanConversion, OpensOnSupplierOneThenShowsEveryFieldAfterAChoice) {
    TestRoot t;
    t.makeDataFolder();
    addRow(1, QStringLiteral("8000000000002"), 6, QStringLiteral("M"));
    addRow(1, QStringLiteral("1000000000009"), 2, QStringLiteral("D"));
    addRow(2, QStringLiteral("5000000000005"), 12, QStringLiteral("M"));
    // A past year is stored first, so the next expectation passes only if opening the form writes
    // the current year.
    M().anno_ord = 1999;
    ali01* w = forms::show<ali01>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tabella fattori moltiplicatori/divisori"));
    EXPECT_EQ(M().anno_ord, QDate::currentDate().year());
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("fo1"))->isChecked());
    auto* grid = w->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QAbstractItemModel* m = grid->model();
    // For supplier 1 the fatconv column carries the heading NXM.
    EXPECT_EQ(headers(m), (QStringList{"CodFor", "Ean", "NXM", "Azione", "EanAlternativo"}));
    EXPECT_EQ(column(m, 1), (QStringList{"1000000000009", "8000000000002"}));

    // Set back to the past year so the check after the fo2 click proves that changing supplier
    // also resets it.
    M().anno_ord = 1999;
    w->findChild<QRadioButton*>(QStringLiteral("fo2"))->click();
    EXPECT_EQ(M().anno_ord, QDate::currentDate().year());
    const QStringList all = database::columnNames(db(), QStringLiteral("eanconv"));
    // For supplier 2 the headings are exactly the table's column names, so fatconv shows under its
    // own name.
    EXPECT_EQ(headers(m), all);
    EXPECT_TRUE(headers(m).contains(QStringLiteral("fatconv"), Qt::CaseInsensitive));
    EXPECT_EQ(column(m, 1), (QStringList{"5000000000005"}));

    // No rows were seeded for supplier 3.
    w->findChild<QRadioButton*>(QStringLiteral("f03"))->click();
    EXPECT_EQ(m->rowCount(), 1);  // only the new-row line
}

TEST(EanConversion, RowsAreAddedChangedAndDeletedThroughTheGrid) {
    TestRoot t;
    t.makeDataFolder();
    addRow(1, QStringLiteral("8000000000002"), 6, QStringLiteral("M"));
    ali01* w = forms::show<ali01>();
    auto* grid = w->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QAbstractItemModel* m = grid->model();
    // The one stored row plus the new-row line.
    ASSERT_EQ(m->rowCount(), 2);

    // Change the factor of the stored row; it is written when the user moves to another row.
    ASSERT_TRUE(m->setData(m->index(0, 2), QStringLiteral("4")));
    // setData alone writes nothing: the table still holds factor 6.
    EXPECT_EQ(rows(), QStringList{"1|8000000000002|6|M"});
    // The edited row is made current first, so the next call is a change of row, which is what
    // writes the edit.
    grid->setCurrentIndex(m->index(0, 2));
    grid->setCurrentIndex(m->index(1, 0));
    EXPECT_EQ(rows(), QStringList{"1|8000000000002|4|M"});

    // Typing on the new-row line adds a row, again written on leaving it.
    ASSERT_TRUE(m->setData(m->index(1, 0), QStringLiteral("3")));
    ASSERT_TRUE(m->setData(m->index(1, 1), QStringLiteral("0000000000017")));
    ASSERT_TRUE(m->setData(m->index(1, 2), QStringLiteral("2,5")));
    ASSERT_TRUE(m->setData(m->index(1, 3), QStringLiteral("D")));
    // Filling the new-row line turns it into a data row and a fresh new-row line follows, taking
    // the count from 2 to 3.
    EXPECT_EQ(m->rowCount(), 3);
    grid->setCurrentIndex(m->index(0, 0));
    // Ordered by Ean, the new 0000000000017 row comes first; the typed 2,5 is kept as typed.
    EXPECT_EQ(rows(), (QStringList{"3|0000000000017|2,5|D", "1|8000000000002|4|M"}));
    // A row of another supplier stays in view until the list is read again.
    EXPECT_EQ(column(m, 1), (QStringList{"8000000000002", "0000000000017"}));
    w->findChild<QRadioButton*>(QStringLiteral("f03"))->click();
    EXPECT_EQ(column(m, 1), (QStringList{"0000000000017"}));

    // Deleting the selected rows deletes them from the table.
    grid->selectRow(0);
    QTest::keyClick(grid, Qt::Key_Delete);
    // After rereading, row 0 is the supplier 3 row, so only supplier 1's row is left in the table.
    EXPECT_EQ(rows(), QStringList{"1|8000000000002|4|M"});
    EXPECT_EQ(m->rowCount(), 1);
}

TEST(EanConversion, LettersInANumericFieldAreRefusedAndPendingEditsSurviveClosing) {
    TestRoot t;
    t.makeDataFolder();
    ali01* w = forms::show<ali01>();
    QAbstractItemModel* m = w->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
    // CodFor is numeric: letters make setData return false and raise exactly one critical message.
    EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("abc")));
    EXPECT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(rows().isEmpty());

    // A row left with CodFor empty is kept, under no supplier; the Azione text is free.
    ASSERT_TRUE(m->setData(m->index(0, 1), QStringLiteral("9")));
    // Text full of quotes and SQL keywords is stored character for character, so the table
    // survives to be read back.
    ASSERT_TRUE(m->setData(m->index(0, 3), QStringLiteral("X'); DROP TABLE eanconv; --")));
    // Unloading writes the pending row, the same as leaving it.
    forms::unload(QStringLiteral("ali01"));
    // CodFor and fatconv were never typed, so both fields are empty.
    EXPECT_EQ(rows(), QStringList{"|9||X'); DROP TABLE eanconv; --"});
}

TEST(EanConversion, PassingOverTheNewRowLineAddsNoRow) {
    TestRoot t;
    t.makeDataFolder();
    addRow(1, QStringLiteral("8000000000002"), 6, QStringLiteral("M"));
    ali01* w = forms::show<ali01>();
    // The window is shown so the view can open real editors when its current cell changes.
    w->show();
    auto* grid = w->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QAbstractItemModel* m = grid->model();
    grid->setFocus();
    // Moving onto a cell opens its editor; moving away commits the editor's (empty) text.
    grid->setCurrentIndex(m->index(1, 1));
    // Lets the view open the editor on the new-row line before the test moves away.
    QApplication::processEvents();
    grid->setCurrentIndex(m->index(0, 1));
    QApplication::processEvents();
    // The committed empty text does not turn the new-row line into a data row.
    EXPECT_EQ(m->rowCount(), 2);
    forms::unload(QStringLiteral("ali01"));
    EXPECT_EQ(rows(), QStringList{"1|8000000000002|6|M"});
    EXPECT_TRUE(t.dialogs().messages.isEmpty());
}

TEST(EanConversion, DeleteOnASelectedRowDeletesItEvenFromTheOpenEditor) {
    TestRoot t;
    t.makeDataFolder();
    addRow(1, QStringLiteral("8000000000002"), 6, QStringLiteral("M"));
    addRow(1, QStringLiteral("1000000000009"), 2, QStringLiteral("D"));
    ali01* w = forms::show<ali01>();
    w->activateWindow();
    auto* grid = w->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QAbstractItemModel* m = grid->model();
    grid->setFocus();
    // A row is selected before editing, so the Delete key has selected rows to act on.
    grid->selectRow(1);
    // Picking the row opens an editor on its supplier code; Delete reaches that editor.
    grid->edit(m->index(1, 0));
    // The cell editor is a line edit created inside the grid's viewport.
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(grid->selectionModel()->selectedRows().isEmpty());
    // Sent to the open editor, Delete removes the selected row instead of a character.
    QTest::keyClick(editor, Qt::Key_Delete);
    grid->setCurrentIndex(m->index(0, 1));
    forms::unload(QStringLiteral("ali01"));
    // Sorted by Ean, row 1 was 8000000000002, so only 1000000000009 remains.
    EXPECT_EQ(rows(), QStringList{"1|1000000000009|2|D"});
}

TEST(EanConversion, ASupplierCodeOutsideTheThreeOfferedIsRefused) {
    TestRoot t;
    t.makeDataFolder();
    addRow(2, QStringLiteral("8000000000002"), 6, QStringLiteral("M"));
    ali01* w = forms::show<ali01>();
    // Lists supplier 2, whose one seeded row is row 0.
    w->findChild<QRadioButton*>(QStringLiteral("fo2"))->click();
    QAbstractItemModel* m = w->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
    int refused = 0;
    // 4 is above the range, 0 is below it, and the empty string is no code at all.
    for (const QString& code : {QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("")}) {
        EXPECT_FALSE(m->setData(m->index(0, 0), code)) << code.toStdString();
        ++refused;
        // Counting after each try proves every refusal adds its own message.
        ASSERT_EQ(t.dialogs().messages.size(), size_t(refused));
        EXPECT_EQ(t.dialogs().messages.back().text, QStringLiteral("Il codice fornitore deve essere 1, 2 o 3"));
    }
    // 3 is accepted though the grid lists supplier 2; after unloading, the row is stored under 3.
    EXPECT_TRUE(m->setData(m->index(0, 0), QStringLiteral("3")));
    forms::unload(QStringLiteral("ali01"));
    EXPECT_EQ(rows(), QStringList{"3|8000000000002|6|M"});
}
