/*
 * Shows one supplier's rows of the EanConvModel table in an editable grid and writes edits back
 * row by row. Form_Load checks the first supplier and loads it, and each supplier option reloads
 * the model for its number. A row is submitted when the grid's current row moves away from it and
 * again on unload, and any refusal from the model appears as a critical dialog. The window filters
 * keys from both the grid and every editor the grid opens, so Delete removes the selected rows
 * wherever the focus is.
 */
#include "settings/forms/ali01.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "settings/eanconv.h"
#include "platform/forms/grid.h"

#include <QDate>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(ali01);

namespace {

// The grid opens an editor on the current cell as soon as a row is picked; the window watches the
// editors' keys too, so Delete on selected rows deletes them instead of emptying the cell being edited.
class WatchedEditors : public QStyledItemDelegate {
public:
    // The watcher is the window whose eventFilter handles Delete; the delegate is owned by the
    // grid it serves.
    WatchedEditors(QObject* watcher, QObject* parent) : QStyledItemDelegate(parent), watcher_(watcher) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Each new editor gets the filter because, with every edit trigger on, an editor is
        // usually open and would take the Delete key before the grid sees it.
        if (editor)
            editor->installEventFilter(watcher_);
        return editor;
    }

private:
    QObject* watcher_;
};

}  // namespace

ali01::ali01() {
    setWindowTitle(QStringLiteral("Tabella fattori moltiplicatori/divisori"));
    auto* outer = new QVBoxLayout(this);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setMinimumHeight(20);
    Label2->setAutoFillBackground(true);
    Label2->setStyleSheet(QStringLiteral("background-color: pink;"));
    outer->addWidget(Label2);

    auto* frame = new QGroupBox(QStringLiteral("Selezione Fornitore"), this);
    auto* fl = new QHBoxLayout(frame);
    const auto option = [&](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, frame);
        r->setObjectName(QString::fromLatin1(name));
        fl->addWidget(r);
        return r;
    };
    fo1 = option("fo1", QStringLiteral("Fornitore 1"));
    fo2 = option("fo2", QStringLiteral("Fornitore 2"));
    f03 = option("f03", QStringLiteral("Fornitore 3"));
    Label9 = new QLabel(QStringLiteral("Azione: M=moltiplica,D=Divide"), frame);
    Label9->setObjectName(QStringLiteral("Label9"));
    fl->addWidget(Label9);
    outer->addWidget(frame);
    // Each option passes its supplier number, 1 to 3, which loadList hands to the model.
    connect(fo1, &QRadioButton::clicked, this, [this] { fo_Click(1); });
    connect(fo2, &QRadioButton::clicked, this, [this] { fo_Click(2); });
    connect(f03, &QRadioButton::clicked, this, [this] { fo_Click(3); });

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setStyleSheet(QStringLiteral("QTableView { color: blue; }"));
    // With every edit trigger on, choosing a cell starts editing at once; this is why editors need
    // the watcher as well.
    DBGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Data1 = new EanConvModel(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    DBGrid1->setModel(Data1);
    // This catches Delete while no editor is open.
    DBGrid1->installEventFilter(this);
    DBGrid1->setItemDelegate(new WatchedEditors(this, DBGrid1));
    outer->addWidget(DBGrid1, 1);
    // A row is written when the user leaves it.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex& previous) {
                // The first current index has no valid previous index, so there is no row to
                // submit yet.
                if (previous.isValid())
                    Data1->submitRow(previous.row());
            });
    connect(Data1, &EanConvModel::refused, this, [](const QString& message) { dialogs::critical(message); });

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Uscita"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("Uscita programma"));
    Command2 = new QPushButton(QStringLiteral("Uscita"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setToolTip(QStringLiteral("Uscita programma"));
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);
    // Both buttons only unload the window by its registered name; the pending row is written by
    // Form_Unload.
    connect(Command1, &QPushButton::clicked, this, [] { forms::unload(QStringLiteral("ali01")); });
    connect(Command2, &QPushButton::clicked, this, [] { forms::unload(QStringLiteral("ali01")); });
    resize(640, 480);
}

void ali01::Form_Load() {
    // setChecked does not emit clicked, so the list is loaded here directly, with allFields false,
    // unlike a click on an option.
    fo1->setChecked(true);
    loadList(1, false);
}

void ali01::Form_Unload() {
    // Leaving the window leaves the row being edited: it is written like any other.
    Data1->submit();
}

void ali01::fo_Click(int supplier) { loadList(supplier, true); }

void ali01::loadList(int supplier, bool allFields) {
    Label2->clear();
    // The order year is set to the current year on every load.
    M().anno_ord = QDate::currentDate().year();
    // A failed load still goes on to vedo, which lays out whatever the model holds.
    if (!Data1->load(database::open(M().percorso_dati), supplier, allFields))
        dialogs::critical(QStringLiteral("Impossibile leggere la tabella dei fattori: %1").arg(Data1->lastError()));
    vedo();
}

void ali01::vedo() {
    // The first cell becomes current only when there are two rows or more; with a single row no
    // current index is set.
    if (Data1->rowCount() > 1)
        DBGrid1->setCurrentIndex(Data1->index(0, 0));
    // Widths are in twips, converted by grid::twips; the loop stops at the model's column count,
    // so a model with fewer than five columns only uses the first widths.
    const int widths[] = {700, 2200, 1000, 600, 600};
    for (int c = 0; c < 5 && c < Data1->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, grid::twips(widths[c]));
}

void ali01::deleteSelectedRows() {
    QList<int> rows;
    for (const QModelIndex& i : DBGrid1->selectionModel()->selectedRows())
        rows << i.row();
    // Rows are removed from the highest down so earlier removals do not shift rows still to go:
    // for rows 2 and 5, removing 2 first would move row 5 to 4.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        Data1->removeRows(r, 1);
}

bool ali01::eventFilter(QObject* watched, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(watched);
    // An open editor is a child of the grid's viewport, not of the grid itself.
    const bool inGrid = watched == DBGrid1 || (editor && editor->parentWidget() == DBGrid1->viewport());
    // Delete is taken over only while whole rows are selected; otherwise it reaches the grid or
    // editor as usual.
    if (inGrid && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        !DBGrid1->selectionModel()->selectedRows().isEmpty()) {
        // The open editor goes without writing what it holds: the row is deleted, not its cell emptied.
        if (watched != DBGrid1)
            emit DBGrid1->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        deleteSelectedRows();
        // Consuming the event keeps the grid and the editor from handling the same key.
        return true;
    }
    return forms::Form::eventFilter(watched, event);
}
