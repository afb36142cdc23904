// The workbook windows name every row they refused: the message the first ones and how many more, the data
// folder's list all of them.
#include "spreadsheets/support.h"

#include "platform/forms/forms.h"
#include "platform/printer.h"
#include "support/refused.h"

#include <QLineEdit>
#include <QPushButton>
#include <functional>

using ft::figlio;

namespace {

class Scartate : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("SORVEL_NO_VIEWER", "1");
        t.makeDataFolder();
        printer::current().reset();
        M().cod_cliente = 1;
        M().cod_listino = QStringLiteral("01");
        ft::articolo(1001, QStringLiteral("CAFFE MOKA"), 6, 1.255, 22, QStringLiteral("8001234567890"));
        ft::articolo(123456789, QStringLiteral("BISCOTTI"), 12, 1.5, 10, QStringLiteral("8000000000002"));
        ft::ean(QStringLiteral("8001234567890"), 1001);
    }
    void TearDown() override { printer::current().reset(); }
    TestRoot t;
};

}  // namespace

TEST_F(Scartate, EachWorkbookWindowListsEveryRowItRefused) {
    const QVariant v;
    struct Caso {
        const char* finestra;
        const char* file;
        const char* foglio;
        const char* pulsante;
        int rifiutate;
        std::function<QVariantList(int)> buona;     // a row the window takes
        std::function<QVariantList(int)> rifiutata; // a row it refuses, by its row number
        QString colonna;                            // what the message says of a refused row after its number
        QString inizio;                             // how the message begins
    };
    const Caso casi[] = {
        // The order workbook: quantities past any figure.
        {"lis06b", "ordine.xlsx", "foglio1", "Command4", 25, [v](int) { return QVariantList{1001, v, QStringLiteral("CAFFE"), v, v, v, 2}; },
         [v](int) { return QVariantList{1001, v, QStringLiteral("CAFFE"), v, v, v, QStringLiteral("1e9999")}; },
         QStringLiteral("colonna G (quantita): \"1e9999\" è fuori dai limiti del campo"),
         QStringLiteral("Ordine Nr. 1: Importazione terminata con 25 righe scartate")},
        // The wholesaler's list: the same in its column N.
        {"lis06c", "listino.xlsx", "RUSL", "Command4", 23,
         [v](int) { return QVariantList{v, 123456789, QStringLiteral("descrizione"), v, v, v, QStringLiteral("pz"), v, v, v, v, v, v, 3}; },
         [v](int) {
             return QVariantList{v, 123456789, QStringLiteral("descrizione"), v, v, v, QStringLiteral("pz"), v, v, v, v, v, v,
                                 QStringLiteral("1e9999")};
         },
         QStringLiteral("colonna N (quantita): \"1e9999\" è fuori dai limiti del campo"),
         QStringLiteral("Ordine Nr. 2: Importazione terminata con 23 righe scartate")},
        // The supplier's price list, last since it replaces the article master: 80 rows whose price is a
        // word, beside three good ones.
        {"for01", "fornitore.xlsx", "foglio1", "Command2", 80,
         [](int n) {
             return QVariantList{QStringLiteral("'80012345%1").arg(n, 5, 10, QLatin1Char('0')), QStringLiteral("CAFFE"),
                                 QStringLiteral("PZ"), 22, 6, 12550, 1000 + n, QStringLiteral("DROGHERIA")};
         },
         [](int n) {
             return QVariantList{QStringLiteral("'80012345%1").arg(n, 5, 10, QLatin1Char('0')), QStringLiteral("CAFFE"),
                                 QStringLiteral("PZ"), 22, 6, QStringLiteral("dodici"), 1000 + n, QStringLiteral("DROGHERIA")};
         },
         QStringLiteral("colonna F (prezzo): \"dodici\" non è un numero"), QStringLiteral("Importazione terminata con 80 righe scartate")},
    };
    // The supplier profile: EAN A .. group H, prices with two decimals.
    ASSERT_TRUE(database::exec(ft::db(),
                               QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, dec, posiz1, posiz2, posiz3, posiz4, posiz5, "
                                              "posiz6, posiz7, posiz8) VALUES (1, 'Bottega', 2, '0', '1', '2', '3', '4', '5', '6', '7')")));
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.finestra);
        // Good rows first and last; the refused ones between, so that the message cannot end with them.
        QList<QVariantList> righe{c.buona(1), c.buona(2)};
        QStringList attese;
        for (int n = 3; n < 3 + c.rifiutate; ++n) {
            righe << c.rifiutata(n);
            attese << QStringLiteral("C:\\sorvel\\%1, foglio %2, riga %3, ").arg(QLatin1String(c.file), QLatin1String(c.foglio)).arg(n) +
                          c.colonna;
        }
        righe << c.buona(3 + c.rifiutate);
        ft::cartella(t, QStringLiteral("C:\\sorvel\\") + QLatin1String(c.file), QLatin1String(c.foglio), righe);
        t.dialogs().messages.clear();
        forms::Form* w = forms::show(QLatin1String(c.finestra));
        ASSERT_NE(w, nullptr);
        figlio<QLineEdit>(w, QStringLiteral("numfatw"))->setText(QLatin1String(c.file));
        figlio<QPushButton>(w, QLatin1String(c.pulsante))->click();
        ASSERT_FALSE(t.dialogs().messages.isEmpty());
        const QString messaggio = t.dialogs().lastText();
        EXPECT_TRUE(messaggio.startsWith(c.inizio)) << messaggio.toStdString();
        expectEveryRefusedRowListed(t, messaggio, attese);
        forms::unload(QLatin1String(c.finestra));
    }
}
