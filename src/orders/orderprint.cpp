#include "orders/orderprint.h"

#include "platform/convert.h"
#include "platform/database.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <vector>

namespace orders {

namespace {

// Texts keep their leftmost characters; figures are never cut.
QString textLeft(const QString& s, int w) { return s.left(w).leftJustified(w, QLatin1Char(' ')); }
QString textRight(const QString& s, int w) { return s.left(w).rightJustified(w, QLatin1Char(' ')); }
QString figure(const QString& s, int w) { return s.rightJustified(w, QLatin1Char(' ')); }

const QString kFont = QStringLiteral("courier new");
constexpr double kDetailSize = 8;
constexpr double kTotalsSize = 10;

// The figures of a detail line, written as the print writes them.
struct Figures {
    QString code, pack, packages, pieces, price, amount, vat;
};

Figures figuresOf(const QVariant& articoli, const QVariant& imballo, double colli, double pezzi, double prezzo,
                  double totale, const QVariant& iva) {
    return {conv::str(articoli),
            conv::str(imballo),
            formatPackages(colli),
            formatPackages(pezzi),
            conv::format(prezzo, QStringLiteral("###,##0.0000")),
            conv::format(totale, QStringLiteral("#,###,##0.00")),
            conv::str(iva)};
}

// The widths of the figure columns: the layout's, or an order's, each as wide as the widest figure of the
// order, so that a large figure keeps its column in line with the others.
struct Widths {
    int code = 9, pack = 3, packages = 9, pieces = 9, price = 9, amount = 11, vat = 3;
    void fit(const Figures& f) {
        code = std::max(code, int(f.code.size()));
        pack = std::max(pack, int(f.pack.size()));
        packages = std::max(packages, int(f.packages.size()));
        pieces = std::max(pieces, int(f.pieces.size()));
        price = std::max(price, int(f.price.size()));
        amount = std::max(amount, int(f.amount.size()));
        vat = std::max(vat, int(f.vat.size()));
    }
};

QString detailLine(const Figures& f, const QString& descrizione, const QString& ean, const QString& unitam,
                   const QString& rise, const Widths& w) {
    return figure(f.code, w.code) + QLatin1Char(' ') + textLeft(descrizione, 30) + QStringLiteral("   ") +
           textLeft(ean, 13) + QStringLiteral("  ") + figure(f.pack, w.pack) + QStringLiteral("   ") +
           textRight(unitam, 3) + QLatin1Char(' ') + figure(f.packages, w.packages) + QLatin1Char(' ') +
           figure(f.pieces, w.pieces) + QStringLiteral("  ") + figure(f.price, w.price) + QStringLiteral("  ") + rise +
           QLatin1Char(' ') + figure(f.amount, w.amount) + QStringLiteral("  ") + figure(f.vat, w.vat);
}

// The heading's words stay over their columns: a column widened moves the words from its own on.
QString heading(const Widths& w) {
    const Widths part;
    const int code = w.code - part.code;
    const int pack = code + w.pack - part.pack;
    const int packages = pack + w.packages - part.packages;
    const int pieces = packages + w.pieces - part.pieces;
    const int price = pieces + w.price - part.price;
    const int amount = price + w.amount - part.amount;
    const int vat = amount + w.vat - part.vat;
    struct Word {
        int column;
        const char* text;
    };
    const Word words[] = {{1, "Codice"},           {18 + code, "Descrizione"},  {44 + code, "Codice Ean"},
                          {60 + pack, "Imb."},     {66 + pack, "U.M."},         {73 + packages, "Colli"},
                          {82 + pieces, "Pezzi"},  {93 + price, "Prezzo"},      {105 + amount, "Importo"},
                          {116 + vat, "Iva"}};
    QString s;
    for (const Word& word : words) {
        s = s.leftJustified(word.column - 1, QLatin1Char(' '));
        s += QString::fromLatin1(word.text);
    }
    return s.leftJustified(120 + vat, QLatin1Char(' '));
}

// The characters of a text that take room on the page: its blanks at the end take none.
qsizetype inkedSize(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return n;
}
QString inked(const QString& s) { return s.left(inkedSize(s)); }

// The size, at most `size`, at which every text fits the page's width in the printer's font (its name and
// weight as set): a text wider than the page at its own size is printed smaller rather than cut at the
// page's edge. Sizes go by the twentieth of a point, the font's own step.
double fittingSize(printer::Printer& p, double size, const QStringList& texts) {
    const double room = printer::Printer::printableTwips().width();
    const auto widest = [&](double s) {
        p.setFontSize(s);
        double w = 0;
        for (const QString& t : texts)
            w = std::max(w, p.textWidth(inked(t)));
        return w;
    };
    double fitted = size;
    const double w = widest(size);
    if (w > room) {
        fitted = std::floor(size * room / w * 20) / 20;
        while (fitted > 0.05 && widest(fitted) > room)
            fitted -= 0.05;
    }
    p.setFontSize(size);
    return fitted;
}

// Prints a text at its size, or smaller when the page would not hold it whole.
void printFitted(printer::Printer& p, double size, const QString& text) {
    p.setFontSize(fittingSize(p, size, {text}));
    p.print(text);
}

// The longest text of a list, the one whose width the page must hold (a fixed-pitch font: the one of the
// most characters).
QString longest(const QStringList& texts) {
    qsizetype most = -1;
    QString out;
    for (const QString& t : texts) {
        if (const qsizetype n = inkedSize(t); n > most) {
            most = n;
            out = t;
        }
    }
    return out;
}

void pageHeader(printer::Printer& p, const OrderPrintInfo& info, bool firstPage, const QString& columns,
                double columnsSize) {
    p.setFontName(kFont);
    p.setFontBold(false);
    printFitted(p, 16, QString(20, QLatin1Char(' ')) + QStringLiteral("***   STAMPA ORDINE   ***"));
    const QString cliente = info.descCliente.left(35).leftJustified(35);
    const QString sede = info.descSede.left(35).leftJustified(35);
    if (firstPage)
        printFitted(p, 12, QStringLiteral("Cliente:--") + QString::number(info.codCliente) + QStringLiteral("--") + cliente +
                              QLatin1Char(' ') + sede);
    else
        printFitted(p, 12, QStringLiteral("Cliente:  ") + cliente + QStringLiteral("  ") + sede);
    p.setFontSize(12);
    p.print(QStringLiteral("       "));
    const QDate today = info.today.isValid() ? info.today : QDate::currentDate();
    printFitted(p, 10,
               QStringLiteral("        Ordine numero ") + QString::number(info.key.numero) + QStringLiteral(" Anno ") +
                   QString::number(info.key.anno) + QStringLiteral(" del ") + conv::formatDate(info.dataOr).leftJustified(10) +
                   QStringLiteral("        Richiesta il ") + conv::formatDate(today) + QStringLiteral("         Pag. ") +
                   QString::number(p.page()));
    p.setFontSize(10);
    printer::rule(p);
    p.print();
    p.setFontSize(columnsSize);
    p.setFontBold(true);
    p.print(columns);
    printer::rule(p);
    p.print();
    p.setFontBold(false);
}

// An amount taken as money: to the ten-thousandth, within what money holds; past that, as it is (a money
// value there would stop at the largest amount and print less than the order holds).
double asMoney(double v) { return std::fabs(v) < Currency::kMostUnits ? Currency::fromDouble(v).toDouble() : v; }

}  // namespace

QString orderPrintHeading() { return heading(Widths{}); }

QString orderPrintLine(const QVariant& articoli, const QString& descrizione, const QString& ean, const QVariant& imballo,
                       const QString& unitam, double colli, double pezzi, double prezzo, const QString& rise,
                       double totale, const QVariant& iva) {
    return detailLine(figuresOf(articoli, imballo, colli, pezzi, prezzo, totale, iva), descrizione, ean, unitam, rise,
                      Widths{});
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

    // The lines are read first: the widest figure of the order sets its columns, and the longest line the
    // size every line is printed at.
    struct Row {
        Figures figures;
        QString descrizione, ean, unitam, rise;
        bool bold = false;
    };
    std::vector<Row> rows;
    Widths widths;
    double totColli = 0, imponibile = 0, imposta = 0;
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT articoli, descrizione, eanrig, imballo, unitam, quantita, colli, "
                                                  "prezzo, totrig, iva FROM movimenti WHERE bannoc = ? AND bnumer = ? "
                                                  "ORDER BY bns"),
                                   {info.key.anno, info.key.numero});
    while (q.next()) {
        Row r;
        const auto found = rises.constFind(q.value(0).toLongLong());
        if (found != rises.constEnd() && *found > 0) {
            r.bold = true;
            r.rise = conv::format(*found, QStringLiteral("###"));
        }
        const double colli = q.value(5).toDouble();
        const double totale = q.value(8).toDouble();
        totColli += colli;
        imposta += q.value(9).toDouble() / 100.0 * totale;
        imponibile += totale;
        r.figures = figuresOf(q.value(0), q.value(3), colli, q.value(6).toDouble(), q.value(7).toDouble(), totale, q.value(9));
        r.descrizione = q.value(1).toString();
        r.ean = q.value(2).toString();
        r.unitam = q.value(4).toString();
        widths.fit(r.figures);
        rows.push_back(std::move(r));
    }
    q.finish();

    QStringList lines, boldLines;
    lines.reserve(qsizetype(rows.size()));
    for (const Row& r : rows) {
        lines << detailLine(r.figures, r.descrizione, r.ean, r.unitam, r.rise, widths);
        if (r.bold)
            boldLines << lines.last();
    }
    const QString columns = heading(widths);
    p.setDocumentName(QStringLiteral("ordine"));
    p.scaleTwips();
    // One size for the lines and their heading, the largest at which the longest of them is whole.
    p.setFontName(kFont);
    p.setFontBold(true);
    double detailSize = fittingSize(p, kDetailSize, {longest(boldLines), columns});
    p.setFontBold(false);
    detailSize = std::min(detailSize, fittingSize(p, kDetailSize, {longest(lines)}));

    pageHeader(p, info, true, columns, detailSize);
    int onPage = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        ++onPage;
        p.setFontName(kFont);
        p.setFontSize(detailSize);
        p.setFontBold(rows[i].bold);
        p.print(lines[qsizetype(i)]);
        if (onPage == kLinesPerPage) {
            printer::rule(p);
            p.newPage();
            p.print();
            pageHeader(p, info, false, columns, detailSize);
            onPage = 0;
        }
    }

    printer::rule(p);
    p.print();
    p.setFontName(kFont);
    p.setFontBold(true);
    const double generale = asMoney(asMoney(imponibile) + imposta);
    const QString imponibileText = QStringLiteral("   Totale Imponibile = ") + conv::format(imponibile, QStringLiteral("#,###,###.00"));
    const QString ivaText = QStringLiteral("   Totale Iva = ") + conv::format(imposta, QStringLiteral("#,###,##0.00"));
    const QString generaleText = QStringLiteral("   Totale generale = ") + conv::format(generale, QStringLiteral("#,###,##0.00"));
    QStringList totals{QStringLiteral("   Totale Colli = ") + formatPackages(totColli).leftJustified(11, QLatin1Char(' ')),
                       imponibileText + ivaText + generaleText};
    // Totals too wide for one line take a line each.
    if (fittingSize(p, kTotalsSize, {totals.last()}) < kTotalsSize)
        totals = QStringList{totals.first(), imponibileText, ivaText, generaleText};
    p.setFontSize(fittingSize(p, kTotalsSize, totals));
    for (const QString& t : totals)
        p.print(t);
    p.setFontBold(false);
    return p.endDoc();
}

}  // namespace orders
