#pragma once
// What the program's grids share: a query model that reads only the rows it shows, a model of counted
// rows read in blocks as they are shown, filters that carry their bound values with their text, the
// bound query for Qt's own query model, and the small layout helpers of the old screens.
#include "platform/convert.h"
#include "platform/database.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <vector>

class QTableView;

namespace grid {

// A WHERE (or any) piece of a grid's query with its '?' placeholders and the values bound to them,
// in order. Pieces add up: text after text, values after values.
struct Filter {
    QString text;
    QVariantList values;

    Filter() = default;
    Filter(const QString& t, const QVariantList& v = {}) : text(t), values(v) {}
    Filter operator+(const Filter& o) const { return Filter(text + o.text, values + o.values); }
    Filter& operator+=(const Filter& o) {
        text += o.text;
        values += o.values;
        return *this;
    }
};

// How a grid writes the values of its columns, by column name (the query's name or alias, case-blind):
// money, prices, quantities and dates as conv::display writes them, every other column Plain. Every grid
// hands its cells to the view as text made here, never as raw numbers, which the view would cut to six
// significant digits.
class Figures {
public:
    Figures() = default;
    Figures(std::initializer_list<std::pair<const char*, conv::Figure>> byName);
    conv::Figure of(const QString& columnName) const;
    QString text(const QString& columnName, const QVariant& value) const { return conv::display(value, of(columnName)); }
    // Numbers of a figure stand right-aligned in their column.
    static bool rightAligned(conv::Figure f);

private:
    QHash<QString, conv::Figure> byName_;
};

// Qt's query model (rows fetched as the view scrolls) showing its cells through Figures.
class SqlModel : public QSqlQueryModel {
    Q_OBJECT
public:
    explicit SqlModel(QObject* parent = nullptr) : QSqlQueryModel(parent) {}
    explicit SqlModel(Figures figures, QObject* parent = nullptr) : QSqlQueryModel(parent), figures_(std::move(figures)) {}
    void setFigures(Figures figures);

    // Display and edit roles give the text the user reads; the stored value is raw().
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant raw(const QModelIndex& index) const { return QSqlQueryModel::data(index, Qt::DisplayRole); }

protected:
    void queryChange() override;

private:
    Figures figures_;
    QList<conv::Figure> columns_;
};

// A grid's rows from a SELECT with bound values. The rows of a selection over one table are read
// from the table a page at a time as the view asks for them (a grid over 100,000 articles keeps only
// their row ids); other selections are read at once. Headers are the column names (or aliases); cells
// show as Figures writes them, while the edit role and value() give the stored values. With
// setEditable, a value typed into a cell of a table column is written to that row of the table.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);

    // False with lastError() (Italian) when the query cannot run; the model is then empty.
    bool setQuery(QSqlDatabase db, const QString& sql, const QVariantList& values = {});
    bool setQuery(QSqlDatabase db, const QString& campi, const Filter& filtro, const QString& ordina);
    // Runs the same query again (after the rows changed).
    bool refresh();
    void clear();
    QString lastError() const { return error_; }
    QString query() const { return sql_; }

    void setEditable(bool on) { editable_ = on; }
    void setFigures(Figures figures);

    QStringList fieldNames() const { return rs_.fieldNames(); }
    int fieldIndex(const QString& name) const;
    QVariant value(int row, int column) const { return rs_.valueAt(row, column); }
    QVariant value(int row, const QString& field) const { return value(row, fieldIndex(field)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    Recordset rs_;
    QSqlDatabase db_;
    QString sql_;
    QVariantList values_;
    QString error_;
    bool editable_ = false;
    Figures figures_;
};

// A grid over rows that are counted from the start and read a block at a time as the view shows them:
// the scroll bar, Ctrl+End and Page Down reach any row at once, while only the few blocks shown last are
// held, however many rows there are. A cell gives its text as its column's figure writes it (made when
// first shown) and its value as read (Qt::UserRole).
class BlockModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Reads `count` rows from row `first` (0-based) into `rows`, each its values in column order; a row
    // that is no longer there may come as no values. False with the error (Italian).
    using Reader = std::function<bool(int first, int count, QList<QVariantList>* rows, QString* error)>;
    static constexpr int kBlockRows = 32;
    static constexpr int kBlocksHeld = 8;

    explicit BlockModel(QObject* parent = nullptr);

    // The columns, named, with how each shows its values. The same names keep their columns, so a
    // view keeps their widths.
    void setColumns(const QStringList& names, const QList<conv::Figure>& figures);
    bool hasColumns() const { return !names_.isEmpty(); }
    // `count` rows, read by `read` as they are shown; nothing read before is held.
    void setRows(int count, Reader read);
    // No rows and no columns.
    void clear();
    // Row `row` is read again at once; with -1 every row is, when next shown (they changed).
    void reload(int row = -1);

    QVariant value(int row, int col) const;
    QString text(int row, int col) const;
    // Shows `text` in a cell until its row is read again.
    void setText(int row, int col, const QString& text);
    // The rows held in memory.
    int heldRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The rows are gone from the source too: the reader already reads the rows after them at their
    // new numbers.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

signals:
    // A block could not be read and its rows show empty; told after the view has painted.
    void readFailed(const QString& error);

private:
    struct Block {
        int first = 0;
        QList<QVariantList> values;
        std::vector<QString> texts;  // row by row, column by column; made when first asked for
        std::vector<bool> made;
        quint64 used = 0;
    };
    // The block holding `row`, read when it is not held; nullptr outside the rows.
    Block* blockOf(int row) const;

    QStringList names_;
    QList<conv::Figure> figures_;
    int count_ = 0;
    Reader read_;
    mutable std::vector<Block> blocks_;
    mutable quint64 clock_ = 0;
};

// Runs the SELECT with bound values into one of Qt's query models; the model fetches its rows as the
// view shows them. False with the error (Italian) on failure, the model then empty.
bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params,
                   QString* error = nullptr);
bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& campi, const Filter& filtro,
                   const QString& ordina, QString* error = nullptr);

// Old screen measures in twips, as pixels. The old screens were measured against a small 8-point system
// font; where the font in use is wider, the measure grows with it, so a column keeps room for the same
// text (a whole EAN code in its column).
int twips(int t);

// The narrow fixed first column of the old grids, drawn blank: a row number would not fit in it.
void blankRowHeader(QTableView* view);

// The window grows (it never shrinks) until its grid shows every column from the first to lastColumn
// (every column when -1) without scrolling across. Run once the columns have their widths.
void showColumns(QTableView* view, QWidget* window, int lastColumn = -1);

// A line edit or combo box wide enough to show a field of `chars` characters whole in its font:
// capitals for the upper-case texts of the price list, ordinary text otherwise.
void fitField(QWidget* box, int chars, bool capitals = false);

// The box in use is yellow; the others get the window colour back.
void paintYellow(QWidget* w);
void paintPlain(QWidget* w);

}  // namespace grid
