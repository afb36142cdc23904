#include "terminals/profile.h"

#include "app/modulo1.h"
#include "platform/convert.h"
#include "platform/drive.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace terminali {

namespace {

constexpr int kFondoBarra = 1200;
// The bars that start again from 0 never show more than this.
constexpr int kCimaCiclica = 1100;

}  // namespace

namespace {

// A code no terminal writes: read as a number it is past what 13 digits write ("1e9999", "21e9999x"), a
// figure the code rules would turn into an article code out of every range.
bool codiceFuoriMisura(const QString& codice) {
    const double n = imports::numericValue(codice);
    return !std::isfinite(n) || std::fabs(n) >= 1e13;
}

}  // namespace

void LetturaVoci::operator()(const imports::Record& r, QList<Voce>& voci) const {
    const qsizetype prima = voci.size();
    leggo_(r, voci);
    // A line that gives no record (a header of another type, say) is not judged, unless a CR split it.
    if (voci.size() == prima && !r.isSplitPiece())
        return;
    std::optional<imports::Problem> problema = r.check();
    for (qsizetype i = prima; i < voci.size() && !problema; ++i) {
        const Voce& v = voci.at(i);
        if (!std::isfinite(v.quantita) || std::fabs(v.quantita) > kQuantitaMassima)
            problema = imports::Problem{QStringLiteral("quantita"), QStringLiteral("quantità fuori dai limiti")};
        else if (codiceFuoriMisura(v.codice))
            problema = imports::Problem{QStringLiteral("codice"),
                                        QStringLiteral("\"%1\" non è un codice valido").arg(v.codice.trimmed())};
    }
    if (problema) {
        voci.resize(prima);
        r.reject(problema->field, problema->reason);
    }
}

LetturaVoci LetturaVoci::poi(std::function<void(Voce& v)> f) const {
    return [leggo = leggo_, f = std::move(f)](const imports::Record& r, QList<Voce>& voci) {
        const qsizetype prima = voci.size();
        leggo(r, voci);
        for (qsizetype i = prima; i < voci.size(); ++i)
            f(voci[i]);
    };
}

bool quantitaTrovata(const imports::Record& rec, QStringView testo, double* quantita) {
    const imports::Got<double> n = imports::numberText(testo);
    if (!n) {
        rec.reject(QStringLiteral("quantita"), n.problem);
        return false;
    }
    *quantita = n.value;
    return true;
}

QString testoLibero(QStringView riga, int numero, QList<Voce>& voci) {
    const qsizetype n = riga.size();
    // p: 1-based position of the eighth digit of the first run of eight, or n + 1 when there is none.
    qsizetype p = n + 1;
    int cifre = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = riga[i];
        cifre = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? cifre + 1 : 0;
        if (cifre == 8) {
            p = i + 1;
            break;
        }
    }
    const qsizetype inizio = p - 8;  // 0-based start of the code
    // A short line without such a run has no place for a code: it holds no record.
    if (inizio < 0)
        return {};
    Voce v;
    v.riga = numero;
    v.codice = riga.mid(inizio, 13).toString();
    // The quantity's six characters hold a number between blanks, or blanks alone (0); a word there ("dodici",
    // "x12") is no quantity of 0, nor the digits it begins with.
    if (inizio + 13 < n) {
        const imports::Got<double> q = imports::numberText(riga.mid(inizio + 13, 6));
        if (!q)
            return q.problem;
        v.quantita = q.value;
    }
    v.testo = riga.left(inizio).toString();
    voci.append(v);
    return {};
}

namespace {

// Code and quantity fields read from each record of the layout; with a record type, only the lines of
// that type; without a quantity field, one package a record.
RegolaRecord codiceQuantita(imports::Layout layout, QChar tipo = {}, Scrittura scrittura = Scrittura::Piena) {
    RegolaRecord r;
    r.layout = std::move(layout);
    const imports::Col codice = r.layout.col(QStringLiteral("codice"));
    const imports::Col quantita = r.layout.col(QStringLiteral("quantita"));
    const imports::Col articolo = r.layout.col(QStringLiteral("articolo"));
    r.voci = [codice, quantita, articolo, tipo](const imports::Record& rec, QList<Voce>& voci) {
        if (!tipo.isNull() && (rec.view().isEmpty() || rec.view().front() != tipo))
            return;
        Voce v;
        v.riga = rec.line();
        v.codice = rec.text(codice);
        v.quantita = quantita.valid() ? rec.number(quantita).value : 1.0;
        if (articolo.valid())
            v.codiceArticolo = rec.whole(articolo).value;
        v.record = rec.raw();
        voci.append(v);
    };
    r.unaPerRecord = tipo.isNull();
    // A record of a fixed width, or one of a line of records, holds its quantity whole. A line read at its
    // own length ends where its data ends.
    if ((r.layout.recordWidth() > 0 || r.layout.repeats()) && quantita.valid()) {
        const imports::Field& q = r.layout.field(quantita);
        r.quantita = {.inizio = q.start, .lunghezza = q.length, .scrittura = scrittura};
    }
    return r;
}

imports::Layout campi(const Colonne& c) {
    if (c.lunghezzaQuantita == 0)
        return imports::Layout{{.name = QStringLiteral("codice"), .start = c.codice, .length = c.lunghezzaCodice}};
    return imports::Layout{
        {.name = QStringLiteral("codice"), .start = c.codice, .length = c.lunghezzaCodice},
        {.name = QStringLiteral("quantita"), .start = c.quantita, .length = c.lunghezzaQuantita, .kind = imports::Kind::Number},
    };
}

}  // namespace

RegolaRecord regolaColonne(const Colonne& c) {
    return codiceQuantita(campi(c).width(c.larghezza).keepBlankLines(c.righeVuote), c.tipo, c.scrittura);
}

RegolaRecord regolaPdt6100() {
    // Records of 22 characters one after another from column 105, each read while it starts within the
    // line, the last one perhaps cut short.
    return codiceQuantita(campi(Colonne{.codice = 1, .lunghezzaCodice = 13, .quantita = 14, .lunghezzaQuantita = 7}).repeatFrom(105, 22));
}

RegolaRecord regolaTestoLibero() {
    RegolaRecord r;
    // The whole line: the rule finds its record inside it.
    r.layout = imports::Layout{{.name = QStringLiteral("riga"), .start = 1, .length = 1 << 20}};
    // A line of blanks long enough to hold a code is read like any other line without digits.
    r.layout.keepBlankLines();
    r.voci = [](const imports::Record& rec, QList<Voce>& voci) {
        if (const QString perche = testoLibero(rec.view(), rec.line(), voci); !perche.isEmpty())
            rec.reject(QStringLiteral("quantita"), perche);
    };
    return r;
}

RegolaRecord regolaMeteor(Meteor tracciato) {
    using imports::Kind;
    imports::Layout l;
    switch (tracciato) {
    case Meteor::Articolo:
        l = imports::Layout{
            {.name = QStringLiteral("codice"), .start = 1, .length = 13},
            {.name = QStringLiteral("quantita"), .start = 47, .length = 5, .kind = Kind::Number},
            {.name = QStringLiteral("articolo"), .start = 52, .length = 6, .kind = Kind::Whole, .blankAllowed = true},
        };
        break;
    case Meteor::CodicePrima:
        l = imports::Layout{
            {.name = QStringLiteral("articolo"), .start = 1, .length = 6, .kind = Kind::Whole, .blankAllowed = true},
            {.name = QStringLiteral("quantita"), .start = 7, .length = 5, .kind = Kind::Number},
            {.name = QStringLiteral("codice"), .start = 12, .length = 13},
        };
        break;
    case Meteor::Conteggio:
        l = imports::Layout{
            {.name = QStringLiteral("codice"), .start = 1, .length = 13},
            {.name = QStringLiteral("quantita"), .start = 44, .length = 5, .kind = Kind::Number},
        };
        break;
    }
    return codiceQuantita(l.width(57).keepBlankLines());
}

RegolaRecord regolaTelxon() {
    return regolaColonne(
        Colonne{.larghezza = 17, .codice = 1, .lunghezzaCodice = 13, .quantita = 14, .lunghezzaQuantita = 4, .righeVuote = true});
}

RegolaRecord regolaEacq() {
    // The quantity is written with blanks after it ("12   ").
    return regolaColonne(Colonne{.larghezza = 40, .codice = 1, .lunghezzaCodice = 13, .quantita = 36, .lunghezzaQuantita = 5,
                                 .righeVuote = true, .scrittura = Scrittura::BianchiInCoda});
}

RegolaCodice codiceCondiviso(const imports::codes::ArticleCodeRules& regole) {
    return [regole](imports::ArticleLookup& cerca, const Voce& v) { return cerca.resolve(v.codice, true, regole); };
}

RegolaCodice codiceContenuto(int caratteri) {
    return [caratteri](imports::ArticleLookup& cerca, const Voce& v) {
        imports::Resolved r;
        r.code.key = v.codice;
        r.key = v.codice;
        r.lineEan = QString(13, QLatin1Char(' '));
        const QString testo = caratteri > 0 ? v.codice.left(caratteri) : v.codice;
        // A record without a code, or of zeros alone, finds no EAN: the look-up refuses what every EAN holds.
        if (const auto trovato = cerca.firstEanContaining(testo)) {
            r.key = trovato->first;
            r.lineEan = trovato->first.leftJustified(13, QLatin1Char(' '), true);
            r.articleCode = trovato->second;
            r.article = cerca.article(trovato->second);
        }
        return r;
    };
}

RegolaCodice codiceEsatto() {
    return [](imports::ArticleLookup& cerca, const Voce& v) { return cerca.resolve(v.codice, false); };
}

RegolaCodice codiceEacq() {
    return [](imports::ArticleLookup& cerca, const Voce& v) {
        imports::Resolved r = cerca.resolve(imports::codes::zeroFill(v.codice), false);
        // The line keeps the code as the record gave it, found or not.
        r.lineEan = r.key;
        return r;
    };
}

QString tredici(QStringView codice) {
    const QStringView numero = codice.trimmed();
    const bool cifre = !numero.isEmpty() && std::all_of(numero.cbegin(), numero.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return cifre ? numero.toString().rightJustified(13, QLatin1Char('0')) : QString();
}

RegolaCodice codiceNumerico() {
    return [](imports::ArticleLookup& cerca, const Voce& v) {
        const QString numero = tredici(v.codice);
        if (!numero.isEmpty())
            return cerca.resolve(numero, false);
        // Nothing to look up: the record is not found, and its print shows the code as it stood.
        imports::Resolved r;
        r.code.key = v.codice;
        r.key = v.codice;
        r.lineEan = QString(13, QLatin1Char(' '));
        return r;
    };
}

Aggiunta aggiuntaComune() {
    Aggiunta a;
    a.regola = regolaEacq();
    a.codice = codiceEacq();
    a.riga = RigaNonTrovato::Articolo999999;
    // The file read goes with the EACQ files of the data folder, so it cannot be added twice.
    a.cancella = [](const QString& file) {
        return QStringList{file, M().unita_disco + QStringLiteral("\\sorvel\\eacq*.*")};
    };
    return a;
}

QString fileNonTrovati() { return M().unita_disco + M().cartella_dati + QStringLiteral("nontrovati.txt"); }

QString rigaNonTrovato(const QString& codice) { return QStringLiteral("Articolo non Trovato !!!!!!!  ->>") + codice; }

QString messaggioTerminalino(const QString&) { return QStringLiteral("File Dati Terminalino non esiste ..."); }

QString primoFile(const QString& schema) {
    const QString cartella = schema.left(schema.lastIndexOf(QLatin1Char('\\')) + 1);
    for (const QString& reale : drive::list(schema)) {
        const QString nome = QFileInfo(reale).fileName();
        if (!nome.startsWith(QLatin1Char('.')))
            return cartella + nome;
    }
    return schema;
}

int posizione(Avanzamento a, qint64 fatti, qint64 totale) {
    qint64 pos = 0;
    switch (a) {
    case Avanzamento::Proporzionale:
        pos = totale > 0 ? fatti * kFondoBarra / totale : 0;
        break;
    case Avanzamento::Passo:
    case Avanzamento::PassoSuRighe:
        // A whole step per line: the bar of these windows ends near 1000, and stays still for 2,000 lines or more.
        pos = totale > 0 ? fatti * conv::roundHalfEven(1000.0 / double(totale)) : 0;
        break;
    case Avanzamento::PassoCiclico: {
        // The position grows by the step and starts again at 0 as soon as it would pass the top: a cycle
        // is the steps that fit under the top, then the 0.
        const qint64 passo = totale > 0 ? conv::roundHalfEven(1000.0 / double(totale)) : 0;
        if (passo > 0)
            pos = (fatti % (kCimaCiclica / passo + 1)) * passo;
        break;
    }
    case Avanzamento::Conteggio:
        pos = fatti;
        break;
    }
    return int(std::clamp<qint64>(pos, 0, kFondoBarra));
}

}  // namespace terminali
