/*
 * Tests how outlet order files in the c:\sorvel data folder become orders in the testa and
 * movimenti tables, through the arc04 form and through orders::outlet::importOrder directly, and
 * how the arc03 form lists and deletes those files. Each test builds an Env, writes files with
 * CRLF line ends, drives a form by choosing list items and clicking Command1, then checks the rows
 * written, the dialogs raised and whether the file is still there. A file is either turned into a
 * whole order and deleted, or refused with nothing written and kept.
 */
#include "fixture.h"
#include "orders/forms/arc03.h"
#include "orders/forms/arc04.h"
#include "orders/forms/ord02.h"
#include "orders/outletfiles.h"
#include "platform/forms/forms.h"
#include "support/cutrecord.h"
#include "support/refused.h"
#include "support/testenv.h"

#include <QListWidget>

using namespace ordtest;

namespace {

// Data folder whose fixture state starts at site code 0 and holds two articles, one found by EAN
// and one by code in the import test.
struct Env : ordtest::DataFolder {
    Env() {
        // Reset so each test starts from site 0; the second test sets 7 and checks that the import
        // leaves it unchanged.
        M().cod_sede = 0;
        // 100: 6 per package at 2.50; 200: 12 per package at 1.
        article(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000100"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"), 6, 2.5);
        article(200, QStringLiteral("ACETO"), QStringLiteral("8000000000200"), QStringLiteral("BEVANDE"), QStringLiteral("VARI"), 12, 1);
    }
    void file(const QString& name, const QStringList& lines) {
        t.writeFile(QStringLiteral("c:\\sorvel\\") + name, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    // Resolves the same emulated path through t.real, so checks see whether the import or deletion
    // really removed the file.
    bool exists(const QString& name) const { return QFile::exists(t.real(QStringLiteral("c:\\sorvel\\") + name)); }
};

// "A" + "dd/mm/" + 2 unread + customer (5) + site (2).
const QString kHeader = QStringLiteral("A15/03/xx0004203");

// Returns the texts of the File1 list in display order, or an empty list when the form has no such
// widget.
QStringList shown(QWidget* w) {
    QStringList out;
    auto* list = w->findChild<QListWidget*>(QStringLiteral("File1"));
    for (int i = 0; list && i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Simulates a user click on exactly one item; the asserts return early if the name is missing or
// matches more than once.
void choose(QWidget* w, const QString& name) {
    auto* list = w->findChild<QListWidget*>(QStringLiteral("File1"));
    ASSERT_NE(list, nullptr);
    const auto items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    emit list->itemClicked(items[0]);
}

}  // namespace

// The file opens with a B line before the A header and still imports, so header position is not
// checked here; B lines carry a 13-digit EAN plus a 5-digit quantity, C lines a 13-character code
// plus a 5-digit quantity.
TEST(OutletOrderFiles, ImportWritesTheOrderWithFoundAndNotFoundLinesAndOpensTheEditor) {
    Env s;
    s.file(QStringLiteral("ord0001.txt"),
           {QStringLiteral("B8000000000100") + QStringLiteral("00003") + QStringLiteral("resto della riga ignorato oltre la colonna 49 XXXXX"),
            kHeader,
            QStringLiteral("C        0020000002"),
            QStringLiteral("B800000000999900001"),
            QStringLiteral("C        0777700005")});
    // Orders 1 to 4 of this year already exist, so the form shows 4 as the last used number and 5
    // as the next.
    for (int n = 1; n <= 4; ++n)
        header(thisYear(), n);
    arc04* w = forms::show<arc04>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(box(w, "annow")->text(), QString::number(thisYear()));
    EXPECT_EQ(box(w, "numerow")->text(), QStringLiteral("5"));
    EXPECT_EQ(box(w, "numulw")->text(), QStringLiteral("4"));
    choose(w, QStringLiteral("ord0001.txt"));
    click(w, "Command1");
    settle();
    // A successful import raises no dialog at all; lastText is printed only to explain a failure.
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();

    // kHeader gives date 15/03 in the current year, customer 00042 as 42 and site 03 as 3.
    QSqlQuery h = database::select(db(), QStringLiteral("SELECT DataOr, cliente, dsccliente, codsede, dscsede, codlis, fl3ts, fl1ts "
                                                        "FROM testa WHERE Anno = ? AND Numero = 5"),
                                   {thisYear()});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QDate(thisYear(), 3, 15).toString(Qt::ISODate));
    EXPECT_EQ(h.value(1).toInt(), 42);
    EXPECT_EQ(h.value(2).toString(), QStringLiteral("*************"));
    EXPECT_EQ(h.value(3).toInt(), 3);
    EXPECT_EQ(h.value(4).toString(), QStringLiteral("******"));
    EXPECT_EQ(h.value(5).toString(), QStringLiteral("01"));
    EXPECT_EQ(h.value(6).toString(), QStringLiteral("I"));
    EXPECT_TRUE(h.value(7).isNull());

    struct Want {
        int bns, articoli;
        const char *descr, *um, *ean;
        double quantita, colli, totrig;
    };
    // Quantita is packages and colli is pieces: 3 packages of 6 make 18 at 2.50, total 45; 2 of 12
    // make 24 at 1, total 24. Lines not found get code 999999, a fixed description, unit 00 and
    // zero colli and total, but keep the quantity and the code as read, leading spaces included.
    const Want want[] = {
        {1, 100, "ZUCCHERO", "CT", "8000000000100", 3, 18, 45},
        {2, 200, "ACETO", "CT", "8000000000200", 2, 24, 24},
        {3, 999999, "Articolo non Trovato !!!!!!!", "00", "8000000009999", 1, 0, 0},
        {4, 999999, "Articolo non Trovato !!!!!!!", "00", "        07777", 5, 0, 0},
    };
    QSqlQuery l = database::select(db(), QStringLiteral("SELECT bns, articoli, descrizione, unitam, eanrig, quantita, colli, totrig "
                                                        "FROM movimenti WHERE bannoc = ? AND bnumer = 5 ORDER BY bns"),
                                   {thisYear()});
    for (const Want& x : want) {
        ASSERT_TRUE(l.next()) << x.bns;
        EXPECT_EQ(l.value(0).toInt(), x.bns);
        EXPECT_EQ(l.value(1).toInt(), x.articoli);
        EXPECT_EQ(l.value(2).toString(), QString::fromLatin1(x.descr));
        EXPECT_EQ(l.value(3).toString(), QString::fromLatin1(x.um));
        EXPECT_EQ(l.value(4).toString(), QString::fromLatin1(x.ean));
        EXPECT_DOUBLE_EQ(l.value(5).toDouble(), x.quantita);
        EXPECT_DOUBLE_EQ(l.value(6).toDouble(), x.colli);
        EXPECT_DOUBLE_EQ(l.value(7).toDouble(), x.totrig);
    }
    EXPECT_FALSE(l.next());

    // On success the file is deleted, arc04 closes and the ord02 editor opens on the new order,
    // with the shared order date set to the header date.
    EXPECT_FALSE(s.exists(QStringLiteral("ord0001.txt")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("arc04")));
    ord02* ed = forms::find<ord02>();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->ordine(), (orders::OrderKey{thisYear(), 5}));
    EXPECT_EQ(M().data_ord.date(), QDate(thisYear(), 3, 15));
}

// Editing the year reloads the next free number for that year, and the import re-reads it at
// commit time rather than using the number shown.
TEST(OutletOrderFiles, TheChosenYearsFirstFreeNumberAndTheOutletsOwnCodesAfterwards) {
    Env s;
    s.file(QStringLiteral("ord7.txt"), {kHeader, QStringLiteral("C        0010000001")});
    header(2019, 1);
    header(2019, 2);
    M().cod_sede = 7;
    arc04* w = forms::show<arc04>();
    QLineEdit* anno = box(w, "annow");
    anno->setText(QStringLiteral("2019"));
    // setText alone emits no textEdited, so the signal is emitted by hand as a keystroke would.
    emit anno->textEdited(anno->text());
    EXPECT_EQ(box(w, "numerow")->text(), QStringLiteral("3"));
    choose(w, QStringLiteral("ord7.txt"));
    // Another order of that year written meanwhile: the import takes the number after it.
    header(2019, 3);
    click(w, "Command1");
    settle();
    // Numbers 1 to 3 of 2019 are taken by then, so the order lands on 4.
    EXPECT_TRUE(value(QStringLiteral("SELECT 1 FROM testa WHERE Anno = 2019 AND Numero = 4 AND cliente = 42")).isValid());
    // The date keeps the current year.
    EXPECT_EQ(value(QStringLiteral("SELECT DataOr FROM testa WHERE Anno = 2019 AND Numero = 4")).toString(),
              QDate(thisYear(), 3, 15).toString(Qt::ISODate));
    EXPECT_EQ(M().cod_sede, 7);
    // The stored eanrig comes from the article found through the C line's code, not from the code
    // text.
    EXPECT_EQ(value(QStringLiteral("SELECT eanrig FROM movimenti WHERE bannoc = 2019 AND bnumer = 4 AND bns = 1")).toString(),
              QStringLiteral("8000000000100"));
}

// Five faulty files: a second header, no header, a non-numeric quantity, an impossible 31/02 date
// and an empty file.
TEST(OutletOrderFiles, UnsoundFilesAreRefusedWhole) {
    Env s;
    s.file(QStringLiteral("ord2.txt"), {kHeader, QStringLiteral("B800000000010000002"), kHeader});
    s.file(QStringLiteral("ord3.txt"), {QStringLiteral("B800000000010000002")});
    s.file(QStringLiteral("ord4.txt"), {kHeader, QStringLiteral("B8000000000100000x2")});
    s.file(QStringLiteral("ord5.txt"), {QStringLiteral("A31/02/xx0004203")});
    s.t.writeFile(QStringLiteral("c:\\sorvel\\ord6.txt"), QByteArray());
    arc04* w = forms::show<arc04>();
    auto& msgs = s.t.dialogs().messages;
    // Nothing chosen yet.
    click(w, "Command1");
    ASSERT_EQ(msgs.size(), 1);
    // Each refusal gives exactly one Critical message, keeps the file and leaves the import button
    // visible for another try.
    for (const char* name : {"ord2.txt", "ord3.txt", "ord4.txt", "ord5.txt", "ord6.txt"}) {
        msgs.clear();
        choose(w, QString::fromLatin1(name));
        click(w, "Command1");
        ASSERT_EQ(msgs.size(), 1) << name;
        EXPECT_EQ(msgs[0].icon, dialogs::Icon::Critical);
        EXPECT_TRUE(s.exists(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isVisibleTo(w)) << name;
    }
    // Messages are cleared on every pass, so this checks the text for the empty ord6.txt, the last
    // one tried.
    EXPECT_TRUE(msgs[0].text.contains(QStringLiteral("vuoto")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM testa")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), 0);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("arc04")));
}

// A record a CR cut, the header or a line, wherever the CR stands, refuses the file as any unsound line
// does: both pieces are named with their text and no order is written. The same file with honest line ends
// becomes its order.
TEST(OutletOrderFiles, ARecordACrCutsRefusesTheFileAndHonestLineEndsAreRead) {
    // Record 1 is the header and record 2 the first line; every place a stray CR can split them is
    // tried.
    Env s;
    const QList<QByteArray> righe{kHeader.toLatin1(), "B800000000010000003", "C        0020000002"};
    const QString file = QStringLiteral("c:\\sorvel\\ord9.txt");
    for (const int tagliato : {0, 1}) {
        for (const CutRecord& c : cutAtEveryPlace(righe.at(tagliato))) {
            SCOPED_TRACE("record " + std::to_string(tagliato + 1) + ", a CR before character " + std::to_string(c.place + 1));
            QByteArray dati;
            for (int i = 0; i < righe.size(); ++i)
                dati += (i == tagliato ? c.line : righe.at(i)) + "\r\n";
            s.t.writeFile(file, dati);
            // The refused path is run with no Imported to fill; the rejection messages name the
            // cut record by its one-based number.
            const imports::ImportReport r = orders::outlet::importOrder(db(), file, thisYear(), QStringLiteral("01"), nullptr);
            EXPECT_EQ(r.error, QStringLiteral("Il file %1 contiene righe non corrette: nessun ordine è stato scritto").arg(file));
            EXPECT_EQ(r.rejectionMessages(), c.messages(file, tagliato + 1));
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM testa")).toInt(), 0);
            EXPECT_TRUE(s.exists(QStringLiteral("ord9.txt")));
        }
    }
    // Each honest variant of line ends must read as the same two lines for customer 42, with
    // quantities stored as reals.
    for (const HonestFile& f : honestFiles(righe)) {
        SCOPED_TRACE(f.kind);
        s.t.writeFile(file, f.data);
        orders::outlet::Imported got;
        const imports::ImportReport r = orders::outlet::importOrder(db(), file, thisYear(), QStringLiteral("01"), &got);
        ASSERT_FALSE(r.failed()) << r.error.toStdString();
        EXPECT_EQ(r.rejected, 0);
        EXPECT_EQ(got.lines, 2);
        EXPECT_EQ(got.cliente, 42);
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(articoli || ' ' || quantita, ', ') FROM "
                                       "(SELECT articoli, quantita FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns)"),
                        {got.key.anno, got.key.numero})
                      .toString(),
                  QStringLiteral("100 3.0, 200 2.0"));
    }
}

// Only ord1.txt and ORD2.TXT are listed, so case is ignored while ordine.* and listino.txt are
// left out.
TEST(OutletOrderFiles, ListAndDeleteOnlyTheOutletsOrderFiles) {
    Env s;
    s.file(QStringLiteral("ord1.txt"), {kHeader});
    s.file(QStringLiteral("ORD2.TXT"), {kHeader});
    s.file(QStringLiteral("ordine.CSV"), {QStringLiteral("workbook")});
    s.file(QStringLiteral("ordine.txt"), {QStringLiteral("terminal")});
    s.file(QStringLiteral("listino.txt"), {QStringLiteral("x")});
    arc03* w = forms::show<arc03>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("ord1.txt"), QStringLiteral("ORD2.TXT")}));
    // Opening the form sets the shared prefix to the folder plus "ord".
    EXPECT_EQ(M().prefisso_ord, QStringLiteral("c:\\sorvel\\ord"));
    // The transmission points the shared prefix elsewhere: the deletion still follows the list.
    M().prefisso_ord = QStringLiteral("c:\\sorvel\\");
    // Answering No keeps every file; the question also defaults to No.
    s.t.dialogs().answers = {dialogs::Answer::No};
    click(w, "Command1");
    EXPECT_TRUE(s.exists(QStringLiteral("ord1.txt")));
    ASSERT_EQ(s.t.dialogs().messages.size(), 1);
    EXPECT_EQ(s.t.dialogs().messages[0].title, QStringLiteral("Cancellazione Ordine"));
    EXPECT_EQ(s.t.dialogs().messages[0].defaultButton, dialogs::Answer::No);
    // Yes deletes just the listed files, even though the prefix now matches every file in the
    // folder.
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Command1");
    EXPECT_FALSE(s.exists(QStringLiteral("ord1.txt")));
    EXPECT_FALSE(s.exists(QStringLiteral("ORD2.TXT")));
    EXPECT_TRUE(s.exists(QStringLiteral("ordine.CSV")));
    EXPECT_TRUE(s.exists(QStringLiteral("ordine.txt")));
    EXPECT_TRUE(s.exists(QStringLiteral("listino.txt")));
    EXPECT_TRUE(shown(w).isEmpty());
    // Nothing left: the window goes on.
    s.t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Command1");
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("arc03")));
}

// A file of more unsound lines than the message shows is refused whole all the same: the message names
// the first ones and the data folder's list of them all.
TEST(OutletOrderFiles, LinesRefusedPastWhatTheMessageShowsAreListed) {
    Env s;
    QStringList righe{kHeader};
    QStringList attese;
    for (int n = 2; n <= 24; ++n) {
        righe << QStringLiteral("B8000000000100000x2");
        attese << QStringLiteral("c:\\sorvel\\ord4.txt, riga %1, campo quantita: \"000x2\" non è un numero intero").arg(n);
    }
    s.file(QStringLiteral("ord4.txt"), righe);
    arc04* w = forms::show<arc04>();
    choose(w, QStringLiteral("ord4.txt"));
    click(w, "Command1");
    ASSERT_EQ(s.t.dialogs().messages.size(), 1);
    EXPECT_EQ(s.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    // The message shows only the first refusals; the helper checks that the data folder's list
    // holds every expected one.
    expectEveryRefusedRowListed(s.t, s.t.dialogs().lastText(), attese);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM testa")).toInt(), 0);
    EXPECT_TRUE(s.exists(QStringLiteral("ord4.txt")));
}
