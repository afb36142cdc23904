#include "terminals/profile.h"

#include "app/modulo1.h"
#include "platform/convert.h"

#include <algorithm>

namespace terminali {

namespace {

constexpr int kFondoBarra = 1200;

const QString kDitta = QStringLiteral("ZORNIA SNC").leftJustified(35, QLatin1Char(' '));

QString suUnita(const char* percorso) { return M().unita_disco + QString::fromLatin1(percorso); }

}  // namespace

void testoLibero(QStringView riga, int numero, QList<Voce>& voci) {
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
        return;
    Voce v;
    v.riga = numero;
    v.codice = riga.mid(inizio, 13).toString();
    v.quantita = inizio + 13 < n ? conv::val(riga.mid(inizio + 13, 6).toString()) : 0.0;
    v.testo = riga.left(inizio).toString();
    voci.append(v);
}

namespace {

// Code and quantity fields read from each record of the layout.
RegolaRecord codiceQuantita(imports::Layout layout) {
    RegolaRecord r;
    r.layout = std::move(layout);
    const imports::Col codice = r.layout.col(QStringLiteral("codice"));
    const imports::Col quantita = r.layout.col(QStringLiteral("quantita"));
    r.voci = [codice, quantita](const imports::Record& rec, QList<Voce>& voci) {
        Voce v;
        v.riga = rec.line();
        v.codice = rec.text(codice);
        v.quantita = rec.number(quantita).value;
        voci.append(v);
    };
    return r;
}

imports::Layout campi(const Colonne& c) {
    return imports::Layout{
        {.name = QStringLiteral("codice"), .start = c.codice, .length = c.lunghezzaCodice},
        {.name = QStringLiteral("quantita"), .start = c.quantita, .length = c.lunghezzaQuantita, .kind = imports::Kind::Number},
    };
}

}  // namespace

RegolaRecord regolaColonne(const Colonne& c) { return codiceQuantita(campi(c).width(c.larghezza).keepBlankLines(c.righeVuote)); }

RegolaRecord regolaPdt6100() {
    // Records of 22 characters one after another from column 105, each read while it starts within the
    // line, the last one perhaps cut short.
    return codiceQuantita(campi(Colonne{.codice = 1, .lunghezzaCodice = 13, .quantita = 14, .lunghezzaQuantita = 7}).repeatFrom(105, 22));
}

namespace {

// A layout that gives the whole line, for the rules that find their records inside it.
RegolaRecord regolaRiga(void (*leggo)(QStringView, int, QList<Voce>&)) {
    RegolaRecord r;
    r.layout = imports::Layout{{.name = QStringLiteral("riga"), .start = 1, .length = 1 << 20}};
    r.voci = [leggo](const imports::Record& rec, QList<Voce>& voci) { leggo(rec.view(), rec.line(), voci); };
    return r;
}

}  // namespace

RegolaRecord regolaTestoLibero() {
    RegolaRecord r = regolaRiga(testoLibero);
    // A line of blanks long enough to hold a code is read like any other line without digits.
    r.layout.keepBlankLines();
    return r;
}

const Profilo& pdtxxx() {
    static const Profilo p = [] {
        Profilo p;
        p.finestra = QStringLiteral("trxpdtxxx");
        p.tipo = QStringLiteral("XXXXX");
        p.titolo = QStringLiteral("Trasferimento Dati ");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino");
        p.ditta = kDitta;
        p.file = [] { return suUnita("\\sorvel\\ordine.txt"); };
        p.messaggioManca = QStringLiteral("File Dati Terminalino non esiste ...");
        p.regole = {regolaTestoLibero()};
        return p;
    }();
    return p;
}

namespace {

// What the PDT windows share: one order dated as typed, without order or article types, without split
// and without a closing message.
Profilo basePdt(const QString& titolo, const char* file) {
    Profilo p;
    p.titolo = titolo;
    p.ditta = kDitta;
    p.file = [file] { return suUnita(file); };
    p.messaggioManca = QStringLiteral("File Dati Terminalino non esiste ...");
    p.scriveFl1ts = false;
    p.dataRigaOggi = false;
    p.tipoDaArticolo = false;
    p.divisione = false;
    p.messaggioFinale = false;
    return p;
}

// What the two PDT 3100 windows share.
Profilo basePdt3100() {
    Profilo p = basePdt(QStringLiteral("Trasferimento Dati da PDT3100"), "\\PDT3100\\dati.txt");
    p.normalizza = true;
    p.avanzamento = Avanzamento::Passo;
    p.cancellazione = Cancellazione::Ferma;
    return p;
}

const Colonne kVosk{.larghezza = 40, .codice = 18, .lunghezzaCodice = 13, .quantita = 31, .lunghezzaQuantita = 6,
                    .righeVuote = true};
const Colonne kQuem{.larghezza = 40, .codice = 20, .lunghezzaCodice = 13, .quantita = 33, .lunghezzaQuantita = 6,
                    .righeVuote = true};

}  // namespace

const Profilo& pdt3100() {
    static const Profilo p = [] {
        Profilo p = basePdt3100();
        p.finestra = QStringLiteral("trxpdt3100");
        p.tipo = QStringLiteral("PDT3100");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT3100");
        // First "Tipo Quem", the layout chosen at every load; then "Tipo Vosk".
        p.regole = {regolaColonne(kQuem), regolaColonne(kVosk)};
        p.regoleCodice.tenCharacters = true;
        p.stampa = StampaNonTrovati::CodiceInChiaro;
        return p;
    }();
    return p;
}

const Profilo& pdt3100HY() {
    static const Profilo p = [] {
        Profilo p = basePdt3100();
        p.finestra = QStringLiteral("trxpdt3100HY");
        p.tipo = QStringLiteral("HYPER");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT3100  con Hyperterminal");
        p.regole = {regolaColonne(kVosk)};
        return p;
    }();
    return p;
}

const Profilo& pdt6100() {
    static const Profilo p = [] {
        // The caption is the PDT 3100's, as the users have always seen it.
        Profilo p = basePdt(QStringLiteral("Trasferimento Dati da PDT3100"), "\\sorvel\\filedati.001");
        p.finestra = QStringLiteral("trxpdt6100");
        p.tipo = QStringLiteral("PDT6100");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT6100");
        p.regole = {regolaPdt6100()};
        p.saltaQuantitaZero = true;
        p.avanzamento = Avanzamento::Conteggio;
        p.cancellazione = Cancellazione::Ferma;
        return p;
    }();
    return p;
}

const Profilo& pdt630() {
    static const Profilo p = [] {
        Profilo p = basePdt(QStringLiteral("Trasferimento Dati da PDT630"), "\\archivio.txt");
        p.finestra = QStringLiteral("trxpdt630");
        p.tipo = QStringLiteral("PDT630");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino GENERAL CODE  PDT630");
        p.regole = {regolaColonne(
            Colonne{.larghezza = 25, .codice = 1, .lunghezzaCodice = 13, .quantita = 14, .lunghezzaQuantita = 8,
                    .righeVuote = true})};
        p.normalizza = true;
        p.avanzamento = Avanzamento::Passo;
        p.stampa = StampaNonTrovati::SuRichiesta;
        p.chiudoStampaSuRichiesta = true;
        p.cancellazione = Cancellazione::Prosegue;
        return p;
    }();
    return p;
}

const Profilo* profilo(const QString& finestra) {
    for (const Profilo* p : {&pdtxxx(), &pdt3100(), &pdt3100HY(), &pdt6100(), &pdt630()})
        if (p->finestra == finestra)
            return p;
    return nullptr;
}

int posizione(Avanzamento a, qint64 fatti, qint64 totale) {
    qint64 pos = 0;
    switch (a) {
    case Avanzamento::Proporzionale:
        pos = totale > 0 ? fatti * kFondoBarra / totale : 0;
        break;
    case Avanzamento::Passo:
        // A whole step per line: the bar of these windows ends near 1000, and stays still for 2,000 lines or more.
        pos = totale > 0 ? fatti * conv::roundHalfEven(1000.0 / double(totale)) : 0;
        break;
    case Avanzamento::Conteggio:
        pos = fatti;
        break;
    }
    return int(std::clamp<qint64>(pos, 0, kFondoBarra));
}

}  // namespace terminali
