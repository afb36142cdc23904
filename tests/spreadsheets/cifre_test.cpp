// Codes, EAN codes, VAT rates and quantities that are no figure of their field: a word, a date (a cell of
// a date kind, or a text written as one), a fraction where a code is whole, 0 or a negative number where
// an article is named, a VAT past two figures. Each refuses its row, named by file, sheet, row, column and
// the text refused, and is never read as another figure (the day a date begins with, a code rounded into
// another article's); the row beside it is taken as ever.
#include "spreadsheets/listinofornitore.h"
#include "spreadsheets/ordiniexcel.h"
#include "spreadsheets/support.h"
#include "support/formatbook.h"

#include <QDate>

using ft::linee;
using ft::righe;

namespace {

enum class Import { Ordine, ListinoL3, Fornitore };

const QString kFornitore = QStringLiteral("C:\\sorvel\\fornitore.xlsx");
const QString kOrdine = QStringLiteral("C:\\sorvel\\ordine.xlsx");

// A row of the wholesaler's list: code or EAN in B, unit text in G, quantity in N.
QVariantList rigaL3(const QVariant& b, const QVariant& n) {
    const QVariant v;
    return {v, b, QStringLiteral("descrizione"), v, v, v, QStringLiteral("cf 12 pz"), v, v, v, v, v, v, n};
}

// A row of the order workbook: code A, EAN B, quantity G.
QVariantList rigaOrdine(const QVariant& codice, const QVariant& ean, const QVariant& quantita) {
    const QVariant v;
    return {codice, ean, v, v, v, v, quantita};
}

// A row of the supplier workbook of dati.h (EAN A .. group H, prices in cents).
QVariantList rigaFornitore(const QVariant& iva, const QVariant& imballo, const QVariant& prezzo, const QVariant& codice) {
    return {QStringLiteral("'8009876543210"), QStringLiteral("ACQUA"), QStringLiteral("PZ"), iva, imballo, prezzo, codice,
            QStringLiteral("BEVANDE")};
}

class Cifre : public ::testing::Test {
protected:
    void SetUp() override {
        t.makeDataFolder();
        M().cod_cliente = 1;
        anagrafica();
    }

    // The article master the orders find (a supplier import replaces it).
    void anagrafica() {
        ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("DELETE FROM articolo")));
        ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("DELETE FROM codean")));
        ft::articolo(1001, QStringLiteral("CAFFE MOKA"), 6, 1.255, 22, QStringLiteral("8001234567890"));
        ft::articolo(1002, QStringLiteral("ACQUA"), 6, 0.5, 10, QStringLiteral("8000000000001"));
        ft::articolo(123456789, QStringLiteral("BISCOTTI"), 12, 1.5, 10, QStringLiteral("8000000000002"));
        ft::ean(QStringLiteral("8001234567890"), 1001);
        ft::ean(QStringLiteral("8000000000001"), 1002);
        ft::ean(QStringLiteral("8000000000002"), 123456789);
    }

    // Imports a workbook of a good first row and the row given second: the report and what was written.
    imports::ImportReport importo(Import import, const QVariantList& riga, QStringList* scritto) {
        if (import == Import::Fornitore) {
            ft::cartella(t, kFornitore, QStringLiteral("foglio1"),
                         {{QStringLiteral("'8001234567890"), QStringLiteral("CAFFE"), QStringLiteral("PZ"), 22, 6, 12550, 1001,
                           QStringLiteral("DROGHERIA")},
                          riga});
            const imports::ImportReport report = fogli::importoListino(ft::db(), ft::impostazioniFornitore(kFornitore)).report;
            *scritto = righe(QStringLiteral("SELECT codart, ea1art, ivart, imbart, przart FROM articolo ORDER BY codart")) +
                       righe(QStringLiteral("SELECT eanare, codare FROM codean ORDER BY rowid"));
            return report;
        }
        anagrafica();
        fogli::RichiestaOrdine ric;
        ric.tracciato = import == Import::Ordine ? fogli::Tracciato::Ordine : fogli::Tracciato::ListinoL3;
        ric.file = kOrdine;
        const QVariantList buona = import == Import::ListinoL3 ? rigaL3(123456789, 6) : rigaOrdine(1001, 8001234567890.0, 2);
        ft::cartella(t, ric.file, fogli::foglioDi(ric.tracciato), {buona, riga});
        const fogli::EsitoOrdine e = fogli::importoOrdine(ft::db(), ric);
        *scritto = linee(QDate::currentDate().year(), e.ordine.numero);
        return e.report;
    }

    TestRoot t;
};

}  // namespace

TEST_F(Cifre, ACellThatIsNoFigureOfItsFieldRefusesItsRowAndNamesIt) {
    struct Caso {
        const char* nome;
        Import import;
        QVariantList riga;  // the second row of the workbook, beside a good first one
        const char* dove;   // "G (quantita)"
        QString testo;      // the text refused, as the message quotes it
        QString perche;     // what the message says of it
    };
    const QString noNumero = QStringLiteral("non è un numero");
    const QString noIntero = QStringLiteral("non è un numero intero");
    const QString noCodice = QStringLiteral("non è un codice articolo (un numero intero maggiore di 0)");
    const QString fuori = QStringLiteral("è fuori dai limiti del campo");
    const QString noEan = QStringLiteral("non è un codice EAN");
    const QString noIva = QStringLiteral("non è un'aliquota IVA (da 0 a 99)");
    const QDate natale(2026, 12, 25), marzo(2023, 3, 15);
    const QVariant v;
    const Caso casi[] = {
        // The supplier's article code: a whole number above 0.
        {"supplier code a word", Import::Fornitore, rigaFornitore(10, 6, 45, QStringLiteral("abc")), "G (codice)", "abc", noNumero},
        {"supplier code 0", Import::Fornitore, rigaFornitore(10, 6, 45, 0), "G (codice)", "0", noCodice},
        {"supplier code 0 as text", Import::Fornitore, rigaFornitore(10, 6, 45, QStringLiteral("0")), "G (codice)", "0", noCodice},
        {"supplier code a fraction", Import::Fornitore, rigaFornitore(10, 6, 45, 1.5), "G (codice)", "1,5", noIntero},
        {"supplier code a fraction as text", Import::Fornitore, rigaFornitore(10, 6, 45, QStringLiteral("2001,5")), "G (codice)",
         "2001,5", noIntero},
        {"supplier code negative", Import::Fornitore, rigaFornitore(10, 6, 45, -7), "G (codice)", "-7", noCodice},
        {"supplier code huge", Import::Fornitore, rigaFornitore(10, 6, 45, 1e12), "G (codice)", "1000000000000", fuori},
        {"supplier code a date cell", Import::Fornitore, rigaFornitore(10, 6, 45, natale), "G (codice)", "25/12/2026", noNumero},
        {"supplier code a number before a word", Import::Fornitore, rigaFornitore(10, 6, 45, QStringLiteral("12 pz")), "G (codice)",
         "12 pz", noNumero},
        // The supplier's VAT: 0 to 99 once rounded.
        {"supplier VAT negative as text", Import::Fornitore, rigaFornitore(QStringLiteral("-22"), 6, 45, 2001), "D (iva)", "-22", noIva},
        {"supplier VAT negative fraction", Import::Fornitore, rigaFornitore(-9.5, 6, 45, 2001), "D (iva)", "-9,5", noIva},
        {"supplier VAT 1e3 as text", Import::Fornitore, rigaFornitore(QStringLiteral("1e3"), 6, 45, 2001), "D (iva)", "1e3", noIva},
        {"supplier VAT 100", Import::Fornitore, rigaFornitore(100, 6, 45, 2001), "D (iva)", "100", noIva},
        {"supplier VAT 99.5 rounds to 100", Import::Fornitore, rigaFornitore(99.5, 6, 45, 2001), "D (iva)", "99,5", noIva},
        {"supplier VAT 220", Import::Fornitore, rigaFornitore(220, 6, 45, 2001), "D (iva)", "220", noIva},
        {"supplier VAT huge", Import::Fornitore, rigaFornitore(9.3e18, 6, 45, 2001), "D (iva)", "9,3e+18", noIva},
        {"supplier VAT a date cell", Import::Fornitore, rigaFornitore(marzo, 6, 45, 2001), "D (iva)", "15/03/2023", noNumero},
        {"supplier VAT a date as text", Import::Fornitore, rigaFornitore(QStringLiteral("15/03/2023"), 6, 45, 2001), "D (iva)",
         "15/03/2023", noNumero},
        {"supplier VAT a word", Import::Fornitore, rigaFornitore(QStringLiteral("ventidue"), 6, 45, 2001), "D (iva)", "ventidue",
         noNumero},
        // The supplier's pack and price: no date.
        {"supplier pack a date cell", Import::Fornitore, rigaFornitore(10, natale, 45, 2001), "E (imballo)", "25/12/2026", noNumero},
        {"supplier pack a date as text", Import::Fornitore, rigaFornitore(10, QStringLiteral("12.03.2026"), 45, 2001), "E (imballo)",
         "12.03.2026", noNumero},
        {"supplier price a date cell", Import::Fornitore, rigaFornitore(10, 6, natale, 2001), "F (prezzo)", "25/12/2026", noNumero},

        // The order workbook's code: a whole number (0 or none sends the row to its EAN).
        {"order code a fraction", Import::Ordine, rigaOrdine(1.5, v, 2), "A (codice)", "1,5", noIntero},
        {"order code a fraction as text", Import::Ordine, rigaOrdine(QStringLiteral("1001,5"), v, 2), "A (codice)", "1001,5", noIntero},
        {"order code a word", Import::Ordine, rigaOrdine(QStringLiteral("abc"), 8001234567890.0, 2), "A (codice)", "abc", noNumero},
        {"order code negative", Import::Ordine, rigaOrdine(-1001, v, 2), "A (codice)", "-1001", noCodice},
        {"order code huge", Import::Ordine, rigaOrdine(1e15, v, 2), "A (codice)", "1e+15", fuori},
        // Its text is ten characters long, which would make it no code and send the row to its EAN.
        {"order code a date cell", Import::Ordine, rigaOrdine(natale, 8001234567890.0, 2), "A (codice)", "25/12/2026", noNumero},
        // The order workbook's EAN: a whole number of 0 or more.
        {"order EAN a fraction", Import::Ordine, rigaOrdine(v, 8000000000001.5, 2), "B (ean)", "8000000000001,5", noEan},
        {"order EAN a fraction as text", Import::Ordine, rigaOrdine(v, QStringLiteral("8000000000001,5"), 2), "B (ean)",
         "8000000000001,5", noEan},
        {"order EAN a word", Import::Ordine, rigaOrdine(v, QStringLiteral("abc"), 2), "B (ean)", "abc", noEan},
        {"order EAN negative", Import::Ordine, rigaOrdine(v, -8001234567890.0, 2), "B (ean)", "-8001234567890", noEan},
        {"order EAN huge", Import::Ordine, rigaOrdine(v, 1e20, 2), "B (ean)", "1e+20", noEan},
        {"order EAN a date cell", Import::Ordine, rigaOrdine(v, natale, 2), "B (ean)", "25/12/2026", noEan},
        // The order workbook's quantity: no date.
        {"order quantity a date cell", Import::Ordine, rigaOrdine(1001, v, natale), "G (quantita)", "25/12/2026", noNumero},
        {"order quantity a date as text", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("25/12/2026")), "G (quantita)",
         "25/12/2026", noNumero},
        {"order quantity a date with dashes", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("25-12-2026")), "G (quantita)",
         "25-12-2026", noNumero},
        {"order quantity a date with points", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("25.12.2026")), "G (quantita)",
         "25.12.2026", noNumero},
        {"order quantity a time", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("8:30")), "G (quantita)", "8:30", noNumero},

        // The wholesaler's list: a code of nine characters, else an EAN; the quantity in N.
        {"wholesaler code a fraction", Import::ListinoL3, rigaL3(123456.75, 1), "B (codice)", "123456,75", noIntero},
        {"wholesaler EAN a fraction", Import::ListinoL3, rigaL3(8000000000001.5, 1), "B (codice)", "8000000000001,5", noEan},
        {"wholesaler EAN a date cell", Import::ListinoL3, rigaL3(natale, 1), "B (codice)", "25/12/2026", noEan},
        {"wholesaler quantity a date cell", Import::ListinoL3, rigaL3(123456789, natale), "N (quantita)", "25/12/2026", noNumero},

        // A quantity, pack, price or VAT that holds no figure: a word, a sign alone, TRUE or FALSE, an error,
        // figures a blank parts. None is a quantity of 0, an article of no pack, a price of 0.
        {"order quantity a word", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("dodici")), "G (quantita)", "dodici", noNumero},
        {"order quantity a letter before the figure", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("x12")), "G (quantita)",
         "x12", noNumero},
        {"order quantity a dash", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("-")), "G (quantita)", "-", noNumero},
        {"order quantity two signs", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("+-3")), "G (quantita)", "+-3", noNumero},
        {"order quantity TRUE", Import::Ordine, rigaOrdine(1001, v, true), "G (quantita)", "VERO", noNumero},
        {"order quantity FALSE", Import::Ordine, rigaOrdine(1001, v, false), "G (quantita)", "FALSO", noNumero},
        {"order quantity an error", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("#DIV/0!")), "G (quantita)", "#DIV/0!",
         noNumero},
        {"order quantity figures a blank parts", Import::Ordine, rigaOrdine(1001, v, QStringLiteral("12 345")), "G (quantita)",
         "12 345", noNumero},
        {"wholesaler quantity a word", Import::ListinoL3, rigaL3(123456789, QStringLiteral("dodici")), "N (quantita)", "dodici",
         noNumero},
        {"wholesaler quantity TRUE", Import::ListinoL3, rigaL3(123456789, true), "N (quantita)", "VERO", noNumero},
        {"supplier pack a word", Import::Fornitore, rigaFornitore(10, QStringLiteral("sei"), 45, 2001), "E (imballo)", "sei", noNumero},
        {"supplier pack a letter before the figure", Import::Fornitore, rigaFornitore(10, QStringLiteral("x6"), 45, 2001),
         "E (imballo)", "x6", noNumero},
        {"supplier pack TRUE", Import::Fornitore, rigaFornitore(10, true, 45, 2001), "E (imballo)", "VERO", noNumero},
        {"supplier price a word before the figure", Import::Fornitore, rigaFornitore(10, 6, QStringLiteral("EUR 7,5"), 2001),
         "F (prezzo)", "EUR 7,5", noNumero},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QStringList scritto;
        const imports::ImportReport report = importo(c.import, c.riga, &scritto);
        EXPECT_FALSE(report.failed()) << report.error.toStdString();
        EXPECT_EQ(report.rowsWritten, 1);
        EXPECT_EQ(report.rejected, 1);
        if (report.rejections.size() != 1) {
            ADD_FAILURE() << report.rejections.size() << " rows refused";
            continue;
        }
        const bool fornitore = c.import == Import::Fornitore;
        const QString foglio = fornitore ? QStringLiteral("foglio1") : fogli::foglioDi(c.import == Import::Ordine ? fogli::Tracciato::Ordine
                                                                                                                  : fogli::Tracciato::ListinoL3);
        const QString atteso = QStringLiteral("%1, foglio %2, riga 2, colonna %3: \"%4\" %5")
                                   .arg(fornitore ? kFornitore : kOrdine, foglio, QString::fromLatin1(c.dove), c.testo, c.perche);
        EXPECT_EQ(report.rejections.first().message().left(atteso.size()), atteso);
        // Only the good row is written: no article 0, none under another code or EAN, no line of the date's day.
        if (fornitore)
            EXPECT_EQ(scritto, (QStringList{QStringLiteral("1001|8001234567890|22|6|125.5"), QStringLiteral("8001234567890|1001")}));
        else if (c.import == Import::Ordine)
            EXPECT_EQ(scritto, QStringList{QStringLiteral("1|1001|8001234567890|CT|6|2|12|1.255|15.06")});
        else
            EXPECT_EQ(scritto, QStringList{QStringLiteral("1|123456789|8000000000002|PZ|12|6|6|1.5|9")});
    }
}

// A quantity in a format of a date or a time is no quantity, in an .xls as in an .xlsx: a day and a half
// shown as the hours gone by ("36") orders no 1.5 packages, a day shown as its year no 2023; each row is
// refused quoting the cell as the sheet shows it, and the good row beside them is ordered.
TEST_F(Cifre, AQuantityShownAsADateOrATimeIsRefusedAsTheSheetShowsIt) {
    const QString foglio = fogli::foglioDi(fogli::Tracciato::Ordine);
    const auto riga = [](int r, double quantita, int formato, const QString& codice) {
        return QList<formatbook::Cell>{{r, 1, 1001, 0, {}}, {r, 7, quantita, formato, codice}};
    };
    const QList<formatbook::Cell> celle = riga(1, 2, 0, {}) + riga(2, 1.5, -1, QStringLiteral("[h]")) +
                                          riga(3, 1.5, -1, QStringLiteral("[h]\" ore\"")) + riga(4, 36008, 15, {}) +
                                          riga(5, 45000.5, -1, QStringLiteral("yyyy"));
    for (const QString& file : {QStringLiteral("C:\\sorvel\\ordine.xls"), QStringLiteral("C:\\sorvel\\ordine.xlsx")}) {
        SCOPED_TRACE(file.toStdString());
        anagrafica();
        t.writeFile(file, formatbook::bytes(file, foglio, celle));
        fogli::RichiestaOrdine ric;
        ric.file = file;
        const fogli::EsitoOrdine e = fogli::importoOrdine(ft::db(), ric);
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        // What the message says after the quote ("non è un numero") is the same as for any other cell.
        const QString dove = QStringLiteral("%1, foglio %2, riga %3, colonna G (quantita): \"%4\" ");
        const QStringList attesi = {dove.arg(file, foglio, QStringLiteral("2"), QStringLiteral("36")),
                                    dove.arg(file, foglio, QStringLiteral("3"), QStringLiteral("36 ore")),
                                    dove.arg(file, foglio, QStringLiteral("4"), QStringLiteral("1-ago-98")),
                                    dove.arg(file, foglio, QStringLiteral("5"), QStringLiteral("2023"))};
        QStringList letti;
        for (qsizetype i = 0; i < e.report.rejections.size(); ++i)
            letti << e.report.rejections[i].message().left(i < attesi.size() ? attesi[i].size() : -1);
        EXPECT_EQ(letti, attesi);
        EXPECT_EQ(linee(QDate::currentDate().year(), e.ordine.numero), QStringList{QStringLiteral("1|1001|0000000000000|CT|6|2|12|1.255|15.06")});
    }
}

// What honest workbooks hold keeps its reading: a point before three digits groups thousands, a comma marks
// the decimals, a number may have a word after it, an empty VAT carries the VAT of the row before it, and
// a VAT of 0, or one that rounds to 0, is 10.
TEST_F(Cifre, HonestFiguresKeepTheirReading) {
    const auto riga = [](const char* ean, const QVariant& iva, const QVariant& imballo, const QVariant& codice) {
        return QVariantList{QString::fromLatin1(ean), QStringLiteral("ARTICOLO"), QStringLiteral("PZ"), iva, imballo, 199, codice,
                            QStringLiteral("DROGHERIA")};
    };
    const QVariant v;
    ft::cartella(t, kFornitore, QStringLiteral("foglio1"),
                 {riga("'8001234567890", v, 6, 1001), riga("'8001234567891", QStringLiteral("4 %"), QStringLiteral("2.500"), 1002),
                  riga("'8001234567892", v, QStringLiteral("2,5"), QStringLiteral("1003")),
                  riga("'8001234567893", 99.4, QStringLiteral("12 pz"), QStringLiteral("1.004")),
                  riga("'8001234567894", -0.4, 1, 1005.0), riga("'8001234567895", QStringLiteral("2,5"), 1, 1006),
                  riga("'8001234567896", 0, 1, 1007)});
    const fogli::EsitoListino e = fogli::importoListino(ft::db(), ft::impostazioniFornitore(kFornitore));
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    EXPECT_EQ(e.report.rejected, 0) << e.report.rejectionMessages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(righe(QStringLiteral("SELECT codart, ivart, imbart FROM articolo ORDER BY codart")),
              (QStringList{QStringLiteral("1001|10|6"), QStringLiteral("1002|4|2500"), QStringLiteral("1003|4|2.5"),
                           QStringLiteral("1004|99|12"), QStringLiteral("1005|10|1"), QStringLiteral("1006|3|1"),
                           QStringLiteral("1007|10|1")}));

    // The order workbook: quantities as text, codes as text, EANs as text.
    anagrafica();
    ft::cartella(t, kOrdine, QStringLiteral("foglio1"),
                 {rigaOrdine(QStringLiteral("1001"), v, QStringLiteral("2.500")), rigaOrdine(v, QStringLiteral("8000000000002"), QStringLiteral("2,5")),
                  rigaOrdine(0, 8000000000002.0, QStringLiteral("12 colli")), rigaOrdine(QStringLiteral(" "), 8000000000002.0, 1)});
    fogli::RichiestaOrdine ric;
    ric.file = kOrdine;
    const fogli::EsitoOrdine o = fogli::importoOrdine(ft::db(), ric);
    ASSERT_FALSE(o.report.failed()) << o.report.error.toStdString();
    EXPECT_EQ(o.report.rejected, 0) << o.report.rejectionMessages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linee(QDate::currentDate().year(), o.ordine.numero),
              (QStringList{QStringLiteral("1|1001|0000000000000|CT|6|2500|15000|1.255|18825"),
                           QStringLiteral("2|123456789|8000000000002|CT|12|15.5|186|1.5|279")}));
}

// A quantity, pack, price or VAT followed by words is read by its figure, and the figure as a whole figure
// is read ("2.500 pz" is 2500, "7,5 EUR" 7.5). A cell of blanks alone is an empty cell whatever its field:
// a VAT, pack, description or unit carries the last row's, a code is the row counter, a price is 0, a group
// is none, an order quantity orders nothing.
TEST_F(Cifre, AFigureBeforeWordsIsThatFigureAndBlanksAreEmpty) {
    const QVariant v;
    const QString b = QStringLiteral(" ");
    const QString tab = QStringLiteral(" \t ");
    // A supplier row of EAN '8009876543210 after the good first row (CAFFE, PZ, VAT 22, pack 6, group
    // DROGHERIA); prices as they stand (no implied decimals).
    const auto fornitore = [](const QVariant& descrizione, const QVariant& unita, const QVariant& iva, const QVariant& imballo,
                              const QVariant& prezzo, const QVariant& codice, const QVariant& gruppo) {
        return QVariantList{QStringLiteral("'8009876543210"), descrizione, unita, iva, imballo, prezzo, codice, gruppo};
    };
    const QString acqua = QStringLiteral("ACQUA"), ct = QStringLiteral("CT"), bevande = QStringLiteral("BEVANDE");
    struct Caso {
        const char* nome;
        Import import;
        QVariantList riga;
        QString scritto;  // the row's article (codart|desart|umart|ivart|imbart|przart|desgru), or its order line
    };
    const Caso casi[] = {
        {"price with a currency after it", Import::Fornitore, fornitore(acqua, ct, 10, 12, QStringLiteral("7,5 EUR"), 2001, bevande),
         QStringLiteral("2001|ACQUA|CT|10|12|7.5|BEVANDE")},
        {"price with a word after it", Import::Fornitore, fornitore(acqua, ct, 10, 12, QStringLiteral("3 euro"), 2001, bevande),
         QStringLiteral("2001|ACQUA|CT|10|12|3|BEVANDE")},
        {"price with pieces after it", Import::Fornitore, fornitore(acqua, ct, 10, 12, QStringLiteral("12 pz"), 2001, bevande),
         QStringLiteral("2001|ACQUA|CT|10|12|12|BEVANDE")},
        {"price in thousands with a word after it", Import::Fornitore,
         fornitore(acqua, ct, 10, 12, QStringLiteral("1.234,50 euro"), 2001, bevande), QStringLiteral("2001|ACQUA|CT|10|12|1234.5|BEVANDE")},
        {"price with the word at once", Import::Fornitore, fornitore(acqua, ct, 10, 12, QStringLiteral("3euro"), 2001, bevande),
         QStringLiteral("2001|ACQUA|CT|10|12|3|BEVANDE")},
        {"pack in thousands with pieces after it", Import::Fornitore,
         fornitore(acqua, ct, 10, QStringLiteral("2.500 pz"), 45, 2001, bevande), QStringLiteral("2001|ACQUA|CT|10|2500|45|BEVANDE")},
        {"pack with a decimal comma and pieces after it", Import::Fornitore,
         fornitore(acqua, ct, 10, QStringLiteral("2,5 pz"), 45, 2001, bevande), QStringLiteral("2001|ACQUA|CT|10|2.5|45|BEVANDE")},
        {"every cell but the EAN blanks alone", Import::Fornitore, fornitore(b, b, b, b, b, b, b),
         QStringLiteral("2|CAFFE|PZ|22|6|0|.")},
        {"every cell but the EAN blanks and tabs", Import::Fornitore, fornitore(tab, tab, tab, tab, tab, tab, tab),
         QStringLiteral("2|CAFFE|PZ|22|6|0|.")},

        {"order quantity in thousands with a word after it", Import::Ordine, rigaOrdine(1002, v, QStringLiteral("2.500 colli")),
         QStringLiteral("2|1002|0000000000000|CT|6|2500|15000|0.5|7500")},
        {"order quantity with a decimal comma and a word after it", Import::Ordine,
         rigaOrdine(1002, v, QStringLiteral("1,5 ct")), QStringLiteral("2|1002|0000000000000|CT|6|1.5|9|0.5|4.5")},
        {"order quantity of blanks alone", Import::Ordine, rigaOrdine(1002, v, b), QString()},
        {"wholesaler quantity with a word after it", Import::ListinoL3, rigaL3(8001234567890.0, QStringLiteral("3 confezioni")),
         QStringLiteral("2|1001|8001234567890|PZ|6|3|3|1.255|3.76")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        imports::ImportReport report;
        QStringList scritto;
        if (c.import == Import::Fornitore) {
            ft::cartella(t, kFornitore, QStringLiteral("foglio1"),
                         {{QStringLiteral("'8001234567890"), QStringLiteral("CAFFE"), QStringLiteral("PZ"), 22, 6, 12550, 1001,
                           QStringLiteral("DROGHERIA")},
                          c.riga});
            fogli::ImpostazioniListino imp = ft::impostazioniFornitore(kFornitore);
            imp.decimali = 0;
            report = fogli::importoListino(ft::db(), imp).report;
            scritto = righe(QStringLiteral("SELECT codart, desart, umart, ivart, imbart, przart, desgru FROM articolo "
                                           "WHERE codart <> 1001"));
        } else {
            anagrafica();
            fogli::RichiestaOrdine ric;
            ric.tracciato = c.import == Import::Ordine ? fogli::Tracciato::Ordine : fogli::Tracciato::ListinoL3;
            ric.file = kOrdine;
            const QVariantList buona = c.import == Import::ListinoL3 ? rigaL3(123456789, 6) : rigaOrdine(1001, 8001234567890.0, 2);
            ft::cartella(t, ric.file, fogli::foglioDi(ric.tracciato), {buona, c.riga});
            const fogli::EsitoOrdine e = fogli::importoOrdine(ft::db(), ric);
            report = e.report;
            scritto = linee(QDate::currentDate().year(), e.ordine.numero).mid(1);
        }
        EXPECT_FALSE(report.failed()) << report.error.toStdString();
        EXPECT_EQ(report.rejected, 0) << report.rejectionMessages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(scritto, c.scritto.isEmpty() ? QStringList() : QStringList{c.scritto});
    }
}

// TRUE, FALSE and errors are no figures, whatever the workbook: an .xls (its cells and its formulas'
// results, its workbook stream in sectors of its own or in the mini stream), an .xlsx (cells of t="b" and
// t="e", formulas among them) and a .csv refuse the same rows in the same words, and the rows of numbers
// beside them order what they always did.
TEST_F(Cifre, TruthsAndErrorsAreNoFigureInAnXlsAnXlsxOrACsv) {
    const QString csv = QStringLiteral("C:\\sorvel\\logiche.csv");
    t.writeFile(csv, "1001;;;;;;2\r\n1001;;;;;;VERO\r\n1001;;;;;;FALSO\r\n1001;;;;;;#DIV/0!\r\n1001;;;;;;#N/A\r\n"
                     "1001;;;;;;VERO\r\n1001;;;;;;#DIV/0!\r\n1001;;;;;;1\r\n");
    // The workbooks of tests/fixtures/make-logiche.py: the same cells in an .xls of each kind and an .xlsx.
    ft::copia(t, QStringLiteral("logiche.xls"), QStringLiteral("C:\\sorvel\\logiche.xls"));
    ft::copia(t, QStringLiteral("logiche-mini.xls"), QStringLiteral("C:\\sorvel\\mini.xls"));
    const QString xlsx = QStringLiteral("C:\\sorvel\\logiche.xlsx");
    ft::copia(t, QStringLiteral("logiche.xlsx"), xlsx);

    const QStringList testi{QStringLiteral("VERO"), QStringLiteral("FALSO"), QStringLiteral("#DIV/0!"), QStringLiteral("#N/A"),
                            QStringLiteral("VERO"), QStringLiteral("#DIV/0!")};
    for (const QString& file : {QStringLiteral("C:\\sorvel\\logiche.xls"), QStringLiteral("C:\\sorvel\\mini.xls"), xlsx, csv}) {
        SCOPED_TRACE(file.toStdString());
        anagrafica();
        fogli::RichiestaOrdine ric;
        ric.file = file;
        const fogli::EsitoOrdine e = fogli::importoOrdine(ft::db(), ric);
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        // Each names its file and sheet (a .csv's sheet is "Foglio1"), then the row, the column and the text.
        QStringList attese, rifiutate;
        for (int i = 0; i < testi.size(); ++i)
            attese << QStringLiteral("riga %1, colonna G (quantita): \"%2\" non è un numero").arg(i + 2).arg(testi.at(i));
        for (const QString& m : e.report.rejectionMessages()) {
            EXPECT_TRUE(m.startsWith(file + QStringLiteral(", foglio "))) << m.toStdString();
            const qsizetype da = m.indexOf(QStringLiteral("riga "));
            rifiutate << m.mid(da, m.indexOf(QStringLiteral(" non è un numero")) + 16 - da);
        }
        EXPECT_EQ(rifiutate, attese);
        EXPECT_EQ(linee(QDate::currentDate().year(), e.ordine.numero), QStringList{QStringLiteral("1|1001|0000000000000|CT|6|3|18|1.255|22.59")});
    }
}
