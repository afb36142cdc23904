/*
 * Prints one sector's price-list catalogue from a fixed-width record file, then an index of its
 * groups. stampa reads the file twice: the first pass keeps only the last line, whose validity
 * dates go into M() for the page headers; after a rewind the second prints the sector's rows
 * through Stampa, with testap heading each page, gruppo each change of group and riga each
 * article. Group headings are collected with the page number from M().num_pagina, written to
 * indice in one transaction and read back for the index pages; indice is read whole, so rows
 * already in it appear too unless svuotoIndice empties it first.
 */
#include "articles/catalogo.h"

#include "app/modulo1.h"
#include "import/records.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>

namespace catalogo {

namespace {

// The price-list record's columns the catalogue uses. The two code fields share column 150, as the
// catalogue has always read them.
const imports::Layout& layout() {
    using imports::DateForm;
    using imports::Kind;
    static const imports::Layout l = imports::Layout{
        {.name = "codice", .start = 1, .length = 9},
        {.name = "descrizione", .start = 10, .length = 30},
        {.name = "um", .start = 40, .length = 2},
        {.name = "imballo", .start = 42, .length = 3},
        {.name = "iva", .start = 45, .length = 2},
        {.name = "prezzo", .start = 47, .length = 7, .kind = Kind::Number},
        {.name = "ean", .start = 54, .length = 13},
        {.name = "gruppo", .start = 67, .length = 20},
        {.name = "sottogruppo", .start = 87, .length = 20},
        {.name = "codgruppo", .start = 148, .length = 3, .kind = Kind::Number},
        {.name = "codsottogruppo", .start = 150, .length = 3, .kind = Kind::Number},
        {.name = "valido_dal", .start = 154, .length = 10, .kind = Kind::Date, .dateForm = DateForm::Any, .blankAllowed = true},
        {.name = "valido_al", .start = 164, .length = 10, .kind = Kind::Date, .dateForm = DateForm::Any, .blankAllowed = true},
        {.name = "settore", .start = 182, .length = 1},
        {.name = "offerta", .start = 202, .length = 1},
    }.width(256);
    return l;
}

struct Colonna {
    int da, a;
    const char* titolo;
};
// Column edges in the page's scaled units (450 wide, see the scale call in stampa); the same edges
// draw the title boxes of each page and the boxes of every row.
constexpr Colonna kColonne[13] = {
    {5, 35, "Codice"},      {35, 185, " Descrizione"}, {185, 200, "UM"},  {200, 220, "Imb."}, {220, 235, "Iva"},
    {235, 285, "Prz.Vendita"}, {285, 330, "Barcode"}, {330, 345, "q.1"}, {345, 360, "q.2"},  {360, 375, "q.3"},
    {375, 390, "q.4"},      {390, 425, "PV.Cons."},    {425, 445, "Mar."},
};
constexpr double kAltezzaRiga = 17;
// "Offerta Speciale" stands under its row's boxes; the next row starts below it, or the note would
// cover the next row's price.
constexpr double kAltezzaNotaOfferta = 10;
// Of the 650-unit page height: once the current y reaches 600 after a row or an index entry, a new
// page starts.
constexpr double kFondoPagina = 600;

QString data(const QDateTime& d) { return d.isValid() ? conv::formatDate(d.date()) : QString(); }

void testo(printer::Printer& p, double x, double y, double size, const QString& t) {
    p.setCurrentX(x);
    p.setCurrentY(y);
    p.setFontSize(size);
    p.write(t);
}

// The three boxes of a header band, 10 to 30 down.
void fasciaTestata(printer::Printer& p) {
    p.setDrawWidth(3);
    p.setFontName(QStringLiteral("times new roman"));
    p.setFontSize(10);
    p.box(5, 10, 100, 30, Qt::black);
    p.box(100, 10, 390, 30, Qt::black);
    p.box(390, 10, 445, 30, Qt::black);
}

class Stampa {
public:
    Stampa(printer::Printer& p, QString settore) : p_(p), settore_(std::move(settore)) {}

    // The header of a catalogue page.
    void testap() {
        Modulo1& m = M();
        // Each header adds one page and num_pagina is never reset here, so numbering goes on from
        // its previous value; an empty variant counts as 0, giving page 1.
        m.num_pagina = m.num_pagina.toInt() + 1;
        fasciaTestata(p_);
        p_.setFontBold(true);
        testo(p_, 105, 15, 14,
              QStringLiteral("Listino ") + titoloSettore(settore_) + QStringLiteral(" valido dal ") + data(m.valido_dal) +
                  QStringLiteral(" al ") + data(m.valido_al));
        p_.setCurrentX(400);
        p_.setCurrentY(15);
        p_.setFontSize(10);
        p_.print(QStringLiteral("Pag.") + QString::number(m.num_pagina.toInt()));
        p_.print();
        // The column titles start wherever the printer stands after the page-number line, and the
        // first row goes 12 below them.
        const double top = p_.currentY();
        for (const Colonna& c : kColonne) {
            p_.box(c.da, top, c.a, top + 12, Qt::black);
            testo(p_, c.da + 2, top + 2, 10, QString::fromLatin1(c.titolo));
        }
        p_.setCurrentX(5);
        p_.setCurrentY(top + 12);
        p_.setFontBold(false);
        p_.setDrawWidth(1);
    }

    // A new index page and its header.
    void testai() {
        // The page break comes first, so the index never shares a page with articles; its
        // page-number box shows a dot.
        p_.newPage();
        fasciaTestata(p_);
        testo(p_, 7, 15, 10, QStringLiteral("Listino: ") + titoloSettore(settore_));
        p_.setFontBold(true);
        testo(p_, 125, 15, 14, QStringLiteral("INIDICE DEI GRUPPI E SOTTOGRUPPI"));
        p_.setCurrentX(400);
        p_.setCurrentY(15);
        p_.setFontSize(10);
        p_.print(QStringLiteral("."));
        p_.print();
        p_.setFontBold(false);
        p_.setFontSize(10);
        p_.setDrawWidth(1);
    }

    void gruppo(double codice, const QString& descrizione) {
        const double top = p_.currentY();
        p_.setFontBold(true);
        testo(p_, 7, top + 2, 14, QStringLiteral("Gruppo : ") + conv::str(codice) + QLatin1Char(' ') + descrizione);
        p_.box(5, top, 445, top + 15, Qt::black);
        // The group heading box is 15 high, and the next row starts right under it.
        p_.setCurrentY(top + 15);
    }

    void riga(const imports::Record& r, double prezzo, bool offerta) {
        const double top = p_.currentY();
        p_.setFontSize(10);
        p_.setFontBold(offerta);
        testo(p_, 7, top + 3, 8, r.text(col_.codice));
        testo(p_, 42, top + 3, 10, r.text(col_.descrizione));
        if (offerta) {
            // At top+17 the note sits just below the 17-high row boxes, which is why the row
            // advance adds kAltezzaNotaOfferta.
            testo(p_, 237, top + 17, 10, QStringLiteral("Offerta Speciale"));
        }
        testo(p_, 187, top + 5, 10, r.text(col_.um));
        testo(p_, 202, top + 5, 10, r.text(col_.imballo));
        testo(p_, 222, top + 5, 10, r.text(col_.iva));
        // Printed with the euro sign and four decimals.
        testo(p_, 237, top + 5, 12, QStringLiteral("€") + conv::format(prezzo, QStringLiteral("#,##0.0000")));
        p_.setFontBold(false);
        // The article's EAN, as plain text like the other article prints show it; at 8 points its
        // thirteen digits stay inside the column and leave the quantity columns free for writing.
        testo(p_, 287, top + 2, 8, r.text(col_.ean));
        p_.setFontName(QStringLiteral("Palatino linotype"));
        p_.setFontSize(12);
        for (const Colonna& c : kColonne)
            p_.box(c.da, top, c.a, top + kAltezzaRiga, Qt::black);
        p_.setCurrentX(5);
        // With top 100 a plain row leaves the next at 117 and an offer row at 127.
        p_.setCurrentY(top + kAltezzaRiga + (offerta ? kAltezzaNotaOfferta : 0));
    }

    struct Colonne {
        imports::Col codice, descrizione, um, imballo, iva, ean;
    } col_;

private:
    printer::Printer& p_;
    QString settore_;
};

struct VoceIndice {
    double gruppo = 0;
    QString descrizione;
    QVariant pagine;
};

}  // namespace

// Always on drive c:, in the data folder, whatever unita_disco holds.
QString fileListino() { return QStringLiteral("c:") + M().cartella_dati + QStringLiteral("lisrusel.txt"); }

QString titoloSettore(const QString& settore) {
    if (settore == QLatin1String("1"))
        return QStringLiteral("FOOD SECCHI");
    if (settore == QLatin1String("2"))
        return QStringLiteral("FOOD FRESCHI");
    if (settore == QLatin1String("3"))
        return QStringLiteral("NON FOOD");
    // Any code other than 1, 2 or 3 gives an empty title.
    return {};
}

bool svuotoIndice(QSqlDatabase db, QString* error) { return database::exec(db, QStringLiteral("DELETE FROM indice"), {}, error); }

Esito stampa(printer::Printer& p, QSqlDatabase db, const QString& file, const QString& settore,
             const progress::Callback& progress) {
    Esito esito;
    const imports::Layout& l = layout();
    imports::RecordReader reader(l);
    // A file that cannot be opened ends the call with the reader's error before anything is
    // printed.
    if (!reader.open(file)) {
        esito.errore = reader.error();
        return esito;
    }
    Modulo1& m = M();
    imports::Record r;

    // The validity dates of the page headers are those of the file's last line: read from it alone (a
    // date and time is made in the local time zone, which the system looks up again each time).
    const imports::Col dal = l.col("valido_dal"), al = l.col("valido_al");
    imports::Record ultima;
    bool letta = false;
    // The rows print as the lines stand: a record a CR cut would print its pieces as articles, so the
    // catalogue is not printed.
    esito.errore = imports::eachLineAsItStands(reader, file, QStringLiteral("il catalogo non è stato stampato"),
                                               [&](const imports::Record& riga) {
                                                   ultima = riga;
                                                   letta = true;
                                               });
    if (!esito.errore.isEmpty())
        return esito;
    // A file with no lines leaves the dates of an earlier print in place.
    if (letta) {
        m.valido_dal = QDateTime(ultima.date(dal).value, QTime(0, 0));
        m.valido_al = QDateTime(ultima.date(al).value, QTime(0, 0));
    }
    // Back to the first line for the printing pass.
    reader.rewind();

    // The groups are written to indice after the last row, in one short transaction: the print lets
    // other windows work meanwhile, and their changes must not ride on a transaction held open for it.
    QList<QVariantList> gruppiAperti;

    Stampa s(p, settore);
    s.col_ = {l.col("codice"), l.col("descrizione"), l.col("um"), l.col("imballo"), l.col("iva"), l.col("ean")};
    const imports::Col codice = l.col("codice"), gruppo = l.col("gruppo"), sottogruppo = l.col("sottogruppo"),
                       codGruppo = l.col("codgruppo"), codSottogruppo = l.col("codsottogruppo"),
                       prezzo = l.col("prezzo"), colSettore = l.col("settore"), offerta = l.col("offerta");

    // 450 by 650 units, the frame kColonne and kFondoPagina are measured in.
    p.scale(0, 0, 450, 650);
    s.testap();
    QString codicePrecedente, gruppoPrecedente;
    const int totale = reader.lineCount();
    bool fermo = false;
    while (!fermo && reader.next(r)) {
        const QString cod = r.text(codice);
        // The previous code is updated for skipped lines too, so a code repeating the line just
        // read is dropped whatever that line's sector: codes A, A in sector 1 print one row.
        const bool salto = r.text(colSettore) != settore || cod == codicePrecedente;
        codicePrecedente = cod;
        if (salto)
            continue;
        const QString grp = r.text(gruppo);
        // Compared with the group of the last printed row, since gruppoPrecedente changes only
        // after a row is printed.
        if (grp != gruppoPrecedente) {
            const double numero = r.number(codGruppo).value;
            // The subgroup code is rounded half to even into an integer; the page is the one the
            // heading falls on, as testap last counted it.
            gruppiAperti.append({numero, qint64(conv::roundHalfEven(r.number(codSottogruppo).value)), grp,
                                 r.text(sottogruppo), m.num_pagina.toInt()});
            ++esito.gruppi;
            s.gruppo(numero, grp);
        }
        ++esito.righe;
        // A progress callback returning false stops the loop, but only after the current row has
        // printed.
        if (progress && !progress(esito.righe, totale, QString()))
            fermo = true;
        // The price field holds ten-thousandths: a value of 12500 becomes 1.25.
        s.riga(r, r.number(prezzo).value / 10000.0, r.text(offerta) == QLatin1String("*"));
        gruppoPrecedente = grp;
        // The break is tested after the row, so a row starting just above 600 still prints whole
        // on the page.
        if (p.currentY() >= kFondoPagina) {
            p.newPage();
            s.testap();
        }
    }
    bool scritto = true;
    QString motivo;
    {
        database::Transaction tx(db);
        database::Statement aggiungo(db, QStringLiteral("INSERT INTO indice (gruppo, sottogruppo, descrizione, "
                                                        "descrizioneb, pagine) VALUES (?, ?, ?, ?, ?)"));
        // An invalid statement writes nothing; otherwise each collected group is inserted in
        // order, the first failure ends the loop with its error as the reason, and commit runs
        // only when every insert succeeded.
        scritto = aggiungo.isValid();
        for (const QVariantList& g : gruppiAperti) {
            if (!scritto)
                break;
            scritto = aggiungo.exec(g);
        }
        if (!scritto)
            motivo = aggiungo.lastError();
        else
            scritto = tx.commit(&motivo);
    }
    // On failure the call returns with ok false and no index is printed.
    if (!scritto) {
        esito.errore = QStringLiteral("Impossibile scrivere l'indice dei gruppi: %1").arg(motivo);
        p.reset();  // nothing of a broken catalogue is sent
        return esito;
    }

    // The index: each group code once, at the page of its first heading.
    QList<VoceIndice> voci;
    {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT gruppo, descrizione, pagine FROM indice ORDER BY rowid"));
        bool primo = true;
        double ultimo = 0;
        while (q.next()) {
            const double g = q.value(0).toDouble();
            // Only against the row just before: groups 10, 10, 20, 10 in indice give three
            // entries, 10, 20, 10.
            if (primo || g != ultimo)
                voci.append({g, q.value(1).toString(), q.value(2)});
            primo = false;
            ultimo = g;
        }
    }
    if (!voci.isEmpty()) {
        s.testai();
        // Entries are 20 units apart, the first 20 below the header.
        double top = p.currentY() + 20;
        for (const VoceIndice& v : voci) {
            // A full index page is followed by a new one with its own header.
            if (p.currentY() >= kFondoPagina) {
                s.testai();
                top = p.currentY() + 20;
            }
            p.setFontBold(true);
            p.setFontSize(10);
            p.setCurrentX(10);
            p.setCurrentY(top);
            p.write(QStringLiteral("Gruppo  ") + conv::str(v.gruppo) + QLatin1Char(' ') + v.descrizione);
            p.setCurrentX(370);
            p.write(QStringLiteral("Pag."));
            p.setCurrentX(400);
            p.print(conv::str(v.pagine));
            p.setFontBold(false);
            top += 20;
        }
    }
    const printer::EndResult fine = p.endDoc();
    // A document that cannot be ended gives its error, and ok stays false.
    if (!fine.ok) {
        esito.errore = fine.error;
        return esito;
    }
    esito.ok = true;
    return esito;
}

}  // namespace catalogo
