#include "platform/workbook.h"

#include "support/formatbook.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>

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

namespace {

// A number in a format: a built-in one by its number, or a code the workbook writes out.
struct Shown {
    const char* what;
    int builtin;
    const char16_t* code;
    double value;
    bool date;         // read as a date or a time
    const char* text;  // as the sheet shows it (UTF-8)
};

// Each case in a cell of its own row, column A, of an .xls and an .xlsx alike: the workbook and the row
// stream read each the same, a date or a number as the case says, and show it as the sheet does.
void expectShown(const QList<Shown>& cases)
{
    QTemporaryDir dir;
    QList<formatbook::Cell> cells;
    for (const Shown& c : cases)
        cells.append(formatbook::Cell{int(cells.size()) + 1, 1, c.value, c.builtin, c.code ? QString::fromUtf16(c.code) : QString()});
    for (const QString& name : {QStringLiteral("formati.xls"), QStringLiteral("formati.xlsx")}) {
        const QString path = dir.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(formatbook::bytes(name, QStringLiteral("Foglio1"), cells));
        f.close();
        QString error;
        const auto book = workbook::Workbook::open(path, &error);
        ASSERT_TRUE(book) << error.toStdString();
        const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
        ASSERT_TRUE(stream) << error.toStdString();
        for (int row = 1; row <= cases.size(); ++row) {
            const Shown& c = cases[row - 1];
            SCOPED_TRACE(name.toStdString() + ": " + c.what);
            QVariant value;
            QString text;
            bool date = false;
            ASSERT_TRUE(book->sheet(0)->cell(row, 1, &value, &text, &date));
            EXPECT_EQ(value, QVariant(c.value));
            EXPECT_EQ(date, c.date);
            EXPECT_EQ(text, QString::fromUtf8(c.text));
            ASSERT_TRUE(stream->seek(row));
            ASSERT_TRUE(stream->cell(1, &value, &text, &date));
            EXPECT_EQ(value, QVariant(c.value));
            EXPECT_EQ(date, c.date);
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
    }
}

}  // namespace

// A time gone by ([h], [mm], [ss]) is a time, shown in the hours, minutes or seconds it holds; a time of
// day shows the hours of its day, a minute the m beside an hour or a second, a fraction of a second its
// figures after a comma.
TEST(WorkbookDates, AnElapsedTimeIsATimeShownAsTheSheetShowsIt)
{
    expectShown({
        {"1.5 in [h]", -1, u"[h]", 1.5, true, "36"},
        {"1.5 in [mm]", -1, u"[mm]", 1.5, true, "2160"},
        {"0.5 in [ss]", -1, u"[ss]", 0.5, true, "43200"},
        {"1.5 in [h]\" ore\"", -1, u"[h]\" ore\"", 1.5, true, "36 ore"},
        {"1.5 in [h]:mm", -1, u"[h]:mm", 1.5, true, "36:00"},
        {"1.5 in [hh]:mm:ss, built-in 46", 46, nullptr, 1.5, true, "36:00:00"},
        {"1.5 in mm:ss", -1, u"mm:ss", 1.5, true, "00:00"},
        {"1.5 in mm:ss, built-in 45", 45, nullptr, 1.5, true, "00:00"},
        {"90.5 seconds in mm:ss.0, built-in 47", 47, nullptr, 1.5 + 90.5 / 86400, true, "01:30,5"},
        {"1.5 in h:mm, built-in 20", 20, nullptr, 1.5, true, "12:00"},
        {"1.5 in h:mm:ss, built-in 21", 21, nullptr, 1.5, true, "12:00:00"},
        {"1.75 in h:mm", -1, u"h:mm", 1.75, true, "18:00"},
        {"a quarter to seven in h:mm AM/PM, built-in 18", 18, nullptr, 45000.78125, true, "6:45 PM"},
        {"a day and a half in h:mm:ss AM/PM, built-in 19", 19, nullptr, 1.5, true, "12:00:00 PM"},
        {"half a second before midnight in dd/mm/yyyy hh:mm", -1, u"dd/mm/yyyy hh:mm", 45000 + 86399.5 / 86400, true,
         "16/03/2023 00:00"},
    });
}

// A date shows its day, month and year as an Italian system writes them: the months and weekdays by
// their Italian names. The built-in formats of an office program in Japanese, Chinese or Korean, which
// come with no code, are dates too, shown as the day and the time of day they hold.
TEST(WorkbookDates, ADateIsShownAsTheSheetShowsIt)
{
    const double agosto = 36008;  // 01/08/1998
    QList<Shown> cases = {
        {"01/08/1998 in d-mmm-yy, built-in 15", 15, nullptr, agosto, true, "1-ago-98"},
        {"01/08/1998 in d-mmm, built-in 16", 16, nullptr, agosto, true, "1-ago"},
        {"01/08/1998 in mmm-yy, built-in 17", 17, nullptr, agosto, true, "ago-98"},
        {"01/08/1998 in d-mmm-yy", -1, u"d-mmm-yy", agosto, true, "1-ago-98"},
        {"a day in the built-in date format 14", 14, nullptr, 45000.25, true, "15/03/2023"},
        {"a day and its time in the built-in format 22", 22, nullptr, 45000.5, true, "15/03/2023 12:00"},
        {"a day in capital letters", -1, u"DD/MM/YYYY", 45000, true, "15/03/2023"},
        {"a day by its names", -1, u"dddd d mmmm yyyy", 45000, true, "mercoledì 15 marzo 2023"},
        {"a day by its short names", -1, u"ddd dd mmm", 45000, true, "mer 15 mar"},
        {"the letter of a month", -1, u"mmmmm", agosto, true, "a"},
        {"a day in a locale's brackets", -1, u"[$-410]dd/mm/yyyy", 45000, true, "15/03/2023"},
        {"a time in a locale's brackets", -1, u"[$-F400]h:mm:ss", 45000.25, true, "6:00:00"},
    };
    for (const int id : {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 50, 51, 52, 53, 54, 55, 56, 57, 58})
        cases.append({"2002-07-01 in a built-in format of a language's own writing", id, nullptr, 37438, true, "01/07/2002"});
    cases.append({"a time in a built-in format of a language's own writing", 32, nullptr, 0.75, true, "18:00"});
    cases.append({"a day and time in a built-in format of a language's own writing", 55, nullptr, 37438.5, true, "01/07/2002 12:00"});
    expectShown(cases);
}

// Each letter of a date alone makes a date, in an .xls too, where the .xls library reads the number in
// such a format as a number. The letters of a colour in brackets and those of a section after the first
// make none.
TEST(WorkbookDates, EveryLetterOfADateMakesADateAndNoOtherLetterDoes)
{
    expectShown({
        {"yyyy", -1, u"yyyy", 45000.5, true, "2023"},
        {"yy", -1, u"yy", 45000.5, true, "23"},
        {"d", -1, u"d", 45000.5, true, "15"},
        {"dddd", -1, u"dddd", 45000.5, true, "mercoledì"},
        {"hh", -1, u"hh", 45000.5, true, "12"},
        {"mm", -1, u"mm", 45000.5, true, "03"},
        {"s", -1, u"s", 45000.5, true, "0"},
        {"12 in [Red]0", -1, u"[Red]0", 12, false, "12"},
        {"12 in [Magenta]0", -1, u"[Magenta]0", 12, false, "12"},
        {"12 in 0;-0 h", -1, u"0;-0 h", 12, false, "12"},
    });
}
