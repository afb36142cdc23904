/*
 * Price-list browser where the user types quantities against articles and then turns them into
 * lines of one order. Form_Load fixes the target order from the shared anno_ord/numero_ord,
 * rebuilds the on-order data, fills the group tree and runs the opening query. Every search (tree
 * node, code, EAN, description, supplier, price sort) goes through query. query records the
 * GridQuery in current_ and in the shared sql_filtro/sql_ordina, drops typed quantities and the
 * picked cell, and sets the column layout. A click in Colli points the QuantityBox at that row's
 * article, and it stores each typed quantity through picker::storePicked. Conferma checks that
 * something was picked, then creo_off writes the order and hands it to the editor.
 */
#include "orders/forms/art06b.h"

#include "orders/forms/articlegrid.h"

#include "app/forms/Main.h"
#include "app/modulo1.h"
#include "orders/forms/handover.h"
#include "orders/forms/ord02.h"
#include "orders/forms/quantitybox.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(art06b);

namespace {

// Each call asks database::open for the data database at the shared percorso_dati.
QSqlDatabase db() { return database::open(M().percorso_dati); }

using orders::kLightYellow;
using orders::kPink;
using orders::kYellow;
const QString kLightGreen = QStringLiteral("background-color: rgb(128, 255, 128);");

// Model columns (0-based) of the grid's fields.
constexpr int kCodice = 0, kDescr = 1, kPrezzo = 7, kColli = 10, kOrd = 11, kPrzoff = 13;

}  // namespace

art06b::art06b() {
    setWindowTitle(QStringLiteral("Consultazione Listino"));
    const auto box = [this](const char* name, const QString& style) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setStyleSheet(style);
        return e;
    };
    deslisw = box("deslisw", kLightGreen);
    Deslisw2 = box("Deslisw2", kLightGreen);
    ricw = box("ricw", kLightYellow);
    gruw = box("gruw", kLightYellow);
    forw = box("forw", kLightYellow);
    codw = box("codw", kLightYellow);
    // Only the four search boxes get the filter, and eventFilter passes their events on to
    // SearchBoxes.
    for (QLineEdit* e : {ricw, gruw, forw, codw})
        e->installEventFilter(this);

    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Elenco Guppi merceologici"), this));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // The tree keeps the room of a group name; the grid takes the rest of the window.
    TreeView1->setFixedWidth(grid::twips(2400));
    left->addWidget(TreeView1, 1);
    outer->addLayout(left, 0);

    auto* right = new QVBoxLayout;
    auto* boxes = new QGridLayout;
    const auto labelled = [&](int r, int c, const QString& text, QWidget* w) {
        boxes->addWidget(new QLabel(text, this), r, c);
        boxes->addWidget(w, r + 1, c);
    };
    labelled(0, 0, QStringLiteral("  Gruppo"), deslisw);
    labelled(0, 1, QStringLiteral("  SottoGruppo"), Deslisw2);
    labelled(2, 0, QStringLiteral("Ricerca alfabetica"), ricw);
    labelled(2, 1, QStringLiteral("Ricerca X Ean"), gruw);
    labelled(2, 2, QStringLiteral("Ricerca per Fornitore"), forw);
    labelled(2, 3, QStringLiteral("Per Codice"), codw);
    auto* frame = new QGroupBox(this);
    quanw = new QLineEdit(frame);
    quanw->setObjectName(QStringLiteral("quanw"));
    (new QHBoxLayout(frame))->addWidget(quanw);
    boxes->addWidget(frame, 0, 3, 2, 1);
    Command1 = new QPushButton(QStringLiteral("Conferma"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Cmdesc = new QPushButton(QStringLiteral("Uscita"), this);
    Cmdesc->setObjectName(QStringLiteral("Cmdesc"));
    boxes->addWidget(Command1, 0, 4);
    boxes->addWidget(Cmdesc, 1, 4);
    right->addLayout(boxes);

    flex1 = new QTableView(this);
    flex1->setObjectName(QStringLiteral("flex1"));
    flex1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex1->setSelectionMode(QAbstractItemView::SingleSelection);
    flex1->setSortingEnabled(false);
    // A zero-width vertical header hides the row numbers, while the rows keep the 20-pixel height
    // set below.
    flex1->verticalHeader()->setFixedWidth(0);
    flex1->verticalHeader()->setDefaultSectionSize(20);
    model_ = new orders::ArticleGridModel({kCodice, kDescr, kPrezzo, kOrd, kPrzoff}, this);
    flex1->setModel(model_);
    right->addWidget(flex1, 1);
    outer->addLayout(right, 1);

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { TreeView1_NodeClick(n); });
    connect(codw, &QLineEdit::returnPressed, this, &art06b::codw_KeyPress);
    connect(gruw, &QLineEdit::returnPressed, this, &art06b::gruw_KeyPress);
    connect(ricw, &QLineEdit::returnPressed, this, &art06b::ricw_KeyPress);
    connect(forw, &QLineEdit::returnPressed, this, &art06b::forw_KeyPress);
    // Typing in the EAN or description box turns it yellow at once; codw and forw change colour
    // only through the event filter or their own handlers.
    connect(gruw, &QLineEdit::textChanged, this, [this] { gruw->setStyleSheet(kYellow); });
    connect(ricw, &QLineEdit::textChanged, this, [this] { ricw->setStyleSheet(kYellow); });
    connect(flex1, &QTableView::clicked, this, &art06b::flex1_Click);
    connect(flex1, &QTableView::doubleClicked, this, &art06b::flex1_DblClick);
    // Only the Prezzo header sorts; built-in sorting is off, so every other header click leaves
    // the SQL order as it is.
    connect(flex1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == kPrezzo)
            ordina_prezzo();
    });
    // The packages picked for the article of the last quantity click in this window, stored as typed:
    // what is stored is the text's leading number, a point as the decimal mark.
    quantita_ = new orders::QuantityBox(
        quanw, {orders::picker::kQuantitaNonValida},
        orders::pickedPackages(
            model_, [this] { return orders::PickedCell{pickedRow_ > 0 ? pickedArticle_ : 0, pickedRow_ - 1, pickedCol_ - 1}; },
            [](qint64 codart, const QString& text, QString* error) {
                return orders::picker::storePicked(db(), codart, conv::val(text), error);
            }),
        this);
    connect(quanw, &QLineEdit::textChanged, this, &art06b::quanw_Change);
    connect(Command1, &QPushButton::clicked, this, &art06b::Command1_Click);
    connect(Cmdesc, &QPushButton::clicked, this, &art06b::Cmdesc_Click);
    resize(1150, 650);
}

void art06b::Form_Load() {
    auto& m = M();
    // The order the lines go to is the one current when the window opened (0: a new order).
    target_ = {m.anno_ord, m.numero_ord};
    QSqlDatabase d = db();
    const orders::picker::PriceList list = orders::picker::priceList(d, m.cod_listino.str());
    QString err;
    // A failed rebuild is reported, but the window goes on loading.
    if (!orders::picker::rebuildOnOrder(d, &err))
        dialogs::critical(err);
    QFont big = deslisw->font();
    big.setPointSize(16);
    deslisw->setFont(big);
    Deslisw2->setFont(big);
    vedo();
    m.articolo_ean = 0;
    m.sql_tabelle = QStringLiteral("articolo");
    m.sql_campi = orders::picker::articleColumns();
    query(orders::picker::openingQuery(m.tipo_gestione.trimmed()));
    QString title = list.description + QStringLiteral(" Magazzino ") + QStringLiteral("Consultazione Listino");
    // A list whose validity is not known yet (no price-list update has stored it) tells none.
    if (!list.from.trimmed().isEmpty())
        title += QStringLiteral(" valido  dal ") + list.from;
    if (!list.to.trimmed().isEmpty())
        title += QStringLiteral(" al ") + list.to;
    setWindowTitle(title);
    grid::showColumns(flex1, this);
}

void art06b::Form_Unload() {
    // Whatever closes the window, Main's Command9 and the editor's Command1 are restored, the
    // editor is re-enabled and aggean is unloaded.
    if (auto* main = forms::find<Main>())
        main->ripristinoCommand9();
    if (auto* ed = forms::find<ord02>()) {
        ed->ripristinoCommand1();
        ed->setEnabled(true);
    }
    forms::unload(QStringLiteral("aggean"));
}

void art06b::query(const orders::picker::GridQuery& q) {
    auto& m = M();
    // current_ keeps the last query so ordina_prezzo can sort the same selection again by price.
    current_ = q;
    m.sql_filtro = q.filtro;
    m.sql_ordina = q.ordina;
    // Typed quantities and the picked cell belong to the old rows, so they are dropped before the
    // new rows arrive; otherwise a later key in quanw could store a quantity against a different
    // article.
    model_->clearTyped();
    pickedRow_ = pickedCol_ = 0;
    // When the query fails, vedo_articoli is skipped and the column layout stays as it was.
    if (!orders::runGridQuery(model_, db(), q.sql(), q.params))
        return;
    vedo_articoli(q.layout);
}

void art06b::vedo() {
    const QString tipges = M().tipo_gestione.trimmed();
    M().articolo_ean = 0;
    orders::fillGroupTree(TreeView1, orders::picker::groupTree(db(), tipges));
}

void art06b::vedo_articoli(int layout) {
    // The offer mark and price close the row at the widths of their like (UM, Prezzo), so the whole row
    // fits the window and Colli, the column typed into, is never off to the right.
    const int widths[] = {950, 3500, 1500, 2250, 0, 350, 350, 900, 400, 0, 400, 400, 350, 900};
    for (int c = 0; c < 14 && c < model_->columnCount(); ++c) {
        flex1->setColumnHidden(c, widths[c] == 0);
        if (widths[c])
            flex1->setColumnWidth(c, grid::twips(widths[c]));
    }
    // Layout 3 hides Codice and sets Descr and column 8 to the header's default width.
    if (layout == 3) {
        flex1->setColumnHidden(0, true);
        const int def = flex1->horizontalHeader()->defaultSectionSize();
        flex1->setColumnWidth(1, def);
        flex1->setColumnWidth(8, def);
    }
}

void art06b::chiaro() { orders::SearchBoxes{ricw, gruw, forw, codw}.chiaro(); }

bool art06b::eventFilter(QObject* watched, QEvent* event) {
    // Every event of a watched line edit goes to SearchBoxes, and then always to the base filter,
    // so nothing is consumed here.
    if (auto* e = qobject_cast<QLineEdit*>(watched))
        orders::SearchBoxes{ricw, gruw, forw, codw}.event(e, event);
    return forms::Form::eventFilter(watched, event);
}

void art06b::ordina_prezzo() {
    auto& m = M();
    // Toggles between "DESC" and "ASC " with a trailing space; any other value, an empty one
    // included, gives "DESC" first.
    m.verso_ordine = m.verso_ordine == "DESC" ? QStringLiteral("ASC ") : QStringLiteral("DESC");
    query(orders::picker::priceOrder(current_, m.verso_ordine.str()));
}

void art06b::TreeView1_NodeClick(QTreeWidgetItem* node) {
    if (!node)
        return;
    QString group, subgroup;
    // A node with a parent is a subgroup, and its group is the parent's UserRole data.
    if (node->parent()) {
        // A subgroup narrows its group.
        group = node->parent()->data(0, Qt::UserRole).toString();
        subgroup = node->data(0, Qt::UserRole).toString();
    } else {
        group = node->data(0, Qt::UserRole).toString();
    }
    query(orders::picker::groupQuery(group, node->parent() ? subgroup : QString(), M().tipo_gestione.trimmed()));
    deslisw->setText(group);
    Deslisw2->setText(subgroup);
    deslisw->setVisible(true);
    deslisw->repaint();
    // Signals are blocked while clearing so ricw's textChanged handler does not paint it yellow;
    // the box stays pink as set just below.
    for (QLineEdit* e : {ricw, forw}) {
        e->blockSignals(true);
        e->clear();
        e->blockSignals(false);
        e->setStyleSheet(kPink);
    }
}

void art06b::codw_KeyPress() {
    // The box is rewritten to the whole part of the number read from it, so the query gets the
    // same normalised code the user then sees.
    codw->setText(QString::number(conv::wholePart64(conv::val(codw->text()))));
    query(orders::picker::codeQuery(codw->text(), M().tipo_gestione.trimmed()));
}

void art06b::gruw_KeyPress() {
    if (gruw->text().isEmpty())
        return;
    auto& m = M();
    QString ean;
    // articleOfEan gives 0 when no article matches, and ean_lavoro is set whether or not one was
    // found.
    const qint64 code = orders::picker::articleOfEan(db(), gruw->text(), &ean);
    m.ean_lavoro = ean;
    if (code == 0) {
        dialogs::information(QStringLiteral("ATTENZIONE !!! Codice Ean non esiste !!!"));
        return;
    }
    m.codart_lavoro = int32_t(code);
    query(orders::picker::articleQuery(code));
}

void art06b::ricw_KeyPress() {
    deslisw->clear();
    Deslisw2->clear();
    // The group boxes are emptied before the description search, while forw's text still takes
    // part in it.
    query(orders::picker::descriptionQuery(ricw->text(), forw->text(), M().tipo_gestione.trimmed()));
}

void art06b::forw_KeyPress() {
    forw->setStyleSheet(kYellow);
    // The supplier search combines the supplier box with the group, subgroup and description boxes
    // as they stand.
    query(orders::picker::supplierQuery(forw->text(), deslisw->text(), Deslisw2->text(), ricw->text(),
                                        M().tipo_gestione.trimmed()));
}

// Turns 1-based grid coordinates into model ones: cella(1, 1) reads model index (0, 0).
QString art06b::cella(int row, int col) const { return model_->data(model_->index(row - 1, col - 1), Qt::DisplayRole).toString(); }

int art06b::righe() const {
    // Every pending batch is fetched first, so the count covers the whole result and not only the
    // rows loaded so far.
    while (model_->canFetchMore())
        model_->fetchMore();
    return model_->rowCount();
}

void art06b::flex1_Click(const QModelIndex& index) {
    if (auto* main = forms::find<Main>())
        main->ripristinoCommand9();
    // Only the Colli column starts a quantity; a click anywhere else only restores Main's button.
    if (!index.isValid() || index.column() != kColli)
        return;
    auto& m = M();
    quantita_->restart();
    // The article code comes from the Codice column of the clicked row.
    pickedArticle_ = conv::wholePart64(conv::val(cella(index.row() + 1, kCodice + 1)));
    // Kept 1-based, the same way as the shared riga_griglia and colonna_griglia.
    pickedRow_ = index.row() + 1;
    pickedCol_ = index.column() + 1;
    m.articolo_scelto = int32_t(pickedArticle_);
    m.riga_griglia = pickedRow_;
    m.colonna_griglia = int16_t(pickedCol_);
    quanw->setFocus();
}

void art06b::flex1_DblClick(const QModelIndex& index) {
    if (auto* main = forms::find<Main>())
        main->ripristinoCommand9();
    // Only the first three columns open the article card, for the article in that row's Codice.
    if (!index.isValid() || index.column() > 2)
        return;
    M().articolo_scelto = conv::wholePart32(conv::val(cella(index.row() + 1, kCodice + 1)));
    forms::show(QStringLiteral("art03"));
}

void art06b::quanw_Change() { quantita_->changed(); }

void art06b::Command1_Click() {
    if (dialogs::msgBox(QStringLiteral("Attenzione  !!  Sei sicuro di voler confermare questo Ordine ?"),
                        dialogs::Buttons::YesNo, dialogs::Icon::Critical, QStringLiteral("Conferma articoli "),
                        dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    M().articolo_ean = 0;
    // The confirmation is asked before the count check, so even with nothing picked the user is
    // asked first.
    if (orders::picker::pickedCount(db()) == 0) {
        dialogs::information(QStringLiteral("ATTENZIONE !!! Non è stata inserita  nessuna quantità !!!"));
        return;
    }
    creo_off();
}

void art06b::creo_off() {
    auto& m = M();
    orders::OrderHeader h = orders::headerFromSettings();
    h.codsede = 0;
    h.dscsede = QStringLiteral(" ");
    h.fl1ts = QVariant();
    orders::OrderKey key = target_;
    // An existing number without a year takes the current year, so {0, 57} becomes {current year,
    // 57}; a new order (numero 0) is passed on unchanged.
    if (key.numero != 0 && key.anno == 0)
        key.anno = QDate::currentDate().year();
    const orders::picker::PickedResult r = orders::picker::createFromPicked(db(), key, h);
    if (!r.error.isEmpty()) {
        dialogs::critical(r.error);
        return;
    }
    // riga_ord takes the last line of the written order, narrowed to 16 bits.
    m.riga_ord = int16_t(orders::lastLine(db(), r.key));
    // isNew is read from target_ rather than r.key, and before the window is unloaded.
    const bool isNew = target_.numero == 0;
    forms::unload(QStringLiteral("art06b"));
    // A new order is dated today; an open one keeps the date it was opened with.
    orders::handOver(r.key, isNew ? QDate::currentDate() : QDate(), true);
    // After handOver the editor is enabled again and gets back its Command1.
    if (auto* ed = forms::find<ord02>()) {
        ed->setEnabled(true);
        ed->ripristinoCommand1();
    }
}

void art06b::Cmdesc_Click() { forms::unload(QStringLiteral("art06b")); }
