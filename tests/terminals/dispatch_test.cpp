/*
 * Drives the main window's buttons and its Telxon menu action, then checks which form is loaded,
 * what the dialogs recorded and what M() holds. Each case builds its own tt::Ambiente, so database
 * rows, files and messages never carry over from one case to the next. The terminal type comes
 * from the outlet's cc column in clienti. The file the terminal window needs is written before the
 * click.
 */
#include "app/forms/Main.h"
#include "platform/settings.h"
#include "terminals/registry.h"
#include "terminals_support.h"

#include <QAction>
#include <QApplication>

// The main window's "Acquisizione" and its menu entries open this program's terminal windows.
TEST(Dispatch, AcquisizioneOpensEachTerminalWindow) {
    // One row per terminal type: the cc value stored on the outlet, the data file that must exist
    // for the dispatch to go ahead, and the form name expected to be loaded.
    struct Caso {
        const char* tipo;
        const char* file;
        const char* finestra;
    };
    const Caso casi[] = {
        {"XXXXX", "c:\\sorvel\\ordine.txt", "trxpdtxxx"},
        {"PDT3100", "c:\\PDT3100\\dati.txt", "trxpdt3100"},
        {"HYPER", "c:\\PDT3100\\dati.txt", "trxpdt3100HY"},
        {"PDT6100", "c:\\sorvel\\filedati.001", "trxpdt6100"},
        {"PDT630", "c:\\archivio.txt", "trxpdt630"},
        {"HONEY", "c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat", "trxhoney"},
        {"BHONEY", "c:\\kvordini\\ordini.txt", "trxhoney2"},
        {"HONEY3", "c:\\cloud\\ordini.txt", "trxhoney3"},
        {"DOLPHIN", "c:\\sorvel\\coe0001.txt", "trxdolphin"},
        {"TERVA", "c:\\pv\\batch\\dolphin7600\\salva\\0001", "tervallio"},
        {"ALLEGRO", "c:\\MC3000\\dati\\ordine.TXT", "trxallegro"},
        {"FALCON", "c:\\KVTerminal\\ordini.txt", "trxfalcon"},
        {"ECO486", "c:\\meteor\\dati1.dat", "trxmete2"},
        {"C8000", "c:\\cipherlab\\dati.txt", "trxc8000"},
        {"C8001", "c:\\cipherlab\\8001\\prova.txt", "trxc8001"},
        {"VELIRA", "c:\\ordini\\ordine.txt", "velira"},
        {"DL764", "c:\\zidozoza\\dati.dat", "trxdl764"},
        {"DLWCE", "c:\\term\\movim.txt", "trxwce"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.tipo);
        tt::Ambiente a;
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, cc) VALUES (1, 'BOTTEGA', ?)"),
                                   {QString::fromLatin1(c.tipo)}));
        // The HONEY row's path contains DEV42, the same device name set here.
        settings::setValue(QStringLiteral("honey/dispositivo"), QStringLiteral("DEV42"));
        // An empty file is enough: the dispatch only checks that it exists.
        a.t.writeFile(QString::fromLatin1(c.file), "");
        Main* m = forms::show<Main>();
        ASSERT_NE(m, nullptr);
        QApplication::processEvents();
        m->Command2_Click();
        EXPECT_TRUE(forms::isLoaded(QString::fromLatin1(c.finestra)));
        EXPECT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
        // The dispatch leaves the path it found in M().file_terminale.
        EXPECT_EQ(M().file_terminale, QString::fromLatin1(c.file));
    }
}

// Every terminal type of the registry: its file present, the button opens its window, or says that this
// version has none for it instead of doing nothing.
TEST(Dispatch, EveryTerminalTypeOpensItsWindowOrSaysItIsNotAvailable) {
    // Walks the registry, so a type added there is covered without editing this list.
    for (const terminali::Modello& modello : terminali::modelli()) {
        SCOPED_TRACE(modello.tipo.toStdString());
        tt::Ambiente a;
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, cc, riferi) VALUES (1, 'BOTTEGA', ?, ?)"),
                                   {modello.tipo, QStringLiteral("METEOR-EACQ")}));
        Main* m = forms::show<Main>();
        ASSERT_NE(m, nullptr);
        // Resolves the same choice the button makes from the clienti row, giving the file pattern
        // and the form name to expect.
        const terminali::Scelta s = terminali::scegli();
        ASSERT_TRUE(s.trovata);
        // A pattern is met by a file of its own.
        QString file = s.file;
        // For example, "salva\*.*" becomes "salva\x.x", a real name that the pattern matches.
        file.replace(QLatin1Char('*'), QLatin1Char('x'));
        a.t.writeFile(file, "");
        m->Command2_Click();
        // A type whose form is not registered in this build must show exactly one information
        // message and load nothing.
        if (forms::isRegistered(s.finestra)) {
            EXPECT_TRUE(forms::isLoaded(s.finestra));
            EXPECT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
        } else {
            EXPECT_FALSE(forms::isLoaded(s.finestra));
            ASSERT_EQ(a.t.dialogs().messages.size(), 1);
            EXPECT_EQ(a.t.dialogs().messages[0].text, QStringLiteral("Funzione non disponibile in questa versione."));
            EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Information);
        }
    }
}

// Command1 and the mnurot entry both open Ord06. It is unloaded in between so the second check
// cannot pass on the first window. creamet runs with articoli.dat already present.
TEST(Dispatch, RicezioneAndMeteorEntriesOpenTheirWindows) {
    tt::Ambiente a;
    Main* m = forms::show<Main>();
    ASSERT_NE(m, nullptr);
    m->Command1_Click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord06")));
    forms::unload(QStringLiteral("Ord06"));
    m->mnurot_Click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord06")));
    a.t.writeFile(QStringLiteral("c:\\meteor\\articoli.dat"), "vecchio");
    m->creamet_Click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Ord06b")));
    EXPECT_TRUE(forms::isRegistered(QStringLiteral("Ord06c")));
}

// The "Ordini" menu's "Acquisizione " opens the Telxon import on the outlet's data file, or tells that the
// file is missing.
TEST(Dispatch, TheOrdersMenuOpensTheTelxonImport) {
    for (const bool presente : {true, false}) {
        SCOPED_TRACE(presente ? "file" : "no file");
        tt::Ambiente a;
        // With codfat 809 the file looked for is c:\00809.DAT, the code padded with zeros to five
        // digits.
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat) VALUES (1, 'BOTTEGA', '809')")));
        if (presente)
            a.t.writeFile(QStringLiteral("c:\\00809.DAT"), "");
        Main* m = forms::show<Main>();
        ASSERT_NE(m, nullptr);
        // The action is found by object name and triggered, as the menu entry would be.
        m->findChild<QAction*>(QStringLiteral("trxtlx"))->trigger();
        EXPECT_EQ(forms::isLoaded(QStringLiteral("Trxtelex")), presente);
        EXPECT_EQ(a.t.dialogs().texts(), presente ? QStringList{} : QStringList{QStringLiteral("File Dati Terminalino non esiste ...")});
    }
}
