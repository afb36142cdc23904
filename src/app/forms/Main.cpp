/*
 * Builds the main window's widgets in the constructor; Form_Load then fills them from the shared
 * M() state. The load picks the drive, reads the pointer file, prepares the database, reads the
 * client and sede data, and lists the order files, in that order, because each step uses the
 * values set by the one before. Any load failure sets fallito_ and unloads Main, so callers check
 * caricamentoFallito. Each menu entry and button calls a Main member through a pointer to member.
 * Most of them open another window by name through forms::show; the Acquisizione button asks
 * terminali::scegli which window to open and which file must exist first.
 */
#include "app/forms/Main.h"

#include "app/modulo1.h"
#include "app/startup.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "terminals/registry.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Main);

namespace {

// Shown until the load finds a client. With no client, codfat_breve becomes "Codi", the first four
// characters of this text.
const char* const kCodicePlaceholder = "Codice";
const char* const kNomePlaceholder = "Punto vendita";

// Draws a 180x70 transparent pixmap, the same size as pelsto_. The rounded rectangle is inset by
// one pixel so its antialiased edge stays inside the pixmap, and a "\n" in testo gives two centred
// lines.
QPixmap disegnoLogo(const QString& testo, const QColor& fondo) {
    QPixmap pm(180, 70);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fondo);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(pm.rect().adjusted(1, 1, -1, -1), 10, 10);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(13);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, testo);
    return pm;
}

}  // namespace

Main::Main(QWidget* parent) : forms::Form(parent) {
    costruisco();
}

// The lambda captures the member pointer and calls it on this. Because this is the context object,
// the connection is dropped when Main is destroyed.
QAction* Main::voce(QMenu* menu, const char* nome, const QString& testo, void (Main::*slot)()) {
    QAction* a = menu->addAction(testo);
    a->setObjectName(QString::fromLatin1(nome));
    connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return a;
}

// frame must already have a layout (the frame lambda in costruisco gives each group box one),
// since the button is added through frame->layout().
QPushButton* Main::bottone(QGroupBox* frame, const char* nome, const QString& testo, const QString& tip,
                           void (Main::*slot)()) {
    auto* b = new QPushButton(testo, frame);
    b->setObjectName(QString::fromLatin1(nome));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    b->setMinimumHeight(34);
    connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
    frame->layout()->addWidget(b);
    return b;
}

// Creates widgets only; no data is read until Form_Load.
void Main::costruisco() {
    setWindowTitle(QStringLiteral("Gestione Ordini "));
    // Constructing the layout with this installs it as the window's layout.
    auto* radice = new QVBoxLayout(this);

    auto* barra = new QMenuBar(this);
    barra->setObjectName(QStringLiteral("menuBar"));
    radice->setMenuBar(barra);

    QMenu* articoli = barra->addMenu(QStringLiteral("&Articoli"));
    articoli->setObjectName(QStringLiteral("mnuarticoli"));
    voce(articoli, "mnuins", QStringLiteral("&Gestione Listino"), &Main::mnuins_Click);
    voce(articoli, "mnust", QStringLiteral("&Stampe"), &Main::mnust_Click);
    voce(articoli, "mnuext", QStringLiteral("&Uscita"), &Main::mnuext_Click);

    QMenu* ordini = barra->addMenu(QStringLiteral("&Ordini"));
    ordini->setObjectName(QStringLiteral("mnuordini"));
    voce(ordini, "mnugestord", QStringLiteral("&Gestione"), &Main::mnugestord_Click);
    voce(ordini, "mnurot", QStringLiteral("&Ricezione Terminalino"), &Main::mnurot_Click);
    voce(ordini, "trxtlx", QStringLiteral("&Acquisizione "), &Main::trxtlx_Click);
    voce(ordini, "ctrord", QStringLiteral("&Controllo ordini per la trasmissione"), &Main::ctrord_Click);
    voce(ordini, "imp_ord_ex", QStringLiteral("Importa Ordine da file Excel"), &Main::imp_ord_ex_Click);
    voce(ordini, "imp_pan", QStringLiteral("Importo ordini da Listino L3"), &Main::imp_pan_Click);
    voce(ordini, "cancord", QStringLiteral("&Cancellazione Ordini"), &Main::cancord_Click);
    voce(ordini, "ges_tab_fil", QStringLiteral("Gestione Tabella filtro"), &Main::ges_tab_fil_Click);

    QMenu* aggiornamenti = barra->addMenu(QStringLiteral("Ag&giornamenti"));
    aggiornamenti->setObjectName(QStringLiteral("mnuaggiornamenti"));
    voce(aggiornamenti, "mnupcsart", QStringLiteral("Aggiornamento Listini Magazzino/Delivery/Offerte"), &Main::mnupcsart_Click);
    voce(aggiornamenti, "agsw", QStringLiteral("Aggiornamento software"), &Main::agsw_Click);
    voce(aggiornamenti, "sca_tesk", QStringLiteral("Scarico Manuale Tesk"), &Main::sca_tesk_Click);
    voce(aggiornamenti, "imp_par_lis", QStringLiteral("Imposta Parametri Importazione Listino"), &Main::imp_par_lis_Click);

    // Kept as a member because Form_Load disables this menu.
    inventario_ = barra->addMenu(QStringLiteral("&Inventario"));
    inventario_->setObjectName(QStringLiteral("mnuinventario"));
    voce(inventario_, "nmuruinr", QStringLiteral("Ricezione dati"), &Main::nmuruinr_Click);
    voce(inventario_, "mnacqconinv", QStringLiteral("Acquisizione e Controllo"), &Main::mnacqconinv_Click);
    voce(inventario_, "mnstna", QStringLiteral("Modifica "), &Main::mnstna_Click);
    voce(inventario_, "mnuinvst", QStringLiteral("Stampa "), &Main::mnuinvst_Click);

    QMenu* utility = barra->addMenu(QStringLiteral("&Utiliy"));
    utility->setObjectName(QStringLiteral("mnuutility"));
    voce(utility, "creamet", QStringLiteral("&Crea file per terminalino METEOR Ordini"), &Main::creamet_Click);
    voce(utility, "mnuven", QStringLiteral("&Acquisizione dati altri Punti Vendita"), &Main::mnuven_Click);
    voce(utility, "ricr_fat", QStringLiteral("Ricreo fattura Ultimo Scarico"), &Main::ricr_fat_Click);
    voce(utility, "datiazi", QStringLiteral("&Dati Punto vendita"), &Main::datiazi_Click);

    QMenu* controlli = barra->addMenu(QStringLiteral("&Controlli"));
    controlli->setObjectName(QStringLiteral("mnucontrolli"));
    voce(controlli, "ctr_trasm", QStringLiteral("&Controllo ordini Trasmessi"), &Main::ctr_trasm_Click);

    // Outlet code and name, version and database path.
    auto* testa = new QGridLayout;
    // Read-only: the load writes the client code and name here, and codfat_breve is then taken
    // from this text.
    codazw_ = new QLineEdit(QString::fromLatin1(kCodicePlaceholder), this);
    codazw_->setObjectName(QStringLiteral("codazw"));
    codazw_->setReadOnly(true);
    codazw_->setMaximumWidth(110);
    desazw_ = new QLineEdit(QString::fromLatin1(kNomePlaceholder), this);
    desazw_->setObjectName(QStringLiteral("desazw"));
    desazw_->setReadOnly(true);
    indirw_ = new QLineEdit(this);
    indirw_->setObjectName(QStringLiteral("indirw"));
    indirw_->setReadOnly(true);
    percorso_ = new QLabel(this);
    percorso_->setObjectName(QStringLiteral("percorso"));
    testa->addWidget(codazw_, 0, 0);
    testa->addWidget(desazw_, 0, 1);
    testa->addWidget(indirw_, 1, 0, 1, 2);
    testa->addWidget(percorso_, 2, 0, 1, 2);

    // The two logos: each is drawn when it is first shown (the load shows one of them).
    pelsto_ = new QLabel(this);
    pelsto_->setObjectName(QStringLiteral("pelsto"));
    // A child of pelsto_ rather than an item in a layout, so showing or hiding pelsto_ shows or
    // hides the first logo. mostroLogo relies on this.
    Picture2_ = new QLabel(pelsto_);
    Picture2_->setObjectName(QStringLiteral("Picture2"));
    pelsto_->setFixedSize(180, 70);
    Picture1_ = new QLabel(this);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setVisible(false);
    auto* loghi = new QHBoxLayout;
    loghi->addWidget(pelsto_);
    loghi->addWidget(Picture1_);
    // A stretch factor of 1 gives the header all the width the two fixed-size logos leave.
    loghi->addLayout(testa, 1);
    radice->addLayout(loghi);

    auto* corpo = new QHBoxLayout;
    auto* sinistra = new QVBoxLayout;
    // Each group box gets a QVBoxLayout at once, which bottone requires.
    auto frame = [this](const QString& titolo, const char* nome) {
        auto* g = new QGroupBox(titolo, this);
        g->setObjectName(QString::fromLatin1(nome));
        new QVBoxLayout(g);
        return g;
    };
    QGroupBox* fOrdini = frame(QStringLiteral("Ordini"), "Frame1");
    bottone(fOrdini, "Command3", QStringLiteral("Gestione"), QStringLiteral("Modificare, stampare, totalizzare l' ordine"), &Main::Command3_Click);
    bottone(fOrdini, "Command2", QStringLiteral("Acquisizione"), QStringLiteral("Acquisizione e contrllo dati trasmessi"), &Main::Command2_Click);
    bottone(fOrdini, "Command1", QStringLiteral("Ricezione"), QStringLiteral("Ricezione da terminalino Telxon"), &Main::Command1_Click);
    QGroupBox* fListino = frame(QStringLiteral("Listino"), "Frame2");
    bottone(fListino, "Command4", QStringLiteral("Offerte"), QStringLiteral("Offerte promozionali"), &Main::Command4_Click);
    bottone(fListino, "Command10", QStringLiteral("Variazioni Prezzi"), QStringLiteral("Consultazione Variazioni Prezzo"), &Main::Command10_Click);
    // Kept so that Command9_Click and ripristinoCommand9 can relabel the button.
    Command9_ = bottone(fListino, "Command9", QStringLiteral("Listino"), QStringLiteral("Consultazione Listino"), &Main::Command9_Click);
    QGroupBox* fAgg = frame(QStringLiteral("Aggiornamenti"), "Frame3");
    bottone(fAgg, "Command5", QStringLiteral("Aggiorna Software"), QString(), &Main::Command5_Click);
    bottone(fAgg, "Command6", QStringLiteral("Importa Listino da Excel"), QString(), &Main::Command6_Click);
    bottone(fAgg, "Command7", QStringLiteral("Agg.Listino Via Internet"), QString(), &Main::Command7_Click);
    auto* righeFrame = new QHBoxLayout;
    righeFrame->addWidget(fOrdini);
    righeFrame->addWidget(fListino);
    righeFrame->addWidget(fAgg);
    sinistra->addLayout(righeFrame);

    QGroupBox* fAss = frame(QStringLiteral("Assistenza"), "Frame4");
    const QStringList contatti = {QStringLiteral("Assistenza software"), QStringLiteral("Indirizzo del servizio assistenza"),
                                  QStringLiteral("CAP e località"), QStringLiteral("Telefono assistenza"),
                                  QStringLiteral("Sito web assistenza")};
    for (int i = 0; i < contatti.size(); ++i) {
        auto* l = new QLabel(contatti[i], fAss);
        // The names run from Label10 to Label14 (i plus 10).
        l->setObjectName(QStringLiteral("Label%1").arg(i + 10));
        fAss->layout()->addWidget(l);
    }
    sinistra->addWidget(fAss);
    // Stretch 3 against the right column's 1, so the buttons take about three quarters of the
    // width.
    corpo->addLayout(sinistra, 3);

    auto* destra = new QVBoxLayout;
    auto* controllo = new QLabel(QStringLiteral("Controllo Ordini"), this);
    controllo->setObjectName(QStringLiteral("Label1"));
    File1_ = new QListWidget(this);
    File1_->setObjectName(QStringLiteral("File1"));
    Drive1_ = new QComboBox(this);
    Drive1_->setObjectName(QStringLiteral("Drive1"));
    // Hidden: it serves only as the source of unita_disco during the load.
    Drive1_->setVisible(false);
    destra->addWidget(controllo);
    destra->addWidget(File1_);
    destra->addWidget(Drive1_);
    corpo->addLayout(destra, 1);
    radice->addLayout(corpo);
    resize(820, 520);
}

void Main::Form_Load() {
    auto& m = M();
    // Reset because the load can run again on the same window.
    fallito_ = false;
    m.modo_ftp = 0;

    // The program's drive, as the drive list reports it ("c: [label]" gives "c:").
    Drive1_->clear();
    // "c:" is added first and index 0 is selected below, so unita_disco is always "c:" here; the
    // other letters only fill the list.
    Drive1_->addItem(QStringLiteral("c:"));
    // Single-letter folders under drive::root() become extra entries: "D" gives "d:", and "c" is
    // skipped to avoid a duplicate.
    const QStringList cartelle = QDir(drive::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& c : cartelle)
        if (c.size() == 1 && c[0].isLetter() && c.toLower() != QStringLiteral("c"))
            Drive1_->addItem(c.toLower() + QLatin1Char(':'));
    Drive1_->setCurrentIndex(0);
    m.unita_disco = Drive1_->currentText().left(2);

    QString errore;
    const QString puntatore = m.unita_disco + QStringLiteral("\\windows\\sorvel.txt");
    // Checked before leggoPuntatore, so the question below depends on whether the pointer file
    // existed when the load began.
    const bool puntatoreScritto = drive::exists(puntatore);
    m.cartella_dati = startup::leggoPuntatore(m.unita_disco, &errore);
    startup::costruiscoPercorsi();
    // A folder the pointer file names that is not there is a mistyped name or a missing disk far more
    // often than a wish for a new, empty database: ask before making one. A first start (no pointer file
    // yet) makes the default folder without asking.
    const QString cartella = m.unita_disco + m.cartella_dati;
    // Asks only when the pointer read had no error, the pointer file existed, and the folder it
    // names is missing. No is the default button, and any answer except Yes ends the load.
    if (errore.isEmpty() && puntatoreScritto && !drive::exists(cartella) &&
        dialogs::msgBox(QStringLiteral("ATTENZIONE !!! La cartella dei dati %1 indicata nel file %2 non esiste.\n"
                                       "Crearla con un database nuovo e vuoto?")
                            .arg(cartella, puntatore),
                        dialogs::Buttons::YesNo, dialogs::Icon::Exclamation, {}, dialogs::Answer::No) != dialogs::Answer::Yes) {
        fallito_ = true;
        forms::unload(QStringLiteral("Main"));
        return;
    }
    QStringList avvisi;
    // The database is prepared only if the pointer read succeeded. Both kinds of error then fall
    // into the same branch.
    if (errore.isEmpty())
        errore = startup::preparoDatabase(&avvisi);
    if (!errore.isEmpty()) {
        // Nothing can work without the database: say why and end in order. The window is never shown;
        // with no other window open the run ends here.
        fallito_ = true;
        dialogs::msgBox(errore, dialogs::Buttons::Ok, dialogs::Icon::Critical);
        forms::unload(QStringLiteral("Main"));
        return;
    }

    // Warnings are shown one at a time, only after the database is ready.
    for (const QString& avviso : avvisi)
        dialogs::msgBox(avviso, dialogs::Buttons::Ok, dialogs::Icon::Exclamation);

    // A damaged file read as an empty one would start with blank settings and hide the damage until the
    // first save: the start ends with the reason instead.
    const auto illeggibile = [this](const QString& errore) {
        fallito_ = true;
        dialogs::msgBox(errore, dialogs::Buttons::Ok, dialogs::Icon::Critical);
        forms::unload(QStringLiteral("Main"));
    };
    const startup::Impostazioni cliente = startup::leggoCliente();
    if (!cliente.errore.isEmpty())
        return illeggibile(cliente.errore);
    // When no client is found, the placeholder texts stay.
    if (cliente.trovato) {
        codazw_->setText(cliente.codfat);
        desazw_->setText(cliente.dsccliente);
    }

    mostroLogo(startup::logoAlternativo(m.distributore));

    // This errore shadows the outer one; it only holds the result of leggoSede.
    if (const QString errore = startup::leggoSede(); !errore.isEmpty())
        return illeggibile(errore);

    // Taken from the displayed text, not from cliente, so it holds the placeholder's first four
    // characters when no client was found.
    m.codfat_breve = codazw_->text().left(4);
    // The menu and its title action are both disabled, so the entry is greyed in the bar and its
    // items cannot run.
    inventario_->setEnabled(false);
    inventario_->menuAction()->setEnabled(false);
    riempioFileOrdini();
    indirw_->setText(startup::versione);
    percorso_->setText(m.percorso_dati);
}

// A label is drawn only while its pixmap is null, so each logo is painted once however often the
// choice changes. Blue is used for the first logo and red for the second.
void Main::mostroLogo(bool secondo) {
    QLabel* logo = secondo ? Picture1_ : Picture2_;
    if (logo->pixmap().isNull())
        logo->setPixmap(disegnoLogo(QStringLiteral("Gestione\nOrdini"), secondo ? QColor(160, 40, 40) : QColor(0, 90, 160)));
    pelsto_->setVisible(!secondo);
    Picture1_->setVisible(secondo);
}

// Lists only the file names of the ord*.* matches in the data folder, with no folder part.
void Main::riempioFileOrdini() {
    File1_->clear();
    const auto& m = M();
    for (const QString& f : drive::list(m.unita_disco + m.cartella_dati + QStringLiteral("ord*.*")))
        File1_->addItem(QFileInfo(f).fileName());
}

// Undoes Command9_Click's yellow "Attendere" look; repaint() redraws at once instead of waiting
// for the event loop.
void Main::ripristinoCommand9() {
    Command9_->setText(QStringLiteral("Listino"));
    Command9_->setStyleSheet(QString());
    Command9_->repaint();
}

// --- Buttons ---------------------------------------------------------------------------------------

void Main::Command1_Click() {
    // The eacq files are removed for every client except the one codice_fat value that dispatch's
    // ECO486 row sends to the acuclient path.
    auto& m = M();
    if (m.codice_fat != 110917)
        drive::remove(m.unita_disco + QStringLiteral("\\meteor\\eacq*.*"));  // errors do not matter here
    forms::show(QStringLiteral("Ord06"));
}

void Main::Command2_Click() {
    // Three outcomes: no row fits and nothing happens; the window is not registered and an
    // information box appears; or the file is missing and the row's own message appears. The
    // registration test comes first, so an unavailable window never touches the disk.
    const terminali::Scelta s = terminali::scegli();
    if (!s.trovata)
        return;
    if (!forms::isRegistered(s.finestra)) {
        dialogs::information(QStringLiteral("Funzione non disponibile in questa versione."));
        return;
    }
    if (!drive::exists(s.file)) {
        dialogs::msgBox(s.messaggio, dialogs::Buttons::Ok, dialogs::Icon::Critical);
        return;
    }
    forms::show(s.finestra);
}

void Main::Command3_Click() { forms::show(QStringLiteral("Ord03")); }
void Main::Command4_Click() { forms::show(QStringLiteral("art16t")); }
void Main::Command5_Click() { aggiornoSoftware(); }
void Main::Command6_Click() { forms::show(QStringLiteral("for01")); }
void Main::Command7_Click() { forms::show(QStringLiteral("TrxLis")); }

void Main::Command9_Click() {
    // repaint() makes the yellow "Attendere" visible before forms::show, which runs before control
    // returns to the event loop.
    Command9_->setText(QStringLiteral("Attendere"));
    Command9_->setStyleSheet(QStringLiteral("background-color: yellow"));
    Command9_->repaint();
    // Cleared before art06b opens.
    M().numero_ord = 0;
    forms::show(QStringLiteral("art06b"));
}

void Main::Command10_Click() { forms::show(QStringLiteral("art08")); }

// --- Menus -----------------------------------------------------------------------------------------

// "Gestione Listino" names no window of the program: it does nothing.
void Main::mnuins_Click() {}
void Main::mnust_Click() {}
void Main::mnuext_Click() { uscita(); }
void Main::mnugestord_Click() { forms::show(QStringLiteral("Ord03")); }
void Main::mnurot_Click() { forms::show(QStringLiteral("Ord06")); }
void Main::trxtlx_Click() { forms::show(QStringLiteral("Trxtelex")); }
void Main::ctrord_Click() { forms::show(QStringLiteral("arc03")); }
void Main::imp_ord_ex_Click() { forms::show(QStringLiteral("lis06b")); }
void Main::imp_pan_Click() { forms::show(QStringLiteral("lis06c")); }
void Main::cancord_Click() { forms::show(QStringLiteral("ord04")); }
void Main::ges_tab_fil_Click() { forms::show(QStringLiteral("ali01")); }
void Main::mnupcsart_Click() { forms::show(QStringLiteral("TrxLis")); }
void Main::agsw_Click() { aggiornoSoftware(); }
void Main::sca_tesk_Click() { forms::show(QStringLiteral("trxManuale")); }
void Main::imp_par_lis_Click() { forms::show(QStringLiteral("for01")); }
void Main::nmuruinr_Click() { forms::show(QStringLiteral("Ord07")); }
void Main::mnacqconinv_Click() { forms::show(QStringLiteral("Trxinvent")); }
// "Modifica " names no window of the program: it does nothing.
void Main::mnstna_Click() {}
void Main::mnuinvst_Click() { forms::show(QStringLiteral("prt01a")); }

void Main::creamet_Click() {
    // A fixed c: path, removed only when it exists, before Ord06b opens.
    const QString file = QStringLiteral("c:\\meteor\\articoli.dat");
    if (drive::exists(file))
        drive::remove(file);
    forms::show(QStringLiteral("Ord06b"));
}

void Main::mnuven_Click() { forms::show(QStringLiteral("arc04")); }
void Main::ricr_fat_Click() { forms::show(QStringLiteral("Trxfat")); }
void Main::datiazi_Click() { forms::show(QStringLiteral("cli01")); }
void Main::ctr_trasm_Click() { forms::show(QStringLiteral("Trxvar")); }

void Main::uscita() {
    // Main is unloaded first, then the listed windows, each by name.
    forms::unload(QStringLiteral("Main"));
    for (const char* nome : {"TrxArt", "Trxtelex", "trxord", "Ord01", "Ord01b"})
        forms::unload(QString::fromLatin1(nome));
}

void Main::aggiornoSoftware() {
    // agg_software is not among the windows uscita unloads, so it stays open after Main closes.
    forms::show(QStringLiteral("agg_software"));
    uscita();
}

// --- Procedures nothing calls --------------------------------------------------------------------

void Main::apro_TrxArt() { forms::show(QStringLiteral("TrxArt")); }
void Main::apro_prt02() { forms::show(QStringLiteral("prt02")); }
void Main::apro_Prt05() { forms::show(QStringLiteral("Prt05")); }
void Main::apro_art01() { forms::show(QStringLiteral("art01")); }
void Main::apro_trxord() { forms::show(QStringLiteral("trxord")); }
void Main::apro_art08() { forms::show(QStringLiteral("art08")); }

void Main::scrivo_call_tc() {
    const QString logico = M().unita_disco + QStringLiteral("\\Morviant\\call_tc.vbd");
    drive::makeParent(logico);
    // Only the first 20 characters are written: "Se esiste questo fil".
    const QString riga = QStringLiteral("Se esiste questo file puo lanciare il tcom201").left(20);
    // A non-empty result from writeLines means the write failed. Main is unloaded below whether or
    // not the write succeeds.
    if (!codec::writeLines(drive::realPath(logico), {riga}).isEmpty())
        dialogs::critical(QStringLiteral("ATTENZIONE !!! Impossibile scrivere il file %1.").arg(logico));
    forms::unload(QStringLiteral("Main"));
}
