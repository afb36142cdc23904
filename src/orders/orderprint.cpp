#include "orders/orderprint.h"

#include "platform/convert.h"
#include "platform/database.h"

#include <QHash>
#include <QSqlQuery>

namespace orders {

namespace {

// Texts keep their leftmost characters; figures are never cut.
QString textLeft(const QString& s, int w) { return s.left(w).leftJustified(w, QLatin1Char(' ')); }
QString textRight(const QString& s, int w) { return s.left(w).rightJustified(w, QLatin1Char(' ')); }
QString figure(const QString& s, int w) { return s.rightJustified(w, QLatin1Char(' ')); }

const QString kFont = QStringLiteral("courier new");

void pageHeader(printer::Printer& p, const OrderPrintInfo& info, bool firstPage) {
    p.setFontName(kFont);
    p.setFontSize(16);
    p.setFontBold(false);
    p.print(QString(20, QLatin1Char(' ')) + QStringLiteral("***   STAMPA ORDINE   ***"));
    p.setFontSize(12);
    const QString cliente = info.descCliente.left(35).leftJustified(35);
    const QString sede = info.descSede.left(35).leftJustified(35);
    if (firstPage)
        p.print(QStringLiteral("Cliente:--") + QString::number(info.codCliente) + QStringLiteral("--") + cliente +
                QLatin1Char(' ') + sede);
    else
        p.print(QStringLiteral("Cliente:  ") + cliente + QStringLiteral("  ") + sede);
    p.print(QStringLiteral("       "));
    p.setFontSize(10);
    const QDate today = info.today.isValid() ? info.today : QDate::currentDate();
    p.print(QStringLiteral("        Ordine numero ") + QString::number(info.key.numero) + QStringLiteral(" Anno ") +
            QString::number(info.key.anno) + QStringLiteral(" del ") + conv::formatDate(info.dataOr).leftJustified(10) +
            QStringLiteral("        Richiesta il ") + conv::formatDate(today) + QStringLiteral("         Pag. ") +
            QString::number(p.page()));
    printer::rule(p);
    p.print();
    p.setFontSize(8);
    p.setFontBold(true);
    p.print(orderPrintHeading());
    printer::rule(p);
    p.print();
    p.setFontBold(false);
}

}  // namespace

QString orderPrintHeading() {
    struct Word {
        int column;
        const char* text;
    };
    static const Word words[] = {{1, "Codice"},  {18, "Descrizione"}, {44, "Codice Ean"}, {60, "Imb."},
                                 {66, "U.M."},   {73, "Colli"},       {82, "Pezzi"},      {93, "Prezzo"},
                                 {105, "Importo"}, {116, "Iva"}};
    QString s;
    for (const Word& w : words) {
        s = s.leftJustified(w.column - 1, QLatin1Char(' '));
        s += QString::fromLatin1(w.text);
    }
    return s.leftJustified(120, QLatin1Char(' '));
}

QString orderPrintLine(const QVariant& articoli, const QString& descrizione, const QString& ean, const QVariant& imballo,
                       const QString& unitam, double colli, double pezzi, double prezzo, const QString& rise,
                       double totale, const QVariant& iva) {
    return figure(conv::str(articoli), 9) + QLatin1Char(' ') + textLeft(descrizione, 30) + QStringLiteral("   ") +
           textLeft(ean, 13) + QStringLiteral("  ") + figure(conv::str(imballo), 3) + QStringLiteral("   ") +
           textRight(unitam, 3) + QLatin1Char(' ') + figure(formatPackages(colli), 9) + QLatin1Char(' ') +
           figure(formatPackages(pezzi), 9) + QStringLiteral("  ") +
           figure(conv::format(prezzo, QStringLiteral("###,##0.0000")), 9) + QStringLiteral("  ") + rise +
           QLatin1Char(' ') + figure(conv::format(totale, QStringLiteral("#,###,##0.00")), 11) + QStringLiteral("  ") +
           figure(conv::str(iva), 3);
}

printer::EndResult printOrder(printer::Printer& p, QSqlDatabase db, const OrderPrintInfo& info) {
    // The rise of each re-priced article; a code listed twice counts with its first row.
    QHash<qint64, double> rises;
    {
        QSqlQuery v = database::select(db, QStringLiteral("SELECT codart, perc FROM variazioni ORDER BY rowid"));
        while (v.next()) {
            const qint64 code = v.value(0).toLongLong();
            if (!rises.contains(code))
                rises.insert(code, v.value(1).toDouble());
        }
    }

    p.setDocumentName(QStringLiteral("ordine"));
    p.scaleTwips();
    pageHeader(p, info, true);

    int onPage = 0;
    double totColli = 0, imponibile = 0, imposta = 0;
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT articoli, descrizione, eanrig, imballo, unitam, quantita, colli, "
                                                  "prezzo, totrig, iva FROM movimenti WHERE bannoc = ? AND bnumer = ? "
                                                  "ORDER BY bns"),
                                   {info.key.anno, info.key.numero});
    while (q.next()) {
        ++onPage;
        QString rise;
        bool bold = false;
        const auto found = rises.constFind(q.value(0).toLongLong());
        if (found != rises.constEnd() && *found > 0) {
            bold = true;
            rise = conv::format(*found, QStringLiteral("###"));
        }
        const double colli = q.value(5).toDouble();
        const double totale = q.value(8).toDouble();
        totColli += colli;
        imposta += q.value(9).toDouble() / 100.0 * totale;
        imponibile += totale;
        p.setFontName(kFont);
        p.setFontSize(8);
        p.setFontBold(bold);
        p.print(orderPrintLine(q.value(0), q.value(1).toString(), q.value(2).toString(), q.value(3),
                               q.value(4).toString(), colli, q.value(6).toDouble(), q.value(7).toDouble(), rise, totale,
                               q.value(9)));
        if (onPage == kLinesPerPage) {
            printer::rule(p);
            p.newPage();
            p.print();
            pageHeader(p, info, false);
            onPage = 0;
        }
    }

    printer::rule(p);
    p.print();
    p.setFontName(kFont);
    p.setFontSize(10);
    p.setFontBold(true);
    p.print(QStringLiteral("   Totale Colli = ") + formatPackages(totColli).leftJustified(11, QLatin1Char(' ')));
    const double generale = Currency::fromDouble(imponibile).toDouble() + imposta;
    p.print(QStringLiteral("   Totale Imponibile = ") + conv::format(imponibile, QStringLiteral("#,###,###.00")) +
            QStringLiteral("   Totale Iva = ") + conv::format(imposta, QStringLiteral("#,###,##0.00")) +
            QStringLiteral("   Totale generale = ") +
            conv::format(Currency::fromDouble(generale).toDouble(), QStringLiteral("#,###,##0.00")));
    p.setFontBold(false);
    return p.endDoc();
}

}  // namespace orders
