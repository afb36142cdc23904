/*
 * Lists the current customer's delivery sites and hands the chosen code to the site card through
 * M().cod_sede. A click on a row or on its header sets that code. A double click opens sed01 over
 * the list, while the edit and insert buttons close the list first. Inserting sets the code to 0
 * so the card starts a new site. Deleting removes the chosen site and reads the list again.
 */
#include "settings/forms/sed02.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"
#include "settings/outlet.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(sed02);

namespace {

// Codice comes first because chooseCurrentRow reads column 0 as the site code. codcliente is
// selected so Elimina can match on it.
const QString kListQuery = QStringLiteral(
    "SELECT codsede AS Codice, dscsede AS Descrizione, indirizzo AS Indirizzo, citta AS \"Città\", codcliente "
    "FROM sedi WHERE codcliente = ? ORDER BY dscsede COLLATE NOCASE");

// The same message covers a site not found, a refused remove and a failed reread.
const QString kRefused = QStringLiteral("Questa Sede non può essere eliminata perchè ha dei movimenti in scadenze ...");

}  // namespace

sed02::sed02() {
    setWindowTitle(QStringLiteral("Sedi di Consegna"));
    auto* outer = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Cliente"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    head->addWidget(Label1);
    head->addWidget(Label2);
    head->addWidget(Label3, 1);
    outer->addLayout(head);

    flex1 = new QTableView(this);
    grid::blankRowHeader(flex1);
    flex1->setObjectName(QStringLiteral("flex1"));
    flex1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex1->setSelectionBehavior(QAbstractItemView::SelectRows);
    flex1->setSelectionMode(QAbstractItemView::SingleSelection);
    model = new grid::SqlModel(this);
    flex1->setModel(model);
    outer->addWidget(flex1, 1);
    connect(flex1, &QTableView::clicked, this, &sed02::flex1_Click);
    connect(flex1, &QTableView::doubleClicked, this, &sed02::flex1_DblClick);
    // The narrow first column picks its row like any cell: a row shown as chosen must be the one that
    // "Elimina" and "Visualizza/Modifica" act on.
    const auto atRow = [this](int row) { flex1->setCurrentIndex(model->index(row, 0)); };
    connect(flex1->verticalHeader(), &QHeaderView::sectionClicked, this, [this, atRow](int row) {
        atRow(row);
        flex1_Click();
    });
    connect(flex1->verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this, atRow](int row) {
        atRow(row);
        flex1_DblClick();
    });

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    editButton = button("editButton", QStringLiteral("Visualizza/Modifica"));
    insertButton = button("insertButton", QStringLiteral("Inserimento"));
    deleteButton = button("deleteButton", QStringLiteral("Elimina"));
    exitButton = button("exitButton", QStringLiteral("Uscita"));
    exitButton->setToolTip(QStringLiteral("Uscita programma"));
    outer->addLayout(buttons);
    connect(editButton, &QPushButton::clicked, this, &sed02::Visualizza_Click);
    connect(insertButton, &QPushButton::clicked, this, &sed02::Inserimento_Click);
    connect(deleteButton, &QPushButton::clicked, this, &sed02::Elimina_Click);
    // Exit closes only the list, and cod_sede keeps its last value.
    connect(exitButton, &QPushButton::clicked, this, [] { forms::unload(QStringLiteral("sed02")); });
    resize(760, 420);
}

void sed02::Form_Load() {
    Label2->setText(QString::number(M().cod_cliente));
    Label3->setText(outlet::blanksForNuls(M().desc_cliente.str()));
    requery();
}

bool sed02::requery() {
    QString error;
    // The customer code fills the single ? of the list query.
    const bool ok = grid::setBoundQuery(model, database::open(M().percorso_dati), kListQuery, {M().cod_cliente}, &error);
    // Column widths are set even when the query failed.
    vedo();
    return ok;
}

void sed02::vedo() {
    flex1->verticalHeader()->setFixedWidth(grid::twips(200));
    // Widths in twips for Codice, Descrizione, Indirizzo, Città and codcliente, each converted by
    // grid::twips; columns past the fifth keep their size.
    const int widths[] = {800, 3200, 3500, 2000, 3000};
    for (int c = 0; c < model->columnCount() && c < 5; ++c)
        flex1->setColumnWidth(c, grid::twips(widths[c]));
}

bool sed02::chooseCurrentRow() {
    const QModelIndex current = flex1->currentIndex();
    // With no current row, cod_sede keeps whatever it held and false is returned.
    if (!current.isValid())
        return false;
    M().cod_sede = model->data(model->index(current.row(), 0)).toInt();
    return true;
}

void sed02::flex1_Click() { chooseCurrentRow(); }

void sed02::flex1_DblClick() {
    // The list stays open behind the card, which is why sed01 freezes its code when it loads.
    if (chooseCurrentRow())
        forms::show(QStringLiteral("sed01"));
}

void sed02::Visualizza_Click() {
    // A code of 0 means no site has been chosen.
    if (M().cod_sede != 0) {
        forms::unload(QStringLiteral("sed02"));
        forms::show(QStringLiteral("sed01"));
    } else {
        dialogs::critical(QStringLiteral("ATTENZIONE ! ! ! . Selezionare prima una Sede !!!"));
    }
}

void sed02::Inserimento_Click() {
    forms::unload(QStringLiteral("sed02"));
    // A code of 0 makes sed01 allocate the next code and open an empty card.
    M().cod_sede = 0;
    forms::show(QStringLiteral("sed01"));
}

void sed02::Elimina_Click() {
    // Any answer but Yes leaves the site untouched.
    if (dialogs::msgBox(QStringLiteral("Sei sicuro di voler cancellare questa Sede ..."), dialogs::Buttons::YesNo,
                        dialogs::Icon::None, {}, dialogs::Answer::Yes) != dialogs::Answer::Yes)
        return;
    // Runs the list query again and finds the chosen site in it, matching the customer and the
    // Codice alias.
    Recordset rs = Recordset::query(database::open(M().percorso_dati), kListQuery, {M().cod_cliente});
    if (!rs.isOpen() || !rs.findFirst(QStringLiteral("codcliente = ? and Codice = ?"), {M().cod_cliente, M().cod_sede})) {
        dialogs::critical(kRefused);
        return;
    }
    // The list is reread only after a successful remove, and a failure of either step gives the
    // same refusal.
    if (!rs.remove() || !requery())
        dialogs::critical(kRefused);
}
