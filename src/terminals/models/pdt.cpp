#include "app/modulo1.h"
#include "terminals/models/models.h"

namespace terminali {

namespace {

QString ditta() { return QStringLiteral("ZORNIA SNC").leftJustified(35, QLatin1Char(' ')); }

QString suUnita(const char* percorso) { return M().unita_disco + QString::fromLatin1(percorso); }

}  // namespace

const Profilo& pdtxxx() {
    return unaVolta([] {
        Profilo p;
        p.titolo = QStringLiteral("Trasferimento Dati ");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino");
        p.ditta = ditta();
        p.file = [] { return suUnita("\\sorvel\\ordine.txt"); };
        p.messaggioManca = messaggioTerminalino;
        p.regole = {regolaTestoLibero()};
        p.codice = codiceEsatto();
        return p;
    });
}

namespace {

// What the PDT windows share: one order dated as typed, without order or article types, without split
// and without a closing message.
Profilo basePdt(const QString& titolo, const char* file) {
    Profilo p;
    p.titolo = titolo;
    p.ditta = ditta();
    p.file = [file] { return suUnita(file); };
    p.messaggioManca = messaggioTerminalino;
    p.codice = codiceEsatto();
    p.scriveFl1ts = false;
    p.dataRiga = DataRiga::DataOrdine;
    p.tipoDaArticolo = false;
    p.divisione = false;
    p.messaggioFinale = false;
    return p;
}

// What the two PDT 3100 windows share.
Profilo basePdt3100() {
    Profilo p = basePdt(QStringLiteral("Trasferimento Dati da PDT3100"), "\\PDT3100\\dati.txt");
    p.codice = codiceCondiviso();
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
    return unaVolta([] {
        Profilo p = basePdt3100();
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT3100");
        // First "Tipo Quem", the layout chosen at every load; then "Tipo Vosk".
        p.regole = {regolaColonne(kQuem), regolaColonne(kVosk)};
        p.codice = codiceCondiviso({.tenCharacters = true});
        p.nonTrovati.barre = Barre::TestoSenzaRegola;
        return p;
    });
}

const Profilo& pdt3100HY() {
    return unaVolta([] {
        Profilo p = basePdt3100();
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT3100  con Hyperterminal");
        p.regole = {regolaColonne(kVosk)};
        return p;
    });
}

const Profilo& pdt6100() {
    return unaVolta([] {
        // The caption is the PDT 3100's, as the users have always seen it.
        Profilo p = basePdt(QStringLiteral("Trasferimento Dati da PDT3100"), "\\sorvel\\filedati.001");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino SYMBOL  PDT6100");
        p.regole = {regolaPdt6100()};
        p.saltaQuantitaZero = true;
        p.avanzamento = Avanzamento::Conteggio;
        p.cancellazione = Cancellazione::Ferma;
        return p;
    });
}

const Profilo& pdt630() {
    return unaVolta([] {
        Profilo p = basePdt(QStringLiteral("Trasferimento Dati da PDT630"), "\\archivio.txt");
        p.etichetta = QStringLiteral("Programma di acquisizione Dati da terminalino GENERAL CODE  PDT630");
        // The quantity is read with the blanks around it trimmed: it may be written with blanks after it.
        p.regole = {regolaColonne(Colonne{.larghezza = 25, .codice = 1, .lunghezzaCodice = 13, .quantita = 14, .lunghezzaQuantita = 8,
                                          .righeVuote = true, .scrittura = Scrittura::BianchiInCoda})};
        p.codice = codiceCondiviso();
        p.avanzamento = Avanzamento::Passo;
        p.nonTrovati.quando = QuandoStampa::SuRichiesta;
        p.nonTrovati.barre = Barre::Ean8SeCinqueZeri;
        p.nonTrovati.soloConQuantita = true;
        p.nonTrovati.chiudoSuRichiesta = true;
        p.cancellazione = Cancellazione::Prosegue;
        return p;
    });
}

}  // namespace terminali
