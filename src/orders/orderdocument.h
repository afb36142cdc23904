#pragma once
// The order document: an order is one header row in `testa` and its line rows in `movimenti`, tied by
// year and number. Every window or import that makes or changes an order writes it through here, so
// numbering, line numbers, states and totals follow one set of rules.
//
// Every function takes the database connection explicitly and works inside whatever transaction the
// caller holds (the document's own multi-row changes nest as savepoints): an import that writes a
// header and ten thousand lines opens one database::Transaction, creates the order, feeds the lines to
// one LineWriter and commits, and a failure leaves nothing behind.
#include "platform/database.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <optional>
#include <vector>


namespace orders {

// Year and number of an order (`Anno`/`Numero` of the header, `bannoc`/`bnumer` of its lines).
struct OrderKey {
    int32_t anno = 0;
    int32_t numero = 0;
    bool isValid() const { return anno != 0 && numero != 0; }
    bool operator==(const OrderKey&) const = default;
};

// Order states (`fl3ts`).
inline constexpr char kStateOpen[] = "I";         // to be transmitted
inline constexpr char kStateSent[] = "T";         // transmitted
inline constexpr char kStateCancelled[] = "A";    // cancelled; its lines stay

// The highest line number an order can carry (`bns` is a 16-bit number).
inline constexpr int kMaxLine = 32767;
// The most packages a line's quantity holds: seven figures, as the order print writes the quantity.
inline constexpr double kQuantitaMassima = 9999999;

// The values of a new header. A field left invalid (QVariant()) is written as Null. Texts are cut to
// their widths (`dsccliente`/`dscsede` 35, `codlis` 2, `ordine_tipo` 15, `data1`/`data2` 10).
struct OrderHeader {
    QDate dataOr;                      // invalid: today
    QVariant cliente;
    QVariant dsccliente;
    QVariant codsede;
    QVariant dscsede;
    QVariant codlis;
    QString fl3ts = QString::fromLatin1(kStateOpen);
    QVariant fl1ts;                    // order type; the editor and the PDT import write 1
    QVariant ordine_tipo;              // promotion orders only
    QVariant data1;
    QVariant data2;
};

// A header filled from the outlet's current settings (`cod_cliente`, `desc_cliente` padded to 35,
// `cod_sede`, `desc_sede`, `cod_listino`), dated today, state "I". Writers change what their rules say.
OrderHeader headerFromSettings();

// The values of one line. A field left invalid is written as Null, except `bflag3` (not sent: 0) and
// `bdator` (today). Texts are cut to their widths (`eanrig` 13, `descrizione` 35, `unitam` 2,
// `desgru` 20, `note` 255, `des50` 50); no text is padded here: writers that pad do so themselves.
struct OrderLine {
    QVariant bdator;   // QDate, or a date text as typed in an import form
    QVariant articoli;
    QVariant eanrig;
    QVariant descrizione;
    QVariant unitam;
    QVariant imballo;
    QVariant quantita;  // packages, in the line's unit
    QVariant colli;     // pieces
    QVariant prezzo;
    QVariant iva;
    QVariant totrig;
    QVariant desgru;
    QVariant desfor;    // written only where the table has the column
    QVariant note;
    QVariant des50;
    QVariant bflag1;
    QVariant bflag2;    // written only where the table has the column
    QVariant bflag3;
};

// ---- numbering ---------------------------------------------------------------------------------

// Highest `Numero` of the year; 0 when the year has no order.
int32_t lastNumber(QSqlDatabase db, int32_t anno);
// Highest `bns` of the order; 0 when it has no line.
int lastLine(QSqlDatabase db, const OrderKey& key);
bool headerExists(QSqlDatabase db, const OrderKey& key);
bool hasLines(QSqlDatabase db, const OrderKey& key);

// ---- headers and states ------------------------------------------------------------------------

// Creates a new order of the year. Its number is the highest of the year + 1, read in the same
// transaction that writes the header, so two writers never take one number. Returns the key, or an
// invalid key with the reason in error.
OrderKey createOrder(QSqlDatabase db, int32_t anno, const OrderHeader& header, QString* error = nullptr);

// Writes the header of a given order when it has none (the editor's new order, whose number the order
// list announced). An existing header is left as it is. created tells which happened.
bool ensureHeader(QSqlDatabase db, const OrderKey& key, const OrderHeader& header, bool* created = nullptr,
                  QString* error = nullptr);

// Sets `fl3ts`. False when the order has no header (error says so) or the write fails.
bool setState(QSqlDatabase db, const OrderKey& key, const QString& state, QString* error = nullptr);

// The order has been transmitted: state "T" and every line marked sent, in one transaction.
bool markSent(QSqlDatabase db, const OrderKey& key, QString* error = nullptr);

// The delivery site of the header (the editor's site choice). False when there is no header.
bool setSite(QSqlDatabase db, const OrderKey& key, int codsede, const QString& dscsede, QString* error = nullptr);

// Deletes the header of an order that has no line (leaving the editor on an empty order).
// dropped tells whether a header went.
bool dropIfEmpty(QSqlDatabase db, const OrderKey& key, bool* dropped = nullptr, QString* error = nullptr);

// Removes an order outright: its header and all its lines, in one transaction.
bool removeOrder(QSqlDatabase db, const OrderKey& key, QString* error = nullptr);

// ---- lines -------------------------------------------------------------------------------------

// Deletes lines by number, in one transaction; the numbers of the others stay (gaps are kept).
bool removeLines(QSqlDatabase db, const OrderKey& key, const QVector<int>& bns, QString* error = nullptr);

// Writes the lines of one order. The highest line number is read when the writer is made (or moved to
// another order); each add() numbers its line one above the last. A line without a date takes the day
// the writer was made. The insert statement is prepared once
// and reused, so a bulk import costs little more than the engine itself. Run it inside the caller's
// transaction; on its own every add() is a transaction of its own.
class LineWriter {
public:
    LineWriter(QSqlDatabase db, const OrderKey& key);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // False when the statement could not be prepared (error() says why).
    bool isValid() const;

    // A date and its text as stored.
    struct DateText {
        QDate date;
        QVariant text;
    };
    QString error() const { return error_; }

    const OrderKey& key() const { return key_; }
    // Moves to another order (the terminal imports split one file into several orders).
    void setOrder(const OrderKey& key);

    // The last line number used so far.
    int lastLine() const { return last_; }

    // Adds a line numbered lastLine() + 1; returns its number, or 0 on failure (error()).
    int add(const OrderLine& line);
    // Writes the line numbered bns: it replaces that line when the order has one, else adds it. The
    // writer's last line number follows when bns is higher. False on failure.
    bool put(int bns, const OrderLine& line);

private:
    bool insert(int bns, const OrderLine& line);
    QSqlDatabase db_;
    OrderKey key_;
    int last_ = 0;
    std::vector<int> fields_;  // the line fields the table carries, in insert order
    QVariant today_;           // the date of lines written without one, as stored
    DateText lastDate_;        // the date of the last line written with one
    database::Statement stmt_;
    QString error_;
};

// How a line is priced: its price is per package (quantity x pack x price) or per piece (quantity x
// price). Which units count as packages is each window's rule.
enum class Pricing { PerPackage, PerPiece };
// How the total is rounded: as computed, or to cents (halves to even, as round2).
enum class Rounding { None, Cents };
// The one line total of the program.
double lineTotal(double quantita, double imballo, double prezzo, Pricing pricing = Pricing::PerPackage,
                 Rounding rounding = Rounding::None);

// The pieces of a line: its quantity times its pack, whatever its unit (a "PZ" line of 2 with a pack of 6
// holds 12); a pack of 0 or left empty gives none. The rule the line writers write a line by.
double pieces(double quantita, double imballo);

// A line priced anew: its total and the pieces that total prices, from one pricing. Priced per piece the
// pieces are the quantity; priced per package, the quantity times the pack (pieces(): none without a
// pack). So Importo = Pezzi x Prezzo, up to the total's rounding.
struct PricedLine {
    double colli = 0;
    double totrig = 0;
};
PricedLine priceLine(double quantita, double imballo, double prezzo, Pricing pricing, Rounding rounding = Rounding::None);

// Where a rewrite that changes a line's quantity, unit or pack takes the line's pieces from.
enum class RewrittenPieces {
    // pieces(), from the quantity and pack the line then holds, whatever `colli` the change carries: the
    // line writers' rule, so a line a writer rewrites has the pieces it would have been written with.
    FromPack,
    // The change's own `colli`: an editing gesture prices the line (priceLine()) and gives the pieces its
    // new total prices. A change that gives none (a unit changed on a line whose total stays) leaves the
    // pieces as stored.
    AsPriced,
};

// Changes the given fields (valid values) of an existing line and keeps the others (its number, group,
// flags, ...). A change of the quantity, the unit or the pack gives the line its pieces again, as `pieces`
// says. False when the order has no such line, when those pieces are no finite number (error says so), or
// when the write fails.
bool rewriteLine(QSqlDatabase db, const OrderKey& key, int bns, const OrderLine& line, QString* error = nullptr,
                 RewrittenPieces pieces = RewrittenPieces::FromPack);

// A line as the order holds it: its number (0 for a line written without one) and its fields.
struct StoredLine {
    int bns = 0;
    OrderLine line;
};
// The order's lines in line order (lines without a number first, as stored). False with the engine's
// reason when they cannot be read.
bool readLines(QSqlDatabase db, const OrderKey& key, QList<StoredLine>* lines, QString* error = nullptr);
// One line by its number; nullopt when the order has none (or it cannot be read: error says why).
std::optional<StoredLine> readLine(QSqlDatabase db, const OrderKey& key, int bns, QString* error = nullptr);

// Merges lines into an existing order: a line whose key (EAN or article code, as the caller says) the
// order already holds adds its quantity to the first such line, which keeps its own unit, pack and price
// (pieces and total follow); any other line is added after the highest line number. Lines whose number is
// not their own (written without one, or sharing one) never take quantities, since a line is rewritten
// by its number. Nothing is written until write(), inside the caller's transaction.
//
// A quantity joins only a line of its own article. A line written for a code whose article was not found
// (described as notFoundLine() describes it) is no article's line, whatever article code it keeps: it takes
// only the quantities of other such lines of the same code, and an article's never.
class OrderMerge {
public:
    // Ean: the lines of one article and one EAN, where an EAN of blanks or 0000000000000 is none (an article's
    // lines without an EAN meet among themselves, never another article's); the lines of codes not found by
    // the code they keep, whatever article code they carry. Article: the article's code.
    enum class Key { Ean, Article };

    // How quantities meet. The defaults are the terminal appends': one line per key whatever its unit, the
    // line that takes a quantity priced per package (priceLine()): total quantity x pack x price as
    // computed, pieces quantity x pack, whatever pieces it held before.
    struct Rules {
        // Lines counted in pieces (the unit pieceUnit) and lines counted in packages (any other unit) are
        // told apart. A line merges into a line of its own kind; into one of the other kind it is converted
        // by that line's pack when the result is whole (packages into pieces whenever the pack is known,
        // pieces into packages when they fill whole packages), else it stays a line of its own. A line that
        // takes a quantity is priced anew from its quantity (priceLine()): a piece line per piece, a package
        // line per package, so that its pieces are the quantity or the quantity x pack and its total those
        // pieces x price.
        bool byUnit = false;
        // With byUnit: every unit is a kind of its own, not only pieces apart from packages. A line merges
        // only into a line of its own unit (its text without the blanks around it, whatever its letter
        // case), and no quantity is converted into another unit's line.
        bool eachUnit = false;
        QString pieceUnit = QStringLiteral("PZ");
        Rounding rounding = Rounding::None;  // of the totals computed under byUnit
    };

    // Reads the order's lines; check isValid().
    OrderMerge(QSqlDatabase db, const OrderKey& key, Key by);
    OrderMerge(QSqlDatabase db, const OrderKey& key, Key by, const Rules& rules);
    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // Lines whose key is blank (no EAN, article 0) stay lines of their own from now on: such a line takes no
    // quantities, and a new one is always added.
    void keepBlankKeysApart();

    // Whether a line of this key would merge into one the order holds (or one added before).
    bool holds(const OrderLine& line) const;
    // Merges or keeps the line (quantita, imballo, prezzo and the key field set). False when the line is
    // not taken, for one of two reasons:
    // - refused(): its quantity would take the line it merges into (or, new, its own line) past
    //   kQuantitaMassima. That line keeps what it had and the merge goes on: the caller names the row.
    // - otherwise the merge cannot go on (a new line past the order's line limit): error() says why.
    bool add(const OrderLine& line);
    // Whether the last add() refused its line for the bound on a line's quantity.
    bool refused() const { return !refusal_.isEmpty(); }
    // Why, in the program's words, beginning with the quantity as the row gave it ("\"9999999\" porterebbe
    // la riga dell'articolo 7 a 19.999.998, oltre il massimo di 9.999.999: la riga resta di 9.999.999").
    QString refusal(const QString& text) const;
    // Writes the changed lines in place and the new ones numbered after the highest. False with error().
    bool write();

    int linesAdded() const { return added_; }
    int linesUpdated() const { return updated_; }

private:
    // What lines are merged by: the article's code or the EAN's text, and under the unit rules the kind
    // (pieces or packages), or the unit itself when each unit stands apart. An import of tens of thousands
    // of rows looks a key up twice a row, so the article's code is compared as a number, not as its text.
    struct LineKey {
        qint64 article = 0;
        QString ean;
        bool notFound = false;  // a line of a code whose article was not found
        bool pieces = false;
        QString unit;
        bool operator==(const LineKey&) const = default;
        friend size_t qHash(const LineKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.article, k.ean, k.notFound, k.pieces, k.unit);
        }
    };
    LineKey keyOf(const OrderLine& line) const;
    bool isPieces(const OrderLine& line) const;
    // The line of this key, of the kind given, that takes quantities, or -1.
    int entryOf(LineKey key, bool pieces) const;
    // The line at `entry` takes the quantities of its key and kind, unless an earlier line does.
    void index(LineKey key, bool pieces, int entry);
    bool blank(const LineKey& key) const;
    // False, with the refusal, when a line would hold more than kQuantitaMassima: `met` is the line the
    // quantity goes into (nullptr: a new line of its own).
    bool withinBound(double quantita, const OrderLine& line, const OrderLine* met);
    QSqlDatabase db_;
    OrderKey order_;
    Key by_;
    Rules rules_;
    struct Entry {
        Entry(int n, const OrderLine& l, bool c) : bns(n), line(l), changed(c) {}
        int bns = 0;
        OrderLine line;
        bool changed = false;
    };
    // The lines in blocks of a fixed number, never moved once added: the lines are large, and an import of
    // tens of thousands adds them one at a time, asking the allocator for room once a block, not once a line.
    class Entries {
    public:
        int size() const { return size_; }
        Entry& operator[](int i) { return blocks_[size_t(i / kBlock)][size_t(i % kBlock)]; }
        void add(int bns, const OrderLine& line, bool changed) {
            if (size_ % kBlock == 0) {
                blocks_.emplace_back();
                blocks_.back().reserve(kBlock);
            }
            blocks_.back().emplace_back(bns, line, changed);
            ++size_;
        }

    private:
        static constexpr int kBlock = 256;
        std::vector<std::vector<Entry>> blocks_;
        int size_ = 0;
    };
    Entries entries_;
    int firstNew_ = 0;
    int last_ = 0;
    QHash<LineKey, int> byKey_;
    int added_ = 0;
    int updated_ = 0;
    bool blankApart_ = false;
    QString error_;
    QString refusal_;  // of the last add(), after the quantity's text
};

// ---- many orders at once ---------------------------------------------------------------------------

// Deletes every header of the year whose number lies in [first, last], whatever its state, and every line
// of the year whose order number lies in it (also lines without a header), in one transaction. The
// counts of headers and lines deleted come back; false with the reason (nothing deleted).
bool removeOrders(QSqlDatabase db, int32_t anno, double first, double last, int* headers, int* lines,
                  QString* error = nullptr);
// Marks every line of every order as sent (bflag3). Returns the lines changed, -1 on failure.
int markAllLinesSent(QSqlDatabase db, QString* error = nullptr);

// ---- totals ------------------------------------------------------------------------------------

struct Totals {
    bool hasLines = false;
    double imponibile = 0;  // sum of `totrig`
    double imposta = 0;     // sum of `totrig` x `iva` / 100, unrounded per line
    double totale = 0;      // imponibile + imposta
    double colli = 0;       // sum of `quantita`
};

// Adds up every line of the order (no page limit), in one aggregate query.
Totals computeTotals(QSqlDatabase db, const OrderKey& key);
// Stores the totals in the header, each rounded to 2 decimals, halves to even (an order without lines
// stores 0). Nothing when the order has no header.
bool storeTotals(QSqlDatabase db, const OrderKey& key, const Totals& t, QString* error = nullptr);

// Rounds to 2 decimals, halves to even, on the value's 15 significant digits.
double round2(double v);

// The editor's boxes: amounts as money ("1.234,50", "0,50"); packages and pieces as the line grid shows
// a quantity ("22,5", "1.200"), with zero left blank. The order print writes them the same way.
QString formatAmount(double v);
QString formatPackages(double v);

// ---- hand-over ---------------------------------------------------------------------------------

// Makes the order the current one for the editor: `anno_ord`, `numero_ord`, and `data_ord` (when date
// is valid; else it stays, or becomes today when it was empty). Showing the editor is the window
// side's part (orders/forms/handover.h).
void setCurrentOrder(const OrderKey& key, const QDate& date = {});

}  // namespace orders
