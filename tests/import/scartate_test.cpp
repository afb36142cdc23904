// The rows an import refused, as a window's message names them: the first ones, how many more, and the
// file of the data folder that lists every row kept when the message cannot show them all.
#include "import/forms/scartate.h"
#include "import/report.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// A report of `rifiutate` refused rows of a workbook, rows 2 on (it keeps the first 500 of them).
imports::ImportReport rifiuti(int rifiutate) {
    imports::ImportReport r;
    r.linesRead = rifiutate + 3;
    r.rowsWritten = 3;
    for (int i = 0; i < rifiutate; ++i)
        r.reject(imports::Rejection{QStringLiteral("listino.xlsx"), i + 2, QStringLiteral("prezzo"),
                                    QStringLiteral("\"x%1\" non è un numero").arg(i + 2), QStringLiteral("8001;CAFFE;x%1").arg(i + 2),
                                    QStringLiteral("foglio1"), 6});
    return r;
}

QString riga(int n) { return QStringLiteral("listino.xlsx, foglio foglio1, riga %1, colonna F (prezzo): \"x%1\" non è un numero").arg(n); }

QStringList righeDa(int prima, int quante) {
    QStringList out;
    for (int n = prima; n < prima + quante; ++n)
        out << riga(n);
    return out;
}

}  // namespace

TEST(RefusedRows, AMessageNamesTheFirstRowsThenHowManyMoreThenWhereTheyAllAre) {
    struct Caso {
        const char* caso;
        int rifiutate;
        int massimo;
        QString elenco;
        QStringList attese;
    };
    const QString dove = QStringLiteral("Tutte in un file");
    const Caso casi[] = {
        {"none", 0, 20, QString(), {}},
        {"none, a file named all the same", 0, 20, dove, {dove}},
        {"all shown", 3, 20, QString(), righeDa(2, 3)},
        {"one more than shown", 3, 2, QString(), righeDa(2, 2) << QStringLiteral("... e un'altra riga scartata")},
        {"more than shown, and where", 25, 20, dove, righeDa(2, 20) << QStringLiteral("... e altre 5 righe scartate") << dove},
        // Those past what the report keeps are counted all the same.
        {"more than kept", 812, 20, QString(), righeDa(2, 20) << QStringLiteral("... e altre 792 righe scartate")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(rifiuti(c.rifiutate).shownRejections(c.massimo, c.elenco), c.attese);
    }
    // The whole report: the outcome and counts first, the warnings after the rows and where they are.
    imports::ImportReport r = rifiuti(22);
    r.warn(QStringLiteral("Il file listino.xlsx non è stato cancellato"));
    EXPECT_EQ(r.text(20, dove).split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Importazione terminata con 22 righe scartate e 1 avviso"),
                           QStringLiteral("Righe lette: 25; righe scritte: 3; righe scartate: 22")}
               << righeDa(2, 20) << QStringLiteral("... e altre 2 righe scartate") << dove
               << QStringLiteral("Il file listino.xlsx non è stato cancellato")));
}

// Each file's rows in the order of their lines (the sources report record rules and the change they make
// apart), every character of them on its own line of the listing.
TEST(RefusedRows, TheListingFollowsEachFilesLinesAndShowsEveryCharacter) {
    imports::ImportReport r;
    r.linesRead = 9;
    r.reject(QStringLiteral("c:\\sorvel\\ordine.txt"), 7, QStringLiteral("quantita"), QStringLiteral("\"0<0x0D>3\" non è un numero"),
             QStringLiteral("8001234567890 0\r3"));
    r.reject(imports::Rejection{QStringLiteral("ordine.xlsx"), 4, QStringLiteral("quantita"), QStringLiteral("\"dodici\" non è un numero"),
                                QString::fromUtf8("123;8001234567890;;;;;dodici\xE2\x82\xAC"), QStringLiteral("foglio1"), 7});
    r.reject(QStringLiteral("c:\\sorvel\\ordine.txt"), 2, QStringLiteral("codice"), QStringLiteral("riga spezzata"),
             QStringLiteral("12") + QChar(0) + QStringLiteral("\t4") + QChar(0x7F) + QChar(0x85) + QChar(0x2028));
    r.reject(QStringLiteral("c:\\sorvel\\ordine.txt"), 5, QString(), QStringLiteral("riga\ndoppia"));
    const QString atteso = QString::fromUtf16(
        u"Righe scartate dall'importazione del 03/04/2026 alle 09:05:07\n"
        u"Importazione terminata con 4 righe scartate\n"
        u"Righe lette: 9; righe scritte: 0; righe scartate: 4\n"
        u"\n"
        u"c:\\sorvel\\ordine.txt, riga 2, campo codice: riga spezzata\n"
        u"    riga letta: 12\u2400\u24094\u2421\uFFFD\uFFFD\n"
        u"\n"
        u"c:\\sorvel\\ordine.txt, riga 5: riga\u240Adoppia\n"
        u"\n"
        u"c:\\sorvel\\ordine.txt, riga 7, campo quantita: \"0<0x0D>3\" non è un numero\n"
        u"    riga letta: 8001234567890 0\u240D3\n"
        u"\n"
        u"ordine.xlsx, foglio foglio1, riga 4, colonna G (quantita): \"dodici\" non è un numero\n"
        u"    riga letta: 123;8001234567890;;;;;dodici\u20AC\n");
    EXPECT_EQ(r.rejectionListing(QDateTime(QDate(2026, 4, 3), QTime(9, 5, 7))), atteso);
}

TEST(RefusedRows, TheListingSaysHowManyRowsTheReportDidNotKeep) {
    const QDateTime quando(QDate(2026, 4, 3), QTime(9, 5, 7));
    const struct {
        int rifiutate;
        QString fine;
    } casi[] = {
        {500, QStringLiteral("    riga letta: 8001;CAFFE;x501")},
        {501, QStringLiteral("Un'altra riga scartata non è elencata: l'importazione ne tiene al più 500.")},
        {812, QStringLiteral("Altre 312 righe scartate non sono elencate: l'importazione ne tiene al più 500.")},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.rifiutate);
        const QStringList righe = rifiuti(c.rifiutate).rejectionListing(quando).split(QLatin1Char('\n'));
        EXPECT_EQ(righe.count(QString()), 500 + (c.rifiutate > 500 ? 1 : 0) + 1);  // one before each row, the end's, the last
        EXPECT_TRUE(righe.contains(riga(501)));
        EXPECT_FALSE(righe.contains(riga(502)));
        EXPECT_EQ(righe.at(righe.size() - 2), c.fine);
    }
}

// The file is written, and named, only when the message cannot show every row; each time it is written
// it holds the rows of that import alone.
TEST(RefusedRows, AMessageTooShortForEveryRowNamesTheFileThatListsThemAll) {
    TestRoot t;
    t.makeDataFolder();
    const QString file = QStringLiteral("c:\\sorvel\\scartate.txt");
    EXPECT_EQ(scartate::percorso(), file);
    struct Caso {
        int rifiutate;
        QString nota;  // "" when the message shows them all
        int elencate;
    };
    const Caso casi[] = {
        {0, QString(), 0},
        {1, QString(), 0},
        {20, QString(), 0},
        {21, QStringLiteral("Tutte le 21 righe scartate sono elencate nel file\nc:\\sorvel\\scartate.txt"), 21},
        {80, QStringLiteral("Tutte le 80 righe scartate sono elencate nel file\nc:\\sorvel\\scartate.txt"), 80},
        {812,
         QStringLiteral("Le prime 500 delle 812 righe scartate sono elencate nel file\nc:\\sorvel\\scartate.txt\nLe altre 312 non "
                        "sono elencate: l'importazione ne tiene al più 500"),
         500},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.rifiutate);
        t.writeFile(file, "righe di un'importazione di prima\r\n");
        const imports::ImportReport r = rifiuti(c.rifiutate);
        const QString testo = scartate::testo(r);
        const QString solo = scartate::righe(r);
        if (c.nota.isEmpty()) {
            EXPECT_EQ(testo, r.text());
            EXPECT_EQ(solo, r.shownRejections().join(QLatin1Char('\n')));
            EXPECT_EQ(t.readFile(file), QByteArray("righe di un'importazione di prima\r\n"));
            continue;
        }
        EXPECT_EQ(testo, r.text(20, c.nota));
        EXPECT_EQ(solo, r.shownRejections(20, c.nota).join(QLatin1Char('\n')));
        const QString scritto = QString::fromUtf8(t.readFile(file));
        EXPECT_FALSE(scritto.contains(QStringLiteral("prima")));
        EXPECT_FALSE(scritto.contains(QLatin1Char('\r')));
        const QStringList righe = scritto.split(QLatin1Char('\n'));
        EXPECT_TRUE(righe.first().startsWith(QStringLiteral("Righe scartate dall'importazione del ")));
        for (int n = 2; n < 2 + c.elencate; ++n)
            EXPECT_EQ(righe.count(riga(n)), 1) << n;
        EXPECT_FALSE(righe.contains(riga(2 + c.elencate)));
        EXPECT_EQ(righe.count(QStringLiteral("    riga letta: 8001;CAFFE;x2")), 1);
    }
}

TEST(RefusedRows, AListThatCannotBeWrittenIsSaid) {
    TestRoot t;
    t.makeDataFolder();
    // A folder where the file goes: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(t.real(QStringLiteral("c:\\sorvel\\scartate.txt"))));
    const QString nota = scartate::elenco(rifiuti(30));
    EXPECT_TRUE(nota.startsWith(QStringLiteral("L'elenco di tutte le righe scartate non è stato scritto: "))) << nota.toStdString();
    EXPECT_TRUE(nota.size() > 60) << nota.toStdString();  // with the reason after it
    EXPECT_TRUE(scartate::testo(rifiuti(30)).endsWith(nota));
}

// A message that names the first refused row itself gets the others after it.
TEST(RefusedRows, AfterAMessageThatNamesTheFirstRowComeTheOthers) {
    TestRoot t;
    t.makeDataFolder();
    EXPECT_EQ(scartate::oltreLaPrima(rifiuti(0)), QString());
    EXPECT_EQ(scartate::oltreLaPrima(rifiuti(1)), QString());
    EXPECT_EQ(scartate::oltreLaPrima(rifiuti(2)), QLatin1Char('\n') + righeDa(2, 2).join(QLatin1Char('\n')));
    EXPECT_EQ(scartate::oltreLaPrima(rifiuti(25)),
              QLatin1Char('\n') + (righeDa(2, 20) << QStringLiteral("... e altre 5 righe scartate")
                                                  << QStringLiteral("Tutte le 25 righe scartate sono elencate nel file\n"
                                                                    "c:\\sorvel\\scartate.txt"))
                                      .join(QLatin1Char('\n')));
}
