/*
 * Checks the Ord01A article picker. When the other program's database is missing, showing the form
 * raises one warning and leaves the combo empty. Once a table is passed in through carica, the
 * combo lists the articles by description and shows the chosen code in Text1. Command1 hands the
 * code and description over through M() and unloads the form, while Command2 hands over zero and a
 * blank description. A database file without the articles table is reported in the same way.
 */
#include "fixture.h"
#include "orders/forms/Ord01A.h"
#include "platform/forms/forms.h"
#include "support/testenv.h"

#include <QComboBox>

using namespace ordtest;

TEST(ArticlePickerOtherProgram, HandsOverTheChosenCodeAndDescription) {
    TestRoot t;
    t.makeDataFolder();
    // The other program's database is not there: the window says so and lists nothing.
    Ord01A* w = forms::show<Ord01A>();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_TRUE(t.dialogs().lastText().startsWith(QStringLiteral("ATTENZIONE !!!! Articoli non disponibili")));
    auto* combo = w->findChild<QComboBox*>(QStringLiteral("DBCombo1"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 0);

    // carica takes the table directly, with no file involved. The combo comes back ordered by
    // description, so index 0 is code 12 and index 2 is ZUCCHERO.
    mdb::Table articoli;
    articoli.name = QStringLiteral("articoli");
    articoli.columns = {QStringLiteral("codice"), QStringLiteral("descrizione")};
    articoli.rows = {{qlonglong(7), QStringLiteral("ZUCCHERO")},
                     {qlonglong(12), QStringLiteral("ACETO DI VINO ROSSO INVECCHIATO IN BOTTI DI ROVERE")},
                     {qlonglong(3), QStringLiteral("MIELE")}};
    w->carica(articoli);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("ACETO DI VINO ROSSO INVECCHIATO IN BOTTI DI ROVERE"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("ZUCCHERO"));
    // Both the signal and the current index are set, so Text1 shows 12 whichever of the two the
    // form reacts to.
    emit combo->activated(0);
    combo->setCurrentIndex(0);
    EXPECT_EQ(box(w, "Text1")->text(), QStringLiteral("12"));
    click(w, "Command1");
    settle();
    EXPECT_DOUBLE_EQ(M().articolo_ord01a, 12);
    // The description is handed over as its first 35 characters, which cuts the code-12 text after
    // "IN ".
    EXPECT_EQ(M().desc_ord01a.str(), QStringLiteral("ACETO DI VINO ROSSO INVECCHIATO IN "));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord01A")));

    w = forms::show<Ord01A>();
    w->carica(articoli);
    combo = w->findChild<QComboBox*>(QStringLiteral("DBCombo1"));
    emit combo->activated(1);
    click(w, "Command2");
    settle();
    EXPECT_DOUBLE_EQ(M().articolo_ord01a, 0);
    // Command2 hands over code 0 and a description of 35 blanks.
    EXPECT_EQ(M().desc_ord01a.str(), QString(35, QLatin1Char(' ')));
}

TEST(ArticlePickerOtherProgram, ADatabaseWithoutTheTableIsReported) {
    TestRoot t;
    t.makeDataFolder();
    ASSERT_TRUE(fixtureExists(QStringLiteral("nwind.mdb")));
    QFile f(fixturePath(QStringLiteral("nwind.mdb")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file copied here lacks the table, so the form warns exactly as it does with no file at
    // all.
    M().percorso_esterno = QStringLiteral("c:\\programmi\\calve\\dati.mdb");
    t.writeFile(M().percorso_esterno, f.readAll());
    forms::show<Ord01A>();
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_TRUE(t.dialogs().lastText().contains(QStringLiteral("Articoli non disponibili")));
}
