// The order workbook import merges its rows into the order's lines, each line held to the most a line's
// quantity holds: the row that would take its line past it is refused and named, the rest imports.
#include "fixture.h"
#include "orders/orderdocument.h"
#include "platform/workbook.h"
#include "spreadsheets/ordiniexcel.h"

#include <QDir>
#include <QFileInfo>

using namespace ordtest;

namespace {

// The import is given this path, and the test root's real() maps it to a file under the test
// folder, which is where workbookOf writes it.
const QString kFile = QStringLiteral("C:\\sorvel\\ordine.xlsx");

// An order workbook (code A, description C, quantity G) of these rows, from row 1.
void workbookOf(const TestRoot& t, const QList<QVariantList>& rows) {
    auto book = workbook::Workbook::create(QStringLiteral("foglio1"));
    // Entry c of list row r goes to cell (r + 1, c + 1), so the list's first row is sheet row 1
    // and its seventh entry is column G. Invalid entries leave their cell empty.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            if (rows.at(r).at(c).isValid()) {
                ASSERT_TRUE(book->sheet(0)->setValue(r + 1, c + 1, rows.at(r).at(c)));
            }
    // The folder has to exist before saveAs, which is given the file's path only. An empty string
    // back from saveAs means the file was written.
    QDir().mkpath(QFileInfo(t.real(kFile)).absolutePath());
    ASSERT_EQ(book->saveAs(t.real(kFile), workbook::Workbook::Format::Xlsx), QString());
}

// The first test passes false and reads back whatever order the result names. The second passes
// true, and the result is expected to name the open order 4.
fogli::EsitoOrdine importo(bool aggiunge) {
    fogli::RichiestaOrdine r;
    r.file = kFile;
    r.aggiunge = aggiunge;
    return fogli::importoOrdine(db(), r);
}

// The order's lines as "articoli unitam quantita colli totrig", in line order.
QStringList linesOf(const orders::OrderKey& k) {
    QStringList out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT articoli, unitam, quantita, colli, totrig FROM movimenti "
                                                        "WHERE bannoc = ? AND bnumer = ? ORDER BY bns"),
                                   {k.anno, k.numero});
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(q.value(0).toLongLong())
                   .arg(q.value(1).toString())
                   .arg(q.value(2).toDouble(), 0, 'f', 0)
                   .arg(q.value(3).toDouble(), 0, 'f', 0)
                   .arg(q.value(4).toDouble(), 0, 'f', 2);
    return out;
}

// The second row of article 1001 is the one refused, since 9999999 + 9999999 = 19,999,998 is past
// the bound. 1002's three packages of six give 18 pieces.
const QVariant v;
const QList<QVariantList> kRows{
    {1001, v, QStringLiteral("CAFFE"), v, v, v, 9999999},
    {1001, v, QStringLiteral("CAFFE ANCORA"), v, v, v, 9999999},
    {1002, v, QStringLiteral("ACQUA"), v, v, v, 3},
};

}  // namespace

TEST(OrderWorkbookBound, TwoRowsOfTheMostMakeNoLinePastIt) {
    DataFolder s;
    article(1001, QStringLiteral("CAFFE"), QStringLiteral("8001234567890"), QStringLiteral("DROGHERIA"), QString(), 1, 0.5);
    article(1002, QStringLiteral("ACQUA"), QStringLiteral("8000000000001"), QStringLiteral("BEVANDE"), QString(), 6, 0.5);
    workbookOf(s.t, kRows);
    const fogli::EsitoOrdine e = importo(false);
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    // 1001 has a pack of 1, so 9999999 packages are 9999999 pieces, and at 0.5 each that is
    // 4999999.50. 1002 gives 18 x 0.5 = 9.00.
    EXPECT_EQ(linesOf(e.ordine), (QStringList{QStringLiteral("1001 CT 9999999 9999999 4999999.50"), QStringLiteral("1002 CT 3 18 9.00")}));
    ASSERT_EQ(e.report.rejections.size(), 1);
    const imports::Rejection& r = e.report.rejections.first();
    // The rejection names sheet row 2, and column 7 is G, the quantity column.
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.sheet, QStringLiteral("foglio1"));
    EXPECT_EQ(r.column, 7);
    EXPECT_TRUE(r.text.contains(QStringLiteral("CAFFE ANCORA"))) << r.text.toStdString();
    EXPECT_TRUE(r.message().endsWith(QStringLiteral(
        "foglio foglio1, riga 2, colonna G (quantita): \"9999999\" porterebbe la riga dell'articolo 1001 (CT) a 19.999.998, "
        "oltre il massimo di 9.999.999: la riga resta di 9.999.999")))
        << r.message().toStdString();
}

TEST(OrderWorkbookBound, AnOpenOrdersLineKeepsWhatItHadWhenARowWouldTakeItPast) {
    DataFolder s;
    article(1001, QStringLiteral("CAFFE"), QStringLiteral("8001234567890"), QStringLiteral("DROGHERIA"), QString(), 1, 0.5);
    article(1002, QStringLiteral("ACQUA"), QStringLiteral("8000000000001"), QStringLiteral("BEVANDE"), QString(), 6, 0.5);
    header(thisYear(), 4);
    // The open order already holds 5 packages of 1001, so each 1001 row would take the line to 5 +
    // 9999999 = 10,000,004.
    line(thisYear(), 4, {.bns = 1, .articoli = 1001, .um = QStringLiteral("CT"), .imballo = 1, .quantita = 5, .colli = 5,
                         .prezzo = 0.5, .totrig = 2.5});
    workbookOf(s.t, kRows);
    const fogli::EsitoOrdine e = importo(true);
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    EXPECT_EQ(e.ordine, (orders::OrderKey{thisYear(), 4}));
    EXPECT_EQ(linesOf(e.ordine), (QStringList{QStringLiteral("1001 CT 5 5 2.50"), QStringLiteral("1002 CT 3 18 9.00")}));
    EXPECT_EQ(e.righeAggiornate, 0);
    EXPECT_EQ(e.righeNuove, 1);
    const QStringList said = e.report.rejectionMessages();
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said.at(0).endsWith(QStringLiteral("riga 1, colonna G (quantita): \"9999999\" porterebbe la riga dell'articolo "
                                                   "1001 (CT) a 10.000.004, oltre il massimo di 9.999.999: la riga resta di 5")))
        << said.at(0).toStdString();
    // The second row goes past the bound just as the first does. Only the cell it names is checked
    // here.
    EXPECT_TRUE(said.at(1).contains(QStringLiteral("riga 2, colonna G (quantita)"))) << said.at(1).toStdString();
}
