/*
 * Search window over the current customer's sites. The query is assembled from the shared M()
 * parts sql_campi, sql_filtro and sql_ordina, and filterParams_ holds the values for the filter's
 * ? marks. Each search handler therefore replaces filter, order and parameters together before
 * calling run. Enter in the grid stores the chosen code in M().cod_sede, reloads the customer's
 * name and closes the window. The event filter lights the focused control and drives the keys.
 */
#include "settings/forms/sed03.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/forms/grid.h"
#include "settings/outlet.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(sed03);

namespace {

// The site table has no second name line: the column is shown empty.
const QString kFields = QStringLiteral(
    "SELECT codsede AS Codice, dscsede AS Descrizione, indirizzo AS Indirizzo, citta AS \"Città\", NULL AS desede2 FROM sedi ");

// LIKE treats % and _ as wildcards; a typed one is meant literally.
QString likeEscaped(const QString& text) {
    // The backslash is doubled first, so the escapes added for % and _ are not escaped again:
    // "10%_a" becomes "10\%\_a".
    QString t = text;
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return t;
}

}  // namespace

sed03::sed03() {
    setWindowTitle(QStringLiteral("Ricerca Sedi di Consegna"));
    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    tabs->addTab(page, QStringLiteral("Sedi di Consegna"));
    outer->addWidget(tabs, 1);

    const auto box = [&](const char* name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    codcw = box("codcw");
    descli2w = box("descli2w");
    for (QLineEdit* grey : {codcw, descli2w}) {
        grey->setReadOnly(true);
        grey->setStyleSheet(QStringLiteral("background-color: lightgray;"));
    }
    ricsedw = box("ricsedw");
    ricdesw = box("ricdesw");

    auto* cliente = new QGroupBox(QStringLiteral("Cliente"), page);
    auto* cl = new QHBoxLayout(cliente);
    cl->addWidget(codcw);
    cl->addWidget(descli2w, 1);
    pageLayout->addWidget(cliente);
    auto* search = new QGroupBox(QStringLiteral("Ricerca Sede"), page);
    auto* sl = new QHBoxLayout(search);
    sl->addWidget(ricsedw);
    sl->addWidget(ricdesw, 1);
    pageLayout->addWidget(search);

    flex2 = new QTableView(page);
    grid::blankRowHeader(flex2);
    flex2->setObjectName(QStringLiteral("flex2"));
    flex2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex2->setSelectionBehavior(QAbstractItemView::SelectRows);
    flex2->setSelectionMode(QAbstractItemView::SingleSelection);
    model = new grid::SqlModel(this);
    flex2->setModel(model);
    pageLayout->addWidget(flex2, 1);

    exitButton = new QPushButton(QStringLiteral("Uscita"), this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setToolTip(QStringLiteral("Uscita Programma"));
    outer->addWidget(exitButton, 0, Qt::AlignRight);
    connect(exitButton, &QPushButton::clicked, this, [] { forms::unload(QStringLiteral("sed03")); });

    connect(ricsedw, &QLineEdit::textChanged, this, &sed03::ricsedw_Change);
    connect(ricdesw, &QLineEdit::textChanged, this, &sed03::ricdesw_Change);
    connect(ricdesw, &QLineEdit::returnPressed, this, &sed03::ricdesw_Enter);
    for (QObject* o : {static_cast<QObject*>(codcw), static_cast<QObject*>(descli2w), static_cast<QObject*>(ricsedw),
                       static_cast<QObject*>(ricdesw), static_cast<QObject*>(flex2)})
        o->installEventFilter(this);
    resize(760, 460);
}

void sed03::Form_Load() {
    auto& m = M();
    // The window starts with no site chosen.
    m.cod_sede = 0;
    descli2w->setText(outlet::blanksForNuls(m.desc_cliente.str()));
    codcw->setText(QString::number(m.cod_cliente));
    m.sql_campi = kFields;
    m.sql_filtro = QStringLiteral(" WHERE codcliente = ? ");
    m.sql_ordina = QStringLiteral(" ORDER BY dscsede COLLATE NOCASE");
    // One value for the single ? of the opening filter; each handler below keeps the count in step
    // with its own filter.
    filterParams_ = {m.cod_cliente};
    run();
    vedo2();
}

void sed03::run() {
    const auto& m = M();
    // Errors are not reported here; a failed query leaves the grid empty.
    grid::setBoundQuery(model, database::open(m.percorso_dati), m.sql_campi + m.sql_filtro + m.sql_ordina, filterParams_);
}

void sed03::vedo2() {
    flex2->verticalHeader()->setFixedWidth(grid::twips(200));
    // The same twip widths as the site list, for Codice, Descrizione, Indirizzo, Città and the
    // empty desede2 column.
    const int widths[] = {800, 3200, 3500, 2000, 3000};
    for (int c = 0; c < model->columnCount() && c < 5; ++c)
        flex2->setColumnWidth(c, grid::twips(widths[c]));
}

void sed03::ricsedw_Change() {
    auto& m = M();
    // The typed code is rounded half to even and also stored as the chosen site. Typing "12" lists
    // the sites from code 12 upward, in code order.
    m.cod_sede = conv::toInt32(double(conv::roundHalfEven(conv::val(ricsedw->text()))));
    m.sql_filtro = QStringLiteral(" WHERE codcliente = ? AND codsede >= ?");
    m.sql_ordina = QStringLiteral(" ORDER BY codsede");
    filterParams_ = {m.cod_cliente, m.cod_sede};
    run();
    vedo2();
}

void sed03::ricdesw_Change() {
    auto& m = M();
    // Lists names from the typed text onward, ignoring case: "ro" starts at the first name that
    // sorts at or after "ro".
    m.sql_filtro = QStringLiteral(" WHERE codcliente = ? AND dscsede >= ? COLLATE NOCASE");
    m.sql_ordina = QStringLiteral(" ORDER BY dscsede COLLATE NOCASE");
    filterParams_ = {m.cod_cliente, ricdesw->text()};
    run();
    vedo2();
}

void sed03::ricdesw_Enter() {
    auto& m = M();
    // Enter switches to a contains search. Escaping the text makes a typed % or _ match only
    // itself.
    m.sql_filtro = QStringLiteral(" WHERE codcliente = ? AND dscsede LIKE '%' || ? || '%' ESCAPE '\\'");
    m.sql_ordina = QStringLiteral(" ORDER BY dscsede COLLATE NOCASE");
    filterParams_ = {m.cod_cliente, likeEscaped(ricdesw->text())};
    run();
}

void sed03::anagr() {
    auto& m = M();
    // Reloads the customer's name from clienti into desc_cliente, which stays unchanged when the
    // customer is not found.
    Recordset rs = Recordset::query(database::open(m.percorso_dati),
                                    QStringLiteral("SELECT * FROM clienti ORDER BY dsccliente"));
    if (rs.isOpen() && rs.findFirst(QStringLiteral("codcliente = ?"), {m.cod_cliente}))
        m.desc_cliente = conv::str(rs.value(QStringLiteral("dsccliente")));
}

void sed03::flex2_Enter() {
    const QModelIndex current = flex2->currentIndex();
    // Column 0 holds Codice. With no current row, cod_sede keeps the value last set: 0 from
    // Form_Load, or the number typed in the code search.
    if (current.isValid())
        M().cod_sede = model->data(model->index(current.row(), 0)).toInt();
    anagr();
    forms::unload(QStringLiteral("sed03"));
}

void sed03::chiaro() {
    // Only these three controls are reset, and to white rather than to the default style.
    for (QWidget* w : {static_cast<QWidget*>(flex2), static_cast<QWidget*>(ricsedw), static_cast<QWidget*>(ricdesw)})
        w->setStyleSheet(QStringLiteral("background-color: white;"));
}

bool sed03::eventFilter(QObject* watched, QEvent* event) {
    // Every watched control, the grey customer boxes included, is lit when it takes focus.
    if (event->type() == QEvent::FocusIn) {
        chiaro();
        grid::paintYellow(qobject_cast<QWidget*>(watched));
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Escape closes the window only from the customer boxes and the grid; in the search boxes
        // it is passed on.
        if (key == Qt::Key_Escape && (watched == codcw || watched == descli2w || watched == flex2)) {
            forms::unload(QStringLiteral("sed03"));
            return true;
        }
        // Enter moves from the customer code to the name, and from the name to the grid. In the
        // grid it chooses the row. Enter in ricdesw is not taken here, so its returnPressed runs
        // the contains search.
        if (enter && watched == codcw) {
            descli2w->setFocus();
            return true;
        }
        if (enter && watched == descli2w) {
            flex2->setFocus();
            return true;
        }
        if (enter && watched == flex2) {
            flex2_Enter();
            return true;
        }
        // The down arrow jumps into the grid from the customer code or from either search box.
        if (key == Qt::Key_Down && (watched == codcw || watched == ricsedw || watched == ricdesw)) {
            flex2->setFocus();
            return true;
        }
    }
    return forms::Form::eventFilter(watched, event);
}
