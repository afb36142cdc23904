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


namespace grid {

Figures::Figures(std::initializer_list<std::pair<const char*, conv::Figure>> byName) {
    for (const auto& [name, figure] : byName)
        byName_.insert(QString::fromLatin1(name).toLower(), figure);
}

conv::Figure Figures::of(const QString& columnName) const {
    return byName_.value(columnName.trimmed().toLower(), conv::Figure::Plain);
}

bool Figures::rightAligned(conv::Figure f) {
    return f == conv::Figure::Money || f == conv::Figure::Price || f == conv::Figure::Quantity;
}

namespace {

QVariant alignment(conv::Figure f) {
    return Figures::rightAligned(f) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
}

}  // namespace

void SqlModel::setFigures(Figures figures) {
    figures_ = std::move(figures);
    queryChange();
    if (columnCount() > 0 && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void SqlModel::queryChange() {
    columns_.clear();
    const QSqlRecord r = record();
    for (int c = 0; c < r.count(); ++c)
        columns_.append(figures_.of(r.fieldName(c)));
}

QVariant SqlModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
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
    error_ = rs_.isOpen() ? QString() : rs_.lastError();
    if (!rs_.isOpen())
        rs_ = Recordset();
    endResetModel();
    return error_.isEmpty();
}

bool QueryModel::setQuery(QSqlDatabase db, const QString& campi, const Filter& filtro, const QString& ordina) {
    return setQuery(db, campi + filtro.text + ordina, filtro.values);
}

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
    if (!rs_.moveTo(index.row()) || !rs_.edit()) {
        error_ = rs_.lastError();
        return false;
    }
    rs_.setValue(rs_.fieldNames().value(index.column()), value);
    if (!rs_.update()) {
        error_ = rs_.lastError();
        return false;
    }
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    return database::setModelQuery(model, db, sql, params, error);
}

bool setBoundQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& campi, const Filter& filtro,
                   const QString& ordina, QString* error) {
    return setBoundQuery(model, db, campi + filtro.text + ordina, filtro.values, error);
}

int twips(int t) {
    // A digit of the old 8-point system font was 6 pixels wide; 15 twips make a pixel at 96 dots an inch.
    const double digit = QFontMetricsF(QGuiApplication::font()).horizontalAdvance(QLatin1Char('0'));
    const double scale = digit > 6.0 ? digit / 6.0 : 1.0;
    return qRound(t / 15.0 * scale);
}

void paintYellow(QWidget* w) {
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
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    }
};

}  // namespace

void showColumns(QTableView* view, QWidget* window, int lastColumn) {
    if (!view || !window)
        return;
    if (window->layout())
        window->layout()->activate();
    const QHeaderView* header = view->horizontalHeader();
    const int last = lastColumn < 0 ? header->count() - 1 : std::min(lastColumn, header->count() - 1);
    int columns = 0;
    for (int c = 0; c <= last; ++c)
        if (!header->isSectionHidden(c))
            columns += header->sectionSize(c);
    // Before the window is first shown nothing in it is visible yet: hidden is what counts.
    const QHeaderView* rows = view->verticalHeader();
    const int vertical = rows->isHidden() ? 0 : std::max(rows->width(), rows->minimumWidth());
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    const int needed = columns + vertical + scrollBar + 2 * view->frameWidth();
    const int shortfall = needed - view->width();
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
        width = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text + 4, fm.height()), combo).width();
    }
    box->setMinimumWidth(width);
}

void blankRowHeader(QTableView* view) {
    auto* h = new BlankRowHeader(Qt::Vertical, view);
    h->setSectionsClickable(true);
    h->setHighlightSections(true);
    view->setVerticalHeader(h);
}

}  // namespace grid
