// The file lists of the workbook windows leave hidden files out: the lock file an office suite keeps
// beside a workbook while it is open (".~lock.ordine.xlsx#") is neither shown nor taken when its name is
// typed in.
#include "spreadsheets/support.h"

#include "platform/forms/forms.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using ft::figlio;

namespace {

QStringList elenco(QWidget* w) {
    auto* lista = figlio<QListWidget>(w, QStringLiteral("File1"));
    QStringList nomi;
    for (int i = 0; i < lista->count(); ++i)
        nomi << lista->item(i)->text();
    return nomi;
}

}  // namespace

TEST(WorkbookLists, HiddenFilesAreLeftOutOfEveryList) {
    TestRoot t;
    t.makeDataFolder();
    qputenv("SORVEL_NO_VIEWER", "1");
    const QString lucchetto = QStringLiteral(".~lock.ordine.xls#");
    for (const QString& cartella : {QStringLiteral("C:\\sorvel\\"), QStringLiteral("C:\\vosk\\promozioni\\")})
        for (const QString& nome : {QStringLiteral("ordine.xls"), lucchetto, QStringLiteral(".nascosto.xls")})
            t.writeFile(cartella + nome, "x");

    struct Caso {
        const char* finestra;
        const char* mostra;   // the button that shows the list, when the opening does not
        const char* prende;   // the button that takes the name typed in
        QString rifiuto;      // what it says of the lock file's name
    };
    const Caso casi[] = {
        {"for01", nullptr, "Command2", QStringLiteral("Attenzione... Occorre selezionare un file per l'elaborazione")},
        {"lis06b", nullptr, "Command4",
         QStringLiteral("ATTENZIONE !!!! Il file %1 non è tra i file Excel della cartella C:\\sorvel\\ ...").arg(lucchetto)},
        {"lis06b", "Command5", "Command5",
         QStringLiteral("ATTENZIONE !!!! Il file %1 non è tra i file Excel della cartella C:\\vosk\\promozioni\\ ...").arg(lucchetto)},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.finestra) + (c.mostra ? " after " + std::string(c.mostra) : std::string()));
        forms::Form* w = forms::show(QString::fromLatin1(c.finestra));
        ASSERT_NE(w, nullptr);
        if (c.mostra)
            figlio<QPushButton>(w, QString::fromLatin1(c.mostra))->click();
        EXPECT_EQ(elenco(w), QStringList{QStringLiteral("ordine.xls")});
        figlio<QLineEdit>(w, QStringLiteral("numfatw"))->setText(lucchetto);
        figlio<QPushButton>(w, QString::fromLatin1(c.prende))->click();
        EXPECT_EQ(t.dialogs().lastText(), c.rifiuto);
        forms::unload(QString::fromLatin1(c.finestra));
    }
}
