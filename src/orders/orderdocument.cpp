/*
 * Reads and writes orders held in two tables: testa, one header per Anno and Numero, and
 * movimenti, whose lines are keyed by bannoc, bnumer and the line number bns. Most functions that
 * change an order run inside a database::Transaction and commit only after every step succeeded.
 * LineWriter prepares one INSERT from the kLineFields the table actually has, and numbers new
 * lines after the highest stored bns. OrderMerge reads an order's lines and folds imported lines
 * into them by article or EAN, and optionally by unit. It then writes the changed and new lines
 * through a LineWriter. The engine adds up the totals, and they are stored in the header only
 * where their cent-rounded values differ.
 */
#include "orders/orderdocument.h"

#include "app/modulo1.h"
#include "orders/articleline.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>

namespace orders {

namespace {

// An invalid or Null value becomes an invalid QVariant. Only a QString longer than the width is
// shortened: with width 2, "PZX" becomes "PZ". Numbers and dates pass through unchanged.
QVariant cut(const QVariant& v, int width) {
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (v.metaType().id() == QMetaType::QString) {
        const QString& s = *static_cast<const QString*>(v.constData());
        return s.size() > width ? QVariant(s.left(width)) : v;
    }
    return v;
}

// The message is written to error only when a place for it was given, and it is returned either
// way, so callers can use it in an expression.
QString fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return text;
}

// Commits a change of the document; on failure the reason, after what could not be saved, goes to error.
bool keep(database::Transaction& tx, QString* error, const QString& what) {
    QString why;
    if (tx.commit(&why))
        return true;
    fail(error, QStringLiteral("Impossibile salvare %1: %2").arg(what, why));
    return false;
}

// Every line field the document knows, with its width (0: not text). desfor and bflag2 are written only
// where the table carries them.
struct LineField {
    // A lowercase column name of movimenti. LineWriter and rewriteLine compare it with the table's
    // column names lowered.
    const char* name;
    // The most characters a text value keeps; 0 means the value is bound unchanged.
    int width;
    // The OrderLine member that holds the field, read and written through this pointer.
    QVariant OrderLine::*member;
};
// This order is the order of the INSERT's columns after bannoc, bnumer and bns, and the order in
// which values are bound.
const LineField kLineFields[] = {
    {"bdator", 0, &OrderLine::bdator},     {"articoli", 0, &OrderLine::articoli},
    {"eanrig", 13, &OrderLine::eanrig},    {"descrizione", 35, &OrderLine::descrizione},
    {"unitam", 2, &OrderLine::unitam},     {"imballo", 0, &OrderLine::imballo},
    {"quantita", 0, &OrderLine::quantita}, {"colli", 0, &OrderLine::colli},
    {"prezzo", 0, &OrderLine::prezzo},     {"iva", 0, &OrderLine::iva},
    {"totrig", 0, &OrderLine::totrig},     {"desgru", 20, &OrderLine::desgru},
    {"desfor", 35, &OrderLine::desfor},    {"note", 255, &OrderLine::note},
    {"des50", 50, &OrderLine::des50},      {"bflag1", 0, &OrderLine::bflag1},
    {"bflag2", 0, &OrderLine::bflag2},     {"bflag3", 0, &OrderLine::bflag3},
};

// today: the date a line without one is written with, read once by its writer (reading the clock
// reads the time zone, and a bulk import writes thousands of lines).
// last: the last date written and its text as stored; the dates of a writer's lines are mostly one and
// the same, so it is not written out again for every line.
QVariant lineValue(const LineField& f, const OrderLine& line, const QVariant& today, LineWriter::DateText& last) {
    const QVariant& v = line.*(f.member);
    // An empty unsent flag is stored as 0, so a new line counts as not sent until markSent or
    // markAllLinesSent set it to 1.
    if (f.member == &OrderLine::bflag3 && (!v.isValid() || v.isNull()))
        return 0;
    if (f.member == &OrderLine::bdator) {
        // A line without a date takes the writer's today, which was converted to a bindable value
        // once in the constructor.
        if (!v.isValid() || v.isNull())
            return today;
        if (v.typeId() == QMetaType::QDate) {
            const QDate d = v.toDate();
            // The conversion runs only when the date changes, or on the first date: 500 lines of
            // one day convert it once.
            if (d != last.date || !last.text.isValid()) {
                last.date = d;
                last.text = database::bindable(v);
            }
            return last.text;
        }
    }
    // Other fields are cut only when they have a width; fields of width 0 keep their value.
    return f.width ? cut(v, f.width) : v;
}

// Binds a line field. The kinds an import fills its lines with (text, whole numbers, reals) are bound
// straight from the line, a text cut to its width in place, and a field left empty as Null: a bulk import
// binds some twenty fields a line, and a copy of each value first costs as much as the binding. Anything
// else (the date, the unsent flag left empty, a Null that lineValue() stores otherwise) takes lineValue(),
// which says what is stored; both store the same.
bool bindField(database::Statement& st, int index, const LineField& f, const OrderLine& line, const QVariant& today,
               LineWriter::DateText& last) {
    const QVariant& v = line.*(f.member);
    // A Null of a number is stored as its 0 in a field of no width, as lineValue() hands it on; the cut of a
    // text field makes it Null, the unsent flag 0 of its own kind.
    const bool nullIsZero = f.width == 0 && f.member != &OrderLine::bflag3;
    if (f.member != &OrderLine::bdator) {
        // No value is Null, but for the unsent flag.
        if (!v.isValid() && f.member != &OrderLine::bflag3)
            return st.bindNull(index);
        switch (v.typeId()) {
        case QMetaType::QString:
            if (!v.isNull()) {
                const QStringView s(*static_cast<const QString*>(v.constData()));
                // The view is cut, not a copy: a description of 40 characters in a field of width
                // 35 binds its first 35.
                return st.bindText(index, f.width ? s.left(f.width) : s);
            }
            break;
        case QMetaType::Int:
            if (nullIsZero || !v.isNull())
                return st.bindInt64(index, *static_cast<const int*>(v.constData()));
            break;
        case QMetaType::LongLong:
            if (nullIsZero || !v.isNull())
                return st.bindInt64(index, *static_cast<const qlonglong*>(v.constData()));
            break;
        case QMetaType::Double:
            if (nullIsZero || !v.isNull())
                return st.bindDouble(index, *static_cast<const double*>(v.constData()));
            break;
        // Other kinds, such as a date in a field that is not bdator, take lineValue() below.
        default:
            break;
        }
    }
    // bdator always arrives here, so the cached date text is used for it.
    return st.bind(index, lineValue(f, line, today, last));
}

}  // namespace

// A new header built from the session's customer, site and price list, dated today.
OrderHeader headerFromSettings() {
    const auto& m = M();
    OrderHeader h;
    h.dataOr = QDate::currentDate();
    h.cliente = m.cod_cliente;
    h.dsccliente = m.desc_cliente.str();
    h.codsede = m.cod_sede;
    h.dscsede = m.desc_sede.str();
    h.codlis = m.cod_listino.str();
    return h;
}

int32_t lastNumber(QSqlDatabase db, int32_t anno) {
    // MAX gives one row holding Null when the year has no order; toInt() turns it into 0, so the
    // first order of a year is number 1.
    QSqlQuery q = database::select(db, QStringLiteral("SELECT MAX(Numero) FROM testa WHERE Anno = ?"), {anno});
    return q.next() ? q.value(0).toInt() : 0;
}

int lastLine(QSqlDatabase db, const OrderKey& key) {
    // As in lastNumber(): an order without lines gives 0, and its first line becomes 1.
    QSqlQuery q = database::select(db, QStringLiteral("SELECT MAX(bns) FROM movimenti WHERE bannoc = ? AND bnumer = ?"),
                                   {key.anno, key.numero});
    return q.next() ? q.value(0).toInt() : 0;
}

bool headerExists(QSqlDatabase db, const OrderKey& key) {
    QVariantList row;
    // LIMIT 1 stops at the first matching header; only the presence of a row is used.
    database::readRow(db, QStringLiteral("SELECT 1 FROM testa WHERE Anno = ? AND Numero = ? LIMIT 1"), {key.anno, key.numero}, &row);
    return !row.isEmpty();
}

bool hasLines(QSqlDatabase db, const OrderKey& key) {
    QVariantList row;
    database::readRow(db, QStringLiteral("SELECT 1 FROM movimenti WHERE bannoc = ? AND bnumer = ? LIMIT 1"), {key.anno, key.numero},
                      &row);
    return !row.isEmpty();
}

namespace {

// Values are cut to the header's widths. fl3ts keeps its first character, and an invalid date
// becomes today.
bool insertHeader(QSqlDatabase db, const OrderKey& key, const OrderHeader& h, QString* error) {
    QString reason;
    const bool ok = database::exec(
        db,
        QStringLiteral("INSERT INTO testa (Anno, Numero, DataOr, cliente, dsccliente, codsede, dscsede, codlis, fl3ts, "
                       "fl1ts, ordine_tipo, data1, data2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {key.anno, key.numero, h.dataOr.isValid() ? h.dataOr : QDate::currentDate(), h.cliente, cut(h.dsccliente, 35),
         h.codsede, cut(h.dscsede, 35), cut(h.codlis, 2), h.fl3ts.left(1), cut(h.fl1ts, 1), cut(h.ordine_tipo, 15),
         cut(h.data1, 10), cut(h.data2, 10)},
        &reason);
    if (!ok)
        fail(error, QStringLiteral("Impossibile scrivere la testata dell'ordine %1/%2: %3").arg(key.numero).arg(key.anno).arg(reason));
    return ok;
}

}  // namespace

OrderKey createOrder(QSqlDatabase db, int32_t anno, const OrderHeader& header, QString* error) {
    database::Transaction tx(db);
    // The number is taken inside the transaction: a year whose highest order is 41 gets 42. Any
    // failure returns an empty OrderKey.
    OrderKey key{anno, lastNumber(db, anno) + 1};
    if (!insertHeader(db, key, header, error))
        return {};
    if (!keep(tx, error, QStringLiteral("l'ordine %1/%2").arg(key.numero).arg(key.anno)))
        return {};
    return key;
}

bool ensureHeader(QSqlDatabase db, const OrderKey& key, const OrderHeader& header, bool* created, QString* error) {
    if (created)
        *created = false;
    if (!key.isValid()) {
        fail(error, QStringLiteral("Nessun ordine indicato"));
        return false;
    }
    // An order that has its header (nearly always) is looked at without opening a transaction.
    if (headerExists(db, key))
        return true;
    database::Transaction tx(db);
    if (headerExists(db, key))
        return true;
    if (!insertHeader(db, key, header, error))
        return false;
    if (!keep(tx, error, QStringLiteral("l'ordine %1/%2").arg(key.numero).arg(key.anno)))
        return false;
    // created is true only when this call inserted the header.
    if (created)
        *created = true;
    return true;
}

bool setState(QSqlDatabase db, const OrderKey& key, const QString& state, QString* error) {
    if (!headerExists(db, key)) {
        fail(error, QStringLiteral("L'ordine %1/%2 non esiste").arg(key.numero).arg(key.anno));
        return false;
    }
    QString reason;
    // Only the first character of the state is stored.
    if (!database::exec(db, QStringLiteral("UPDATE testa SET fl3ts = ? WHERE Anno = ? AND Numero = ?"),
                        {state.left(1), key.anno, key.numero}, &reason)) {
        fail(error, reason);
        return false;
    }
    return true;
}

bool markSent(QSqlDatabase db, const OrderKey& key, QString* error) {
    database::Transaction tx(db);
    // The header's state and every line's bflag3 change under one transaction. A missing order
    // returns false before anything is committed.
    if (!setState(db, key, QString::fromLatin1(kStateSent), error))
        return false;
    QString reason;
    if (!database::exec(db, QStringLiteral("UPDATE movimenti SET bflag3 = 1 WHERE bannoc = ? AND bnumer = ?"),
                        {key.anno, key.numero}, &reason) ||
        !tx.commit(&reason)) {
        fail(error, reason);
        return false;
    }
    return true;
}

bool setSite(QSqlDatabase db, const OrderKey& key, int codsede, const QString& dscsede, QString* error) {
    if (!headerExists(db, key)) {
        fail(error, QStringLiteral("L'ordine %1/%2 non esiste").arg(key.numero).arg(key.anno));
        return false;
    }
    QString reason;
    // The description is cut to 35 characters, the same width insertHeader uses.
    if (!database::exec(db, QStringLiteral("UPDATE testa SET codsede = ?, dscsede = ? WHERE Anno = ? AND Numero = ?"),
                        {codsede, dscsede.left(35), key.anno, key.numero}, &reason)) {
        fail(error, reason);
        return false;
    }
    return true;
}

bool dropIfEmpty(QSqlDatabase db, const OrderKey& key, bool* dropped, QString* error) {
    if (dropped)
        *dropped = false;
    database::Transaction tx(db);
    // An order that still has lines, or that has no header, is left as it is: the result is true
    // and dropped stays false.
    if (hasLines(db, key) || !headerExists(db, key))
        return true;
    QString reason;
    if (!database::exec(db, QStringLiteral("DELETE FROM testa WHERE Anno = ? AND Numero = ?"), {key.anno, key.numero},
                        &reason) ||
        !tx.commit(&reason)) {
        fail(error, reason);
        return false;
    }
    if (dropped)
        *dropped = true;
    return true;
}

bool removeOrder(QSqlDatabase db, const OrderKey& key, QString* error) {
    database::Transaction tx(db);
    QString reason;
    // The lines are deleted before the header, and both deletions are committed together.
    if (!database::exec(db, QStringLiteral("DELETE FROM movimenti WHERE bannoc = ? AND bnumer = ?"),
                        {key.anno, key.numero}, &reason) ||
        !database::exec(db, QStringLiteral("DELETE FROM testa WHERE Anno = ? AND Numero = ?"), {key.anno, key.numero},
                        &reason) ||
        !tx.commit(&reason)) {
        fail(error, reason);
        return false;
    }
    return true;
}

bool removeLines(QSqlDatabase db, const OrderKey& key, const QVector<int>& bns, QString* error) {
    database::Transaction tx(db);
    // Each number is deleted by its own statement; a number given twice, or one that does not
    // exist, deletes nothing further. The first failure returns false before the commit.
    for (int n : bns) {
        QString reason;
        if (!database::exec(db, QStringLiteral("DELETE FROM movimenti WHERE bannoc = ? AND bnumer = ? AND bns = ?"),
                            {key.anno, key.numero, n}, &reason)) {
            fail(error, reason);
            return false;
        }
    }
    return keep(tx, error, QStringLiteral("la cancellazione delle righe"));
}

// ---- LineWriter ----------------------------------------------------------------------------------

LineWriter::LineWriter(QSqlDatabase db, const OrderKey& key)
    : db_(db), key_(key), today_(database::bindable(QDate::currentDate())) {
    // The names are lowered, so a column named "Descrizione" matches "descrizione".
    const QStringList present = database::columnNames(db, QStringLiteral("movimenti"));
    QStringList lower;
    for (const QString& c : present)
        lower << c.toLower();
    QString sql = QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns");
    QString marks = QStringLiteral("?, ?, ?");
    // fields_ keeps indexes into kLineFields for the columns present only, so insert() binds the
    // same fields in the same order as the column list.
    for (int f = 0; f < int(std::size(kLineFields)); ++f) {
        const QString name = QString::fromLatin1(kLineFields[f].name);
        if (!lower.contains(name))
            continue;
        fields_.push_back(f);
        sql += QStringLiteral(", ") + name;
        marks += QStringLiteral(", ?");
    }
    sql += QStringLiteral(") VALUES (") + marks + QStringLiteral(")");
    // Without an open database, stmt_ stays invalid: isValid() is false and error_ gives the
    // reason.
    if (!db_.isOpen()) {
        error_ = QStringLiteral("database non aperto");
        return;
    }
    stmt_ = database::Statement(db_, sql);
    if (!stmt_.isValid()) {
        error_ = stmt_.lastError();
        return;
    }
    // The highest stored line number, from which add() counts.
    last_ = orders::lastLine(db_, key_);
}

LineWriter::~LineWriter() = default;

bool LineWriter::isValid() const { return stmt_.isValid(); }

// The prepared statement serves another order; last_ is read again for it.
void LineWriter::setOrder(const OrderKey& key) {
    key_ = key;
    last_ = orders::lastLine(db_, key_);
}

bool LineWriter::insert(int bns, const OrderLine& line) {
    if (!stmt_.isValid())
        return false;
    // Positions 0 to 2 hold the order and line number; the fields follow from position 3, in the
    // order fields_ gives them.
    bool ok = stmt_.bindInt64(0, key_.anno) && stmt_.bindInt64(1, key_.numero) && stmt_.bindInt64(2, bns);
    int i = 3;
    for (int f : fields_) {
        if (!ok)
            break;
        ok = bindField(stmt_, i++, kLineFields[f], line, today_, lastDate_);
    }
    // A failed bind and a failed execution give the same message, with the statement's own error
    // at its end.
    if (!ok || !stmt_.exec()) {
        error_ = QStringLiteral("Impossibile scrivere la riga %1 dell'ordine %2/%3: %4")
                     .arg(bns)
                     .arg(key_.numero)
                     .arg(key_.anno)
                     .arg(stmt_.lastError());
        return false;
    }
    return true;
}

// The new line takes last_ + 1, so with last_ at 7 it becomes 8. The result is the number given,
// or 0 with error_ set. last_ advances only after a successful insert.
int LineWriter::add(const OrderLine& line) {
    if (last_ >= kMaxLine) {
        error_ = QStringLiteral("L'ordine %1/%2 ha raggiunto il numero massimo di righe (%3)")
                     .arg(key_.numero)
                     .arg(key_.anno)
                     .arg(kMaxLine);
        return 0;
    }
    if (!insert(last_ + 1, line))
        return 0;
    return ++last_;
}

bool LineWriter::put(int bns, const OrderLine& line) {
    // Line numbers run from 1 to kMaxLine; a number outside that range writes nothing.
    if (bns < 1 || bns > kMaxLine) {
        error_ = QStringLiteral("Numero di riga %1 non valido").arg(bns);
        return false;
    }
    database::Transaction tx(db_);
    QString reason;
    // Every stored line with this number is deleted before the new one is inserted, under one
    // transaction, so the number ends up with exactly this line.
    if (!database::exec(db_, QStringLiteral("DELETE FROM movimenti WHERE bannoc = ? AND bnumer = ? AND bns = ?"),
                        {key_.anno, key_.numero, bns}, &reason)) {
        error_ = reason;
        return false;
    }
    if (!insert(bns, line))
        return false;
    if (!tx.commit(&reason)) {
        error_ = QStringLiteral("Impossibile salvare la riga %1: %2").arg(bns).arg(reason);
        return false;
    }
    // A line put above the highest number raises last_, so a later add() numbers after it.
    last_ = std::max(last_, bns);
    return true;
}

double pieces(double quantita, double imballo) {
    // + 0.0: no pack times a negative quantity is stored as 0, not -0.
    return quantita * imballo + 0.0;
}

PricedLine priceLine(double quantita, double imballo, double prezzo, Pricing pricing, Rounding rounding) {
    // + 0.0: a quantity of -0 gives 0 pieces, as pieces() gives them.
    return {pricing == Pricing::PerPiece ? quantita + 0.0 : pieces(quantita, imballo),
            lineTotal(quantita, imballo, prezzo, pricing, rounding)};
}

bool rewriteLine(QSqlDatabase db, const OrderKey& key, int bns, const OrderLine& change, QString* error,
                 RewrittenPieces rule) {
    // Lowered names, as in LineWriter, so that only columns the table has are set.
    const QStringList present = database::columnNames(db, QStringLiteral("movimenti"));
    QStringList lower;
    for (const QString& c : present)
        lower << c.toLower();
    database::Transaction tx(db);
    QSqlQuery q = database::select(db, QStringLiteral("SELECT quantita, imballo FROM movimenti WHERE bannoc = ? AND bnumer = ? AND bns = ?"),
                                   {key.anno, key.numero, bns});
    if (!q.next()) {
        fail(error, QStringLiteral("La riga %1 dell'ordine %2/%3 non esiste").arg(bns).arg(key.numero).arg(key.anno));
        return false;
    }
    OrderLine line = change;
    if (change.quantita.isValid() || change.unitam.isValid() || change.imballo.isValid()) {
        // A value the change leaves out is taken from the stored line. Changing only the quantity
        // to 4 on a line packed by 6 gives 24 pieces under FromPack.
        const double quantita = (change.quantita.isValid() ? change.quantita : q.value(0)).toDouble();
        const double imballo = (change.imballo.isValid() ? change.imballo : q.value(1)).toDouble();
        if (rule == RewrittenPieces::FromPack)
            line.colli = pieces(quantita, imballo);
        // Pieces that are not a finite number, such as a product that overflows, refuse the whole
        // change; nothing is written.
        if (line.colli.isValid() && !line.colli.isNull() && !std::isfinite(line.colli.toDouble())) {
            fail(error, QStringLiteral("La riga %1 dell'ordine %2/%3 non è stata cambiata: la quantità %4 per l'imballo %5 "
                                       "non dà un numero di pezzi")
                            .arg(bns)
                            .arg(key.numero)
                            .arg(key.anno)
                            .arg(conv::str(QVariant(quantita)), conv::str(QVariant(imballo))));
            return false;
        }
    }
    // The selection is released before the update runs on the same connection.
    q.finish();
    QString sets;
    QVariantList params;
    for (const LineField& f : kLineFields) {
        const QVariant& v = line.*(f.member);
        const QString name = QString::fromLatin1(f.name);
        // Only fields that hold a value in the change and exist in the table are set. A Null value
        // is valid and is written as Null.
        if (!v.isValid() || !lower.contains(name))
            continue;
        sets += (sets.isEmpty() ? QString() : QStringLiteral(", ")) + name + QStringLiteral(" = ?");
        params << (f.width ? cut(v, f.width) : v);
    }
    // A change that sets no column returns true without writing.
    if (sets.isEmpty())
        return true;
    params << key.anno << key.numero << bns;
    QString reason;
    if (!database::exec(db, QStringLiteral("UPDATE movimenti SET ") + sets + QStringLiteral(" WHERE bannoc = ? AND bnumer = ? AND bns = ?"),
                        params, &reason) ||
        !tx.commit(&reason)) {
        fail(error, QStringLiteral("Impossibile riscrivere la riga %1 dell'ordine %2/%3: %4").arg(bns).arg(key.numero).arg(key.anno).arg(reason));
        return false;
    }
    return true;
}

// ---- reading lines ---------------------------------------------------------------------------------

namespace {

// Fields missing from the record stay invalid in the line.
OrderLine lineOf(const QSqlRecord& rec) {
    OrderLine l;
    for (const LineField& f : kLineFields) {
        const int i = rec.indexOf(QString::fromLatin1(f.name));
        if (i >= 0)
            l.*(f.member) = rec.value(i);
    }
    return l;
}

}  // namespace

bool readLines(QSqlDatabase db, const OrderKey& key, QList<StoredLine>* lines, QString* error) {
    lines->clear();
    QString reason;
    // Sorted by bns and then rowid, so lines sharing a number come in the order they were stored.
    QSqlQuery q = database::select(db, QStringLiteral("SELECT * FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns, rowid"),
                                   {key.anno, key.numero}, &reason);
    if (!reason.isEmpty()) {
        fail(error, QStringLiteral("Impossibile leggere le righe dell'ordine %1/%2: %3").arg(key.numero).arg(key.anno).arg(reason));
        return false;
    }
    const int bns = q.record().indexOf(QStringLiteral("bns"));
    while (q.next()) {
        const QSqlRecord rec = q.record();
        const QVariant n = rec.value(bns);
        // A Null line number is read as 0.
        lines->append(StoredLine{n.isNull() ? 0 : n.toInt(), lineOf(rec)});
    }
    return true;
}

std::optional<StoredLine> readLine(QSqlDatabase db, const OrderKey& key, int bns, QString* error) {
    QString reason;
    // When several lines share the number, the first stored one is returned. nullopt means either
    // an error, which fills error, or no such line, which leaves it as it was.
    QSqlQuery q = database::select(db, QStringLiteral("SELECT * FROM movimenti WHERE bannoc = ? AND bnumer = ? AND bns = ? ORDER BY rowid"),
                                   {key.anno, key.numero, bns}, &reason);
    if (!reason.isEmpty()) {
        fail(error, QStringLiteral("Impossibile leggere la riga %1 dell'ordine %2/%3: %4").arg(bns).arg(key.numero).arg(key.anno).arg(reason));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return StoredLine{bns, lineOf(q.record())};
}

double lineTotal(double quantita, double imballo, double prezzo, Pricing pricing, Rounding rounding) {
    // Per package, the price is per piece times the pack: 3 packages of 12 at 0.5 give 18.
    // Otherwise 3 at 0.5 give 1.5.
    const double total = pricing == Pricing::PerPackage ? quantita * (imballo * prezzo) : quantita * prezzo;
    return rounding == Rounding::Cents ? round2(total) : total;
}

// ---- OrderMerge ----------------------------------------------------------------------------------

OrderMerge::OrderMerge(QSqlDatabase db, const OrderKey& key, Key by) : OrderMerge(db, key, by, Rules{}) {}

OrderMerge::OrderMerge(QSqlDatabase db, const OrderKey& key, Key by, const Rules& rules)
    : db_(db), order_(key), by_(by), rules_(rules) {
    // If the lines cannot be read, error_ is set and write() later refuses to write anything.
    QList<StoredLine> lines;
    if (!readLines(db_, order_, &lines, &error_))
        return;
    // A line is rewritten by its number, so only a line whose number is its own can take quantities.
    QHash<int, int> perNumber;
    // Lines per number and the highest number come first, because indexing needs to know whether a
    // number is unique.
    for (const StoredLine& l : lines) {
        ++perNumber[l.bns];
        last_ = std::max(last_, l.bns);
    }
    for (const StoredLine& l : lines) {
        if (l.bns >= 1 && perNumber.value(l.bns) == 1)
            index(keyOf(l.line), isPieces(l.line), entries_.size());
        entries_.add(l.bns, l.line, false);
    }
    // Entries before firstNew_ are stored lines, which write() rewrites by number; those after it
    // are new lines.
    firstNew_ = entries_.size();
}

namespace {

// The line a code whose article was not found gets: notFoundLine()'s description, padded or not. Asked of
// every row an import merges: a description held as text is looked at where it lies, not copied.
bool ofCodeNotFound(const OrderLine& line) {
    const QVariant& d = line.descrizione;
    if (d.typeId() == QMetaType::QString)
        return QStringView(*static_cast<const QString*>(d.constData())).trimmed() == kNotFound;
    return d.isValid() && QStringView(d.toString()).trimmed() == kNotFound;
}

}  // namespace

OrderMerge::LineKey OrderMerge::keyOf(const OrderLine& line) const {
    LineKey k;
    k.notFound = ofCodeNotFound(line);
    if (by_ == Key::Ean) {
        // By EAN, a code that was not found keys on its EAN alone, with article 0. A found article
        // keys on article and EAN together.
        k.ean = line.eanrig.toString().trimmed();
        // A code not found is told by the code it keeps; an article's EAN within the article, where
        // 0000000000000 is none, as blanks are.
        if (!k.notFound) {
            k.article = line.articoli.toLongLong();
            if (k.ean == QLatin1String("0000000000000"))
                k.ean.clear();
        }
    } else {
        k.article = line.articoli.toLongLong();
    }
    // The unit is part of the key only when every unit is kept apart. It is trimmed and
    // upper-cased, so "pz " and "PZ" are one unit.
    if (rules_.byUnit && rules_.eachUnit)
        k.unit = line.unitam.toString().trimmed().toUpper();
    return k;
}

bool OrderMerge::isPieces(const OrderLine& line) const {
    // The kind is told by the unit compared with rules_.pieceUnit, ignoring case and surrounding
    // blanks.
    return line.unitam.toString().trimmed().compare(rules_.pieceUnit, Qt::CaseInsensitive) == 0;
}

int OrderMerge::entryOf(LineKey key, bool pieces) const {
    // Without the unit rules a key has one line, whatever its kind.
    key.pieces = rules_.byUnit && pieces;
    return byKey_.value(key, -1);
}

void OrderMerge::index(LineKey key, bool pieces, int entry) {
    // Once blank keys are kept apart, a line with article 0 or no EAN is never indexed and so
    // always stays a line of its own.
    if (blankApart_ && blank(key))
        return;
    key.pieces = rules_.byUnit && pieces;
    if (!byKey_.contains(key))  // the first line of a key keeps it
        byKey_.insert(key, entry);
}

bool OrderMerge::blank(const LineKey& key) const {
    return by_ == Key::Article ? key.article == 0 : key.ean.isEmpty();
}

void OrderMerge::keepBlankKeysApart() {
    // Blank keys indexed before the call are dropped as well, and later ones are not indexed.
    blankApart_ = true;
    for (auto it = byKey_.begin(); it != byKey_.end();)
        it = blank(it.key()) ? byKey_.erase(it) : std::next(it);
}

bool OrderMerge::holds(const OrderLine& line) const {
    const LineKey k = keyOf(line);
    // The same lookups add() makes, without changing anything. When units are merged, a line of
    // the other kind also counts as holding it.
    return entryOf(k, isPieces(line)) >= 0 || (rules_.byUnit && !rules_.eachUnit && entryOf(k, !isPieces(line)) >= 0);
}

bool OrderMerge::withinBound(double quantita, const OrderLine& line, const OrderLine* met) {
    // For example, with 5 stored and 3 added, 8 is compared in absolute value with
    // kQuantitaMassima.
    if (std::fabs(quantita) <= kQuantitaMassima)
        return true;
    const auto figure = [](double v) { return conv::display(QVariant(v), conv::Figure::Quantity); };
    const OrderLine& of = met ? *met : line;
    QString which = by_ == Key::Article ? QStringLiteral("la riga dell'articolo %1").arg(of.articoli.toLongLong())
                                        : QStringLiteral("la riga dell'EAN %1").arg(of.eanrig.toString().trimmed());
    if (rules_.byUnit && !of.unitam.toString().trimmed().isEmpty())
        which += QStringLiteral(" (%1)").arg(of.unitam.toString().trimmed());
    // The refusal names the line by article or EAN, adds its unit when units count, and, when an
    // existing line was met, the quantity it keeps.
    refusal_ = QStringLiteral("porterebbe %1 a %2, oltre il massimo di %3").arg(which, figure(quantita), figure(kQuantitaMassima));
    if (met)
        refusal_ += QStringLiteral(": la riga resta di %1").arg(figure(met->quantita.toDouble()));
    return false;
}

QString OrderMerge::refusal(const QString& text) const {
    // The text typed comes first, in quotes, followed by the reason kept from the last add().
    return QStringLiteral("\"%1\" ").arg(text.trimmed()) + refusal_;
}

bool OrderMerge::add(const OrderLine& line) {
    // Cleared for each line, so refusal() speaks of this line only.
    refusal_.clear();
    LineKey k = keyOf(line);
    const double added = line.quantita.toDouble();
    bool pieces = false;
    // Without unit rules, the quantity goes onto the first line of the key and is priced per
    // package.
    if (!rules_.byUnit) {
        if (const int at = entryOf(k, false); at >= 0) {
            Entry& e = entries_[at];
            const double imballo = e.line.imballo.toDouble();
            const double quantita = e.line.quantita.toDouble() + added;
            if (!withinBound(quantita, line, &e.line))
                return false;
            // The line is priced anew per package, and holds the pieces so priced, whatever pieces it held
            // (a line priced per piece holds its quantity).
            const PricedLine priced = priceLine(quantita, imballo, e.line.prezzo.toDouble(), Pricing::PerPackage);
            e.line.quantita = quantita;
            e.line.colli = priced.colli;
            e.line.totrig = priced.totrig;
            e.changed = true;
            return true;
        }
    } else {
        pieces = isPieces(line);
        int at = entryOf(k, pieces);
        double quantity = added;
        if (at < 0 && !rules_.eachUnit) {
            // A line of the other kind takes the quantity converted by its own pack, when it converts whole.
            const int other = entryOf(k, !pieces);
            const double pack = other >= 0 ? entries_[other].line.imballo.toDouble() : 0;
            if (pack > 0) {
                // Onto a package line with a pack of 12, 24 pieces become 2 packages, while 18
                // pieces give 1.5, which is not whole, so a new line is made. Packages onto a
                // pieces line are multiplied by its pack and always taken.
                const double converted = pieces ? added / pack : added * pack;
                if (!pieces || converted == std::floor(converted)) {
                    at = other;
                    quantity = converted;
                }
            }
        }
        if (at >= 0) {
            Entry& e = entries_[at];
            const double quantita = e.line.quantita.toDouble() + quantity;
            if (!withinBound(quantita, line, &e.line))
                return false;
            // The line that takes the quantity is priced by its own kind, with the rounding the
            // rules choose.
            const PricedLine priced = priceLine(quantita, e.line.imballo.toDouble(), e.line.prezzo.toDouble(),
                                                isPieces(e.line) ? Pricing::PerPiece : Pricing::PerPackage, rules_.rounding);
            e.line.quantita = quantita;
            e.line.colli = priced.colli;
            e.line.totrig = priced.totrig;
            e.changed = true;
            return true;
        }
    }
    if (!withinBound(added, line, nullptr))
        return false;
    // New lines are numbered after last_ when written, so the highest stored number plus the new
    // lines already queued must stay below kMaxLine.
    const int newLines = entries_.size() - firstNew_;
    if (last_ + newLines >= kMaxLine) {
        error_ = QStringLiteral("L'ordine %1/%2 ha raggiunto il numero massimo di righe (%3)")
                     .arg(order_.numero)
                     .arg(order_.anno)
                     .arg(kMaxLine);
        return false;
    }
    // The new line is indexed, so later lines of the same key in the import add onto it.
    index(k, pieces, entries_.size());
    entries_.add(0, line, true);
    return true;
}

bool OrderMerge::write() {
    // An error from the constructor, or a line refused for lack of numbers, stops the write before
    // anything is stored.
    if (!error_.isEmpty())
        return false;
    LineWriter writer(db_, order_);
    if (!writer.isValid()) {
        error_ = writer.error();
        return false;
    }
    for (int i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (!e.changed)
            continue;
        // Stored lines that changed are replaced under their own number; new lines take the next
        // free numbers. The first failure stops the loop, with the writer's error.
        if (i < firstNew_) {
            if (!writer.put(e.bns, e.line)) {
                error_ = writer.error();
                return false;
            }
            ++updated_;
        } else {
            if (writer.add(e.line) == 0) {
                error_ = writer.error();
                return false;
            }
            ++added_;
        }
    }
    return true;
}

// ---- many orders ---------------------------------------------------------------------------------

bool removeOrders(QSqlDatabase db, int32_t anno, double first, double last, int* headers, int* lines, QString* error) {
    *headers = *lines = 0;
    // Headers and lines of the range are deleted under one transaction. The counts are read only
    // after the commit, and stay 0 on failure.
    database::Transaction tx(db);
    database::Statement h(db, QStringLiteral("DELETE FROM testa WHERE anno = ? and numero >= ? and numero <= ?"));
    database::Statement m(db, QStringLiteral("DELETE FROM movimenti WHERE bannoc = ? and bnumer >= ? and bnumer <= ?"));
    // The bounds are bound as they were given, so numero is compared with real numbers.
    if (!h.exec({anno, first, last})) {
        fail(error, h.lastError());
        return false;
    }
    if (!m.exec({anno, first, last})) {
        fail(error, m.lastError());
        return false;
    }
    if (!keep(tx, error, QStringLiteral("la cancellazione degli ordini")))
        return false;
    *headers = h.numRowsAffected();
    *lines = m.numRowsAffected();
    return true;
}

int markAllLinesSent(QSqlDatabase db, QString* error) {
    database::Transaction tx(db);
    // IS NOT 1 also takes lines whose flag is Null. The result is the number of lines changed, or
    // -1.
    database::Statement st(db, QStringLiteral("UPDATE movimenti SET bflag3 = 1 WHERE bflag3 IS NOT 1"));
    if (!st.exec()) {
        fail(error, st.lastError());
        return -1;
    }
    const int n = st.numRowsAffected();
    return keep(tx, error, QStringLiteral("le righe trasmesse")) ? n : -1;
}

// ---- totals --------------------------------------------------------------------------------------

Totals computeTotals(QSqlDatabase db, const OrderKey& key) {
    Totals t;
    // Added up by the engine: an order of thirty thousand lines is never read into the program for it.
    // The statement is kept by the connection: the editor adds the totals up again after every change.
    QVariantList row;
    if (database::readRow(db,
                          QStringLiteral("SELECT COUNT(*), TOTAL(totrig), TOTAL(totrig * iva / 100.0), TOTAL(quantita) "
                                         "FROM movimenti WHERE bannoc = ? AND bnumer = ?"),
                          {key.anno, key.numero}, &row) &&
        row.size() == 4) {
        // TOTAL gives 0.0 when there are no lines, so an empty order has zero totals and hasLines
        // false. If the read fails, every total stays 0.
        t.hasLines = row[0].toLongLong() > 0;
        t.imponibile = row[1].toDouble();
        // The tax of each line is added up from its own rate: a line of 100 at iva 22 adds 22, and
        // totale becomes 122.
        t.imposta = row[2].toDouble();
        t.colli = row[3].toDouble();
    }
    t.totale = t.imponibile + t.imposta;
    return t;
}

double round2(double v) {
    // Cents computed on 15 significant digits first, so 2.675 stored as 2.67499999... still counts as a half.
    char digits[32];
    double cents = 0.0;
    // 2.675 times 100 is 267.49999999999997; written with 15 significant digits it reads 267.5,
    // which conv::roundHalfEven then settles.
    const int n = conv::general15(v * 100.0, digits);
    if (std::from_chars(digits, digits + n, cents).ec != std::errc())
        cents = v * 100.0;
    return double(conv::roundHalfEven(cents)) / 100.0;
}

bool storeTotals(QSqlDatabase db, const OrderKey& key, const Totals& t, QString* error) {
    QString reason;
    // Unchanged totals are not written again: looking at an order leaves its header as it was.
    const double tot = round2(t.totale), imp = round2(t.imponibile), iva = round2(t.imposta);
    // Read first: an update that finds nothing to change still takes the file's write lock.
    QVariantList differs;
    // When the read fails, the update below still runs and decides for itself.
    if (database::readRow(db,
                          QStringLiteral("SELECT 1 FROM testa WHERE Anno = ? AND Numero = ? "
                                         "AND (Totale IS NOT ? OR Impon IS NOT ? OR iva IS NOT ?)"),
                          {key.anno, key.numero, tot, imp, iva}, &differs, &reason) &&
        differs.isEmpty())
        return true;
    // The same IS NOT conditions make the update change nothing when the values already match. A
    // Null Totale differs from 0, so it is written.
    if (!database::exec(db,
                        QStringLiteral("UPDATE testa SET Totale = ?, Impon = ?, iva = ? WHERE Anno = ? AND Numero = ? "
                                       "AND (Totale IS NOT ? OR Impon IS NOT ? OR iva IS NOT ?)"),
                        {tot, imp, iva, key.anno, key.numero, tot, imp, iva}, &reason)) {
        fail(error, reason);
        return false;
    }
    return true;
}

QString formatAmount(double v) { return conv::display(v, conv::Figure::Money); }
QString formatPackages(double v) {
    const QString q = conv::display(QVariant(v), conv::Figure::Quantity);
    // A quantity that shows as "0" gives empty text, so an order without quantity shows a blank
    // field.
    return q == QLatin1String("0") ? QString() : q;
}

void setCurrentOrder(const OrderKey& key, const QDate& date) {
    auto& m = M();
    m.anno_ord = key.anno;
    m.numero_ord = key.numero;
    if (date.isValid())
        m.data_ord = QDateTime(date, QTime(0, 0));
    else if (!m.data_ord.isValid())
        m.data_ord = QDateTime(QDate::currentDate(), QTime(0, 0));
}

}  // namespace orders
