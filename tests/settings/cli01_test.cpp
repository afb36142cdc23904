/*
 * Tests cli01, the outlet editor. It loads the single clienti row with codcliente 1 into text
 * boxes, radio options, a check box, a payment label and a price-list combo. Command4 writes that
 * row back, keeps the mail password in the settings file and reloads Main, while Command6 leaves
 * without saving. writeOutlet replaces the table with one fully populated row, and stored() reads
 * one column of it back. The widget helpers record a failure naming any object that is missing.
 * Several tests check that the M() values the program runs with change only after a save, not when
 * the window opens or is left with Command6.
 */
#include "app/forms/Main.h"
#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/settings.h"
#include "settings/forms/cli01.h"
#include "support/layout.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QSqlDatabase db() { return database::open(M().percorso_dati); }

// The outlet row most tests start from.
void writeOutlet(const QString& cc = QStringLiteral("HONEY3")) {
    // The table is emptied first, so the inserted row is the only one and codcliente 1 is unique.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("DELETE FROM clienti")));
    QString err;
    // passm is NULL, so the window's password comes only from the settings file. Values such as
    // arro 2, iper 1, cash 1, bofa 1, cedi 1 and tiposcarico R decide which options start checked.
    ASSERT_TRUE(database::exec(
        db(),
        QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfis, piva, indirizzo, cap, citta, provincia, "
                       "nazione, fax, distri, listino, codfat, riferi, cedi, cc, tiposcarico, arro, iper, cash, bofa, "
                       "postad, telefono1, telefono2, postam, server, passm, codpagamento, super, superette, posiz1, "
                       "posiz12, dec) VALUES (1, 'Bottega Rossi', 'RSSMRA', '0123', 'Via Roma 1', '20100', 'Milano', "
                       "'MI', 'Gruppo A', '02-555', 'AG7', '02', '4321', 'METEOR-EACQ', 1, ?, 'R', 2, 1, 1, 1, "
                       "'dest@x.it', 'r1@x.it', 'r2@x.it', 'mitt@x.it', 'smtp.x.it', NULL, 3, 5, 6, 'C', 'F', 2)"),
        {cc}, &err))
        << err.toStdString();
}

QVariant stored(const QString& field) {
    // field is formatted into the statement, so callers pass literal column names only. No row
    // gives an invalid QVariant.
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT %1 FROM clienti WHERE codcliente = 1").arg(field));
    return q.next() ? q.value(0) : QVariant();
}

template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // The failure is recorded and nullptr is still returned to the caller.
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QLineEdit* box(QWidget* w, const char* name) { return child<QLineEdit>(w, name); }
QRadioButton* opt(QWidget* w, const char* name) { return child<QRadioButton>(w, name); }
void click(QWidget* w, const char* name) { child<QPushButton>(w, name)->click(); }

}  // namespace

TEST(OutletEditor, LoadsTheRowIntoBoxesAndOptions) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'Base'), ('02', 'Ingrosso')")));
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO tabsca (tcod, tdsc) VALUES (3, 'Rimessa diretta 30 gg')")));
    // The row's passm is NULL, so passmw can only show this settings value.
    settings::setValue(QStringLiteral("posta/password"), QStringLiteral("s3greta"));
    M().tipo_terminale = QStringLiteral("PDT3100");

    cli01* w = forms::show<cli01>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gestione Clienti"));
    const std::pair<const char*, const char*> boxes[] = {
        {"desclw", "Bottega Rossi"}, {"codfiw", "RSSMRA"},  {"pivaw", "0123"},        {"indirw", "Via Roma 1"},
        {"capw", "20100"},           {"cittaw", "Milano"},  {"provw", "MI"},          {"naziow", "Gruppo A"},
        {"faxw", "02-555"},          {"Distriw", "AG7"},    {"codclw", "4321"},       {"Riferw", "METEOR-EACQ"},
        {"postadw", "dest@x.it"},    {"tel1w", "r1@x.it"},  {"tel2w", "r2@x.it"},     {"postamw", "mitt@x.it"},
        {"serverw", "smtp.x.it"},    {"cediw", "1"},        {"passmw", "s3greta"},
    };
    for (const auto& [name, value] : boxes)
        EXPECT_EQ(box(w, name)->text(), QString::fromUtf8(value)) << name;
    EXPECT_EQ(box(w, "passmw")->echoMode(), QLineEdit::Password);

    // Boxes limited to their field's width.
    const std::pair<const char*, int> limits[] = {{"desclw", 45}, {"codfiw", 35}, {"pivaw", 35}, {"cittaw", 20},
                                                  {"naziow", 20}, {"Riferw", 80}};
    for (const auto& [name, limit] : limits)
        EXPECT_EQ(box(w, name)->maxLength(), limit) << name;
    EXPECT_EQ(box(w, "Riferw")->toolTip(),
              QStringLiteral("Inserire una delle seguenti stringhe: TELXON o METEOR-EACQ o METEOR-BEXT"));
    EXPECT_EQ(child<QPushButton>(w, "Command5")->toolTip(), QStringLiteral("Gestione Sedi di Consegna"));

    // "HONEY3" matches "HONEY" first and ends on the later, longer code.
    EXPECT_TRUE(opt(w, "honey3")->isChecked());
    EXPECT_FALSE(opt(w, "honey")->isChecked());
    // Pairs traced from the seeded row: rarx for tiposcarico R, clis for arro 2, FtpB for iper 1,
    // Option1 for bofa 1, outlo for cash 1.
    for (const char* on : {"rarx", "clis", "FtpB", "Option1", "outlo"})
        EXPECT_TRUE(opt(w, on)->isChecked()) << on;
    for (const char* off : {"testox", "libe", "FtpI", "Option2", "automa", "manu"})
        EXPECT_FALSE(opt(w, off)->isChecked()) << off;
    // stant checked mirrors cedi 1.
    EXPECT_TRUE(child<QCheckBox>(w, "stant")->isChecked());
    // listino 02 shows as its description from listini.
    EXPECT_EQ(child<QComboBox>(w, "DBCombo3")->currentText(), QStringLiteral("Ingrosso"));
    // codpagamento 3 is shown as the tabsca description with tcod 3.
    EXPECT_EQ(child<QLabel>(w, "paymentTerms")->text(), QStringLiteral("Rimessa diretta 30 gg"));
    // Opening the window changes no setting the program runs with.
    EXPECT_EQ(M().tipo_terminale.str(), QStringLiteral("PDT3100   "));
    EXPECT_EQ(M().cod_cliente, 1);
}

TEST(OutletEditor, TerminalCodesSelectTheLastMatchingOption) {
    // Each stored cc and the one option it must check; nullptr means no terminal option is
    // checked, as for ZZZ.
    const std::pair<const char*, const char*> cases[] = {
        {"HONEY3", "honey3"}, {"PDT6100", "pdt6100"}, {"HONEY", "honey"}, {"HONEYX", "honey"},
        {"BHONEY", "honey2"}, {"ECO486", "eco486"},  {"XXXXX", "XXXXX"},  {"ZZZ", nullptr},
    };
    for (const auto& [cc, expected] : cases) {
        // A fresh data folder per case, so each case reads only its own row.
        TestRoot t;
        t.makeDataFolder();
        writeOutlet(QString::fromLatin1(cc));
        cli01* w = forms::show<cli01>();
        const QList<QRadioButton*> all = w->findChildren<QRadioButton*>();
        for (const char* name : {"eco486", "pdt3100", "dlwce", "c8000", "hyper", "c8001", "tervallio", "dl764", "velira",
                                 "pdt630", "falcon", "dolphin", "honey", "honey3", "honey2", "allegro", "XXXXX", "pdt6100"}) {
            // Only the expected option may be checked; with nullptr every option must be off.
            const bool want = expected && qstrcmp(name, expected) == 0;
            EXPECT_EQ(opt(w, name)->isChecked(), want) << cc << " " << name;
        }
        // 29 radio buttons: the 18 terminal options listed above plus the 11 others named in the
        // first test.
        EXPECT_EQ(all.size(), 18 + 11);
    }
}

TEST(OutletEditor, SaveWritesTheRowKeepsEmptiedOptionalBoxesAndReloadsMain) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    cli01* w = forms::show<cli01>();
    box(w, "codfiw")->clear();  // "always" saved: the emptied box is stored empty
    for (const char* keep : {"Riferw", "Distriw", "codclw"})
        box(w, keep)->clear();  // "if not empty": the stored value stays
    box(w, "desclw")->setText(QStringLiteral("Bottega Bianchi"));
    opt(w, "honey")->click();
    opt(w, "testox")->click();
    opt(w, "libe")->click();
    opt(w, "FtpI")->click();
    opt(w, "Option2")->click();
    opt(w, "manu")->click();
    child<QCheckBox>(w, "stant")->setChecked(false);
    box(w, "passmw")->setText(QStringLiteral("nuova-pw"));
    click(w, "Command4");
    // Lets the save's follow-up, closing cli01 and loading Main, run before the checks.
    QApplication::processEvents();

    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_EQ(stored("dsccliente").toString(), QStringLiteral("Bottega Bianchi"));
    EXPECT_EQ(stored("codfis").toString(), QString());
    EXPECT_EQ(stored("riferi").toString(), QStringLiteral("METEOR-EACQ"));
    EXPECT_EQ(stored("distri").toString(), QStringLiteral("AG7"));
    EXPECT_EQ(conv::str(stored("codfat")), QStringLiteral("4321"));
    // Saved padded to 10 characters.
    EXPECT_EQ(stored("cc").toString(), QStringLiteral("HONEY     "));
    // testox stores a single space, where rarx stood for R.
    EXPECT_EQ(stored("tiposcarico").toString(), QStringLiteral(" "));
    // Traced from the clicks: libe gives arro 1, FtpI iper 0, the cleared stant cedi 0, manu cash
    // 2 and Option2 bofa 0.
    EXPECT_EQ(stored("arro").toInt(), 1);
    EXPECT_EQ(stored("iper").toInt(), 0);
    EXPECT_EQ(stored("cedi").toInt(), 0);
    EXPECT_EQ(stored("cash").toInt(), 2);
    EXPECT_EQ(stored("bofa").toInt(), 0);
    EXPECT_EQ(stored("listino").toString(), QStringLiteral("02"));
    EXPECT_EQ(stored("codpagamento").toInt(), 3);
    // Written as 0 though the seeded row held 5 and 6.
    EXPECT_EQ(stored("super").toInt(), 0);
    EXPECT_EQ(stored("superette").toInt(), 0);
    // Fields of the spreadsheet import are not this window's.
    EXPECT_EQ(stored("posiz1").toString(), QStringLiteral("C"));
    EXPECT_EQ(stored("posiz12").toString(), QStringLiteral("F"));
    EXPECT_EQ(stored("dec").toInt(), 2);
    // The mail password is in the owner-only settings file, not in the database.
    EXPECT_TRUE(stored("passm").isNull() || stored("passm").toString().isEmpty());
    EXPECT_EQ(settings::value(QStringLiteral("posta/password")).toString(), QStringLiteral("nuova-pw"));

    EXPECT_FALSE(forms::isLoaded(QStringLiteral("cli01")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Main")));
    // The main window's load read the new row.
    EXPECT_EQ(M().tipo_terminale.str(), QStringLiteral("HONEY     "));
    EXPECT_EQ(M().modo_ftp, 0);
    EXPECT_EQ(M().modo_invio, 2);
    EXPECT_EQ(M().desc_cliente.trimmed(), QStringLiteral("Bottega Bianchi"));
}

TEST(OutletEditor, EmptyNameIsRefusedAndNothingWritten) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    cli01* w = forms::show<cli01>();
    box(w, "desclw")->clear();
    box(w, "cittaw")->setText(QStringLiteral("Torino"));
    opt(w, "pdt6100")->click();
    click(w, "Command4");
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].text, QStringLiteral("La descrizione del Cliente non puo essere blanks...."));
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("cli01")));
    EXPECT_EQ(stored("dsccliente").toString(), QStringLiteral("Bottega Rossi"));
    EXPECT_EQ(stored("citta").toString(), QStringLiteral("Milano"));
    // A refused save writes nothing: city and terminal keep their stored values despite the edits.
    EXPECT_EQ(stored("cc").toString(), QStringLiteral("HONEY3"));
}

TEST(OutletEditor, ChoicesLeftWithoutSavingChangeNoLiveSetting) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'Base'), ('02', 'Ingrosso')")));
    auto& m = M();
    m.tipo_terminale = QStringLiteral("HONEY3");
    m.tipo_scarico = QStringLiteral("R");
    m.modo_ricerca = 2;
    m.modo_ftp = 1;
    m.cod_listino = QStringLiteral("02");
    cli01* w = forms::show<cli01>();
    opt(w, "pdt3100")->click();
    opt(w, "testox")->click();
    opt(w, "libe")->click();
    opt(w, "FtpI")->click();
    auto* combo = child<QComboBox>(w, "DBCombo3");
    combo->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand.
    emit combo->activated(0);
    // Command6 leaves without saving.
    click(w, "Command6");
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("cli01")));
    EXPECT_EQ(m.tipo_terminale.str(), QStringLiteral("HONEY3    "));
    EXPECT_EQ(m.tipo_scarico.str(), QStringLiteral("R"));
    EXPECT_EQ(m.modo_ricerca, 2);
    EXPECT_EQ(m.modo_ftp, 1);
    EXPECT_EQ(m.cod_listino.str(), QStringLiteral("02"));
    // The row is unchanged too: iper stays 1 though FtpI was clicked.
    EXPECT_EQ(stored("iper").toInt(), 1);
    EXPECT_EQ(stored("cc").toString(), QStringLiteral("HONEY3"));
    EXPECT_TRUE(t.dialogs().messages.isEmpty());
}

TEST(OutletEditor, PriceListChosenInTheComboIsSaved) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'Base'), ('02', 'Ingrosso')")));
    cli01* w = forms::show<cli01>();
    auto* combo = child<QComboBox>(w, "DBCombo3");
    // Both listini rows are offered.
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    click(w, "Command4");
    QApplication::processEvents();
    EXPECT_EQ(stored("listino").toString(), QStringLiteral("01"));
    // The save also updates the live price-list code.
    EXPECT_EQ(M().cod_listino.str(), QStringLiteral("01"));
}

// A fresh database has no price lists: the code is typed (an agent's "33"), saved, and shown again.
TEST(OutletEditor, WithNoPriceListsTheCodeIsTyped) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    // With no listino there is nothing to select, and the listini table is empty.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("UPDATE clienti SET listino = NULL")));
    cli01* w = forms::show<cli01>();
    auto* combo = child<QComboBox>(w, "DBCombo3");
    ASSERT_EQ(combo->count(), 0);
    ASSERT_TRUE(combo->isEditable());
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("3x3"));  // letters and digits, two at most
    EXPECT_EQ(combo->currentText(), QStringLiteral("3x"));
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("33"));
    click(w, "Command4");
    QApplication::processEvents();
    EXPECT_EQ(stored("listino").toString(), QStringLiteral("33"));
    EXPECT_EQ(M().cod_listino.str(), QStringLiteral("33"));

    forms::unload(QStringLiteral("cli01"));
    // Runs the pending deferred deletion, so the unloaded window is gone before cli01 is shown
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = forms::show<cli01>();
    EXPECT_EQ(child<QComboBox>(w, "DBCombo3")->currentText(), QStringLiteral("33"));
    // Once a price list is in the table, the code is chosen from the list again.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('33', 'Listino 33')")));
    forms::unload(QStringLiteral("cli01"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = forms::show<cli01>();
    combo = child<QComboBox>(w, "DBCombo3");
    // With a matching listini row the combo is a plain list again, showing the description of 33.
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Listino 33"));
}

TEST(OutletEditor, FirstSaveOnAnEmptyTableCreatesTheOutletRow) {
    TestRoot t;
    t.makeDataFolder();
    ASSERT_TRUE(database::exec(db(), QStringLiteral("DELETE FROM clienti")));
    cli01* w = forms::show<cli01>();
    // On an empty table only testox starts checked; every other option listed here is off.
    EXPECT_TRUE(opt(w, "testox")->isChecked());
    for (const char* off : {"rarx", "libe", "clis", "FtpI", "FtpB", "Option1", "Option2", "automa", "outlo", "manu", "honey"})
        EXPECT_FALSE(opt(w, off)->isChecked()) << off;
    box(w, "desclw")->setText(QStringLiteral("Nuovo Negozio"));
    click(w, "Command4");
    QApplication::processEvents();
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT codcliente, dsccliente, cedi, cash, cc FROM clienti"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Nuovo Negozio"));
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toInt(), 0);
    // The terminal code saved from an empty choice holds no NUL characters.
    EXPECT_FALSE(q.value(4).toString().contains(QChar(0)));
    EXPECT_FALSE(q.next());
}

TEST(OutletEditor, StoredSearchModeZeroOpensOnComeListinoAndSavesTwo) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    // arro 0 and a NULL cash are values no option stands for.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("UPDATE clienti SET arro = 0, cash = NULL")));
    cli01* w = forms::show<cli01>();
    // arro 0 opens on clis, and with cash NULL none of the three cash options is checked.
    EXPECT_TRUE(opt(w, "clis")->isChecked());
    for (const char* off : {"automa", "outlo", "manu"})
        EXPECT_FALSE(opt(w, off)->isChecked()) << off;
    click(w, "Command4");
    QApplication::processEvents();
    // Worked case: clis is saved as 2 and the empty cash group as 0.
    EXPECT_EQ(stored("arro").toInt(), 2);
    EXPECT_EQ(stored("cash").toInt(), 0);
}

TEST(OutletEditor, StoredFractionsAreRoundedToWholeNumbers) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    // A decimal value in a numeric field is rounded, not cut at its decimal mark.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("UPDATE clienti SET arro = 0.6, iper = 0.7, cash = 1.8")));
    cli01* w = forms::show<cli01>();
    for (const char* on : {"libe", "FtpB", "manu"})
        EXPECT_TRUE(opt(w, on)->isChecked()) << on;
    click(w, "Command4");
    QApplication::processEvents();
    EXPECT_EQ(stored("arro").toInt(), 1);
    EXPECT_EQ(stored("iper").toInt(), 1);
    EXPECT_EQ(stored("cash").toInt(), 2);
}

TEST(OutletEditor, PasswordLeftInTheRowMovesToTheSettingsFile) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    ASSERT_TRUE(database::exec(db(), QStringLiteral("UPDATE clienti SET passm = 'vecchia'")));
    cli01* w = forms::show<cli01>();
    EXPECT_EQ(box(w, "passmw")->text(), QStringLiteral("vecchia"));
    click(w, "Command4");
    QApplication::processEvents();
    // Saving clears passm in the row and writes the value to the settings file.
    EXPECT_TRUE(stored("passm").isNull() || stored("passm").toString().isEmpty());
    EXPECT_EQ(settings::value(QStringLiteral("posta/password")).toString(), QStringLiteral("vecchia"));
    // 0x0077 covers QFileDevice's group and other bits, so the settings file must be readable and
    // writable by its owner only.
    EXPECT_EQ(QFile::permissions(settings::iniPath()) & 0x0077, QFileDevice::Permissions());
    // No dialog text may reveal the password.
    for (const auto& msg : t.dialogs().messages)
        EXPECT_FALSE(msg.text.contains(QStringLiteral("vecchia")));
}

TEST(OutletEditor, SitesButtonOpensTheSiteList) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    cli01* w = forms::show<cli01>();
    // Command5 opens sed02 on top; cli01 stays loaded.
    click(w, "Command5");
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("sed02")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("cli01")));
}

TEST(OutletEditor, MainWindowEntriesOpenTheSettingsWindows) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    Main* main = forms::show<Main>();
    ASSERT_NE(main, nullptr);
    // The Main entry handlers open the settings windows directly.
    main->datiazi_Click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("cli01")));
    main->ges_tab_fil_Click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ali01")));
    // Every settings window must be registered with forms so it can be shown by name.
    for (const char* name : {"cli01", "sed01", "sed02", "sed03", "back01", "back02", "ali01"})
        EXPECT_TRUE(forms::isRegistered(QString::fromLatin1(name))) << name;
}

// The mail boxes show an address of their field's width whole, as the server's name.
TEST(OutletEditor, TheMailAddressesShowWhole) {
    TestRoot t;
    t.makeDataFolder();
    writeOutlet();
    const QString lungo = QStringLiteral("ordini.puntovendita@cedi-distribuzione.example.it");
    ASSERT_TRUE(database::exec(db(), QStringLiteral("UPDATE clienti SET postad = ?, telefono1 = ?, telefono2 = ?, postam = ?, server = ?"),
                               {lungo, lungo, lungo, lungo, QStringLiteral("smtp.posta-certificata.cedi-distribuzione.it")}));
    cli01* w = forms::show<cli01>();
    // Lets the layout settle before showsWhole measures the boxes.
    QApplication::processEvents();
    for (const char* name : {"postadw", "tel1w", "tel2w", "postamw", "serverw"})
        EXPECT_TRUE(showsWhole(box(w, name))) << name;
}
