/*
 * Lists the articles that are new or whose price changed, and prints one kind of them. The current
 * query lives in filtro_. Form_Load sets it from variazioni::iniziale, and each search box
 * replaces it through variazioni::ricerca as its text changes. interrogo copies the filter's SQL
 * parts into Modulo1 and reloads the grid. The three print buttons share stampo, which asks for
 * confirmation, reads the threshold and passes filtro_, the mode '+', '-' or 'N' and the threshold
 * to variazioni::stampa, keeping the window disabled meanwhile.
 */
#include "articles/forms/art08.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/progress.h"
#include "platform/printer.h"
#include "platform/forms/grid.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(art08);

using grid::paintPlain;
using grid::paintYellow;

art08::art08() {
    setWindowTitle(QStringLiteral("Nuovi Articoli o con Prezzo Variato"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Adds a caption and box pair to row and col, as art03::box does.
    const auto box = [&](const char* name, const QString& caption, int row, int col) {
        grid->addWidget(new QLabel(caption, this), row, col);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        grid->addWidget(e, row, col + 1);
        return e;
    };
    deslisw = box("deslisw", QStringLiteral("Listino  Articoli"), 0, 0);
    // Shows the price-list description only: it cannot be edited or reached with Tab.
    deslisw->setReadOnly(true);
    deslisw->setFocusPolicy(Qt::NoFocus);
    ricw = box("ricw", QStringLiteral("Ricerca alfabetica"), 1, 0);
    codw = box("codw", QStringLiteral("Per Codice"), 1, 2);
    gruw = box("gruw", QStringLiteral("Ricerca x Codice Ean"), 2, 0);
    forw = box("forw", QStringLiteral("Ricerca per Fornitore"), 2, 2);
    outer->addLayout(grid);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The old and new prices as prices; the rise is the whole percent the update stored.
    Data1 = new grid::SqlModel({{"Przvec", conv::Figure::Price}, {"Prezzo", conv::Figure::Price}}, this);
    Data1->setObjectName(QStringLiteral("Data1"));
    DBGrid1->setModel(Data1);
    outer->addWidget(DBGrid1, 1);

    auto* frame = new QGroupBox(QStringLiteral("Selezioni e Stampa"), this);
    auto* fl = new QHBoxLayout(frame);
    fl->addWidget(new QLabel(QStringLiteral("% soglia stampa"), frame));
    sogliaw = new QLineEdit(frame);
    sogliaw->setObjectName(QStringLiteral("sogliaw"));
    sogliaw->setMaximumWidth(80);
    fl->addWidget(sogliaw);
    const auto button = [&](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        fl->addWidget(b);
        return b;
    };
    // The tooltip spells out what each short caption prints.
    Command1 = button("Command1", QStringLiteral("Stampa +"), QStringLiteral("Stampa Prodotti aumentati"));
    Command2 = button("Command2", QStringLiteral("Stampa -"), QStringLiteral("Stampa prodotti diminuiti"));
    Command3 = button("Command3", QStringLiteral("Nuovi"), QStringLiteral("Stampa Nuovi Prodotti"));
    outer->addWidget(frame);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Hidden until needed; stampo hides it again after printing.
    ProgressBar1->setVisible(false);
    outer->addWidget(ProgressBar1);

    auto* bottom = new QHBoxLayout;
    Cmdesc = new QPushButton(QStringLiteral("Uscita"), this);
    Cmdesc->setObjectName(QStringLiteral("Cmdesc"));
    bottom->addStretch(1);
    bottom->addWidget(Cmdesc);
    outer->addLayout(bottom);

    // Every keystroke reruns the query through cerco.
    connect(ricw, &QLineEdit::textChanged, this, &art08::ricw_Change);
    connect(codw, &QLineEdit::textChanged, this, &art08::codw_Change);
    connect(gruw, &QLineEdit::textChanged, this, &art08::gruw_Change);
    connect(forw, &QLineEdit::textChanged, this, &art08::forw_Change);
    // The filter catches mouse presses, which move the yellow mark to the pressed box.
    for (QLineEdit* e : {ricw, codw, gruw, forw})
        e->installEventFilter(this);
    connect(Command1, &QPushButton::clicked, this, &art08::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &art08::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &art08::Command3_Click);
    connect(Cmdesc, &QPushButton::clicked, this, &art08::Cmdesc_Click);
    resize(960, 600);
}

void art08::Form_Load() {
    Modulo1& m = M();
    // The description is always read, but it is shown only when tipo_gestione is "M" or "D";
    // otherwise the box stays empty.
    const QString listino = variazioni::descrizioneListino(database::open(m.percorso_dati), m.cod_listino);
    // Clears the article code that aggean reads.
    m.articolo_ean = 0;
    m.sql_tabelle = QStringLiteral("articolo");
    // sqlCampi gives the fixed leading part of the query; interrogo appends the filter and the
    // order to it.
    m.sql_campi = variazioni::sqlCampi();
    filtro_ = variazioni::iniziale();
    interrogo();
    if (m.tipo_gestione == "M" || m.tipo_gestione == "D")
        deslisw->setText(listino);
}

// Unloading the list also closes any EAN window.
void art08::Form_Unload() { forms::unload(QStringLiteral("aggean")); }

void art08::interrogo() {
    Modulo1& m = M();
    // Copied into Modulo1 on every query, so the shared SQL parts always match what the grid
    // shows.
    m.sql_filtro = filtro_.sql_filtro;
    m.sql_ordina = filtro_.sql_ordina;
    QString error;
    // The query is campi, then filtro, then ordina, with filtro_.valori bound to its placeholders.
    // A failure only shows a message, and the widths are still set.
    if (!database::setModelQuery(Data1, database::open(m.percorso_dati), m.sql_campi + m.sql_filtro + m.sql_ordina,
                             filtro_.valori, &error))
        dialogs::critical(QStringLiteral("Impossibile leggere le variazioni: %1").arg(error));
    impagino();
}

void art08::impagino() {
    // Widths are in twips and converted with grid::twips. A query with fewer than 8 columns sets
    // only the columns it has.
    const int widths[8] = {900, 3900, 600, 800, 800, 500, 1500, 3000};
    for (int c = 0; c < 8 && c < Data1->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, grid::twips(widths[c]));
}

void art08::cerco(QLineEdit* box, variazioni::Ricerca ricerca) {
    // Marks the box being searched, even when the change was not made by a mouse press.
    paintYellow(box);
    // The new filter replaces the old one whole, so only the box changed last restricts the list;
    // the text in the other boxes is ignored.
    filtro_ = variazioni::ricerca(ricerca, box->text());
    interrogo();
}

void art08::ricw_Change() { cerco(ricw, variazioni::Ricerca::Descrizione); }
void art08::codw_Change() { cerco(codw, variazioni::Ricerca::Codice); }
void art08::gruw_Change() { cerco(gruw, variazioni::Ricerca::Ean); }
void art08::forw_Change() { cerco(forw, variazioni::Ricerca::Fornitore); }

bool art08::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // The four search boxes are the only watched objects, so the cast always succeeds. Every
        // press resets all four boxes, then marks the pressed one.
        for (QLineEdit* e : {ricw, codw, gruw, forw})
            paintPlain(e);
        if (auto* e = qobject_cast<QLineEdit*>(watched))
            paintYellow(e);
    }
    return forms::Form::eventFilter(watched, event);
}

void art08::Command1_Click() {
    stampo(QLatin1Char('+'), QStringLiteral("Attenzione  !!  Sei sicuro di voler Stampare solo i prodotti aumentati di prezzo ?"));
}

void art08::Command2_Click() {
    stampo(QLatin1Char('-'), QStringLiteral("Attenzione  !!  Sei sicuro di voler Stampare solo prodotti diminuiti di prezzo?"));
}

void art08::Command3_Click() {
    stampo(QLatin1Char('N'), QStringLiteral("Attenzione  !!  Sei sicuro di voler Stampare solo i prodotti nuovi ?"));
}

void art08::stampo(QChar modo, const QString& domanda) {
    Modulo1& m = M();
    // Stored before the question, so a refusal still leaves modo_stampa set to this mode.
    m.modo_stampa = QString(modo);
    // No is the default, so Enter does not start a print; any answer other than Yes stops here.
    if (dialogs::msgBox(domanda, dialogs::Buttons::YesNo, dialogs::Icon::Information, QStringLiteral("Stampa Articoli variati"),
                        dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    // An empty threshold is shown as "0" and then read as the threshold.
    if (sogliaw->text().isEmpty())
        sogliaw->setText(QStringLiteral("0"));
    const double soglia = variazioni::soglia(sogliaw->text());

    setCursor(Qt::WaitCursor);
    // The window stays painted while it prints; nothing in it may start again meanwhile.
    for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command2, Command3, Cmdesc, ricw, codw, gruw, forw, sogliaw})
        w->setEnabled(false);
    // The bar restarts at zero for each print.
    ProgressBar1->setValue(0);
    printer::Printer& p = printer::current();
    p.setDocumentName(QStringLiteral("variazioni"));
    QString error;
    // The bar runs once over the rows, then once more over the pages as the file is written.
    p.setProgress(forms::progressOn(ProgressBar1));
    // Read errors come back through error, separately from the printer's end result.
    const printer::EndResult r = variazioni::stampa(p, database::open(m.percorso_dati), filtro_, modo, soglia,
                                                    forms::progressOn(ProgressBar1), &error);
    p.setProgress({});  // nothing to print ends no document
    ProgressBar1->setVisible(false);
    // The same widgets are enabled again, so the window stays open for another print or search.
    for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command2, Command3, Cmdesc, ricw, codw, gruw, forw, sogliaw})
        w->setEnabled(true);
    unsetCursor();
    // A read error is reported in place of the printer's result, which is then not shown.
    if (!error.isEmpty())
        dialogs::critical(QStringLiteral("Impossibile leggere le variazioni: %1").arg(error));
    else if (!r.ok)
        dialogs::critical(r.error);
}

// Uscita unloads the window; stampo prints nothing once this has run.
void art08::Cmdesc_Click() { forms::unload(QStringLiteral("art08")); }
