/*
 * Tests the delivery site forms: the sed02 list, the sed01 card and the sed03 search window, plus
 * sites::nextCode, against the sedi table of a fresh data folder. Helpers insert rows straight
 * through SQL and read codes or single rows back. The tests drive the forms through child widgets
 * found by object name. They then check the table, the shared M() fields cod_sede, ricarico and
 * desc_cliente, and the messages the dialog recorder captured. Each test, and each loop case,
 * builds its own TestRoot and calls setup first, so every case starts with an empty table.
 */
#include "app/modulo1.h"
#include "platform/database.h"
#include "settings/forms/sed01.h"
#include "settings/forms/sed02.h"
#include "settings/forms/sed03.h"
#include "settings/sites.h"
#include "support/testenv.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Opens the database at M().percorso_dati on every call, so it reaches whatever data folder setup
// last prepared.
QSqlDatabase db() { return database::open(M().percorso_dati); }

// Parameters are bound in placeholder order: owner, code, name, ric. codfat 77 and codpagamento 4
// differ from what the card writes on save (0 and 1), so the tests can tell which fields a save
// rewrote. ric is a QVariant so tests can store 0 or any other markup.
void addSite(int code, const QString& name, const QVariant& ric = 10, int owner = 1) {
    QString err;
    ASSERT_TRUE(database::exec(db(),
                               QStringLiteral("INSERT INTO sedi (codcliente, codsede, dscsede, indirizzo, citta, ric, codfat, "
                                              "codpagamento) VALUES (?, ?, ?, 'Via 1', 'Roma', ?, 77, 4)"),
                               {owner, code, name, ric}, &err))
        << err.toStdString();
}

// Returns the codes of every owner's sites in ascending order, so it also sees rows added for
// other owners.
QList<int> codes() {
    QList<int> out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT codsede FROM sedi ORDER BY codsede"));
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

// Only owner 1's sites are read. The query is moved to the first row, so if the code is missing,
// value() returns invalid values instead of the caller stepping the query itself.
QSqlQuery site(int code) {
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT * FROM sedi WHERE codcliente = 1 AND codsede = ?"), {code});
    q.next();
    return q;
}

// A missing box only records a failure; the pointer, possibly null, is still returned to the
// caller.
QLineEdit* box(QWidget* w, const char* name) {
    auto* b = w->findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

void click(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
    QApplication::processEvents();
}

// The card copies cod_cliente and desc_cliente into its customer boxes, so these values are what
// the new-site checks expect.
void setup(TestRoot& t) {
    t.makeDataFolder();
    M().cod_cliente = 1;
    M().desc_cliente = QStringLiteral("Bottega");
}

// Opens the card for a new site from the list, as the user does.
sed01* newCard() {
    sed02* list = forms::show<sed02>();
    EXPECT_NE(list, nullptr);
    // Pressing insert closes the list and shows the card, which forms::find then returns.
    click(list, "insertButton");
    return forms::find<sed01>();
}

}  // namespace

TEST(DeliverySites, NewSitesAreNumberedAfterTheHighestCode) {
    TestRoot t;
    setup(t);
    // With no sites the first code is 1. nextCode is the highest code of that owner plus one.
    EXPECT_EQ(sites::nextCode(db(), 1), 1);

    sed01* card = newCard();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("sed02")));
    EXPECT_EQ(box(card, "codsedw")->text(), QStringLiteral("1"));
    EXPECT_EQ(box(card, "codcliw")->text(), QStringLiteral("1"));
    EXPECT_EQ(box(card, "desclw")->text(), M().desc_cliente.str());
    box(card, "desedew")->setText(QStringLiteral("Magazzino Nord"));
    // The code box is only shown; the save stores the code nextCode chose, 1, not the typed 99.
    box(card, "codsedw")->setText(QStringLiteral("99"));  // typed codes are not stored
    click(card, "saveButton");
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("sed01")));
    // Saving a new site closes the card and reopens the list.
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("sed02")));
    EXPECT_EQ(codes(), (QList<int>{1}));
    QSqlQuery q = site(1);
    EXPECT_EQ(q.value(QStringLiteral("dscsede")).toString(), QStringLiteral("Magazzino Nord"));
    EXPECT_EQ(q.value(QStringLiteral("ric")).toInt(), 10);
    // The card writes codfat 0 for an empty box and sets codpagamento to 1.
    EXPECT_EQ(q.value(QStringLiteral("codfat")).toInt(), 0);
    EXPECT_EQ(q.value(QStringLiteral("codpagamento")).toInt(), 1);

    addSite(2, QStringLiteral("B"));
    addSite(3, QStringLiteral("C"));
    ASSERT_TRUE(database::exec(db(), QStringLiteral("DELETE FROM sedi WHERE codsede = 2")));
    // After deleting code 2 the codes are 1 and 3, so the next code is 3 + 1 = 4: gaps are not
    // reused.
    EXPECT_EQ(sites::nextCode(db(), 1), 4);
    // Another owner's sites do not count.
    addSite(50, QStringLiteral("Altro"), 10, 2);
    // The owner 2 site with code 50 is ignored, since only owner 1's highest code counts.
    EXPECT_EQ(sites::nextCode(db(), 1), 4);
}

TEST(DeliverySites, CodesAboveSixteenBitsAreHeld) {
    TestRoot t;
    setup(t);
    // 40000 is above 32767, the largest signed 16-bit value, so the card and the save must carry
    // codes as wider integers to reach 40001.
    addSite(40000, QStringLiteral("Grande"));
    sed01* card = newCard();
    EXPECT_EQ(box(card, "codsedw")->text(), QStringLiteral("40001"));
    box(card, "desedew")->setText(QStringLiteral("Oltre"));
    click(card, "saveButton");
    EXPECT_EQ(codes(), (QList<int>{40000, 40001}));
}

TEST(DeliverySites, MarkupAndCustomerCodeDefaults) {
    struct Case {
        const char* ric;
        const char* codfat;
        int storedRic;
        int storedCodfat;
    };
    // An empty markup becomes 10 and an empty customer code becomes 0. "0" stays 0 instead of
    // falling back to 10, "-5" stays negative, and " 42" with a leading space is read as 42.
    for (const Case& c : {Case{"", "", 10, 0}, Case{"0", "123456", 0, 123456}, Case{"-5", " 42", -5, 42}}) {
        TestRoot t;
        setup(t);
        sed01* card = newCard();
        box(card, "desedew")->setText(QStringLiteral("S"));
        box(card, "ricw")->setText(QString::fromLatin1(c.ric));
        box(card, "codclicliw")->setText(QString::fromLatin1(c.codfat));
        click(card, "saveButton");
        EXPECT_TRUE(t.dialogs().messages.isEmpty()) << c.ric << " " << t.dialogs().lastText().toStdString();
        QSqlQuery q = site(1);
        EXPECT_EQ(q.value(QStringLiteral("ric")).toInt(), c.storedRic) << c.ric;
        EXPECT_EQ(q.value(QStringLiteral("codfat")).toInt(), c.storedCodfat) << c.codfat;
    }
}

TEST(DeliverySites, OpeningASiteWithoutMarkupShowsTenAndSavesIt) {
    TestRoot t;
    setup(t);
    // The site is stored with markup 0, and opening it must show 10 and also set M().ricarico to
    // 10, replacing the previous 3.
    addSite(4, QStringLiteral("Vecchia"), 0);
    M().cod_sede = 4;
    M().ricarico = 3;
    sed01* card = forms::show<sed01>();
    EXPECT_EQ(box(card, "ricw")->text(), QStringLiteral("10"));
    EXPECT_EQ(M().ricarico, 10);
    EXPECT_EQ(box(card, "desedew")->text(), QStringLiteral("Vecchia"));
    EXPECT_EQ(box(card, "codclicliw")->text(), QStringLiteral("77"));
    card->findChild<QPlainTextEdit*>(QStringLiteral("Notew"))->setPlainText(QStringLiteral("riga 1\nriga 2"));
    click(card, "saveButton");
    QSqlQuery q = site(4);
    EXPECT_EQ(q.value(QStringLiteral("ric")).toInt(), 10);
    EXPECT_EQ(q.value(QStringLiteral("codpagamento")).toInt(), 1);
    EXPECT_EQ(q.value(QStringLiteral("note")).toString(), QStringLiteral("riga 1\nriga 2"));
    // Saving an opened site updates its row; no new code is added.
    EXPECT_EQ(codes(), (QList<int>{4}));

    // A site with a markup of its own sets it as the current one.
    addSite(5, QStringLiteral("Altra"), 7);
    M().cod_sede = 5;
    forms::show<sed01>();
    // Markup 7 is taken as is, so only 0 falls back to 10.
    EXPECT_EQ(M().ricarico, 7);
}

TEST(DeliverySites, BadNumbersAndMissingNamesAreRefusedWithAMessage) {
    struct Case {
        const char* name;
        const char* ric;
        const char* codfat;
        const char* message;
    };
    // The name is checked first: the all-empty case only reports the missing Sede. The markup must
    // be a whole number that may be negative ("abc" and "1.5" fail). The customer code accepts
    // digits only, so "-4" fails even though the markup accepts "-5".
    const Case cases[] = {
        {"", "", "", "Il campo Sede deve essere inserito !!!"},
        {"S", "abc", "", "Il campo % Lis +/- deve contenere un numero intero (per esempio 10 o -5) !!!"},
        {"S", "1.5", "", "Il campo % Lis +/- deve contenere un numero intero (per esempio 10 o -5) !!!"},
        {"S", "10", "12x", "Il campo Codice Cedi deve contenere solo cifre !!!"},
        {"S", "10", "-4", "Il campo Codice Cedi deve contenere solo cifre !!!"},
    };
    for (const Case& c : cases) {
        TestRoot t;
        setup(t);
        sed01* card = newCard();
        box(card, "desedew")->setText(QString::fromLatin1(c.name));
        box(card, "ricw")->setText(QString::fromLatin1(c.ric));
        box(card, "codclicliw")->setText(QString::fromLatin1(c.codfat));
        click(card, "saveButton");
        ASSERT_EQ(t.dialogs().messages.size(), 1) << c.ric;
        EXPECT_EQ(t.dialogs().messages[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
        // A refused save leaves the card open and writes nothing to the table.
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("sed01")));
        EXPECT_TRUE(codes().isEmpty());
    }
    TestRoot t;
    setup(t);
    sed01* card = newCard();
    // Clearing the customer name, which setup filled, gives its own message once the site name is
    // present.
    box(card, "desclw")->clear();
    box(card, "desedew")->setText(QStringLiteral("S"));
    click(card, "saveButton");
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Il campo Cliente deve essere inserito !!!"));
}

TEST(DeliverySites, EnterOnTheSaveButtonSavesAndKeepsTheCardOpen) {
    TestRoot t;
    setup(t);
    sed01* card = newCard();
    box(card, "desedew")->setText(QStringLiteral("Primo"));
    auto* save = card->findChild<QPushButton*>(QStringLiteral("saveButton"));
    // Return on the save button saves without closing the card, unlike a click.
    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("sed01")));
    box(card, "desedew")->setText(QStringLiteral("Secondo"));
    QTest::keyClick(save, Qt::Key_Return);
    // The second save updates the row stored by the first, so the card keeps one code (1) instead
    // of inserting a second site.
    EXPECT_EQ(codes(), (QList<int>{1}));
    EXPECT_EQ(site(1).value(QStringLiteral("dscsede")).toString(), QStringLiteral("Secondo"));
}

TEST(DeliverySites, ListChoosesAndOpensSites) {
    TestRoot t;
    setup(t);
    addSite(2, QStringLiteral("Bravo"));
    addSite(1, QStringLiteral("Alfa"));
    sed02* list = forms::show<sed02>();
    auto* grid = list->findChild<QTableView*>(QStringLiteral("flex1"));
    ASSERT_NE(grid, nullptr);
    // The rows come back ordered by code even though code 2 was inserted first, which puts Alfa in
    // row 0.
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Città"));
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1)).toString(), QStringLiteral("Alfa"));

    M().cod_sede = 0;
    // With cod_sede 0 no site is chosen, so editing is refused and no card opens.
    click(list, "editButton");
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("ATTENZIONE ! ! ! . Selezionare prima una Sede !!!"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("sed01")));

    const QModelIndex bravo = grid->model()->index(1, 1);
    grid->setCurrentIndex(bravo);
    // A single click only copies the row's code into cod_sede; a double click then opens the card
    // and leaves the list loaded behind it.
    emit grid->clicked(bravo);
    EXPECT_EQ(M().cod_sede, 2);
    emit grid->doubleClicked(bravo);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("sed02")));
    sed01* card = forms::find<sed01>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(box(card, "desedew")->text(), QStringLiteral("Bravo"));

    // The fixed first column chooses its row too.
    emit grid->verticalHeader()->sectionClicked(0);
    EXPECT_EQ(M().cod_sede, 1);
}

TEST(DeliverySites, CardSavesTheSiteItOpenedOnAfterAnotherClickInTheList) {
    TestRoot t;
    setup(t);
    addSite(1, QStringLiteral("Alfa"));
    addSite(2, QStringLiteral("Bravo"));
    sed02* list = forms::show<sed02>();
    auto* grid = list->findChild<QTableView*>(QStringLiteral("flex1"));
    const QModelIndex alfa = grid->model()->index(0, 1);
    const QModelIndex bravo = grid->model()->index(1, 1);
    grid->setCurrentIndex(bravo);
    emit grid->doubleClicked(bravo);
    sed01* card = forms::find<sed01>();
    ASSERT_NE(card, nullptr);
    // The list stays open behind the card: a click there moves cod_sede, not the card.
    grid->setCurrentIndex(alfa);
    emit grid->clicked(alfa);
    ASSERT_EQ(M().cod_sede, 1);
    box(card, "desedew")->setText(QStringLiteral("Bravo Nuova"));
    click(card, "saveButton");
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    EXPECT_EQ(site(1).value(QStringLiteral("dscsede")).toString(), QStringLiteral("Alfa"));
    EXPECT_EQ(site(2).value(QStringLiteral("dscsede")).toString(), QStringLiteral("Bravo Nuova"));
}

TEST(DeliverySites, DeleteAsksYesByDefaultAndRefusesUnknownSites) {
    TestRoot t;
    setup(t);
    addSite(1, QStringLiteral("Alfa"));
    addSite(2, QStringLiteral("Bravo"));
    sed02* list = forms::show<sed02>();
    auto* grid = list->findChild<QTableView*>(QStringLiteral("flex1"));
    M().cod_sede = 2;

    // One answer, No, is queued for the first delete only. The second delete finds the queue empty
    // and takes the question's default, Yes.
    t.dialogs().answers = {dialogs::Answer::No};
    click(list, "deleteButton");
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    const dialogs::Message question = t.dialogs().messages[0];
    EXPECT_EQ(question.text, QStringLiteral("Sei sicuro di voler cancellare questa Sede ..."));
    EXPECT_EQ(question.buttons, dialogs::Buttons::YesNo);
    EXPECT_EQ(question.icon, dialogs::Icon::None);
    EXPECT_EQ(question.defaultButton, dialogs::Answer::Yes);
    EXPECT_EQ(codes(), (QList<int>{1, 2}));

    click(list, "deleteButton");  // default answer: yes
    EXPECT_EQ(codes(), (QList<int>{1}));
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // Only the two questions were recorded, so a confirmed delete shows no further message; the
    // grid reloads to one row.
    EXPECT_EQ(t.dialogs().messages.size(), 2);

    const QString refused = QStringLiteral("Questa Sede non può essere eliminata perchè ha dei movimenti in scadenze ...");
    // Code 0 (no choice) and 9 (not in the table) both get the refusal message with a Critical
    // icon, and nothing is deleted.
    for (int code : {0, 9}) {
        M().cod_sede = code;
        click(list, "deleteButton");
        EXPECT_EQ(t.dialogs().lastText(), refused) << code;
        EXPECT_EQ(t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    }
    EXPECT_EQ(codes(), (QList<int>{1}));
}

TEST(DeliverySiteSearch, CodeAndNameSearchesAndThePick) {
    TestRoot t;
    setup(t);
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'Bottega Verdi')")));
    addSite(5, QStringLiteral("Roma Est"));
    addSite(12, QStringLiteral("Ancona"));
    addSite(20, QStringLiteral("Torino \"Centro\""));
    addSite(30, QStringLiteral("Pescara"));
    // Showing the search window resets cod_sede to 0 before any code is typed. The grid lists
    // sites ordered by name in 5 columns.
    M().cod_sede = 7;
    sed03* w = forms::show<sed03>();
    EXPECT_EQ(M().cod_sede, 0);
    auto* grid = w->findChild<QTableView*>(QStringLiteral("flex2"));
    QAbstractItemModel* model = grid->model();
    const auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r, c)).toString();
        return out;
    };
    EXPECT_EQ(column(1), (QStringList{"Ancona", "Pescara", "Roma Est", "Torino \"Centro\""}));
    EXPECT_EQ(model->columnCount(), 5);

    // Typing a code sets cod_sede to that number and keeps sites with that code or higher: 12
    // leaves 12, 20 and 30. Typing 11 sets cod_sede to 11 even though no site has that code.
    // Clearing the box goes back to 0 and all four sites.
    box(w, "ricsedw")->setText(QStringLiteral("12"));
    EXPECT_EQ(M().cod_sede, 12);
    EXPECT_EQ(column(0), (QStringList{"12", "20", "30"}));
    box(w, "ricsedw")->setText(QStringLiteral("11"));
    EXPECT_EQ(M().cod_sede, 11);
    box(w, "ricsedw")->clear();
    EXPECT_EQ(M().cod_sede, 0);
    EXPECT_EQ(column(0).size(), 4);

    // The name filter applies as the text changes and Return gives the same rows. It matches
    // anywhere in the name, ignoring case: "ro" finds "Roma Est" and the "ro" inside "Centro", and
    // "esc" finds Pescara.
    box(w, "ricdesw")->setText(QStringLiteral("ro"));
    EXPECT_EQ(column(1), (QStringList{"Roma Est", "Torino \"Centro\""}));
    emit box(w, "ricdesw")->returnPressed();
    EXPECT_EQ(column(1), (QStringList{"Roma Est", "Torino \"Centro\""}));
    box(w, "ricdesw")->setText(QStringLiteral("esc"));
    emit box(w, "ricdesw")->returnPressed();
    EXPECT_EQ(column(1), (QStringList{"Pescara"}));
    // Quotes and wildcards typed are searched for as they are.
    box(w, "ricdesw")->setText(QStringLiteral("\"Centro\""));
    emit box(w, "ricdesw")->returnPressed();
    EXPECT_EQ(column(1), (QStringList{"Torino \"Centro\""}));
    // "%" and the quoted SQL text are matched literally, so neither finds any site.
    box(w, "ricdesw")->setText(QStringLiteral("%"));
    emit box(w, "ricdesw")->returnPressed();
    EXPECT_TRUE(column(1).isEmpty());
    box(w, "ricdesw")->setText(QStringLiteral("x' OR 1=1 --"));
    EXPECT_TRUE(column(1).isEmpty());

    // Only Pescara contains "p", so code 30 is row 0.
    box(w, "ricdesw")->setText(QStringLiteral("p"));
    ASSERT_EQ(column(0).first(), QStringLiteral("30"));
    grid->setCurrentIndex(model->index(0, 0));
    // Return on the grid picks that row: cod_sede becomes 30, desc_cliente is read from clienti,
    // and the search window closes.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(M().cod_sede, 30);
    // Only the trimmed name is compared, so padding around the stored customer name does not
    // matter.
    EXPECT_EQ(M().desc_cliente.trimmed(), QStringLiteral("Bottega Verdi"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("sed03")));
}

TEST(DeliverySiteSearch, EscapeAfterTypingACodeKeepsIt) {
    TestRoot t;
    setup(t);
    sed03* w = forms::show<sed03>();
    box(w, "ricsedw")->setText(QStringLiteral("40000"));
    // Escape closes the window but keeps the code typed into the box as cod_sede, 40000 here.
    QTest::keyClick(w->findChild<QTableView*>(QStringLiteral("flex2")), Qt::Key_Escape);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("sed03")));
    EXPECT_EQ(M().cod_sede, 40000);
}
