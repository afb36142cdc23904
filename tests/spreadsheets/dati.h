#pragma once
// The rows of the workbooks the tests read. The .xls fixtures of tests/fixtures hold the same cells
// (fornitore.xls, ordine.xls, listinol3.xls: these rows saved by the workbook layer as .xlsx, then
// converted once by a spreadsheet program).
#include <QList>
#include <QString>
#include <QVariant>

namespace ft {

// A supplier's price list under the profile EAN A, description B, unit C, VAT D, pack E, price F (two
// implied decimals), code G, group H.
inline QList<QVariantList> righeFornitore() {
    const QVariant vuota;
    return {
        // A heading: its EAN cell has no apostrophe, so the row is refused.
        {QStringLiteral("EAN"), QStringLiteral("Descrizione"), QStringLiteral("UM"), QStringLiteral("IVA"),
         QStringLiteral("Imballo"), QStringLiteral("Prezzo"), QStringLiteral("Codice"), QStringLiteral("Gruppo")},
        // No VAT yet: "10".
        {QStringLiteral("'8001234567890"), QStringLiteral("CAFFE MOKA 250G"), QStringLiteral("PZ"), vuota, 6, 12550, 1001,
         QStringLiteral("DROGHERIA")},
        // The EAN after the apostrophe, zero-filled; description, unit and pack carried over; VAT 4 is "04".
        {QStringLiteral("ab'123"), vuota, vuota, 4, vuota, 350, 1002, QStringLiteral("drogheria")},
        // No number after the apostrophe: no article, but its group is made.
        {QStringLiteral("x'y"), QStringLiteral("NIENTE"), QStringLiteral("CT"), 10, 1, 100, 1003, QStringLiteral("BEVANDE")},
        // Code 1001 again: one article, main EAN from the first row, the rest from this one (the VAT of
        // the row before), a second EAN.
        {QStringLiteral("'8009876543210"), QStringLiteral("ACQUA NATURALE"), QStringLiteral(" "), vuota, 12, 45, 1001,
         QStringLiteral("BEVANDE")},
        // A number where the EAN text should be: refused.
        {8001234567890.0, QStringLiteral("NUMERO"), QStringLiteral("PZ"), 22, 1, 100, 1005, QStringLiteral("ALTRO")},
        // An EAN already taken: a second article with it as its main EAN, no second codean row; VAT 0 is "10".
        {QStringLiteral("'8001234567890"), QStringLiteral("DOPPIO"), QStringLiteral("PZ"), 0, 1, 100, 1004, vuota},
        {},
        // No code: the row counter (9); the description kept to 50, the group to 20.
        {QStringLiteral("'4006381333931"), QString(60, QLatin1Char('D')), QStringLiteral("KG"), 22, 2.5, 199, vuota,
         QStringLiteral("GRUPPO CON UN NOME TROPPO LUNGO")},
    };
}

// An order workbook (the export workbook's layout): code A, EAN B, description C, quantity G.
inline QList<QVariantList> righeOrdine() {
    const QVariant v;
    return {
        {QStringLiteral("Codice"), QStringLiteral("EAN"), QStringLiteral("Descrizione"), v, v, v, QStringLiteral("Colli")},
        {1001, 8001234567890.0, QStringLiteral("CAFFE"), v, v, v, 2},
        {v, 8009876543210.0, QStringLiteral("ACQUA"), v, v, v, 2.5},
        {1001, v, QStringLiteral("CAFFE ANCORA"), v, v, v, 3},
        {v, 12345, QStringLiteral("SCONOSCIUTO"), v, v, v, 1},
        {9999, v, QStringLiteral("NON IN ANAGRAFICA"), v, v, v, 1},
        {12345678901.0, 8001234567890.0, QStringLiteral("CODICE LUNGO"), v, v, v, 1},
        {1002, v, QStringLiteral("QUANTITA ZERO"), v, v, v, 0},
        {1002, v, QStringLiteral("TESTO"), v, v, v, QStringLiteral("1,5")},
    };
}

// The wholesaler's list with quantities (sheet "RUSL"): code or EAN B, unit text G, quantity N.
inline QList<QVariantList> righeListinoL3() {
    const QVariant v;
    const auto riga = [v](const QVariant& b, const QVariant& g, const QVariant& n) {
        return QVariantList{v, b, QStringLiteral("descrizione"), v, v, v, g, v, v, v, v, v, v, n};
    };
    return {
        riga(123456789, QStringLiteral("cf 12 pz"), 6),
        riga(123456789, QStringLiteral("CF 12 PZ"), 1),
        riga(8009876543210.0, QString(), 2),
        riga(8001111111111.0, QStringLiteral("pz"), 1),
        riga(8009876543210.0, QStringLiteral("pz"), 5),
        riga(8009876543210.0, QStringLiteral("1234567890123456pz"), 12),
        riga(8009876543210.0, QStringLiteral("sfuso pz"), 12),
    };
}

}  // namespace ft
