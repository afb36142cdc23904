/*
 * Builds fixed-width text records for tests that read promotion files. Each struct holds every
 * field as ready-made text with defaults that already fill their width. Its builder function
 * starts from a line of spaces and writes each field at its 1-based column. A value longer than
 * its width is cut, and a shorter one is padded on the right with spaces. Numeric fields are
 * therefore not zero-filled here, so callers pass them already padded, as the defaults are.
 */
#pragma once
// Promotion and assignment lines with every field at its column.
#include <QString>
#include <initializer_list>

namespace promofix {

struct Riga {
    QString anno = QStringLiteral("2026");
    QString numero = QStringLiteral("00031");
    QString data = QStringLiteral("01/12/26");
    QString codice = QStringLiteral("000000001");
    QString ean = QStringLiteral("8000000000001");
    QString descrizione = QStringLiteral("ARTICOLO IN OFFERTA");
    QString pezzi = QStringLiteral("0012");
    QString unita = QStringLiteral("PZ");
    QString iva = QStringLiteral("22");
    QString costo = QStringLiteral("000010000");     // 10.000
    QString inizio = QStringLiteral("05/12/26");
    QString fine = QStringLiteral("20/12/26");
    QString tipo = QStringLiteral("L");
    QString pubblico = QStringLiteral("000012500");  // 12.500
    QString promozione = QStringLiteral("VOLANTINO DICEMBRE");
    QString nota = QStringLiteral("NOTA");
    QString lunga = QStringLiteral("DESCRIZIONE LUNGA DELL'ARTICOLO");
    QString reparto = QStringLiteral("007");
    // Length of the returned line. The record is always built at 318 characters and then cut with
    // left(), so a smaller value drops the trailing fields, while a larger one still yields 318.
    int lunghezza = 318;
};

inline QString riga(const Riga& r) {
    QString l(318, QLatin1Char(' '));
    // Converts the 1-based start to QString's 0-based index. It truncates the value with
    // left(width) and pads it with leftJustified(width), so the line keeps its length.
    const auto put = [&](int start, int width, const QString& v) { l.replace(start - 1, width, v.left(width).leftJustified(width)); };
    put(1, 4, r.anno);
    put(6, 5, r.numero);
    put(12, 8, r.data);
    put(21, 9, r.codice);
    put(31, 13, r.ean);
    put(45, 30, r.descrizione);
    put(76, 4, r.pezzi);
    put(81, 2, r.unita);
    put(84, 2, r.iva);
    put(102, 9, r.costo);
    put(114, 8, r.inizio);
    put(125, 8, r.fine);
    put(134, 1, r.tipo);
    put(136, 9, r.pubblico);
    put(152, 50, r.promozione);
    put(203, 15, r.nota);
    put(219, 100, r.lunga);
    // Written after lunga (columns 219–318), so the department code overwrites columns 236–238 of
    // the long description; swapping these two calls would lose it.
    put(236, 3, r.reparto);
    return l.left(r.lunghezza);
}

// year (4), number (5), customer (6), flag (1)
inline QString assegnazione(const QString& anno, const QString& numero, const QString& cliente, const QString& flag = QStringLiteral(" ")) {
    // Gives 16 characters for short input: for example, numero "31" becomes "00031". The padding
    // calls don't truncate, so an anno over 4 or a cliente over 6 characters shifts every field
    // after it.
    return anno.leftJustified(4) + numero.rightJustified(5, QLatin1Char('0')) + cliente.leftJustified(6) + flag;
}

// A line of the given length with each value at its 1-based column.
struct Campo {
    // 1-based column, as in the file layouts.
    int start;
    int width;
    QString value;
};
inline QString linea(int length, std::initializer_list<Campo> campi) {
    QString l(length, QLatin1Char(' '));
    // Fields are written in list order, so where two overlap, the later one wins.
    for (const Campo& c : campi)
        l.replace(c.start - 1, c.width, c.value.left(c.width).leftJustified(c.width));
    return l;
}

// A line of the grid promotion file (206 characters).
struct Griglia {
    QString anno = QStringLiteral("2026");
    QString numero = QStringLiteral("00050");
    QString data = QStringLiteral("01/12/26");
    QString ean = QStringLiteral("8000000000001");
    QString descrizione = QStringLiteral("ARTICOLO GRIGLIA");
    QString pezzi = QStringLiteral("0006");
    QString unita = QStringLiteral("PZ");
    QString iva = QStringLiteral("10");
    QString costo = QStringLiteral("000005000");     // 5.000
    QString inizio = QStringLiteral("05/12/26");
    QString fine = QStringLiteral("20/12/26");
    QString tipo = QStringLiteral("G");
    QString pubblico = QStringLiteral("000010000");  // 10.000
};
inline QString griglia(const Griglia& g) {
    // Columns 21–26 always get the fixed code "000001", which no Griglia field can change. Columns
    // past 148 stay blank.
    return linea(206, {{1, 4, g.anno}, {6, 5, g.numero}, {12, 8, g.data}, {21, 6, QStringLiteral("000001")}, {28, 13, g.ean},
                       {42, 30, g.descrizione}, {73, 4, g.pezzi}, {78, 2, g.unita}, {81, 2, g.iva}, {99, 9, g.costo},
                       {111, 8, g.inizio}, {122, 8, g.fine}, {131, 1, g.tipo}, {140, 9, g.pubblico}});
}

// A record of the customer promotion file (305 characters).
struct Cliente {
    QString codafo = QStringLiteral("000123");
    QString descrizione = QStringLiteral("ARTICOLO CLIENTE");
    QString reparto = QStringLiteral("012");
    QString iva = QStringLiteral("22");
    QString pezzi = QStringLiteral("0012");
    QString ean = QStringLiteral("8000000000001");
    QString tipo = QStringLiteral("O");
    QString inizio = QStringLiteral("150316");
    QString fine = QStringLiteral("310316");
    QString prezzo = QStringLiteral("0001220");    // 12.20
    QString costo = QStringLiteral("000000750");   // 7.50
    QString unita = QStringLiteral("PZ");
};
inline QString cliente(const Cliente& c) {
    // Columns 1–2 are always left blank. The dates use six digits without separators, unlike the
    // other layouts.
    return linea(305, {{3, 6, c.codafo}, {16, 40, c.descrizione}, {76, 3, c.reparto}, {95, 2, c.iva}, {106, 4, c.pezzi},
                       {110, 13, c.ean}, {149, 1, c.tipo}, {151, 6, c.inizio}, {157, 6, c.fine}, {167, 7, c.prezzo},
                       {174, 9, c.costo}, {205, 2, c.unita}});
}

// A line of the promotion file as the promotion articles import reads it (short article code).
struct Breve {
    QString anno = QStringLiteral("2026");
    QString numero = QStringLiteral("00031");
    QString codice = QStringLiteral("000777");
    QString ean = QStringLiteral("8000000000777");
    QString descrizione = QStringLiteral("NUOVO IN PROMOZIONE");
    QString pezzi = QStringLiteral("0006");
    QString unita = QStringLiteral("CT");
    QString iva = QStringLiteral("10");
    QString costo = QStringLiteral("000001500");   // 1.5
    QString rifatturazione = QStringLiteral("Rifatturazione");
};
inline QString breve(const Breve& b) {
    // The validity dates are fixed here rather than taken from Breve. The re-invoicing text fills
    // columns 200–213 of the 230-character line.
    return linea(230, {{1, 4, b.anno}, {6, 5, b.numero}, {21, 6, b.codice}, {28, 13, b.ean}, {42, 30, b.descrizione},
                       {73, 4, b.pezzi}, {78, 2, b.unita}, {81, 2, b.iva}, {99, 9, b.costo}, {111, 8, QStringLiteral("05/12/26")},
                       {122, 8, QStringLiteral("20/12/26")}, {200, 14, b.rifatturazione}});
}

}  // namespace promofix
