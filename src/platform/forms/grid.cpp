/*
 * Table models and sizing helpers for the program's grids. SqlModel and QueryModel show query
 * results with each column formatted by the Figure its name has in a Figures table, right-aligned
 * for money, prices and quantities. QueryModel reads through a Recordset and can write an edit
 * back one cell at a time. BlockModel serves a large row count from a reader callback: it fetches
 * rows in blocks of kBlockRows, holds at most kBlocksHeld blocks, drops the least recently used
 * one first, and formats each cell's text only on first request. The free functions convert twips
 * to pixels, colour fields, widen windows and fields to their contents, and give a view a row
 * header without numbers.
 */
#include "platform/forms/grid.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSqlRecord>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>


namespace grid {

// Names are stored lower-cased so lookups in of() are case-blind; a name given twice keeps its
// last figure.
Figures::Figures(std::initializer_list<std::pair<const char*, conv::Figure>> byName) {
    for (const auto& [name, figure] : byName)
        byName_.insert(QString::fromLatin1(name).toLower(), figure);
}

conv::Figure Figures::of(const QString& columnName) const {
    // Blanks around the column name are ignored, and an unknown name gives Plain.
    return byName_.value(columnName.trimmed().toLower(), conv::Figure::Plain);
}

bool Figures::rightAligned(conv::Figure f) {
    return f == conv::Figure::Money || f == conv::Figure::Price || f == conv::Figure::Quantity;
}

namespace {

// An empty QVariant leaves the alignment to the view's default.
QVariant alignment(conv::Figure f) {
    return Figures::rightAligned(f) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
}

}  // namespace

void SqlModel::setFigures(Figures figures) {
    figures_ = std::move(figures);
    // queryChange rebuilds the per-column figures from the current record, so new figures apply
    // without re-running the query. The dataChanged that follows repaints every cell.
    queryChange();
    if (columnCount() > 0 && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// QSqlQueryModel calls this whenever the query changes. columns_ caches one Figure per column
// position, so data() does no name lookup.
void SqlModel::queryChange() {
    columns_.clear();
    const QSqlRecord r = record();
    for (int c = 0; c < r.count(); ++c)
        columns_.append(figures_.of(r.fieldName(c)));
}

QVariant SqlModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // A column beyond the cache shows as Plain.
    const conv::Figure f = columns_.value(index.column(), conv::Figure::Plain);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return conv::display(QSqlQueryModel::data(index, Qt::DisplayRole), f);
    if (role == Qt::TextAlignmentRole)
        return alignment(f);
    return QSqlQueryModel::data(index, role);
}

QueryModel::QueryModel(QObject* parent) : QAbstractTableModel(parent) {}

bool QueryModel::setQuery(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    beginResetModel();
    db_ = db;
    sql_ = sql;
    values_ = values;
    rs_ = Recordset::query(db, sql, values);
    // The view counts the rows at once: counted here, a selection that fails part way is an error
    // rather than a shorter list.
    rs_.recordCount();
    // On failure the Recordset is replaced by an empty one, so row and column counts are 0 and
    // error_ keeps the reason.
    error_ = rs_.isOpen() ? QString() : rs_.lastError();
    if (!rs_.isOpen())
        rs_ = Recordset();
    endResetModel();
    return error_.isEmpty();
}

bool QueryModel::setQuery(QSqlDatabase db, const QString& campi, const Filter& filtro, const QString& ordina) {
    // The pieces are simply concatenated, so campi, the filter text and ordina must bring their
    // own spaces and keywords. The filter's values travel with the text in order.
    return setQuery(db, campi + filtro.text + ordina, filtro.values);
}

// Reruns the stored text with the stored values on the same database.
bool QueryModel::refresh() { return setQuery(db_, sql_, values_); }

void QueryModel::clear() {
    beginResetModel();
    rs_ = Recordset();
    sql_.clear();
    values_.clear();
    error_.clear();
    endResetModel();
}

int QueryModel::fieldIndex(const QString& name) const {
    const QStringList names = rs_.fieldNames();
    // The first column whose name matches case-blind wins, with blanks around the requested name
    // ignored; -1 when none matches.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int QueryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !rs_.isOpen())
        return 0;
    return const_cast<Recordset&>(rs_).recordCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rs_.fieldNames().size());
}

void QueryModel::setFigures(Figures figures) {
    beginResetModel();
    figures_ = std::move(figures);
    endResetModel();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const QString name = rs_.fieldNames().value(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Display text is formatted by the column's name through figures_, while EditRole hands
        // the raw value to an editor.
        return figures_.text(name, rs_.valueAt(index.row(), index.column()));
    case Qt::EditRole:
        return rs_.valueAt(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return alignment(figures_.of(name));
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QStringList names = rs_.fieldNames();
        if (section >= 0 && section < names.size())
            return names[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_ && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || !index.isValid() || role != Qt::EditRole)
        return false;
    // The Recordset is first positioned on the row and opened for editing; if either step fails,
    // error_ keeps the reason.
    if (!rs_.moveTo(index.row()) || !rs_.edit()) {
        error_ = rs_.lastError();
        return false;
    }
    rs_.setValue(rs_.fieldNames().value(index.column()), value);
    if (!rs_.update()) {
        error_ = rs_.lastError();
        return false;
    }
    // The whole row is reported changed, not just the edited cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

BlockModel::BlockModel(QObject* parent) : QAbstractTableModel(parent) { blocks_.reserve(kBlocksHeld); }

void BlockModel::setColumns(const QStringList& names, const QList<conv::Figure>& figures) {
    // With the same columns, only a change of figures needs the cached texts rebuilt, which
    // reload() does.
    if (names == names_) {
        if (figures != figures_) {
            figures_ = figures;
            reload();
        }
        return;
    }
    // Going from no columns to some announces a column insert instead of a full reset.
    if (names_.isEmpty()) {
        beginInsertColumns({}, 0, int(names.size()) - 1);
        names_ = names;
        figures_ = figures;
        blocks_.clear();
        endInsertColumns();
        return;
    }
    beginResetModel();
    names_ = names;
    figures_ = figures;
    blocks_.clear();
    endResetModel();
}

void BlockModel::setRows(int count, Reader read) {
    beginResetModel();
    // A negative count is taken as 0. Held blocks are dropped because they came from the previous
    // reader.
    count_ = std::max(0, count);
    read_ = std::move(read);
    blocks_.clear();
    endResetModel();
}

void BlockModel::clear() {
    beginResetModel();
    names_.clear();
    figures_.clear();
    count_ = 0;
    read_ = {};
    blocks_.clear();
    endResetModel();
}

// A negative row drops every block, so each row is read again when next shown.
void BlockModel::reload(int row) {
    if (row < 0) {
        blocks_.clear();
        if (count_ > 0 && !names_.isEmpty())
            emit dataChanged(index(0, 0), index(count_ - 1, int(names_.size()) - 1));
        return;
    }
    if (row >= count_)
        return;
    // Integer division rounds down to the block's first row: with a block size of 100, row 257 is
    // in the block starting at 200.
    const int first = row / kBlockRows * kBlockRows;
    const auto held = std::find_if(blocks_.begin(), blocks_.end(), [first](const Block& b) { return b.first == first; });
    if (held != blocks_.end()) {
        QList<QVariantList> one;
        QString error;
        // Only a block already held is refreshed in place, by reading the one row. A block that is
        // not held needs nothing, since it is read when shown.
        if (read_ && read_(row, 1, &one, &error) && one.size() == 1) {
            held->values[row - first] = std::move(one.first());
            const size_t from = size_t(row - first) * size_t(names_.size());
            // The row's cached texts are marked stale so text() formats them again from the new
            // values.
            std::fill(held->made.begin() + qsizetype(from), held->made.begin() + qsizetype(from + size_t(names_.size())), false);
        } else {
            // Read with its block when next shown.
            blocks_.erase(held);
        }
    }
    if (!names_.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(names_.size()) - 1));
}

BlockModel::Block* BlockModel::blockOf(int row) const {
    if (row < 0 || row >= count_ || !read_)
        return nullptr;
    const int first = row / kBlockRows * kBlockRows;
    // A hit stamps the block with the next clock value; the block with the lowest stamp is the one
    // evicted.
    for (Block& b : blocks_) {
        if (b.first == first) {
            b.used = ++clock_;
            return &b;
        }
    }
    // The last block may be short: with count_ 250 and a block size of 100, the block at 200 reads
    // 50 rows.
    const int rows = std::min(kBlockRows, count_ - first);
    Block* b = nullptr;
    if (blocks_.size() < size_t(kBlocksHeld)) {
        b = &blocks_.emplace_back();
    } else {
        // The block shown longest ago makes room.
        b = &*std::min_element(blocks_.begin(), blocks_.end(), [](const Block& x, const Block& y) { return x.used < y.used; });
        *b = Block();
    }
    b->first = first;
    b->used = ++clock_;
    QString error;
    // The reader fills b->values. A failed read leaves the block held but empty, so its rows show
    // blank without a new read on every paint.
    if (!read_(first, rows, &b->values, &error)) {
        // Its rows show empty until they are read again; the reason is told once the painting is over.
        b->values.clear();
        auto* self = const_cast<BlockModel*>(this);
        // blockOf runs inside data() while painting, so the signal goes through a queued call and
        // arrives once control is back in the event loop.
        QMetaObject::invokeMethod(self, [self, error] { emit self->readFailed(error); }, Qt::QueuedConnection);
    }
    // values is padded or cut to exactly rows entries, so row - first is a valid index even after
    // a short or failed read.
    b->values.resize(rows);
    const size_t cells = size_t(rows) * size_t(names_.size());
    b->texts.assign(cells, QString());
    // texts and made are flat arrays with one slot per cell, at the row offset times the column
    // count plus the column.
    b->made.assign(cells, false);
    return b;
}

QVariant BlockModel::value(int row, int col) const {
    if (col < 0 || col >= names_.size())
        return {};
    const Block* b = blockOf(row);
    // value(col) gives an empty QVariant when the reader returned fewer columns than names_ holds.
    return b ? b->values.at(row - b->first).value(col) : QVariant();
}

QString BlockModel::text(int row, int col) const {
    if (col < 0 || col >= names_.size())
        return {};
    Block* b = blockOf(row);
    if (!b)
        return {};
    const size_t cell = size_t(row - b->first) * size_t(names_.size()) + size_t(col);
    // Each cell is formatted once and kept until its block is evicted or its row reloaded.
    if (!b->made[cell]) {
        b->texts[cell] = conv::display(b->values.at(row - b->first).value(col), figures_.value(col, conv::Figure::Plain));
        b->made[cell] = true;
    }
    return b->texts[cell];
}

// Overrides a cell's shown text without touching its value. The override lasts until the block is
// dropped or the row reloaded.
void BlockModel::setText(int row, int col, const QString& text) {
    if (col < 0 || col >= names_.size())
        return;
    Block* b = blockOf(row);
    if (!b)
        return;
    const size_t cell = size_t(row - b->first) * size_t(names_.size()) + size_t(col);
    b->texts[cell] = text;
    b->made[cell] = true;
    emit dataChanged(index(row, col), index(row, col), {Qt::DisplayRole, Qt::EditRole});
}

// The short last block counts only its real rows.
int BlockModel::heldRows() const {
    int rows = 0;
    for (const Block& b : blocks_)
        rows += int(b.values.size());
    return rows;
}

int BlockModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int BlockModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(names_.size()); }

QVariant BlockModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row(), index.column());
    // UserRole gives the raw value, while display and edit roles both get the cached text.
    case Qt::UserRole:
        return value(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return alignment(figures_.value(index.column(), conv::Figure::Plain));
    default:
        return {};
    }
}

QVariant BlockModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return names_.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool BlockModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > count_)
        return false;
    beginRemoveRows({}, row, row + count - 1);
    count_ -= count;
    // The blocks from the first row removed on hold other rows now.
    const int first = row / kBlockRows * kBlockRows;
    // For example, removing row 257 with a block size of 100 keeps the block at 100 and drops
    // those at 200 and later.
    std::erase_if(blocks_, [first](const Block& b) { return b.first >= first; });
    endRemoveRows();
    return true;
}

bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    return database::setModelQuery(model, db, sql, params, error);
}

bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& campi, const Filter& filtro,
                   const QString& ordina, QString* error) {
    // The same concatenation as QueryModel::setQuery applies, so each part must carry its own
    // spaces.
    return setBoundQuery(model, db, campi + filtro.text + ordina, filtro.values, error);
}

int twips(int t) {
    // A digit of the old 8-point system font was 6 pixels wide; 15 twips make a pixel at 96 dots an inch.
    const double digit = QFontMetricsF(QGuiApplication::font()).horizontalAdvance(QLatin1Char('0'));
    // The scale never drops below 1. With a '0' 7.5 pixels wide, the scale is 1.25, and 1440 twips
    // give 1440 / 15 * 1.25 = 120 pixels.
    const double scale = digit > 6.0 ? digit / 6.0 : 1.0;
    return qRound(t / 15.0 * scale);
}

void paintYellow(QWidget* w) {
    // The style sheet replaces any the widget had; paintPlain clears it again.
    if (w)
        w->setStyleSheet(QStringLiteral("background-color: yellow;"));
}

void paintPlain(QWidget* w) {
    if (w)
        w->setStyleSheet(QString());
}

namespace {

// Draws each row's section without its number.
class BlankRowHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        // No text is set on the option, so only the section's background and frame are drawn.
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    }
    // Every section is as blank as the others: its size is measured once, with no row number written
    // out and measured for each row (for a grid of many rows, most of what showing it would cost).
    QSize sectionSizeFromContents(int) const override {
        // The size is cached in a mutable member because Qt calls this from const code; an invalid
        // size means it has not been measured yet.
        if (!blank_.isValid()) {
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            blank_ = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(0, fontMetrics().height()), this);
        }
        return blank_;
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            blank_ = QSize();
        QHeaderView::changeEvent(e);
    }

private:
    mutable QSize blank_;
};

}  // namespace

void showColumns(QTableView* view, QWidget* window, int lastColumn) {
    if (!view || !window)
        return;
    if (window->layout())
        window->layout()->activate();
    const QHeaderView* header = view->horizontalHeader();
    // A negative lastColumn means all columns, and a larger value is clamped to the last column.
    const int last = lastColumn < 0 ? header->count() - 1 : std::min(lastColumn, header->count() - 1);
    int columns = 0;
    for (int c = 0; c <= last; ++c)
        if (!header->isSectionHidden(c))
            columns += header->sectionSize(c);
    // Before the window is first shown nothing in it is visible yet: hidden is what counts.
    const QHeaderView* rows = view->verticalHeader();
    // The minimum width counts when the header has not been laid out to its width yet.
    const int vertical = rows->isHidden() ? 0 : std::max(rows->width(), rows->minimumWidth());
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    // Room for a vertical scroll bar is always counted, whether one shows or not, plus the frame
    // on both sides.
    const int needed = columns + vertical + scrollBar + 2 * view->frameWidth();
    const int shortfall = needed - view->width();
    // The window only ever grows. For example, columns of 600, a header of 30, a scroll bar of 16
    // and a frame of 1 need 648, so a 600-pixel view widens the window by 48.
    if (shortfall > 0)
        window->resize(window->width() + shortfall, window->height());
}

void fitField(QWidget* box, int chars, bool capitals) {
    if (!box || chars <= 0)
        return;
    const QFontMetrics fm(box->font());
    // A typical letter of its kind, taken for every character: the field's longest realistic text fits.
    const int text = fm.horizontalAdvance(QString(chars, QLatin1Char(capitals ? 'N' : 'n')));
    int width = text;
    if (auto* edit = qobject_cast<QLineEdit*>(box)) {
        // What a line edit adds around its text: its size hint is 17 "x" and those margins.
        width += edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) + 2;
    } else if (auto* combo = qobject_cast<QComboBox*>(box)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        // For a combo box, the style's size for the text plus 4 pixels replaces the width instead
        // of adding to it, which covers its frame and arrow.
        width = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text + 4, fm.height()), combo).width();
    }
    // Only a minimum width is set, so a layout may still make the field wider.
    box->setMinimumWidth(width);
}

void blankRowHeader(QTableView* view) {
    auto* h = new BlankRowHeader(Qt::Vertical, view);
    // The header is clickable and highlights sections like a default row header, though no numbers
    // are drawn in it.
    h->setSectionsClickable(true);
    h->setHighlightSections(true);
    view->setVerticalHeader(h);
}

}  // namespace grid
