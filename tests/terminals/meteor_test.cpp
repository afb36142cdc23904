/*
 * Checks the METEOR terminal's 57-character article record, its conversion from older text lines,
 * and the reading of those text files, which refuses records split by a lone CR. It also covers
 * writing articoli.dat with a progress callback that can stop the write, and the Ord06b and Ord06c
 * forms that fill that file from the database or from a chosen text file. The helpers insert rows
 * into the database opened at M().percorso_dati, so each test calls makeDataFolder before them.
 */
#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/forms/forms.h"
#include "support/cutrecord.h"
#include "support/testenv.h"
#include "terminals/forms/Ord06b.h"
#include "terminals/meteor.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// tipges "M" marks an article the Ord06b export takes. imbart is a QVariant so that a row can
// carry any packaging value.
void articolo(int codart, const QString& desart, const QVariant& imbart, const QString& tipges) {
    QSqlDatabase db = database::open(M().percorso_dati);
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, desart, imbart, tipges) VALUES (?,?,?,?)"),
                               {codart, desart, imbart, tipges}));
}

// codare is a QVariant so that a null article code can be stored.
void ean(const QString& eanare, const QVariant& codare) {
    QSqlDatabase db = database::open(M().percorso_dati);
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?,?)"), {eanare, codare}));
}

}  // namespace

// The record's columns are: the EAN in 0-12, the description in 13-42 (cut here after "1,5 LT"),
// the packaging in 43-45, five zeros in 46-50, and the code in 51-56, zero-filled, so 123 becomes
// "000123".
TEST(MeteorRecord, ColumnsOfTheArticleLine) {
    const QString r = meteor::record(QStringLiteral("8001234567890"), QStringLiteral("ACQUA MINERALE NATURALE 1,5 LT BOTTIGLIA"),
                                     6, 123);
    ASSERT_EQ(r.size(), 57);
    EXPECT_EQ(r.mid(0, 13), QStringLiteral("8001234567890"));
    EXPECT_EQ(r.mid(13, 30), QStringLiteral("ACQUA MINERALE NATURALE 1,5 LT"));
    EXPECT_EQ(r.mid(43, 3), QStringLiteral("006"));
    EXPECT_EQ(r.mid(46, 5), QStringLiteral("00000"));
    EXPECT_EQ(r.mid(51, 6), QStringLiteral("000123"));

    // A short EAN is left-aligned; a long one keeps its first 13 characters; a long code its first six.
    EXPECT_EQ(meteor::record(QStringLiteral("12345678"), QStringLiteral("X"), 1, 1).left(13), QStringLiteral("12345678     "));
    EXPECT_EQ(meteor::record(QStringLiteral("12345678901234"), QStringLiteral("X"), 1, 1).left(13), QStringLiteral("1234567890123"));
    // 12345678 is longer than the six-column field and keeps its first six digits, "123456".
    EXPECT_EQ(meteor::record(QStringLiteral("1"), QStringLiteral("X"), 1, 12345678).right(6), QStringLiteral("123456"));

    struct Caso {
        QVariant imballo;
        const char* colonne;
    };
    // The packaging is clamped to 0..999 and any fraction is dropped: 2.5 gives "002", 1250 gives
    // "999", -4 and a null value give "000".
    const Caso casi[] = {{6, "006"}, {24, "024"}, {120, "120"}, {0, "000"}, {2.5, "002"}, {999, "999"},
                         {1000, "999"}, {1250, "999"}, {-4, "000"}, {QVariant(), "000"}};
    for (const Caso& c : casi)
        EXPECT_EQ(meteor::colonnaImballo(c.imballo), QString::fromLatin1(c.colonne)) << c.imballo.toString().toStdString();
}

TEST(MeteorRecord, OlderTextLineBecomesARecord) {
    // Column 1 ignored, EAN in 2-14 with leading blanks made zeros, description in 18-31.
    const QString riga = QStringLiteral("X   12345678   YYBISCOTTI FROLLIXXXXXX");
    // In the input, columns 2-14 hold "   12345678  ": the three leading blanks become zeros while
    // the trailing ones stay. Columns 18-31 hold "BISCOTTI FROLL". The packaging and code fields
    // come out as 14 zeros.
    const QString r = meteor::recordDaTesto(riga);
    ASSERT_EQ(r.size(), 57);
    EXPECT_EQ(r.left(13), QStringLiteral("00012345678  "));
    EXPECT_EQ(r.mid(13, 30), QStringLiteral("BISCOTTI FROLL").leftJustified(30));
    EXPECT_EQ(r.mid(43), QStringLiteral("00000000000000"));
    EXPECT_EQ(meteor::recordDaTesto(QString()).left(13), QStringLiteral("             "));
}

// Each line of the older article text becomes an article of the terminal as it stands: a record a CR cut,
// wherever the CR stands, would become two, so nothing of the file is taken and the message names both pieces
// with their text. The lines with honest line ends read as before.
TEST(MeteorFile, ARecordACrCutsTakesNothingAndHonestLineEndsReadAsBefore) {
    TestRoot t;
    t.makeDataFolder();
    const QList<QByteArray> righe{"X 8001234567890  YYPANE INTEGRALE", "X 8001234567883  YYLATTE INTERO", "X      1234567  YYBURRO"};
    const QString file = t.real(QStringLiteral("c:\\meteor\\vecchi.txt"));
    for (const CutRecord& c : cutAtEveryPlace(righe.at(1))) {
        SCOPED_TRACE("a CR before character " + std::to_string(c.place + 1));
        t.writeFile(QStringLiteral("c:\\meteor\\vecchi.txt"), righe.at(0) + "\r\n" + c.line + "\r\n" + righe.at(2) + "\r\n");
        QStringList records;
        QString errore;
        EXPECT_FALSE(meteor::leggoTesto(file, records, &errore));
        EXPECT_TRUE(records.isEmpty());
        EXPECT_EQ(errore, QStringLiteral("ATTENZIONE !!!! Il file %1 contiene record spezzati da un ritorno a capo (CR): il file per il "
                                         "terminalino non è stato scritto.\n")
                              .arg(file) +
                              c.messages(file, 2).join(QLatin1Char('\n')));
    }
    // Files with line ends that are not split records must give the same three records as
    // recordDaTesto gives for each line.
    for (const HonestFile& f : honestFiles(righe)) {
        SCOPED_TRACE(f.kind);
        t.writeFile(QStringLiteral("c:\\meteor\\vecchi.txt"), f.data);
        QStringList records;
        QString errore;
        ASSERT_TRUE(meteor::leggoTesto(file, records, &errore)) << errore.toStdString();
        EXPECT_EQ(records, (QStringList{meteor::recordDaTesto(QString::fromLatin1(righe.at(0))), meteor::recordDaTesto(QString::fromLatin1(righe.at(1))),
                                        meteor::recordDaTesto(QString::fromLatin1(righe.at(2)))}));
    }
}

TEST(MeteorFile, ProgressCountsTheRecordsAndAStopKeepsTheOldFile) {
    TestRoot t;
    t.writeFile(QStringLiteral("c:\\meteor\\articoli.dat"), "vecchio\r\n");
    // 1000 identical records, each written as 57 characters plus CRLF, so 59 bytes.
    const QStringList records(1000, meteor::record(QStringLiteral("8001234567890"), QStringLiteral("PANE"), 1, 7));

    qint64 last = 0;
    meteor::Esito e = meteor::scrivo(records, [&](qint64 done, qint64 total, const QString&) {
        EXPECT_EQ(total, 1000);
        last = done;
        // Returning false at done == 500 stops the write. last ending at 500 shows that the
        // callback is not called again after that. The stop leaves the earlier articoli.dat byte
        // for byte.
        return done < 500;
    });
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(last, 500);
    EXPECT_TRUE(e.messaggio.contains(QStringLiteral("interrotta"))) << e.messaggio.toStdString();
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\meteor\\articoli.dat")), QByteArray("vecchio\r\n"));

    e = meteor::scrivo(records, [&](qint64 done, qint64, const QString&) {
        last = done;
        return true;
    });
    ASSERT_TRUE(e.ok) << e.messaggio.toStdString();
    EXPECT_EQ(last, 1000);
    EXPECT_EQ(e.scritti, 1000);
    // 1000 records of 59 bytes each.
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\meteor\\articoli.dat")).size(), 1000 * 59);
}

TEST(Ord06bForm, WritesOneRecordPerEanOfManagedArticlesInEanOrder) {
    TestRoot t;
    t.makeDataFolder();
    // Article 10 is managed ("M") and article 11 is not ("D").
    articolo(10, QStringLiteral("PASTA"), 24, QStringLiteral("M"));
    articolo(11, QStringLiteral("RISO"), 12, QStringLiteral("D"));
    articolo(0, QStringLiteral("SENZA CODICE"), 1, QStringLiteral("M"));
    ean(QStringLiteral("8000000000020"), 10);
    // This EAN is inserted after ...020 yet expected first: the records follow EAN order, not
    // insertion order.
    ean(QStringLiteral("8000000000010"), 10);
    ean(QStringLiteral("8000000000030"), 11);  // not managed
    ean(QStringLiteral("8000000000040"), 99);  // no article
    // A null codare is expected as article 0, so SENZA CODICE gets a record. EAN ...030
    // (unmanaged) and ...040 (no article) get none.
    ean(QStringLiteral("8000000000050"), QVariant());  // stands for article 0
    // bat_aggt is the site's own; here a script that leaves a mark.
    M().bat_aggt = QStringLiteral("C:\\sorvel\\aggt.bat");
    t.writeFile(QStringLiteral("c:\\meteor\\articoli.dat"), "vecchio\r\n");

    Ord06b* w = forms::show<Ord06b>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("lab5"))->isHidden());
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();

    const QByteArray atteso = meteor::record(QStringLiteral("8000000000010"), QStringLiteral("PASTA"), 24, 10).toLatin1() + "\r\n"
                              + meteor::record(QStringLiteral("8000000000020"), QStringLiteral("PASTA"), 24, 10).toLatin1() + "\r\n"
                              + meteor::record(QStringLiteral("8000000000050"), QStringLiteral("SENZA CODICE"), 1, 0).toLatin1() + "\r\n";
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\meteor\\articoli.dat")), atteso);
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("Totaw"))->text(), QStringLiteral("3"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("elabw"))->text(), QStringLiteral("3"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lab5"))->text(), QStringLiteral("Elaborazione terminata"));
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isHidden());
    // The batch is missing here: the file is made and the failed start is said plainly.
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_TRUE(t.dialogs().messages[0].text.contains(QStringLiteral("aggt.bat")));
}

TEST(Ord06bForm, AFileThatCannotBeWrittenIsReported) {
    TestRoot t;
    t.makeDataFolder();
    articolo(10, QStringLiteral("PASTA"), 24, QStringLiteral("M"));
    ean(QStringLiteral("8000000000010"), 10);
    // A plain file where the folder should be: the article file cannot be made.
    t.writeFile(QStringLiteral("c:\\meteor"), "non una cartella");
    Ord06b* w = forms::show<Ord06b>();
    w->Command1_Click();
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(t.dialogs().messages[0].text.contains(QStringLiteral("c:\\meteor\\articoli.dat")));
    // Nothing was started and the button stays for another try.
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isHidden());
}

TEST(Ord06cForm, WritesTheChosenTextFileAndCloses) {
    TestRoot t;
    t.makeDataFolder();
    t.writeFile(QStringLiteral("c:\\meteor\\vecchi.txt"), "X 8001234567890  YYPANE INTEGRALE\r\nX      1234567  YYLATTE\r\n");
    // Queues the answer the file chooser will give.
    t.dialogs().files << t.real(QStringLiteral("c:\\meteor\\vecchi.txt"));
    Ord06c* w = forms::show<Ord06c>();
    ASSERT_NE(w, nullptr);
    w->Command1_Click();
    const QByteArray scritto = t.readFile(QStringLiteral("c:\\meteor\\articoli.dat"));
    // Two CRLF lines split on '\n' give three pieces, the last of them empty.
    const QList<QByteArray> righe = scritto.split('\n');
    ASSERT_EQ(righe.size(), 3);
    EXPECT_EQ(righe[0], meteor::recordDaTesto(QStringLiteral("X 8001234567890  YYPANE INTEGRALE")).toLatin1() + "\r");
    // "      1234567" in columns 2-14 has six leading blanks, which become zeros.
    EXPECT_EQ(righe[1].left(13), QByteArray("0000001234567"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord06c")));
}
