/*
 * The order editor window for the order named by the shared M() variables. Form_Load reads the
 * order key and the header row, fills the customer and site lists, shows the first page of lines,
 * then recomputes and stores the totals and makes sure a header exists. The grid pairs righe_,
 * which holds the line query, with model_, which counts its rows at once and reads blocks through
 * righe_ as they are shown. Clicks, double-clicks and keys on the grid act on the stored line.
 * They find it by the line number in the grid's column kColBns, rewrite or remove it, refresh that
 * one row and then call caltot. The buttons hand the order to other registered windows by calling
 * setCurrentOrder before forms::show, and most of them unload this window.
 */
#include "orders/forms/ord02.h"

#include "orders/forms/lineentry.h"
#include "orders/forms/quantitybox.h"

#include "app/modulo1.h"
#include "orders/orderexport.h"
#include "orders/orderprint.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/ftp.h"
#include "platform/printer.h"
#include "platform/forms/grid.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QAbstractTableModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <optional>

SORVEL_REGISTER_FORM(ord02);

namespace {

// A connection to the data path is opened again at every use, so each helper reads
// M().percorso_dati as it stands at that moment.
QSqlDatabase db() { return database::open(M().percorso_dati); }

// The step by which Avanti and Indietro move M().prima_riga, and by which vedo steps back from a
// page that came up empty.
constexpr int kPage = 19;
// Grid columns (1-based, as the user counts them past the fixed column).
constexpr int kColQuantita = 2, kColEan = 3, kColUm = 5, kColTotale = 9, kColBns = 13;

const QString kNoPriceList = QStringLiteral("ATTENZIONE !!!! Non è stato selezionato il Listino ...");
const QString kNoCustomer = QStringLiteral("ATTENZIONE !!!! Non è stato selezionato il Cliente ...");
const QString kBadQuantity = QStringLiteral("ATTENZIONE !!!! La quantità \"%1\" non è valida: scrivere un numero "
                                             "maggiore di zero e fino a 9.999.999, con al più tre decimali.");

// The line grid's columns as the user reads them: packages and pieces as quantities, the unit price as
// a price and the line total as money.
const grid::Figures& figures() {
    using conv::Figure;
    // Built once on the first call and shared by every showQuery, which looks up each column
    // header here to decide how the model shows it.
    static const grid::Figures f{{"Colli", Figure::Quantity}, {"Imb", Figure::Quantity}, {"Prezzo_C", Figure::Price},
                                 {"Totale", Figure::Money}, {"Pezzi", Figure::Quantity}};
    return f;
}

}  // namespace

// The line grid's rows: the query's rows counted at once and read in blocks as they are shown.
class OrderLineModel : public grid::BlockModel {
public:
    using grid::BlockModel::BlockModel;
};

namespace {

// Double-clicking the unit column moves a unit one place along the cycle, wrapping from the last
// entry to the first. For "PD" the index is 4, and (4+1)%5 gives 0, so the result is "CT". A unit
// outside the cycle, such as "  ", comes back unchanged.
QString nextUnit(const QString& u) {
    static const QStringList cycle = {QStringLiteral("CT"), QStringLiteral("PZ"), QStringLiteral("BS"),
                                      QStringLiteral("FR"), QStringLiteral("PD")};
    const int i = cycle.indexOf(u);
    return i < 0 ? u : cycle[(i + 1) % cycle.size()];
}

}  // namespace

// The ftp_ client is made once for each window and is used by exce when the exported workbook is
// sent.
ord02::ord02() : ftp_(std::make_unique<ftp::FtpClient>()) {
    setWindowTitle(QStringLiteral("Gestione Ordini "));
    // Each widget gets its member's name as its object name, so it can be found by name as
    // flex1_Click finds "codarw" in the entry window.
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        if (!tip.isEmpty())
            b->setToolTip(tip);
        return b;
    };
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        // Editable through its own line edit: the list it drops down is made when first opened, not
        // with every window.
        c->setLineEdit(new QLineEdit(c));
        // Typed text never becomes a new item, so the list holds only the rows that Form_Load
        // reads.
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    numerw = box("numerw");
    dataw = box("dataw");
    codcliw = box("codcliw");
    codsedw = box("codsedw");
    codw = box("codw");
    ricw = box("ricw");
    txtimp = box("txtimp");
    txttiva = box("txttiva");
    txttot = box("txttot");
    totcow = box("totcow");
    // Header and total boxes only display values. codw, ricw and quanw stay editable because their
    // text drives the searches and the quantity entry.
    for (QLineEdit* e : {numerw, dataw, codcliw, codsedw, txtimp, txttiva, txttot, totcow})
        e->setReadOnly(true);
    DBCombo1 = combo("DBCombo1");
    DBCombo2 = combo("DBCombo2");

    auto* outer = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    int col = 0;
    // Each label goes in row 0 and its widget in row 1 of the same column. This gives columns 0 to
    // 5: number, date, customer list, customer code, site list and site code. The stretch on
    // columns 2 and 4 gives the extra width to the two lists.
    const auto labelled = [&](const QString& text, QWidget* w) {
        head->addWidget(new QLabel(text, this), 0, col);
        head->addWidget(w, 1, col++);
    };
    labelled(QStringLiteral("Numero"), numerw);
    labelled(QStringLiteral("Data"), dataw);
    labelled(QStringLiteral("Cliente/Socio"), DBCombo1);
    labelled(QString(), codcliw);
    labelled(QStringLiteral("Sede Consegna"), DBCombo2);
    labelled(QString(), codsedw);
    // The customer's and the site's names show whole; number, date and codes keep to their size.
    grid::fitField(DBCombo1, 35);
    grid::fitField(DBCombo2, 35);
    for (QLineEdit* e : {numerw, dataw, codcliw, codsedw}) {
        grid::fitField(e, 10, true);
        // Setting the maximum width to the minimum that fitField chose locks the four code boxes
        // to that width.
        e->setMaximumWidth(e->minimumWidth());
    }
    head->setColumnStretch(2, 1);
    head->setColumnStretch(4, 1);
    outer->addLayout(head);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Ricerca per Codice Ean"), this));
    search->addWidget(codw);
    search->addWidget(new QLabel(QStringLiteral("Ricerca x Descrizione"), this));
    search->addWidget(ricw, 1);
    Frame4 = new QGroupBox(QStringLiteral("Inserire la quantita"), this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    quanw = new QLineEdit(Frame4);
    quanw->setObjectName(QStringLiteral("quanw"));
    (new QHBoxLayout(Frame4))->addWidget(quanw);
    search->addWidget(Frame4);
    outer->addLayout(search);

    flex1 = new QTableView(this);
    grid::blankRowHeader(flex1);
    flex1->setObjectName(QStringLiteral("flex1"));
    // The grid is never edited in place. Changes come only from the gestures below, which save to
    // the database and then reload the row.
    flex1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex1->setSelectionMode(QAbstractItemView::SingleSelection);
    model_ = new OrderLineModel(this);
    connect(model_, &grid::BlockModel::readFailed, this, [](const QString& error) { dialogs::critical(error); });
    flex1->setModel(model_);
    // The filter sends Up, Down and Delete on the grid to flex1_KeyDown instead of the view's own
    // handling.
    flex1->installEventFilter(this);
    outer->addWidget(flex1, 1);

    auto* totals = new QHBoxLayout;
    const auto total = [&](const QString& text, QLineEdit* e) {
        totals->addWidget(new QLabel(text, this));
        totals->addWidget(e);
    };
    total(QStringLiteral("  Imponibile"), txtimp);
    total(QStringLiteral("  Imposta"), txttiva);
    total(QStringLiteral("  Totale"), txttot);
    total(QStringLiteral("    Totale colli"), totcow);
    outer->addLayout(totals);

    auto* buttons = new QHBoxLayout;
    Command1 = button("Command1", QStringLiteral("Listino"), QStringLiteral("Inserimento Articoli Con Ricerca"));
    Command5 = button("Command5", QStringLiteral("Inserimento Veloce"), QString());
    Command8 = button("Command8", QStringLiteral("Indietro"), QStringLiteral("Scorrimento indietro"));
    Command3 = button("Command3", QStringLiteral("Avanti"), QStringLiteral("Scorrimento avanti"));
    Command4 = button("Command4", QStringLiteral("Stampa"), QStringLiteral("Stampa ordine"));
    Command9 = button("Command9", QStringLiteral("Esporta"), QStringLiteral("Esporta Ordine in formato EXCEL"));
    Command6 = button("Command6", QStringLiteral("Elimina Ordine"), QStringLiteral("Cancella ordine"));
    Command7 = button("Command7", QStringLiteral("Trasmetti Ordine"), QStringLiteral("Prepara ordine per la trasmissione"));
    Command2 = button("Command2", QStringLiteral("Uscita"), QStringLiteral("Uscita programma"));
    for (QPushButton* b : {Command1, Command5, Command8, Command3, Command4, Command9, Command6, Command7, Command2})
        buttons->addWidget(b);
    outer->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, &ord02::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &ord02::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &ord02::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &ord02::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &ord02::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &ord02::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &ord02::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &ord02::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &ord02::Command9_Click);
    connect(codw, &QLineEdit::textChanged, this, &ord02::codw_Change);
    connect(ricw, &QLineEdit::textChanged, this, &ord02::ricw_Change);
    connect(DBCombo1, qOverload<int>(&QComboBox::activated), this, &ord02::DBCombo1_Click);
    connect(DBCombo2, qOverload<int>(&QComboBox::activated), this, &ord02::DBCombo2_Click);
    connect(flex1, &QTableView::clicked, this, &ord02::flex1_Click);
    connect(flex1, &QTableView::doubleClicked, this, &ord02::flex1_DblClick);
    connect(quanw, &QLineEdit::textChanged, this, &ord02::quanw_Change);
    // The box gets the error text shown for a bad quantity and the four callbacks built by
    // rigaDellaQuantita. quanw_Change and quanw_Validate only forward to it.
    quantita_ = new orders::QuantityBox(quanw, {kBadQuantity, false, false}, rigaDellaQuantita(), this);
    quanw->installEventFilter(this);
    resize(1000, 620);
}

ord02::~ord02() = default;

// The key is taken from M().anno_ord and M().numero_ord, so setCurrentOrder or handOver must set
// them before the window loads. Markup and site are reset to 0, so a header without a site leaves
// the site at 0.
void ord02::Form_Load() {
    auto& m = M();
    key_ = {m.anno_ord, m.numero_ord};
    m.ricarico = 0;
    m.cod_sede = 0;
    DBCombo2->clear();

    QSqlDatabase d = db();
    DBCombo1->clear();
    QList<QVariantList> rows;
    // All customers are listed by description, and each item's data holds the customer code.
    database::readRows(d, QStringLiteral("SELECT codcliente, dsccliente FROM clienti ORDER BY Dsccliente"), {}, &rows);
    for (const QVariantList& r : std::as_const(rows))
        DBCombo1->addItem(r.at(1).toString(), r.at(0));
    database::readRows(d, QStringLiteral("SELECT codsede, dscsede FROM sedi WHERE codcliente = ? ORDER BY Dscsede"), {m.cod_cliente},
                       &rows);
    for (const QVariantList& r : std::as_const(rows))
        DBCombo2->addItem(r.at(1).toString(), r.at(0));

    m.prima_riga = 0;
    m.stato_ord = QStringLiteral(" ");
    m.tipo_ord = QStringLiteral(" ");
    QDate shownDate = m.data_ord.isValid() ? m.data_ord.date() : QDate::currentDate();
    QVariantList h;
    database::readRow(d,
                      QStringLiteral("SELECT cliente, codsede, fl3ts, fl1ts, dsccliente, dscsede, codlis, DataOr "
                                     "FROM testa WHERE numero = ? and  anno = ?"),
                      {key_.numero, key_.anno}, &h);
    // A short or missing header row means the order has none yet. The boxes then show the customer
    // and site names held in M(), and the site code shows 0 from the reset above.
    if (h.size() < 8) {
        DBCombo1->setEditText(m.desc_cliente.str());
        codcliw->setText(QString::number(m.cod_cliente));
        codsedw->setText(QString::number(m.cod_sede));
        DBCombo2->setEditText(m.desc_sede.str());
        // The header written below is dated today.
        shownDate = QDate::currentDate();
    } else {
        codcliw->setText(conv::str(h.at(0)));
        codsedw->setText(conv::str(h.at(1)));
        m.cod_cliente = h.at(0).toInt();
        // The order type (fl1ts) is taken only when a state (fl3ts) is stored. Otherwise both keep
        // the single space set above.
        if (!h.at(2).isNull()) {
            m.stato_ord = h.at(2).toString();
            if (!h.at(3).isNull())
                m.tipo_ord = h.at(3).toString();
        }
        DBCombo1->setEditText(h.at(4).toString());
        // Site name and code are taken only when the header has a site name. Otherwise cod_sede
        // stays 0.
        if (!h.at(5).isNull()) {
            DBCombo2->setEditText(h.at(5).toString());
            m.desc_sede = h.at(5).toString();
            m.cod_sede = h.at(1).toInt();
        }
        m.cod_listino = h.at(6).toString();
        if (const QDate stored = conv::dateOf(h.at(7)); stored.isValid())
            shownDate = stored;
    }
    // A price list code that reads as 0 becomes "01". Command1 and Command5 check this same field.
    if (conv::val(m.cod_listino.str()) == 0)
        m.cod_listino = QStringLiteral("01");
    totcow->clear();

    vedo();
    numerw->setText(QString::number(key_.numero));
    dataw->setText(conv::formatDate(shownDate));
    // State "T" turns off adding, quick entry, deleting and transmitting. Printing and export stay
    // on, and export can still send the file from exce.
    if (m.stato_ord == "T") {
        for (QPushButton* b : {Command1, Command5, Command6, Command7})
            b->setEnabled(false);
    }
    // Totals are computed and stored from the lines now in the database before testata writes the
    // header.
    caltot();
    testata();
    grid::showColumns(flex1, this, kColTotale - 1);
}

// Clears the shared selection variables. The date becomes ten spaces.
void ord02::Form_Unload() {
    auto& m = M();
    m.numero_sel = 0;
    m.anno_sel = 0;
    m.data_sel = QString(10, QLatin1Char(' '));
}

// ---- header and totals ---------------------------------------------------------------------------

void ord02::testata() {
    // Nothing is written while no customer is chosen or the order number is 0. Otherwise the
    // header starts from the settings, with fl1ts set to "1".
    const auto& m = M();
    if (m.cod_cliente == 0 || key_.numero == 0)
        return;
    orders::OrderHeader h = orders::headerFromSettings();
    h.fl1ts = QStringLiteral("1");
    QString err;
    if (!orders::ensureHeader(db(), key_, h, nullptr, &err))
        dialogs::critical(err);
}

// Every change to the lines ends here. The totals are always stored, even when there are no lines,
// and a failed store is only reported.
void ord02::caltot() {
    QSqlDatabase d = db();
    const orders::Totals t = orders::computeTotals(d, key_);
    if (!t.hasLines) {
        // Nothing left to add up: the boxes go empty and the header holds 0.
        txttiva->clear();
        txttot->clear();
        txtimp->clear();
        totcow->clear();
    } else {
        txttiva->setText(orders::formatAmount(t.imposta));
        txttot->setText(orders::formatAmount(t.totale));
        txtimp->setText(orders::formatAmount(t.imponibile));
        totcow->setText(orders::formatPackages(t.colli));
    }
    QString err;
    if (!orders::storeTotals(d, key_, t, &err))
        dialogs::critical(err);
}

// ---- the grid ------------------------------------------------------------------------------------

void ord02::showQuery(const orders::LineQuery& q) {
    // The columns, filter and sort order of the query are copied into the shared M() fields,
    // alongside query_.
    auto& m = M();
    query_ = q;
    m.sql_campi_righe = orders::lineColumns();
    m.sql_filtro_righe = q.filtro;
    m.sql_ordina_righe = q.ordina;
    QString err;
    if (!righe_.setQuery(db(), q, &err))
        dialogs::critical(err);
    // Columns are set up only once for each model. A read of zero rows gives the headers, and each
    // header is matched to its figure. If that read fails, the next showQuery tries again.
    if (!model_->hasColumns()) {
        QList<QVariantList> none;
        QStringList headers;
        if (righe_.read(db(), 0, 0, &none, &headers, &err)) {
            colonne_.clear();
            for (const QString& h : std::as_const(headers))
                colonne_.append(figures().of(h));
            model_->setColumns(headers, colonne_);
        }
    }
    // The grid knows every row of the query at once and reads those it shows.
    model_->setRows(righe_.count(), [this](int first, int count, QList<QVariantList>* rows, QString* error) {
        return righe_.read(db(), first, count, rows, nullptr, error);
    });
    flex1->scrollToTop();
}

// Grid rows are counted from 1, as in cella and moveTo, so 0 and anything past the row count are
// outside the grid.
bool ord02::tengoRiga(int row) { return row >= 1 && row <= righe(); }

// Widths are given in twips for at most the first nine columns, or fewer when the model has fewer.
void ord02::setWidths() {
    flex1->verticalHeader()->setFixedWidth(grid::twips(250));
    const int widths[] = {1050, 600, 1500, 4500, 400, 400, 1000, 400, 1300};
    for (int c = 0; c < 9 && c < model_->columnCount(); ++c)
        flex1->setColumnWidth(c, grid::twips(widths[c]));
}

// When the page starting at prima_riga is empty, the start steps back by kPage and the page is
// read again. For example, prima_riga 38 with no rows there becomes 19, and the page from 19 is
// shown. prima_riga never stays below 0.
void ord02::vedo() {
    auto& m = M();
    showQuery(orders::lineQuery(key_, orders::LineView::Page, m.prima_riga));
    if (model_->rowCount() == 0) {
        m.prima_riga = int16_t(m.prima_riga - kPage);
        const int from = m.prima_riga;
        if (m.prima_riga <= 0)
            m.prima_riga = 0;
        showQuery(orders::lineQuery(key_, orders::LineView::Page, from));
    }
    setWidths();
}

// Both helpers take 1-based row and column numbers and pass the model its 0-based ones.
QString ord02::cella(int row, int col) const { return model_->text(row - 1, col - 1); }

void ord02::setCella(int row, int col, const QString& text) { model_->setText(row - 1, col - 1, text); }

int ord02::righe() const { return model_->rowCount(); }

// The int16_t cast wraps a sum past the int16 range to a negative value, which the clamp then
// turns into 0. From 0 with fewer than 20 lines, the move goes to 19, finds no rows there, and
// vedo returns to 0.
void ord02::Command3_Click() {
    auto& m = M();
    m.prima_riga = int16_t(m.prima_riga + kPage);
    if (m.prima_riga <= 0)
        m.prima_riga = 0;
    vedo();
}

// Stepping back past the start sets 1, not 0. For example, 10 − 19 = −9 becomes 1.
void ord02::Command8_Click() {
    auto& m = M();
    m.prima_riga = int16_t(m.prima_riga - kPage);
    if (m.prima_riga <= 0)
        m.prima_riga = 1;
    vedo();
}

// An EAN filters the lines. An empty box shows the whole order rather than a page.
void ord02::codw_Change() {
    grid::paintYellow(codw);
    if (!codw->text().isEmpty())
        showQuery(orders::lineQuery(key_, orders::LineView::Ean, 0, codw->text()));
    else
        showQuery(orders::lineQuery(key_, orders::LineView::Whole));
}

void ord02::ricw_Change() {
    grid::paintYellow(ricw);
    // The description search runs even on empty text, unlike the EAN box, which then falls back to
    // the whole order.
    showQuery(orders::lineQuery(key_, orders::LineView::Description, 0, ricw->text()));
}

void ord02::DBCombo1_Click() {
    // Choosing a customer only reads the choice; the order keeps its customer.
}

// The site code comes from the item's data. The markup is read from sedi for the order's customer
// and site, and it keeps its earlier value when no row matches. The header is changed only when it
// exists and the chosen item has a name.
void ord02::DBCombo2_Click(int index) {
    auto& m = M();
    m.cod_sede = DBCombo2->itemData(index).toInt();
    codsedw->setText(QString::number(m.cod_sede));
    // The code box is repainted at once, before the database reads that follow.
    codsedw->repaint();
    m.desc_sede = DBCombo2->itemText(index);
    QSqlQuery s = database::select(db(), QStringLiteral("SELECT ric FROM sedi WHERE codcliente = ? and  codsede = ?"),
                                   {m.cod_cliente, m.cod_sede});
    if (s.next())
        m.ricarico = int16_t(s.value(0).toInt());
    if (!DBCombo2->itemText(index).isEmpty() && orders::headerExists(db(), key_)) {
        QString err;
        if (!orders::setSite(db(), key_, m.cod_sede, m.desc_sede.str(), &err))
            dialogs::critical(err);
    }
}

// ---- line gestures -------------------------------------------------------------------------------

void ord02::currentCell(int* row, int* col) const {
    // 1-based row and column of the grid's current cell, or 0 for both when there is none.
    const QModelIndex i = flex1->currentIndex();
    *row = i.isValid() ? i.row() + 1 : 0;
    *col = i.isValid() ? i.column() + 1 : 0;
}

// Moving keeps the current column, or uses column 0 when no cell is current. riga_ and
// M().riga_griglia follow the move.
bool ord02::moveTo(int row) {
    if (row < 1 || row > righe())
        return false;
    riga_ = row;
    M().riga_griglia = row;
    const int col = flex1->currentIndex().isValid() ? flex1->currentIndex().column() : 0;
    flex1->setCurrentIndex(model_->index(row - 1, col));
    return true;
}

// Lines are read from the database by their line number, never from the grid's text.
std::optional<orders::StoredLine> ord02::leggoRiga(int bns) const { return orders::readLine(db(), key_, bns); }

// The line number is the whole part of the value in column kColBns. For example, 7.0 gives 7.
int16_t ord02::bnsOf(int row) const { return int16_t(conv::wholePart32(model_->value(row - 1, kColBns - 1).toDouble())); }

void ord02::flex1_Click() {
    auto& m = M();
    int row = 0, col = 0;
    currentCell(&row, &col);
    // The clicked row and column are recorded even when they are 0, so a click outside the cells
    // leaves riga_ at 0. The quantity callbacks then see no line.
    riga_ = row;
    m.riga_griglia = row;
    m.colonna_griglia = int16_t(col);
    if (row <= 0 || col <= 0)
        return;
    m.riga_ord = bnsOf(row);
    if (col == kColQuantita) {
        // Clicking the quantity column starts a fresh entry in the quantity box for the clicked
        // line.
        quantita_->restart();
        quanw->setFocus();
    } else if (col == kColEan) {
        const auto riga = leggoRiga(m.riga_ord);
        if (!riga)
            return;
        // Quick line entry rewrites the chosen line of this order. It gets the line as stored, never the
        // grid's text: "1.200" packages there would be read back as 1.2.
        orders::setCurrentOrder(key_);
        // Always Ord01, even on terminals where Command5 opens Ord01b.
        forms::Form* window = forms::show(QStringLiteral("Ord01"));
        auto* entry = dynamic_cast<orders::LineEntry*>(window);
        if (!entry)
            return;
        entry->rigaScelta(*riga);
        if (auto* e = window->findChild<QLineEdit*>(QStringLiteral("codarw")))
            e->setFocus();
    }
}

void ord02::flex1_DblClick() {
    auto& m = M();
    int row = 0, col = 0;
    currentCell(&row, &col);
    riga_ = row;
    m.riga_griglia = row;
    // Only a double-click in the unit column acts. Any other double-click just records the row.
    if (col != kColUm || row <= 0)
        return;
    const QString previous = cella(row, kColUm);
    const QString unit = nextUnit(previous);
    // The new unit is shown before the stored line is read. When the cycle leaves the unit
    // unchanged as "  ", nothing is saved and only the totals are recomputed.
    setCella(row, kColUm, unit);
    flex1->viewport()->update();
    m.riga_ord = bnsOf(row);
    QSqlDatabase d = db();
    const auto riga = leggoRiga(m.riga_ord);
    if (!riga)
        return;
    if (unit != QStringLiteral("  ")) {
        const orders::OrderLine& stored = riga->line;
        const double imballo = stored.imballo.toDouble();
        // Unit, total and pieces are saved together: a line must never carry the new unit at the old price.
        orders::OrderLine change;
        change.unitam = unit;
        if (imballo > 0) {
            // The unit cycle prices "PZ" per piece and every other unit per package. Without a pack it prices
            // nothing: total and pieces stay.
            const orders::PricedLine priced =
                orders::priceLine(stored.quantita.toDouble(), imballo, stored.prezzo.toDouble(),
                                  unit == QStringLiteral("PZ") ? orders::Pricing::PerPiece : orders::Pricing::PerPackage,
                                  orders::Rounding::Cents);
            change.totrig = priced.totrig;
            change.colli = priced.colli;
        }
        QString err;
        // Only the unit, the total and the pieces are sent. The rounding to cents used here is not
        // used by the quantity box path.
        const bool saved = orders::rewriteLine(d, key_, m.riga_ord, change, &err, orders::RewrittenPieces::AsPriced);
        // The row shows the line as saved, or as it stayed.
        mostroRiga(row);
        if (!saved)
            dialogs::critical(err);
    }
    caltot();
}

// Up and Down stay between row 1 and the last row. Delete takes the row from the current cell, not
// from riga_, and removes that line without asking.
void ord02::flex1_KeyDown(int key) {
    auto& m = M();
    if (key == Qt::Key_Down) {
        if (tengoRiga(riga_ + 1))
            moveTo(riga_ + 1);
    } else if (key == Qt::Key_Up) {
        if (riga_ > 1)
            moveTo(riga_ - 1);
    } else if (key == Qt::Key_Delete) {
        int row = 0, col = 0;
        currentCell(&row, &col);
        riga_ = row;
        m.riga_griglia = row;
        if (row <= 0)
            return;
        m.riga_ord = bnsOf(row);
        // A line that can no longer be read is left alone, and the grid is not changed.
        if (!leggoRiga(m.riga_ord))
            return;
        QString err;
        if (!orders::removeLines(db(), key_, {m.riga_ord}, &err)) {
            dialogs::critical(err);
            return;
        }
        // Signals are blocked so that clearing the box does not reach quanw_Change and the
        // quantity box.
        quanw->blockSignals(true);
        quanw->clear();
        quanw->blockSignals(false);
        // The row is dropped from the query's rows and from the model, without reading the query
        // again. riga_ is clamped to the new count: deleting the last of 5 rows turns 5 into 4.
        righe_.remove(row - 1);
        model_->removeRow(row - 1);
        riga_ = std::min(riga_, righe());
        caltot();
    }
}

// Rereads that one row through righe_, so the grid shows the line as the database now holds it.
void ord02::mostroRiga(int row) {
    if (row <= 0 || row > righe())
        return;
    model_->reload(row - 1);
    flex1->viewport()->update();
}

void ord02::quanw_Validate() { quantita_->finished(); }

void ord02::quanw_Change() { quantita_->changed(); }

// The quantity box's four callbacks, in order: name the line, keep a copy of it, apply a quantity,
// and put the copy back. Each one reads riga_ when called, so it acts on the row current at that
// moment.
orders::QuantityBox::Line ord02::rigaDellaQuantita() {
    // bnsOf(riga_) is evaluated at every call, not when the callbacks are built.
    const auto bns = [this] { return bnsOf(riga_); };
    return {
        [this, bns]() -> QVariant {
            // No row or an out-of-range row gives a null value, meaning no line.
            if (riga_ <= 0 || riga_ > righe())
                return {};
            // A unit changed meanwhile prices the line anew: the entry after it starts from that line.
            return QVariantList{bns(), cella(riga_, kColUm)};
        },
        [this, bns]() -> std::optional<QVariant> {
            // The copy holds the quantity, total and pieces as stored, or nothing when the line
            // cannot be read.
            const auto riga = leggoRiga(bns());
            if (!riga)
                return std::nullopt;
            return QVariantList{riga->line.quantita, riga->line.totrig, riga->line.colli};
        },
        [this, bns](std::optional<double> qty, const QString&) {
            // A 0, or a number still being typed, leaves the line as it is until a quantity comes.
            if (!qty)
                return;
            auto& m = M();
            m.riga_ord = bns();
            const auto riga = leggoRiga(m.riga_ord);
            if (!riga)
                return;
            // The text passed with the quantity is not used, and only the stored line's pack size,
            // price and unit feed the pricing.
            const orders::OrderLine& stored = riga->line;
            // The quantity box prices "CT" per package, with the package size read back through its text,
            // and every other unit per piece; the line holds the pieces so priced.
            const orders::PricedLine priced =
                orders::priceLine(*qty, conv::val(conv::str(stored.imballo)), stored.prezzo.toDouble(),
                                  stored.unitam.toString() == QStringLiteral("CT") ? orders::Pricing::PerPackage
                                                                                   : orders::Pricing::PerPiece);
            orders::OrderLine change;
            change.quantita = *qty;
            change.totrig = priced.totrig;
            change.colli = priced.colli;
            QString err;
            if (!orders::rewriteLine(db(), key_, m.riga_ord, change, &err, orders::RewrittenPieces::AsPriced))
                dialogs::critical(err);
            // The row shows the line as saved (or as it stayed, when the save failed).
            mostroRiga(riga_);
            caltot();
        },
        [this, bns](const QVariant& kept) {
            // Missing list entries come back as invalid QVariants through QList::value.
            const QVariantList was = kept.toList();
            // The line as it was: its quantity, and the total and pieces that went with it.
            orders::OrderLine back;
            back.quantita = was.value(0);
            back.totrig = was.value(1);
            back.colli = was.value(2);
            QString err;
            if (!orders::rewriteLine(db(), key_, bns(), back, &err, orders::RewrittenPieces::AsPriced))
                dialogs::critical(err);
            mostroRiga(riga_);
            caltot();
            // The restored quantity is returned as plain text for the box to show.
            return conv::display(back.quantita, conv::Figure::Plain);
        }};
}

// Before moving, a typed entry is validated. At the first or last row it is still validated, even
// though the box does not move. After a move, the box starts afresh on the new line.
void ord02::quanw_KeyDown(int key) {
    const auto clearBox = [this] { quantita_->restart(); };
    // An entry left unfinished is told before the box moves to another line.
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && !quanw->text().isEmpty())
        quanw_Validate();
    if (key == Qt::Key_Down && tengoRiga(riga_ + 1)) {
        moveTo(riga_ + 1);
        clearBox();
    } else if (key == Qt::Key_Up && riga_ > 1) {
        moveTo(riga_ - 1);
        clearBox();
    }
}

// Only the listed keys are taken and marked handled, so the views do not move their own selection
// as well. Every other event goes to the base form.
bool ord02::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == flex1 && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Delete)) {
            flex1_KeyDown(key);
            return true;
        }
        if (watched == quanw && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            quanw_KeyDown(key);
            return true;
        }
    }
    return forms::Form::eventFilter(watched, event);
}

// ---- buttons -------------------------------------------------------------------------------------

void ord02::ripristinoCommand1() {
    // Undoes the waiting caption and yellow background that Command1_Click sets.
    Command1->setText(QStringLiteral("Listino"));
    Command1->setStyleSheet(QString());
    Command1->repaint();
}

void ord02::Command1_Click() {
    const auto& m = M();
    // A price list code that reads as 0 stops here. Form_Load sets "01" in that case, so this
    // applies only when the field changes after loading.
    if (conv::val(m.cod_listino.str()) == 0) {
        dialogs::critical(kNoPriceList);
        return;
    }
    Command1->setText(QStringLiteral("Attendere"));
    Command1->setStyleSheet(QStringLiteral("background-color: yellow"));
    Command1->repaint();
    // The whole editor is disabled while the article window is open. Here it is enabled again only
    // when that window cannot be shown.
    setEnabled(false);
    // The article windows add to the order shown here.
    orders::setCurrentOrder(key_);
    // Search mode 1 opens art07, and any other value opens art06b.
    if (!forms::show(m.modo_ricerca == 1 ? QStringLiteral("art07") : QStringLiteral("art06b"))) {
        // No article window to give the editor back: it stays usable.
        ripristinoCommand1();
        setEnabled(true);
    }
}

void ord02::Command5_Click() {
    const auto& m = M();
    if (conv::val(m.cod_listino.str()) == 0) {
        dialogs::critical(kNoCustomer);
        return;
    }
    orders::setCurrentOrder(key_);
    // Terminal types whose first six characters are "VELIRA" get Ord01b, and all others get Ord01.
    forms::show(m.tipo_terminale.str().left(6) == QStringLiteral("VELIRA") ? QStringLiteral("Ord01b") : QStringLiteral("Ord01"));
}

void ord02::Command2_Click() {
    QString err;
    // An error from dropIfEmpty is shown, but the exit goes on. The quick entry window is unloaded
    // with the editor, and Ord03 is shown.
    if (!orders::dropIfEmpty(db(), key_, nullptr, &err))
        dialogs::critical(err);
    forms::unload(QStringLiteral("Ord01"));
    forms::unload(QStringLiteral("ord02"));
    forms::show(QStringLiteral("Ord03"));
}

void ord02::Command6_Click() {
    // The question defaults to No. The order is not deleted here: its header is given the
    // cancelled state.
    if (dialogs::msgBox(QStringLiteral("Attenzione  !!  Sei sicuro di voler Eliminare questo Ordine ?"),
                        dialogs::Buttons::YesNo, dialogs::Icon::Critical, QStringLiteral("Cancellazione Ordine"),
                        dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    QSqlDatabase d = db();
    // Without a header there is nothing to mark, and the window still closes. A failed state
    // change keeps the editor open.
    if (orders::headerExists(d, key_)) {
        QString err;
        if (!orders::setState(d, key_, QString::fromLatin1(orders::kStateCancelled), &err)) {
            dialogs::critical(err);
            return;
        }
    }
    forms::unload(QStringLiteral("ord02"));
    forms::show(QStringLiteral("Ord03"));
}

void ord02::Command7_Click() {
    auto& m = M();
    // An order without lines has an empty total box: it hands 0.
    m.totale_ord = Currency::fromVariant(txttot->text());
    // The transmission works on the order shown here.
    orders::setCurrentOrder(key_);
    // The editor is unloaded before the transmission window opens.
    forms::unload(QStringLiteral("ord02"));
    forms::show(QStringLiteral("trxord"));
}

void ord02::Command4_Click() {
    const auto& m = M();
    // The print window is shown, and events are processed so it is drawn before the print work
    // runs.
    forms::show(QStringLiteral("prt01"));
    QCoreApplication::processEvents();
    orders::OrderPrintInfo info;
    info.key = key_;
    QSqlDatabase d = db();
    QSqlQuery h = database::select(d, QStringLiteral("SELECT DataOr FROM testa WHERE Anno = ? AND Numero = ?"),
                                   {key_.anno, key_.numero});
    // The date comes from the stored header, or from M().data_ord when there is no header row.
    info.dataOr = h.next() ? conv::dateOf(h.value(0)) : m.data_ord.date();
    info.codCliente = m.cod_cliente;
    info.descCliente = m.desc_cliente.str();
    info.descSede = m.desc_sede.str();
    const printer::EndResult r = orders::printOrder(printer::current(), d, info);
    // The print window is unloaded whether or not printing succeeded, and only then is an error
    // shown.
    forms::unload(QStringLiteral("prt01"));
    if (!r.ok)
        dialogs::critical(r.error);
}

void ord02::Command9_Click() { exce(); }

void ord02::exce() {
    // The template path is read first, so the message can name it. A non-empty result from
    // ensureExportTemplate means the template could not be provided.
    const QString templ = orders::exportTemplatePath();
    if (!orders::ensureExportTemplate().isEmpty()) {
        dialogs::critical(QStringLiteral(" Attenzione ... File ") + templ + QStringLiteral(" non esiste"));
        return;
    }
    const QString err = orders::writeExportWorkbook(db(), key_);
    if (!err.isEmpty()) {
        dialogs::critical(err);
        return;
    }
    const QString real = drive::realPath(orders::exportWorkbookPath());
    // The saved workbook is shown for review in the desktop's spreadsheet program.
    if (!qEnvironmentVariableIsSet("SORVEL_NO_VIEWER"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(real));
    // The question defaults to Yes, and any other answer stops with the file written but not sent.
    if (dialogs::msgBox(QStringLiteral("Sei sicuro di voler trasmettere l'ordine ?"), dialogs::Buttons::YesNo,
                        dialogs::Icon::None, QStringLiteral("sorvel"), dialogs::Answer::Yes) != dialogs::Answer::Yes)
        return;
    if (!QFileInfo(real).isFile()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!! File ordine non esiste ...."), QStringLiteral("sorvel"));
        return;
    }
    // One upload step sends the workbook under the export file name, and the progress callback
    // ignores its text.
    const ftpx::Outcome out =
        ftpx::run(*ftp_, ftpx::Caller::Exce, {ftpx::Step::put(real, orders::exportFileName())}, [](const QString&) {});
    // The outcome's message is shown whether the upload worked or not, and the editor closes only
    // when it worked.
    ftpx::showMessage(out.reaction);
    if (out.ok)
        forms::unload(QStringLiteral("ord02"));
}
