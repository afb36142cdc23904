#pragma once
// A terminal model is a profile of the one terminal import: where its order file lies, how its records
// are laid out, how its codes become keys, what it prints for the codes it cannot place, what it deletes,
// and how the new order ends. The import loop, the look-up and the order writing are the same for all.
#include "import/codes.h"
#include "import/records.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

namespace terminali {

// One order record of a terminal file.
struct Voce {
    int riga = 0;          // line number in the file
    QString codice;        // the code as read
    double quantita = 0;   // packages
    QString testo;         // text in front of the code (free-text files only)
};

// How the file gives its records: the layout its lines are read under, and what one line gives (a
// line may give none, or several).
struct RegolaRecord {
    imports::Layout layout;
    std::function<void(const imports::Record& r, QList<Voce>& voci)> voci;
};

// Which records a rule reads from columns: code and quantity fields of a record of a fixed width.
struct Colonne {
    int larghezza = 0;       // the record's width: longer lines are cut, shorter ones filled with blanks
    int codice = 1, lunghezzaCodice = 13;
    int quantita = 14, lunghezzaQuantita = 6;
    bool righeVuote = false; // empty lines are records too (a key of blanks)
};

// How the progress bar (0 to 1200) moves.
enum class Avanzamento {
    Proporzionale,  // in proportion to the lines read
    Passo,          // a whole step of 1000 / lines for each line
    Conteggio,      // one for each record taken
};

// What is printed for a record whose article is not found.
enum class StampaNonTrovati {
    Sempre,          // every one, with its barcode
    CodiceInChiaro,  // every one; a code that no rule places shows its key as text unless the outlet
                     // asks for barcodes (stampa_non_trov = 1)
    SuRichiesta,     // only when the outlet asks (stampa_non_trov = 1); a code that no rule places only
                     // with a quantity; EAN-8 for keys that begin with five zeros
};

// What happens when the terminal file cannot be deleted after the order has been written.
enum class Cancellazione {
    Prosegue,  // the import ends as usual (the failure is reported)
    Ferma,     // the window stays open and the editor is not opened (the failure is reported)
};

struct Profilo {
    QString finestra;         // window name ("trxpdtxxx")
    QString tipo;             // terminal type ("XXXXX")
    QString titolo;           // window caption
    QString etichetta;        // Label3
    QString ditta;            // the firm name the load writes into desclw
    std::function<QString()> file;  // logical path of the terminal file
    QString messaggioManca;   // the load's message for a missing file

    // Record rules: one, or several chosen by the window (the PDT 3100's "Tipo Quem" and "Tipo Vosk").
    QList<RegolaRecord> regole;

    bool normalizza = false;  // the shared code rules (zero fill, short codes, in-store codes)
    imports::codes::ArticleCodeRules regoleCodice;

    bool saltaQuantitaZero = false;  // records with quantity 0 are not read at all
    bool scriveFl1ts = true;         // the header's order type, 1
    bool dataRigaOggi = true;        // line date: today, else the order date typed
    bool tipoDaArticolo = true;      // bflag1 from the article's tipart
    Avanzamento avanzamento = Avanzamento::Proporzionale;
    StampaNonTrovati stampa = StampaNonTrovati::Sempre;
    bool chiudoStampaSuRichiesta = false;  // the print job is ended only when the outlet asks for prints
    Cancellazione cancellazione = Cancellazione::Prosegue;
    bool divisione = true;           // article types 2 and 3 go into orders of their own
    bool messaggioFinale = true;     // "Sono stati creati Nr. ..."
    bool ultimoOrdine = false;       // "Ultimo ordine" can be ticked, offering "Aggiunge a Ordine"
};

// The rule of free-text files: the code is the 13 characters from the start of the first run of eight
// digits, the quantity the 6 characters after it, the text what stands in front of the code.
void testoLibero(QStringView riga, int numero, QList<Voce>& voci);
RegolaRecord regolaTestoLibero();
// Fixed columns: one record per line.
RegolaRecord regolaColonne(const Colonne& c);
// Records of 22 characters one after another from column 105 (code 13, quantity 7).
RegolaRecord regolaPdt6100();

// The profiles of this program's terminal import windows.
const Profilo& pdtxxx();
const Profilo& pdt3100();
const Profilo& pdt3100HY();
const Profilo& pdt6100();
const Profilo& pdt630();
// The profile of a window name; nullptr when none.
const Profilo* profilo(const QString& finestra);

// The progress position (0 to 1200) after `fatti` of `totale` lines or records.
int posizione(Avanzamento a, qint64 fatti, qint64 totale);

}  // namespace terminali
