/*
 * Turns one promotion line into the records a point-of-sale till reads: a fixed-width record of
 * 404 characters for layout "1" and a comma-separated record for layouts "4" and "5". dalmirt
 * formats the price with testoPrezzo and the VAT class with classeIva, and builds the layout "1"
 * record first. It then runs the ctrbar check-digit test on the EAN and builds the comma-separated
 * record only if the code passes. ctrbar may overwrite the caller's EAN with blanks after the
 * layout "1" record has already taken it.
 */
#include "promotions/cassa.h"

#include "platform/convert.h"

namespace promozioni::cassa {

namespace {

// What ctrbar puts in place of a code whose weighted sum is 0: 13 blanks, the width of an EAN
// field.
const QString kCodiceVuoto(13, QLatin1Char(' '));

// Cuts to n characters, then pads with blanks to exactly n: largo("ABC", 5) is "ABC  " and
// largo("ABCDEFG", 5) is "ABCDE".
QString largo(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }

// Puts a field at its 1-based column of a fixed record.
void metti(QString& record, int inizio, const QString& valore) { record.replace(inizio - 1, valore.size(), valore); }

}  // namespace

QString testoPrezzo(double prezzo, QChar riempi) {
    // The cents come from the number, so no separator of the user's settings can enter the field.
    QString centesimi = conv::format(qAbs(prezzo), QStringLiteral("0.00")).remove(QLatin1Char(','));
    // Leading zeros are dropped while more than one character remains, so a text of zeros only
    // ends as a single "0".
    while (centesimi.size() > 1 && centesimi.startsWith(QLatin1Char('0')))
        centesimi.remove(0, 1);
    // The minus sign goes on after the zeros are stripped, and it counts towards the 8 characters.
    if (prezzo < 0)
        centesimi.prepend(QLatin1Char('-'));
    // A 4-character text such as 1250 gets four fill characters in front; past 8 characters the
    // empty result makes dalmirt produce no record.
    return centesimi.size() > 8 ? QString() : centesimi.rightJustified(8, riempi);
}

int classeIva(const QString& iva) {
    bool numero = false;
    // The text is trimmed first, so the two-character field "4 " that dalmirt passes still gives
    // class 1, and "04" also converts to 4.
    const int aliquota = iva.trimmed().toInt(&numero);
    if (!numero)
        return 4;
    switch (aliquota) {
    case 4:
        return 1;
    case 10:
        return 2;
    case 20:
        return 3;
    default:
        return 4;
    }
}

QString eanConSpazi(const QString& ean) {
    QString out = ean;
    // Only the leading run of zeros becomes blanks: "0080123" gives "  80123", and a code of zeros
    // only becomes all blanks.
    for (qsizetype i = 0; i < out.size() && out.at(i) == QLatin1Char('0'); ++i)
        out[i] = QLatin1Char(' ');
    return out;
}

QChar ctrbar(QString& ean, printer::Printer* stampante) {
    // The code is whatever comes before the first blank in the first 13 characters; a field that
    // starts with a blank gives an empty code, which counts as having no digits.
    const QString codice = ean.left(13).section(QLatin1Char(' '), 0, 0);
    int somma = 0;
    bool cifre = !codice.isEmpty();
    // The weights run 3, 1, 3, ... from the rightmost digit before the check digit.
    for (qsizetype i = 0; cifre && i + 1 < codice.size(); ++i) {
        const QChar c = codice.at(i);
        // A non-digit, or a digit outside ASCII that isDigit also accepts, stops the sum. The last
        // character is the check digit and is not weighed here.
        if (!c.isDigit() || c.unicode() > 127) {
            cifre = false;
            break;
        }
        // With 13 characters the weight is 3 for odd i and 1 for even i; for "2000000000015" the
        // sum is 2×1 + 1×3 = 5.
        const int peso = (codice.size() - 2 - i) % 2 == 0 ? 3 : 1;
        somma += (c.unicode() - '0') * peso;
    }
    // Any refused character makes the sum 0, so the blanking below covers that case as well.
    if (!cifre)
        somma = 0;
    QChar esito = QLatin1Char(' ');
    if (cifre) {
        // For a sum of 5, (10 − 5) % 10 = 5, so the check digit 5 of "2000000000015" passes; a sum
        // ending in 0 needs check digit 0.
        const int calcolata = (10 - somma % 10) % 10;
        const QChar ultima = codice.at(codice.size() - 1);
        // A check digit that is not an ASCII digit counts as 0 in the comparison.
        const int scritta = ultima.isDigit() && ultima.unicode() <= 127 ? ultima.unicode() - '0' : 0;
        if (scritta != calcolata) {
            esito = QLatin1Char('E');
            // The printed line is the first 13 characters as given, before any blanking.
            if (stampante)
                stampante->print(ean.left(13).leftJustified(13, QLatin1Char(' ')));
        }
    }
    // A zero sum also comes from all-zero digits or from a one-character code, where the loop
    // weighs nothing. Such a code is refused and blanked even when its check digit matches.
    if (somma == 0) {
        esito = QLatin1Char('E');
        ean = kCodiceVuoto;
    }
    return esito;
}

QStringList dalmirt(const Articolo& a, const QString& tracciato, QString& ean, printer::Printer* stampante, const QDate& oggi) {
    // A price that is not a number converts to 0, so it produces no record. Each early exit comes
    // before the EAN is touched.
    const double prezzo = a.prezzo.toDouble();
    if (prezzo == 0)
        return {};
    if (tracciato != QStringLiteral("1") && tracciato != QStringLiteral("4") && tracciato != QStringLiteral("5"))
        return {};
    const bool zeri = tracciato == QStringLiteral("5");
    const QString prezzoTesto = testoPrezzo(prezzo, zeri ? QLatin1Char('0') : QLatin1Char(' '));
    if (prezzoTesto.isEmpty())
        return {};
    // From here on the caller's EAN is exactly 13 characters, cut or padded with blanks.
    ean = largo(ean, 13);
    const QString descrizione40 = largo(a.descrizione, 40);
    const QString iva = largo(conv::str(a.iva), 2);
    const int classe = classeIva(iva);
    const bool propria = ean.startsWith(QLatin1Char('2'));
    // The 20-character EAN field: a code starting with 2, which also gets "L" at column 87, is
    // followed by seven zeros; any other code is preceded by them.
    const QString campoEan = propria ? ean + QStringLiteral("0000000") : QStringLiteral("0000000") + ean;
    // An invalid oggi, the default one included, means today's date.
    const QDate giorno = oggi.isValid() ? oggi : QDate::currentDate();

    QStringList out;
    if (tracciato == QStringLiteral("1")) {
        // Places no field fills are blanks.
        QString r(404, QLatin1Char(' '));
        // Each metti call writes over blanks at a 1-based column; a field that ends inside the
        // record keeps its length at 404.
        metti(r, 1, QStringLiteral("    0"));
        metti(r, 6, giorno.toString(QStringLiteral("yyyyMMdd")));
        metti(r, 14, QStringLiteral("08:30"));
        metti(r, 19, QStringLiteral("A"));
        metti(r, 61, campoEan);
        metti(r, 87, propria ? QStringLiteral("L") : QStringLiteral(" "));
        metti(r, 88, descrizione40);
        metti(r, 128, largo(a.descrizione, 21));
        metti(r, 149, QStringLiteral("  1"));
        metti(r, 164, QStringLiteral("  0"));
        metti(r, 167, QStringLiteral(" %1").arg(classe));
        metti(r, 174, QStringLiteral("       0"));
        metti(r, 182, prezzoTesto);
        metti(r, 190, QStringLiteral("  0.000"));
        metti(r, 197, QStringLiteral("    0"));
        metti(r, 232, QStringLiteral("  0    0    0    0"));
        metti(r, 262, QStringLiteral("   0.00      0 0    0  0.00       0        0     0.00        0     0     0.00        0   0"
                                     "    0 0.00  0    0    0        0    0                "));
        out << r;
    }
    // The test comes after the layout "1" record, so that record keeps the code even when ctrbar
    // blanks it. A failed test returns just that record, or nothing for layouts "4" and "5".
    if (ctrbar(ean, stampante) != QLatin1Char(' '))
        return out;
    const QString descrizione14 = descrizione40.left(14);
    const QString quota = QStringLiteral("\"");
    // This holds for layouts "4" and "5" only, because every other layout was refused above.
    if (tracciato == QStringLiteral("4") || zeri) {
        // The widths 15+16+8+2+2+1+2+10+8 = 64, plus eight commas, give 72 characters; the class
        // is a single digit from 1 to 4.
        const QStringList campi{quota + (zeri ? eanConSpazi(ean) : ean) + quota,
                                quota + descrizione14 + quota,
                                prezzoTesto,
                                QStringLiteral("00"),
                                QStringLiteral("00"),
                                QString::number(classe),
                                zeri ? QStringLiteral("01") : QStringLiteral(" 1"),
                                QStringLiteral(" 000000000"),
                                QStringLiteral(" 0000000")};
        out << campi.join(QLatin1Char(','));
    }
    return out;
}

}  // namespace promozioni::cassa
