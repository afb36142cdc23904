/*
 * Prints the promotion's lines as a boxed table. testap2 draws a page header and the column
 * titles; stampa2 walks the query's rows and draws each one in the ten boxes of kColonneStampa;
 * casella places each box. The layout travels through the shared Modulo1 fields stampa_x,
 * stampa_x_succ, stampa_y and stampa_fondo. testap2 leaves these at the bottom of the titles, so
 * the next row starts there. num_pagina counts pages and must be reset before the first header,
 * which stampa2 does.
 */
#include "promotions/stampa.h"

#include "app/modulo1.h"
#include "import/articles.h"
#include "orders/orderdocument.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>
#include <cmath>

namespace promozioni {

namespace {

// Horizontal span of a column in the page's 450-unit scale, with its title. The spans are
// contiguous, each starting where the previous one ends, from 10 to 430.
struct ColonnaStampa {
    int da;
    int a;
    const char* titolo;
};
constexpr ColonnaStampa kColonneStampa[10] = {
    {10, 70, "Codice Ean"}, {70, 220, " Descrizione"}, {220, 240, " UM "}, {240, 260, "Imb."},
    {260, 295, "Ult.Cos."}, {295, 315, "Iva"},          {315, 350, "Cos.off."}, {350, 370, "Marg"},
    {370, 405, "Prezzo V."}, {405, 430, "Q.t\u00e0"},
};
// A data row's box runs from stampa_y down to stampa_y plus this height.
constexpr int kAltezzaRiga = 12;
constexpr int kAltezzaTitoli = 17;
// A row whose top reaches this far down is the last of its page.
constexpr int kFondoPagina = 625;

// The box of column i on the current row, and the position where its value goes.
void casella(printer::Printer& p, int i, int rientro = 2) {
    // The box spans the row from stampa_y to stampa_fondo, which the caller sets beforehand. The
    // text starts rientro units in from the left and 2 below the row's top.
    Modulo1& m = M();
    m.stampa_x = kColonneStampa[i].da;
    m.stampa_x_succ = kColonneStampa[i].a;
    p.box(m.stampa_x, m.stampa_y, m.stampa_x_succ, m.stampa_fondo);
    p.setCurrentX(m.stampa_x + rientro);
    p.setCurrentY(m.stampa_y + 2);
}

}  // namespace

int spaziImporto(double v) {
    // l counts the characters of the integer part, a minus sign included. Below 4 digits there is
    // no thousands separator, so 6 - l blanks; from 4 digits the separator takes a place, so 5 -
    // l. Either way blanks, digits and separator fill 6 places up to 99999 (12,50: l is 2, 4
    // blanks; 1.234,50: l is 4, 1 blank). Wider amounts get no blanks.
    const int l = int(QString::number(qint64(std::floor(v))).size());
    const int n = l < 4 ? 6 - l : 5 - l;
    return n > 0 ? n : 0;
}

QString testoImporto(const QVariant& v) {
    // A null or invalid value, such as a NULL column, prints nothing rather than 0,00.
    if (v.isNull() || !v.isValid())
        return {};
    const double d = v.toDouble();
    return QString(spaziImporto(d), QLatin1Char(' ')) + conv::format(d, QStringLiteral("###,##0.00"));
}

void testap2(printer::Printer& p, const DatiStampa& d) {
    Modulo1& m = M();
    // Each header counts one page; stampa2 sets num_pagina to 0 before its first header, so the
    // first page is 1.
    m.num_pagina = m.num_pagina.toInt() + 1;
    // Header boxes are drawn thicker; the width goes back to 1 at the end, for the rows.
    p.setDrawWidth(3);
    // A box of the header's current row, and the place its text starts.
    const auto riquadro = [&](int da, int a, int rientro) {
        m.stampa_x = da;
        m.stampa_x_succ = a;
        p.box(m.stampa_x, m.stampa_y, m.stampa_x_succ, m.stampa_fondo);
        p.setCurrentX(m.stampa_x + rientro);
        p.setCurrentY(m.stampa_y + 5);
    };

    p.setCurrentX(10);
    p.setCurrentY(20);
    // Each header row takes its top 5 below the text position the previous writing left, and is 20
    // tall.
    m.stampa_y = conv::toInt32(p.currentY() + 5);
    m.stampa_fondo = m.stampa_y + 20;
    riquadro(10, 100, 15);
    p.write(conv::formatDate(d.oggi.isValid() ? d.oggi : QDate::currentDate()));

    p.setFontName(QStringLiteral("times new roman"));
    p.setFontSize(10);
    p.setFontBold(false);
    riquadro(100, 430, 5);
    p.setFontSize(14);
    p.setFontBold(true);
    p.write(QStringLiteral("OFFERTA SPECIALE Nr. "));
    p.write(printer::numberText(d.numero));
    p.setFontSize(12);
    p.print(QStringLiteral("   Valida Dal  ") + testoData(d.dal) + QStringLiteral("  Al  ") + testoData(d.al));
    p.setFontSize(10);

    m.stampa_y = conv::toInt32(p.currentY() + 5);
    m.stampa_fondo = m.stampa_y + 20;
    riquadro(10, 300, 5);
    p.write(QStringLiteral("Societa:") + d.societa);
    riquadro(300, 430, 25);
    p.print(QStringLiteral("Pag. ") + printer::numberText(m.num_pagina.toInt()));
    p.print();

    p.setFontBold(false);
    p.setCurrentX(10);
    p.setFontSize(10);
    // The titles row starts 7 below the second header row and is kAltezzaTitoli tall; its bottom
    // is where the page's first data row begins.
    m.stampa_y = conv::toInt32(p.currentY() + 7);
    m.stampa_fondo = m.stampa_y + kAltezzaTitoli;
    p.setFontBold(true);
    for (int i = 0; i < 10; ++i) {
        casella(p, i);
        p.write(QString::fromUtf8(kColonneStampa[i].titolo));
    }
    // Leaves the position at the right edge of the last column and at the bottom of the titles,
    // which stampa2 reads as the next row's top.
    m.stampa_x = m.stampa_x_succ;
    p.setCurrentX(m.stampa_x);
    p.setCurrentY(m.stampa_fondo);
    p.setFontBold(false);
    p.setDrawWidth(1);
}

bool stampa2(printer::Printer& p, QSqlDatabase db, const Interrogazione& q, const DatiStampa& d, printer::EndResult* esito,
             QString* errore) {
    QSqlQuery righe = database::select(db, q.sql(), q.valori, errore);
    if (!righe.isActive())
        return false;
    const int cCodice = Cod_Int, cEan = Ean, cDescrizione = Descrizione, cCosto = Costo, cMarg = Marg, cPrezzo = PrzVen;
    imports::ArticleLookup articoli(db);

    Modulo1& m = M();
    m.num_pagina = 0;
    p.setDocumentName(QStringLiteral("promozione"));
    p.scale(0, 0, 450, 650);
    // The first header is printed before any row, so a query without rows still gives one page
    // with its header.
    testap2(p, d);
    while (righe.next()) {
        // The row starts where the previous one left the position; a skipped row moves nothing, so
        // the next row takes its place.
        m.stampa_y = conv::toInt32(p.currentY());
        p.setFontSize(8);
        m.stampa_x = 10;
        m.stampa_x_succ = 70;
        m.stampa_fondo = m.stampa_y + kAltezzaRiga;
        // Read as a double, then converted to int32; the shared codart_lavoro keeps the last row's
        // code after the print.
        m.codart_lavoro = conv::toInt32(righe.value(cCodice).toDouble());
        const std::optional<imports::Article> a = articoli.article(m.codart_lavoro);
        // A line whose article is not in the article master is left out.
        if (!a)
            continue;

        casella(p, 0);
        p.write(righe.value(cEan).toString());
        p.setFontSize(10);
        const QVariant imbart = a->row.value(QStringLiteral("imbart"));
        const QVariant marg = righe.value(cMarg);
        const QString valori[8] = {
            righe.value(cDescrizione).toString(),
            a->umart,
            imbart.isNull() ? QString() : printer::numberText(imbart.toDouble()),
            testoImporto(a->row.value(QStringLiteral("przart"))),
            conv::str(a->row.value(QStringLiteral("ivart"))),
            testoImporto(righe.value(cCosto)),
            marg.isNull() ? QString() : conv::format(orders::round2(marg.toDouble()), QStringLiteral("#0.00")),
            testoImporto(righe.value(cPrezzo)),
        };
        for (int i = 1; i <= 8; ++i) {
            casella(p, i);
            p.write(valori[i - 1]);
        }
        // The quantity column gets an empty box, indented 5.
        casella(p, 9, 5);

        // The test is on the row just drawn: once its top is within 2 of kFondoPagina the page is
        // full, so the new page and header come after this row.
        if (m.stampa_y + 2 >= kFondoPagina) {
            p.newPage();
            testap2(p, d);
        }
        // Without a page break stampa_fondo is this row's bottom; after testap2 it is the bottom
        // of the new page's titles. So the same two calls place the next row in both cases.
        p.setCurrentX(m.stampa_x);
        p.setCurrentY(m.stampa_fondo);
    }
    // The print's outcome comes from endDoc alone; the error text is written only when it failed.
    const printer::EndResult r = p.endDoc();
    if (esito)
        *esito = r;
    if (!r.ok && errore)
        *errore = r.error;
    return r.ok;
}

}  // namespace promozioni
