/*
 * Draws the two PDF prints of an order on a printer::Printer scaled to 520 by 680 units.
 * stampoOrdine prints the wholesaler's order with article codes, and stampoConsegna prints the
 * firm's or agent's order without them. Both read the order's lines through the order editor's
 * line query, lay out a heading and a customer block, and then print one ruled row per line. They
 * break to a new page with a footer once the pen passes 630 and end with a last footer at 640.
 * Unit labels come from the unita table, which stampoOrdine also extends with codes it does not
 * find.
 */
#include "transmission/stampa_ordine.h"

#include "platform/convert.h"
#include "orders/linequery.h"
#include "platform/database.h"

#include <QPointF>
#include <cmath>

namespace trasmissione {

namespace {

const QColor kGrigio = printer::rgbValue(0xE9E9E9);
const QColor kRiga = printer::rgbValue(5);

// The wholesaler's name and seat in the order print's heading.
const QString kGrossista = QStringLiteral("CEDI");
const QString kSedeGrossista = QStringLiteral("Centro di distribuzione");

// Every placement sets both coordinates, so no position is carried over from the previous write.
void at(printer::Printer& p, double x, double y) {
    p.setCurrentX(x);
    p.setCurrentY(y);
}

// Sets all five font attributes at once, so a call with only a name and size also turns off bold,
// italic and underline left by earlier text.
void font(printer::Printer& p, const QString& name, double size, bool bold = false, bool italic = false,
          bool underline = false) {
    p.setFontName(name);
    p.setFontSize(size);
    p.setFontBold(bold);
    p.setFontItalic(italic);
    p.setFontUnderline(underline);
}

// A grey band with its outline.
void banda(printer::Printer& p, double x1, double y1, double x2, double y2) {
    // The filled box is drawn first and the outline second, so the fill cannot cover the border.
    p.box(x1, y1, x2, y2, kGrigio, true);
    p.box(x1, y1, x2, y2, p.foreColor(), false);
}

// A non-zero site code means the order is for a site, so the site's description is shown in place
// of the customer's.
QString nomeCliente(const DatiStampa& d) { return d.codSede != 0 ? d.descSede : d.descCliente; }

QString pagina(int n, int di) {
    return QStringLiteral("Pagina  ") + printer::numberText(n) + QStringLiteral(" di ") + printer::numberText(di);
}

// The units of measure by their code, for the unit labels.
Recordset tabellaUnita(QSqlDatabase db) {
    Recordset u = Recordset::table(db, QStringLiteral("unita"));
    u.setIndex(QStringLiteral("codice"));
    return u;
}

// The order's lines, in line order, through the order editor's line query.
Recordset righeOrdine(QSqlDatabase db, const DatiStampa& d) {
    const orders::LineQuery q = orders::lineQuery({d.anno, d.numero}, orders::LineView::Whole);
    return Recordset::query(db, q.sql(), q.params);
}

QString colli(const QVariant& v) {
    // A null quantity prints blank, and so does a zero that formats as "0". Either way the text is
    // padded on the left to 9 characters so the packs line up on the right.
    QString t = v.isNull() ? QString() : conv::format(v.toDouble(), QStringLiteral("###,###,###"));
    if (t == QLatin1String("0"))
        t.clear();
    return t.rightJustified(9, QLatin1Char(' '));
}

// Trimmed and then padded on the left to two characters, so "A" becomes " A"; this is the form
// etichettaUnita looks up and stores. Longer codes are not cut.
QString codiceUnita(const QVariant& v) { return conv::str(v).trimmed().rightJustified(2, QLatin1Char(' ')); }

// A footer: the rule, the order date, the customer and the page number.
void piede(printer::Printer& p, const DatiStampa& d, double y, double riga, int numero, int totale, double sizePagina) {
    // The rule spans the full 680 width at y, and the text sits at riga just below it.
    p.line(0, y, 680, y, p.foreColor());
    at(p, 30, riga);
    p.write(d.dataw);
    p.setFontItalic(true);
    p.setFontSize(13);
    at(p, 100, riga);
    p.write(QStringLiteral("Cliente : ") + nomeCliente(d));
    p.setFontItalic(false);
    // The page number uses the caller's size, 8 on a page break and 8 or 10 on the last page,
    // after the customer name in 13-point italic.
    p.setFontSize(sizePagina);
    at(p, 400, riga);
    p.write(pagina(numero, totale));
}

// The column titles of a continuation page.
void titoliSeguito(printer::Printer& p) {
    // The band fills y 10 to 30 of a new page, which is why seguito resumes the rows at 30.
    banda(p, 10, 10, 510, 30);
    p.setFontSize(10);
    p.setFontBold(true);
    at(p, 70, 13);
    p.print(QStringLiteral("Descrizione"));
    at(p, 400, 13);
    p.print(QStringLiteral("Quantità"));
    at(p, 450, 13);
    p.print(QStringLiteral("Tipo"));
}

// The customer block at the right of the heading: code and agent, name, address, town.
void bloccoCliente(printer::Printer& p, const DatiStampa& d, bool nomeSoloInGrassetto) {
    p.setFontSize(12);
    at(p, 200, 10);
    p.print(QStringLiteral("Cliente: ") + conv::format(d.codiceCliente, QStringLiteral("000000")) + QStringLiteral(" Ag. ")
            + d.distributore);
    // The name is always bold italic. With nomeSoloInGrassetto the address lines go back to plain
    // type, otherwise they stay bold italic too.
    p.setFontBold(true);
    p.setFontItalic(true);
    at(p, 200, 30);
    p.print(nomeCliente(d));
    if (nomeSoloInGrassetto) {
        p.setFontBold(false);
        p.setFontItalic(false);
    }
    at(p, 200, 50);
    p.print(d.indirizzo.indirizzo);
    at(p, 200, 65);
    p.print(d.indirizzo.cap + QLatin1Char(' ') + d.indirizzo.citta + QLatin1Char(' ') + d.indirizzo.provincia);
}

// The order's number, its date and the delivery date, each where its print puts it.
void numeroEDate(printer::Printer& p, const DatiStampa& d, QPointF numero, QPointF data, QPointF consegna) {
    at(p, numero.x(), numero.y());
    p.print(QStringLiteral("Numero Ordine  ") + QString::number(d.numero));
    at(p, data.x(), data.y());
    p.print(QStringLiteral("Data Ordine  ") + d.dataw);
    at(p, consegna.x(), consegna.y());
    p.print(QStringLiteral("Data di consegna: ") + d.datcow);
}

// The grey band under the first page's heading and the column titles in it (the article code only
// in the order print, which moves the description to its right).
void titoliPrimaPagina(printer::Printer& p, bool codice) {
    // The band starts one unit under wherever the heading left the pen, but the titles inside it
    // are placed at the fixed y 100.
    const double t = p.currentY() + 1;
    banda(p, 10, t, 510, t + 20);
    font(p, QStringLiteral("ARIAL"), 10, true);
    if (codice) {
        at(p, 10, 100);
        p.print(QStringLiteral("Codice"));
    }
    at(p, codice ? 80 : 70, 100);
    p.print(QStringLiteral("Descrizione"));
    at(p, 400, 100);
    p.print(QStringLiteral("Quantità"));
    at(p, 450, 100);
    p.print(QStringLiteral("Tipo"));
    p.setFontBold(false);
}

// The page scale of both prints; returns the number of pages of n lines.
int apro(printer::Printer& p, int n) {
    // All coordinates in both prints are in these 520 by 680 units.
    p.scale(0, 0, 520, 680);
    p.setForeColor(Qt::black);
    return pagine(n);
}

// Ends a full page with its footer and starts the next one under the column titles.
void cambioPagina(printer::Printer& p, const DatiStampa& d, double y, int& numeroPagina, int totPagine) {
    const double f = y + 3;
    // The counter is raised before the footer, so the first page's footer reads "Pagina 1 di N".
    ++numeroPagina;
    piede(p, d, f, f + 5, numeroPagina, totPagine, 8);
    p.newPage();
    titoliSeguito(p);
}

// Where the next line goes: under the last one, or at the top of a new page once this one is full.
double seguito(printer::Printer& p, const DatiStampa& d, int& numeroPagina, int totPagine) {
    const double y = p.currentY();
    // Below 630 the row stays on this page; otherwise the page is closed and the next row starts
    // under the continuation titles.
    if (y < 630)
        return y;
    cambioPagina(p, d, y, numeroPagina, totPagine);
    return 30;
}

// The right-hand columns of a line at y: the packs and the unit, each over its rule, and the note in
// small type at yNota.
void quantitaENota(printer::Printer& p, double y, const QString& quanti, const QString& etichetta, const QString& nota,
                   double yNota) {
    const double r = y + 10;
    at(p, 400, y);
    p.write(quanti);
    p.line(390, r, 440, r, kRiga);
    at(p, 450, y);
    p.print(etichetta);
    // The note is written in 7-point at x 220 and the size is set back to 10 for the unit rule and
    // the next row.
    p.setFontSize(7);
    at(p, 220, yNota);
    p.write(nota);
    p.setFontSize(10);
    p.line(450, r, 470, r, kRiga);
}

// The last page's footer, unless the last line filled the page (its footer is already there).
void piedeFinale(printer::Printer& p, const DatiStampa& d, int numeroPagina, int totPagine, double sizePagina) {
    // numeroPagina counts only the pages already closed, so the last page is numbered one more.
    if (p.currentY() < 630) {
        at(p, 0, 640);
        piede(p, d, 640, 645, numeroPagina + 1, totPagine, sizePagina);
    }
}

}  // namespace

// Starts from the customer row and then lets the site row replace each address field that is not
// null. The flags tell the caller which of the two rows were found, and the site's codfat is kept
// as it is read.
Indirizzo leggoIndirizzo(QSqlDatabase db, int32_t codSede) {
    Indirizzo a;
    Recordset c = Recordset::query(db, QStringLiteral("SELECT * FROM clienti WHERE codcliente = ?"), {1});
    if (c.isOpen() && !c.isEmpty()) {
        c.moveFirst();
        a.trovato = true;
        a.indirizzo = conv::str(c.value(QStringLiteral("indirizzo")));
        a.cap = conv::str(c.value(QStringLiteral("cap")));
        a.citta = conv::str(c.value(QStringLiteral("citta")));
        a.provincia = conv::str(c.value(QStringLiteral("provincia")));
        a.distri = conv::str(c.value(QStringLiteral("distri")));
    }
    Recordset s = Recordset::query(db, QStringLiteral("SELECT * FROM sedi WHERE codcliente = ? AND codsede = ?"), {1, codSede});
    if (s.isOpen() && !s.isEmpty()) {
        s.moveFirst();
        a.sedeTrovata = true;
        a.codfatSede = s.value(QStringLiteral("codfat"));
        auto sostituisco = [&s](const char* campo, QString& valore) {
            const QVariant v = s.value(QString::fromLatin1(campo));
            if (!v.isNull())
                valore = conv::str(v);
        };
        sostituisco("indirizzo", a.indirizzo);
        sostituisco("cap", a.cap);
        sostituisco("citta", a.citta);
        sostituisco("provincia", a.provincia);
    }
    return a;
}

int pagine(int righe) { return int(std::trunc((righe - 26) / 30.0 + 0.999)) + 1; }

QString etichettaTipo(const QString& tipoOrd) {
    // Only the first character of the order type selects the label, and any other value gives an
    // empty label, which the print then leaves out.
    const QString t = tipoOrd.left(1);
    if (t == QLatin1String("O"))
        return QStringLiteral("ORTOFRUTTA");
    if (t == QLatin1String("1"))
        return QStringLiteral("SECCHI");
    if (t == QLatin1String("2"))
        return QStringLiteral("FRESCHI");
    if (t == QLatin1String("3"))
        return QStringLiteral("NON FOOD");
    return {};
}

QString etichettaUnita(QSqlDatabase db, const QString& codice, bool aggiungi) {
    Recordset u = tabellaUnita(db);
    return etichettaUnita(u, codice, aggiungi);
}

QString etichettaUnita(Recordset& u, const QString& codice, bool aggiungi) {
    // A code already in the table returns its stored description. When it is missing and aggiungi
    // is false, an empty label is returned and the table is left as it is.
    if (u.seek(codice))
        return conv::str(u.value(QStringLiteral("descrizione")));
    if (!aggiungi)
        return {};
    static const std::pair<const char*, const char*> noti[] = {
        {"PL", "Platò"}, {"CA", "Cassa"}, {"BU", "Busta"}, {"VA", "Vassosio"}, {"SA", "Sacco"}};
    // The label defaults to the trimmed code, and the known-codes table replaces it only on an
    // exact match of the untrimmed code. The new row keeps the code as it was passed.
    QString etichetta = codice.trimmed();
    for (const auto& [c, e] : noti)
        if (codice == QLatin1String(c))
            etichetta = QString::fromUtf8(e);
    u.addNew();
    u.setValue(QStringLiteral("codice"), codice);
    u.setValue(QStringLiteral("descrizione"), etichetta);
    u.update();
    return etichetta;
}

int stampoOrdine(printer::Printer& p, QSqlDatabase db, const DatiStampa& d, const Log& log, const DopoRiga& dopo) {
    Recordset rs = righeOrdine(db, d);
    // A closed query and an empty order both return 0 before anything is drawn, so the caller can
    // tell from the result that no print was made.
    const int n = rs.isOpen() ? rs.recordCount() : 0;
    if (n == 0)
        return 0;
    const int totPagine = apro(p, n);

    // Heading of the first page.
    font(p, QStringLiteral("ARIAL"), 18, true, false, true);
    at(p, 10, 0);
    p.print(kGrossista);
    font(p, QStringLiteral("ARIAL"), 10, true, false, true);
    at(p, 10, 20);
    p.print(QString());
    at(p, 10, 30);
    p.print(kSedeGrossista);
    p.setFontSize(15);
    p.setFontBold(true);
    at(p, 10, 50);
    p.write(d.tipoordinew);
    p.setFontSize(10);
    if (!d.data1w.trimmed().isEmpty()) {
        at(p, 10, 65);
        p.write(QStringLiteral("Valido dal ") + d.data1w + QStringLiteral(" Al ") + d.data2w);
    }
    bloccoCliente(p, d, false);
    banda(p, 390, 5, 510, 70);
    p.setFontSize(30);
    p.setFontBold(true);
    at(p, 400, 10);
    p.write(QStringLiteral("Ordine"));
    const QString tipo = etichettaTipo(d.tipoOrd);
    p.setFontSize(15);
    if (!tipo.isEmpty()) {
        at(p, 400, 35);
        p.write(tipo);
    }
    font(p, QStringLiteral("ARIAL"), 10);
    numeroEDate(p, d, {10, 85}, {100, 85}, {250, 85});
    titoliPrimaPagina(p, true);
    double y = p.currentY();

    int numeroPagina = 0;

    Recordset unita = tabellaUnita(db);
    Recordset art = Recordset::table(db, QStringLiteral("articolo"));
    // The article table is used only when its primary index could be set, otherwise each line
    // keeps its own description.
    const bool articoli = art.setIndex(QStringLiteral("primary"));
    QString etichetta;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const QVariant codice = rs.value(QStringLiteral("articoli"));
        QString descrizione = conv::str(rs.value(QStringLiteral("descrizione")));
        if (!codice.isNull() && articoli && art.seek(codice))
            descrizione = conv::str(art.value(QStringLiteral("desart")));
        // With aggiungi true, a unit code missing from the table is added here, so the print
        // always has a label for it.
        etichetta = etichettaUnita(unita, codiceUnita(rs.value(QStringLiteral("UM"))), true);
        const QString quanti = colli(rs.value(QStringLiteral("Colli")));
        const QString nota = conv::str(rs.value(QStringLiteral("note")));

        // Each row is placed 10 units under the pen, and its rule is drawn 10 units lower, under
        // the text.
        y += 10;
        const double r = y + 10;
        font(p, QStringLiteral("tahoma"), 10, true);
        at(p, 10, y);
        p.write(conv::str(codice));
        at(p, 60, y);
        p.write(QStringLiteral("  ") + descrizione);
        p.line(10, r, 370, r, kRiga);
        quantitaENota(p, y, quanti, etichetta, nota, y + 10);
        y = seguito(p, d, numeroPagina, totPagine);
        // dopo runs once per printed row, after any page break.
        if (dopo)
            dopo();
    }
    // An extra check after the last row makes sure the totals block below has room or starts on a
    // new page.
    y = seguito(p, d, numeroPagina, totPagine);

    at(p, 80, y + 10);
    p.print(QStringLiteral("TOTALE ORDINE €  ") + d.totordw + QLatin1Char(' ') + QStringLiteral("(Imponibile + iva)"));
    at(p, 80, y + 20);
    p.write(d.rigaw);
    at(p, 80, y + 30);
    p.write(d.riga2w);
    log(QStringLiteral("ho stampato gli articoli  "));
    piedeFinale(p, d, numeroPagina, totPagine, 8);
    return n;
}

QString rigaAgente() { return QStringLiteral("AGENTE N. 1 P.S.").leftJustified(31, QLatin1Char(' ')); }
QString rigaDitta() { return QStringLiteral("ZORNIA SNC").leftJustified(31, QLatin1Char(' ')); }
QString rigaViaDitta() { return QStringLiteral("Via Roma 1").leftJustified(14, QLatin1Char(' ')); }
QString rigaCittaDitta() { return QStringLiteral("00100 Roma RM").leftJustified(21, QLatin1Char(' ')); }

int stampoConsegna(printer::Printer& p, QSqlDatabase db, const DatiStampa& d, const Log& log, const DopoRiga& dopo) {
    Recordset rs = righeOrdine(db, d);
    const int n = rs.isOpen() ? rs.recordCount() : 0;
    if (n == 0)
        return 0;
    const int totPagine = apro(p, n);

    // The distributor code's first six characters choose the agent's heading, which has no street
    // or town lines.
    const bool agente = d.distributore.left(6) == QLatin1String("PELSTO");
    font(p, QStringLiteral("ARIAL"), 18, true, false, true);
    at(p, 10, 0);
    p.print(agente ? rigaAgente() : rigaDitta());
    font(p, QStringLiteral("ARIAL"), 10);
    if (!agente) {
        at(p, 10, 20);
        p.print(rigaViaDitta());
        at(p, 10, 30);
        p.print(rigaCittaDitta());
    }
    bloccoCliente(p, d, true);
    p.setFontSize(30);
    p.setFontBold(true);
    at(p, 130, 50);
    p.write(QStringLiteral("Ordine"));
    p.setFontSize(10);
    p.setFontBold(false);
    numeroEDate(p, d, {10, 70}, {10, 80}, {200, 85});
    titoliPrimaPagina(p, false);
    double y = p.currentY();

    Recordset unita = tabellaUnita(db);
    int numeroPagina = 0;
    QString etichetta;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        // The description is cut or padded to exactly 50 characters, so the quantity column at x
        // 400 is not overrun.
        const QString descrizione = conv::str(rs.value(QStringLiteral("descrizione"))).leftJustified(50, QLatin1Char(' '), true);
        const QString quanti = colli(rs.value(QStringLiteral("Colli")));
        const QString trovata = etichettaUnita(unita, codiceUnita(rs.value(QStringLiteral("UM"))), false);
        // A code missing from the table keeps the previous row's label, and a first row with an
        // unknown code prints none. Unlike stampoOrdine, this print adds nothing to the table.
        if (!trovata.isEmpty())
            etichetta = trovata;
        const QString nota = conv::str(rs.value(QStringLiteral("note")));

        const double riga = y + 10;
        font(p, QStringLiteral("tahoma"), 10, true);
        at(p, 50, riga);
        p.write(descrizione);
        p.line(50, riga + 10, 350, riga + 10, kRiga);
        // The note goes on the same row as the description, whereas the order print places it one
        // row lower.
        quantitaENota(p, riga, quanti, etichetta, nota, riga);
        y = seguito(p, d, numeroPagina, totPagine);
        if (dopo)
            dopo();
    }
    log(QStringLiteral("ho stampato gli articoli  "));
    piedeFinale(p, d, numeroPagina, totPagine, 10);
    return n;
}

}  // namespace trasmissione
