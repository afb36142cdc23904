/*
 * Tests the ord04 form's range deletion against a seeded order folder. Env fills this year's
 * orders 1 to 12 and one order of last year. Each test opens a fresh form with open(), types a
 * year and a range into its boxes and clicks a button, then reads the tables back through
 * numbers() and lines(). Command2 either deletes the range or refuses with one information
 * message, and Command1 marks the lines. Every Env starts from the same data, so 11 headers and 26
 * lines are the baseline.
 */
#include "fixture.h"
#include "orders/forms/ord04.h"
#include "orders/rangedeletion.h"
#include "platform/forms/forms.h"
#include "support/testenv.h"

#include <QLabel>

using namespace ordtest;

namespace {

// Seeds 12 headers with two lines each (24 lines), last year's order 9 with one line, and a third
// line for order 11. That order's header is then removed, which leaves 11 headers and 26 lines.
struct Env : ordtest::DataFolder {
    Env() {
        for (int n = 1; n <= 12; ++n) {
            // Orders 9 and 10 get states other than "I", so the deletion test can show that the
            // state of an order in the range does not matter.
            header(thisYear(), n, n == 9 ? QStringLiteral("T") : n == 10 ? QStringLiteral("A") : QStringLiteral("I"));
            line(thisYear(), n, {.bns = 1});
            line(thisYear(), n, {.bns = 2});
        }
        // The same number in the previous year must survive a deletion of this year's range 9 to
        // 11.
        header(thisYear() - 1, 9);
        line(thisYear() - 1, 9, {.bns = 1});
        // Lines without a header, inside the range.
        line(thisYear(), 11, {.bns = 7});
        // Removing only the header leaves order 11 as orphan lines, which a deletion by range must
        // still reach.
        exec(QStringLiteral("DELETE FROM testa WHERE Anno = ? AND Numero = 11"), {thisYear()});
    }
};

// Lists the header numbers of one year in ascending order, so whole lists can be compared against
// the expected survivors.
QList<int> numbers(int year) {
    QList<int> out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT Numero FROM testa WHERE Anno = ? ORDER BY Numero"), {year});
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

// Counts the lines of one order by its year and number, whether or not a header exists.
int lines(int year, int numero) {
    return value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bannoc = ? AND bnumer = ?"), {year, numero}).toInt();
}

// Unloading first makes each call show a new form with its default values, not the one left in its
// finished state.
ord04* open() {
    forms::unload(QStringLiteral("ord04"));
    settle();
    return forms::show<ord04>();
}

}  // namespace

TEST(RangeDeletion, RefusalsChangeNothing) {
    Env s;
    ord04* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(box(w, "annow")->text(), QString::number(thisYear()));
    EXPECT_EQ(box(w, "num1w")->text(), QStringLiteral("0"));
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("Label4"))->isVisibleTo(w));
    struct Case {
        const char *first, *last;
        QString message;
    };
    // "abc" is refused with the first-number message, the same as "0", so non-numeric input is
    // handled like zero.
    const Case cases[] = {
        {"0", "0", orders::range::kFirstZero},
        {"5", "0", orders::range::kLastZero},
        {"10", "9", orders::range::kFirstAfterLast},
        {"abc", "3", orders::range::kFirstZero},
    };
    auto& msgs = s.t.dialogs().messages;
    for (const Case& c : cases) {
        msgs.clear();
        box(w, "num1w")->setText(QString::fromLatin1(c.first));
        box(w, "num2w")->setText(QString::fromLatin1(c.last));
        click(w, "Command2");
        ASSERT_EQ(msgs.size(), 1) << c.first;
        EXPECT_EQ(msgs[0].text, c.message);
        EXPECT_EQ(msgs[0].icon, dialogs::Icon::Information);
        EXPECT_EQ(box(w, "num1w")->text(), QString::fromLatin1(c.first));
    }
    // Nothing may be deleted by a refusal: the baseline of 11 headers and 26 lines must be intact.
    EXPECT_EQ(numbers(thisYear()).size(), 11);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), 26);
}

TEST(RangeDeletion, DeletesTheRangeOfTheYearWhateverTheState) {
    Env s;
    // A stale order year is set here so the test can show that a deletion sets it to the year
    // typed in annow.
    M().anno_ord = 1999;
    ord04* w = open();
    box(w, "num1w")->setText(QStringLiteral("9"));
    box(w, "num2w")->setText(QStringLiteral("11"));
    click(w, "Command2");
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty());
    EXPECT_EQ(numbers(thisYear()), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
    for (int n : {9, 10, 11})
        EXPECT_EQ(lines(thisYear(), n), 0) << n;
    EXPECT_EQ(lines(thisYear(), 8), 2);
    EXPECT_EQ(numbers(thisYear() - 1), QList<int>{9});
    EXPECT_EQ(lines(thisYear() - 1, 9), 1);
    EXPECT_EQ(M().anno_ord, thisYear());
    // After a deletion the form switches to its finished state: Label4 and Command1 are visible,
    // and the inputs and Command2 are hidden.
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("Label4"))->isVisibleTo(w));
    for (const char* name : {"annow", "num1w", "num2w"})
        EXPECT_FALSE(box(w, name)->isVisibleTo(w)) << name;
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("Command2"))->isVisibleTo(w));
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isVisibleTo(w));

    // One order, and a year with nothing in the range: the finished state, nothing else touched.
    w = open();
    box(w, "num1w")->setText(QStringLiteral("4"));
    box(w, "num2w")->setText(QStringLiteral("4"));
    click(w, "Command2");
    EXPECT_EQ(numbers(thisYear()), (QList<int>{1, 2, 3, 5, 6, 7, 8, 12}));
    EXPECT_EQ(lines(thisYear(), 4), 0);
    // In year 2001 the range 1 to 100 holds nothing. The form still reaches its finished state,
    // and this year's 8 headers stay.
    w = open();
    box(w, "annow")->setText(QStringLiteral("2001"));
    box(w, "num1w")->setText(QStringLiteral("1"));
    box(w, "num2w")->setText(QStringLiteral("100"));
    click(w, "Command2");
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("Label4"))->isVisibleTo(w));
    EXPECT_EQ(numbers(thisYear()).size(), 8);
}

TEST(RangeDeletion, SistemaOrdiniMarksEveryLineSentAndHidesItself) {
    Env s;
    ord04* w = open();
    click(w, "Command1");
    // Command1 sets bflag3 to 1 on all 26 lines of every order and year, leaving none at 0.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bflag3 = 0")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bflag3 = 1")).toInt(), 26);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isVisibleTo(w));
    // With movimenti emptied, the button must still hide itself when there is nothing to mark.
    exec(QStringLiteral("DELETE FROM movimenti"));
    w = open();
    click(w, "Command1");
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isVisibleTo(w));
}
