/*
 * Order-entry list of articles, where the user types packages against articles and confirms them
 * as lines of the order that was current when the window opened. Form_Load fixes that target,
 * rebuilds the on-order data for its year, sets the management type to "M" and runs the opening
 * query. EAN and description searches and the price sort go through query, which keeps current_
 * and the shared article filter and order, and clears typed quantities and the picked article. A
 * click in column 1 points the QuantityBox at that article, and it stores each value through
 * articlelist::storeQuantity. Confermi writes every article with packages into the target order
 * and refreshes the editor.
 */
#include "orders/forms/art07.h"

#include "orders/forms/articlegrid.h"

#include "app/modulo1.h"
#include "orders/forms/ord02.h"
#include "orders/forms/quantitybox.h"
#include "orders/picker.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(art07);

namespace {

QSqlDatabase db() { return database::open(M().percorso_dati); }

// Model columns (0-based) of the grid's fields.
constexpr int kColli = 0, kOrd = 1, kCodice = 2, kDescr = 3, kPrezzo = 6, kOff = 12;

}  // namespace

art07::art07() {
    setWindowTitle(QStringLiteral("Immissione Ordine"));
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    quanw = box("quanw");
    codw = box("codw");
    ricw = box("ricw");
    deslisw = box("deslisw");
    deslisw->setReadOnly(true);
    for (QLineEdit* e : {codw, ricw})
        e->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Listino  Articoli"), this));
    top->addWidget(deslisw, 1);
    outer->addLayout(top);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Ricerca x EAN "), this));
    search->addWidget(codw);
    search->addWidget(new QLabel(QStringLiteral("Ricerca  alfabetica"), this));
    search->addWidget(ricw, 1);
    search->addWidget(new QLabel(QStringLiteral("Quantità"), this));
    search->addWidget(quanw);
    outer->addLayout(search);

    flex1 = new QTableView(this);
    grid::blankRowHeader(flex1);
    flex1->setObjectName(QStringLiteral("flex1"));
    flex1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex1->setSelectionMode(QAbstractItemView::SingleSelection);
    model_ = new orders::ArticleGridModel({kCodice, kDescr, kPrezzo, kOrd, kOff}, this);
    flex1->setModel(model_);
    outer->addWidget(flex1, 1);

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Confermi "), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Uscita"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);

    connect(flex1, &QTableView::clicked, this, &art07::flex1_Click);
    connect(flex1->horizontalHeader(), &QHeaderView::sectionClicked, this, &art07::flex1_HeaderClick);
    // The packages of the article of the last quantity click in this grid, stored as typed; 0 takes the
    // article off the list of those to order.
    quantita_ = new orders::QuantityBox(
        quanw, {orders::picker::kQuantitaNonValida},
        orders::pickedPackages(
            model_, [this] { return orders::PickedCell{pickedRow_ > 0 ? pickedArticle_ : 0, pickedRow_ - 1, kColli}; },
            [](qint64 codart, const QString& text, QString* error) {
                return orders::articlelist::storeQuantity(db(), codart, text, error);
            }),
        this);
    connect(quanw, &QLineEdit::textChanged, this, &art07::quanw_Change);
    connect(Command1, &QPushButton::clicked, this, &art07::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &art07::Command2_Click);
    resize(1150, 650);
}

void art07::Form_Load() {
    auto& m = M();
    // The lines go to the order current when the window opened, whatever another window makes
    // current meanwhile.
    target_ = {m.anno_ord, m.numero_ord};
    QSqlDatabase d = db();
    QString err;
    if (!orders::picker::rebuildOnOrder(d, &err, target_.anno))
        dialogs::critical(err);
    // The management type is set to "M" in the shared settings, where every window that reads
    // tipo_gestione sees it.
    m.tipo_gestione = QStringLiteral("M");
    m.articolo_ean = 0;
    m.sql_tabelle = QStringLiteral("articolo");
    m.sql_campi_art = orders::articlelist::columns();
    query(orders::articlelist::opening(m.tipo_gestione.str()));
    const int last = orders::lastLine(d, target_);
    m.riga_ord = int16_t(last);
    // errore_apertura is 3021 when the target order has no lines yet, and 0 otherwise.
    m.errore_apertura = last == 0 ? 3021 : 0;
    deslisw->setText(orders::picker::priceList(d, m.cod_listino.str()).description);
}

void art07::query(const orders::articlelist::Query& q) {
    auto& m = M();
    current_ = q;
    m.sql_filtro_art = q.filtro;
    m.sql_ordina_art = q.ordina;
    model_->clearTyped();
    pickedRow_ = 0;
    // The picked article is dropped together with the typed values, so quanw cannot store against
    // a row of the previous result.
    pickedArticle_ = 0;
    if (!orders::runGridQuery(model_, db(), q.sql(), q.params))
        return;
    vedo();
}

void art07::vedo() {
    flex1->verticalHeader()->setFixedWidth(grid::twips(250));
    const int widths[] = {600, 600, 1200, 4500, 700, 800, 900, 600, 2600, 1500};
    // Up to ten widths in twips, one per model column from the first.
    for (int c = 0; c < 10 && c < model_->columnCount(); ++c)
        flex1->setColumnWidth(c, grid::twips(widths[c]));
    flex1->viewport()->update();
}

void art07::chiaro() {
    grid::paintPlain(ricw);
    grid::paintPlain(codw);
}

QString art07::cella(int row, int col) const { return model_->data(model_->index(row - 1, col - 1), Qt::DisplayRole).toString(); }

int art07::righe() const {
    while (model_->canFetchMore())
        model_->fetchMore();
    return model_->rowCount();
}

void art07::codw_KeyPress() {
    auto& m = M();
    qint64 codart = 0;
    const orders::articlelist::Query q = orders::articlelist::eanSearch(db(), codw->text(), &codart);
    m.codart_lavoro = int32_t(codart);
    query(q);
    // One message covers both cases: no row came back, or the EAN gave no article code.
    if (model_->rowCount() == 0 || codart == 0)
        dialogs::critical(QStringLiteral("Codice Ean non esiste"));
}

void art07::ricw_KeyPress() { query(orders::articlelist::descriptionSearch(ricw->text(), M().tipo_gestione.str())); }

void art07::ordina_prezzo() {
    auto& m = M();
    // Toggles between "DESC" and "ASC " with a trailing space; anything other than "DESC" gives
    // "DESC".
    m.verso_ordine = m.verso_ordine.str() == QStringLiteral("DESC") ? QStringLiteral("ASC ") : QStringLiteral("DESC");
    const orders::articlelist::Query q = orders::articlelist::byPrice(current_, m.verso_ordine.str());
    m.sql_ordina = q.ordina;
    // The search's own order is read before query runs, because query replaces current_ and
    // sql_ordina_art.
    const QString searchOrder = current_.ordina;
    query(q);
    // The searches keep their own order piece; the price sort only borrows the general one.
    m.sql_ordina_art = searchOrder;
}

void art07::flex1_HeaderClick(int section) {
    if (section == kPrezzo)
        ordina_prezzo();
}

void art07::flex1_Click(const QModelIndex& index) {
    if (!index.isValid())
        return;
    auto& m = M();
    const int r = index.row() + 1, c = index.column() + 1;
    const qint64 codart = conv::wholePart64(conv::val(cella(r, kCodice + 1)));
    // Column 3 and beyond opens the article card, with art03 unloaded first so that it loads again
    // for the new articolo_scelto; column 1 (Colli) starts a quantity, and column 2 does nothing.
    if (c >= 3) {
        forms::unload(QStringLiteral("art03"));
        m.articolo_scelto = int32_t(codart);
        forms::show(QStringLiteral("art03"));
    } else if (c == 1) {
        quantita_->restart();
        m.articolo_scelto = int32_t(codart);
        m.riga_griglia = r;
        m.colonna_griglia = int16_t(c);
        pickedArticle_ = codart;
        pickedRow_ = r;
        quanw->setFocus();
    }
}

void art07::quanw_Change() { quantita_->changed(); }

void art07::restoreEditor() {
    if (auto* ed = forms::find<ord02>()) {
        ed->ripristinoCommand1();
        ed->setEnabled(true);
    }
}

void art07::Command1_Click() {
    auto& m = M();
    // The grid is narrowed to articles with colli > 0, ordered by description; this also clears
    // typed values and the picked article.
    query({QStringLiteral(" WHERE colli  > 0 "), {}, QStringLiteral(" ORDER BY [desart]")});
    QSqlDatabase d = db();
    const QList<orders::articlelist::Picked> rows = orders::articlelist::picked(d);
    // With nothing picked, the window closes without writing and the editor is restored.
    if (rows.isEmpty()) {
        dialogs::msgBox(QStringLiteral("Attenzione !!!   Non è stato selezionato alcun prodotto."));
        forms::unload(QStringLiteral("art07"));
        restoreEditor();
        return;
    }
    const orders::OrderKey key = target_;
    // When there is no valid target, the window stays open and the picks are kept.
    if (!key.isValid()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Nessun ordine aperto in Gestione Ordini ..."));
        return;
    }
    for (const orders::articlelist::Picked& p : rows) {
        // Each article marked "N" gets its own warning, but the write still goes on for all of
        // them.
        if (p.marchio == QStringLiteral("N"))
            dialogs::msgBox(QStringLiteral("Attenzione !!!  Questo prodotto ") + p.descrizione +
                            QStringLiteral(" potrebbe non  essere disponibile o non ordinabile a Magazzino"));
    }
    const orders::articlelist::Written w = orders::articlelist::writePicked(d, key, m.ricarico);
    if (!w.error.isEmpty()) {
        dialogs::critical(w.error);
        return;
    }
    m.riga_ord = int16_t(w.lastLine);
    forms::unload(QStringLiteral("art07"));
    // prima_riga rounds the last line down to a multiple of 19: a last line of 40 gives 38, and 19
    // gives 19.
    m.prima_riga = int16_t((w.lastLine / 19) * 19);
    if (auto* ed = forms::find<ord02>()) {
        // The editor recomputes its totals and redraws before it gets its button back.
        ed->caltot();
        ed->vedo();
    }
    restoreEditor();
}

void art07::Command2_Click() {
    restoreEditor();
    forms::unload(QStringLiteral("art07"));
}

void art07::Form_Unload() {
    restoreEditor();
    forms::unload(QStringLiteral("aggean"));
}

bool art07::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == codw || watched == ricw) {
        auto* box = static_cast<QLineEdit*>(watched);
        // A click in either box sets both back to plain and then marks the clicked one yellow.
        if (t == QEvent::MouseButtonPress) {
            chiaro();
            grid::paintYellow(box);
        } else if (t == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            // Any key in the EAN box marks it yellow and clears codart_lavoro, so no stale code is
            // kept while the EAN is being changed.
            if (watched == codw) {
                grid::paintYellow(codw);
                M().codart_lavoro = 0;
            }
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                if (watched == codw)
                    codw_KeyPress();
                else
                    ricw_KeyPress();
                // Returning true consumes Enter here, and any other event goes on to the base
                // filter.
                return true;
            }
        }
    }
    return forms::Form::eventFilter(watched, event);
}
