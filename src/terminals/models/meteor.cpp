// The METEOR terminal: its EACQ file (trxmetex) and its dati1 file (trxmete2). Both make a new order or
// add the file to the last order of the year, and both write a line for an article they cannot find.
#include "app/modulo1.h"
#include "import/codes.h"
#include "terminals/models/models.h"

namespace terminali {

namespace {

const QString kTitolo = QStringLiteral("Trasferimento Dati da METEOR ");
const QString kEtichetta = QStringLiteral("Programma di acquisizione Dati da terminalino METEOR a PC");

// The outlet whose terminal file belongs to another program: read from its fixed place, never deleted.
constexpr int32_t kEia = 110917;
bool eia() { return M().codice_fat == kEia; }

// The EACQ file's codes: a code that begins with "1" names an article by the whole number in columns 1 to
// 10 (digits, then blanks: "1000234   " is article 1000234) and is looked up by that article's first EAN;
// any other code, one with anything but blanks after its digits, or an article code without an EAN (whose
// first EAN is none, or 0000000000000), is an EAN under the EACQ rule. The line keeps the EAN whether found
// or not.
RegolaCodice codiceMeteorEacq() {
    return [eacq = codiceEacq()](imports::ArticleLookup& cerca, const Voce& v) {
        const qint64 interno =
            v.codice.startsWith(QLatin1Char('1')) ? imports::codes::digitsThenBlanks(QStringView(v.codice).left(10)) : -1;
        if (interno > 0) {
            if (const auto ean = cerca.firstEanOf(interno); ean && *ean != QLatin1String("0000000000000")) {
                imports::Resolved r = cerca.resolve(*ean, false);
                r.lineEan = r.key.leftJustified(13, QLatin1Char(' '), true);
                return r;
            }
        }
        return eacq(cerca, v);
    };
}

// Printed for a record whose EAN codean does not hold (one whose article alone is missing is not printed).
QString stampaMeteorEacq(const NonTrovato& n) {
    return n.codiceArticolo ? QString() : QStringLiteral("Articolo non trovato:  ") + n.sorgente;
}

// The dati1 file's codes. A short code (a blank among the first six characters of the EAN field) is
// looked up as six characters with zeros in front; a field that begins with a blank takes the first EAN
// of the record's article code; any other field is looked up as it stands, and its article, when codean
// has it, takes the place of the record's. The line keeps the article code it reached when the article
// is missing, and its EAN zero-filled to 13 characters.
RegolaCodice codiceMeteorDati1() {
    return [](imports::ArticleLookup& cerca, const Voce& v) {
        QString ean = v.codice;
        const qsizetype blank = v.codice.left(6).indexOf(QLatin1Char(' '));
        if (blank >= 1)
            ean = v.codice.left(blank).rightJustified(6, QLatin1Char('0'));
        imports::Resolved r;
        r.code.key = ean;
        qint64 articolo = v.codiceArticolo;
        if (ean.startsWith(QLatin1Char(' '))) {
            if (const auto primo = cerca.firstEanOf(articolo))
                ean = *primo;
        } else if (const auto c = cerca.codeOfEan(ean)) {
            articolo = *c;
        }
        r.key = ean;
        r.lineEan = ean.size() < 13 ? ean.rightJustified(13, QLatin1Char('0')) : ean.left(13);
        r.articleCode = articolo;
        r.article = cerca.article(articolo);
        return r;
    };
}

// The dati1 append finds an article by its code alone; the line takes the article's first EAN, none when
// codean has no row for it.
RegolaCodice codiceMeteorDati1Aggiunta() {
    return [](imports::ArticleLookup& cerca, const Voce& v) {
        imports::Resolved r;
        r.articleCode = v.codiceArticolo;
        r.lineEan = QString(13, QLatin1Char(' '));
        if (const auto primo = cerca.firstEanOf(v.codiceArticolo)) {
            r.key = *primo;
            r.lineEan = primo->leftJustified(13, QLatin1Char(' '), true);
        }
        r.code.key = r.key;
        r.article = cerca.article(v.codiceArticolo);
        return r;
    };
}

}  // namespace

const Profilo& meteorEacq() {
    return unaVolta([] {
        Profilo p = ordineZornia(
            kTitolo, kEtichetta, [] { return eia() ? QStringLiteral("C:\\acuclient\\eia\\dati.dat") : M().file_meteor; }, regolaEacq(),
            codiceMeteorEacq());
        p.uscita = QStringLiteral("Annulla");
        p.dataRiga = DataRiga::Oggi;
        p.nonTrovati.riga = RigaNonTrovato::Articolo999999;
        p.nonTrovati.testo = stampaMeteorEacq;
        // The METEOR folder's EACQ files go with the file read.
        p.cancella = [](const QString& file) {
            return eia() ? QStringList{} : QStringList{file, M().unita_disco + QStringLiteral("\\meteor\\eacq*.*")};
        };
        p.numeroScelto = true;

        Aggiunta a = aggiuntaComune();
        a.avanzamento = Avanzamento::PassoCiclico;
        a.nonTrovati.quando = QuandoStampa::Sempre;
        a.nonTrovati.testo = stampaMeteorEacq;
        a.registro = true;
        // Exactly the file read: the data folder's EACQ files may hold an inventory count.
        a.cancella = [](const QString& file) { return eia() ? QStringList{} : QStringList{file}; };
        p.aggiunta = a;
        return p;
    });
}

const Profilo& meteorDati1() {
    return unaVolta([] {
        Profilo p = ordineZornia(kTitolo, kEtichetta, [] { return M().file_meteor; }, regolaMeteor(Meteor::CodicePrima),
                                 codiceMeteorDati1());
        // Outlet 809 has the article layout; every other outlet the code-first one.
        p.regole.append(regolaMeteor(Meteor::Articolo));
        p.regolaScelta = [] { return M().codice_fat == 809 ? 1 : 0; };
        p.dataRiga = DataRiga::Oggi;
        p.nonTrovati.quando = QuandoStampa::Mai;
        p.nonTrovati.riga = RigaNonTrovato::CodiceMantenuto;
        p.sedeInTestata = true;
        p.gruppo = true;
        p.cancella = [](const QString& file) {
            return QStringList{file, M().unita_disco + QStringLiteral("\\meteor\\dati1*.*")};
        };
        p.numeroScelto = true;
        p.restaSeManca = true;

        Aggiunta a;
        a.regolaDelProfilo = true;
        a.codice = codiceMeteorDati1Aggiunta();
        a.riga = RigaNonTrovato::Articolo999999;
        a.avanzamento = Avanzamento::PassoCiclico;
        a.registro = true;
        // The lines of article codes not found carry article 999999 and no EAN: nothing tells two of them
        // apart, so each keeps a line of its own, as does each record of an article without an EAN.
        a.senzaEanApart = true;
        p.aggiunta = a;
        return p;
    });
}

}  // namespace terminali
