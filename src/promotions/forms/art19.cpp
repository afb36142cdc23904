/*
 * Shows the lines of the promotion chosen in art16t and lets the user order from them.
 * ModelloRighe wraps the query of lines: it formats the cells, colours the markup and keeps what
 * the user has typed over the quantity and unit cells until the next query. Every search goes
 * through interrogo, which stores the query, drops the typed texts and resets the shared selected
 * row riga_griglia to 0. A click sets that row again, 1-based, and the quantity box's callbacks
 * read and write the quantity of that row, keyed by the promotion and the row's bns. "Crea Ordine
 * " narrows the grid to the selected lines, creates the order and hands it over to the order
 * windows.
 */
#include "promotions/forms/art19.h"

#include "app/modulo1.h"
#include "orders/forms/handover.h"
#include "orders/forms/quantitybox.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"
#include "platform/printer.h"
#include "promotions/cassa.h"
#include "promotions/ordine.h"

#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(art19);

namespace promozioni {

// The promotion's lines as the grid shows them: amounts and margins with two decimals, the markup's
// cell yellow or red by its sign, and what the user typed over the quantity and unit cells.
class ModelloRighe : public grid::QueryModel {
public:
    using grid::QueryModel::QueryModel;

    // The typed text is keyed by 0-based row and column and shown in place of the query's value;
    // dataChanged makes the view repaint that one cell.
    void scrivo(int row, int col, const QString& testo) {
        typed_.insert({row, col}, testo);
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i);
    }
    // Typed texts are tied to row numbers, so they have to be dropped whenever a new query
    // renumbers the rows; interrogo does this.
    void dimentico() { typed_.clear(); }
    // The cell's text as the user sees it.
    QString testo(int row, int col) const {
        const auto t = typed_.constFind({row, col});
        // Without typed text, the stored value is formatted by testoCella for its column.
        return t != typed_.constEnd() ? *t : testoCella(col, value(row, col));
    }

    // The titles the user knows the columns by, whatever case the engine gives the names in.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const char* const titoli[kColonne] = {"Qta", "Cod_Int", "Ean", "Descrizione", "UM", "Imballo", "Costo",
                                                     "Iva", "PrzPro", "Marg", "Stato", "PrzVen", "MargVen", "CodFor",
                                                     "T_Off", "codrep", "codfor", "desgru", "bns", "CosVen"};
        // Only horizontal display titles within the first kColonne sections are replaced; every
        // other request goes to the base model.
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColonne)
            return QString::fromLatin1(titoli[section]);
        return grid::QueryModel::headerData(section, o, role);
    }

    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return testo(i.row(), i.column());
        case Qt::BackgroundRole:
            // The markup cell is red when margineNegativo says so and yellow otherwise; an empty
            // markup gets no colour.
            if (i.column() == MargVen && !value(i.row(), MargVen).isNull())
                return QBrush(margineNegativo(value(i.row(), MargVen)) ? QColor(255, 0, 0) : QColor(255, 255, 0));
            return {};
        case Qt::TextAlignmentRole:
            switch (i.column()) {
            // Numeric columns are right-aligned; the rest keep the view's default alignment.
            case Qta: case Cod_Int: case Imballo: case Costo: case PrzPro: case Marg: case PrzVen: case MargVen:
                return int(Qt::AlignRight | Qt::AlignVCenter);
            default:
                return {};
            }
        default:
            return grid::QueryModel::data(i, role);
        }
    }

private:
    // Keyed by (row, column), both 0-based, as scrivo stores them.
    QHash<QPair<int, int>, QString> typed_;
};

}  // namespace promozioni

namespace {

// Opens the database on the path held in the shared state, on every call.
QSqlDatabase db() { return database::open(M().percorso_dati); }

}  // namespace

art19::art19() {
    setWindowTitle(QStringLiteral("Gestione Promozioni"));
    auto* outer = new QVBoxLayout(this);
    auto* titolo = new QLabel(QStringLiteral("Prodotti in Offerta"), this);
    titolo->setStyleSheet(QStringLiteral("color: blue; font-size: 14pt; font-weight: bold;"));
    outer->addWidget(titolo);

    auto* top = new QGridLayout;
    deslisw = new QLineEdit(this);
    deslisw->setObjectName(QStringLiteral("deslisw"));
    deslisw->setReadOnly(true);
    // The description and article-count boxes are for reading only and are skipped when focus
    // moves.
    deslisw->setFocusPolicy(Qt::NoFocus);
    nrartw = new QLineEdit(this);
    nrartw->setObjectName(QStringLiteral("nrartw"));
    nrartw->setReadOnly(true);
    nrartw->setFocusPolicy(Qt::NoFocus);
    nrartw->setMaximumWidth(90);
    top->addWidget(deslisw, 0, 0, 1, 3);
    top->addWidget(nrartw, 0, 3);
    // Each search box gets this window as its event filter, for the yellow highlight on a click
    // and for Down moving to the grid.
    const auto ricerca = [&](const char* name, const QString& caption, int col) {
        top->addWidget(new QLabel(caption, this), 1, col);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->installEventFilter(this);
        top->addWidget(e, 2, col);
        return e;
    };
    ricw = ricerca("ricw", QStringLiteral("Ricerca alfabetica"), 0);
    codw = ricerca("codw", QStringLiteral("Per Codice"), 1);
    Eanw = ricerca("Eanw", QStringLiteral("Per Ean"), 2);
    auto* frame = new QGroupBox(QStringLiteral("Inserire la quantita"), this);
    quanw = new QLineEdit(frame);
    quanw->setObjectName(QStringLiteral("quanw"));
    quanw->installEventFilter(this);
    (new QHBoxLayout(frame))->addWidget(quanw);
    top->addWidget(frame, 1, 3, 2, 1);
    Cmdok = new QPushButton(QStringLiteral("Crea Ordine "), this);
    Cmdok->setObjectName(QStringLiteral("Cmdok"));
    Command10 = new QPushButton(QStringLiteral("Stampa"), this);
    Command10->setObjectName(QStringLiteral("Command10"));
    // The exit is a picture without a caption.
    Cmdesc = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    Cmdesc->setObjectName(QStringLiteral("Cmdesc"));
    Cmdesc->setToolTip(QStringLiteral("Uscita"));
    top->addWidget(Cmdok, 0, 4);
    top->addWidget(Command10, 1, 4);
    top->addWidget(Cmdesc, 2, 4);
    top->setColumnStretch(0, 2);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(2, 1);
    outer->addLayout(top);

    flex1 = new QTableView(this);
    flex1->setObjectName(QStringLiteral("flex1"));
    flex1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex1->setSelectionMode(QAbstractItemView::SingleSelection);
    flex1->verticalHeader()->setDefaultSectionSize(20);
    grid::blankRowHeader(flex1);
    // The grid's Up and Down keys are taken by eventFilter, so moving between rows always updates
    // riga_griglia.
    flex1->installEventFilter(this);
    Data1 = new promozioni::ModelloRighe(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    flex1->setModel(Data1);
    outer->addWidget(flex1, 1);

    connect(ricw, &QLineEdit::textChanged, this, &art19::ricw_Change);
    connect(ricw, &QLineEdit::returnPressed, this, &art19::ricw_KeyPress);
    connect(codw, &QLineEdit::returnPressed, this, &art19::codw_KeyPress);
    connect(Eanw, &QLineEdit::returnPressed, this, &art19::Eanw_KeyPress);
    connect(flex1, &QTableView::clicked, this, &art19::flex1_Click);
    connect(flex1, &QTableView::doubleClicked, this, &art19::flex1_DblClick);
    // What is typed is the line's quantity as it is typed: 0, or nothing left in the box, takes the
    // line out of the order; a decimal comma is a decimal mark.
    quantita_ = new orders::QuantityBox(
        quanw, {promozioni::kQuantitaNonValida, true, true},
        {[this]() -> QVariant {
             // With no row chosen, which is the state after every query, this gives an invalid
             // value.
             const int riga = rigaScelta();
             return riga > 0 && riga <= Data1->rowCount() ? QVariant(bnsRiga(riga)) : QVariant();
         },
         [this]() -> std::optional<QVariant> {
             QString errore;
             const std::optional<QVariant> salvata = promozioni::quantitaSalvata(db(), chiave_, bnsRiga(rigaScelta()), &errore);
             // A message appears only when the lookup both found nothing and left an error text.
             // bnsRiga gives 0 when riga_griglia is out of range.
             if (!salvata && !errore.isEmpty())
                 dialogs::critical(errore);
             return salvata;
         },
         [this](std::optional<double> quantita, const QString& testo) {
             // The cell shows the text as typed even when it is no quantity; only a value that
             // converts is written to the database.
             Data1->scrivo(rigaScelta() - 1, promozioni::Qta, testo);
             QString errore;
             if (quantita && !promozioni::scriviQuantita(db(), chiave_, bnsRiga(rigaScelta()), *quantita, nullptr, &errore))
                 dialogs::critical(errore);
         },
         [this](const QVariant& salvata) {
             // The saved value is formatted the way the grid shows quantities, put back into the
             // cell, written to the database again and returned as the box's text.
             const QString testo = promozioni::testoCella(promozioni::Qta, salvata);
             Data1->scrivo(rigaScelta() - 1, promozioni::Qta, testo);
             QString errore;
             if (!promozioni::scriviQuantita(db(), chiave_, bnsRiga(rigaScelta()), salvata, nullptr, &errore))
                 dialogs::critical(errore);
             return testo;
         }},
        this);
    connect(quanw, &QLineEdit::textChanged, this, &art19::quanw_Change);
    connect(Cmdok, &QPushButton::clicked, this, &art19::Cmdok_Click);
    connect(Command10, &QPushButton::clicked, this, &art19::Command10_Click);
    connect(Cmdesc, &QPushButton::clicked, this, &art19::Cmdesc_Click);
    resize(1250, 680);
}

void art19::Form_Load() {
    Modulo1& m = M();
    // The promotion the list chose, kept for the window's whole life: its searches, its print and its
    // order all work on it, whatever the shared variables hold meanwhile.
    chiave_ = {m.anno_promo, m.numero_promo};
    // Only the date part of each shared sell-out value is kept.
    dal_ = m.offerta_dal.date();
    al_ = m.offerta_al.date();
    const promozioni::Interrogazione q = promozioni::apertura(chiave_);
    m.sql_filtro = q.filtro;
    m.articolo_ean = 0;
    m.sql_tabelle.clear();
    m.sql_campi = promozioni::campiRighe();
    m.sql_ordina = q.ordina;
    interrogo(q);
    deslisw->setText(promozioni::intestazione(chiave_.numero, dal_, al_));
    // The count is set only when the promotion has lines; otherwise the box keeps its text.
    if (Data1->rowCount() > 0)
        nrartw->setText(QString::number(Data1->rowCount()));
    setWindowTitle(QStringLiteral("Gestione Promozioni  ") + QString::number(m.indicatore_promo) + QLatin1Char(' ') +
                   m.desc_cliente.str() + QLatin1Char(' ') + QString::number(QDate::currentDate().year()));
}

void art19::interrogo(const promozioni::Interrogazione& q) {
    // corrente_ is what the print and a failed order go back to, so it always matches what the
    // grid shows.
    corrente_ = q;
    Data1->dimentico();
    // With the chosen row reset, the quantity box has no row to write to until the next click.
    M().riga_griglia = 0;
    if (!Data1->setQuery(db(), q.sql(), q.valori))
        dialogs::critical(Data1->lastError());
    vedo();
}

void art19::vedo() {
    flex1->verticalHeader()->setFixedWidth(grid::twips(300));
    // The selling price, the markup and the supplier's code get room for their whole value (a price of
    // five figures, a nine-digit code) where the old screen cut them.
    const int larghezze[] = {500, 1000, 1600, 4300, 500, 900, 1200, 500, 1200, 900, 2800, 1200, 900, 1000, 1800};
    // Up to 15 widths; a query with fewer columns sets only as many widths as it has columns.
    for (int c = 0; c < 15 && c < Data1->columnCount(); ++c)
        flex1->setColumnWidth(c, grid::twips(larghezze[c]));
}

void art19::chiaro() {
    for (QLineEdit* e : {ricw, codw, Eanw})
        grid::paintPlain(e);
}

// Row and column are 1-based and typed text counts: cella(1, 1) is the first line's Qta text as
// displayed.
QString art19::cella(int row, int col) const { return Data1->testo(row - 1, col - 1); }

int art19::righe() const { return Data1->rowCount(); }

int art19::bnsRiga(int row) const {
    // row is 1-based like riga_griglia; with 10 rows, bnsRiga(0) and bnsRiga(11) both give 0.
    if (row < 1 || row > Data1->rowCount())
        return 0;
    return conv::wholePart32(conv::val(conv::str(Data1->value(row - 1, promozioni::Bns))));
}

int art19::rigaScelta() const { return M().riga_griglia.toInt(); }

void art19::ricw_Change() {
    // Each keystroke runs the query again, positioned by the typed text; Enter searches the
    // description instead.
    interrogo(promozioni::ricerca(chiave_, promozioni::Ricerca::Posizione, ricw->text()));
}

void art19::ricw_KeyPress() {
    interrogo(promozioni::ricerca(chiave_, promozioni::Ricerca::Descrizione, ricw->text()));
}

void art19::codw_KeyPress() { interrogo(promozioni::ricerca(chiave_, promozioni::Ricerca::Codice, codw->text())); }

void art19::Eanw_KeyPress() { interrogo(promozioni::ricerca(chiave_, promozioni::Ricerca::Ean, Eanw->text())); }

void art19::flex1_Click(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // The shared row is 1-based, so the grid's first row is 1.
    M().riga_griglia = index.row() + 1;
    // The quantity box starts over for the new row before it takes the focus.
    quantita_->restart();
    quanw->setFocus();
}

void art19::quanw_Change() { quantita_->changed(); }

void art19::flex1_DblClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // Any double-click chooses the row, but only one on the UM column changes the unit.
    M().riga_griglia = index.row() + 1;
    if (index.column() != promozioni::UM)
        return;
    // The next unit follows from the text shown, which may already be a unit set by an earlier
    // double-click.
    const QString unita = promozioni::unitaSuccessiva(Data1->testo(index.row(), promozioni::UM));
    Data1->scrivo(index.row(), promozioni::UM, unita);
    QString errore;
    if (!promozioni::scriviUnita(db(), chiave_, bnsRiga(index.row() + 1), unita, &errore))
        dialogs::critical(errore);
}

bool art19::spostoRiga(int verso, bool svuota) {
    const int riga = rigaScelta();
    // verso is +1 for Down and −1 for Up. From row 1, Up gives 0 and is refused, and so is any
    // move when no row is chosen.
    const int nuova = riga + verso;
    if (nuova < 1 || nuova > Data1->rowCount() || riga < 1)
        return false;
    M().riga_griglia = nuova;
    // The current cell's column is kept, so the cursor moves straight up or down.
    const int colonna = flex1->currentIndex().isValid() ? flex1->currentIndex().column() : 0;
    // setCurrentIndex does not emit clicked, so riga_griglia is set here directly rather than by
    // flex1_Click.
    flex1->setCurrentIndex(Data1->index(nuova - 1, colonna));
    // A move from the quantity box restarts the box for the new row; a move in the grid leaves the
    // box as it is.
    if (svuota)
        quantita_->restart();
    return true;
}

bool art19::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int verso = key == Qt::Key_Down ? 1 : -1;
            if (watched == flex1 || watched == quanw) {
                spostoRiga(verso, watched == quanw);
                // The arrow is consumed even when spostoRiga refuses it, so the view never moves
                // its cursor away from riga_griglia on its own.
                return true;
            }
            // Down leaves the description and code boxes for the grid; in the EAN box it is passed
            // on as usual.
            if (key == Qt::Key_Down && (watched == ricw || watched == codw)) {
                flex1->setFocus();
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress && (watched == ricw || watched == codw || watched == Eanw)) {
        // All three search boxes turn plain and the clicked one turns yellow; the press itself
        // still goes on to the box.
        chiaro();
        grid::paintYellow(static_cast<QWidget*>(watched));
    }
    return forms::Form::eventFilter(watched, event);
}

void art19::Cmdok_Click() {
    // The default answer is No, and any answer but Yes leaves the window as it is.
    if (dialogs::msgBox(QStringLiteral("Attenzione  !!  Sei sicuro di voler confermare questo Ordine ?"), dialogs::Buttons::YesNo,
                        dialogs::Icon::Critical, QStringLiteral("Conferma articoli in offerta"),
                        dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    Modulo1& m = M();
    m.articolo_ean = 0;
    m.sql_tabelle = QStringLiteral("locmo");
    // The grid now shows only the selected lines, and corrente_ becomes that query.
    interrogo(promozioni::selezionate(chiave_));
    // With no selected line, the window stays on the empty selection.
    if (Data1->rowCount() == 0) {
        dialogs::information(QStringLiteral("ATTENZIONE !!! Non \u00e8 stata fatta nessuna selezione !!!"));
        return;
    }
    creo_off();
}

void art19::creo_off() {
    // The order uses the promotion and the sell-out dates stored at load, not the current shared
    // values.
    const promozioni::OrdineCreato r = promozioni::creaOrdine(db(), chiave_, dal_, al_);
    if (!r.errore.isEmpty()) {
        // On an error the grid keeps showing the selection.
        dialogs::critical(QStringLiteral("Impossibile creare l'ordine: ") + r.errore);
        return;
    }
    if (!r.mancanti.isEmpty())
        dialogs::exclamation(QStringLiteral("ATTENZIONE !!! Articoli non presenti in anagrafica, non ordinati:\n") +
                             r.mancanti.join(QLatin1Char('\n')));
    // Not one line could be ordered: no order, and the window stays on the promotion.
    if (!r.key.isValid()) {
        // The selection query runs again, so the grid shows the database as the attempt left it.
        interrogo(corrente_);
        return;
    }
    Modulo1& m = M();
    // The number of ordered lines goes into a 16-bit shared field.
    m.riga_ord = int16_t(r.righe);
    // Both promotion windows close before the order is handed over, dated today.
    forms::unload(QStringLiteral("art19"));
    forms::unload(QStringLiteral("art16t"));
    orders::handOver(r.key, QDate::currentDate());
}

promozioni::DatiStampa art19::datiStampa() const {
    // The print header takes the promotion and dates stored at load, plus the customer's trimmed
    // description.
    promozioni::DatiStampa d;
    d.numero = chiave_.numero;
    d.dal = dal_;
    d.al = al_;
    d.societa = M().desc_cliente.trimmed();
    return d;
}

void art19::stampa2() {
    QString errore;
    // The print covers corrente_, so after a search only the lines found are printed.
    if (!promozioni::stampa2(printer::current(), db(), corrente_, datiStampa(), nullptr, &errore))
        dialogs::critical(errore);
}

void art19::testap2() { promozioni::testap2(printer::current(), datiStampa()); }

void art19::Command10_Click() { stampa2(); }

void art19::Cmdesc_Click() { forms::unload(QStringLiteral("art19")); }

void art19::dalmirt(QIODevice& out, const QString& tracciato) {
    // This works on the grid's current cell, not on riga_griglia; with no current cell it writes
    // nothing and leaves the shared fields alone.
    const QModelIndex i = flex1->currentIndex();
    if (!i.isValid())
        return;
    Modulo1& m = M();
    const int riga = i.row();
    // The row's EAN and VAT rate go into the shared working fields, which ctrbar below also reads.
    m.ean_lavoro = Data1->value(riga, promozioni::Ean).toString();
    m.iva_lavoro = conv::str(Data1->value(riga, promozioni::Iva));
    QString ean = m.ean_lavoro;
    const promozioni::cassa::Articolo a{Data1->value(riga, promozioni::PrzVen), Data1->value(riga, promozioni::Descrizione).toString(),
                                        Data1->value(riga, promozioni::Iva)};
    const QStringList record = promozioni::cassa::dalmirt(a, tracciato, ean, &printer::current());
    // The code comes back padded to 13 characters, or blanked by the check-digit test, and
    // replaces the shared one.
    m.ean_lavoro = ean;
    for (const QString& r : record)
        out.write(codec::encode(r) + "\r\n");
}

QChar art19::ctrbar() {
    QString ean = M().ean_lavoro;
    // The test may blank the shared working EAN; the code it leaves replaces the shared value.
    const QChar esito = promozioni::cassa::ctrbar(ean, &printer::current());
    M().ean_lavoro = ean;
    return esito;
}
