// The velira terminal (velira) and the Datalogic 764 (trxdl764), which share the code rules of the
// terminal files and count a quantity of 0 as one package, and the Datalogic WCE (trxwce), whose codes
// are sought inside codean's EANs. All three only make new orders.
#include "app/modulo1.h"
#include "import/records.h"
#include "terminals/models/models.h"

namespace terminali {

namespace {

const QString kEtichetta764 = QStringLiteral("Programma di acquisizione Dati da terminalino Datalogic 764");

// A quantity of 0 (also a blank one) is one package.
double almenoUno(double quantita) { return quantita == 0 ? 1 : quantita; }

// The velira line: code in columns 1-13, quantity in 14-18.
RegolaRecord regolaVelira() {
    RegolaRecord r = regolaColonne(
        Colonne{.larghezza = 40, .codice = 1, .lunghezzaCodice = 13, .quantita = 14, .lunghezzaQuantita = 5, .righeVuote = true});
    r.voci = r.voci.poi([](Voce& v) { v.quantita = almenoUno(v.quantita); });
    // A line that ends before its quantity is one package, not a record cut short.
    r.quantita = {};
    return r;
}

// The Datalogic 764 line: fields separated by "|", found by where the separators stand. The code is
// columns 16-28, or 16-23 with "|" in column 24, or 19-31 with "|" in column 18; the quantity the
// characters before "|" in column 31, 32 or 33 (from column 30), or columns 52-56 with "|" in column 51,
// a later rule replacing an earlier one. A line that gives no quantity is one package.
void rigaDatalogic764(const imports::Record& rec, QList<Voce>& voci) {
    const QStringView riga = rec.view();
    const auto colonne = [riga](int da, int quante) { return da <= riga.size() ? riga.mid(da - 1, quante) : QStringView(); };
    const auto separatore = [riga](int colonna) { return colonna <= riga.size() && riga[colonna - 1] == QLatin1Char('|'); };
    Voce v;
    v.riga = rec.line();
    v.record = riga.toString();
    v.codice = (separatore(24) ? colonne(16, 8) : colonne(16, 13)).toString();
    if (separatore(18))
        v.codice = colonne(19, 13).toString();
    QStringView quantita;
    for (const int colonna : {31, 32, 33})
        if (separatore(colonna))
            quantita = colonne(30, colonna - 30);
    if (separatore(51))
        quantita = colonne(52, 5);
    if (!quantitaTrovata(rec, quantita, &v.quantita))
        return;
    v.quantita = almenoUno(v.quantita);
    voci.append(v);
}

RegolaRecord regolaDatalogic764() {
    RegolaRecord r;
    r.layout = imports::Layout{{.name = QStringLiteral("riga"), .start = 1, .length = 1 << 20}}.keepBlankLines();
    r.voci = rigaDatalogic764;
    return r;
}

// The Datalogic WCE line: the code is columns 1-7 when column 8 is blank, else columns 1-12 as they stand;
// the quantity is the number in columns 21-26, written with blanks after its digits.
RegolaRecord regolaDatalogicWce() {
    RegolaRecord r;
    r.layout = imports::Layout{
        {.name = QStringLiteral("riga"), .start = 1, .length = 40},
        {.name = QStringLiteral("quantita"), .start = 21, .length = 6, .kind = imports::Kind::Number},
    }.width(40).keepBlankLines();
    r.voci = [quantita = r.layout.col(QStringLiteral("quantita"))](const imports::Record& rec, QList<Voce>& voci) {
        Voce v;
        v.riga = rec.line();
        v.record = rec.raw();
        v.codice = v.record.left(v.record.at(7) == QLatin1Char(' ') ? 7 : 12);
        v.quantita = rec.number(quantita).value;
        voci.append(v);
    };
    r.unaPerRecord = true;
    r.quantita = {.inizio = 21, .lunghezza = 6, .scrittura = Scrittura::BianchiInCoda};
    return r;
}

// What velira and the Datalogic 764 share: the code rules of the terminal files, the order date on the
// lines, and the key after the look-up printed for a code not found.
Profilo baseVelira(const QString& titolo, const char* file, RegolaRecord regola) {
    Profilo p = ordineZornia(titolo, kEtichetta764, sottoUnita(file), std::move(regola), codiceCondiviso());
    p.nonTrovati.testo = [](const NonTrovato& n) { return rigaNonTrovato(n.sorgente); };
    return p;
}

}  // namespace

const Profilo& velira() {
    static const Profilo p = baseVelira(QStringLiteral("Trasferimento Dati  Velira"), "\\ordini\\ordine.txt", regolaVelira());
    return p;
}

const Profilo& datalogic764() {
    static const Profilo p =
        baseVelira(QStringLiteral("Trasferimento Dati Datalogic 764"), "\\zidozoza\\dati.dat", regolaDatalogic764());
    return p;
}

const Profilo& datalogicWce() {
    return unaVolta([] {
        Profilo p = ordineZornia(QStringLiteral("Trasferimento Dati da DATALOGIC WCE"),
                                 QStringLiteral("Programma di acquisizione Dati da terminalino DATALOGIC WCE"), sottoUnita("\\term\\movim.txt"),
                                 regolaDatalogicWce(), codiceContenuto());
        p.nonTrovati.testo = [](const NonTrovato& n) { return rigaNonTrovato(n.chiave); };
        return p;
    });
}

}  // namespace terminali
