// The Meteor, Cipherlab, Datalogic and Telxon windows: what they show, what a missing file or a taken
// number does, the fields their orders carry, and the Telxon prices from the promotions.
#include "support/layout.h"
#include "terminals_support.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

using tt::Ambiente;

namespace {

QPushButton* bottone(QWidget* w, const char* nome) { return w->findChild<QPushButton*>(QString::fromLatin1(nome)); }
QLineEdit* casella(QWidget* w, const char* nome) { return w->findChild<QLineEdit*>(QString::fromLatin1(nome)); }

void cliente(const char* codfat = "809") {
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat) VALUES (1, 'BOTTEGA ROSSI', ?)"),
                               {QString::fromLatin1(codfat)}));
}

struct Finestra {
    const char* nome;
    const char* file;
    const char* titolo;
    const char* etichetta;
    const char* ditta;
    const char* uscita;
    bool ultimoOrdine;  // "Ultimo ordine" can be ticked
    bool restaAperta;   // with its file missing the window stays open with its exit button
};

const Finestra kFinestre[] = {
    {"trxmetex", "c:\\meteor\\eacq.dat", "Trasferimento Dati da METEOR ", "Programma di acquisizione Dati da terminalino METEOR a PC",
     "ZORNIA SNC", "Annulla", true, false},
    {"trxmete2", "c:\\meteor\\dati1.dat", "Trasferimento Dati da METEOR ", "Programma di acquisizione Dati da terminalino METEOR a PC",
     "ZORNIA SNC", "Uscita", true, true},
    {"trxc8000", "c:\\cipherlab\\dati.txt", "Trasferimento Dati da DATALOGIC WCE",
     "Programma di acquisizione Dati da terminalino CIPHERLAB 8000", "ZORNIA SNC", "Uscita", true, false},
    {"trxc8001", "c:\\cipherlab\\8001\\prova.txt", "Trasferimento Dati da Cipherlab 8001 Pral",
     "Programma di acquisizione Dati da terminalino CIPHERLAB 8000", "Zornia SNC", "Uscita", false, true},
    {"velira", "c:\\ordini\\ordine.txt", "Trasferimento Dati  Velira", "Programma di acquisizione Dati da terminalino Datalogic 764",
     "ZORNIA SNC", "Uscita", false, false},
    {"trxdl764", "c:\\zidozoza\\dati.dat", "Trasferimento Dati Datalogic 764",
     "Programma di acquisizione Dati da terminalino Datalogic 764", "ZORNIA SNC", "Uscita", false, false},
    {"trxwce", "c:\\term\\movim.txt", "Trasferimento Dati da DATALOGIC WCE", "Programma di acquisizione Dati da terminalino DATALOGIC WCE",
     "ZORNIA SNC", "Uscita", false, false},
    {"Trxtelex", "c:\\00809.DAT", "Trasferimento Dati da Telxon ", "Programma di acquisizione Dati da terminalino Telxon a PC",
     "ZORNIA SNC", "Annulla", false, false},
};

void preparo(const Finestra& f) {
    cliente();
    M().file_meteor = QString::fromLatin1(f.file);
}

}  // namespace

TEST(TerminalWindows, CaptionsFirmAndTheModesEachOffers) {
    for (const Finestra& f : kFinestre) {
        SCOPED_TRACE(f.nome);
        Ambiente a;
        preparo(f);
        tt::testa(a.anno(), 41);
        a.t.writeFile(QString::fromLatin1(f.file), "");
        QWidget* w = forms::show(QString::fromLatin1(f.nome));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QString::fromLatin1(f.titolo));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label3"))->text(), QString::fromLatin1(f.etichetta));
        EXPECT_EQ(casella(w, "desclw")->text(), QString::fromLatin1(f.ditta).leftJustified(35));
        EXPECT_EQ(bottone(w, "Annulla")->text(), QString::fromLatin1(f.uscita));
        EXPECT_EQ(casella(w, "numerow")->text(), QStringLiteral("42"));
        EXPECT_EQ(M().numero_ord, 42);
        auto* ultimo = w->findChild<QCheckBox*>(QStringLiteral("Check1"));
        EXPECT_EQ(ultimo->isEnabled() && !ultimo->isHidden(), f.ultimoOrdine);
        EXPECT_TRUE(bottone(w, "Command5")->isHidden());
        EXPECT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
        // At its size the window shows the date, the number and the firm whole.
        for (const char* nome : {"datorw", "numerow", "annow", "desclw"})
            EXPECT_TRUE(showsWhole(casella(w, nome))) << nome;
    }
}

// A file that is not there, or is there but cannot be read (a folder of that name), gives the window's
// message; the window closes, or stays with only its exit button.
TEST(TerminalWindows, AMissingOrUnreadableFileIsToldAndRefused) {
    for (const Finestra& f : kFinestre) {
        for (const bool cartella : {false, true}) {
            SCOPED_TRACE(std::string(f.nome) + (cartella ? " folder" : " missing"));
            Ambiente a;
            preparo(f);
            if (cartella) {
                ASSERT_TRUE(QDir().mkpath(a.t.real(QString::fromLatin1(f.file))));
            }
            QWidget* w = forms::show(QString::fromLatin1(f.nome));
            ASSERT_EQ(a.t.dialogs().messages.size(), 1);
            EXPECT_EQ(a.t.dialogs().messages[0].text, QStringLiteral("File Dati Terminalino non esiste ..."));
            EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
            EXPECT_EQ(forms::isLoaded(QString::fromLatin1(f.nome)), f.restaAperta);
            if (f.restaAperta) {
                EXPECT_TRUE(bottone(w, "Command1")->isHidden());
                EXPECT_TRUE(bottone(w, "Command2")->isHidden());
                EXPECT_TRUE(casella(w, "numerow")->isHidden());
                EXPECT_FALSE(bottone(w, "Annulla")->isHidden());
            }
            EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
        }
    }
}

// In the METEOR windows the number can be typed and taken with "Primo Libero": a number that an order
// already has is refused, never merged into that order; a free one is the new order's.
TEST(TerminalWindows, ATypedOrderNumberThatExistsIsRefused) {
    Ambiente a;
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    tt::testa(a.anno(), 3);
    M().file_meteor = QStringLiteral("c:\\meteor\\dati1.dat");
    const QByteArray dati = QByteArray("000777000028001234567890").leftJustified(57, ' ') + "\r\n";
    a.t.writeFile(QStringLiteral("c:\\meteor\\dati1.dat"), dati);
    QWidget* w = forms::show(QStringLiteral("trxmete2"));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(casella(w, "numerow")->isReadOnly());
    casella(w, "numerow")->setText(QStringLiteral("3"));
    auto* primo = w->findChild<QCheckBox*>(QStringLiteral("Check2"));
    primo->click();
    primo->click();
    ASSERT_EQ(M().numero_ord, 3);
    bottone(w, "Command1")->click();
    ASSERT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(a.t.dialogs().lastText().contains(QStringLiteral("L'ordine Nr. 3 del %1 esiste già").arg(a.anno())))
        << a.t.dialogs().lastText().toStdString();
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\meteor\\dati1.dat"))));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxmete2")));

    casella(w, "numerow")->setText(QStringLiteral("9"));
    primo->click();
    bottone(w, "Command1")->click();
    EXPECT_EQ(tt::righe(a.anno(), 9), QStringList{QStringLiteral("1 777 2 12 24 [8001234567890]")});
    EXPECT_EQ(M().numero_ord, 9);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
}

// The METEOR dati1 order carries the outlet's delivery site and each line its article's group; the
// Cipherlab and Datalogic lines are dated as the order, the METEOR ones today.
TEST(TerminalWindows, TheOrdersFieldsEachModelWrites) {
    struct Caso {
        const char* finestra;
        const char* file;
        QByteArray dati;
        bool dataOrdine;  // bdator is the order date (else today)
        bool sede;        // the header carries the delivery site, and the lines the group
    };
    const Caso casi[] = {
        {"trxmete2", "c:\\meteor\\dati1.dat", "000777000018001234567890\r\n", false, true},
        {"trxmetex", "c:\\meteor\\eacq.dat", QByteArray("8001234567890").leftJustified(39, ' ') + "1\r\n", false, false},
        {"trxc8000", "c:\\cipherlab\\dati.txt", "8001234567890,1\r\n", true, false},
        {"trxc8001", "c:\\cipherlab\\8001\\prova.txt", "R8001234567890     1\r\n", true, false},
        {"velira", "c:\\ordini\\ordine.txt", "8001234567890    1\r\n", true, false},
        {"trxwce", "c:\\term\\movim.txt", QByteArray("800123456789").leftJustified(25, ' ') + "1\r\n", true, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.finestra);
        Ambiente a;
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO articolo (codart, desart, imbart, przart, ivart, umart, desgru) "
                                                             "VALUES (777, 'EAN INTERO', 6, 2, 22, 'PZ', 'DROGHERIA')")));
        tt::ean(QStringLiteral("8001234567890"), 777);
        M().cod_sede = 4;
        M().desc_sede = QStringLiteral("MAGAZZINO NORD");
        M().file_meteor = QString::fromLatin1(c.file);
        a.t.writeFile(QString::fromLatin1(c.file), c.dati);
        QWidget* w = forms::show(QString::fromLatin1(c.finestra));
        ASSERT_NE(w, nullptr);
        casella(w, "datorw")->setText(QStringLiteral("07/03/2026"));
        bottone(w, "Command1")->click();
        ASSERT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
        QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT t.codsede, t.dscsede, t.fl1ts, t.fl3ts, t.DataOr, m.bdator, m.desgru, "
                                                                 "m.bflag1 FROM testa t JOIN movimenti m ON m.bannoc = t.Anno AND m.bnumer = t.Numero"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.sede ? 4 : 0);
        EXPECT_EQ(q.value(1).toString().trimmed(), c.sede ? QStringLiteral("MAGAZZINO NORD") : QString());
        EXPECT_TRUE(q.value(2).isNull());
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("I"));
        EXPECT_EQ(conv::dateOf(q.value(4)), QDate(2026, 3, 7));
        EXPECT_EQ(conv::dateOf(q.value(5)), c.dataOrdine ? QDate(2026, 3, 7) : QDate::currentDate());
        EXPECT_EQ(q.value(6).toString(), c.sede ? QStringLiteral("DROGHERIA") : QString());
        EXPECT_TRUE(q.value(7).isNull());
    }
}

// The METEOR EACQ order takes the METEOR folder's EACQ files with the file read, never the data folder's
// (an inventory count); its append takes exactly the file it read.
TEST(TerminalWindows, MeteorEacqDeletesItsOwnFolderFilesOnly) {
    Ambiente a;
    M().file_meteor = QStringLiteral("c:\\meteor\\eacq.dat");
    for (const char* f : {"c:\\meteor\\eacq.dat", "c:\\meteor\\EACQ002.DAT", "c:\\meteor\\dati1.dat", "c:\\sorvel\\eacq.dat"})
        a.t.writeFile(QString::fromLatin1(f), "\r\n");
    forms::show(QStringLiteral("trxmetex"));
    bottone(forms::find(QStringLiteral("trxmetex")), "Command1")->click();
    EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\meteor\\eacq.dat"))));
    EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\meteor\\EACQ002.DAT"))));
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\meteor\\dati1.dat"))));
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\eacq.dat"))));
}

// The Cipherlab 8000 append works only on an order that already has lines: on an empty one the button
// does nothing at all.
TEST(TerminalWindows, Cipherlab8000AppendNeedsAnOrderWithLines) {
    Ambiente a;
    tt::testa(a.anno(), 2);
    a.t.writeFile(QStringLiteral("c:\\cipherlab\\dati.txt"), "8001234567890,1\r\n");
    QWidget* w = forms::show(QStringLiteral("trxc8000"));
    ASSERT_NE(w, nullptr);
    w->findChild<QCheckBox*>(QStringLiteral("Check1"))->click();
    bottone(w, "Command2")->click();
    EXPECT_TRUE(a.t.dialogs().messages.isEmpty());
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\cipherlab\\dati.txt"))));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxc8000")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
}

// Telxon lines are priced from the first promotion of their EAN (in the order of its index) whose days
// hold the order date, both days included; a promotion price of 0 counts as none.
TEST(Telxon, LinesTakeThePromotionThatCoversTheOrderDate) {
    struct Promozione {
        const char* ean;
        const char* dal;
        const char* al;
        double prezzo;
    };
    const Promozione promozioni[] = {
        {"8001234567890", "2026-03-08", "2026-03-31", 1.1},
        {"8001234567890", "2026-03-01", "2026-03-07", 1.5},
        {"8000000004562", "2026-03-07", "2026-03-20", 0},
        {"8000000004562", "2026-03-01", "2026-03-31", 0.7},
        {"0001234567891", "2026-03-07", "2026-03-07", 1.25},
    };
    struct Caso {
        const char* data;
        QStringList prezzi;  // of the lines, in file order
    };
    const Caso casi[] = {
        // The last day of the first promotion, the first of another; the 0 price leaves the list price.
        {"07/03/2026", {"1.5", "1", "1.25", "1"}},
        {"08/03/2026", {"1.1", "1", "2", "1"}},
        {"28/02/2026", {"2", "1", "2", "1"}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.data);
        Ambiente a;
        cliente();
        tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
        tt::articolo(456, QStringLiteral("CODICE BREVE"), 12, 1.0, 4);
        tt::ean(QStringLiteral("8001234567890"), 777);
        tt::ean(QStringLiteral("8000000004562"), 456);
        tt::ean(QStringLiteral("0001234567891"), 777);
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("UPDATE articolo SET ea1art = '8000000004562' WHERE codart = 456")));
        for (const Promozione& p : promozioni)
            ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO promozioni (eanarp, dalarp, allarp, przarp) VALUES (?,?,?,?)"),
                                       {QString::fromLatin1(p.ean), QString::fromLatin1(p.dal), QString::fromLatin1(p.al), p.prezzo}));
        a.t.writeFile(QStringLiteral("c:\\00809.DAT"),
                      "8001234567890   2\r\n8000000004562   1\r\n0001234567891   1\r\n0000000000456   1\r\n");
        QWidget* w = forms::show(QStringLiteral("Trxtelex"));
        ASSERT_NE(w, nullptr);
        casella(w, "datorw")->setText(QString::fromLatin1(c.data));
        bottone(w, "Command1")->click();
        ASSERT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
        QStringList prezzi;
        QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT prezzo, totrig, imballo, quantita FROM movimenti ORDER BY bns"));
        while (q.next()) {
            prezzi << QString::number(q.value(0).toDouble());
            EXPECT_DOUBLE_EQ(q.value(1).toDouble(), q.value(0).toDouble() * q.value(2).toDouble() * q.value(3).toDouble());
        }
        EXPECT_EQ(prezzi, c.prezzi);
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
        EXPECT_FALSE(forms::isLoaded(QStringLiteral("Trxtelex")));
    }
}

// "Primo libero" proposes the first free number again; a number typed by hand is only checked, and the
// order takes the one proposed.
TEST(Telxon, PrimoLiberoAndATypedNumber) {
    Ambiente a;
    cliente("12");
    a.t.writeFile(QStringLiteral("c:\\0012 .DAT"), "");
    QWidget* w = forms::show(QStringLiteral("Trxtelex"));
    ASSERT_NE(w, nullptr);
    // Its own frame: no last order, no append, its own buttons.
    EXPECT_EQ(bottone(w, "Command1")->text(), QStringLiteral("Crea Ordine"));
    EXPECT_EQ(bottone(w, "Command2")->text(), QStringLiteral("Primo libero"));
    EXPECT_FALSE(bottone(w, "Command2")->isHidden());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Numero"));
    for (const char* nascosta : {"Check1", "Check2", "numulw"})
        EXPECT_TRUE(w->findChild<QWidget*>(QString::fromLatin1(nascosta))->isHidden()) << nascosta;
    EXPECT_EQ(casella(w, "numerow")->text(), QStringLiteral("1"));
    tt::testa(a.anno(), 4);
    bottone(w, "Command2")->click();
    EXPECT_EQ(casella(w, "numerow")->text(), QStringLiteral("5"));
    casella(w, "numerow")->setText(QStringLiteral("0"));
    bottone(w, "Command1")->click();
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral(" Attenzione !!     Devi Inserire il numero dell' Ordine "));
    casella(w, "numerow")->setText(QStringLiteral("77"));
    bottone(w, "Command1")->click();
    // The file holds no line: no order is made, and the window stays to take it once it has some.
    EXPECT_TRUE(a.t.dialogs().lastText().contains(QStringLiteral("non contiene righe da acquisire"))) << a.t.dialogs().lastText().toStdString();
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa WHERE Numero = 5")), 0);
    ASSERT_TRUE(forms::isLoaded(QStringLiteral("Trxtelex")));
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    a.t.writeFile(QStringLiteral("c:\\0012 .DAT"), "8001234567890   1\r\n");
    bottone(w, "Command1")->click();
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa WHERE Numero = 5")), 1);
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa WHERE Numero = 77")), 0);
    // The data file stays, and the log of an import without articles missing is empty.
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\0012 .DAT"))));
    EXPECT_EQ(tt::registro(a.t), QStringList{});
}
