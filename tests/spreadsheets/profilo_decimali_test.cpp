// The supplier profile's price decimals shown in for01 in the form the window reads them: the profile
// opened and saved as it came keeps the figure it held.
#include "spreadsheets/forms/for01.h"
#include "spreadsheets/support.h"

#include "platform/forms/forms.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

using ft::figlio;
using ft::righe;

TEST(ProfiloFornitore, DecimalsOpenedAndSavedAsTheyCameStayAsTheyWere) {
    TestRoot t;
    t.makeDataFolder();
    for (const char* dec : {"2", "3.5", "0.25", "-1"}) {
        SCOPED_TRACE(dec);
        ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("DELETE FROM clienti")));
        ASSERT_TRUE(database::exec(ft::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, dec) VALUES (1, 'Bottega', ?)"),
                                   {QByteArray(dec).toDouble()}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        forms::Form* w = forms::show(QStringLiteral("for01"));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(figlio<QLineEdit>(w, QStringLiteral("decw"))->text(), QString::fromLatin1(dec));
        figlio<QPushButton>(w, QStringLiteral("Command4"))->click();
        EXPECT_EQ(righe(QStringLiteral("SELECT dec FROM clienti")), QStringList{QString::number(QByteArray(dec).toDouble())});
        EXPECT_TRUE(t.dialogs().messages.isEmpty()) << t.dialogs().lastText().toStdString();
    }
}
