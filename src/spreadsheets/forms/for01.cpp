/*
 * Builds and runs the supplier price-list window. The "Parametri" tab gives each of the kCampi
 * fields a switch and a column-letter combo, plus the price decimals; "Importa Listino" holds the
 * workbook list, the row range and read-only boxes with the values last read. Form_Load fills the
 * combos with letters before anagr loads the stored profile into them. Conferma saves the profile
 * with salvoProfilo and Elimina deletes it with cancelloProfilo. Importa (for2) builds the import
 * settings from what the screen shows, runs importoListino, then shows the count, the last values
 * and any refused rows.
 */
#include "spreadsheets/forms/for01.h"

#include "app/modulo1.h"
#include "import/forms/scartate.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/grid.h"
#include "platform/forms/progress.h"
#include "spreadsheets/listinofornitore.h"
#include "spreadsheets/forms/finestre.h"
#include "terminals/forms/comune.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(for01);

namespace {

using terminali::finestra::bottone;
using terminali::finestra::casella;

using fogli::finestre::stretta;

// This overload only adds a tooltip: three-argument calls still reach the shared bottone through
// the using declaration, and four-argument calls come here.
QPushButton* bottone(QWidget* w, const char* nome, const QString& testo, const QString& tip) {
    QPushButton* b = terminali::finestra::bottone(w, nome, testo);
    b->setToolTip(tip);
    return b;
}

const QString kUscita = QStringLiteral("Uscita programma");

}  // namespace

for01::for01() {
    setWindowTitle(QStringLiteral("Iportazione Listino Fornitore"));
    auto* esterno = new QVBoxLayout(this);

    auto* testa = new QHBoxLayout;
    // Read-only, since anagr always writes the fixed code "1" into it.
    codfow = stretta(casella(this, "codfow"), 60);
    codfow->setReadOnly(true);
    desforw = casella(this, "desforw");
    // The supplier description is capped at 35 characters as typed.
    desforw->setMaxLength(35);
    testa->addWidget(new QLabel(QStringLiteral("Codice"), this));
    testa->addWidget(codfow);
    testa->addWidget(new QLabel(QStringLiteral("Fornitore"), this));
    testa->addWidget(desforw, 1);
    esterno->addLayout(testa);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    esterno->addWidget(SSTab1, 1);

    // "Parametri": the twelve fields, each with its switch and its column letter.
    auto* parametri = new QWidget(SSTab1);
    auto* pv = new QVBoxLayout(parametri);
    auto* impostazione = new QGroupBox(QStringLiteral("Impostazione dati foglio Excel per l'importazione"), parametri);
    auto* griglia = new QGridLayout(impostazione);
    const QStringList lettere = fogli::lettereColonne();
    for (int i = 0; i < fogli::kCampi; ++i) {
        const int n = i + 1;
        auto* etichetta = new QLabel(fogli::etichettaCampo(i) + QStringLiteral("  :"), impostazione);
        etichetta->setObjectName(QStringLiteral("Label%1").arg(n));
        Check1[size_t(i)] = new QCheckBox(impostazione);
        Check1[size_t(i)]->setObjectName(QStringLiteral("Check1_%1").arg(n));
        posiz[size_t(i)] = new QComboBox(impostazione);
        posiz[size_t(i)]->setObjectName(QStringLiteral("posiz_%1").arg(n));
        posiz[size_t(i)]->setMinimumContentsLength(3);
        posiz[size_t(i)]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Twelve rows in two columns of six, as the frame has room for.
        const int riga = i % 6, colonna = (i / 6) * 4;
        // For i = 7: riga 1 and colonna 4, so the label, switch and combo go in grid columns 4, 5
        // and 6 of the second row, while the first six fields use columns 0 to 2.
        griglia->addWidget(etichetta, riga, colonna);
        griglia->addWidget(Check1[size_t(i)], riga, colonna + 1);
        griglia->addWidget(posiz[size_t(i)], riga, colonna + 2);
    }
    // Column 3 stays empty as the gap between the two halves, and column 7 takes any extra width
    // so the fields keep their natural size.
    griglia->setColumnMinimumWidth(3, 40);
    griglia->setColumnStretch(7, 1);
    // The decimals go in row 6, below the six field rows, with the box spanning the switch and
    // combo columns.
    griglia->addWidget(new QLabel(QStringLiteral("Posizioni decimali prezzi"), impostazione), 6, 0);
    decw = stretta(casella(impostazione, "decw"), 60);
    griglia->addWidget(decw, 6, 1, 1, 2);
    pv->addWidget(impostazione);
    auto* bottoniParametri = new QHBoxLayout;
    Command4 = bottone(parametri, "Command4", QStringLiteral("Conferma"), QStringLiteral("Conferma dati modificati"));
    Command3 = bottone(parametri, "Command3", QStringLiteral("Elimina"), QStringLiteral("Elimina Fornitore"));
    Command6 = bottone(parametri, "Command6", QStringLiteral("Uscita"), kUscita);
    bottoniParametri->addWidget(Command4);
    bottoniParametri->addWidget(Command3);
    bottoniParametri->addStretch();
    bottoniParametri->addWidget(Command6);
    pv->addLayout(bottoniParametri);
    pv->addStretch();
    SSTab1->addTab(parametri, QStringLiteral("Parametri"));

    // "Importa Listino": the workbook, the rows and the values of the row being read.
    auto* importa = new QWidget(SSTab1);
    auto* iv = new QHBoxLayout(importa);
    // The shared frame supplies the list, the chosen-name box and the delete button, which this
    // window names Command1.
    const fogli::finestre::Selezione selezione = fogli::finestre::selezione(importa, "Command1");
    File1 = selezione.File1;
    numfatw = selezione.numfatw;
    Command1 = selezione.elimina;
    Command1->setToolTip(QStringLiteral("Cancellazione file fatture ricevute"));
    iv->addWidget(selezione.cornice, 1);

    auto* dati = new QGroupBox(QStringLiteral("Dati Excel"), importa);
    auto* dv = new QVBoxLayout(dati);
    auto* bottoniImporta = new QHBoxLayout;
    Command2 = bottone(dati, "Command2", QStringLiteral("Importa"), QStringLiteral("Stampa"));
    Command5 = bottone(dati, "Command5", QStringLiteral("Uscita"), kUscita);
    bottoniImporta->addWidget(Command2);
    bottoniImporta->addStretch();
    bottoniImporta->addWidget(Command5);
    dv->addLayout(bottoniImporta);
    auto* elaborazioni = new QGroupBox(QStringLiteral("Elaborazioni"), dati);
    auto* eg = new QGridLayout(elaborazioni);
    inizw = stretta(casella(elaborazioni, "inizw"), 70);
    finew = stretta(casella(elaborazioni, "finew"), 70);
    artw = stretta(casella(elaborazioni, "artw"), 70);
    artw->setReadOnly(true);
    eg->addWidget(new QLabel(QStringLiteral("Dalla Riga"), elaborazioni), 0, 0);
    eg->addWidget(inizw, 0, 1);
    eg->addWidget(new QLabel(QStringLiteral("Alla Riga"), elaborazioni), 0, 2);
    eg->addWidget(finew, 0, 3);
    eg->addWidget(new QLabel(QStringLiteral("Elaborati"), elaborazioni), 1, 0);
    eg->addWidget(artw, 1, 1);
    for (int i = 0; i < fogli::kCampi; ++i) {
        const int n = i + 1;
        // The first six boxes are named c1w to c6w and the rest upper case, so n = 7 gives "C7W";
        // the name goes through Latin-1 because casella takes a char pointer.
        const QByteArray nome = (n <= 6 ? QStringLiteral("c%1w").arg(n) : QStringLiteral("C%1W").arg(n)).toLatin1();
        valori[size_t(i)] = casella(elaborazioni, nome.constData());
        valori[size_t(i)]->setReadOnly(true);
        // Each value box sits in row 2 + i, below the range and count rows, labelled with its
        // field number and spanning columns 1 to 3.
        eg->addWidget(new QLabel(QString::number(n), elaborazioni), 2 + i, 0);
        eg->addWidget(valori[size_t(i)], 2 + i, 1, 1, 3);
    }
    dv->addWidget(elaborazioni);
    dv->addStretch();
    iv->addWidget(dati, 1);
    SSTab1->addTab(importa, QStringLiteral(" Importa Listino "));

    connect(Command2, &QPushButton::clicked, this, &for01::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &for01::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &for01::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &for01::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &for01::Command6_Click);
    // "Elimina file" does nothing here: no workbook of the supplier folder is deleted from this window.
    connect(File1, &QListWidget::itemClicked, this, &for01::File1_Click);
    // These filters give both widgets the yellow focus mark and let Enter in the description move
    // on.
    desforw->installEventFilter(this);
    Command4->installEventFilter(this);
    resize(grid::twips(9800), grid::twips(7400));
}

// On focus-in, desforw or Command4 is painted yellow. Return or Enter in desforw moves the focus
// to the next widget and is consumed by returning true, so it triggers nothing else. Every other
// event goes to the base filter.
bool for01::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == desforw)
            desforw_GotFocus();
        else if (watched == Command4)
            Command4_GotFocus();
    } else if (watched == desforw && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return forms::Form::eventFilter(watched, event);
}

// The combos must hold their letters before anagr runs, because anagr selects a stored column by
// index and an empty combo has no entry to select. The default row range is 1 to 4000.
void for01::Form_Load() {
    inizw->setText(QStringLiteral("1"));
    finew->setText(QStringLiteral("4000"));
    elencoFile();
    const QStringList lettere = fogli::lettereColonne();
    for (QComboBox* c : posiz) {
        c->addItems(lettere);
        c->setCurrentIndex(0);
    }
    anagr();
}

void for01::elencoFile() { fogli::finestre::elenco(File1, fogli::schemaListini()); }

void for01::azzera() {}

// Clears the highlight from both focus targets before one of them is painted, so only one shows
// yellow at a time.
void for01::chiaro() {
    grid::paintPlain(desforw);
    grid::paintPlain(Command4);
}

// Loads the profile from the data database. A read error is shown, but any profile that comes back
// is still used; with no profile, every switch stays off and every combo stays on the first
// letter.
void for01::anagr() {
    azzera();
    chiaro();
    grid::paintYellow(desforw);
    codfow->setText(QStringLiteral("1"));
    QString errore;
    const std::optional<fogli::Profilo> p = fogli::leggoProfilo(database::open(M().percorso_dati), &errore);
    if (!errore.isEmpty())
        dialogs::critical(errore);
    if (!p)
        return;
    desforw->setText(p->dsccliente);
    // Decimals are taken only when the stored value is neither null nor invalid; decimali_prezzi
    // is then read back from the box text, so a stored 2 gives "2" and then 2.
    if (!p->dec.isNull() && p->dec.isValid()) {
        // In the form the box is read in when saved: the regional "2,5" would be saved back as 2.
        decw->setText(conv::valText(p->dec.toDouble()));
        decimali_prezzi = fogli::interoDi(decw->text());
    }
    for (int i = 0; i < fogli::kCampi; ++i) {
        // A field with no usable stored column keeps its switch off and its combo on the first
        // letter.
        const std::optional<int> c = fogli::colonnaDi(p->posiz[size_t(i)]);
        if (!c)
            continue;
        // A column the letters cannot show is taken as the first one, as a column that is no number is.
        const int v = *c >= 0 && *c < fogli::kColonne ? *c : 0;
        Check1[size_t(i)]->setChecked(true);
        posiz[size_t(i)]->setCurrentIndex(v);
        colonna_campo[size_t(i)] = v;
    }
}

// An empty description is reported and the window closes without saving anything.
void for01::Command4_Click() {
    if (desforw->text().isEmpty()) {
        dialogs::critical(QStringLiteral("La descrizione del Fornitore non puo essere blanks...."));
        chiudo();
        return;
    }
    std::array<QString, fogli::kCampi> valoriPosiz;
    for (int i = 0; i < fogli::kCampi; ++i) {
        // A field is saved as the number of its letter's position only when its switch is on and
        // posizioneLettera finds the letter; every other field is saved as an empty text.
        const int k = fogli::posizioneLettera(posiz[size_t(i)]->currentText());
        if (Check1[size_t(i)]->isChecked() && k >= 0)
            valoriPosiz[size_t(i)] = QString::number(k);
    }
    // The value typed is what gets saved, while decimali_prezzi is rounded half to even: 2.5 gives
    // 2 and 3.5 gives 4.
    const double dec = conv::val(decw->text());
    decimali_prezzi = int(conv::roundHalfEven(dec));
    QString errore;
    // Only a successful save closes the window.
    if (!fogli::salvoProfilo(database::open(M().percorso_dati), valoriPosiz, dec, &errore)) {
        // The choices stay on screen, to be saved again.
        dialogs::critical(errore);
        return;
    }
    azzera();
    chiudo();
}

void for01::Command3_Click() {
    // The question defaults to Yes; a failed delete is reported and the window stays open.
    if (dialogs::msgBox(QStringLiteral("Sei sicuro di voler cancellare tutti i dati ..."), dialogs::Buttons::YesNo,
                        dialogs::Icon::Question, QString(), dialogs::Answer::Yes) != dialogs::Answer::Yes)
        return;
    QString errore;
    if (!fogli::cancelloProfilo(database::open(M().percorso_dati), &errore)) {
        dialogs::critical(errore);
        return;
    }
    azzera();
    chiudo();
}

void for01::Command2_Click() { for2(); }

void for01::for2() {
    // Only a workbook the list shows: a typed name never reaches another folder.
    const QString nome = numfatw->text().trimmed();
    // listedFile returns an empty path for a name the pattern does not match, and a blank name
    // skips the lookup.
    const QString trovato = nome.isEmpty() ? QString() : drive::listedFile(fogli::schemaListini(), nome);
    if (trovato.isEmpty()) {
        dialogs::critical(QStringLiteral("Attenzione... Occorre selezionare un file per l'elaborazione"));
        return;
    }
    fogli::ImpostazioniListino imp;
    // The path is rebuilt from the listing folder and the listed file name, never from the typed
    // text.
    imp.file = fogli::cartellaListini() + QFileInfo(trovato).fileName();
    // The row limits are the whole parts of the numbers typed in the range boxes.
    imp.primaRiga = conv::wholePart32(conv::val(inizw->text()));
    imp.ultimaRiga = conv::wholePart32(conv::val(finew->text()));
    // The columns and decimals the screen shows are the ones read.
    for (int f = 0; f < fogli::kCampiLetti; ++f)
        if (Check1[size_t(f)]->isChecked())
            imp.colonne[size_t(f)] = posiz[size_t(f)]->currentIndex();
    // The decimals come from the box text as it is now, not from decimali_prezzi as it was loaded.
    imp.decimali = fogli::interoDi(decw->text());

    // The button stays disabled for the whole import, so it cannot be started twice; the guard's
    // scope ends before the button is enabled again.
    Command2->setEnabled(false);
    fogli::EsitoListino e;
    {
        forms::ImportGuard guardia(this);
        e = fogli::importoListino(database::open(M().percorso_dati), imp, fogli::finestre::contoSu(artw));
    }
    Command2->setEnabled(true);
    // The final count replaces the last value the progress callback wrote.
    artw->setText(QString::number(e.righe));
    for (int f = 0; f < fogli::kCampiLetti; ++f) {
        // Only the fields the import returned a value for are updated; the others keep their
        // earlier text.
        if (e.caselle[size_t(f)]) {
            valori[size_t(f)]->setText(*e.caselle[size_t(f)]);
            valori[size_t(f)]->setCursorPosition(0);  // a long text shows from its start
        }
    }
    // A failed import changed no articles: the refused rows are listed if there are any, and the
    // error text otherwise.
    if (e.report.failed()) {
        // The rows refused, when there are any, say why no row gave an article.
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Il listino non è stato importato: l'archivio articoli non è cambiato.\n") +
                          (e.report.rejections.isEmpty() ? e.report.error : scartate::testo(e.report)));
        return;
    }
    // After a successful import, the refused rows come only as a warning.
    if (!e.report.rejections.isEmpty())
        dialogs::exclamation(scartate::testo(e.report));
}

void for01::Command5_Click() { chiudo(); }
void for01::Command6_Click() { chiudo(); }

void for01::File1_Click() { fogli::finestre::scelto(File1, numfatw); }

void for01::desforw_GotFocus() {
    chiaro();
    grid::paintYellow(desforw);
}

void for01::Command4_GotFocus() {
    chiaro();
    grid::paintYellow(Command4);
}

// Unloads this window by its form name.
void for01::chiudo() { forms::unload(formName()); }
