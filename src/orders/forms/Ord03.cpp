/*
 * Lists the current year's orders by state and lets the user open one in the editor, start a new
 * one or reactivate one. filter stores the query pieces and binds year and state to the list
 * model, and vedo then sets the column widths. A click or double click records the row's year,
 * number and date in chosen_ and M(). open, Nuovo and the reactivation button act on that choice
 * and unload the window.
 */
#include "orders/forms/Ord03.h"

#include "app/modulo1.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Ord03);

namespace {

QSqlDatabase db() { return database::open(M().percorso_dati); }

// choose and vedo rely on these positions: 0 is the date, 1 the number, 4 the state and 5 the
// year. Moving a column changes what they read.
const QString kColumns = QStringLiteral(
    "SELECT [DataOr] as DataOrdine, [Numero], [dsccliente] as Cliente, [dscsede] as Sede,  [fl3ts] as Stato, [Anno], "
    "[codlis],[Impon],[Iva],[Totale] FROM testa ");
const QString kOrder = QStringLiteral(" ORDER BY Numero DESC");
const QString kChooseFirst = QStringLiteral("Attenzione!!! Devi prima selezionere un Ordine ...");

// Dates as the user writes them, the amounts as money.
grid::Figures listFigures() {
    using conv::Figure;
    // Columns are named as aliased in kColumns, so DataOrdine rather than DataOr.
    return {{"DataOrdine", Figure::Date}, {"Impon", Figure::Money}, {"Iva", Figure::Money}, {"Totale", Figure::Money}};
}

}  // namespace

Ord03::Ord03() {
    setWindowTitle(QStringLiteral("Ricerca Ordini"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* last = new QGroupBox(QStringLiteral("Ultimo Numero"), this);
    Text4 = new QLineEdit(last);
    Text4->setObjectName(QStringLiteral("Text4"));
    (new QHBoxLayout(last))->addWidget(Text4);
    top->addWidget(last);
    auto* sel = new QGroupBox(QStringLiteral("Selezione "), this);
    auto* selRow = new QHBoxLayout(sel);
    const auto option = [&](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, sel);
        r->setObjectName(QString::fromLatin1(name));
        selRow->addWidget(r);
        return r;
    };
    Option1 = option("Option1", QStringLiteral("Annullati"));
    Option3 = option("Option3", QStringLiteral("Da trasmettere"));
    Option4 = option("Option4", QStringLiteral("Trasmessi"));
    Option5 = option("Option5", QStringLiteral("Tutti"));
    top->addWidget(sel, 1);
    outer->addLayout(top);

    flex1 = new QTableView(this);
    grid::blankRowHeader(flex1);
    flex1->setObjectName(QStringLiteral("flex1"));
    // Rows are read only and are chosen whole, one at a time.
    flex1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex1->setSelectionBehavior(QAbstractItemView::SelectRows);
    flex1->setSelectionMode(QAbstractItemView::SingleSelection);
    model_ = new grid::SqlModel(listFigures(), this);
    flex1->setModel(model_);
    outer->addWidget(flex1, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    Command2 = button("Command2", QStringLiteral("Nuovo"), QStringLiteral("Inserimento Ordine"));
    Command4 = button("Command4", QStringLiteral("Visulaizza/Modifica "), QStringLiteral("Visualizza o modifica ordini"));
    Command5 = button("Command5", QStringLiteral("Riattivazione Ordine"), QStringLiteral("Visualizza o modifica ordini"));
    Command3 = button("Command3", QStringLiteral("Uscita"), QStringLiteral("Uscita Programma"));
    outer->addLayout(buttons);

    connect(Option1, &QRadioButton::clicked, this, &Ord03::Option1_Click);
    connect(Option3, &QRadioButton::clicked, this, &Ord03::Option3_Click);
    connect(Option4, &QRadioButton::clicked, this, &Ord03::Option4_Click);
    connect(Option5, &QRadioButton::clicked, this, &Ord03::Option5_Click);
    connect(flex1, &QTableView::clicked, this, &Ord03::flex1_Click);
    connect(flex1, &QTableView::doubleClicked, this, &Ord03::flex1_DblClick);
    connect(Command2, &QPushButton::clicked, this, &Ord03::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Ord03::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Ord03::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Ord03::Command5_Click);
    resize(900, 520);
}

// Resets every selection value and closes the editor before listing, so no order stays chosen from
// an earlier visit. The reactivation button stays disabled until a row is clicked.
void Ord03::Form_Load() {
    auto& m = M();
    Text4->setText(QStringLiteral("0"));
    anno_ = QDate::currentDate().year();
    m.anno_ord = anno_;
    m.anno_sel = 0;
    m.numero_sel = 0;
    m.numero_ord = 0;
    m.data_sel = QString(10, QLatin1Char(' '));
    chosen_ = {};
    Command5->setEnabled(false);
    forms::unload(QStringLiteral("ord02"));
    const int32_t last = orders::lastNumber(db(), anno_);
    if (last > 0)
        Text4->setText(QString::number(last));
    // Kept to tell later whether the user has typed a number of their own.
    loadedLast_ = Text4->text();
    Option3->setChecked(true);
    // setChecked emits no clicked signal, so the handler is called directly to load the list of
    // orders in state I.
    Option3_Click();
    // The amounts close the row: the window shows them without scrolling across.
    grid::showColumns(flex1, this);
}

// An empty state lists every order of the year; otherwise only orders whose fl3ts equals the state
// are listed. Year and state are bound as parameters, and a query error is shown before the widths
// are applied again.
void Ord03::filter(const QString& state) {
    auto& m = M();
    m.sql_campi = kColumns;
    QVariantList params{anno_};
    if (state.isEmpty()) {
        m.sql_filtro = QStringLiteral(" WHERE Anno = ? ");
    } else {
        m.sql_filtro = QStringLiteral(" WHERE Anno = ? and fl3ts = ? ");
        params << state;
    }
    m.sql_ordina = kOrder;
    QString err;
    if (!grid::setBoundQuery(model_, db(), m.sql_campi + m.sql_filtro + m.sql_ordina, params, &err))
        dialogs::critical(err);
    vedo();
}

// Widths are in twips. A width of 0 hides Anno and codlis, and the amount columns after them keep
// their default width. The loop stops early when the model has fewer columns.
void Ord03::vedo() {
    flex1->verticalHeader()->setFixedWidth(grid::twips(250));
    const int widths[] = {1200, 800, 3300, 2750, 650, 0, 0};
    for (int c = 0; c < 7 && c < model_->columnCount(); ++c) {
        flex1->setColumnHidden(c, widths[c] == 0);
        if (widths[c])
            flex1->setColumnWidth(c, grid::twips(widths[c]));
    }
}

void Ord03::Option1_Click() { filter(QStringLiteral("A")); }
void Ord03::Option3_Click() { filter(QStringLiteral("I")); }
void Ord03::Option4_Click() { filter(QStringLiteral("T")); }
void Ord03::Option5_Click() { filter(QString()); }

// Returns false with nothing changed when no cell is current, or when the row has no number or no
// year. The date text is stored as shown and also parsed into a date at midnight.
bool Ord03::choose(bool enableReactivation) {
    const QModelIndex i = flex1->currentIndex();
    if (!i.isValid())
        return false;
    const int row = i.row();
    const QVariant numero = model_->data(model_->index(row, 1));
    const QVariant anno = model_->data(model_->index(row, 5));
    // A row without an order (an empty list) chooses nothing.
    if (numero.isNull() || anno.isNull() || numero.toInt() == 0 || anno.toInt() == 0)
        return false;
    auto& m = M();
    chosen_ = {anno.toInt(), numero.toInt()};
    m.numero_ord = chosen_.numero;
    m.anno_ord = chosen_.anno;
    m.numero_sel = chosen_.numero;
    m.anno_sel = int16_t(chosen_.anno);
    const QString dateText = model_->data(model_->index(row, 0)).toString();
    m.data_sel = dateText;
    m.data_ord = QDateTime(conv::parseDate(dateText), QTime(0, 0));
    // Only a click, not a double click, enables reactivation, and only for rows whose state is not
    // I.
    if (enableReactivation && model_->data(model_->index(row, 4)).toString() != QStringLiteral("I"))
        Command5->setEnabled(true);
    return true;
}

void Ord03::open() {
    if (!chosen_.isValid()) {
        dialogs::msgBox(kChooseFirst);
        return;
    }
    // The editor opens on the order chosen here, whatever another window made current meanwhile.
    QDate date = M().data_ord.date();
    // An order without a date opens dated today.
    if (date.isNull())
        date = QDate::currentDate();
    orders::setCurrentOrder(chosen_, date);
    forms::unload(QStringLiteral("Ord03"));
    forms::show(QStringLiteral("ord02"));
}

void Ord03::flex1_Click() { choose(true); }

void Ord03::flex1_DblClick() {
    choose(false);
    open();
}

void Ord03::Command4_Click() { open(); }

void Ord03::Command2_Click() {
    auto& m = M();
    const int year = QDate::currentDate().year();
    // The number shown at load may have been taken by another window since: read it again, unless the
    // user typed a number of their own.
    int32_t numero = 0;
    // With 56 shown at load and left unchanged, the new order takes the stored last number plus
    // one. If the user typed 60, it takes 61.
    if (Text4->text() == loadedLast_)
        numero = orders::lastNumber(db(), year) + 1;
    else
        numero = int32_t(conv::roundHalfEven(conv::val(Text4->text()))) + 1;
    // A new order starts with customer code 1 and the current year.
    m.cod_cliente = 1;
    m.anno_sel = int16_t(year);
    orders::setCurrentOrder({year, numero}, QDate::currentDate());
    forms::unload(QStringLiteral("Ord03"));
    forms::show(QStringLiteral("ord02"));
}

void Ord03::Command5_Click() {
    if (!chosen_.isValid()) {
        dialogs::critical(kChooseFirst);
        return;
    }
    QSqlDatabase d = db();
    // The state is set to kStateOpen only for an order whose header exists. The window unloads in
    // every case.
    if (orders::headerExists(d, chosen_)) {
        QString err;
        if (orders::setState(d, chosen_, QString::fromLatin1(orders::kStateOpen), &err))
            dialogs::information(QStringLiteral("L'ordine è stato riattivato ..."));
        else
            dialogs::critical(err);
    }
    forms::unload(QStringLiteral("Ord03"));
}

void Ord03::Command3_Click() { forms::unload(QStringLiteral("Ord03")); }

// Escape closes the window as Uscita does; other keys go to forms::Form.
void Ord03::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        Command3_Click();
        return;
    }
    forms::Form::keyPressEvent(e);
}
