// Fixed-column and separated records: reading, checks, getters and the report of bad lines.
#include "import/batchreader.h"
#include "import/import.h"
#include "platform/codec.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace imports;

namespace {

// A price-list-like layout: code, description, pack, VAT, price with four implied decimals, EAN,
// first day of validity.
Layout priceLayout() {
    return Layout{
        {.name = "codice", .start = 1, .length = 9, .kind = Kind::Whole},
        {.name = "descrizione", .start = 10, .length = 30},
        {.name = "imballo", .start = 42, .length = 3, .kind = Kind::Number},
        {.name = "iva", .start = 45, .length = 2, .kind = Kind::Number},
        {.name = "prezzo", .start = 47, .length = 7, .kind = Kind::Decimal, .decimals = 4},
        {.name = "ean", .start = 54, .length = 13},
        {.name = "valido dal", .start = 67, .length = 10, .kind = Kind::Date, .dateForm = DateForm::Separated,
         .blankAllowed = true},
    }
        .width(256)
        .minLength(66);
}

QByteArray line(const QByteArray& code, const QByteArray& desc, const QByteArray& pack, const QByteArray& vat,
                const QByteArray& price, const QByteArray& ean, const QByteArray& date = QByteArray()) {
    QByteArray l = code.leftJustified(9, ' ', true) + desc.leftJustified(30, ' ', true) + "CT" +
                   pack.leftJustified(3, ' ', true) + vat.leftJustified(2, ' ', true) +
                   price.leftJustified(7, ' ', true) + ean.leftJustified(13, ' ', true);
    if (!date.isEmpty())
        l += date;
    return l;
}

}  // namespace

TEST(Records, GoodAndBadLinesGiveValuesAndAReport) {
    // CR LF lines, a LF line, a blank line, a non-numeric price, a short line, a bad date, a Windows-1252
    // character, a closing Ctrl-Z.
    QByteArray data;
    data += line("000001234", "CAFF\xC8 MOKA", "  6", "4 ", "0125000", "8001234567890", "01/12/2026") + "\r\n";
    data += line("000000042", "ZUCCHERO", "12", "10", "0000000", "8001234567883") + "\r\n";
    data += "   \r\n";
    data += line("000000043", "SALE", "1", "4", "12A4500", "8001234567876") + "\r\n";
    data += "000000044SHORT\n";
    data += line("000000045", "OLIO", "6", "22", "0099900", "8001234567869", "31/02/2026") + "\r\n";
    data += line("CODICE   ", "INTESTAZIONE", "", "", "", "") + "\r\n";
    data += "\x1A";

    ImportReport report;
    const Layout layout = priceLayout();
    RecordReader reader(layout, &report);
    reader.setData(data, QStringLiteral("lisrusel.txt"));
    EXPECT_EQ(reader.lineCount(), 7);

    const Col code = layout.col("codice");
    const Col price = layout.col("prezzo");
    QList<int> lines;
    QList<qint64> codes;
    QList<qint64> prices;
    Record r;
    while (reader.nextValid(r)) {
        lines << r.line();
        codes << r.whole(code).value;
        prices << r.decimal(price).value.raw();
        if (r.line() == 1) {
            EXPECT_EQ(r.text("descrizione"), QStringLiteral("CAFFÈ MOKA").leftJustified(30));
            EXPECT_EQ(r.trimmed("descrizione"), QStringLiteral("CAFFÈ MOKA"));
            EXPECT_EQ(r.number("imballo").value, 6);
            EXPECT_EQ(r.number("iva").value, 4);
            EXPECT_EQ(r.date("valido dal").value, QDate(2026, 12, 1));
            // Past the end of the line, a fixed-width record reads blanks.
            EXPECT_EQ(r.raw().size(), 256);
        }
    }
    EXPECT_EQ(lines, (QList<int>{1, 2}));
    EXPECT_EQ(codes, (QList<qint64>{1234, 42}));
    EXPECT_EQ(prices, (QList<qint64>{125000, 0}));  // 12.5 and 0

    EXPECT_EQ(report.linesRead, 7);
    EXPECT_EQ(report.blankLines, 1);
    EXPECT_EQ(report.skipped, 4);
    ASSERT_EQ(report.rejections.size(), 4);
    EXPECT_EQ(report.rejectionMessages(),
              (QStringList{
                  QStringLiteral("lisrusel.txt, riga 4, campo prezzo: \"12A4500\" non è un numero"),
                  QStringLiteral("lisrusel.txt, riga 5, campo descrizione: riga troppo corta (14 caratteri, ne "
                                 "servono almeno 66)"),
                  QStringLiteral("lisrusel.txt, riga 6, campo valido dal: \"31/02/2026\" non è una data valida"),
                  QStringLiteral("lisrusel.txt, riga 7, campo codice: \"CODICE\" non è un numero intero"),
              }));
    EXPECT_EQ(report.rejections.at(0).text.left(9), QStringLiteral("000000043"));
    EXPECT_FALSE(report.fullSuccess());
    EXPECT_EQ(report.status(), QStringLiteral("Importazione terminata con 4 righe scartate"));
    EXPECT_EQ(report.text(2).split(QLatin1Char('\n')),
              (QStringList{report.status(), QStringLiteral("Righe lette: 7; righe scritte: 0; righe scartate: 4"),
                           report.rejections.at(0).message(), report.rejections.at(1).message(),
                           QStringLiteral("... e altre 2 righe scartate")}));
}

TEST(Records, LineEndsCtrlZAndShortFields) {
    struct Case {
        const char* name;
        QByteArray data;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"crlf", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"lf", "ab\ncd", {"ab", "cd"}},
        {"cr", "ab\rcd\r", {"ab", "cd"}},
        {"ctrl-z after the last line end", "ab\r\ncd\r\n\x1A", {"ab", "cd"}},
        {"ctrl-z then a line end", "ab\r\n\x1A\r\n", {"ab"}},
        {"ctrl-z ending the last line", "ab\r\ncd\x1A", {"ab", "cd"}},
        {"blank lines between", "ab\r\n\r\n  \r\ncd\r\n", {"ab", "cd"}},
        {"empty file", "", {}},
    };
    const Layout layout{{.name = "all", .start = 1, .length = 10}};
    for (const Case& c : cases) {
        RecordReader reader(layout);
        reader.setData(c.data, QStringLiteral("t.txt"));
        QStringList got;
        Record r;
        while (reader.next(r))
            got << r.view().toString();
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

TEST(Records, FieldsPastTheEndOfTheLine) {
    // Without a width a field is cut at the end of the line (empty past it); with one it reads blanks.
    const Layout cut{{.name = "a", .start = 1, .length = 4},
                     {.name = "b", .start = 5, .length = 4},
                     {.name = "c", .start = 9, .length = 4}};
    const Layout filled = Layout(cut).width(16);
    for (const Layout* l : {&cut, &filled}) {
        RecordReader reader(*l);
        reader.setData("abcdef\r\nabcdefghijklmnopqrstuvwxyz\r\n", QStringLiteral("t.txt"));
        Record r;
        ASSERT_TRUE(reader.next(r));
        EXPECT_EQ(r.text("a"), QStringLiteral("abcd"));
        EXPECT_EQ(r.text("b"), l == &cut ? QStringLiteral("ef") : QStringLiteral("ef  "));
        EXPECT_EQ(r.text("c"), l == &cut ? QString() : QStringLiteral("    "));
        ASSERT_TRUE(reader.next(r));
        EXPECT_EQ(r.view().size(), l == &cut ? 26 : 16);
        EXPECT_EQ(r.text("c"), QStringLiteral("ijkl"));
    }
}

TEST(Records, GettersSayWhatIsWrong) {
    struct Case {
        QByteArray text;
        Kind kind;
        int decimals;
        bool ok;
        double value;
    };
    const QList<Case> cases = {
        {"  42  ", Kind::Whole, 0, true, 42},
        {"-0042", Kind::Whole, 0, true, -42},
        {"4 2", Kind::Whole, 0, false, 42},  // the lenient value skips the blank
        {"12abc", Kind::Whole, 0, false, 12},
        {"      ", Kind::Whole, 0, false, 0},  // blank, not allowed here
        {"0125000", Kind::Decimal, 4, true, 12.5},
        {"000126000", Kind::Decimal, 3, true, 126},
        {"012600", Kind::Decimal, 2, true, 126},
        {"1.5", Kind::Decimal, 4, false, 0.0002},  // 1.5 ten-thousandths, rounded to four decimals
        {"  6", Kind::Number, 0, true, 6},
        {"4 ", Kind::Number, 0, true, 4},
        {"2.5", Kind::Number, 0, true, 2.5},
        {"3x", Kind::Number, 0, false, 3},
        {"   ", Kind::Number, 0, true, 0},  // the lenient rule: blanks are 0
    };
    for (const Case& c : cases) {
        const Layout layout =
            Layout{{.name = "f", .start = 1, .length = 9, .kind = c.kind, .decimals = c.decimals}}.keepBlankLines();
        RecordReader reader(layout);
        reader.setData(c.text, QStringLiteral("t.txt"));
        Record r;
        ASSERT_TRUE(reader.next(r)) << c.text.constData();
        double value = 0;
        bool ok = false;
        switch (c.kind) {
        case Kind::Whole: {
            const auto g = r.whole("f");
            value = double(g.value);
            ok = g.ok();
            break;
        }
        case Kind::Decimal: {
            const auto g = r.decimal("f");
            value = g.value.toDouble();
            ok = g.ok();
            break;
        }
        default: {
            const auto g = r.number("f");
            value = g.value;
            ok = g.ok();
            break;
        }
        }
        EXPECT_EQ(ok, c.ok) << c.text.constData();
        EXPECT_DOUBLE_EQ(value, c.value) << c.text.constData();
        EXPECT_EQ(bool(r.check()), !c.ok) << c.text.constData();
    }
}

TEST(Records, ALineKeptAsBytesReadsAsItsDecodedText) {
    // A fixed-column line is read from its bytes, a separated one from its decoded text: the same field
    // gives the same value and the same reason either way, Windows-1252 characters (0x80-0x9F among them)
    // included, and a rejected line shows as the file holds it.
    const QList<QByteArray> fields = {"  42  ", "-0042", "4 2", "12\x80", "\x80" "12", "0125000", "1.5", "2.5", "   ",
                                      "CAFF\xC8", "\x93X\x94", "12/12/26", "31/02/2026", "121226", "\x9F"};
    const QList<Kind> kinds = {Kind::Text, Kind::Whole, Kind::Decimal, Kind::Number, Kind::Date};
    for (const Kind kind : kinds) {
        for (const QByteArray& f : fields) {
            SCOPED_TRACE(f.toHex().constData());
            const Field field{.name = "f", .start = 1, .length = 10, .kind = kind, .decimals = 4};
            Field positional = field;
            positional.length = 0;
            const Layout fixed = Layout{field}.width(10).keepBlankLines();
            const Layout separated = Layout{positional}.separatedBy(QLatin1Char(';')).keepBlankLines();
            ImportReport fixedReport, separatedReport;
            RecordReader a(fixed, &fixedReport), b(separated, &separatedReport);
            a.setData(f + "\r\n", QStringLiteral("t.txt"));
            b.setData(f + "\r\n", QStringLiteral("t.txt"));
            Record x, y;
            ASSERT_TRUE(a.next(x));
            ASSERT_TRUE(b.next(y));
            const Col c = fixed.col("f");
            EXPECT_EQ(x.text(c).trimmed(), y.text(c).trimmed());
            EXPECT_EQ(x.trimmed(c), y.trimmed(c));
            EXPECT_EQ(x.fieldView(c).toString(), y.fieldView(c).toString());
            EXPECT_EQ(x.view().toString(), codec::decode(f));
            EXPECT_EQ(x.whole(c).value, y.whole(c).value);
            EXPECT_EQ(x.whole(c).problem, y.whole(c).problem);
            EXPECT_EQ(x.decimal(c).value, y.decimal(c).value);
            EXPECT_EQ(x.decimal(c).problem, y.decimal(c).problem);
            EXPECT_EQ(x.number(c).value, y.number(c).value);
            EXPECT_EQ(x.number(c).problem, y.number(c).problem);
            EXPECT_EQ(x.date(c).value, y.date(c).value);
            EXPECT_EQ(x.date(c).problem, y.date(c).problem);
            EXPECT_EQ(x.isBlank(), y.isBlank());
            // The rejections the two readers report are the same, text and reason.
            a.rewind();
            b.rewind();
            a.setData(f + "\r\n", QStringLiteral("t.txt"));
            b.setData(f + "\r\n", QStringLiteral("t.txt"));
            while (a.nextValid(x)) {
            }
            while (b.nextValid(y)) {
            }
            EXPECT_EQ(fixedReport.rejectionMessages(), separatedReport.rejectionMessages());
            ASSERT_EQ(fixedReport.rejections.size(), separatedReport.rejections.size());
            for (qsizetype i = 0; i < fixedReport.rejections.size(); ++i)
                EXPECT_EQ(fixedReport.rejections[i].text, separatedReport.rejections[i].text);
        }
    }
    EXPECT_EQ(codec::decode("\x80\x9F\xA0\xFF"), QStringLiteral("€Ÿ\u00A0ÿ"));
}

// A field's text is its bytes decoded as Windows-1252 whatever its length and wherever a character of
// 0x80-0x9F stands in it (the bytes of 0xA0-0xFF, and the others, are Latin-1).
TEST(Records, AFieldsTextIsItsBytesAsWindows1252) {
    const QByteArray fondo = QByteArray("A\x7F\xA0z\xC8 9\xFF\xE0\x60\xBF").repeated(3);
    for (int lunghezza = 1; lunghezza <= 24; ++lunghezza) {
        for (int dove = -1; dove < lunghezza; ++dove) {
            for (const char speciale : {'\x80', '\x8A', '\x9F'}) {
                QByteArray campo = fondo.left(lunghezza);
                if (dove >= 0)
                    campo[dove] = speciale;
                SCOPED_TRACE(campo.toHex().constData());
                const Layout layout = Layout{{.name = "f", .start = 2, .length = lunghezza}}.width(lunghezza + 2);
                RecordReader lettore(layout);
                lettore.setData("#" + campo + "#\r\n", QStringLiteral("t.txt"));
                Record r;
                ASSERT_TRUE(lettore.next(r));
                // What each byte is on its own: the expected text, read a character at a time.
                QString atteso;
                for (const char b : campo)
                    atteso += codec::decode(QByteArray(1, b));
                EXPECT_EQ(r.text(layout.col("f")), atteso);
                QString tenuto = QStringLiteral("una stringa più lunga del campo");
                r.textInto(layout.col("f"), tenuto);
                EXPECT_EQ(tenuto, atteso);
                EXPECT_EQ(r.view().toString(), QLatin1Char('#') + atteso + QLatin1Char('#'));
            }
        }
    }
}

TEST(Records, TextIntoWritesTheFieldsTextIntoAKeptString) {
    // Each record's fields go into the same strings, as a large import takes them: every one must read
    // as text() reads it (filled, cut, decoded), and a string the caller had handed on keeps its text.
    const Layout fisso = Layout{{.name = "a", .start = 1, .length = 4}, {.name = "b", .start = 5, .length = 6}}.width(12);
    const Layout libero = Layout{{.name = "a", .start = 1, .length = 4}, {.name = "b", .start = 5, .length = 6}};
    const Layout separato = Layout{{.name = "a", .start = 1}, {.name = "b", .start = 2}}.separatedBy(QLatin1Char(';'));
    struct Case {
        const Layout* layout;
        QByteArray righe;
    };
    const QList<Case> casi = {
        {&fisso, "ABCDEFGHIJ\r\nxy\r\n\x80\x8A\xC8" "1234567890\r\nWXYZ12\r\n"},  // full, cut, decoded, short
        {&libero, "ABCDEFGHIJ\r\nxy\r\n\x80\x8A\xC8" "1234567890\r\nWXYZ12\r\n"},
        {&separato, "ABC;DEFGHI\r\n\x80;\xC8\r\nlungo lungo;x\r\n"},
    };
    for (const Case& c : casi) {
        SCOPED_TRACE(c.righe.constData());
        RecordReader lettore(*c.layout);
        lettore.setData(c.righe, QStringLiteral("t.txt"));
        QString a, b;
        QStringList passati;
        QStringList attesi;
        Record r;
        while (lettore.next(r)) {
            r.textInto(c.layout->col("a"), a);
            r.textInto(c.layout->col("b"), b);
            EXPECT_EQ(a, r.text("a"));
            EXPECT_EQ(b, r.text("b"));
            passati << a << b;  // shared with the strings the next record is written into
            attesi << r.text("a") << r.text("b");
        }
        EXPECT_EQ(passati, attesi);
    }
}

TEST(Records, DatesInTheFilesForms) {
    struct Case {
        const char* text;
        DateForm form;
        QDate date;
    };
    const QList<Case> cases = {
        {"12/12/2026", DateForm::Separated, QDate(2026, 12, 12)},
        {"01.02.26", DateForm::Separated, QDate(2026, 2, 1)},
        {"01/02/99", DateForm::Separated, QDate(1999, 2, 1)},
        {"12122026", DateForm::DDMMYYYY, QDate(2026, 12, 12)},
        {"121226", DateForm::DDMMYY, QDate(2026, 12, 12)},
        {"20261212", DateForm::YYYYMMDD, QDate(2026, 12, 12)},
        {"20261312", DateForm::YYYYMMDD, QDate()},
        {"31022026", DateForm::DDMMYYYY, QDate()},
        {"12122026", DateForm::Any, QDate(2026, 12, 12)},
        {"121226", DateForm::Any, QDate(2026, 12, 12)},
        {"12/12/26", DateForm::Any, QDate(2026, 12, 12)},
        {"12/1226", DateForm::Any, QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDate(QString::fromLatin1(c.text), c.form), c.date) << c.text;
}

TEST(Records, SeparatedFields) {
    const Layout layout = Layout{{.name = "codice", .start = 1, .kind = Kind::Text},
                                 {.name = "quantita", .start = 2, .kind = Kind::Whole}}
                              .separatedBy(QLatin1Char(';'));
    ImportReport report;
    RecordReader reader(layout, &report);
    reader.setData("8001234567890;12\r\n123;x\r\n456\r\n", QStringLiteral("dati.txt"));
    Record r;
    ASSERT_TRUE(reader.nextValid(r));
    EXPECT_EQ(r.text("codice"), QStringLiteral("8001234567890"));
    EXPECT_EQ(r.whole("quantita").value, 12);
    EXPECT_FALSE(reader.nextValid(r));
    EXPECT_EQ(report.rejectionMessages(),
              (QStringList{QStringLiteral("dati.txt, riga 2, campo quantita: \"x\" non è un numero intero"),
                           QStringLiteral("dati.txt, riga 3, campo quantita: campo mancante")}));
}

TEST(Records, SeparatedFieldsMayBeQuotedAcrossLines) {
    // The second record's description holds the separator, doubled quotes and a line end: the records
    // after it keep their own line numbers in the values and in the report.
    const Layout layout = Layout{{.name = "codice", .start = 1, .kind = Kind::Whole},
                                 {.name = "descrizione", .start = 2},
                                 {.name = "quantita", .start = 3, .kind = Kind::Whole}}
                              .separatedBy(QLatin1Char(';'));
    ImportReport report;
    RecordReader reader(layout, &report);
    reader.setData("1;\"semplice\";4\r\n"
                   "2;\"caff\xe8; \"\"buono\"\"\r\nseconda riga\";5\r\n"
                   "\r\n"
                   "3;terza;x\r\n"
                   "4;\"ultima\";7\r\n",
                   QStringLiteral("dati.csv"));
    EXPECT_EQ(reader.lineCount(), 6);
    QStringList got;
    Record r;
    while (reader.nextValid(r))
        got << QStringLiteral("%1 %2 %3 [%4]").arg(r.line()).arg(r.whole("codice").value).arg(r.whole("quantita").value).arg(r.text("descrizione"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("1 1 4 [semplice]"),
                                QStringLiteral("2 2 5 [caffè; \"buono\"\r\nseconda riga]"),
                                QStringLiteral("6 4 7 [ultima]")}));
    EXPECT_EQ(reader.linesRead(), 6);
    EXPECT_EQ(report.linesRead, 6);
    EXPECT_EQ(report.blankLines, 1);
    ASSERT_EQ(report.rejections.size(), 1);
    EXPECT_EQ(report.rejections.at(0).line, 5);
    EXPECT_EQ(report.rejections.at(0).column, 3);
    EXPECT_EQ(report.rejectionMessages(),
              QStringList{QStringLiteral("dati.csv, riga 5, campo quantita: \"x\" non è un numero intero")});
}

TEST(Records, AMissingFileIsNamed) {
    TestRoot root;
    ImportReport report;
    const Layout layout{{.name = "a", .start = 1, .length = 1}};
    RecordReader reader(layout, &report);
    EXPECT_FALSE(reader.open(QStringLiteral("c:\\sorvel\\lisrusel.txt")));
    EXPECT_EQ(report.error, QStringLiteral("Il file c:\\sorvel\\lisrusel.txt non esiste"));
    EXPECT_TRUE(report.failed());
}

TEST(Records, RepeatedRecordsInALine) {
    // Records of 22 characters from column 105: a line of 104 holds none, one of 148 two, one of 130 a
    // whole record and one cut short.
    const Layout layout = Layout{{.name = "ean", .start = 1, .length = 13},
                                 {.name = "quantita", .start = 14, .length = 7, .kind = Kind::Number}}
                              .repeatFrom(105, 22);
    const QByteArray head(104, 'h');
    const QByteArray rec1 = "8001234567890000001200";
    const QByteArray rec2 = "8001234567883000000300";
    RecordReader reader(layout);
    reader.setData(head + "\r\n" + head + rec1 + rec2 + "\r\n" + head + rec1 + "8009", QStringLiteral("filedati.001"));
    QStringList got;
    Record r;
    while (reader.next(r))
        got << QStringLiteral("%1:%2 %3 %4").arg(r.line()).arg(r.column()).arg(r.text("ean")).arg(r.number("quantita").value);
    EXPECT_EQ(got, (QStringList{QStringLiteral("2:105 8001234567890 12"), QStringLiteral("2:127 8001234567883 3"),
                                QStringLiteral("3:105 8001234567890 12"), QStringLiteral("3:127 8009 0")}));
}

TEST(Records, AFileReadAgainIsCountedOnce) {
    const Layout layout{{.name = "n", .start = 1, .length = 3, .kind = Kind::Whole}};
    ImportReport report;
    RecordReader reader(layout, &report);
    reader.setData("001\r\n\r\nabc\r\n002\r\n", QStringLiteral("abiprorusel.txt"));
    for (int pass = 0; pass < 3; ++pass) {
        reader.rewind();
        QList<qint64> got;
        Record r;
        while (reader.nextValid(r))
            got << r.whole("n").value;
        EXPECT_EQ(got, (QList<qint64>{1, 2}));
    }
    EXPECT_EQ(report.linesRead, 4);
    EXPECT_EQ(report.blankLines, 1);
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(report.files, QStringList{QStringLiteral("abiprorusel.txt")});
}

// A number field of fixed columns holds its number and the blanks that pad it: any other byte among its
// digits (a NUL, a letter, a stray byte, a sign past the front, a blank between digits) refuses the record,
// named with the field and the text as the file holds it, never read as the digits before it. What a rule
// finds inside a line is held to the same (numberText).
TEST(Records, ANumberFieldHoldsItsDigitsItsBlanksAndASign) {
    struct Case {
        QByteArray field;  // 6 columns
        double value;      // what a good field reads as
        const char* reason = nullptr;  // a refused field: its reason
    };
    const Case cases[] = {
        {"000012", 12},
        {"    12", 12},
        {"12    ", 12},
        {"  12  ", 12},
        {"\t12   ", 12},  // a tab pads as a blank does
        {"      ", 0},   // blanks alone are 0
        {"-00012", -12},
        {"   +12", 12},
        {"  12.5", 12.5},
        {QByteArray("00\0" "12 ", 6), 0, "\"00<NUL>12\" non è un numero"},
        {QByteArray("\0" "0012 ", 6), 0, "\"<NUL>0012\" non è un numero"},
        {"00O012", 0, "\"00O012\" non è un numero"},
        {"00\x1A" "012", 0, "\"00<0x1A>012\" non è un numero"},
        {"  \xA0" "12 ", 0, "\"\u00A012\" non è un numero"},  // a no-break space is no blank
        {"  1 2 ", 1, "\"1 2\" non è un numero"},              // blanks pad the number, never split it
        {"0012- ", 12, "\"0012-\" non è un numero"},
        {"00-012", 0, "\"00-012\" non è un numero"},
        {"- 12  ", -12, "\"- 12\" non è un numero"},
        {"1e3   ", 1000, "\"1e3\" non è un numero"},
        {"12,5  ", 12, "\"12,5\" non è un numero"},
        {"1e9999", 0, "\"1e9999\" è fuori dai limiti del campo"},
    };
    const Layout layout = Layout{{.name = "codice", .start = 1, .length = 3},
                                 {.name = "quantita", .start = 4, .length = 6, .kind = Kind::Number}}
                              .width(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toHex().constData());
        ASSERT_EQ(c.field.size(), 6);
        const QByteArray data = "ABC" + c.field + "XYZ\r\nABC000007XYZ\r\n";
        RecordReader reader(layout);
        reader.setData(data, QStringLiteral("ordine.txt"));
        Record r;
        ASSERT_TRUE(reader.next(r));
        const Got<double> n = r.number("quantita");
        EXPECT_EQ(n.problem, c.reason ? QString::fromUtf8(c.reason) : QString());
        const std::optional<Problem> p = r.check();
        EXPECT_EQ(p.has_value(), c.reason != nullptr);
        if (!c.reason) {
            EXPECT_DOUBLE_EQ(n.value, c.value);
        }
        // The reader's good records leave the field out, named in the report; the rest of the file reads.
        ImportReport report;
        RecordReader checked(layout, &report);
        checked.setData(data, QStringLiteral("ordine.txt"));
        QList<double> good;
        while (checked.nextValid(r))
            good << r.number("quantita").value;
        EXPECT_EQ(good, c.reason ? QList<double>{7} : (QList<double>{c.value, 7}));
        if (c.reason) {
            EXPECT_EQ(report.rejectionMessages(),
                      QStringList{QStringLiteral("ordine.txt, riga 1, campo quantita: ") + QString::fromUtf8(c.reason)});
        }
        // The same characters found inside a line are held to the same.
        const Got<double> inside = numberText(codec::decode(c.field));
        EXPECT_EQ(inside.problem, n.problem);
        if (!c.reason) {
            EXPECT_DOUBLE_EQ(inside.value, c.value);
        }
    }
}

namespace {

// Each record of a file read whole or a batch at a time (of at most so many lines and bytes), as "line text",
// a piece of a line that a CR split marked " *", and the lines read.
QStringList pezzi(const QString& file, bool aLotti, int righe = BatchReader::kLines, qsizetype byte = BatchReader::kBytes) {
    const Layout layout = Layout{{.name = "riga", .start = 1, .length = 200}}.keepBlankLines();
    ImportReport report;
    QStringList out;
    Record r;
    const auto prendo = [&](int riga) {
        out << QStringLiteral("%1 %2%3").arg(riga).arg(r.view()).arg(r.isSplitPiece() ? QStringLiteral(" *") : QString());
    };
    if (aLotti) {
        BatchReader lettore(layout, &report, righe, byte);
        EXPECT_TRUE(lettore.open(file));
        while (lettore.next(r))
            prendo(lettore.line(r));
    } else {
        RecordReader lettore(layout, &report);
        EXPECT_TRUE(lettore.open(file));
        while (lettore.next(r))
            prendo(r.line());
    }
    out << QStringLiteral("righe lette %1").arg(report.linesRead);
    return out;
}

}  // namespace

// A CR alone ends a line of a file of CR line ends (one with no LF before the Ctrl-Z that ends it), CRs
// however many one line end; in a file that has an LF, CRs up to an LF are its line end however many, and a
// CR with text after it splits the line into pieces, each refused, the last line too whatever ends it. CRs
// after the text's last line hold no line.
TEST(Records, LinesAndThePiecesOfALineACrSplits) {
    struct Caso {
        const char* caso;
        QByteArray dati;
        QStringList righe;  // "line text", a split piece marked " *"
    };
    const Caso casi[] = {
        {"CR LF", "ab\r\ncd\r\n", {"1 ab", "2 cd"}},
        {"CRs doubled before the LF", "ab\r\r\ncd\r\r\r\nef", {"1 ab", "2 cd", "3 ef"}},
        {"a CR inside", "ab\rcd\r\nef\r\n", {"1 ab *", "2 cd *", "3 ef"}},
        {"CRs doubled inside", "ab\r\rcd\r\n", {"1 ab *", "2 cd *"}},
        {"a CR inside and CRs doubled at the end", "ab\rcd\r\r\nef\n", {"1 ab *", "2 cd *", "3 ef"}},
        {"a CR first", "\rab\r\n", {"1  *", "2 ab *"}},
        {"CR line ends", "ab\rcd\r", {"1 ab", "2 cd"}},
        {"CR line ends and a line of none", "ab\r\rcd\r", {"1 ab", "2 cd"}},
        {"CR line ends doubled first and last", "\r\rab\rcd\r\r\r", {"1 ab", "2 cd"}},
        {"CR line ends whose only LF follows the Ctrl-Z", "ab\rcd\x1A\r\n", {"1 ab", "2 cd"}},
        {"CR line ends, a Ctrl-Z and CRs", "ab\rcd\r\x1A\r\r", {"1 ab", "2 cd"}},
        {"CR line ends, the last one CR LF", "ab\rcd\r\n", {"1 ab *", "2 cd *"}},
        {"a CR inside the last line", "ab\r\ncd\ref", {"1 ab", "2 cd *", "3 ef *"}},
        {"a CR inside the last line, a Ctrl-Z", "ab\r\ncd\ref\x1A", {"1 ab", "2 cd *", "3 ef *"}},
        {"a CR inside the last line, a Ctrl-Z and CR LF", "ab\r\ncd\ref\x1A\r\n", {"1 ab", "2 cd *", "3 ef *"}},
        {"a CR inside the last line, CRs and a Ctrl-Z", "ab\ncd\r\ref\r\r\x1A", {"1 ab", "2 cd *", "3 ef *"}},
        {"a CR first in the last line", "ab\r\n\rcd", {"1 ab", "2  *", "3 cd *"}},
        {"CRs after the last line end", "ab\r\ncd\r\n\r\r", {"1 ab", "2 cd"}},
        {"CRs after the last line end and a Ctrl-Z", "ab\r\n\r\r\x1A\r\n", {"1 ab"}},
        {"CRs ending the last line", "ab\r\ncd\r\r", {"1 ab", "2 cd"}},
        {"a blank line ended by CRs and an LF", "ab\r\n\r\r\ncd\n", {"1 ab", "2 ", "3 cd"}},
    };
    TestRoot root;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        root.writeFile(QStringLiteral("c:\\dati\\f.txt"), c.dati);
        QStringList attese = c.righe;
        attese << QStringLiteral("righe lette %1").arg(c.righe.size());
        EXPECT_EQ(pezzi(QStringLiteral("c:\\dati\\f.txt"), false), attese);
        EXPECT_EQ(pezzi(QStringLiteral("c:\\dati\\f.txt"), true), attese);
    }
}

// Under every layout of fixed columns each piece of a line a lone CR split is a bad record, refused whole and
// named with its text, a blank piece too where blank lines are skipped; read whole or a batch at a time
// alike. The lines around it are read, and so is a file of CR line ends.
TEST(Records, EveryLayoutRefusesThePiecesOfALineACrSplitNamingTheirText) {
    const Field campo{.name = "codice", .start = 1, .length = 4, .kind = Kind::Whole};
    const struct {
        const char* caso;
        Layout layout;
    } layouts[] = {
        {"no width", Layout{campo}},
        {"a width", Layout{campo}.width(8)},
        {"a minimum length", Layout{campo}.minLength(4)},
        {"blank lines kept", Layout{campo}.keepBlankLines()},
        {"records repeated along the line", Layout{campo}.repeatFrom(1, 4)},
    };
    const QByteArray dati = "0001\r\n0002\r0003\r\n   \r0004\r\n0005\r\n";
    const QStringList rifiutate{
        QStringLiteral("c:\\dati\\f.txt, riga 2: riga spezzata da un ritorno a capo (CR) all'interno del record: \"0002\""),
        QStringLiteral("c:\\dati\\f.txt, riga 3: riga spezzata da un ritorno a capo (CR) all'interno del record: \"0003\""),
        QStringLiteral("c:\\dati\\f.txt, riga 4: riga spezzata da un ritorno a capo (CR) all'interno del record: \"   \""),
        QStringLiteral("c:\\dati\\f.txt, riga 5: riga spezzata da un ritorno a capo (CR) all'interno del record: \"0004\""),
    };
    TestRoot root;
    for (const auto& [caso, layout] : layouts) {
        SCOPED_TRACE(caso);
        for (const QByteArray& file : {dati, QByteArray("0001\r0002\r")}) {
            root.writeFile(QStringLiteral("c:\\dati\\f.txt"), file);
            const bool lineeCr = !file.contains('\n');
            for (const int righe : {BatchReader::kLines, 1, 2}) {
                SCOPED_TRACE("batches of " + std::to_string(righe) + " lines");
                ImportReport report;
                QList<qint64> buoni;
                Record r;
                if (righe == BatchReader::kLines) {
                    RecordReader lettore(layout, &report);
                    ASSERT_TRUE(lettore.open(QStringLiteral("c:\\dati\\f.txt")));
                    while (lettore.nextValid(r))
                        buoni << r.whole("codice").value;
                } else {
                    BatchReader lettore(layout, &report, righe, 8);
                    ASSERT_TRUE(lettore.open(QStringLiteral("c:\\dati\\f.txt")));
                    while (lettore.nextValid(r))
                        buoni << r.whole("codice").value;
                }
                EXPECT_EQ(buoni, lineeCr ? (QList<qint64>{1, 2}) : (QList<qint64>{1, 5}));
                EXPECT_EQ(report.rejectionMessages(), lineeCr ? QStringList() : rifiutate);
                EXPECT_EQ(report.blankLines, 0);
                EXPECT_EQ(report.linesRead, lineeCr ? 2 : 6);
            }
        }
    }
}

// A batch ends at an LF, or at a CR in a file of CR line ends past twice its bytes: wherever it ends, the
// lines and pieces of lines are those of the file read whole, the line ends around the CR it ends at (a CR
// that text of a line an LF ends follows, CRs an LF follows, more of them than a batch holds) and a Ctrl-Z
// that ends the file's text or stands in a line where a batch ends.
TEST(Records, ABatchEndsWhereTheFileReadWholeEndsNoLine) {
    // Lines of CR line ends up to twice a batch's bytes, the last CR the first a batch may end at.
    const QByteArray riga = QByteArray(99, 'x') + "\r";
    const qsizetype fino = 2 * BatchReader::kBytes;
    QByteArray lungo = riga.repeated(fino / riga.size());
    lungo += QByteArray(fino - lungo.size() - 1, 'y') + "\r";
    // LF lines, the last of them the last of a batch.
    QByteArray lf;
    for (int i = 1; i < BatchReader::kLines; ++i)
        lf += "riga\r\n";
    struct Caso {
        const char* caso;
        QByteArray dati;
    };
    const Caso casi[] = {
        {"CR line ends to the end", lungo + "ab\rcd\r"},
        {"more of a line that an LF ends", lungo + "ab\rcd\r\n"},
        {"CRs, then more of a line that an LF ends", lungo + "\r\rab\n"},
        {"CRs, then the LF", lungo + "\r\r\nab\r\n"},
        {"CRs, then more lines of CR line ends", lungo + "\r\rab\r"},
        // More than a batch holds, whose reading ends inside them.
        {"CRs past what a batch holds, then the LF", lungo + QByteArray(2 * BatchReader::kBytes + 5, '\r') + "\nab\n"},
        // Past what the batch read beyond its end.
        {"CRs past what was read, then more CR lines", lungo + QByteArray(300000, '\r') + "ab"},
        {"a Ctrl-Z in the last line of a batch", lf + "ab\x1A\r\ncd\r\n"},
        {"a Ctrl-Z ending the file where a batch ends", lf + "ab\x1A\r\n"},
        // A file of CR line ends has no LF before the Ctrl-Z that ends it, whatever comes after.
        {"CR line ends whose only LF follows the Ctrl-Z", lungo + "ab\rcd\x1A\r\n"},
        // The batch ends at the CR after the Ctrl-Z that ends the text.
        {"CR line ends, the batch ending at the CR after the Ctrl-Z", lungo.chopped(2) + "\x1A\r\r"},
        {"CR line ends, a Ctrl-Z and CRs past what a batch holds", lungo + "ab\x1A" + QByteArray(2 * BatchReader::kBytes + 5, '\r')},
        // One character of a line, then its LF, just past the CR the batch ends at: it is a piece.
        {"a line of one character past the batch's last CR", lungo + "x\n"},
        {"CRs past what a batch holds, then the text ends", lf + "ab\rcd" + QByteArray(2 * BatchReader::kBytes + 5, '\r')},
    };
    TestRoot root;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        root.writeFile(QStringLiteral("c:\\dati\\f.txt"), c.dati);
        const QStringList intero = pezzi(QStringLiteral("c:\\dati\\f.txt"), false);
        const QStringList aLotti = pezzi(QStringLiteral("c:\\dati\\f.txt"), true);
        // The first record they differ at, rather than lists of some hundred thousand lines.
        qsizetype i = 0;
        while (i < intero.size() && i < aLotti.size() && intero.at(i) == aLotti.at(i))
            ++i;
        EXPECT_EQ(aLotti.size(), intero.size());
        EXPECT_EQ(aLotti.value(i).toStdString(), intero.value(i).toStdString()) << "record " << i + 1;
    }
}

// A file joined to others is read as it reads alone, whatever line ends the files before and after it have:
// the same lines and the same pieces of lines a CR cut (in a file of CR LF lines or of LF lines), in order, a
// file of CR line ends beside one of LF, a last line without its line end or ended by CRs, a Ctrl-Z that
// ends a file's text and a byte-order mark before its first line alike.
TEST(Records, AFileJoinedToOthersReadsAsItReadsAlone) {
    const QByteArray casi[] = {
        "ab\r\ncd\r\n",
        "ab\ncd",
        "ab\rcd\r",
        "ab\rcd",
        "\r\rab\r\r\rcd\r\r",
        "ab\r\r\ncd\r\r",
        "ab\r\ncd\ref",
        "ab\r\ncd\ref\r\r\x1A",
        "ab\ncd\ref\n",
        "ab\r\n\r\r\ncd\r\n\r\r",
        "ab\rcd\x1A\r\n",
        "ab\r\ncd\x1A",
        "\xEF\xBB\xBF" "ab\rcd\r",
        "\xEF\xBB\xBF" "ab\r\n",
        "\r\r",
        "",
    };
    const Layout layout = Layout{{.name = "riga", .start = 1, .length = 200}}.keepBlankLines();
    // The lines of the data as "text", a piece of a line that a CR split marked " *".
    const auto righe = [&](const QByteArray& dati) {
        RecordReader lettore(layout);
        lettore.setData(dati, QStringLiteral("f.txt"));
        QStringList out;
        Record r;
        while (lettore.next(r))
            out << r.view().toString() + (r.isSplitPiece() ? QStringLiteral(" *") : QString());
        return out;
    };
    const auto nome = [](const QByteArray& dati) {
        return QString::fromLatin1(dati).replace(QLatin1Char('\r'), QStringLiteral("<CR>")).replace(QLatin1Char('\n'), QStringLiteral("<LF>"))
            .replace(QChar(0x1A), QStringLiteral("<^Z>")).toStdString();
    };
    for (const QByteArray& primo : casi) {
        for (const QByteArray& secondo : casi) {
            SCOPED_TRACE(nome(primo) + " then " + nome(secondo));
            EXPECT_EQ(righe(joinable(primo) + joinable(secondo) + joinable(primo)), righe(primo) + righe(secondo) + righe(primo));
        }
    }
    // Files of CR LF lines join as they stand.
    EXPECT_EQ(joinable("ab\r\ncd\r\n") + joinable("ef\r\n"), QByteArray("ab\r\ncd\r\nef\r\n"));
}

// Batches of a few lines and bytes put their ends at every byte of small files: each reading a batch at a
// time gives the lines and pieces of the file read whole, the last line cut by a CR, Ctrl-Zs and CRs after
// it, a file of CR line ends whose only LF follows its Ctrl-Z, a line of one character before an LF just
// past the CR a batch ends at, and the empty piece before CRs after an LF that a batch ends inside.
TEST(Records, EveryBatchEdgeGivesWhatTheFileReadWholeGives) {
    const QByteArray casi[] = {
        "ab\r\ncd\r\n",
        "ab\r\ncd\ref",
        "ab\r\ncd\ref\x1A",
        "ab\r\ncd\ref\x1A\r\n",
        "ab\r\ncd\ref\r\n\x1A",
        "ab\ncd\r\r\ref\r\r\x1A\r",
        "ab\r\n\rcd",
        "ab\r\ncd\r\n\r\r",
        "ab\r\ncd\r\r",
        "ab\r\n\r\r\ncd\r\r\r\n",
        "ab\r\r\r\r\ncd\r\r\r\ref",
        "ab\rcd\ref\r",
        "\r\rab\r\r\rcd\r\r",
        "ab\rcd\x1A\r\n",
        "ab\rcd\ref\x1A\r\r\r",
        "ab\rcd\x1A\r\r\n\x1A\n",
        "ab\rcd\r\n",
        "abcd\rx\n",
        "abcd\r\rx\nyz\n",
        "ab\x1A\rcd\r\n",
        "ab\r\n\x1A\rcd",
        "\xEF\xBB\xBF\rab\rcd\x1A",
        // CRs after an LF that a batch ends inside, then more of the line: the empty piece before them is a line.
        "ab\n\r\r\r\r\r\r\rcd\nef\n",
    };
    TestRoot root;
    for (const QByteArray& dati : casi) {
        SCOPED_TRACE(QString::fromLatin1(dati).replace(QLatin1Char('\r'), QStringLiteral("<CR>")).replace(QLatin1Char('\n'), QStringLiteral("<LF>"))
                         .replace(QChar(0x1A), QStringLiteral("<^Z>")).toStdString());
        root.writeFile(QStringLiteral("c:\\dati\\f.txt"), dati);
        const QStringList intero = pezzi(QStringLiteral("c:\\dati\\f.txt"), false);
        for (const int righe : {1, 2, 3}) {
            for (qsizetype byte = 1; byte <= dati.size(); ++byte) {
                SCOPED_TRACE("batches of " + std::to_string(righe) + " lines, " + std::to_string(byte) + " bytes");
                EXPECT_EQ(pezzi(QStringLiteral("c:\\dati\\f.txt"), true, righe, byte), intero);
            }
        }
    }
}
