/*
 * Builds the query pieces of the variazioni list and draws its boxed print. iniziale and ricerca
 * return a Filtro: WHERE text with a single placeholder, its bound value, and an ORDER BY. stampa
 * first counts the rows under that filter, then selects sqlCampi plus the filter and order, and
 * daStampare keeps or skips each row according to the mode. The drawing code shares its
 * coordinates through M() (stampa_x, stampa_x_succ, stampa_y, stampa_fondo). testata sets them for
 * the header boxes, and the row loop moves stampa_y down before cella draws each of the eight
 * cells, all on a 450 by 650 unit page.
 */
#include "articles/variazioni.h"

#include "app/modulo1.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QDate>
#include <QSqlQuery>

namespace variazioni {

namespace {

// Each row is 15 units tall, so a full page of 37 rows takes 555 units below the header.
constexpr int kRighePerPagina = 37;

struct Cella {
    int da, a;
};
// Left and right edges of the eight columns. Each cell starts where the one before it ends, so the
// row runs without gaps from 10 to 450, the full width of the scale that stampa sets.
constexpr Cella kCelle[8] = {{10, 40}, {40, 150}, {150, 200}, {200, 235}, {235, 270}, {270, 290}, {290, 350}, {350, 450}};

// One boxed cell of the current row: the outline, then the text 2 units in from its corner.
void cella(printer::Printer& p, int i, const QString& testo) {
    // The x edges written here stay in M(), so whatever draws next starts from them.
    Modulo1& m = M();
    m.stampa_x = kCelle[i].da;
    m.stampa_x_succ = kCelle[i].a;
    p.box(m.stampa_x, m.stampa_y, m.stampa_x_succ, m.stampa_fondo, Qt::black);
    p.setCurrentX(m.stampa_x + 2);
    p.setCurrentY(m.stampa_y + 2);
    if (i == 7)
        p.print(testo);
    else
        p.write(testo);
}

QString titolo(QChar modo) {
    if (modo == QLatin1Char('N'))
        return QStringLiteral("LISTA ARTICOLI NUOVI");
    if (modo == QLatin1Char('+'))
        return QStringLiteral("LISTA ARTICOLI AUMENTATI");
    if (modo == QLatin1Char('-'))
        return QStringLiteral("LISTA ARTICOLI DIMINUITI");
    // An unknown mode gives an empty title, and the header box is drawn with no text in it.
    return {};
}

// Draws three boxes 25 to 45 units down: the date, the title and the name box. It then adds the
// row of column headings and leaves the line width at 1 for the data rows. The font becomes Times
// New Roman after the date box and stays that way for the rest of the page.
void testata(printer::Printer& p, QChar modo) {
    Modulo1& m = M();
    p.setDrawWidth(3);
    p.setCurrentX(10);
    p.setCurrentY(20);
    const auto riquadro = [&](int da, int a) {
        m.stampa_y = 25;
        m.stampa_fondo = 45;
        m.stampa_x = da;
        m.stampa_x_succ = a;
        p.box(m.stampa_x, m.stampa_y, m.stampa_x_succ, m.stampa_fondo, Qt::black);
    };
    riquadro(10, 100);
    p.setCurrentX(m.stampa_x + 25);
    p.setCurrentY(m.stampa_y + 5);
    p.setFontSize(10);
    p.setFontBold(false);
    p.write(conv::formatDate(QDate::currentDate()));

    p.setFontName(QStringLiteral("times new roman"));
    riquadro(100, 300);
    p.setCurrentX(125);
    p.setCurrentY(m.stampa_y + 5);
    p.setFontSize(14);
    p.setFontBold(true);
    p.write(titolo(modo));

    riquadro(300, 450);
    p.setCurrentX(305);
    p.setCurrentY(m.stampa_y + 5);
    p.setFontSize(10);
    p.print(QStringLiteral("sorvel CASH"));

    p.setFontBold(false);
    p.setCurrentX(10);
    p.setFontSize(8);

    // The heading row sits from 5 to 20 units below wherever printing the name box left the
    // current Y.
    const double riga = p.currentY();
    m.stampa_y = conv::toInt32(riga + 5);
    m.stampa_fondo = conv::toInt32(riga + 20);
    p.setFontBold(true);
    const char* const intestazioni[8] = {"Codice", " Descrizione", " Barcode", "Prezzo V.",
                                         "Prezzo N.", "% Var.", "Gruppo", "Fornitore"};
    for (int i = 0; i < 8; ++i)
        cella(p, i, QString::fromLatin1(intestazioni[i]));
    p.setFontBold(false);
    p.setDrawWidth(1);
}

}  // namespace

// stampa reads these columns by position: 0 code, 1 description, 3 Przvec, 4 Prezzo, 5 Perc, 6
// Ean, 7 Fornitore, 8 desgru. Reordering them here would shift every printed cell.
QString sqlCampi() {
    return QStringLiteral(
        "SELECT [codart] as Codice,[desart] as Descrizione,[umart] as UnitaM,[Przvec] as Przvec,[przart] as Prezzo,[Perc] as Perc,"
        "[ea1art] as Ean,[desfor] as Fornitore,[desgru] FROM variazioni ");
}

// No WHERE and no bound values, so the count query and the list query take every row.
Filtro iniziale() { return {QString(), QStringLiteral(" ORDER BY [desart]"), {}}; }

// Each box lists the rows whose key is at or past the typed value, in that key's order. For Codice
// the leading number is rounded half to even before binding, so "12.5" binds 12 and text with no
// leading number binds 0. Fornitore also sorts by description within each supplier.
Filtro ricerca(Ricerca box, const QString& testo) {
    switch (box) {
    case Ricerca::Descrizione:
        return {QStringLiteral(" WHERE desart  >= ? "), QStringLiteral(" ORDER BY [desart]"), {testo}};
    case Ricerca::Codice:
        return {QStringLiteral(" WHERE codart  >= ? "), QStringLiteral(" ORDER BY [codart]"),
                {qlonglong(conv::roundHalfEven(conv::val(testo)))}};
    case Ricerca::Ean:
        return {QStringLiteral(" WHERE ea1art >= ?  "), QStringLiteral(" ORDER BY [ea1art]"), {testo}};
    case Ricerca::Fornitore:
        return {QStringLiteral(" WHERE desfor  >= ? "), QStringLiteral(" ORDER BY [desfor],[desart]"), {testo}};
    }
    // Reached only by a value outside the enum's four cases.
    return iniziale();
}

QString descrizioneListino(QSqlDatabase db, const QString& codListino) {
    QSqlQuery q = database::select(db, QStringLiteral("SELECT dsclistino FROM listini WHERE codlis = ?"), {codListino});
    // Only the first matching row is used; with no match the result is an empty string.
    return q.next() ? q.value(0).toString() : QString();
}

// "N" takes only rows with no old price, meaning new articles. The other two modes skip those rows
// and rows at exactly 100 percent. With a threshold of 5, "+" takes 7 but not 3. A negative
// threshold lets "+" take every rise or unchanged price. "-" takes changes at or below the
// threshold, so 0 takes every fall and -5 takes only falls of 5 or more. Any other mode takes
// nothing.
bool daStampare(QChar modo, double przvec, double perc, double soglia) {
    if (modo == QLatin1Char('N'))
        return przvec == 0;
    if (przvec == 0 || perc == 100)
        return false;
    if (modo == QLatin1Char('+'))
        return perc >= 0 && perc >= soglia;
    if (modo == QLatin1Char('-'))
        return perc <= 0 && perc <= soglia;
    return false;
}

double soglia(const QString& testo) { return conv::val(testo); }

printer::EndResult stampa(printer::Printer& p, QSqlDatabase db, const Filtro& filtro, QChar modo, double sogliaStampa,
                          const progress::Callback& progress, QString* error) {
    int totale = 0;
    {
        // Uses the same filter and values as the list, so the ticker's total matches the rows
        // read. The block ends this query before the main one opens.
        QSqlQuery c = database::select(db, QStringLiteral("SELECT COUNT(*) FROM variazioni ") + filtro.sql_filtro,
                                       filtro.valori, error);
        if (c.next())
            totale = c.value(0).toInt();
    }
    // With no rows, or when the count query fails, nothing is drawn and endDoc is never called.
    if (totale == 0)
        return {};
    QSqlQuery q = database::select(db, sqlCampi() + filtro.sql_filtro + filtro.sql_ordina, filtro.valori, error);

    Modulo1& m = M();
    p.scale(0, 0, 450, 650);
    testata(p, modo);
    // Placed 5 above the current Y so that the first row, after its 15-unit step, starts 10 below
    // it.
    m.stampa_y = conv::toInt32(p.currentY() - 5);
    int righe = 0;
    progress::Ticker ticker(progress, totale);
    while (q.next()) {
        // Advances for every row read, skipped ones included, so progress reaches the total from
        // the count.
        ticker.step();
        const double przvec = q.value(3).toDouble();
        const double perc = q.value(5).toDouble();
        if (!daStampare(modo, przvec, perc, sogliaStampa))
            continue;
        m.stampa_y += 15;
        m.stampa_fondo = m.stampa_y + 15;
        ++righe;
        // A leading space keeps the code off the cell's left border.
        cella(p, 0, QStringLiteral(" ") + conv::str(q.value(0)));
        cella(p, 1, q.value(1).toString());
        cella(p, 2, q.value(6).toString());
        cella(p, 3, conv::format(przvec, QStringLiteral("##,##0.0000")));
        cella(p, 4, conv::format(q.value(4).toDouble(), QStringLiteral("##,##0.0000")));
        cella(p, 5, conv::format(perc, QStringLiteral("##0.00")));
        cella(p, 6, q.value(8).toString());
        cella(p, 7, q.value(7).toString());
        // The page breaks after 37 printed rows, not 37 rows read, and the new page gets its own
        // header.
        if (righe == kRighePerPagina) {
            p.newPage();
            testata(p, modo);
            m.stampa_y = conv::toInt32(p.currentY() - 5);
            righe = 0;
        }
    }
    // The document ends after the loop even when the last page is only partly filled.
    return p.endDoc();
}

}  // namespace variazioni
