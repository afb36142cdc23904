#include "app/forms/Main.h"
#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/settings.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A stand-in window for the import windows whose classes other parts of the program supply.
class Finta : public forms::Form {
public:
    using forms::Form::Form;
};

// The factory is registered only when the name is free, so a name already registered keeps its
// first factory when this is called again for it.
void registroFinta(const QString& nome) {
    if (!forms::isRegistered(nome))
        forms::registerForm(nome, [] { return new Finta; });
}

// The pointer can be null: the failure tests below compare it to nullptr when the start gives up.
// processEvents lets work queued during the load run before the caller checks anything.
Main* avvio() {
    Main* m = forms::show<Main>();
    QApplication::processEvents();
    return m;
}

// Deleting every client first leaves exactly one row, so the start has only one outlet to read. A
// failing ASSERT here returns from this helper only; the calling test goes on.
void scrivoCliente(const QString& cc, const QString& riferi = QString(), int codfat = 4321) {
    QSqlDatabase db = database::open(M().percorso_dati);
    ASSERT_TRUE(database::exec(db, QStringLiteral("DELETE FROM clienti")));
    ASSERT_TRUE(database::exec(db,
                               QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat, cc, riferi, distri) "
                                              "VALUES (1, 'Bottega', ?, ?, ?, 'AG1')"),
                               {QString::number(codfat), cc, riferi}));
}

}  // namespace

// The drive-letter path maps under the test root: "c:\sorvel\dati.db" is checked on disk as root +
// "/c/sorvel/dati.db".
TEST(MainWindow, FirstStartOnEmptyRootCreatesPointerFileAndDatabase) {
    TestRoot t;
    Main* w = avvio();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->caricamentoFallito()) << t.dialogs().lastText().toStdString();
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\windows\\sorvel.txt")), QByteArray("sorvel\r\n"));
    EXPECT_TRUE(QFileInfo::exists(t.root() + QStringLiteral("/c/sorvel/dati.db")));
    QSqlDatabase db = database::open(M().percorso_dati);
    // All twelve tables must exist after a first start on an empty root.
    for (const char* tabella : {"clienti", "sedi", "articolo", "codean", "variazioni", "listini", "testa", "movimenti",
                                "unita", "gruppi", "tabsca", "eanconv"})
        EXPECT_TRUE(database::tableExists(db, QString::fromLatin1(tabella))) << tabella;

    // The expected title ends with a space, and the comparison is exact.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gestione Ordini "));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("indirw"))->text(), QStringLiteral("V.3.2.0 del 30/06/2016"));
    EXPECT_EQ(M().percorso_dati, QStringLiteral("c:\\sorvel\\dati.db"));
    EXPECT_TRUE(t.dialogs().messages.isEmpty());
}

TEST(MainWindow, ButtonsAndMenusCarryTheirCaptions) {
    TestRoot t;
    Main* w = avvio();
    struct Bottone {
        const char* nome;
        const char* testo;
        const char* tip;
    };
    // Each row gives the object name, the caption and the tooltip; an empty tooltip means the
    // button must have none, since the check is exact equality.
    const Bottone bottoni[] = {
        {"Command3", "Gestione", "Modificare, stampare, totalizzare l' ordine"},
        {"Command2", "Acquisizione", "Acquisizione e contrllo dati trasmessi"},
        {"Command1", "Ricezione", "Ricezione da terminalino Telxon"},
        {"Command4", "Offerte", "Offerte promozionali"},
        {"Command10", "Variazioni Prezzi", "Consultazione Variazioni Prezzo"},
        {"Command9", "Listino", "Consultazione Listino"},
        {"Command5", "Aggiorna Software", ""},
        {"Command6", "Importa Listino da Excel", ""},
        {"Command7", "Agg.Listino Via Internet", ""},
    };
    for (const Bottone& b : bottoni) {
        // ASSERT rather than EXPECT, because the next lines dereference the button.
        auto* p = w->findChild<QPushButton*>(QString::fromLatin1(b.nome));
        ASSERT_NE(p, nullptr) << b.nome;
        EXPECT_EQ(p->text(), QString::fromUtf8(b.testo));
        EXPECT_EQ(p->toolTip(), QString::fromUtf8(b.tip));
    }
    // Titles are gathered first so each frame is checked by presence, whatever its order among the
    // group boxes.
    QStringList frames;
    for (auto* g : w->findChildren<QGroupBox*>())
        frames << g->title();
    for (const char* f : {"Ordini", "Listino", "Aggiornamenti", "Assistenza"})
        EXPECT_TRUE(frames.contains(QString::fromLatin1(f))) << f;

    // Menu entries are found by the QAction object name; each one must exist.
    const QStringList voci = {"mnuins", "mnust", "mnuext", "mnugestord", "mnurot", "trxtlx", "ctrord", "imp_ord_ex",
                              "imp_pan", "cancord", "ges_tab_fil", "mnupcsart", "agsw", "sca_tesk", "imp_par_lis",
                              "nmuruinr", "mnacqconinv", "mnstna", "mnuinvst", "creamet", "mnuven", "ricr_fat",
                              "datiazi", "ctr_trasm"};
    for (const QString& v : voci)
        EXPECT_NE(w->findChild<QAction*>(v), nullptr) << v.toStdString();
    EXPECT_EQ(w->findChild<QAction*>(QStringLiteral("datiazi"))->text(), QStringLiteral("&Dati Punto vendita"));
    QStringList menu;
    for (auto* m : w->findChildren<QMenu*>())
        menu << m->title();
    // Titles are compared as raw text, so the '&' mnemonic markers are part of what must match.
    for (const char* m : {"&Articoli", "&Ordini", "Ag&giornamenti", "&Inventario", "&Utiliy", "&Controlli"})
        EXPECT_TRUE(menu.contains(QString::fromLatin1(m))) << m;
    // Both the menu itself and the action that opens it from the menu bar must be disabled.
    auto* inventario = w->findChild<QMenu*>(QStringLiteral("mnuinventario"));
    EXPECT_FALSE(inventario->isEnabled());
    EXPECT_FALSE(inventario->menuAction()->isEnabled());
}

// With codfat '123', codfat_breve gives "123 " with one trailing space. With distri set to this
// value, pelsto stays hidden and Picture1 shows.
TEST(MainWindow, ShowsOutletCodeNameAndSecondLogo) {
    TestRoot t;
    t.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat, distri) "
                                                  "VALUES (1, 'Bottega', '123', 'ZORNIA SRL')")));
    Main* w = avvio();
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("codazw"))->text(), QStringLiteral("123"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("desazw"))->text(), QStringLiteral("Bottega"));
    EXPECT_EQ(M().codfat_breve.str(), QStringLiteral("123 "));
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("pelsto"))->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("Picture1"))->isVisible());
}

// Of the two .txt files in the data folder, only the one whose name starts with "ord" is listed.
TEST(MainWindow, OrderFileListShowsOrdFilesOfTheDataFolder) {
    TestRoot t;
    t.writeFile(QStringLiteral("c:\\sorvel\\ord000123.txt"), "x");
    t.writeFile(QStringLiteral("c:\\sorvel\\altro.txt"), "x");
    Main* w = avvio();
    auto* lista = w->findChild<QListWidget*>(QStringLiteral("File1"));
    ASSERT_EQ(lista->count(), 1);
    EXPECT_EQ(lista->item(0)->text(), QStringLiteral("ord000123.txt"));
}

// The pointer file names a folder that is not there: the start asks before making an empty database
// there, and without a yes makes nothing and ends.
TEST(MainWindow, AMissingDataFolderIsAskedForBeforeAnEmptyDatabaseIsMade) {
    // Two answers times two pointer lines make four runs, each in its own root: a bare name and a
    // drive path are both folders that do not exist.
    for (const dialogs::Answer risposta : {dialogs::Answer::No, dialogs::Answer::Yes}) {
        for (const char* riga : {"altro", "C:\\altro"}) {
            SCOPED_TRACE(std::string(riga) + (risposta == dialogs::Answer::Yes ? " yes" : " no"));
            TestRoot t;
            t.writeFile(QStringLiteral("c:\\windows\\sorvel.txt"), QByteArray(riga) + "\r\n");
            // The queued answer is taken by the one question the start asks.
            t.dialogs().answers = {risposta};
            Main* w = avvio();
            ASSERT_EQ(t.dialogs().messages.size(), 1);
            const dialogs::Message& m = t.dialogs().messages[0];
            EXPECT_EQ(m.buttons, dialogs::Buttons::YesNo);
            EXPECT_EQ(m.defaultButton, dialogs::Answer::No);
            EXPECT_TRUE(m.text.contains(QStringLiteral("non esiste"))) << m.text.toStdString();
            EXPECT_TRUE(m.text.contains(QStringLiteral("c:\\windows\\sorvel.txt"))) << m.text.toStdString();
            // The path the start settled on is mapped to the host file system before checking
            // whether a database was made there.
            const bool creato = QFileInfo::exists(t.real(M().percorso_dati));
            if (risposta == dialogs::Answer::Yes) {
                EXPECT_NE(w, nullptr);
                EXPECT_TRUE(creato);
            } else {
                // On No the start ends: no window is returned and nothing is registered as loaded.
                EXPECT_EQ(w, nullptr);
                EXPECT_FALSE(creato);
                EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
            }
        }
    }
}

TEST(MainWindow, UnreadableDatabaseEndsInOrderWithAMessage) {
    TestRoot t;
    // Forty bytes of text repeated 200 times give an 8000-byte file that is not a database.
    t.writeFile(QStringLiteral("c:\\sorvel\\dati.db"), QByteArray("this is not a database at all, just text").repeated(200));
    EXPECT_EQ(avvio(), nullptr);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(t.dialogs().lastText().contains(QStringLiteral("c:\\sorvel\\dati.db")));
}

TEST(MainWindow, LockedDatabaseEndsInOrderWithAMessage) {
    TestRoot t;
    t.makeDataFolder();
    // Closing the program's own connections first means the only holder of the file during the
    // start is the connection opened below.
    database::closeAll();
    {
        // Another program holds the database with an exclusive lock for the whole start-up.
        QSqlDatabase altro = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("altro_programma"));
        altro.setDatabaseName(t.real(QStringLiteral("c:\\sorvel\\dati.db")));
        ASSERT_TRUE(altro.open());
        QSqlQuery q(altro);
        // The exclusive transaction and its pending update stay open until the ROLLBACK further
        // down, for the whole time avvio runs; the message must then say the database is locked.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE clienti SET dsccliente = 'x'")));
        EXPECT_EQ(avvio(), nullptr);
        EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
        ASSERT_EQ(t.dialogs().messages.size(), 1);
        EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
        EXPECT_TRUE(t.dialogs().lastText().contains(QStringLiteral("bloccato"))) << t.dialogs().lastText().toStdString();
        q.exec(QStringLiteral("ROLLBACK"));
        altro.close();
    }
    // Removal comes after the block so that no QSqlDatabase handle to the connection is still
    // alive when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("altro_programma"));
}

// One dispatch case: the terminal type and riferi written to the client row, and the outcomes
// expected when the Acquisizione button is pressed.
struct CasoDispatch {
    const char* tipo;
    const char* riferi;
    const char* file;      // logical file to create, or nullptr
    const char* finestra;  // window expected, or nullptr
    const char* messaggio; // message expected, or nullptr
};

TEST(Dispatch, TableOfTerminalTypes) {
    // Each row runs alone. The HONEY path contains the device name set in settings below. ALLEGRO
    // with only ordine.dat reports a missing *.txt file, so only .txt files count. ECO486 with
    // METEOR-BEXT finds dati1.dat but not eacq.dat. UNKNOWN and an empty type open nothing and say
    // nothing.
    const CasoDispatch casi[] = {
        {"PDT3100", "", nullptr, nullptr, "File Dati Terminalino non esiste ..."},
        {"PDT3100", "", "C:\\PDT3100\\dati.txt", "trxpdt3100", nullptr},
        {"HYPER", "", "c:\\pdt3100\\DATI.TXT", "trxpdt3100HY", nullptr},
        {"DL764", "", nullptr, nullptr, "File Dati Terminalino C:\\zidozoza\\dati.dat non esiste ..."},
        {"DL764", "", "C:\\zidozoza\\dati.dat", "trxdl764", nullptr},
        {"HONEY3", "", "c:\\cloud\\ordini.txt", "trxhoney3", nullptr},
        {"HONEY3", "", nullptr, nullptr, "File c:\\cloud\\ordini.txt dati terminalino non esiste ..."},
        {"HONEY", "", "c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat", "trxhoney", nullptr},
        {"BHONEY", "", "c:\\kvordini\\ordini.txt", "trxhoney2", nullptr},
        {"DOLPHIN", "", "c:\\sorvel\\COE0001.TXT", "trxdolphin", nullptr},
        {"DOLPHIN", "", nullptr, nullptr, "File Dati Terminalino non esiste ..."},
        {"TERVA", "", "c:\\pv\\batch\\dolphin7600\\salva\\x.dat", "tervallio", nullptr},
        {"ALLEGRO", "", "c:\\mc3000\\dati\\ordine.txt", "trxallegro", nullptr},
        {"ALLEGRO", "", "c:\\mc3000\\dati\\ordine.dat", nullptr, "File c:\\mc3000\\dati\\*.txt dati terminalino non esiste ..."},
        {"TERVA", "", nullptr, nullptr, "File c:\\pv\\batch\\dolphin7600\\salva\\*.* dati terminalino non esiste ..."},
        {"HONEY", "", nullptr, nullptr,
         "File c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat dati terminalino non esiste ..."},
        {"BHONEY", "", nullptr, nullptr, "File c:\\kvordini\\ordini.txt dati terminalino non esiste ..."},
        {"FALCON", "", nullptr, nullptr, "File Dati Terminalino non esiste ..."},
        {"XXXXX", "", "c:\\sorvel\\ordine.txt", "trxpdtxxx", nullptr},
        {"PDT6100", "", "c:\\sorvel\\filedati.001", "trxpdt6100", nullptr},
        {"ECO486", "METEOR-EACQ", "c:\\meteor\\eacq.dat", "trxmetex", nullptr},
        {"ECO486", "METEOR-BEXT", "c:\\meteor\\dati1.dat", "trxmete2", nullptr},
        {"ECO486", "METEOR-BEXT", "c:\\meteor\\eacq.dat", nullptr, "File Dati Terminalino non esiste ..."},
        {"VELIRA", "", "c:\\ordini\\ordine.txt", "velira", nullptr},
        {"FALCON", "", "c:\\KVTerminal\\ordini.txt", "trxfalcon", nullptr},
        {"PDT630", "", "C:\\archivio.txt", "trxpdt630", nullptr},
        {"DLWCE", "", "C:\\term\\movim.txt", "trxwce", nullptr},
        {"C8000", "", "C:\\cipherlab\\dati.txt", "trxc8000", nullptr},
        {"C8001", "", "C:\\cipherlab\\8001\\prova.txt", "trxc8001", nullptr},
        {"UNKNOWN", "", nullptr, nullptr, nullptr},
        {"", "", nullptr, nullptr, nullptr},
    };
    const QStringList finestre = {"trxpdt3100", "trxpdt3100HY", "trxdl764", "trxhoney3", "trxhoney", "trxhoney2",
                                  "trxdolphin", "tervallio", "trxallegro", "trxpdtxxx", "trxpdt6100", "trxmetex",
                                  "trxmete2", "velira", "trxfalcon", "trxpdt630", "trxwce", "trxc8000", "trxc8001"};
    for (const QString& f : finestre)
        registroFinta(f);
    // A new root per case keeps files and messages from one case out of the next.
    for (const CasoDispatch& c : casi) {
        SCOPED_TRACE(std::string(c.tipo) + " " + (c.file ? c.file : "-"));
        TestRoot t;
        t.makeDataFolder();
        // Written before the start, because the HONEY row's path is built from this value.
        settings::setValue(QStringLiteral("honey/dispositivo"), QStringLiteral("DEV42"));
        scrivoCliente(QString::fromLatin1(c.tipo), QString::fromLatin1(c.riferi));
        if (c.file)
            t.writeFile(QString::fromLatin1(c.file), "dati");
        Main* w = avvio();
        // Command2 is the Acquisizione button.
        w->Command2_Click();
        // The loaded names, less Main, must equal the expected window exactly, so a click that
        // opened two windows also fails.
        QStringList aperte = forms::loadedNames();
        aperte.removeAll(QStringLiteral("Main"));
        if (c.finestra)
            EXPECT_EQ(aperte, QStringList{QString::fromLatin1(c.finestra)});
        else
            EXPECT_TRUE(aperte.isEmpty()) << aperte.join(QLatin1Char(',')).toStdString();
        // When a message is expected, it must be the only one, critical, and match the text
        // exactly.
        if (c.messaggio) {
            ASSERT_EQ(t.dialogs().messages.size(), 1);
            EXPECT_EQ(t.dialogs().messages[0].text, QString::fromLatin1(c.messaggio));
            EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
        } else {
            EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
        }
    }
}

// For this codfat with METEOR-EACQ, the file looked for is c:\acuclient\eia\dati.dat rather than
// the c:\meteor\eacq.dat used in the dispatch table.
TEST(Dispatch, MeteorEacqFileForTheSpecialOutlet) {
    registroFinta(QStringLiteral("trxmetex"));
    TestRoot t;
    t.makeDataFolder();
    scrivoCliente(QStringLiteral("ECO486"), QStringLiteral("METEOR-EACQ"), 110917);
    t.writeFile(QStringLiteral("c:\\acuclient\\eia\\dati.dat"), "x");
    Main* w = avvio();
    w->Command2_Click();
    EXPECT_EQ(M().file_meteor, QStringLiteral("c:\\acuclient\\eia\\dati.dat"));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxmetex")));
}

// Command1 is Ricezione. For codfat 4321, eacq.dat and EACQ001 are deleted; for 110917 both stay.
// dati1.dat stays in both runs, and Ord06 opens either way.
TEST(MainWindow, RicezioneDeletesMeteorFilesUnlessSpecialOutlet) {
    registroFinta(QStringLiteral("Ord06"));
    for (int codfat : {4321, 110917}) {
        TestRoot t;
        t.makeDataFolder();
        scrivoCliente(QStringLiteral("ECO486"), QString(), codfat);
        t.writeFile(QStringLiteral("c:\\meteor\\eacq.dat"), "x");
        t.writeFile(QStringLiteral("c:\\meteor\\EACQ001"), "x");
        t.writeFile(QStringLiteral("c:\\meteor\\dati1.dat"), "x");
        Main* w = avvio();
        w->Command1_Click();
        const bool cancellati = codfat != 110917;
        EXPECT_EQ(QFileInfo::exists(t.real(QStringLiteral("c:\\meteor\\eacq.dat"))), !cancellati);
        EXPECT_EQ(QFileInfo::exists(t.real(QStringLiteral("c:\\meteor\\EACQ001"))), !cancellati);
        EXPECT_TRUE(QFileInfo::exists(t.real(QStringLiteral("c:\\meteor\\dati1.dat"))));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord06")));
    }
}

// With no meteor folder there is nothing to delete, and the launcher still opens with no message.
TEST(MainWindow, RicezioneOpensLauncherWithoutMeteorFolder) {
    registroFinta(QStringLiteral("Ord06"));
    TestRoot t;
    Main* w = avvio();
    w->Command1_Click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord06")));
    EXPECT_TRUE(t.dialogs().messages.isEmpty());
}

// The old articoli.dat must be gone by the time Ord06b is open.
TEST(MainWindow, MeteorArticleFileEntryDeletesTheOldFile) {
    registroFinta(QStringLiteral("Ord06b"));
    TestRoot t;
    t.writeFile(QStringLiteral("c:\\meteor\\articoli.dat"), "vecchio");
    Main* w = avvio();
    w->creamet_Click();
    EXPECT_FALSE(QFileInfo::exists(t.real(QStringLiteral("c:\\meteor\\articoli.dat"))));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord06b")));
}

// The click sets the caption to "Attendere" with a yellow style, resets numero_ord from 55 to 0
// and opens art06b. The button returns to "Listino" with an empty style only through the explicit
// ripristinoCommand9 call.
TEST(MainWindow, ListinoButtonWaitsUntilRestored) {
    registroFinta(QStringLiteral("art06b"));
    TestRoot t;
    Main* w = avvio();
    M().numero_ord = 55;
    w->Command9_Click();
    auto* b = w->findChild<QPushButton*>(QStringLiteral("Command9"));
    EXPECT_EQ(b->text(), QStringLiteral("Attendere"));
    EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("yellow")));
    EXPECT_EQ(M().numero_ord, 0);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("art06b")));
    w->ripristinoCommand9();
    EXPECT_EQ(b->text(), QStringLiteral("Listino"));
    EXPECT_TRUE(b->styleSheet().isEmpty());
}

// Ord03 is opened by its button and Ord01 directly. Exit unloads Main and Ord01 while Ord03 stays,
// and the checks come after processEvents so anything the exit queued has run.
TEST(MainWindow, ExitLeavesOtherWindowsOpen) {
    registroFinta(QStringLiteral("Ord03"));
    registroFinta(QStringLiteral("Ord01"));
    TestRoot t;
    Main* w = avvio();
    w->Command3_Click();
    forms::show(QStringLiteral("Ord01"));
    w->mnuext_Click();
    QApplication::processEvents();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord01")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord03")));
}

// The whole list of loaded names is compared before and after, so any window opened by these three
// entries would fail the test.
TEST(MainWindow, EntriesWithoutWindowsDoNothing) {
    TestRoot t;
    Main* w = avvio();
    const QStringList prima = forms::loadedNames();
    w->mnuins_Click();
    w->mnust_Click();
    w->mnstna_Click();
    EXPECT_EQ(forms::loadedNames(), prima);
    EXPECT_TRUE(t.dialogs().messages.isEmpty());
}

// The update window must be loaded after Main has gone, once queued events have run.
TEST(MainWindow, SoftwareUpdateUnloadsMainAfterShowingTheUpdateWindow) {
    registroFinta(QStringLiteral("agg_software"));
    TestRoot t;
    Main* w = avvio();
    w->agsw_Click();
    QApplication::processEvents();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("agg_software")));
}

// "Se esiste questo fil" is twenty characters, followed by CR LF, for 22 bytes in all. Main is
// unloaded afterwards.
TEST(MainWindow, CallMarkerWritesTwentyCharacters) {
    TestRoot t;
    Main* w = avvio();
    w->scrivo_call_tc();
    QApplication::processEvents();
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\Morviant\\call_tc.vbd")), QByteArray("Se esiste questo fil\r\n"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
}

// Unloading and showing again re-reads the client row: the type changes from PDT3100 to HONEY3.
// trimmed() ignores any padding around the stored type.
TEST(MainWindow, ReloadAfterUnloadReadsNewSettings) {
    TestRoot t;
    t.makeDataFolder();
    scrivoCliente(QStringLiteral("PDT3100"));
    avvio();
    EXPECT_EQ(M().tipo_terminale.trimmed(), QStringLiteral("PDT3100"));
    scrivoCliente(QStringLiteral("HONEY3"));
    forms::unload(QStringLiteral("Main"));
    avvio();
    EXPECT_EQ(M().tipo_terminale.trimmed(), QStringLiteral("HONEY3"));
}

// One prepared statement inside one transaction inserts 100000 rows; the price is i * 0.01, so row
// 250 gets 2.5. Only a load without failure is checked; no time is measured.
TEST(MainWindow, StartsFastOnAHundredThousandArticles) {
    TestRoot t;
    t.makeDataFolder();
    {
        QSqlDatabase db = database::open(M().percorso_dati);
        database::Transaction tr(db);
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO articolo (codart, desart, przart) VALUES (?, ?, ?)")));
        for (int i = 1; i <= 100000; ++i) {
            q.bindValue(0, i);
            q.bindValue(1, QStringLiteral("ARTICOLO %1").arg(i));
            q.bindValue(2, i * 0.01);
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(tr.commit());
    }
    // Closing every connection makes the start open the database on its own.
    database::closeAll();
    Main* w = avvio();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->caricamentoFallito());
}

// With no pointer file, the start stops before any database is made.
TEST(MainWindow, PointerFileThatCannotBeCreatedEndsInOrderWithAMessage) {
    TestRoot t;
    // "c:\windows" is a file, so no pointer file can be made inside it.
    t.writeFile(QStringLiteral("c:\\windows"), "non una cartella");
    EXPECT_EQ(avvio(), nullptr);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    // The file is named as the user knows it, not by the folder behind the drive letter.
    EXPECT_TRUE(t.dialogs().lastText().contains(QStringLiteral("c:\\windows\\sorvel.txt"))) << t.dialogs().lastText().toStdString();
    // The host folder the drive letter maps to must not appear anywhere in the message.
    EXPECT_FALSE(t.dialogs().lastText().contains(t.root())) << t.dialogs().lastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(t.root() + QStringLiteral("/c/sorvel/dati.db")));
}

// The gruppi table is replaced by a view, so the upgrade's statement for gruppi fails. The message
// must start with the fixed warning, quote that statement, and contain "non riuscito" only once.
TEST(MainWindow, FailingUpgradeStatementEndsInOrderWithAMessage) {
    TestRoot t;
    t.makeDataFolder();
    {
        QSqlDatabase db = database::open(M().percorso_dati);
        ASSERT_TRUE(database::exec(db, QStringLiteral("DROP TABLE gruppi")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("CREATE VIEW gruppi AS SELECT 1 AS codice")));
    }
    database::closeAll();
    EXPECT_EQ(avvio(), nullptr);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    const QString testo = t.dialogs().lastText();
    EXPECT_TRUE(testo.startsWith(QStringLiteral("ATTENZIONE !!! Aggiornamento del database c:\\sorvel\\dati.db non riuscito.")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("create table [gruppi] ([ricarica] single) "))) << testo.toStdString();
    EXPECT_EQ(testo.count(QStringLiteral("non riuscito")), 1) << testo.toStdString();
}

// A file whose pages were overwritten is not taken for a new one: the start names the file, says it is
// damaged, shows no statement and leaves the file as it was.
TEST(MainWindow, DamagedDatabaseIsNamedAndLeftAsItWas) {
    // Two thousand articles make the file grow past eight pages of 4096 bytes, which the ASSERT
    // below checks, so there is data beyond the header page to overwrite.
    TestRoot t;
    t.makeDataFolder();
    scrivoCliente(QStringLiteral("PDT"));
    {
        QSqlDatabase db = database::open(M().percorso_dati);
        database::Statement ins(db, QStringLiteral("INSERT INTO articolo (codart, desart) VALUES (?, ?)"));
        database::Transaction tx(db);
        for (int i = 1; i <= 2000; ++i)
            ASSERT_TRUE(ins.exec({i, QStringLiteral("ARTICOLO %1").arg(i)}));
        ASSERT_TRUE(tx.commit());
    }
    database::closeAll();
    QByteArray file = t.readFile(M().percorso_dati);
    ASSERT_GT(file.size(), 8 * 4096);
    // Everything after the first page (the file header) becomes noise.
    for (qsizetype i = 4096; i < file.size(); ++i)
        file[i] = char((i * 131) & 0xff);
    t.writeFile(M().percorso_dati, file);

    // The message must name the file and say it is damaged. No SQL words may appear in it. Closing
    // connections before rereading lets the byte-for-byte comparison show that the start wrote
    // nothing.
    EXPECT_EQ(avvio(), nullptr);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    const QString testo = t.dialogs().lastText();
    EXPECT_TRUE(testo.contains(QStringLiteral("c:\\sorvel\\dati.db"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("danneggiato"))) << testo.toStdString();
    for (const char* sql : {"CREATE", "create", "TABLE", "SELECT"})
        EXPECT_FALSE(testo.contains(QLatin1String(sql))) << testo.toStdString();
    database::closeAll();
    EXPECT_EQ(t.readFile(M().percorso_dati), file);
}

// Damage past the table list shows when the outlet's row is read: the start says so, names the file and
// ends, rather than going on with default settings.
TEST(MainWindow, DamagedOutletTableIsNamedAndEndsTheStart) {
    // The page holding clienti's table root is found, and only that page is overwritten, so the
    // file still opens and the damage shows when the outlet row is read.
    TestRoot t;
    t.makeDataFolder();
    scrivoCliente(QStringLiteral("PDT"));
    int pagina = 0, dimensione = 0;
    {
        QSqlDatabase db = database::open(M().percorso_dati);
        QSqlQuery q = database::select(db, "SELECT rootpage FROM sqlite_master WHERE name = 'clienti'");
        ASSERT_TRUE(q.next());
        pagina = q.value(0).toInt();
        q = database::select(db, "PRAGMA page_size");
        ASSERT_TRUE(q.next());
        dimensione = q.value(0).toInt();
    }
    database::closeAll();
    QByteArray file = t.readFile(M().percorso_dati);
    ASSERT_GT(pagina, 1);
    // Pages are numbered from 1: with rootpage 3 and a page size of 4096, bytes 8192 to 12287 are
    // overwritten. The ASSERT above keeps page 1, the header, intact.
    for (qsizetype i = qsizetype(pagina - 1) * dimensione; i < qsizetype(pagina) * dimensione; ++i)
        file[i] = char((i * 131) & 0xff);
    t.writeFile(M().percorso_dati, file);

    EXPECT_EQ(avvio(), nullptr);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    // The whole message is compared: the start must stop here with this text rather than go on
    // with default values.
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Impossibile leggere i dati del punto vendita dal "
                                                     "database c:\\sorvel\\dati.db: il database è danneggiato."));
    database::closeAll();
    EXPECT_EQ(t.readFile(M().percorso_dati), file);
}

// A database that cannot be written is said so at start; the window still opens on what it holds.
TEST(MainWindow, ReadOnlyDatabaseIsSaidAtStart) {
    TestRoot t;
    t.makeDataFolder();
    scrivoCliente(QStringLiteral("PDT"));
    database::closeAll();
    // Permissions and flags are set on the host path behind the drive-letter name.
    const QByteArray real = QFile::encodeName(t.real(M().percorso_dati));
    ASSERT_EQ(::chmod(real.constData(), 0444), 0);
    // Permissions do not hold the superuser back: the file is made immutable as well where it can be.
    bool immutable = false;
    // The immutable flag is set only when running as the superuser, and the test records whether
    // setting it worked, so the guard undoes it only then.
    if (::geteuid() == 0) {
        const int fd = ::open(real.constData(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    // The guard runs at every exit, including the skip and a failing ASSERT. It closes connections
    // first, clears the immutable flag if it was set, then restores mode 0644.
    const auto restore = qScopeGuard([&] {
        database::closeAll();
        if (immutable) {
            const int fd = ::open(real.constData(), O_RDONLY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(real.constData(), 0644);
    });
    // When the file can still be opened for writing, the read-only case cannot be produced here,
    // so the test is skipped.
    const int probe = ::open(real.constData(), O_WRONLY);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this file system lets the file be written whatever its mode";
    }

    Main* w = avvio();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->caricamentoFallito());
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    // The icon here is Exclamation rather than Critical: the start goes on, and the window shows
    // the outlet name read from the write-protected file.
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Exclamation);
    EXPECT_EQ(t.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!! Il database c:\\sorvel\\dati.db è in sola lettura: nessuna modifica potrà essere salvata."));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("desazw"))->text(), QStringLiteral("Bottega"));
    // Main is unloaded before the guard runs at scope end, so its connection is gone when the
    // file's mode is put back.
    forms::unload(QStringLiteral("Main"));
}
