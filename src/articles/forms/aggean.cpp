/*
 * Lists the EAN codes linked to one article and prints them with articoli::stampoEan. The article
 * code comes from Modulo1's articolo_ean, which the caller sets before showing the window.
 * Form_Load shows that code in a read-only box and loads its codean rows, ordered by code, into an
 * EanGridModel. Stampa Ean fetches every pending row, collects the first column and unloads the
 * window after printing.
 */
#include "articles/forms/aggean.h"

#include "app/modulo1.h"
#include "articles/articoli.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"
#include "platform/printer.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(aggean);

// The codes with their article; the article column is centred.
class EanGridModel : public grid::SqlModel {
public:
    using grid::SqlModel::SqlModel;
    // Only the alignment of column 1, the article code, is changed; every other role and column
    // comes from grid::SqlModel.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (role == Qt::TextAlignmentRole && index.column() == 1)
            return int(Qt::AlignCenter);
        return grid::SqlModel::data(index, role);
    }
};

aggean::aggean() {
    setWindowTitle(QStringLiteral("Aggancio Codici Ean "));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Codice Articolo"), this));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    top->addWidget(Text1);
    outer->addLayout(top);

    auto* frame = new QGroupBox(QStringLiteral("Elenco Codici Ean associati"), this);
    auto* fl = new QVBoxLayout(frame);
    DBGrid1 = new QTableView(frame);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Data1 = new EanGridModel(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    DBGrid1->setModel(Data1);
    // The codes are the window's whole point: each column is as wide as its longest text.
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    fl->addWidget(DBGrid1);
    outer->addWidget(frame, 1);

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Stampa Ean"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Esci"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &aggean::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &aggean::Command2_Click);
    resize(420, 360);
}

void aggean::Form_Load() {
    // Read once at load; art03's Altri Ean sets it just before showing this window.
    const int32_t code = M().articolo_ean;
    Text1->setText(QString::number(code));
    QString error;
    // The code is bound to the placeholder, not pasted into the SQL. A failed query only shows a
    // message, and the window stays open.
    if (!database::setModelQuery(Data1, database::open(M().percorso_dati),
                             QStringLiteral("SELECT eanare AS CodiceEan, codare AS CodiceArticolo FROM codean "
                                            "WHERE codare = ? ORDER BY eanare"),
                             {code}, &error))
        dialogs::critical(QStringLiteral("Impossibile leggere i codici EAN: %1").arg(error));
}

void aggean::Command1_Click() {
    // A query model hands out rows in batches. Without these fetches, rowCount would stop at the
    // batch already loaded, and a long list would print only in part.
    while (Data1->canFetchMore())
        Data1->fetchMore();
    QStringList codici;
    // Column 0 is CodiceEan (eanare), so codici holds the codes in the grid's order.
    for (int r = 0; r < Data1->rowCount(); ++r)
        codici << Data1->data(Data1->index(r, 0)).toString();
    printer::Printer& p = printer::current();
    const printer::EndResult r = articoli::stampoEan(p, codici);
    if (!r.ok)
        dialogs::critical(r.error);
    // The window unloads after the print in every case; a failed print shows its error first.
    forms::unload(QStringLiteral("aggean"));
}

// Esci closes without printing.
void aggean::Command2_Click() { forms::unload(QStringLiteral("aggean")); }
