// The supplier import profile and the supplier price-list import, in the core and through for01.
#include "spreadsheets/dati.h"
#include "spreadsheets/forms/for01.h"
#include "spreadsheets/listinofornitore.h"
#include "spreadsheets/profilo.h"
#include "spreadsheets/support.h"

#include "platform/forms/forms.h"
#include "support/xlsstandin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

using ft::conta;
using ft::figlio;
using ft::righe;

namespace {

const QString kFile = QStringLiteral("C:\\sorvel\\fornitore.xlsx");

// Inserts the outlet row, codcliente 1, with its name in dsccliente, the decimals in dec and
// posiz1..posizN from posiz. The column list and the placeholders grow together: two entries give
// ", posiz1, posiz2" and ", ?, ?" with values {nome, dec, p1, p2}. Columns past posiz.size() are
// never set. A stored position is a zero-based column, so "0" is A and "25" is Z; an empty text
// switches the field off. The ASSERT only leaves this helper, not the calling test.
void profilo(const QVariantList& posiz, const QVariant& dec, const QVariant& nome = QStringLiteral("Bottega")) {
    QString campi, segni;
    QVariantList valori{nome, dec};
    for (int i = 0; i < posiz.size(); ++i) {
        campi += QStringLiteral(", posiz%1").arg(i + 1);
        segni += QStringLiteral(", ?");
        valori << posiz.at(i);
    }
    ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, dec%1) VALUES (1, ?, ?%2)").arg(campi, segni),
                               valori));
}

// Settings for calling the core import with no window, taken from ft::impostazioniFornitore for
// the given workbook. They follow the profile of righeFornitore: EAN A to group H, with two
// implied decimals.
fogli::ImpostazioniListino impostazioni(const QString& file = kFile) { return ft::impostazioniFornitore(file); }

// What was there before: an article master that the import replaces whole.
void archivioPrecedente() {
    // Article 55, its EAN and group 7 stand for an earlier master. A successful import must remove
    // all three, and a failed one must leave them, as the before/after tabelle() comparisons
    // check.
    ft::articolo(55, QStringLiteral("VECCHIO"), 1, 1);
    ft::ean(QStringLiteral("1111111111111"), 55);
    ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("INSERT INTO gruppi (codice, descrizione) VALUES (7, 'VECCHIO')")));
}

// Reads the three tables the import rewrites into one list, in fixed orders: articles by code,
// codean in insertion order, groups by code. Fields are joined with '|'. In the expected rows, "-"
// marks a column that was never set and an empty field marks a stored empty text.
QStringList tabelle() {
    return righe(QStringLiteral("SELECT codart, ea1art, desart, umart, ivart, imbart, przart, desgru, codrep, tipges, tipart, "
                                "Colli, przoff, data1, data2, przpub FROM articolo ORDER BY codart")) +
           righe(QStringLiteral("SELECT eanare, codare FROM codean ORDER BY rowid")) +
           righe(QStringLiteral("SELECT codice, descrizione FROM gruppi ORDER BY codice"));
}

// Each test gets a fresh TestRoot and data folder, because gtest builds the fixture anew for every
// TEST_F.
class Fornitore : public ::testing::Test {
protected:
    void SetUp() override { t.makeDataFolder(); }
    TestRoot t;
};


}  // namespace

TEST_F(Fornitore, ProfileIsLoadedSavedAndLoadedAgain) {
    // Field 1 is stored at "0" (A), fields 2 to 6 are empty (off), field 7 is at "25" (Z) and
    // field 8 holds "abc". Price decimals are 2.
    profilo({QStringLiteral("0"), QString(), QString(), QString(), QString(), QString(), QStringLiteral("25"), QStringLiteral("abc")}, 2);
    forms::Form* w = forms::show(QStringLiteral("for01"));
    ASSERT_NE(w, nullptr);
    auto* f = qobject_cast<for01*>(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Iportazione Listino Fornitore"));
    auto* tab = figlio<QTabWidget>(w, QStringLiteral("SSTab1"));
    EXPECT_EQ(tab->tabText(0), QStringLiteral("Parametri"));
    EXPECT_EQ(tab->tabText(1), QStringLiteral(" Importa Listino "));
    // codfow shows the outlet's codcliente; inizw and finew below start at the default range of
    // rows 1 to 4000.
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("codfow"))->text(), QStringLiteral("1"));
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("desforw"))->text(), QStringLiteral("Bottega"));
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("decw"))->text(), QStringLiteral("2"));
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("inizw"))->text(), QStringLiteral("1"));
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("finew"))->text(), QStringLiteral("4000"));
    EXPECT_EQ(f->decimali_prezzi, 2);
    const auto check = [&](int n) { return figlio<QCheckBox>(w, QStringLiteral("Check1_%1").arg(n)); };
    const auto lista = [&](int n) { return figlio<QComboBox>(w, QStringLiteral("posiz_%1").arg(n)); };
    EXPECT_TRUE(check(1)->isChecked());
    EXPECT_EQ(lista(1)->currentText(), QStringLiteral("A"));
    EXPECT_TRUE(check(7)->isChecked());
    EXPECT_EQ(lista(7)->currentText(), QStringLiteral("Z"));
    // colonna_campo is indexed from zero by field, so field 7 is index 6, and it holds the stored
    // 25 that the list shows as "Z".
    EXPECT_EQ(f->colonna_campo[6], 25);
    // A stored column that is no number: on, at "A".
    EXPECT_TRUE(check(8)->isChecked());
    // "abc" is no column number, so field 8 loads as switched on and set to the first column.
    EXPECT_EQ(lista(8)->currentText(), QStringLiteral("A"));
    EXPECT_FALSE(check(2)->isChecked());
    // The column lists offer A to Z, 26 entries, whether or not their field is on.
    EXPECT_EQ(lista(2)->count(), 26);

    // Field 3 on "W", field 7 off (its list still on "Z"), decimals not a number, the name edited.
    check(3)->setChecked(true);
    lista(3)->setCurrentText(QStringLiteral("W"));
    check(7)->setChecked(false);
    figlio<QLineEdit>(w, QStringLiteral("decw"))->setText(QStringLiteral("abc"));
    figlio<QLineEdit>(w, QStringLiteral("desforw"))->setText(QStringLiteral("Altro nome"));
    figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("for01")));
    // The save writes what the screen shows: field 3 on W gives "22" (A=0), field 7 off gives an
    // empty text although its list still says Z, field 8 gives "0", and "abc" as decimals gives 0.
    // The name edited on screen is not written, so dsccliente keeps "Bottega".
    EXPECT_EQ(righe(QStringLiteral("SELECT dsccliente, posiz1, posiz3, posiz7, posiz8, dec FROM clienti")),
              QStringList{QStringLiteral("Bottega|0|22||0|0")});
    // A valid save closes the window without showing any message.
    EXPECT_TRUE(t.dialogs().messages.isEmpty());

    // Runs the pending deletes so the closed window is destroyed. The show that follows then
    // builds the form again and reads back the saved row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = forms::show(QStringLiteral("for01"));
    EXPECT_TRUE(figlio<QCheckBox>(w, QStringLiteral("Check1_3"))->isChecked());
    EXPECT_EQ(figlio<QComboBox>(w, QStringLiteral("posiz_3"))->currentText(), QStringLiteral("W"));
    EXPECT_FALSE(figlio<QCheckBox>(w, QStringLiteral("Check1_7"))->isChecked());
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("decw"))->text(), QStringLiteral("0"));
}

TEST_F(Fornitore, BlankNameSavesNothingAndAMissingRowIsAddedWithTheProfileOnly) {
    // Only posiz1 ("4", column E) and dec 3 are stored; posiz2 is never set.
    profilo({QStringLiteral("4")}, 3);
    forms::Form* w = forms::show(QStringLiteral("for01"));
    figlio<QLineEdit>(w, QStringLiteral("desforw"))->clear();
    figlio<QCheckBox>(w, QStringLiteral("Check1_2"))->setChecked(true);
    figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
    // A blank name stops the save with a critical message and closes the window. Field 2, switched
    // on just before, stays unset ("-").
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("La descrizione del Fornitore non puo essere blanks...."));
    EXPECT_EQ(t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("for01")));
    EXPECT_EQ(righe(QStringLiteral("SELECT posiz1, posiz2, dec FROM clienti")), QStringList{QStringLiteral("4|-|3")});

    // No outlet row: every field off; a save adds the row with codcliente 1 and the profile alone.
    ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("DELETE FROM clienti")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = forms::show(QStringLiteral("for01"));
    EXPECT_FALSE(figlio<QCheckBox>(w, QStringLiteral("Check1_1"))->isChecked());
    EXPECT_TRUE(figlio<QLineEdit>(w, QStringLiteral("desforw"))->text().isEmpty());
    figlio<QLineEdit>(w, QStringLiteral("desforw"))->setText(QStringLiteral("Fornitore"));
    figlio<QCheckBox>(w, QStringLiteral("Check1_5"))->setChecked(true);
    figlio<QComboBox>(w, QStringLiteral("posiz_5"))->setCurrentText(QStringLiteral("E"));
    figlio<QLineEdit>(w, QStringLiteral("decw"))->setText(QStringLiteral("2"));
    figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
    // The added row has codcliente 1, no dsccliente although a name was typed, field 1 off
    // (empty), field 5 at "4" (E) and dec 2.
    EXPECT_EQ(righe(QStringLiteral("SELECT codcliente, dsccliente, posiz1, posiz5, dec FROM clienti")),
              QStringList{QStringLiteral("1|-||4|2")});
}

TEST_F(Fornitore, DeletingTheSupplierEmptiesTheProfileOnYesOnly) {
    profilo({QStringLiteral("0"), QStringLiteral("1")}, 2);
    forms::Form* w = forms::show(QStringLiteral("for01"));
    // The queued answer is No, so the confirmation is refused: the window stays open and posiz2
    // keeps "1".
    t.dialogs().answers = {dialogs::Answer::No};
    figlio<QPushButton>(w, QStringLiteral("Command3"))->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Sei sicuro di voler cancellare tutti i dati ..."));
    // The confirmation offers Yes as its default button, so the test checks that No, not the
    // default, is what was answered.
    EXPECT_EQ(t.dialogs().messages.last().defaultButton, dialogs::Answer::Yes);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("for01")));
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM clienti WHERE posiz2 = '1'")), 1);
    t.dialogs().answers = {dialogs::Answer::Yes};
    figlio<QPushButton>(w, QStringLiteral("Command3"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("for01")));
    // After Yes the window closes and the profile is emptied: posiz1 and posiz2 become empty texts
    // and dec becomes null. The name is kept.
    EXPECT_EQ(righe(QStringLiteral("SELECT dsccliente, posiz1, posiz2, dec FROM clienti")), QStringList{QStringLiteral("Bottega|||-")});
}

TEST_F(Fornitore, ImportReplacesArticlesEansAndGroupsFromXlsxAndXls) {
    // The .xls fixture holds the same cells as righeFornitore, so both workbooks must give the
    // same tables.
    ft::copia(t, QStringLiteral("fornitore.xls"), QStringLiteral("C:\\sorvel\\fornitore.xls"));
    ft::cartella(t, kFile, QStringLiteral("foglio1"), ft::righeFornitore());
    // Traced from righeFornitore: row 9 has no code, so its code is the row counter 9; its 60 D's
    // are cut to 50 and its group to 20 characters, and price 199 becomes 1.99. Code 1001 takes
    // its main EAN from row 2 and the rest from row 5, including unit CT and VAT 10 from row 4.
    // Code 1002 carries description, unit and pack from row 2 and zero-fills 123 to 13 digits.
    // Code 1004 gets no codean row because its EAN is already taken, and its empty group is shown
    // as ".".
    const QStringList atteso{
        // codart, ea1art, desart, umart, ivart, imbart, przart, desgru, codrep, tipges, tipart, Colli, przoff,
        // data1, data2, przpub
        QStringLiteral("9|4006381333931|%1|KG|22|2.5|1.99|GRUPPO CON UN NOME T|3|M|-|-|0|-|-|0").arg(QString(50, QLatin1Char('D'))),
        QStringLiteral("1001|8001234567890|ACQUA NATURALE|CT|10|12|0.45|BEVANDE|2|M|-|-|0|-|-|0"),
        QStringLiteral("1002|0000000000123|CAFFE MOKA 250G|PZ|4|6|3.5|drogheria|1|M|-|-|0|-|-|0"),
        QStringLiteral("1004|8001234567890|DOPPIO|PZ|10|1|1|.|-|M|-|-|0|-|-|0"),
        QStringLiteral("8001234567890|1001"),
        QStringLiteral("0000000000123|1002"),
        QStringLiteral("8009876543210|1001"),
        QStringLiteral("4006381333931|9"),
        QStringLiteral("1|DROGHERIA"),
        QStringLiteral("2|BEVANDE"),
        QStringLiteral("3|GRUPPO CON UN NOME T"),
    };
    for (const QString& file : {kFile, QStringLiteral("C:\\sorvel\\fornitore.xls")}) {
        SCOPED_TRACE(file.toStdString());
        // The old master is put back on each pass, so the second workbook also replaces a master
        // that is not empty.
        archivioPrecedente();
        // Nothing left over from other work: no VAT, no offer dates.
        M().iva_lavoro = QStringLiteral("22");
        M().offerta_dal = QDateTime(QDate(2026, 1, 1), QTime());
        const fogli::EsitoListino e = fogli::importoListino(ft::db(), impostazioni(file));
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        EXPECT_EQ(tabelle(), atteso);
        // Four articles (1001, 1002, 1004, 9), four codean rows, three groups. There are five rows
        // written (sheet rows 2, 3, 5, 7 and 9) out of nine read, counting the empty row 8.
        EXPECT_EQ(e.articoli, 4);
        EXPECT_EQ(e.ean, 4);
        EXPECT_EQ(e.gruppi, 3);
        EXPECT_EQ(e.report.rowsWritten, 5);
        EXPECT_EQ(e.righe, 9);
        // The heading and the number without its apostrophe are refused and named.
        const QStringList rifiutate = e.report.rejectionMessages();
        ASSERT_EQ(rifiutate.size(), 2);
        // Each refusal starts with the file and sheet and names the row, the column letter and the
        // field, so the two refused rows are the heading (1) and the bare number (6).
        EXPECT_TRUE(rifiutate.at(0).startsWith(file + QStringLiteral(", foglio "))) << rifiutate.at(0).toStdString();
        EXPECT_TRUE(rifiutate.at(0).contains(QStringLiteral("riga 1, colonna A (ean): \"EAN\": manca l'apostrofo")));
        EXPECT_TRUE(rifiutate.at(1).contains(QStringLiteral("riga 6, colonna A (ean): \"8001234567890\"")));
        EXPECT_EQ(e.report.status(), QStringLiteral("Importazione terminata con 2 righe scartate"));
        // caselle holds the values of the last row taken, row 9: its row-counter code, its cut
        // group and its VAT.
        EXPECT_EQ(e.caselle[fogli::Codice], QStringLiteral("9"));
        EXPECT_EQ(e.caselle[fogli::Gruppo], QStringLiteral("GRUPPO CON UN NOME T"));
        EXPECT_EQ(e.caselle[fogli::Iva], QStringLiteral("22"));
    }
}

TEST_F(Fornitore, RowRangeFieldsOffAndDecimalsFollowTheProfile) {
    ft::cartella(t, kFile, QStringLiteral("Foglio1"), ft::righeFornitore());
    // Rows 2 and 3 only, the code off (row counter from the first row of the range), prices as they
    // stand (6 is no number of decimals).
    fogli::ImpostazioniListino imp = impostazioni();
    // Only sheet rows 2 and 3 are read, so the heading is never reached and nothing is refused.
    // With the code column off, the counter starts at 1 for the range's first row, which gives
    // codes 1 and 2.
    imp.primaRiga = 2;
    imp.ultimaRiga = 3;
    imp.colonne[fogli::Codice].reset();
    // 6 is not accepted as a number of decimals, so prices are stored as read: 12550 and 350, not
    // 125.50 and 3.50.
    imp.decimali = 6;
    const fogli::EsitoListino e = fogli::importoListino(ft::db(), imp);
    ASSERT_FALSE(e.report.failed());
    EXPECT_EQ(righe(QStringLiteral("SELECT codart, ea1art, przart FROM articolo ORDER BY codart")),
              (QStringList{QStringLiteral("1|8001234567890|12550"), QStringLiteral("2|0000000000123|350")}));
    EXPECT_EQ(e.report.rejections.size(), 0);
    EXPECT_EQ(e.report.status(), QStringLiteral("Importazione terminata con successo"));
}

TEST_F(Fornitore, AWorkbookThatGivesNoArticleLeavesTheMasterAsItWas) {
    // Every EAN a number, without its apostrophe: every row refused.
    QList<QVariantList> senzaApostrofo = ft::righeFornitore();
    for (QVariantList& riga : senzaApostrofo)
        if (!riga.isEmpty())
            riga[0] = 8001234567890.0;
    const QString numeri = QStringLiteral("C:\\sorvel\\numeri.xlsx");
    ft::cartella(t, kFile, QStringLiteral("foglio1"), ft::righeFornitore());
    ft::cartella(t, numeri, QStringLiteral("foglio1"), senzaApostrofo);
    archivioPrecedente();
    const QStringList prima = tabelle();
    struct Caso {
        const char* nome;
        fogli::ImpostazioniListino imp;
        QString perche;
        int rifiutate;
    };
    // Three more settings on kFile, each failing for its own reason: a range whose first row comes
    // after its last, no EAN column, and a range wholly past the sheet's last row.
    fogli::ImpostazioniListino dopo = impostazioni(), senzaEan = impostazioni(), vuote = impostazioni();
    dopo.primaRiga = 5;
    dopo.ultimaRiga = 4;
    senzaEan.colonne[fogli::Ean].reset();
    vuote.primaRiga = 20;
    vuote.ultimaRiga = 30;
    // Each case gives the reason after "Nessun articolo da importare: ". Only the EAN-less case
    // refuses one row, the heading, because its price "Prezzo" is no number. The failure is an
    // input error and leaves tabelle() as it was.
    const Caso casi[] = {
        {"every EAN without its apostrophe", impostazioni(numeri), QStringLiteral("nessuna riga ha il codice EAN dopo l'apostrofo ('8001234567890)"), 8},
        {"the first row after the last", dopo, QStringLiteral("la riga iniziale (5) viene dopo la riga finale (4)"), 0},
        // Its groups are not made either: nothing is emptied for them. The heading's price "Prezzo" is no number.
        {"the EAN not read", senzaEan, QStringLiteral("il campo \"Codice Ean\" non è selezionato, e senza il codice EAN una riga non dà un articolo"), 1},
        {"rows past the sheet's end", vuote, QStringLiteral("le righe da 20 a 30 del foglio sono vuote"), 0},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const fogli::EsitoListino e = fogli::importoListino(ft::db(), c.imp);
        EXPECT_TRUE(e.report.failed());
        EXPECT_EQ(e.report.errorKind, imports::ErrorKind::Input);
        EXPECT_EQ(e.report.error, QStringLiteral("Nessun articolo da importare: ") + c.perche);
        EXPECT_FALSE(e.report.status().contains(QStringLiteral("successo")));
        EXPECT_EQ(e.report.rejected, c.rifiutate);
        EXPECT_EQ(tabelle(), prima);
    }

    // Through the window: the message says why, and names the rows refused.
    profilo({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
             QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")},
            2);
    forms::Form* w = forms::show(QStringLiteral("for01"));
    auto* nome = figlio<QLineEdit>(w, QStringLiteral("numfatw"));
    auto* inizw = figlio<QLineEdit>(w, QStringLiteral("inizw"));
    auto* finew = figlio<QLineEdit>(w, QStringLiteral("finew"));
    nome->setText(QStringLiteral("fornitore.xlsx"));
    inizw->setText(QStringLiteral("5"));
    finew->setText(QStringLiteral("4"));
    // The window turns the failure into a message saying the master has not changed, followed by
    // the core's reason for the reversed range 5 to 4.
    figlio<QPushButton>(w, QStringLiteral("Command2"))->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!!! Il listino non è stato importato: l'archivio articoli non è "
                                                     "cambiato.\nNessun articolo da importare: la riga iniziale (5) viene dopo la "
                                                     "riga finale (4)"));
    nome->setText(QStringLiteral("numeri.xlsx"));
    inizw->setText(QStringLiteral("1"));
    finew->setText(QStringLiteral("4000"));
    figlio<QPushButton>(w, QStringLiteral("Command2"))->click();
    const QString testo = t.dialogs().lastText();
    // For a workbook whose rows were all refused, the message gives the failure and then names
    // each refused row. Row 2 is the first, since the heading's number EAN is reported too and the
    // message only has to contain row 2.
    EXPECT_TRUE(testo.contains(QStringLiteral("Importazione non riuscita: Nessun articolo da importare"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("riga 2, colonna A (ean): \"8001234567890\": manca l'apostrofo"))) << testo.toStdString();
    EXPECT_EQ(t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    EXPECT_EQ(tabelle(), prima);
}

// An EAN typed after an apostrophe in a spreadsheet program is saved without it, the cell's format marking
// it: such a cell is read as one whose text holds the apostrophe. A text with neither, or a number whatever
// its format, still refuses its row; a marked text that is no number gives no article. The .xlsx marks it
// with quotePrefix (apostrofo.xlsx), the .xls reader's stream with the text's kind.
TEST_F(Fornitore, AnEanTypedAfterAnApostropheIsImported) {
    // Both workbooks hold the same cells, written two ways: the .xlsx is a fixture, and the .xls
    // rows come from the frames played back below.
    const QString xlsx = QStringLiteral("C:\\sorvel\\apostrofo.xlsx"), xls = QStringLiteral("C:\\sorvel\\apostrofo.xls");
    ft::copia(t, QStringLiteral("apostrofo.xlsx"), xlsx);
    t.writeFile(xls, xlsstandin::xlsHeader());
    QTemporaryDir dir;
    // One sheet "foglio1", six rows by two columns. quotedText gives a text marked as typed after
    // an apostrophe, text a plain text and number a numeric cell. The file written above holds
    // only xlsHeader().
    xlsstandin::playBack(dir.path(), xlsstandin::Frames()
                                         .sheet("foglio1", 6, 2)
                                         .quotedText(1, 1, "8001234567890")
                                         .quotedText(1, 2, "CAFFE")
                                         .quotedText(2, 1, "12345")
                                         .text(2, 2, "TE")
                                         .text(3, 1, "'8001234567891")
                                         .text(3, 2, "ZUCCHERO")
                                         .text(4, 1, "8001234567892")
                                         .text(4, 2, "SALE")
                                         .number(5, 1, 8001234567893.0)
                                         .text(5, 2, "RISO")
                                         .quotedText(6, 1, "abc")
                                         .text(6, 2, "PASTA")
                                         .end()
                                         .bytes());
    // Rows 1 to 3 give articles. Codes come from the row counter because column G is empty; unit
    // CT and VAT 10 fill the empty cells, and 12345 is zero-filled to 13 digits. Row 6 is marked
    // but "abc" is no number, so it gives no article and is not in the refusal list.
    const QStringList atteso = {
        QStringLiteral("1|8001234567890|CAFFE|CT|10|-|0|.|-|M|-|-|0|-|-|0"),
        QStringLiteral("2|0000000012345|TE|CT|10|-|0|.|-|M|-|-|0|-|-|0"),
        QStringLiteral("3|8001234567891|ZUCCHERO|CT|10|-|0|.|-|M|-|-|0|-|-|0"),
        QStringLiteral("8001234567890|1"),
        QStringLiteral("0000000012345|2"),
        QStringLiteral("8001234567891|3"),
    };
    for (const QString& file : {xlsx, xls}) {
        SCOPED_TRACE(file.toStdString());
        const fogli::EsitoListino e = fogli::importoListino(ft::db(), impostazioni(file));
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        EXPECT_EQ(tabelle(), atteso);
        const QStringList rifiutate = e.report.rejectionMessages();
        // Only the unmarked plain text (row 4) and the number (row 5) are refused.
        ASSERT_EQ(rifiutate.size(), 2);
        EXPECT_TRUE(rifiutate.at(0).contains(QStringLiteral("riga 4, colonna A (ean): \"8001234567892\": manca l'apostrofo davanti al codice EAN")))
            << rifiutate.at(0).toStdString();
        EXPECT_TRUE(rifiutate.at(1).contains(QStringLiteral("riga 5, colonna A (ean): \"8001234567893\": manca l'apostrofo davanti al codice EAN")))
            << rifiutate.at(1).toStdString();
    }
    xlsstandin::reset();
}

// What the cell's format says is read, not that it speaks of the mark: quotePrefix="0" or "false" marks
// nothing, and an EAN so formatted refuses its row, named, as an unmarked one does. An error (#N/A) is no
// text typed after an apostrophe, whatever its format: its row is refused, named, as one of a plain format
// is, never passed over without a word. A marked EAN in runs, or a formula's, gives its article whole.
TEST_F(Fornitore, AnEanCellWhoseFormatDoesNotMarkItRefusesItsRow) {
    const QString xlsx = QStringLiteral("C:\\sorvel\\apostrofo-stili.xlsx");
    ft::copia(t, QStringLiteral("apostrofo-stili.xlsx"), xlsx);
    const fogli::EsitoListino e = fogli::importoListino(ft::db(), impostazioni(xlsx));
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    // Only rows 4 and 5 of the styled fixture give articles, codes 4 and 5 from the row counter.
    // Rows 1, 2, 3 and 6 are each refused by name below.
    EXPECT_EQ(tabelle(), (QStringList{QStringLiteral("4|8001234567895|RISO|CT|10|-|0|.|-|M|-|-|0|-|-|0"),
                                      QStringLiteral("5|8001234567896|PASTA|CT|10|-|0|.|-|M|-|-|0|-|-|0"),
                                      QStringLiteral("8001234567895|4"), QStringLiteral("8001234567896|5")}));
    const QStringList rifiutate = e.report.rejectionMessages();
    const QStringList attese = {
        QStringLiteral("riga 1, colonna A (ean): \"8001234567894\": manca l'apostrofo davanti al codice EAN"),
        QStringLiteral("riga 2, colonna A (ean): \"#N/A\": manca l'apostrofo davanti al codice EAN"),
        QStringLiteral("riga 3, colonna A (ean): \"#N/A\": manca l'apostrofo davanti al codice EAN"),
        QStringLiteral("riga 6, colonna A (ean): \"8001234567897\": manca l'apostrofo davanti al codice EAN"),
    };
    // The join prints every refusal message when the count is wrong, so a missing or extra row can
    // be seen.
    ASSERT_EQ(rifiutate.size(), attese.size()) << rifiutate.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < attese.size(); ++i)
        EXPECT_TRUE(rifiutate.at(i).contains(attese.at(i))) << rifiutate.at(i).toStdString();
}

// A marked cell whose text holds the apostrophe as well (typed twice, or the text written into a marked
// cell) is read from the apostrophe in its text, as an unmarked one is: its EAN is not lost.
TEST_F(Fornitore, AMarkedTextThatHoldsItsApostropheKeepsItsEan) {
    const QString xls = QStringLiteral("C:\\sorvel\\doppio.xls");
    t.writeFile(xls, xlsstandin::xlsHeader());
    QTemporaryDir dir;
    // Row 1 is marked and its text also starts with the apostrophe; row 2 is marked with a bare
    // number. Both must keep their 13-digit EAN.
    xlsstandin::playBack(dir.path(), xlsstandin::Frames()
                                         .sheet("foglio1", 2, 2)
                                         .quotedText(1, 1, "'8001234567894")
                                         .text(1, 2, "OLIO")
                                         .quotedText(2, 1, "8001234567895")
                                         .text(2, 2, "ACETO")
                                         .end()
                                         .bytes());
    const fogli::EsitoListino e = fogli::importoListino(ft::db(), impostazioni(xls));
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    EXPECT_EQ(tabelle(), (QStringList{QStringLiteral("1|8001234567894|OLIO|CT|10|-|0|.|-|M|-|-|0|-|-|0"),
                                      QStringLiteral("2|8001234567895|ACETO|CT|10|-|0|.|-|M|-|-|0|-|-|0"),
                                      QStringLiteral("8001234567894|1"), QStringLiteral("8001234567895|2")}));
    // Neither row is refused: a leading apostrophe inside a marked text is read like an unmarked
    // one, not treated as a digit gone wrong.
    EXPECT_TRUE(e.report.rejectionMessages().isEmpty());
    xlsstandin::reset();
}

// Rows refused for their figures carry their EAN all the same: when none is left to give an article, the
// headline says what befell the rows, and the list names each row's field; the master stays as it was.
TEST_F(Fornitore, AWorkbookWhoseRowsAreRefusedForTheirFiguresSaysSo) {
    archivioPrecedente();
    const QStringList prima = tabelle();
    const QString file = QStringLiteral("C:\\sorvel\\cifre.xlsx");
    // Builds a row that is valid except for the VAT, pack, price and code passed in, under the
    // usual A to H profile.
    const auto riga = [](const QVariant& iva, const QVariant& imballo, const QVariant& prezzo, const QVariant& codice) {
        return QVariantList{QStringLiteral("'8001234567890"), QStringLiteral("CAFFE MOKA 250G"), QStringLiteral("PZ"), iva,
                            imballo, prezzo, codice, QStringLiteral("DROGHERIA")};
    };
    // The reason given when a single row fails on a bad value: the count of rows refused for a
    // value that is not valid, here 1.
    const QString unaScartata = QStringLiteral("nessuna riga dà un articolo (righe scartate per un valore non valido: 1)");
    struct Caso {
        const char* nome;
        QList<QVariantList> righe;
        QString perche;
        QStringList rifiutate;  // what each refused row's line holds
    };
    // Words and a date-shaped text are "non è un numero"; "1e9999" parses but overflows, giving
    // "fuori dai limiti del campo". A VAT with a word before its number is also no number. In the
    // last case the counts follow their kinds in a fixed order. The x'y row is counted but not
    // named, so three messages name four rows' worth of causes.
    const Caso casi[] = {
        {"a price that is a word", {riga(22, 6, QStringLiteral("dodici"), 1001)}, unaScartata,
         {QStringLiteral("riga 1, colonna F (prezzo): \"dodici\" non è un numero")}},
        {"a date as text for the price", {riga(22, 6, QStringLiteral("12/03/2026"), 1001)}, unaScartata,
         {QStringLiteral("riga 1, colonna F (prezzo): \"12/03/2026\" non è un numero")}},
        {"a pack past any number", {riga(22, QStringLiteral("1e9999"), 199, 1001)}, unaScartata,
         {QStringLiteral("riga 1, colonna E (imballo): \"1e9999\" è fuori dai limiti del campo")}},
        {"a code past any number", {riga(22, 6, 199, QStringLiteral("1e9999"))}, unaScartata,
         {QStringLiteral("riga 1, colonna G (codice): \"1e9999\" è fuori dai limiti del campo")}},
        {"a VAT past any number", {riga(QStringLiteral("1e9999"), 6, 199, 1001)}, unaScartata,
         {QStringLiteral("riga 1, colonna D (iva): \"1e9999\" è fuori dai limiti del campo")}},
        {"a VAT that is a word", {riga(QStringLiteral("ventidue"), 6, 199, 1001)}, unaScartata,
         {QStringLiteral("riga 1, colonna D (iva): \"ventidue\" non è un numero")}},
        {"a VAT whose number comes after a word", {riga(QStringLiteral("IVA 22"), 6, 199, 1001)}, unaScartata,
         {QStringLiteral("riga 1, colonna D (iva): \"IVA 22\" non è un numero")}},
        // With rows of the other kinds beside them, each kind is counted.
        {"refused figures beside rows without an EAN",
         {riga(22, 6, QStringLiteral("dodici"), 1001), riga(22, QStringLiteral("1e9999"), 199, 1002),
          {8001234567890.0, QStringLiteral("NUMERO"), QStringLiteral("PZ"), 22, 1, 100, 1005},
          {QStringLiteral("x'y"), QStringLiteral("NIENTE"), QStringLiteral("CT"), 10, 1, 100, 1003}},
         QStringLiteral("nessuna riga dà un articolo (righe scartate per un valore non valido: 2; senza l'apostrofo davanti al "
                        "codice EAN: 1; senza il codice EAN dopo l'apostrofo: 1)"),
         {QStringLiteral("riga 1, colonna F (prezzo)"), QStringLiteral("riga 2, colonna E (imballo)"),
          QStringLiteral("riga 3, colonna A (ean): \"8001234567890\": manca l'apostrofo")}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Each case overwrites the same workbook path, so the import sees only that case's rows.
        ft::cartella(t, file, QStringLiteral("foglio1"), c.righe);
        const fogli::EsitoListino e = fogli::importoListino(ft::db(), impostazioni(file));
        EXPECT_TRUE(e.report.failed());
        EXPECT_EQ(e.report.errorKind, imports::ErrorKind::Input);
        EXPECT_EQ(e.report.error, QStringLiteral("Nessun articolo da importare: ") + c.perche);
        const QStringList rifiutate = e.report.rejectionMessages();
        ASSERT_EQ(rifiutate.size(), c.rifiutate.size()) << rifiutate.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < rifiutate.size(); ++i)
            EXPECT_TRUE(rifiutate.at(i).contains(c.rifiutate.at(i))) << rifiutate.at(i).toStdString();
        EXPECT_EQ(tabelle(), prima);
    }

    // Through the window: the message gives the same reason above the rows refused.
    profilo({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
             QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")},
            2);
    // The window imports the one-row workbook with the word price, which gives the same reason as
    // the core import.
    ft::cartella(t, file, QStringLiteral("foglio1"), {riga(22, 6, QStringLiteral("dodici"), 1001)});
    forms::Form* w = forms::show(QStringLiteral("for01"));
    figlio<QLineEdit>(w, QStringLiteral("numfatw"))->setText(QStringLiteral("cifre.xlsx"));
    figlio<QPushButton>(w, QStringLiteral("Command2"))->click();
    const QString testo = t.dialogs().lastText();
    EXPECT_TRUE(testo.contains(QStringLiteral("Nessun articolo da importare: ") + unaScartata)) << testo.toStdString();
    // The EAN reason must not replace the figures reason, because the refused row did carry an EAN
    // after its apostrophe.
    EXPECT_FALSE(testo.contains(QStringLiteral("nessuna riga ha il codice EAN"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("riga 1, colonna F (prezzo): \"dodici\" non è un numero"))) << testo.toStdString();
    EXPECT_EQ(tabelle(), prima);
}

// A VAT cell that holds no number refuses its row, named, as a price that is a word does: it is not the 10
// of a row without a VAT, and the rows after it carry the VAT of the last row taken. A number with text
// after it is that number; an empty cell carries the VAT of the row before it (10 when there is none), and
// a 0 is 10.
TEST_F(Fornitore, AVatThatIsNoNumberRefusesItsRow) {
    const auto riga = [](const char* ean, const QVariant& iva, int codice) {
        return QVariantList{QString::fromLatin1(ean), QStringLiteral("ARTICOLO"), QStringLiteral("PZ"), iva, 6, 199, codice,
                            QStringLiteral("DROGHERIA")};
    };
    // VAT per row: 0, "22 %", "ventidue", empty, " .5".
    ft::cartella(t, kFile, QStringLiteral("foglio1"),
                 {riga("'8001234567890", 0, 1001), riga("'8001234567891", QStringLiteral("22 %"), 1002),
                  riga("'8001234567892", QStringLiteral("ventidue"), 1003), riga("'8001234567893", QVariant(), 1004),
                  riga("'8001234567894", QStringLiteral(" .5"), 1005)});
    const fogli::EsitoListino e = fogli::importoListino(ft::db(), impostazioni());
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    // 0 becomes 10, and "22 %" is read as 22. "ventidue" refuses row 3 (code 1003). The empty VAT
    // of 1004 carries 22 from the last row taken, not from the refused one. " .5" gives 1.
    EXPECT_EQ(righe(QStringLiteral("SELECT codart, ivart FROM articolo ORDER BY codart")),
              (QStringList{QStringLiteral("1001|10"), QStringLiteral("1002|22"), QStringLiteral("1004|22"), QStringLiteral("1005|1")}));
    const QStringList rifiutate = e.report.rejectionMessages();
    ASSERT_EQ(rifiutate.size(), 1);
    EXPECT_TRUE(rifiutate.at(0).startsWith(kFile)) << rifiutate.at(0).toStdString();
    EXPECT_TRUE(rifiutate.at(0).contains(QStringLiteral("riga 3, colonna D (iva): \"ventidue\" non è un numero")))
        << rifiutate.at(0).toStdString();
    EXPECT_EQ(e.report.status(), QStringLiteral("Importazione terminata con 1 riga scartata"));
    // The box shows the last row's VAT as two digits, so 1 is "01", as 4 is "04".
    EXPECT_EQ(e.caselle[fogli::Iva], QStringLiteral("01"));
}

TEST_F(Fornitore, DamagedOrForeignWorkbookChangesNothing) {
    archivioPrecedente();
    const QStringList prima = tabelle();
    // The zip signature followed by text gives a file that fails as a workbook. The next workbook
    // has the right rows but only a sheet named "Altro", and manca.xlsx is never written.
    t.writeFile(QStringLiteral("C:\\sorvel\\rotto.xlsx"), QByteArray("PK\x03\x04 non è una cartella di lavoro"));
    ft::cartella(t, QStringLiteral("C:\\sorvel\\altro.xlsx"), QStringLiteral("Altro"), ft::righeFornitore());
    struct Caso {
        QString file;
        QString errore;
    };
    const Caso casi[] = {
        {QStringLiteral("C:\\sorvel\\rotto.xlsx"), QStringLiteral("rotto.xlsx")},
        {QStringLiteral("C:\\sorvel\\altro.xlsx"), QStringLiteral("non contiene il foglio \"foglio1\"")},
        {QStringLiteral("C:\\sorvel\\manca.xlsx"), QStringLiteral("Il file C:\\sorvel\\manca.xlsx non esiste")},
    };
    // Each failure must name its cause (the file, the missing sheet "foglio1", or the missing
    // path) and leave the master untouched.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file.toStdString());
        const fogli::EsitoListino e = fogli::importoListino(ft::db(), impostazioni(c.file));
        EXPECT_TRUE(e.report.failed());
        EXPECT_TRUE(e.report.error.contains(c.errore)) << e.report.error.toStdString();
        EXPECT_EQ(tabelle(), prima);
    }
}

TEST_F(Fornitore, TheWindowImportsAListedWorkbookByTheColumnsOnScreen) {
    profilo({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
             QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")},
            2);
    ft::cartella(t, kFile, QStringLiteral("Foglio1"), ft::righeFornitore());
    archivioPrecedente();
    const QStringList prima = tabelle();
    forms::Form* w = forms::show(QStringLiteral("for01"));
    auto* lista = figlio<QListWidget>(w, QStringLiteral("File1"));
    // The folder holds one workbook, and the list shows it by its plain name.
    ASSERT_EQ(lista->count(), 1);
    EXPECT_EQ(lista->item(0)->text(), QStringLiteral("fornitore.xlsx"));

    // A name that is not a plain name of the listed folder is refused, whatever is there.
    auto* nome = figlio<QLineEdit>(w, QStringLiteral("numfatw"));
    auto* importa = figlio<QPushButton>(w, QStringLiteral("Command2"));
    // An empty name, a relative path, a non-workbook name, a drive-relative name and a wildcard
    // each get the same "select a file" message, and nothing is imported.
    for (const QString& typed : {QString(), QStringLiteral("..\\sorvel\\fornitore.xlsx"), QStringLiteral("dati.db"),
                                 QStringLiteral("c:fornitore.xlsx"), QStringLiteral("*.xlsx")}) {
        nome->setText(typed);
        importa->click();
        EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Attenzione... Occorre selezionare un file per l'elaborazione"))
            << typed.toStdString();
        EXPECT_EQ(tabelle(), prima);
    }

    // The code read from the column the screen now shows (D, the VAT), not from the one the profile was
    // loaded with; an empty cell there gives the row counter, and a VAT of 0 is no code: its row is refused.
    // The group switched off on screen is not read.
    lista->setCurrentRow(0);
    // Emitting itemClicked runs the window's click handler, which copies the item's name into
    // numfatw; setCurrentRow alone does not.
    lista->itemClicked(lista->item(0));
    EXPECT_EQ(nome->text(), QStringLiteral("fornitore.xlsx"));
    // The code is now read from D, the VAT column, and field 8 (group) is switched off. These are
    // screen changes only, not saved to the profile.
    figlio<QComboBox>(w, QStringLiteral("posiz_7"))->setCurrentText(QStringLiteral("D"));
    figlio<QCheckBox>(w, QStringLiteral("Check1_8"))->setChecked(false);
    t.dialogs().messages.clear();
    importa->click();
    // Traced through the codes from D. Row 2 has no VAT, so it gets the row counter 2; row 3 has
    // 4, row 5 has none and gets counter 5, and row 9 has 22. Row 7's VAT 0 is no code, so that
    // row is refused. With the group off, every desgru is "." and no group is made.
    EXPECT_EQ(righe(QStringLiteral("SELECT codart, ea1art, ivart, desgru FROM articolo ORDER BY rowid")),
              (QStringList{QStringLiteral("2|8001234567890|10|."), QStringLiteral("4|0000000000123|4|."),
                           QStringLiteral("5|8009876543210|10|."), QStringLiteral("22|4006381333931|22|.")}));
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM gruppi")), 0);
    // After the import the boxes hold artw 9 plus c1w and C7W with the last row's EAN and the code
    // 22 read from D.
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("artw"))->text(), QStringLiteral("9"));
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("c1w"))->text(), QStringLiteral("4006381333931"));
    EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("C7W"))->text(), QStringLiteral("22"));
    // The rows refused are told.
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_TRUE(t.dialogs().lastText().startsWith(QStringLiteral("Importazione terminata con 3 righe scartate")));
    EXPECT_TRUE(t.dialogs().lastText().contains(QStringLiteral("riga 7, colonna D (codice): \"0\" non è un codice articolo")))
        << t.dialogs().lastText().toStdString();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("for01")));
}
