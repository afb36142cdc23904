// The main window's entries of the spreadsheet imports open their windows.
#include "app/forms/Main.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

// The button and imp_par_lis both open for01, imp_ord_ex opens lis06b and imp_pan opens lis06c.
// Each is found by object name, and its window must be loaded and visible.
TEST(MainSpreadsheets, TheButtonAndTheMenuEntriesOpenTheirWindows) {
    TestRoot t;
    Main* m = forms::show<Main>();
    ASSERT_NE(m, nullptr);
    // Lets queued events run before the load result is checked; on failure, the last dialog text
    // shows why.
    QApplication::processEvents();
    ASSERT_FALSE(m->caricamentoFallito()) << t.dialogs().lastText().toStdString();

    auto* bottone = m->findChild<QPushButton*>(QStringLiteral("Command6"));
    ASSERT_NE(bottone, nullptr);
    EXPECT_EQ(bottone->text(), QStringLiteral("Importa Listino da Excel"));
    bottone->click();
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("for01")));
    // Unloaded so that the imp_par_lis check proves the action itself loads for01.
    forms::unload(QStringLiteral("for01"));

    struct Voce {
        const char* nome;
        const char* finestra;
    };
    for (const Voce& v : {Voce{"imp_par_lis", "for01"}, Voce{"imp_ord_ex", "lis06b"}, Voce{"imp_pan", "lis06c"}}) {
        auto* a = m->findChild<QAction*>(QString::fromLatin1(v.nome));
        ASSERT_NE(a, nullptr) << v.nome;
        a->trigger();
        EXPECT_TRUE(forms::isLoaded(QString::fromLatin1(v.finestra))) << v.nome;
        EXPECT_TRUE(forms::find(QString::fromLatin1(v.finestra))->isVisible()) << v.nome;
    }
    // No dialog may appear at any step.
    EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
}
