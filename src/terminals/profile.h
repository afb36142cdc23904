#pragma once
// A terminal model is a profile of the one terminal pipeline (terminals/pipeline.h): where its order file
// lies, how its records are laid out, how its codes become articles, what it prints and writes for the
// codes it cannot place, what it deletes, and how the order is written. The reading, the look-up and
// the writing are the pipeline's, the same for every model; a profile only chooses.
#include "import/articles.h"
#include "import/codes.h"
#include "import/records.h"
#include "orders/orderdocument.h"
#include "platform/convert.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <type_traits>

namespace printer {
class Printer;
}

namespace terminali {

// One order record of a terminal file.
struct Voce {
    int riga = 0;                // line number in the file
    QString codice;              // the code as read
    double quantita = 0;         // packages
    QString testo;               // text in front of the code (free-text files only)
    QString record;              // the record as read (not-found logs keep it)
    qint64 codiceArticolo = 0;   // an article code the record carries beside its code (0: none)
};

// What one line gives (none, or several records), under the check every rule shares: a line whose
// records carry a number no terminal writes (a quantity or code "1e9999", a field past what its columns
// hold) gives none, and is rejected into the report of the reader that read it, with its line and field.
// So is a piece of a line that a lone CR split, whether or not the rule finds a record in it: the record
// the CR cut may have lost what the rule looks for. Any callable of the same signature is one (each model
// writes its own as a lambda).
class LetturaVoci {
public:
    LetturaVoci() = default;
    template <class F, class = std::enable_if_t<std::is_invocable_v<const F&, const imports::Record&, QList<Voce>&>>>
    LetturaVoci(F f) : leggo_(std::move(f)) {}  // NOLINT: a rule's lambda is one
    void operator()(const imports::Record& r, QList<Voce>& voci) const;
    explicit operator bool() const { return bool(leggo_); }
    // The same reading with each record it gives then changed by f, before the one check.
    LetturaVoci poi(std::function<void(Voce& v)> f) const;

private:
    std::function<void(const imports::Record& r, QList<Voce>& voci)> leggo_;
};

// The largest quantity a terminal record holds: an order line's (its quantity fields have at most seven digits).
using orders::kQuantitaMassima;

// How a model writes a record's quantity, and so whether a line that ends inside it can be whole.
enum class Scrittura {
    // Up to the field's last column, zeros or blanks in front ("0000012", "     12"): nothing an editor
    // trims lies inside it, so a line that ends there was cut.
    Piena,
    // Digits first, blanks after ("12   "): an editor that trims lines may have taken the blanks.
    BianchiInCoda,
};

// Where a record's quantity lies (columns of the record) and how the model writes it.
struct CampoQuantita {
    int inizio = 0;  // its first column; 0: an order asks no quantity of a record
    int lunghezza = 0;
    Scrittura scrittura = Scrittura::Piena;
};

// How the file gives its records: the layout its lines are read under, and what one line gives.
struct RegolaRecord {
    imports::Layout layout;
    LetturaVoci voci;
    // Every record gives one (none only when it is rejected): they are counted without being made.
    bool unaPerRecord = false;
    // Where every record holds its quantity. A record that ends inside it (a line cut short) is refused
    // rather than ordered or counted with a quantity it lost; an order refuses one that ends before it too,
    // where a count reads it as blanks, a quantity of 0. Only a quantity written with blanks after its
    // digits may end early, trimmed by an editor: a line that holds the start of such a number (a digit
    // from 1 to 9 first) is read as filled with blanks, as the record's own rule reads a shorter line. None
    // (inizio 0): records end where their data ends (read at their own length, or with fields found inside
    // the line), or a missing quantity counts as one package.
    CampoQuantita quantita;
};

// Which records a rule reads from columns: code and quantity fields of a record of a fixed width.
struct Colonne {
    int larghezza = 0;       // the record's width: longer lines are cut, shorter ones filled with blanks
    int codice = 1, lunghezzaCodice = 13;
    int quantita = 14, lunghezzaQuantita = 6;
    bool righeVuote = false; // empty lines are records too (a key of blanks)
    // A record type: only lines with this character in column 1 hold a record (none: every line).
    // With lunghezzaQuantita 0 the record has no quantity field and every record is one package.
    QChar tipo{};
    // How the terminal writes the quantity.
    Scrittura scrittura = Scrittura::Piena;
};

// How a record's code becomes an article: the look-up's answer, with the key the not-found print uses
// (code.key as the rules made it, key after the look-up) and the EAN the order line keeps (lineEan).
using RegolaCodice = std::function<imports::Resolved(imports::ArticleLookup& cerca, const Voce& v)>;

// The shared chain of the terminal files: zero fill, short codes and in-store codes under the rules, then
// codean and articolo.
RegolaCodice codiceCondiviso(const imports::codes::ArticleCodeRules& regole = {});
// The first EAN of codean (in table order) that holds the record's code (its first `caratteri` characters,
// when given) as literal text; the line keeps that EAN. A record without a code, or whose code is zeros
// alone, is not found.
RegolaCodice codiceContenuto(int caratteri = 0);
// The code looked up in codean exactly as read; the line keeps it as its EAN.
RegolaCodice codiceEsatto();
// The EACQ record's code: zero-filled (imports::codes::zeroFill), looked up in codean; the line keeps the
// zero-filled code as its EAN whether found or not.
RegolaCodice codiceEacq();
// The code read as a number wherever it stands in its field and written as 13 digits with zeros in front,
// looked up in codean as that, never an article code. A code that is no number (blank, letters, signs,
// blanks between digits) is a record not found, its text as read its key.
RegolaCodice codiceNumerico();
// A code read as a number (digits, blanks around them) written as 13 digits with zeros in front; empty
// when it is no number.
QString tredici(QStringView codice);

// How the progress bar (0 to 1200) moves.
enum class Avanzamento {
    Proporzionale,  // in proportion to the lines read
    Passo,          // a whole step of 1000 / lines for each line
    PassoCiclico,   // the same step, the position starting again at 0 whenever it would pass 1100
    Conteggio,      // one for each record taken
    PassoSuRighe,   // a whole step of 1000 / lines of the file for each record: lines that hold no record
                    // (a record type the profile skips) weigh in the step without moving the bar
};
// The progress position (0 to 1200) after `fatti` of `totale` lines or records.
int posizione(Avanzamento a, qint64 fatti, qint64 totale);

// A record whose article was not found, with what its print and its log need.
struct NonTrovato {
    int riga = 0;
    double quantita = 0;
    QString testo;        // the text in front of the code (free-text files)
    QString sorgente;     // the barcode's source: the key as the look-up left it
    QString chiave;       // the key as the code rules made it (shown as text when no barcode is wanted)
    QString record;       // the record as read
    QString descrizione;  // what the profile's description hook found for it (empty: none)
    bool codiceArticolo = false;  // the code rules gave an article code that articolo does not hold
    bool eanNoto = false;         // codean holds the key, but articolo lacks its article
};

// When the records not found are printed.
enum class QuandoStampa {
    Sempre,
    SuRichiesta,  // only when the outlet asks (stampa_non_trov = 1)
    Mai,
};

// Which barcode a record not found is printed with.
enum class Barre {
    Ean13,              // the key's first 12 characters
    Ean8SeCinqueZeri,   // EAN-8 of characters 6 to 12 when the key begins with five zeros, else EAN-13
    TestoSenzaRegola,   // EAN-13; a code that no rule places shows its key as text unless the outlet asks
                        // for barcodes (stampa_non_trov = 1)
    Ean8SeNonInCodean,  // as Ean8SeCinqueZeri for a key that codean does not hold; EAN-13 for a key whose
                        // article is missing (an article code from the rules or from codean)
};

// What the order gets for a record whose article is not found.
enum class RigaNonTrovato {
    Nessuna,          // nothing: the record is only printed
    Articolo999999,   // a line of article 999999, "Articolo non Trovato !!!!!!!", unit "00", pack, price, VAT 0
    CodiceMantenuto,  // the same line, keeping the article code the record carried
};

struct NonTrovati {
    QuandoStampa quando = QuandoStampa::Sempre;
    Barre barre = Barre::Ean13;
    // A code that no rule places is printed only when something was ordered.
    bool soloConQuantita = false;
    RigaNonTrovato riga = RigaNonTrovato::Nessuna;
    // The print job is ended only when the outlet asks for prints.
    bool chiudoSuRichiesta = false;
    // The profile's own line for a record not found, printed as text without a barcode (an empty text
    // prints nothing for that record). Empty: the line with the quantity and the barcode.
    std::function<QString(const NonTrovato& n)> testo;
    // A description look-up that holds a source open for one import (another program's database): made
    // when the import starts; it takes the place of descrizione.
    std::function<std::function<QString(const Voce& v)>()> descrizioni;
    // A description for the print of a record not found (another program's articles, say).
    std::function<QString(const Voce& v)> descrizione;
    // When they are not printed, the user is told how many records were left out of the order.
    bool contaScartati = false;
};

// When the order's line date (bdator) comes from.
enum class DataRiga { Oggi, DataOrdine };

// What happens when the terminal file cannot be deleted after the order has been written.
enum class Cancellazione {
    Prosegue,  // the import ends as usual (the failure is reported)
    Ferma,     // the window stays open and the editor is not opened (the failure is reported)
};

// The price of a found article's line, when it is not the list price (promotions).
using PrezzoRiga = std::function<Currency(QSqlDatabase db, const imports::Article& a, const QString& lineEan,
                                          const QDate& dataOrdine)>;
// A price hook made for one import on its connection, so that it prepares its look-up once.
using PrezziRighe = std::function<PrezzoRiga(QSqlDatabase db)>;

// How "Aggiunge a Ordine" reads the file and finds its articles; the merge into the order is the order
// document's, by EAN within each article (orders::OrderMerge::Key::Ean).
struct Aggiunta {
    RegolaRecord regola;
    RegolaCodice codice;
    RigaNonTrovato riga = RigaNonTrovato::Articolo999999;
    Avanzamento avanzamento = Avanzamento::Passo;
    // The files deleted once the lines are kept, from the file read.
    std::function<QStringList(const QString& file)> cancella;
    // The file is read under the profile's record rule the creation would read it with, not regola.
    bool regolaDelProfilo = false;
    // What is printed for the records not found (nothing by default).
    NonTrovati nonTrovati = [] {
        NonTrovati n;
        n.quando = QuandoStampa::Mai;
        return n;
    }();
    // The records not found go to the not-found log (fileNonTrovati()).
    bool registro = false;
    // A line without an EAN (blanks) is always a line of its own: it takes no quantities and gives none.
    bool senzaEanApart = false;
    // Only an order that already has lines takes the file; with none the command does nothing.
    bool soloConRighe = false;
};

struct Profilo {
    QString titolo;           // window caption
    QString etichetta;        // Label3
    QString ditta;            // the firm name the load writes into desclw
    bool dittaCliente = false;  // desclw shows the outlet's own name (desc_cliente) in place of ditta
    QString uscita = QStringLiteral("Uscita");  // the exit button's caption
    std::function<QString()> file;  // logical path of the terminal file (a pattern: none was found)
    // The load's message for a missing file, from the path looked for.
    std::function<QString(const QString& file)> messaggioManca;

    // Record rules: one, or several chosen by the window (the PDT 3100's "Tipo Quem" and "Tipo Vosk").
    QList<RegolaRecord> regole;
    RegolaCodice codice;
    bool saltaQuantitaZero = false;  // records with quantity 0 are not read at all
    Avanzamento avanzamento = Avanzamento::Proporzionale;
    NonTrovati nonTrovati;
    PrezzoRiga prezzo;               // empty: the article's list price
    PrezziRighe prezzi;              // made per import; takes the place of prezzo
    // Which of the record rules the outlet's settings choose (empty: the window's choice).
    std::function<int()> regolaScelta;
    // The records not found of "Crea nuovo Ordine" go to the not-found log (fileNonTrovati()).
    bool registro = false;

    // The new order.
    bool scriveFl1ts = true;         // the header's order type, 1
    bool sedeInTestata = false;      // the header carries the outlet's delivery site
    DataRiga dataRiga = DataRiga::Oggi;
    bool tipoDaArticolo = true;      // bflag1 from the article's tipart
    bool gruppo = false;             // desgru from the article
    bool divisione = true;           // article types 2 and 3 go into orders of their own
    bool messaggioFinale = true;     // "Sono stati creati Nr. ..."
    // The files deleted once the order is kept, from the file read (default: that file).
    std::function<QStringList(const QString& file)> cancella;
    Cancellazione cancellazione = Cancellazione::Prosegue;
    // The order number is the one the window's boxes chose (numerow can be typed into): an order that
    // already has it is refused. Otherwise the first free number when the order is written.
    bool numeroScelto = false;
    // With its file missing the window stays open with only its exit button.
    bool restaSeManca = false;

    // "Ultimo ordine" can be ticked, offering "Aggiunge a Ordine" with this append.
    std::optional<Aggiunta> aggiunta;
};

// The quantity a rule finds inside a line rather than at its layout's columns (after a comma, before a
// separator), held to what a quantity of fixed columns is held to (imports::numberText): false when it is
// no number, and the record is then rejected, named at its field "quantita".
bool quantitaTrovata(const imports::Record& rec, QStringView testo, double* quantita);

// The rule of free-text files: the code is the 13 characters from the start of the first run of eight
// digits, the quantity the 6 characters after it (a number between blanks, blanks alone or no characters
// at all being 0), the text what stands in front of the code. A quantity that is no number gives no record:
// why is returned ("" otherwise), for the record to be refused.
QString testoLibero(QStringView riga, int numero, QList<Voce>& voci);
RegolaRecord regolaTestoLibero();
// Fixed columns: one record per line.
RegolaRecord regolaColonne(const Colonne& c);
// Records of 22 characters one after another from column 105 (code 13, quantity 7, zero-filled).
RegolaRecord regolaPdt6100();
// The EACQ record: code or EAN in columns 1-13, quantity in 36-40 (blanks after its digits), 40 characters,
// every line a record.
RegolaRecord regolaEacq();
// The METEOR terminal record: 57 characters, every line a record, in one of its three layouts, its quantity
// zero-filled ("00012"). The code is the EAN field as read, codiceArticolo the article code field where the
// layout has one.
enum class Meteor {
    Articolo,     // EAN 1-13, quantity 47-51, article code 52-57 (dati1.dat of outlet 809, the counts)
    CodicePrima,  // article code 1-6, quantity 7-11, EAN 12-24 (dati1.dat of every other outlet)
    Conteggio,    // EAN 1-13, quantity 44-48 (the count file inve1.dat)
};
RegolaRecord regolaMeteor(Meteor tracciato);
// The Telxon record: code 1-13, quantity 14-17 (blanks in front), 17 characters, every line a record.
RegolaRecord regolaTelxon();

// The not-found log: the records (as read) whose article an import could not find, one a line, the
// last import's that keeps one; in the data folder.
QString fileNonTrovati();
// "Articolo non Trovato !!!!!!!  ->>" and the code, the printed line of several models.
QString rigaNonTrovato(const QString& codice);

// The common append: EACQ records, zero-filled codes, lines of article 999999 for codes not found; the
// file read and the EACQ files of the data folder are deleted.
Aggiunta aggiuntaComune();

// A model's profile, built by fai on first use and kept: `return unaVolta([] { Profilo p = ...; return p; });`
// (each lambda is a type of its own, so each model keeps its own).
template <class Fai>
const Profilo& unaVolta(Fai fai) {
    static const Profilo p = fai();
    return p;
}

// "File Dati Terminalino non esiste ..." whatever the file.
QString messaggioTerminalino(const QString& file);

// The terminal file of a model whose software leaves its files in a folder: the first ordinary file that
// matches the pattern (logical), in the folder's listing order, hidden files left out; the pattern itself
// when none does.
QString primoFile(const QString& schema);

}  // namespace terminali
