#pragma once
// SQLite databases in the terms the program's rules use: one connection per database file, table
// record sets with named indexes and exact seeks, query record sets with find-first, and add / edit /
// update / delete on the current row. Values are always bound parameters.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QString>
#include <QDate>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantList>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

struct sqlite3;

namespace database {

// The connection for a database file given by its logical path ("c:\sorvel\dati.db"). One connection
// per real file, reused by every caller; opened on first use. With mustExist the file is not created:
// a missing file gives an invalid (closed) database and the error text.
QSqlDatabase open(const QString& logicalPath, QString* error = nullptr, bool mustExist = true);
// True when the connection of that file is open.
bool isOpen(const QString& logicalPath);
// Closes and forgets the connection of that file (for tests, backups and re-creation).
void close(const QString& logicalPath);
void closeAll();
// True when the engine opened the file for reading only (the file could not be opened for writing).
bool isReadOnly(QSqlDatabase db);

// Bound values: an invalid or null QVariant is written as Null; any text, even a null QString, as
// text (so "" stays ''); QDate/QDateTime/QTime as ISO text ("2026-12-12", "2026-12-12 10:30:00",
// "10:30:00"); bool as 1/0.
// Error texts are the engine's reason in Italian where one is known.

// The one binding of the program: the value as it is written to the database (the rules above).
// Every caller that hands values to the engine (record sets, exec, select, prepared statements, grid
// queries) goes through it, so a value is stored one way whoever writes it.
QVariant bindable(const QVariant& v);
// Binds the values, in order, to the placeholders of a prepared query, through bindable().
void bindAll(QSqlQuery& q, const QVariantList& params);
// The engine's reason for a failed query, in the words the program shows.
QString errorText(const QSqlQuery& q);

// Runs a statement with bound values; returns false and fills error on failure. The statement is
// prepared once per connection and kept for the next call with the same text.
bool exec(QSqlDatabase db, const QString& sql, const QVariantList& params = {}, QString* error = nullptr);
// Runs a SELECT with bound values into one of Qt's query models, which fetches its rows as its view
// shows them. False with the error on failure, the model then empty.
bool setModelQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params = {},
                   QString* error = nullptr);
// Runs a SELECT with bound values through the connection's statement kept for its text (prepared on
// first use) and gives its first row's values in column order, read as a record set reads them: for a
// look-up repeated many times. True with an empty row when there is none; false with the error.
bool readRow(QSqlDatabase db, const QString& sql, const QVariantList& params, QVariantList* row, QString* error = nullptr);
// The same for every row: all of them in order (and, when asked, the columns' names, also when there is
// no row), for a small result read often, such as the page of rows a window shows. False with the error,
// and no rows, on failure.
bool readRows(QSqlDatabase db, const QString& sql, const QVariantList& params, QList<QVariantList>* rows,
              QStringList* names = nullptr, QString* error = nullptr);
// Runs a SELECT with bound values; the query is forward-only, positioned before its first row.
QSqlQuery select(QSqlDatabase db, const QString& sql, const QVariantList& params = {}, QString* error = nullptr);

// The reason for a failed call of the engine on a handle (the engine's result code), in the program's
// words with the engine's own words after them, for code that calls the engine directly (backups).
QString engineReason(sqlite3* handle, int code);

// The engine's own handle of a connection, for bulk work that prepares its statements once and reuses
// them (nullptr when the connection is not an SQLite one).
sqlite3* handle(const QSqlDatabase& db);

bool tableExists(QSqlDatabase db, const QString& table);      // case-blind
QStringList tableNames(QSqlDatabase db);
QStringList columnNames(QSqlDatabase db, const QString& table);  // as stored, in table order

// A statement prepared once and run many times, for bulk work: bind, run, read the rows, run again.
// It belongs to its connection: it is finished when the connection closes.
class Statement {
public:
    Statement();
    Statement(QSqlDatabase db, const QString& sql);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const;       // false when the text could not be prepared; see lastError()
    QString lastError() const;  // Italian text
    int parameterCount() const;

    // Binds one value (0-based placeholder) or all of them from the first, through bindable().
    bool bind(int index, const QVariant& value);
    bool bind(const QVariantList& values);
    // The same binding for values whose kind is known, without a QVariant each: a whole number, a
    // real, text (a null QString is still text: ''), a date as ISO text, Null.
    bool bindInt64(int index, qint64 value);
    bool bindDouble(int index, double value);
    bool bindText(int index, const QString& value);
    // Text straight from a view (a field of a file read in memory), without a copy of its own first.
    bool bindText(int index, QStringView value);
    bool bindDate(int index, const QDate& value);  // an invalid date is stored as bind() stores it
    bool bindNull(int index);
    // Binds the values to the placeholders from the first, each by its kind as the typed binds above
    // take it (whole numbers and bool, reals, QString, QDate, nullptr as Null; anything else through
    // bind()): bulk work binds a row without building a QVariantList for it. A QStringView binds as text.
    template <class... T>
    bool bindValues(const T&... values) {
        int index = 0;
        return (bindValue(index++, values) && ...);
    }
    // Runs the statement with what is bound (or with the values given). A statement without result
    // columns runs to its end; a selection stops before its first row, read with next().
    bool exec();
    bool exec(const QVariantList& values);
    // False at the end (the statement is then reset) or on an error; lastError() tells which: each
    // run starts with it empty, so it is still empty after every row came.
    bool next();
    QVariant value(int column) const;  // of the current row; Null as a null QVariant of text type
    // Typed reads of the current row, as value() would convert: Null reads as 0 / 0.0 / a null QString.
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    int columnCount() const;
    QString columnName(int column) const;
    qint64 lastInsertId() const;
    int numRowsAffected() const;
    // Ends a selection early (releasing what it holds); the bound values stay.
    void reset();

private:
    template <class V>
    bool bindValue(int index, const V& v) {
        if constexpr (std::is_same_v<V, std::nullptr_t>)
            return bindNull(index);
        else if constexpr (std::is_integral_v<V>)
            return bindInt64(index, qint64(v));
        else if constexpr (std::is_floating_point_v<V>)
            return bindDouble(index, double(v));
        else if constexpr (std::is_same_v<V, QString> || std::is_same_v<V, QStringView>)
            return bindText(index, v);
        else if constexpr (std::is_same_v<V, QDate>)
            return bindDate(index, v);
        else
            return bind(index, QVariant(v));
    }

    struct Impl;
    std::unique_ptr<Impl> d;
};

// One transaction around a multi-row change: rolled back unless commit() is called.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    // False with the engine's reason in error when the change could not be kept.
    bool commit(QString* error = nullptr);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QSqlDatabase db_;
    QString name_;  // a savepoint, so transactions nest
    bool active_ = false;
    bool outermost_ = false;  // no transaction was open when it began
};

}  // namespace database

// A record set: either every row of one table (table type: choose an index by name, seek an exact key,
// move in index order) or the rows of a SELECT (query type: find-first, columns may carry aliases).
// Field names are matched without regard to case. Null is kept apart from empty text.
// Every row remembers the table and rowid behind it, so rows of a query over one table can be edited
// or deleted through their (aliased) columns. A rowid names the row read only while that row lasts: the
// tables have no rowid alias, so a row added after the last one went takes its rowid again, and a
// transaction that ends uncommitted takes back the rows added in it and brings back the rows it deleted.
// A record set never takes another row for the row it read (see update()).
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;

    // Table type. Rows in rowid order until an index is chosen.
    static Recordset table(QSqlDatabase db, const QString& tableName);
    // Query type. Up to 5,000 rows are held as they were read. A larger selection whose rows come from
    // one table keeps only their rowids and shows each row as the table now holds it: read forward, its
    // rows come from its statement as it steps on; moved back, or shown again, a row is read again by its
    // rowid. Its rows stay the rows the SELECT gave: before anything changes the database through this
    // layer, or may roll a change back (and once control is back in the event loop) the rest of them
    // are stepped through. A row deleted since reads as deleted (no value), also when a row added on
    // this connection has taken its rowid, and so does a row read inside a transaction that added it and
    // then ended uncommitted, or one a change through the record set found gone; a row brought back by
    // such an ending reads as it is again. A step that
    // fails while reading forward fails the record set
    // (isOpen() false, the reason in lastError()); the rows read so far stay. Other selections are read
    // at once.
    static Recordset query(QSqlDatabase db, const QString& sql, const QVariantList& params = {});

    // False when the table or query failed, or a read failed while moving on (a walk over a table until
    // the record set is positioned again, a selection until it is run again); see lastError(). A loop
    // that reads to eof() tells an end from a failure by it.
    bool isOpen() const;
    // Why the last call that moves, searches, chooses, reads again or changes rows failed: every such call
    // starts afresh, so it is empty after one that succeeded; while isOpen() is false and no later call
    // failed, why the record set is not open.
    QString lastError() const;

    // Table type: choose the index by name ("primary", "keyean", ...). False when the table has none.
    // SQLite index names are global to the database, so the schema names them "<table>_<name>"
    // ("articolo_primary", "codean_keyean"); the name is looked up in that form first, then as given.
    // Choosing an index moves to the first row in its order.
    bool setIndex(const QString& indexName);
    QString index() const;
    // Exact seek on the chosen index; positions on the first matching row in index order (ties by rowid).
    // The key may give fewer values than the index has columns (the leading ones are compared).
    // Returns true when found; noMatch() tells the same afterwards. Not found leaves no current row.
    // A search that could not be made (a damaged file) also returns false, with lastError() set; a search
    // that ran clears lastError(), so the two are told apart.
    bool seek(const QVariantList& key);
    bool seek(const QVariant& key) { return seek(QVariantList{key}); }
    bool noMatch() const;

    // Find-first: the first row (in the record set's order) for which the SQL criterion holds, the
    // criterion naming the record set's columns (aliases for a query) with '?' for bound values.
    // When nothing matches, noMatch() is true and the position does not change.
    bool findFirst(const QString& criterion, const QVariantList& params = {});
    // Find-first with a C++ test on the row (the record set is positioned on each row in turn).
    bool findFirst(const std::function<bool(const Recordset&)>& test);

    // Navigation.
    bool bof() const;
    bool eof() const;
    bool isEmpty() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    int recordCount();  // query type: number of rows; table type: rows in the table

    // Columns of the current row.
    QStringList fieldNames() const;
    bool hasField(const QString& name) const;
    QVariant value(const QString& field) const;  // invalid QVariant when no current row / no field
    QVariant value(int column) const;
    QVariant operator[](const QString& field) const { return value(field); }
    // Query type: a value of any row (0-based) without moving, and moving to a row; for grids.
    QVariant valueAt(int row, int column) const;
    bool moveTo(int row);

    // Changing rows: addNew() or edit(), setValue() for each field, then update(). After adding, the row
    // that was current stays current (a query record set shows the new row at its end). After remove()
    // there is no current row until the next move, which continues from the deleted row's place.
    // Rows of a query are changeable when its columns come from one table (found again by rowid);
    // otherwise edit/update/remove return false with lastError(). update() and remove() change the row
    // that was read and no other: when it is gone (even if a new row has taken its rowid) they write
    // nothing and fail with "il record non esiste più", and a table record set then stands on no row.
    // The connection's log of rowids given out again follows every way a transaction ends uncommitted
    // (ROLLBACK however written, ROLLBACK TO a savepoint begun through this layer, a Transaction left
    // uncommitted, a failed commit rolled back), also with nothing in it; a ROLLBACK TO whose savepoint it
    // cannot tell (see below) it takes as undoing an unknown part of the transaction. Where it cannot tell
    // (another program may have written the file, a statement moved rows to other rowids, the log is too
    // old), the row is changed only while it still holds the values read. When it holds others, only a unique key
    // among the columns read (the columns of one of the table's unique indexes, all read, none of them
    // Null when read) tells that it is still the row read: when it holds that key, it was changed since:
    // nothing is written, the error says "il record è stato modificato da un altro programma dopo essere
    // stato letto" (or "...modificato dopo essere stato letto" when no other program wrote the file), and
    // the record set shows the row as it is now, to be changed again. Without such a key it is a row gone.
    //
    // What the log follows, and what it does not:
    // - Writes through another driver on the same connection (a QSqlQuery, the engine's handle) are seen
    //   as this layer's own: the engine reports every row added, every commit and every rollback. A
    //   rollback to a savepoint it reports to no one: once another driver has prepared one, a row read or
    //   added inside a transaction on that connection is changed only while it holds the values read.
    // - Savepoints are followed by what the engine does, not by their names: the engine rolls back to (or
    //   releases) the innermost savepoint of the name given, whoever began it. Once another driver on the
    //   connection has prepared a SAVEPOINT, RELEASE or ROLLBACK TO (under any name: a savepoint it begins
    //   may bear the name of one begun here, and one it releases or rolls back to takes those begun inside
    //   it along), this layer no longer knows which savepoint its own ROLLBACK TO reaches: a row read or
    //   added in that transaction before it is then changed only while it holds the values read. The
    //   names of a Transaction's savepoints ("sorvel_tx_" and a number) are for this layer alone.
    // - Rows a trigger changes are seen; a column generated from others is read again with them; a write
    //   a trigger ignores (RAISE(IGNORE)) is taken as made, as the engine takes it: the row is shown as the
    //   table holds it, an addition it ignored adds no row to a selection, and after a removal it ignored
    //   the record set still stands on the row (a selection keeps it).
    // - The log is kept by table name: a table of the same name in an attached or temporary database
    //   shares it. A row added there may make a record set take its own row at that rowid for one gone
    //   (refused with "il record non esiste più"), never another row for its own.
    // - Statements prepared on a connection before this layer first used it (one opened elsewhere) are
    //   not known to it, nor are rollbacks to savepoints they run.
    // - A large selection holds no values of its rows, only shows them as the table holds them when read
    //   again: where the log cannot tell that the row at a rowid is the row read, the row is taken as gone.
    //   A row another program deleted, whose rowid a row it added took, is told by the values the selection
    //   holds for it then; once its rows were read again (after this connection changed the table) those are
    //   the new row's, which it then takes for its own.
    void addNew();
    bool edit();  // false with no current row
    void setValue(const QString& field, const QVariant& v);
    bool update();  // writes the pending add or edit; false on error (lastError())
    void cancelUpdate();
    bool remove();  // deletes the current row

    // Reads the rows again (query type: runs the SELECT again; position moves to the first row).
    bool requery();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
