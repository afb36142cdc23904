/*
 * Runs the price-list lookup window. Each group-tree click or search box builds an orders::doppio
 * query, and run() does the rest: it keeps the query as current_, copies its parts into M()'s sql
 * fields, loads it into a DoppioModel and lays out the grid columns. Packages typed in the Colli
 * column are stored at once through DoppioModel::setData and shown on every row of the same
 * article. Conferma Ordine reruns the confirmation query and counts its rows by fetching them all.
 * creo_ord then writes the picked lines into the order keyed by M()'s anno_ord and numero_ord,
 * unloads the window and calls vedo and caltot on the ord02 editor.
 */
#include "orders/forms/art09.h"

#include "orders/forms/articlegrid.h"

#include "app/modulo1.h"
#include "orders/forms/ord02.h"
#include "orders/picker.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

SORVEL_REGISTER_FORM(art09);

namespace {

// Each call asks database::open for the connection at percorso_dati; no handle is kept in this
// file.
QSqlDatabase db() { return database::open(M().percorso_dati); }

using orders::kLightYellow;
using orders::kPink;
using orders::kYellow;

const QString kNoCounter = QStringLiteral(
    "ATTENZIONE !!! i dati dell'ordine non possono essere registrati perchè manca l'attivazione del "
    "numeratore.Cliccare su Tabelle/Numeratori/Crea Numeratori/OK .Il programma deve dare il seguente messaggio: I "
    "NUMERATORI PER IL NUOVO ANNO SONO STATI CREATI");

}  // namespace

// The grid over the view: the Colli column takes the packages typed, stored in the article at once.
class DoppioModel : public orders::ArticleGridModel {
public:
    // Built with default GridMarks, so every mark column is -1 and ArticleGridModel::data adds no
    // bold, red, blue or yellow marks to this grid.
    explicit DoppioModel(QObject* parent) : orders::ArticleGridModel({}, parent) {}

    // Adds the editable flag to column 0 (Colli) only, on top of the base flags.
    Qt::ItemFlags flags(const QModelIndex& idx) const override {
        Qt::ItemFlags f = orders::ArticleGridModel::flags(idx);
        if (idx.column() == 0)
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& idx, const QVariant& value, int role) override {
        if (!idx.isValid() || idx.column() != 0 || role != Qt::EditRole)
            return false;
        // The article code is read as shown text from column 1 of the same row; conv::val then
        // wholePart64 keeps only the whole part.
        const qint64 codart = conv::wholePart64(conv::val(data(index(idx.row(), 1), Qt::DisplayRole).toString()));
        QString err;
        // storeColli writes the quantity before the grid changes. When it fails with an empty err,
        // the generic invalid-quantity text is shown with the trimmed input.
        if (!orders::doppio::storeColli(db(), codart, value.toString(), &err)) {
            // A text that is no quantity is said; the cell keeps what the row holds.
            dialogs::critical(err.isEmpty() ? orders::picker::kQuantitaNonValida.arg(value.toString().trimmed()) : err);
            return false;
        }
        // Every row of the same article shows what was typed.
        for (int r = 0; r < rowCount(); ++r)
            if (conv::wholePart64(conv::val(data(index(r, 1), Qt::DisplayRole).toString())) == codart)
                setTyped(r, 0, value.toString());
        // Only the model's typed overlay changes, never the SQL rows; the text stays until
        // clearTyped runs on the next query.
        return true;
    }
};

// Builds the widgets in code: the tree on the left at a fixed width of 3500 twips, the labelled
// boxes and two buttons above the grid on the right, and the grid taking the stretch.
art09::art09() {
    setWindowTitle(QStringLiteral("Consultazione Listino"));
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setStyleSheet(kLightYellow);
        return e;
    };
    codw = box("codw");
    gruw = box("gruw");
    ricw = box("ricw");
    forw = box("forw");
    deslisw = box("deslisw");
    Deslisw2 = box("Deslisw2");
    // Only the four search boxes get the event filter, so the SearchBoxes click and focus
    // colouring applies to them and not to deslisw or Deslisw2, which show the chosen group and
    // subgroup.
    for (QLineEdit* e : {codw, gruw, ricw, forw})
        e->installEventFilter(this);

    auto* outer = new QHBoxLayout(this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFixedWidth(grid::twips(3500));
    outer->addWidget(TreeView1);
    auto* right = new QVBoxLayout;
    auto* boxes = new QGridLayout;
    const auto labelled = [&](int r, int c, const QString& text, QWidget* w) {
        boxes->addWidget(new QLabel(text, this), r, c);
        boxes->addWidget(w, r + 1, c);
    };
    labelled(0, 0, QStringLiteral("  Gruppo"), deslisw);
    labelled(0, 1, QStringLiteral("  SottoGruppo"), Deslisw2);
    labelled(2, 0, QStringLiteral("Per Codice"), codw);
    labelled(2, 1, QStringLiteral("Ricerca X Ean"), gruw);
    labelled(2, 2, QStringLiteral("Ricerca alfabetica"), ricw);
    labelled(2, 3, QStringLiteral("Ricerca per Fornitore"), forw);
    Command2 = new QPushButton(QStringLiteral("Conferma Ordine"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Cmdesc = new QPushButton(QStringLiteral("Uscita"), this);
    Cmdesc->setObjectName(QStringLiteral("Cmdesc"));
    boxes->addWidget(Command2, 0, 4);
    boxes->addWidget(Cmdesc, 1, 4);
    right->addLayout(boxes);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Any trigger may start editing; DoppioModel::flags leaves only Colli editable.
    DBGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    DBGrid1->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(128, 255, 255); }"));
    model_ = new DoppioModel(this);
    DBGrid1->setModel(model_);
    right->addWidget(DBGrid1, 1);
    outer->addLayout(right, 1);

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { TreeView1_NodeClick(n); });
    connect(codw, &QLineEdit::returnPressed, this, &art09::codw_KeyPress);
    connect(gruw, &QLineEdit::returnPressed, this, &art09::gruw_KeyPress);
    connect(ricw, &QLineEdit::returnPressed, this, &art09::ricw_KeyPress);
    connect(forw, &QLineEdit::returnPressed, this, &art09::forw_KeyPress);
    // Any text change turns its box yellow. TreeView1_NodeClick and SearchBoxes block signals
    // while clearing, so their own colours are not overwritten.
    for (QLineEdit* e : {codw, gruw, ricw, forw})
        connect(e, &QLineEdit::textChanged, this, [e] { e->setStyleSheet(kYellow); });
    // Rows reach DBGrid1_MouseDown 1-based. A cell press passes false and a row-header press
    // passes true; only a header press can open art03.
    connect(DBGrid1, &QTableView::pressed, this, [this](const QModelIndex& i) { DBGrid1_MouseDown(i.row() + 1, false); });
    connect(DBGrid1->verticalHeader(), &QHeaderView::sectionPressed, this, [this](int r) { DBGrid1_MouseDown(r + 1, true); });
    connect(Command2, &QPushButton::clicked, this, &art09::Command2_Click);
    connect(Cmdesc, &QPushButton::clicked, this, &art09::Cmdesc_Click);
    resize(1150, 650);
}

void art09::Form_Load() {
    auto& m = M();
    QSqlDatabase d = db();
    QString name, note;
    {
        // Reads the list's name and note by cod_listino. With no matching row, both stay empty and
        // the title is still built.
        QSqlQuery q = database::select(d, QStringLiteral("SELECT dsclistino, note FROM listini WHERE codlis = ?"), {m.cod_listino.str()});
        if (q.next()) {
            name = q.value(0).toString();
            note = q.value(1).toString();
        }
    }
    QFont big = deslisw->font();
    big.setPointSize(16);
    deslisw->setFont(big);
    Deslisw2->setFont(big);
    vedo();
    m.articolo_ean = 0;
    m.sql_tabelle = QStringLiteral("doppio");
    const QString tipges = m.tipo_gestione.str();
    run(orders::doppio::opening(tipges));
    // Only "M" and "D" recolour the grid and add a suffix; any other tipo_gestione keeps the
    // constructor's colour and an empty suffix.
    QString suffix;
    if (tipges == QStringLiteral("M")) {
        suffix = name + QStringLiteral(" Magazzino ");
        DBGrid1->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(0, 255, 249); }"));
    } else if (tipges == QStringLiteral("D")) {
        suffix = name + QStringLiteral(" Delivery ");
        DBGrid1->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(214, 255, 179); }"));
    }
    // E.g. name "Base" with tipges "M" gives "Consultazione Listino aggiornato al " + note + "
    // Base Magazzino ".
    setWindowTitle(QStringLiteral("Consultazione Listino aggiornato al ") + note + QStringLiteral(" ") + suffix);
}

// Unloading this window also unloads the aggean form.
void art09::Form_Unload() { forms::unload(QStringLiteral("aggean")); }

// Every search goes through here. The query becomes current_, so later searches reuse its campi.
// Typed quantities are dropped before reloading because their row numbers belong to the old
// result.
void art09::run(const orders::doppio::Query& q) {
    auto& m = M();
    current_ = q;
    m.sql_campi_art = q.campi;
    m.sql_filtro_art = q.filtro;
    m.sql_ordina_art = q.ordina;
    model_->clearTyped();
    // On failure runGridQuery has already shown the reason, and the column layout is left as it
    // was.
    if (!orders::runGridQuery(model_, db(), q.sql(), q.params))
        return;
    vedo_articoli(q.layout);
}

void art09::vedo() {
    M().articolo_ean = 0;
    M().sql_tabelle = QStringLiteral("doppio");
    orders::fillGroupTree(TreeView1, orders::picker::groupTree(db(), M().tipo_gestione.str(), true));
}

void art09::vedo_articoli(int layout) {
    // Splits the grid's share into 18 units: (width × 15 − tree width × 15 − 200), rounded
    // half-even, then divided by 18. E.g. a width of 1150 and a tree of 250 give 13300 / 18 ≈
    // 738.9, so a weight of 2 becomes grid::twips(1478).
    const double u = double(conv::roundHalfEven(double(width() * 15 - TreeView1->width() * 15 - 200))) / 18.0;
    const auto set = [this, u](int c, double units) {
        // Columns past the model's count are skipped, so a layout may name more columns than the
        // query returns; a weight of 0 or less hides the column.
        if (c >= model_->columnCount())
            return;
        DBGrid1->setColumnHidden(c, units <= 0);
        if (units > 0)
            DBGrid1->setColumnWidth(c, grid::twips(int(std::lround(units * u))));
    };
    // Layout 2 uses ten weights. Layouts 1 and 3 share eleven, and layout 3 also hides columns 2
    // and 3 and shows column 10 with weight 1.
    if (layout == 2) {
        const double w[] = {1, 1, 2, 5, 1, 1.4, 1.3, 1, 2.5, 1.3};
        for (int c = 0; c < 10; ++c)
            set(c, w[c]);
    } else {
        const double w[] = {1, 1, 3, 3, 2, 4, 0.5, 0.5, 1, 0, 0};
        for (int c = 0; c < 11; ++c)
            set(c, w[c]);
        if (layout == 3) {
            set(2, 0);
            set(3, 0);
            set(10, 1);
        }
    }
    // Only the quantity column takes typing (the model locks the others).
    DBGrid1->setVisible(true);
}

void art09::chiaro() { orders::SearchBoxes{ricw, gruw, forw, codw}.chiaro(); }

// Each event of a watched box is first handed to SearchBoxes for colouring and then passed on to
// the base filter, whose result is returned.
bool art09::eventFilter(QObject* watched, QEvent* event) {
    if (auto* e = qobject_cast<QLineEdit*>(watched))
        orders::SearchBoxes{ricw, gruw, forw, codw}.event(e, event);
    return forms::Form::eventFilter(watched, event);
}

void art09::codw_KeyPress() { run(orders::doppio::byCode(current_.campi, codw->text(), M().tipo_gestione.str())); }

// An empty EAN box runs nothing, whereas the code box searches even when empty.
void art09::gruw_KeyPress() {
    if (gruw->text().isEmpty())
        return;
    run(orders::doppio::byEan(current_.campi, gruw->text(), M().tipo_gestione.str()));
}

void art09::ricw_KeyPress() {
    if (ricw->text().isEmpty()) {
        // The filter stays; only the order changes.
        orders::doppio::Query q = current_;
        q.ordina = QStringLiteral(" ORDER BY [desart]");
        q.layout = 1;
        run(q);
        return;
    }
    // The description search also passes on the group, subgroup and supplier texts shown in the
    // other boxes.
    run(orders::doppio::byDescription(current_.campi, ricw->text(), deslisw->text(), Deslisw2->text(), forw->text(),
                                      M().tipo_gestione.str()));
}

void art09::forw_KeyPress() {
    // The supplier box turns yellow and the search runs even when the box is empty.
    forw->setStyleSheet(kYellow);
    run(orders::doppio::bySupplier(current_.campi, forw->text(), deslisw->text(), Deslisw2->text(), ricw->text(),
                                   M().tipo_gestione.str()));
}

// The name comes from the node's UserRole data, set by fillGroupTree. A child node searches by
// subgroup and shows its parent as the group; a top node searches by group and empties the
// subgroup box.
void art09::TreeView1_NodeClick(QTreeWidgetItem* node) {
    if (!node)
        return;
    const QString name = node->data(0, Qt::UserRole).toString();
    if (node->parent()) {
        deslisw->setText(node->parent()->text(0));
        run(orders::doppio::bySubgroup(name, M().tipo_gestione.str()));
        Deslisw2->setText(name);
        Deslisw2->show();
        Deslisw2->repaint();
    } else {
        run(orders::doppio::byGroup(name, M().tipo_gestione.str()));
        deslisw->setText(name);
        Deslisw2->clear();
        deslisw->show();
        deslisw->repaint();
    }
    // Description and supplier are cleared without emitting textChanged, which would turn them
    // yellow, and are then marked pink.
    for (QLineEdit* e : {ricw, forw}) {
        e->blockSignals(true);
        e->clear();
        e->blockSignals(false);
        e->setStyleSheet(kPink);
    }
}

void art09::DBGrid1_MouseDown(int row, bool recordSelector) {
    // Rows are 1-based here; a row outside 1..rowCount is ignored.
    if (row < 1 || row > model_->rowCount())
        return;
    auto& m = M();
    // articolo_scelto is set on any press, including a plain cell press. Only a header press with
    // a non-zero code disables the grid and shows art03.
    m.articolo_scelto = conv::wholePart32(conv::val(cella(row, 1)));
    if (m.articolo_scelto != 0 && recordSelector) {
        DBGrid1->setEnabled(false);
        forms::show(QStringLiteral("art03"));
    }
}

// Converts the 1-based row to the model's 0-based index; the value includes any typed text.
QString art09::cella(int row, int col) const { return model_->data(model_->index(row - 1, col), Qt::DisplayRole).toString(); }

// Fetches every remaining row first, because a QSqlQueryModel loads in batches and rowCount alone
// counts only the rows loaded so far.
int art09::righe() const {
    while (model_->canFetchMore())
        model_->fetchMore();
    return model_->rowCount();
}

// Goes through DoppioModel::setData, so the quantity is stored and shown just as an edit in the
// grid would be.
bool art09::scriviColli(int row, const QString& text) { return model_->setData(model_->index(row - 1, 0), text, Qt::EditRole); }

void art09::Command2_Click() {
    auto& m = M();
    // The confirmation columns are set before the question, so they remain in current_.campi even
    // when the answer is No.
    m.sql_campi_art = orders::doppio::confirmColumns();
    current_.campi = m.sql_campi_art;
    if (dialogs::msgBox(QStringLiteral("Attenzione  !!  Sei sicuro di voler confermare questo Ordine ?"), dialogs::Buttons::YesNo,
                        dialogs::Icon::Critical, QStringLiteral("Conferma articoli"), dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    m.articolo_ean = 0;
    m.sql_tabelle = QStringLiteral("doppio");
    // The grid now shows the confirmation result, and creo_ord runs only when it has at least one
    // row.
    run(orders::doppio::confirmation());
    if (righe() == 0) {
        dialogs::information(QStringLiteral("ATTENZIONE !!! Non è stata fatta nessuna selezione !!!"));
        return;
    }
    creo_ord();
}

void art09::creo_ord() {
    auto& m = M();
    // A zero year becomes the current calendar year.
    if (m.anno_ord == 0)
        m.anno_ord = QDate::currentDate().year();
    // A zero numero_ord means there is no counter: the window unloads and nothing is written.
    if (m.numero_ord == 0) {
        dialogs::critical(kNoCounter);
        forms::unload(QStringLiteral("art09"));
        return;
    }
    orders::OrderHeader h = orders::headerFromSettings();
    // The header keeps the values from the settings except the site, which is set to 0 with a
    // single-space name.
    h.codsede = 0;
    h.dscsede = QStringLiteral(" ");
    // On an error the window stays open with its grid as it was.
    const orders::doppio::Written w = orders::doppio::writePicked(db(), {m.anno_ord, m.numero_ord}, h);
    if (!w.error.isEmpty()) {
        dialogs::critical(w.error);
        return;
    }
    // After a successful write this window unloads, and the ord02 editor, found or else loaded,
    // gets vedo then caltot.
    forms::unload(QStringLiteral("art09"));
    ord02* ed = forms::find<ord02>();
    if (!ed)
        ed = forms::load<ord02>();
    if (ed) {
        ed->vedo();
        ed->caltot();
    }
}

void art09::Cmdesc_Click() { forms::unload(QStringLiteral("art09")); }
