/*
 * Builds the promotion-list window and drives its imports. On load it resets the offer type and
 * the sell-out dates held in the shared Modulo1 state, then imports the wholesaler's promotions
 * and lists their headers. Each import runs through importo, which holds the other windows and
 * shows the progress bar; the grid's query is replaced only when the import succeeds. A click on a
 * row stores the promotion's year and number in the shared state and copies its sell-out dates
 * into the two date boxes. "Visualizza " then checks those dates, stores them in the shared state
 * and opens art19, whose Form_Load reads all four values.
 */
#include "promotions/forms/art16t.h"

#include "app/modulo1.h"
#include "import/forms/scartate.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"
#include "platform/forms/progress.h"
#include "promotions/griglia.h"
#include "promotions/promozioni.h"
#include "promotions/upra.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(art16t);

namespace {

// The date boxes: blue on grey at rest, light green while in use.
const QString kDataRiposo = QStringLiteral("color: blue; background-color: rgb(224, 224, 224);");
const QString kDataInUso = QStringLiteral("color: blue; background-color: rgb(128, 255, 128);");

}  // namespace

art16t::art16t() {
    setWindowTitle(QStringLiteral("Gestione Articoli"));
    auto* outer = new QVBoxLayout(this);

    Label1 = new QLabel(QStringLiteral("Gestione articoli in offerta"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("color: blue; background-color: rgb(255, 224, 192); font-size: 16pt; font-weight: bold;"));
    outer->addWidget(Label1);

    auto* top = new QHBoxLayout;
    auto* tipo = new QGroupBox(QStringLiteral("Tipo offerta"), this);
    DBCombo1 = new QComboBox(tipo);
    DBCombo1->setObjectName(QStringLiteral("DBCombo1"));
    DBCombo1->setEditable(true);
    DBCombo1->setMinimumContentsLength(22);
    (new QHBoxLayout(tipo))->addWidget(DBCombo1);
    top->addWidget(tipo);

    auto* selezione = new QGroupBox(QStringLiteral("Tipo Selezione"), this);
    auto* sl = new QVBoxLayout(selezione);
    griglia = new QRadioButton(QStringLiteral("Da Griglia "), selezione);
    griglia->setObjectName(QStringLiteral("griglia"));
    Bext = new QRadioButton(QStringLiteral("Da Volantino "), selezione);
    Bext->setObjectName(QStringLiteral("Bext"));
    sl->addWidget(griglia);
    sl->addWidget(Bext);
    top->addWidget(selezione);

    auto* cedi = new QGroupBox(QStringLiteral("Codice Cedi"), this);
    codcliw = new QLineEdit(cedi);
    codcliw->setObjectName(QStringLiteral("codcliw"));
    codcliw->setMaximumWidth(120);
    (new QHBoxLayout(cedi))->addWidget(codcliw);
    top->addWidget(cedi);

    auto* date = new QGroupBox(QStringLiteral("Date validit\u00e0 Sell-out"), this);
    auto* dl = new QGridLayout(date);
    // Each date box gets this window as its event filter, so its focus changes reach eventFilter
    // for the colouring.
    const auto boxData = [&](const char* name, const QString& caption, int row) {
        dl->addWidget(new QLabel(caption, date), row, 0);
        auto* e = new QLineEdit(date);
        e->setObjectName(QString::fromLatin1(name));
        e->setStyleSheet(kDataRiposo);
        e->setMaximumWidth(120);
        e->installEventFilter(this);
        dl->addWidget(e, row, 1);
        return e;
    };
    data1w = boxData("data1w", QStringLiteral("Data inizio offerta"), 0);
    data2w = boxData("data2w", QStringLiteral("Data fine offerta"), 1);
    top->addWidget(date);
    top->addStretch(1);
    outer->addLayout(top);

    flex1 = new QTableView(this);
    flex1->setObjectName(QStringLiteral("flex1"));
    // Cells are read-only and only one whole row is selected at a time; a promotion is chosen only
    // through the clicked signal.
    flex1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex1->setSelectionBehavior(QAbstractItemView::SelectRows);
    flex1->setSelectionMode(QAbstractItemView::SingleSelection);
    flex1->verticalHeader()->setDefaultSectionSize(20);
    grid::blankRowHeader(flex1);
    Data1 = new grid::QueryModel(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    flex1->setModel(Data1);
    outer->addWidget(flex1, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // elabora passes this maximum to promozioni::importa together with the progress callback.
    ProgressBar1->setRange(0, 20005);
    outer->addWidget(ProgressBar1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    Command2 = new QPushButton(QStringLiteral("Visualizza "), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command6 = new QPushButton(QStringLiteral("Uscita"), this);
    Command6->setObjectName(QStringLiteral("Command6"));
    bottom->addWidget(Command2);
    bottom->addWidget(Command6);
    outer->addLayout(bottom);

    connect(flex1, &QTableView::clicked, this, &art16t::flex1_Click);
    connect(data1w, &QLineEdit::textChanged, this, &art16t::data1w_Change);
    connect(data2w, &QLineEdit::textChanged, this, &art16t::data2w_Change);
    connect(data1w, &QLineEdit::returnPressed, this, &art16t::data1w_KeyPress);
    connect(data2w, &QLineEdit::returnPressed, this, &art16t::data2w_KeyPress);
    connect(Command2, &QPushButton::clicked, this, &art16t::Command2_Click);
    connect(Command6, &QPushButton::clicked, this, &art16t::Command6_Click);
    connect(griglia, &QRadioButton::clicked, this, &art16t::griglia_Click);
    connect(Bext, &QRadioButton::clicked, this, &art16t::Bext_Click);
    resize(1100, 600);
}

void art16t::Form_Load() {
    Modulo1& m = M();
    // Both sell-out dates start at this fixed value. Visualizza overwrites only the date whose box
    // is filled, so an empty box hands art19 whatever shared value is held at that moment.
    m.offerta_dal = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    m.offerta_al = m.offerta_dal;
    m.desc_fornitore = QString();
    m.tipo_offerta.clear();
    flex1->setVisible(false);
    ProgressBar1->setVisible(false);
    DBCombo1->setEditText(QStringLiteral("OFFERTE PROMOZIONALI"));
    m.tipo_offerta = DBCombo1->currentText();
    // setChecked does not emit clicked, so checking this button here starts no import of its own.
    Bext->setChecked(true);
    // The import runs at every load, before the user can act.
    elabora();
}

QString art16t::cartellaDati() const { return M().unita_disco + M().cartella_dati; }

progress::Callback art16t::avanzamento() { return forms::progressOn(ProgressBar1); }

void art16t::mostro(const QString& sql) {
    // A failing query is reported, but the grid is still shown and sized.
    if (!Data1->setQuery(database::open(M().percorso_dati), sql))
        dialogs::critical(Data1->lastError());
    // New rows make any earlier click meaningless, so Visualizza is refused until a row is clicked
    // again.
    scelta_ = false;
    flex1->setVisible(true);
    vedo();
}

bool art16t::importo(const Importazione& lavoro, const QString& query) {
    QString err;
    // If the database cannot be opened, the import stops here, before the bar appears.
    QSqlDatabase db = database::open(M().percorso_dati, &err);
    if (!db.isOpen()) {
        dialogs::critical(err);
        return false;
    }
    promozioni::Result r;
    {
        // The guard lives only for this block, so the other windows are released as soon as the
        // work returns, before any message is shown.
        forms::ImportGuard guard(this);
        ProgressBar1->setValue(0);
        ProgressBar1->setVisible(true);
        // The callback from avanzamento moves ProgressBar1 while the import runs.
        r = lavoro(db, avanzamento());
        ProgressBar1->setVisible(false);
    }
    // A file missing or unreadable, or the database failing: the promotions stay as they were.
    if (r.report.failed()) {
        // A file that holds no readable promotion says why through the lines it refused.
        if (r.report.errorKind == imports::ErrorKind::Input)
            dialogs::critical(scartate::messaggio(r.report.error, r.report));
        else if (!r.report.cancelled)
            dialogs::critical(scartate::messaggio(QStringLiteral("Importazione delle promozioni non riuscita: ") + r.report.error, r.report));
        return false;
    }
    // Only a successful import replaces the grid, and the lines it refused are reported after the
    // new list is on screen.
    mostro(query);
    if (!r.report.rejections.isEmpty())
        dialogs::exclamation(scartate::testo(r.report));
    return true;
}

void art16t::elabora() {
    const bool fatto = importo(
        [this](QSqlDatabase db, const progress::Callback& p) {
            // The markup and the supplier description are read from the shared state at the moment
            // the import runs.
            return promozioni::importa(db, cartellaDati(), M().ricarico, M().desc_fornitore.str(), p, ProgressBar1->maximum());
        },
        promozioni::queryLista());
    // Without the files the list stays hidden and shows no outlet code.
    if (fatto)
        codcliw->setText(QString::number(promozioni::codiceCedi(database::open(M().percorso_dati))));
}

void art16t::elaborag() {
    // Unlike elabora, the grid file's import leaves the outlet-code box as it is.
    importo([this](QSqlDatabase db, const progress::Callback& p) { return promozioni::importaGriglia(db, cartellaDati(), p); },
            promozioni::queryGriglia());
}

void art16t::scegli_offerta() {
    // The combo text is trimmed first, so a type made only of blanks counts as none.
    M().tipo_offerta = DBCombo1->currentText().trimmed();
    if (M().tipo_offerta.isEmpty()) {
        dialogs::information(QStringLiteral("ATTENZIONE !!! Occorre selezionare il tipo offerta"));
        DBCombo1->setFocus();
        return;
    }
    elabora_upra();
}

void art16t::elabora_upra() {
    const Modulo1& m = M();
    // The outlet code is shown before the customer import runs, whether or not that import then
    // succeeds.
    codcliw->setText(QString::number(promozioni::codiceCedi(database::open(m.percorso_dati))));
    promozioni::OpzioniCliente o;
    o.anno = m.anno_ord;
    o.tipoOfferta = m.tipo_offerta;
    o.descFornitore = m.desc_fornitore.str();
    o.ricarico = m.ricarico;
    // The options are captured by value, so the lambda keeps its own copy for the whole import.
    importo([this, o](QSqlDatabase db, const progress::Callback& p) { return promozioni::importaCliente(db, cartellaDati(), o, p); },
            promozioni::queryCliente());
}

void art16t::vedo() {
    flex1->verticalHeader()->setFixedWidth(grid::twips(250));
    // Widths in twips for the first five columns; a query with fewer columns sets only as many
    // widths as it has columns.
    const int larghezze[] = {800, 1000, 1500, 1500, 6500};
    for (int c = 0; c < 5 && c < Data1->columnCount(); ++c)
        flex1->setColumnWidth(c, grid::twips(larghezze[c]));
}

void art16t::chiaro() {
    data1w->setStyleSheet(kDataRiposo);
    data2w->setStyleSheet(kDataRiposo);
}

void art16t::azzera() {}

QString art16t::cella(int row, int col) const {
    // Row and column are 1-based: cella(1, 1) reads model index (0, 0).
    return Data1->data(Data1->index(row - 1, col - 1), Qt::DisplayRole).toString();
}

int art16t::righe() const { return Data1->rowCount(); }

void art16t::flex1_Click(const QModelIndex& index) {
    if (!index.isValid())
        return;
    Modulo1& m = M();
    const int riga = index.row();
    // Column 0 holds the promotion's year and column 1 its number; each value goes through text
    // and val and is then cut to a whole number.
    m.anno_promo = conv::wholePart32(conv::val(conv::str(Data1->value(riga, 0))));
    m.numero_promo = conv::wholePart32(conv::val(conv::str(Data1->value(riga, 1))));
    scelta_ = true;
    // The sell-out texts as dates; a text that is no date is shown as it is, and "Visualizza " refuses it.
    for (auto [box, colonna] : {std::pair{data1w, 2}, std::pair{data2w, 3}}) {
        const QString testo = Data1->value(riga, colonna).toString().trimmed();
        const QDate d = conv::parseDate(testo);
        // setText emits textChanged, so a 4-character text also goes through dataCambiata and the
        // date normaliser.
        box->setText(d.isValid() ? conv::formatDate(d) : testo);
    }
}

void art16t::normalizzo(QLineEdit* box) {
    Modulo1& m = M();
    // The normaliser works only on the shared data_digitata and data_normale fields, so the box's
    // text has to pass through them.
    m.data_digitata = box->text();
    normalizzo_data();
    // The normaliser empties its input once it has taken the date; a rejected text stays in the box as
    // typed, for the user to correct.
    if (m.data_digitata.trimmed().isEmpty())
        box->setText(m.data_normale.trimmed());
}

void art16t::dataCambiata(QLineEdit* box) {
    // Four characters are a day and a month: the current year follows at once.
    if (box->text().size() == 4)
        normalizzo(box);
}

void art16t::dataInvio(QLineEdit* box) {
    // The shared field is cleared whether or not the box is normalised, so no earlier typed text
    // is left behind.
    M().data_digitata = QString();
    if (!box->text().isEmpty())
        normalizzo(box);
}

void art16t::data1w_Change() { dataCambiata(data1w); }
void art16t::data2w_Change() { dataCambiata(data2w); }
void art16t::data1w_KeyPress() { dataInvio(data1w); }
void art16t::data2w_KeyPress() { dataInvio(data2w); }

void art16t::data1w_GotFocus() {
    // chiaro first turns both boxes grey, so only the focused box ends up green.
    chiaro();
    data1w->setStyleSheet(kDataInUso);
}

void art16t::data2w_GotFocus() {
    chiaro();
    data2w->setStyleSheet(kDataInUso);
}

bool art16t::eventFilter(QObject* watched, QEvent* event) {
    // Only focus entries are watched, and every event still goes on to the base filter, so the box
    // still takes the focus.
    if (event->type() == QEvent::FocusIn) {
        if (watched == data1w)
            data1w_GotFocus();
        else if (watched == data2w)
            data2w_GotFocus();
    }
    return forms::Form::eventFilter(watched, event);
}

void art16t::Command2_Click() {
    // scelta_ is set by a row click and cleared by each new list in mostro.
    if (!scelta_) {
        dialogs::information(QStringLiteral("ATTENZIONE !!! Non \u00e8 stata selezionata nessuna promozione !!!"));
        return;
    }
    // Each filled box is normalised first, the same as pressing Enter in it, and the shared typed
    // text is cleared after each box.
    for (QLineEdit* box : {data1w, data2w}) {
        if (!box->text().isEmpty())
            normalizzo(box);
        M().data_digitata = QString();
    }
    // Both dates are checked before either is taken: a wrong date opens nothing and changes nothing.
    QDate dal, al;
    // An empty box is not checked and leaves its shared date unchanged.
    if (!data1w->text().isEmpty()) {
        dal = conv::parseDate(data1w->text().trimmed());
        if (!dal.isValid()) {
            dialogs::information(QStringLiteral("La data iniziale inserita non \u00e8 corretta !!!"));
            return;
        }
    }
    if (!data2w->text().isEmpty()) {
        al = conv::parseDate(data2w->text().trimmed());
        if (!al.isValid()) {
            dialogs::information(QStringLiteral("La data finale inserita non \u00e8 corretta !!!"));
            return;
        }
    }
    Modulo1& m = M();
    // The shared dates change only here, after both checks have passed.
    if (dal.isValid())
        m.offerta_dal = QDateTime(dal, QTime(0, 0));
    if (al.isValid())
        m.offerta_al = QDateTime(al, QTime(0, 0));
    forms::show(QStringLiteral("art19"));
}

void art16t::Command6_Click() { forms::unload(QStringLiteral("art16t")); }

void art16t::Bext_Click() {}

// Choosing "Da Griglia " imports the grid promotion file at once and replaces the list with its
// query.
void art16t::griglia_Click() { elaborag(); }
