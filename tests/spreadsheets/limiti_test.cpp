// The numbers the spreadsheet imports take from cells: each fits the field it is stored in, or its row is
// refused and named, and the rows beside it are taken as ever.
#include "spreadsheets/listinofornitore.h"
#include "spreadsheets/ordiniexcel.h"
#include "spreadsheets/support.h"

#include "support/xlsstandin.h"

#include <QDate>
#include <QTemporaryDir>
#include <limits>

using ft::linee;
using ft::righe;

namespace {

// Picks the path each case drives: an order read from .xlsx, .csv or .xls, the wholesaler's list,
// or the supplier workbook, which goes through fogli::importoListino instead of
// fogli::importoOrdine.
enum class Import { Ordine, OrdineCsv, OrdineXls, ListinoL3, Fornitore };

// A row of the wholesaler's list: code or EAN in B, unit text in G, quantity in N.
QVariantList rigaL3(const QVariant& b, const QVariant& n) {
    // An invalid QVariant marks an empty cell: the .xls branch sends no cell for it, and the .csv
    // branch writes it as an empty field.
    const QVariant v;
    // Fourteen cells, so the code sits at index 1 and the quantity at index 13. The unit text is
    // the same in every case.
    return {v, b, QStringLiteral("descrizione"), v, v, v, QStringLiteral("cf 12 pz"), v, v, v, v, v, v, n};
}

// A row of the supplier workbook of dati.h (EAN A .. group H, prices in cents).
QVariantList rigaFornitore(const QVariant& iva, const QVariant& imballo, const QVariant& prezzo, const QVariant& codice) {
    // Eight cells in column order. D, E, F and G take the arguments, so each supplier case spoils
    // only one of them.
    return {QStringLiteral("'8009876543210"), QStringLiteral("ACQUA"), QStringLiteral("PZ"), iva, imballo, prezzo, codice,
            QStringLiteral("BEVANDE")};
}

}  // namespace

// Each case builds a source of two rows, a good first row and a bad second one, and runs one
// import. The import must not fail: one row is written, and row 2 is refused with its column and
// reason, while the good row's data is stored.
TEST(LimitiCelle, ANumberPastItsFieldRefusesItsRowAndNamesIt) {
    TestRoot t;
    t.makeDataFolder();
    M().cod_cliente = 1;
    // The good order row orders 2 packages of this article: 2 × 6 = 12 pieces, and 12 × 1.255 =
    // 15.06, which is the line atteso expects.
    ft::articolo(1001, QStringLiteral("CAFFE MOKA"), 6, 1.255, 22, QStringLiteral("8001234567890"));
    // The good wholesaler row orders 6 of this article, and atteso expects 6 pieces at 1.5, a
    // total of 9.
    ft::articolo(123456789, QStringLiteral("BISCOTTI"), 12, 1.5, 10, QStringLiteral("8000000000002"));
    ft::ean(QStringLiteral("8001234567890"), 1001);
    // linee finds the written lines by year and order number.
    const int anno = QDate::currentDate().year();
    const QVariant v;
    // Shared by every .xls case, whose recorded cells are played back from this folder.
    QTemporaryDir cartellaLettore;

    struct Caso {
        const char* nome;
        Import import;
        QVariantList riga;  // the second row of the workbook, beside a good first one
        QString dove;       // "colonna G (quantita)"
        QString perche;
    };
    // %1 is the cell as the message prints it. 1e300 given as a number prints as "1e+300",
    // infinity as "inf" or "-inf" and NaN as "nan", while text keeps its own spelling.
    const QString fuori = QStringLiteral("\"%1\" è fuori dai limiti del campo");
    const QString noNumero = QStringLiteral("\"%1\" non è un numero");
    // Ten million in G is refused although a double holds it, so the limit is the field's, not the
    // floating range. The supplier cases stand last: after one of them articolo is expected to
    // hold only article 1001, and the wholesaler cases need article 123456789.
    const Caso casi[] = {
        {"quantity 1e9999 as text", Import::Ordine, {1001, v, v, v, v, v, QStringLiteral("1e9999")}, "G (quantita)", fuori.arg("1e9999")},
        {"quantity 1e300 as a number", Import::Ordine, {1001, v, v, v, v, v, 1e300}, "G (quantita)", fuori.arg("1e+300")},
        {"quantity of eight digits", Import::Ordine, {1001, v, v, v, v, v, 10000000}, "G (quantita)", fuori.arg("10000000")},
        {"quantity inf as text", Import::Ordine, {1001, v, v, v, v, v, QStringLiteral("inf")}, "G (quantita)", fuori.arg("inf")},
        {"code 1e9999 as text", Import::Ordine, {QStringLiteral("1e9999"), v, v, v, v, v, 2}, "A (codice)", fuori.arg("1e9999")},
        {"code 1e300 as a number", Import::Ordine, {1e300, v, v, v, v, v, 2}, "A (codice)", fuori.arg("1e+300")},
        {"csv quantity 1e9999", Import::OrdineCsv, {1001, v, v, v, v, v, QStringLiteral("1e9999")}, "G (quantita)", fuori.arg("1e9999")},
        {"xls quantity infinite", Import::OrdineXls, {1001, v, v, v, v, v, std::numeric_limits<double>::infinity()}, "G (quantita)",
         fuori.arg("inf")},
        {"xls quantity not a number", Import::OrdineXls, {1001, v, v, v, v, v, std::numeric_limits<double>::quiet_NaN()},
         "G (quantita)", fuori.arg("nan")},
        {"xls code infinite", Import::OrdineXls, {-std::numeric_limits<double>::infinity(), v, v, v, v, v, 2}, "A (codice)",
         fuori.arg("-inf")},
        {"wholesaler quantity 1e9999", Import::ListinoL3, rigaL3(123456789, QStringLiteral("1e9999")), "N (quantita)",
         fuori.arg("1e9999")},
        {"wholesaler code of nine characters", Import::ListinoL3, rigaL3(QStringLiteral("1e9999999"), 1), "B (codice)",
         fuori.arg("1e9999999")},
        {"supplier pack 1e9999", Import::Fornitore, rigaFornitore(10, QStringLiteral("1e9999"), 45, 2001), "E (imballo)",
         fuori.arg("1e9999")},
        {"supplier pack 1e300", Import::Fornitore, rigaFornitore(10, 1e300, 45, 2001), "E (imballo)", fuori.arg("1e+300")},
        {"supplier code 1e9999", Import::Fornitore, rigaFornitore(10, 6, 45, QStringLiteral("1e9999")), "G (codice)",
         fuori.arg("1e9999")},
        {"supplier price a word", Import::Fornitore, rigaFornitore(10, 6, QStringLiteral("gratis"), 2001), "F (prezzo)",
         noNumero.arg("gratis")},
        {"supplier price a date", Import::Fornitore, rigaFornitore(10, 6, QDate(2026, 3, 1), 2001), "F (prezzo)", noNumero.arg("01/03/2026")},
        {"supplier price a formula error", Import::Fornitore, rigaFornitore(10, 6, QStringLiteral("#DIV/0!"), 2001), "F (prezzo)",
         noNumero.arg("#DIV/0!")},
        {"supplier price 1e300", Import::Fornitore, rigaFornitore(10, 6, 1e300, 2001), "F (prezzo)", fuori.arg("1e+300")},
        {"supplier VAT 1e9999", Import::Fornitore, rigaFornitore(QStringLiteral("1e9999"), 6, 45, 2001), "D (iva)", fuori.arg("1e9999")},
    };
    // All cases share one database. Each order import makes its own order, which is read back by
    // its number.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        imports::ImportReport report;
        QStringList scritto, atteso;
        // The supplier import takes its settings from ft::impostazioniFornitore and is checked
        // against articolo, so its good row and its expectation differ from the order cases.
        if (c.import == Import::Fornitore) {
            const QString file = QStringLiteral("C:\\sorvel\\fornitore.xlsx");
            // Good first row: the price 12550 in cents becomes przart 125.5, and the EAN drops its
            // leading apostrophe in ea1art, as atteso shows.
            ft::cartella(t, file, QStringLiteral("foglio1"),
                         {{QStringLiteral("'8001234567890"), QStringLiteral("CAFFE"), QStringLiteral("PZ"), 22, 6, 12550, 1001,
                           QStringLiteral("DROGHERIA")},
                          c.riga});
            report = fogli::importoListino(ft::db(), ft::impostazioniFornitore(file)).report;
            scritto = righe(QStringLiteral("SELECT codart, ea1art, desart, ivart, imbart, przart FROM articolo"));
            atteso = QStringList{QStringLiteral("1001|8001234567890|CAFFE|22|6|125.5")};
        } else {
            fogli::RichiestaOrdine ric;
            // The good order row gives the code in A, the EAN as a double in B and 2 packages in
            // G. The good wholesaler row orders 6 with the code in B.
            const QVariantList buona = c.import == Import::ListinoL3 ? rigaL3(123456789, 6) : QVariantList{1001, 8001234567890.0, v, v, v, v, 2};
            if (c.import == Import::OrdineCsv) {
                ric.file = QStringLiteral("C:\\sorvel\\ordine.csv");
                QStringList testo;
                for (const QVariantList& riga : {buona, c.riga}) {
                    QStringList campi;
                    // A double is printed with 'f' and no decimals, so the EAN 8001234567890.0
                    // becomes thirteen plain digits and no exponent form reaches the file. Other
                    // values are written as their text.
                    for (const QVariant& x : riga)
                        campi << (x.typeId() == QMetaType::Double ? QString::number(x.toDouble(), 'f', 0) : x.toString());
                    // Fields are split by ";" and every row ends with CRLF, the last one included.
                    testo << campi.join(QLatin1Char(';'));
                }
                t.writeFile(ric.file, (testo.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
            } else if (c.import == Import::OrdineXls) {
                // No .xls here holds such a cell: the stand-in reader sends the cells as sorvel-xls would.
                ric.file = QStringLiteral("C:\\sorvel\\ordine.xls");
                // Only the header goes to disk. The cells the import reads are the frames handed
                // to xlsstandin::playBack below.
                t.writeFile(ric.file, xlsstandin::xlsHeader());
                xlsstandin::Frames celle;
                // Sheet "foglio1" of 2 rows and 7 columns, enough for columns A to G.
                celle.sheet("foglio1", 2, 7);
                int riga = 0;
                // Rows and columns count from 1, and empty cells are not sent. Every value goes as
                // a double, which is how infinity and NaN reach the reader.
                for (const QVariantList& valori : {buona, c.riga}) {
                    ++riga;
                    for (int colonna = 1; colonna <= valori.size(); ++colonna)
                        if (valori.at(colonna - 1).isValid())
                            celle.number(riga, quint16(colonna), valori.at(colonna - 1).toDouble());
                }
                // Must come before fogli::importoOrdine, which reads the played-back cells.
                xlsstandin::playBack(cartellaLettore.path(), celle.end().bytes());
            } else {
                // Only the .xlsx requests set a tracciato. fogli::foglioDi gives the sheet name
                // that tracciato expects.
                ric.tracciato = c.import == Import::Ordine ? fogli::Tracciato::Ordine : fogli::Tracciato::ListinoL3;
                ric.file = QStringLiteral("C:\\sorvel\\ordine.xlsx");
                ft::cartella(t, ric.file, fogli::foglioDi(ric.tracciato), {buona, c.riga});
            }
            const fogli::EsitoOrdine e = fogli::importoOrdine(ft::db(), ric);
            report = e.report;
            scritto = linee(anno, e.ordine.numero);
            // A single line numbered 1, with the values the good row yields; the refused row adds
            // no line.
            atteso = c.import == Import::ListinoL3 ? QStringList{QStringLiteral("1|123456789|8000000000002|PZ|12|6|6|1.5|9")}
                                                   : QStringList{QStringLiteral("1|1001|8001234567890|CT|6|2|12|1.255|15.06")};
        }
        // A refused row must not fail the whole import; when it does, the error is printed.
        ASSERT_FALSE(report.failed()) << report.error.toStdString();
        EXPECT_EQ(report.rowsWritten, 1);
        EXPECT_EQ(report.rejected, 1);
        ASSERT_EQ(report.rejections.size(), 1);
        // Messages read "riga N, colonna X: reason", the pattern checked next.
        const QString messaggio = report.rejections.first().message();
        EXPECT_TRUE(messaggio.contains(QStringLiteral("riga 2, colonna ") + c.dove + QStringLiteral(": ") + c.perche))
            << messaggio.toStdString();
        EXPECT_EQ(scritto, atteso);
    }
    // Undoes the playback set up for the .xls cases, once every case has run.
    xlsstandin::reset();
}
