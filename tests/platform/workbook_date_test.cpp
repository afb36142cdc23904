#include "platform/workbook.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

// A date written into a cell carries a date format, so a spreadsheet program shows the date and not
// its serial number; numbers stay plain numbers.
TEST(WorkbookDates, ADateCellCarriesADateFormatInNewAndReopenedWorkbooks) {
    TestRoot t;
    const QString path = t.real(QStringLiteral("c:\\date.xlsx"));
    {
        auto book = workbook::Workbook::create();
        workbook::Sheet* s = book->sheet(0);
        ASSERT_TRUE(s->setValue(1, 1, QDate(2016, 7, 1)));
        ASSERT_TRUE(s->setValue(1, 2, 42552));
        ASSERT_TRUE(book->saveAs(path, workbook::Workbook::Format::Xlsx).isEmpty());
    }
    {
        auto book = workbook::Workbook::open(path);
        ASSERT_TRUE(book);
        workbook::Sheet* s = book->sheet(0);
        EXPECT_TRUE(s->isDate(1, 1));
        EXPECT_EQ(s->text(1, 1), QStringLiteral("01/07/2016"));
        EXPECT_DOUBLE_EQ(s->value(1, 1).toDouble(), 42552);
        EXPECT_FALSE(s->isDate(1, 2));
        // A second date in a workbook that already has the format reuses it.
        ASSERT_TRUE(s->setValue(2, 1, QDate(2026, 12, 12)));
        ASSERT_TRUE(book->save().isEmpty());
    }
    auto book = workbook::Workbook::open(path);
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->sheet(0)->isDate(1, 1));
    EXPECT_TRUE(book->sheet(0)->isDate(2, 1));
    EXPECT_EQ(book->sheet(0)->text(2, 1), QStringLiteral("12/12/2026"));
}
