#pragma once
// Promotion and assignment lines with every field at its column.
#include <QString>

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
    int lunghezza = 318;
};

inline QString riga(const Riga& r) {
    QString l(318, QLatin1Char(' '));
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
    put(236, 3, r.reparto);
    return l.left(r.lunghezza);
}

// year (4), number (5), customer (6), flag (1)
inline QString assegnazione(const QString& anno, const QString& numero, const QString& cliente, const QString& flag = QStringLiteral(" ")) {
    return anno.leftJustified(4) + numero.rightJustified(5, QLatin1Char('0')) + cliente.leftJustified(6) + flag;
}

}  // namespace promofix
