#include "orders/linequery.h"

#include <sqlite3.h>

#include <algorithm>

namespace orders {

namespace {

// The columns of lineColumns(), without its SELECT and its table.
QString columnList() {
    return QStringLiteral(
        "[Articoli],[Quantita]as Colli,[eanrig] as CodiceEan ,[Descrizione],[UnitaM]as UM,[Imballo]as Imb,"
        "[Prezzo]as Prezzo_C,[Iva],[totrig] as Totale,[Colli]as Pezzi,[bannoc] as anno, [bnumer] as numero,[bns],"
        "[desgru],[note],[iva]");
}

// Rows are read by their places this many at a time: one statement text, whatever the run asked for.
constexpr int kPlaces = 32;

// The rows at up to kPlaces places of one order, with each row's place as its last column. The order's
// number and year only check each row found ("+": not through the order's index, which would walk
// every line of the order).
const QString& rowsAtPlaces() {
    static const QString sql = [] {
        QStringList marks(kPlaces, QStringLiteral("?"));
        return QStringLiteral("SELECT ") + columnList() +
               QStringLiteral(",rowid FROM movimenti WHERE +bnumer = ? and +bannoc = ? and rowid IN (") +
               marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }();
    return sql;
}

}  // namespace

QString lineColumns() { return QStringLiteral("SELECT ") + columnList() + QStringLiteral(" FROM movimenti "); }

LineQuery lineQuery(const OrderKey& key, LineView view, int from, const QString& text) {
    LineQuery q;
    q.key = key;
    q.view = view;
    q.from = from;
    q.filtro = QStringLiteral(" WHERE bnumer = ? and  bannoc = ?");
    q.params = {key.numero, key.anno};
    q.ordina = QStringLiteral(" ORDER BY [bannoc],[bnumer],[bns]");
    switch (view) {
    case LineView::Page:
        q.filtro += QStringLiteral(" and bns >= ?");
        q.params << from;
        break;
    case LineView::Whole:
        break;
    case LineView::Ean:
        q.filtro += QStringLiteral(" and eanrig >= ? ");
        q.params << text;
        q.ordina = QStringLiteral(" ORDER BY [bannoc],[bnumer],[eanrig]");
        break;
    case LineView::Description:
        q.filtro += QStringLiteral(" and descrizione >= ?");
        q.params << text;
        q.ordina = QStringLiteral(" ORDER BY [bannoc],[bnumer],[descrizione]");
        break;
    }
    return q;
}

void LineRows::clear() {
    found_.clear();
    byLine_ = false;
    from_ = 0;
    count_ = 0;
    key_ = {};
}

namespace {

// Where the database stands: the changes made through this connection and the commits of any other.
// Equal stamps mean nothing was written in between.
bool stamp(QSqlDatabase db, qint64* changes, qint64* version) {
    sqlite3* h = database::handle(db);
    QVariantList row;
    if (!h || !database::readRow(db, QStringLiteral("PRAGMA data_version"), {}, &row) || row.isEmpty())
        return false;
    *changes = sqlite3_total_changes64(h);
    *version = row.first().toLongLong();
    return true;
}

// The first column of a selection's rows, each read as a whole number, with no row of values made for
// each.
bool readNumbers(QSqlDatabase db, const QString& sql, const QVariantList& params, std::vector<qint64>* numbers,
                 QString* error) {
    numbers->clear();
    database::Statement s(db, sql);
    bool ok = s.exec(params);
    if (ok) {
        while (s.next())
            numbers->push_back(s.int64(0));
        ok = s.lastError().isEmpty();
    }
    if (!ok && error)
        *error = s.lastError();
    return ok;
}

}  // namespace

bool LineRows::setQuery(QSqlDatabase db, const LineQuery& q, QString* error) {
    clear();
    if (q.view == LineView::Page || q.view == LineView::Whole) {
        qint64 changes = -1, version = -1;
        const bool stamped = stamp(db, &changes, &version);
        if (!stamped || lines_.key != q.key || lines_.changes != changes || lines_.version != version) {
            lines_ = Lines();
            if (!readNumbers(db,
                             QStringLiteral("SELECT bns FROM movimenti WHERE bnumer = ? and  bannoc = ? "
                                            "ORDER BY [bannoc],[bnumer],[bns]"),
                             {q.key.numero, q.key.anno}, &lines_.bns, error)) {
                lines_ = Lines();
                return false;
            }
            lines_.key = q.key;
            lines_.ascending = std::is_sorted(lines_.bns.begin(), lines_.bns.end());
            if (stamped) {
                lines_.changes = changes;
                lines_.version = version;
            }
        }
        if (lines_.ascending) {
            key_ = q.key;
            byLine_ = true;
            from_ = q.view == LineView::Page
                        ? int(std::lower_bound(lines_.bns.begin(), lines_.bns.end(), qint64(q.from)) - lines_.bns.begin())
                        : 0;
            count_ = int(lines_.bns.size()) - from_;
            return true;
        }
        // Line numbers that do not rise as whole numbers (a text among them): the engine itself says which
        // lines the page holds.
    }
    // Lines that sort alike come in the order of their numbers, page after page.
    QString sql = QStringLiteral("SELECT rowid FROM movimenti ") + q.filtro + q.ordina;
    if (!q.ordina.endsWith(QLatin1String("[bns]")))
        sql += QStringLiteral(",[bns]");
    if (!readNumbers(db, sql, q.params, &found_, error)) {
        clear();
        return false;
    }
    key_ = q.key;
    count_ = int(found_.size());
    return true;
}

bool LineRows::read(QSqlDatabase db, int first, int n, QList<QVariantList>* rows, QStringList* names, QString* error) const {
    rows->clear();
    if (names)
        names->clear();
    first = std::max(first, 0);
    const int last = std::min(first + std::max(n, 0), count());
    if (first >= last && !names)
        return true;
    if (byLine_) {
        // Sought by line number, from the first row's; lines of the same number before it in the run
        // are skipped.
        const size_t at = size_t(from_ + first);
        const qint64 bns = first < last ? lines_.bns[at] : 0;
        int same = 0;
        for (size_t i = at; first < last && i > 0 && lines_.bns[i - 1] == bns; --i)
            ++same;
        if (!database::readRows(db, lineQuery(key_, LineView::Page).sql() + QStringLiteral(" LIMIT ? OFFSET ?"),
                                {key_.numero, key_.anno, bns, last - first, same}, rows, names, error))
            return false;
        // A line deleted since the query ran leaves the last rows empty.
        rows->resize(last - first);
        return true;
    }
    QVariantList params;
    params.reserve(2 + kPlaces);
    QList<QVariantList> read;
    // At least one run, which names the columns also without rows.
    int from = first;
    do {
        const int to = std::min(from + kPlaces, std::max(last, from));
        params = {key_.numero, key_.anno};
        for (int r = from; r < from + kPlaces; ++r)
            params << (r < to ? QVariant(place(r)) : QVariant());
        if (!database::readRows(db, rowsAtPlaces(), params, &read, names && from == first ? names : nullptr, error)) {
            rows->clear();
            if (names)
                names->clear();
            return false;
        }
        // The engine gives them in its own order: each goes to its place's row.
        const qsizetype start = rows->size();
        rows->resize(start + (to - from));
        for (QVariantList& row : read) {
            const qint64 at = row.takeLast().toLongLong();
            for (int r = from; r < to; ++r) {
                if (place(r) == at) {
                    (*rows)[start + (r - from)] = std::move(row);
                    break;
                }
            }
        }
        from = to;
    } while (from < last);
    if (names && !names->isEmpty())
        names->removeLast();  // the place
    return true;
}

void LineRows::remove(int row) {
    if (row < 0 || row >= count())
        return;
    if (byLine_) {
        // The kept lines lose it too; the deletion changed the database, so they are read again for the
        // next query anyway.
        lines_.bns.erase(lines_.bns.begin() + from_ + row);
    } else {
        found_.erase(found_.begin() + row);
    }
    --count_;
}

}  // namespace orders
