// Separated text: quoted fields, the line each record starts on, and fields written back.
#include "platform/csv.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

QStringList fieldsOf(const csv::Reader& r) {
    QStringList out;
    for (const QStringView f : r.fields())
        out << f.toString();
    return out;
}

}  // namespace

TEST(Csv, QuotedAndPlainFields) {
    struct Case {
        const char* text;
        QStringList fields;
    };
    const Case cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;;c;", {"a", "", "c", ""}},
        {"", {}},
        {"\"a;b\";c", {"a;b", "c"}},
        {"\"di \"\"qualità\"\"\";x", {"di \"qualità\"", "x"}},
        {"\"\";\"\"\"\"", {"", "\""}},
        // A quote after the field's start is an ordinary character; after a closing quote the rest
        // of the field is kept as written.
        {"ab\"c;d", {"ab\"c", "d"}},
        {"\"ab\"cd;e", {"abcd", "e"}},
        {"\"a\"\"b\"c;e", {"a\"bc", "e"}},
        // An unclosed quote runs to the end.
        {"\"aperto;fino\r\nalla fine", {"aperto;fino\r\nalla fine"}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        csv::Reader r(text);
        QStringList got;
        if (r.next()) {
            got = fieldsOf(r);
            EXPECT_FALSE(r.next()) << c.text;
        }
        EXPECT_EQ(got, c.fields) << c.text;
    }
}

TEST(Csv, RecordsKeepTheLineTheyStartOn) {
    // The second record's quoted field holds a CR LF and a lone LF: the records after it start on
    // lines 5 and 7 (the empty line 6 is a record of one empty field), and line ends of all kinds count.
    const QString text = QStringLiteral("uno;1\r\n"
                                        "due;\"riga\r\nseconda\nterza\";2\r\n"
                                        "\r"
                                        "quattro;4\n"
                                        "\n"
                                        "cinque;\"\"\"x\"\"\r\ny\"\r\n");
    csv::Reader r(text);
    QStringList got;
    while (r.next())
        got << QStringLiteral("%1-%2 %3").arg(r.line()).arg(r.lastLine()).arg(fieldsOf(r).join(QLatin1Char('|')));
    EXPECT_EQ(got, (QStringList{
                       QStringLiteral("1-1 uno|1"),
                       QStringLiteral("2-4 due|riga\r\nseconda\nterza|2"),
                       QStringLiteral("5-5 "),
                       QStringLiteral("6-6 quattro|4"),
                       QStringLiteral("7-7 "),
                       QStringLiteral("8-9 cinque|\"x\"\r\ny"),
                   }));
    EXPECT_EQ(r.linesRead(), 9);
}

TEST(Csv, WrittenFieldsReadBack) {
    const QStringList fields{QStringLiteral("piano"), QString(), QStringLiteral("con;separatore"),
                             QStringLiteral("\"virgolette\""), QStringLiteral("a capo\r\ne poi\nancora"), QStringLiteral("x")};
    QStringList written;
    for (const QString& f : fields)
        written << csv::field(f);
    EXPECT_EQ(written.at(0), QStringLiteral("piano"));
    EXPECT_EQ(written.at(2), QStringLiteral("\"con;separatore\""));
    EXPECT_EQ(written.at(3), QStringLiteral("\"\"\"virgolette\"\"\""));
    const QString text = written.join(QLatin1Char(';')) + QStringLiteral("\r\n") + written.join(QLatin1Char(';'));
    const auto rows = csv::parse(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], fields);
    EXPECT_EQ(rows[1], fields);
}
