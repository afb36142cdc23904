// The Honeywell, Dolphin, store, Allegro and PSC Falcon windows: one order dated as typed, with the
// outlet's own name on the window.
#include "app/modulo1.h"
#include "platform/drive.h"
#include "platform/settings.h"
#include "terminals/models/models.h"

namespace terminali {

namespace {

QString suUnita(const char* percorso) { return M().unita_disco + QString::fromLatin1(percorso); }

// "File  <file> Dati Terminalino non esiste ...": the load's own message when the file went away after
// the main window found it.
QString messaggioFile(const QString& file) {
    return QStringLiteral("File  ") + file + QStringLiteral(" Dati Terminalino non esiste ...");
}

const QString kHoneywell = QStringLiteral("Programma di acquisizione Dati da terminalino HONEYWELL");

// What the seven windows share: one new order with the order date on its lines, no order or article
// types, no split and no closing message; the bar moves by a whole step per line.
Profilo base(const QString& titolo, const QString& etichetta, std::function<QString()> file,
             QString (*messaggio)(const QString&)) {
    Profilo p;
    p.titolo = titolo;
    p.etichetta = etichetta;
    p.dittaCliente = true;
    p.file = std::move(file);
    p.messaggioManca = messaggio;
    p.scriveFl1ts = false;
    p.dataRiga = DataRiga::DataOrdine;
    p.tipoDaArticolo = false;
    p.divisione = false;
    p.messaggioFinale = false;
    p.avanzamento = Avanzamento::Passo;
    return p;
}

// The Honeywell record: code in 1-13, five columns of quantity, every line a record.
Colonne honeywell(int quantita) {
    return Colonne{.larghezza = 40, .codice = 1, .lunghezzaCodice = 13, .quantita = quantita, .lunghezzaQuantita = 5,
                   .righeVuote = true};
}

// The Dolphin record: article lines have "2" in column 1 and the code in 2-14; one package each.
const Colonne kTipoDue{.larghezza = 40, .codice = 2, .lunghezzaCodice = 13, .lunghezzaQuantita = 0, .tipo = QChar(u'2')};

// Codes under the shared rules; a code that codean does not hold prints as EAN-8 when it begins with
// five zeros.
Profilo baseHoneywell(std::function<QString()> file, int quantita) {
    Profilo p = base(QStringLiteral("Trasferimento Dati Honeywell"), kHoneywell, std::move(file), messaggioFile);
    p.regole = {regolaColonne(honeywell(quantita))};
    p.codice = codiceCondiviso();
    p.nonTrovati.barre = Barre::Ean8SeNonInCodean;
    return p;
}

}  // namespace

QString fileHoney() {
    const QString dispositivo = settings::value(QStringLiteral("honey/dispositivo")).toString();
    return M().unita_disco + QStringLiteral("\\users\\utente\\documents\\documenti su ") + dispositivo +
           QStringLiteral("\\downloadscanning\\ordi.dat");
}

const Profilo& honey() {
    static const Profilo p = baseHoneywell(fileHoney, 23);
    return p;
}

const Profilo& honey2() {
    static const Profilo p = baseHoneywell([] { return suUnita("\\kvordini\\ordini.txt"); }, 18);
    return p;
}

const Profilo& honey3() {
    return unaVolta([] {
        Profilo p = baseHoneywell([] { return suUnita("\\cloud\\ordini.txt"); }, 18);
        p.codice = codiceNumerico();
        return p;
    });
}

const Profilo& dolphin() {
    return unaVolta([] {
        Profilo p = base(QStringLiteral("Trasferimento Dati da PDT3100"),
                         QStringLiteral("Programma di acquisizione Dati da terminalino DOLPHIN"),
                         [] { return primoFile(M().unita_disco + M().cartella_dati + QStringLiteral("coe*.*")); },
                         messaggioTerminalino);
        p.regole = {regolaColonne(kTipoDue)};
        p.codice = codiceCondiviso();
        p.avanzamento = Avanzamento::PassoSuRighe;
        return p;
    });
}

const Profilo& tervallio() {
    return unaVolta([] {
        Profilo p = base(QStringLiteral("Trasferimento Dati Darve Tervallio"), kHoneywell,
                         [] { return primoFile(suUnita("\\pv\\batch\\dolphin7600\\salva\\*.*")); }, messaggioFile);
        p.regole = {regolaColonne(kTipoDue)};
        p.codice = codiceEsatto();
        p.avanzamento = Avanzamento::PassoSuRighe;
        p.nonTrovati.barre = Barre::Ean8SeNonInCodean;
        return p;
    });
}

const Profilo& allegro() {
    return unaVolta([] {
        Profilo p = base(QStringLiteral("Trasferimento Dati da Allegro-Quem"),
                         QStringLiteral("Programma di acquisizione Dati da terminalino Allegro-Quem"),
                         [] { return primoFile(suUnita("\\MC3000\\dati\\*.txt")); },
                         // An empty folder has its own message; a file gone since the listing has the usual one.
                         [](const QString& file) {
                             return drive::isPattern(file) ? QStringLiteral(" Attenzione !! File terminalino non esiste ")
                                                           : messaggioTerminalino(file);
                         });
        // Lines are read at their own length: the quantity lies past column 40.
        p.regole = {regolaColonne(Colonne{.codice = 24, .lunghezzaCodice = 13, .quantita = 44, .lunghezzaQuantita = 6})};
        p.saltaQuantitaZero = true;
        p.codice = codiceNumerico();
        p.avanzamento = Avanzamento::Conteggio;
        p.cancellazione = Cancellazione::Ferma;
        return p;
    });
}

const Profilo& falcon() {
    return unaVolta([] {
        Profilo p = base(QStringLiteral("Trasferimento Dati da PSC"), QStringLiteral("Programma di acquisizione Dati da terminalino PSC"),
                         [] { return suUnita("\\KVTerminal\\ordini.txt"); }, messaggioTerminalino);
        p.regole = {regolaColonne(Colonne{.larghezza = 25, .codice = 1, .lunghezzaCodice = 13, .quantita = 15,
                                          .lunghezzaQuantita = 8, .righeVuote = true})};
        p.codice = codiceCondiviso();
        p.nonTrovati.quando = QuandoStampa::SuRichiesta;
        p.nonTrovati.chiudoSuRichiesta = true;
        p.nonTrovati.contaScartati = true;
        return p;
    });
}

}  // namespace terminali
