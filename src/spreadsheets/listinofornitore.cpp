#include "spreadsheets/listinofornitore.h"

#include "app/modulo1.h"
#include "import/run.h"
#include "import/sheets.h"
#include "orders/orderdocument.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "spreadsheets/celle.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <cmath>

namespace fogli {

QString cartellaListini() { return QStringLiteral("C:\\sorvel\\"); }
QString schemaListini() { return cartellaListini() + QStringLiteral("*.xls*"); }
QString foglioListino() { return QStringLiteral("foglio1"); }

namespace {

const char* const kNomiCampi[kCampiLetti] = {"ean", "descrizione", "unita", "iva", "imballo", "prezzo", "codice", "gruppo"};

// One row as the tables get it.
struct Riga {
    qint64 codice = 0;
    QString ean;          // 13 digits; empty: the row writes no article
    QString descrizione;
    QString unita;
    int iva = 0;
    QVariant imballo;     // Null until a row gives a pack
    double prezzo = 0;
    int gruppo = 0;       // the group's code; 0: none
    QString desgru;       // the row's group text; "." when it has none
    QString nuovoGruppo;  // the group's text when this row makes it
};

// The EAN of a text: the part after the first apostrophe, up to the next one or the end, when it is a
// number, zero-filled to 13 digits and cut to 13; blank otherwise. apostrofo tells whether there was one.
// A text typed after an apostrophe in a spreadsheet program (digitato) has it before its first character:
// the program keeps it out of the text, and marks the cell instead. A marked text that holds an apostrophe
// all the same (typed twice, or written into a marked cell) is read from its own.
QString eanDaTesto(QStringView testo, bool digitato, bool* apostrofo) {
    const qsizetype da = testo.indexOf(QLatin1Char('\''));
    *apostrofo = digitato || da >= 0;
    if (!*apostrofo)
        return {};
    QStringView parte = testo.mid(da + 1);
    const qsizetype a = parte.indexOf(QLatin1Char('\''));
    if (a >= 0)
        parte.truncate(a);
    parte = parte.trimmed();
    if (parte.isEmpty())
        return {};
    for (const QChar ch : parte)
        if (!ch.isDigit() || ch.unicode() > u'9')
            return {};
    QString ean(13 - std::min<qsizetype>(parte.size(), 13), QLatin1Char('0'));
    ean += parte.left(13 - ean.size());
    return ean;
}

// The VAT rate of a cell: its figure rounded, halves away from zero, as the two-digit text takes it. A rate
// is 0 to 99: any other would be stored cut to its first two characters ("-22" as -2, 220 as 22), so its row
// is refused and named.
imports::Got<int> ivaDi(const Cella& k) {
    imports::Got<int> g;
    const imports::Got<double> letta = cifraDi(k, kQualsiasi);
    const double n = std::round(letta.value);
    if (!letta)
        g.problem = letta.problem;
    else if (!(n >= 0 && n <= 99))
        g.problem = QStringLiteral("\"%1\" non è un'aliquota IVA (da 0 a 99)").arg(k.testo());
    else
        g.value = int(n);
    return g;
}

// The VAT text of a rate of 0 to 99: two digits.
QString ivaDa(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// What became of the rows that were read but gave no article.
struct Scarti {
    int valori = 0;          // refused for a number that does not fit its field (price, pack, VAT, code)
    int senzaApostrofo = 0;  // refused for an EAN without its apostrophe
    int senzaEan = 0;        // taken, but with no EAN after the apostrophe (or an empty EAN cell)
};

// Why no row of the range gives an article.
QString nessunArticolo(const ImpostazioniListino& imp, const imports::ImportReport& report, const Scarti& scarti) {
    const int prima = std::max(imp.primaRiga, 1);
    QString perche;
    if (prima > imp.ultimaRiga)
        perche = QStringLiteral("la riga iniziale (%1) viene dopo la riga finale (%2)").arg(prima).arg(imp.ultimaRiga);
    else if (!imp.colonne[Ean])
        perche = QStringLiteral("il campo \"%1\" non è selezionato, e senza il codice EAN una riga non dà un articolo")
                     .arg(etichettaCampo(Ean));
    else if (report.linesRead == report.blankLines)
        perche = QStringLiteral("le righe da %1 a %2 del foglio sono vuote").arg(prima).arg(imp.ultimaRiga);
    else if (scarti.valori == 0)
        perche = QStringLiteral("nessuna riga ha il codice EAN dopo l'apostrofo ('8001234567890)");
    else {
        // Rows refused for their figures may well have had their EAN: the headline says what befell
        // every row read, the list of refused rows says which field of each.
        QStringList parti{QStringLiteral("righe scartate per un valore non valido: %1").arg(scarti.valori)};
        if (scarti.senzaApostrofo > 0)
            parti << QStringLiteral("senza l'apostrofo davanti al codice EAN: %1").arg(scarti.senzaApostrofo);
        if (scarti.senzaEan > 0)
            parti << QStringLiteral("senza il codice EAN dopo l'apostrofo: %1").arg(scarti.senzaEan);
        perche = QStringLiteral("nessuna riga dà un articolo (%1)").arg(parti.join(QStringLiteral("; ")));
    }
    return QStringLiteral("Nessun articolo da importare: ") + perche;
}

}  // namespace

EsitoListino importoListino(QSqlDatabase db, const ImpostazioniListino& imp, const progress::Callback& progresso) {
    EsitoListino e;
    imports::ImportReport& report = e.report;

    imports::Layout layout;
    std::array<imports::Col, kCampiLetti> col;
    for (int f = 0; f < kCampiLetti; ++f) {
        const std::optional<int>& c = imp.colonne[size_t(f)];
        if (!c)
            continue;
        col[size_t(f)] = imports::Col{int(layout.fields().size())};
        layout.add({.name = QString::fromLatin1(kNomiCampi[f]), .start = *c + 1});
    }
    const auto acceso = [&](int f) { return col[size_t(f)].valid(); };

    imports::ImportRun run(db, report, progresso);
    imports::SheetReader reader(layout, &report);
    if (!reader.open(imp.file, foglioListino()))
        return e;
    reader.setRows(imp.primaRiga, imp.ultimaRiga);
    e.righe = reader.lineCount();
    run.setTotal(e.righe);

    // Parse: every row read and checked before the tables are touched. Description, unit and pack carry
    // over from the last row that gave them; the VAT too, starting from none.
    QList<Riga> righe;
    righe.reserve(e.righe);
    // The unit is "CT" until a row gives one (a cell of blanks alone gives none, as an empty one); the unit
    // and VAT are also kept as the tables take them, worked out when they change rather than for every row.
    QString descrizione, unita = QStringLiteral("CT"), unitaRiga = unita, iva;
    int ivaRiga = 0;
    QVariant imballo;
    QHash<QString, int> gruppi;  // case-folded text -> code
    const int prima = std::max(imp.primaRiga, 1);
    // What each box shows last: the value as read, made text once the rows are done.
    std::array<QVariant, kCampiLetti> mostrati;
    const auto mostro = [&mostrati](int f, const QVariant& v) { mostrati[size_t(f)] = v; };
    imports::Record r;
    const auto rifiuto = [&](int f, const QString& perche) { report.reject(r, QString::fromLatin1(kNomiCampi[f]), perche); };
    int articoliLetti = 0;
    Scarti scarti;
    while (reader.nextValid(r)) {
        const int contatore = r.line() - prima + 1;
        if (!run.moveTo(contatore))
            return e;
        Riga riga;
        const auto letto = [&](int f) { return acceso(f) && !vuota(r, col[size_t(f)]); };
        const imports::Col cEan = col[Ean];
        if (letto(Ean)) {
            bool apostrofo = false;
            riga.ean = eanDaTesto(r.fieldView(cEan), r.quoted(cEan), &apostrofo);
            if (!apostrofo) {
                rifiuto(Ean, QStringLiteral("\"%1\": manca l'apostrofo davanti al codice EAN").arg(r.text(cEan)));
                ++scarti.senzaApostrofo;
                continue;
            }
        }
        // The row's numbers, each within its field, before anything of the row is taken: a refused row
        // leaves nothing behind, not even a description or a pack for the rows after it. Each cell is read
        // once into what it holds; an empty one (blanks alone among them) leaves its field as it was.
        const auto leggo = [&](int f) { return acceso(f) ? cella(r, col[size_t(f)]) : Cella(); };
        const Cella cIva = leggo(Iva), cImballo = leggo(Imballo), cPrezzo = leggo(Prezzo), cCodice = leggo(Codice);
        imports::Got<double> imballoLetto, prezzoLetto;
        imports::Got<int> ivaLetta;
        imports::Got<qint64> codiceLetto;
        // A VAT that is no number ("ventidue") would be 0, and so the 10 of a row without one.
        if (!cIva.vuota() && !(ivaLetta = ivaDi(cIva))) {
            rifiuto(Iva, ivaLetta.problem);
            ++scarti.valori;
            continue;
        }
        // A pack that is a word ("sei") would store its article with no pack.
        if (!cImballo.vuota() && !(imballoLetto = cifraDi(cImballo, orders::kQuantitaMassima))) {
            rifiuto(Imballo, imballoLetto.problem);
            ++scarti.valori;
            continue;
        }
        if (!cPrezzo.vuota() && !(prezzoLetto = cifraDi(cPrezzo, Currency::kMostUnits))) {
            rifiuto(Prezzo, prezzoLetto.problem);
            ++scarti.valori;
            continue;
        }
        // Every article has a code of its own: a code of 0 would be no article at all.
        if (!cCodice.vuota() && (codiceLetto = codiceDi(cCodice)) && codiceLetto.value == 0)
            codiceLetto.problem = nonCodice(cCodice);
        if (!cCodice.vuota() && !codiceLetto) {
            rifiuto(Codice, codiceLetto.problem);
            ++scarti.valori;
            continue;
        }
        if (letto(Ean))
            mostro(Ean, riga.ean);
        if (letto(Descrizione))
            mostro(Descrizione, descrizione = r.text(col[Descrizione]));
        if (letto(Unita)) {
            mostro(Unita, unita = r.text(col[Unita]));
            unitaRiga = unita.trimmed().left(2);
        }
        if (!cIva.vuota()) {
            mostro(Iva, iva = ivaDa(ivaLetta.value));
            ivaRiga = ivaLetta.value;
        }
        if (!cImballo.vuota()) {
            imballo = imballoLetto.value;
            mostro(Imballo, imballo);
        }
        if (!cPrezzo.vuota()) {
            riga.prezzo = prezzoLetto.value;
            // One division, so 199 with two decimals is 1.99, not the 1.98999... of two.
            if (imp.decimali >= 1 && imp.decimali <= 5)
                riga.prezzo /= std::pow(10.0, imp.decimali);
            mostro(Prezzo, riga.prezzo);
        }
        riga.codice = cCodice.vuota() ? contatore : codiceLetto.value;
        mostro(Codice, riga.codice);
        if (letto(Gruppo)) {
            const QString testo = r.text(col[Gruppo]).left(20);
            const QString chiave = testo.toCaseFolded();
            riga.desgru = testo;
            riga.gruppo = gruppi.value(chiave);
            if (riga.gruppo == 0) {
                riga.gruppo = int(gruppi.size()) + 1;
                gruppi.insert(chiave, riga.gruppo);
                riga.nuovoGruppo = testo;
                mostro(Gruppo, testo);
            }
        }
        if (!riga.ean.isEmpty()) {
            if (ivaRiga == 0) {
                iva = QStringLiteral("10");
                ivaRiga = 10;
            }
            riga.descrizione = descrizione.left(50);
            riga.unita = unitaRiga;
            riga.iva = ivaRiga;
            riga.imballo = imballo;
            if (riga.desgru.isEmpty())
                riga.desgru = QStringLiteral(".");
            ++articoliLetti;
        } else {
            ++scarti.senzaEan;
        }
        if (!riga.ean.isEmpty() || !riga.nuovoGruppo.isEmpty())
            righe.append(std::move(riga));
    }
    for (int f = 0; f < kCampiLetti; ++f)
        if (mostrati[size_t(f)].isValid())
            e.caselle[size_t(f)] = conv::str(mostrati[size_t(f)]);
    if (!report.error.isEmpty())
        return e;
    // A workbook that gives no article would leave the outlet with none: the master stays as it is.
    if (articoliLetti == 0) {
        report.fail(nessunArticolo(imp, report, scarti), imports::ErrorKind::Input);
        return e;
    }

    // Apply: the three tables emptied and rebuilt in one transaction.
    if (!run.status(QStringLiteral("Aggiornamento archivio articoli ...")) || !run.begin())
        return e;
    if (!run.exec(QStringLiteral("DELETE FROM articolo")) || !run.exec(QStringLiteral("DELETE FROM codean")) ||
        !run.exec(QStringLiteral("DELETE FROM gruppi")))
        return e;
    database::Statement nuovo(db, QStringLiteral(
        "INSERT INTO articolo (codart, ea1art, ivart, imbart, desart, przart, desgru, tipges, tipart, Colli, umart, "
        "codrep, przoff, data1, data2, przpub) VALUES (?, ?, ?, ?, ?, ?, ?, 'M', NULL, NULL, ?, ?, 0, NULL, NULL, 0)"));
    // A code met again keeps its code and main EAN; the rest is the later row's.
    database::Statement rifaccio(db, QStringLiteral(
        "UPDATE articolo SET ivart = ?, imbart = ?, desart = ?, przart = ?, desgru = ?, tipges = 'M', tipart = NULL, "
        "Colli = NULL, umart = ?, codrep = ?, przoff = 0, data1 = NULL, data2 = NULL, przpub = 0 WHERE codart = ?"));
    database::Statement codice(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"));
    database::Statement gruppo(db, QStringLiteral("INSERT INTO gruppi (codice, descrizione) VALUES (?, ?)"));
    if (!run.prepared({&nuovo, &rifaccio, &codice, &gruppo}))
        return e;
    QSet<qint64> articoli;
    QSet<QString> ean;
    articoli.reserve(righe.size());
    ean.reserve(righe.size());
    for (const Riga& riga : std::as_const(righe)) {
        if (!riga.nuovoGruppo.isEmpty()) {
            if (!run.exec(gruppo, riga.gruppo, riga.nuovoGruppo))
                return e;
            ++e.gruppi;
        }
        if (riga.ean.isEmpty())
            continue;
        const QVariant codrep = riga.gruppo ? QVariant(riga.gruppo) : QVariant();
        if (articoli.contains(riga.codice)) {
            if (!run.exec(rifaccio, riga.iva, riga.imballo, riga.descrizione, riga.prezzo, riga.desgru, riga.unita, codrep,
                          riga.codice))
                return e;
        } else {
            if (!run.exec(nuovo, riga.codice, riga.ean, riga.iva, riga.imballo, riga.descrizione, riga.prezzo, riga.desgru,
                          riga.unita, codrep))
                return e;
            articoli.insert(riga.codice);
            ++e.articoli;
        }
        ++report.rowsWritten;
        if (!ean.contains(riga.ean)) {
            if (!run.exec(codice, riga.ean, riga.codice))
                return e;
            ean.insert(riga.ean);
            ++e.ean;
        }
    }
    run.commit();
    // The work buffers keep the last row's values, as after every import.
    if (!report.failed() && !righe.isEmpty()) {
        M().codart_lavoro = int32_t(righe.last().codice);
        M().ean_lavoro = righe.last().ean;
    }
    if (!iva.isEmpty())
        M().iva_lavoro = iva;
    return e;
}

}  // namespace fogli
