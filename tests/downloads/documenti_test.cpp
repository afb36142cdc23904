#include "downloads/documenti.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "support/cutrecord.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray fixture(const QString& name) {
    const QString relative = QStringLiteral("documenti/") + name;
    EXPECT_TRUE(fixtureExists(relative));
    QFile f(fixturePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data folder, and the database with the EAN codes of the document's articles, the water's and the
// coffee's.
QSqlDatabase cartellaConEan(TestRoot& root) {
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    for (const auto& [ean, code] : {std::pair{"8001111111111", 4321}, std::pair{"8002222222222", 123456}})
        EXPECT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"), {QString::fromLatin1(ean), code}));
    return db;
}

// The lines of the document file, without their line ends.
QList<QByteArray> righeDelDocumento() {
    QList<QByteArray> righe = fixture(QStringLiteral("ibbe0001.000123")).split('\n');
    righe.removeLast();  // after the last line end
    for (QByteArray& r : righe)
        r.chop(1);  // its CR
    return righe;
}

// A document file of the co-operative (golden input) becomes the export file of the other program
// (golden output): field by field, with the EAN of the article's first codean row.
TEST(InvoiceExport, DocumentsBecomeTheExportLines) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    for (const auto& [ean, code] : {std::pair{"8001111111111", 4321}, std::pair{"8002222222222", 123456}, std::pair{"8009999999999", 123456}})
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"), {QString::fromLatin1(ean), code}));
    root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), fixture(QStringLiteral("ibbe0001.000123")));
    const QString cartella = root.real(QStringLiteral("c:\\sorvel"));
    ASSERT_EQ(documenti::unisci(cartella), QString());
    const documenti::Conversione c = documenti::converti(db, cartella, QStringLiteral("c:"));
    ASSERT_FALSE(c.report.failed()) << c.report.error.toStdString();
    EXPECT_EQ(c.file, QStringLiteral("c:\\programmi\\calve\\F00017.txt"));
    EXPECT_EQ(root.readFile(c.file).toStdString(), fixture(QStringLiteral("F00017.txt")).toStdString());
    EXPECT_EQ(c.righe, 3);
    ASSERT_EQ(c.report.rejections.size(), 1);
    EXPECT_EQ(c.report.rejections.at(0).line, 5);
    EXPECT_EQ(c.report.rejections.at(0).field, QStringLiteral("articolo"));
    EXPECT_TRUE(documenti::scartate(c).contains(QStringLiteral("riga 5, campo articolo"))) << documenti::scartate(c).toStdString();
}

TEST(InvoiceExport, AnEanLookUpThatFailsWritesNothing) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    ASSERT_TRUE(database::exec(db, QStringLiteral("DROP TABLE codean")));
    root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), fixture(QStringLiteral("ibbe0001.000123")));
    const QString cartella = root.real(QStringLiteral("c:\\sorvel"));
    ASSERT_EQ(documenti::unisci(cartella), QString());
    const documenti::Conversione c = documenti::converti(db, cartella, QStringLiteral("c:"));
    EXPECT_TRUE(c.report.failed());
    EXPECT_TRUE(c.report.error.startsWith(QStringLiteral("Lettura dei codici EAN non riuscita"))) << c.report.error.toStdString();
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\programmi\\calve\\F00017.txt"))));
}

// Documents that give no invoice record, or no document number, write no export file: the conversion is
// refused, so the documents stay on the server.
TEST(InvoiceExport, NoInvoiceRecordOrNoDocumentNumberWritesNothing) {
    const QByteArray rotto = "C0004220261210 00017     00A099      CODICE ERRATO                 CT22      001000  000000001"
                             "                                       000001";
    const QByteArray acqua = "C0004220261210 00017     004321      ACQUA MINERALE                PZ4       012600  000000005"
                             "                                       000010";
    const struct {
        const char* caso;
        QByteArray documento;
        const char* motivo;
        QStringList rifiutate = {};  // the records named with the failure
    } casi[] = {
        {"testata sola", "T solo testata\r\n", "non contengono righe di fattura"},
        {"vuoto", "", "non contengono righe di fattura"},
        {"numero vuoto", QByteArray("C00001202612100     12345    000777").leftJustified(139, ' ') + "\r\n", "numero del documento è vuoto",
         {QStringLiteral("totfatture.txt, riga 1, campo importo: campo vuoto")}},
        // Every invoice record refused: none is left to convert, and each is named.
        {"ogni riga di fattura rifiutata", "T solo testata\r\n" + rotto + "\r\n", "Nessuna riga di fattura dei documenti scaricati è stata convertita",
         {QStringLiteral("totfatture.txt, riga 2, campo articolo: \"00A099\" non è un numero intero")}},
        {"l'unica riga di fattura spezzata da un CR", "T solo testata\r\n" + acqua.left(40) + "\r" + acqua.mid(40) + "\r\n",
         "Nessuna riga di fattura dei documenti scaricati è stata convertita",
         {QStringLiteral("totfatture.txt, riga 2: ") + cutPieceReason(acqua.left(40)),
          QStringLiteral("totfatture.txt, riga 3: ") + cutPieceReason(acqua.mid(40))}},
        // A number no export file can be named after.
        {"numero con caratteri non ammessi", QByteArray(acqua).replace(15, 5, "..\\x1") + "\r\n", "contiene caratteri non ammessi"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        TestRoot root;
        root.makeDataFolder();
        QSqlDatabase db = database::open(M().percorso_dati);
        root.writeFile(QStringLiteral("c:\\sorvel\\totfatture.txt"), c.documento);
        const documenti::Conversione conv = documenti::converti(db, root.real(QStringLiteral("c:\\sorvel")), QStringLiteral("c:"));
        EXPECT_TRUE(conv.report.failed());
        EXPECT_TRUE(conv.report.error.contains(QString::fromUtf8(c.motivo))) << conv.report.error.toStdString();
        EXPECT_TRUE(conv.report.error.contains(QStringLiteral("restano sul server"))) << conv.report.error.toStdString();
        EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\programmi\\calve\\F.txt"))));
        EXPECT_TRUE(QDir(root.real(QStringLiteral("c:\\programmi\\calve"))).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(conv.report.rejectionMessages(), c.rifiutate);
    }
}

// An invoice record a CR cut, wherever the CR stands, is refused whole: both pieces are named with their
// text, neither is converted (no line of blank quantity or cut amount), the records around it are, and the
// conversion names what it left out. The documents with honest line ends convert as before.
TEST(InvoiceExport, ARecordACrCutsIsRefusedWholeAndHonestLineEndsConvertAsBefore) {
    TestRoot root;
    QSqlDatabase db = cartellaConEan(root);
    const QList<QByteArray> righe = righeDelDocumento();
    const QList<QByteArray> uscita = fixture(QStringLiteral("F00017.txt")).split('\n');
    const QString cartella = root.real(QStringLiteral("c:\\sorvel"));
    const auto converti = [&](const QByteArray& documento) {
        root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), documento);
        EXPECT_EQ(documenti::unisci(cartella), QString());
        return documenti::converti(db, cartella, QStringLiteral("c:"));
    };
    // The heading, the water, the biscuits, the coffee; the water cut (the first invoice record, whose number
    // names the export file), or the biscuits.
    for (const int tagliato : {1, 2}) {
        for (const CutRecord& c : cutAtEveryPlace(righe.at(tagliato))) {
            SCOPED_TRACE("record " + std::to_string(tagliato + 1) + ", a CR before character " + std::to_string(c.place + 1));
            QByteArray documento;
            for (int i : {0, 1, 2, 5})
                documento += (i == tagliato ? c.line : righe.at(i)) + "\r\n";
            const documenti::Conversione conv = converti(documento);
            ASSERT_FALSE(conv.report.failed()) << conv.report.error.toStdString();
            EXPECT_EQ(conv.report.rejectionMessages(), c.messages(documenti::kTotale, tagliato + 1));
            EXPECT_EQ(conv.righe, 2);
            EXPECT_EQ(conv.file, QStringLiteral("c:\\programmi\\calve\\F00017.txt"));
            EXPECT_EQ(root.readFile(conv.file), uscita.at(tagliato == 1 ? 1 : 0) + '\n' + uscita.at(2) + '\n');
            EXPECT_TRUE(documenti::scartate(conv).startsWith(QStringLiteral("Righe di totfatture.txt non convertite nel file delle fatture (2)")))
                << documenti::scartate(conv).toStdString();
        }
    }
    for (const HonestFile& f : honestFiles(righe)) {
        SCOPED_TRACE(f.kind);
        const documenti::Conversione conv = converti(f.data);
        ASSERT_FALSE(conv.report.failed()) << conv.report.error.toStdString();
        EXPECT_EQ(root.readFile(conv.file).toStdString(), fixture(QStringLiteral("F00017.txt")).toStdString());
        ASSERT_EQ(conv.report.rejections.size(), 1);
        EXPECT_EQ(conv.report.rejections.at(0).line, 5);
        EXPECT_EQ(conv.report.rejections.at(0).field, QStringLiteral("articolo"));
    }
}

// Each document is read by its own line ends, whatever those of the others and whether or not its last
// line has one: documents of every honest kind joined together convert as each does alone, and the joined
// file holds each record on a line of its own, as one file of CR LF lines when the documents are. A record a
// CR cut in one document is refused beside a document of CR line ends, which converts whole.
TEST(InvoiceExport, EachDocumentIsReadByItsOwnLineEnds) {
    TestRoot root;
    QSqlDatabase db = cartellaConEan(root);
    const QList<QByteArray> righe = righeDelDocumento();
    // The heading, the water and the biscuits; the coffee in a document of its own.
    const QList<QByteArray> primo{righe.at(0), righe.at(1), righe.at(2)};
    const QList<QByteArray> secondo{righe.at(5)};
    const QString cartella = root.real(QStringLiteral("c:\\sorvel"));
    const auto converti = [&](const QByteArray& uno, const QByteArray& due) {
        root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), uno);
        root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0002.000123"), due);
        EXPECT_EQ(documenti::unisci(cartella), QString());
        return documenti::converti(db, cartella, QStringLiteral("c:"));
    };
    const QByteArray uscita = fixture(QStringLiteral("F00017.txt"));
    const QList<QByteArray> uscite = uscita.split('\n');
    for (const HonestFile& a : honestFiles(primo)) {
        for (const HonestFile& b : honestFiles(secondo)) {
            SCOPED_TRACE(a.kind + " beside " + b.kind);
            const documenti::Conversione conv = converti(a.data, b.data);
            ASSERT_FALSE(conv.report.failed()) << conv.report.error.toStdString();
            EXPECT_EQ(conv.report.rejectionMessages(), QStringList());
            EXPECT_EQ(conv.righe, 3);
            EXPECT_EQ(root.readFile(conv.file).toStdString(), uscita.toStdString());
            const QByteArray unito = root.readFile(QStringLiteral("c:\\sorvel\\totfatture.txt"));
            if (a.kind == "CR LF" && b.kind == "CR LF") {
                EXPECT_EQ(unito, a.data + b.data);
            }
            QList<QByteArray> linee;
            for (QByteArray l : unito.split('\n')) {
                while (l.endsWith('\r'))
                    l.chop(1);
                if (!l.isEmpty())
                    linee << l;
            }
            EXPECT_EQ(linee, primo + secondo);
        }
    }
    // The biscuits cut by a CR, in a document of CR LF lines or of LF lines (no CR LF in it), beside the coffee
    // in a document of each honest kind: the pieces are named at their lines of the joined file, the water
    // and the coffee convert. Cut in its quantity, the first piece would otherwise read as a whole record.
    for (const auto& [righeDi, fine] : {std::pair{"CR LF", "\r\n"}, std::pair{"LF", "\n"}}) {
        for (const int taglio : {50, 136}) {
            for (const HonestFile& b : honestFiles(secondo)) {
                SCOPED_TRACE(std::string(righeDi) + ", a CR before character " + std::to_string(taglio + 1) +
                             ", beside " + b.kind);
                const QByteArray biscotti = righe.at(2).left(taglio) + '\r' + righe.at(2).mid(taglio);
                const documenti::Conversione conv = converti(righe.at(0) + fine + righe.at(1) + fine + biscotti + fine, b.data);
                ASSERT_FALSE(conv.report.failed()) << conv.report.error.toStdString();
                EXPECT_EQ(conv.report.rejectionMessages(),
                          (QStringList{QStringLiteral("totfatture.txt, riga 3: ") + cutPieceReason(righe.at(2).left(taglio)),
                                       QStringLiteral("totfatture.txt, riga 4: ") + cutPieceReason(righe.at(2).mid(taglio))}));
                EXPECT_EQ(root.readFile(conv.file), uscite.at(0) + '\n' + uscite.at(2) + '\n');
            }
        }
    }
}

// A record with no document number (columns 16-20 blank) is refused and named with its line and text,
// whichever place its document takes among those joined: the other documents' records convert as they do
// alone, into the file named after their number, and none is written with an empty number. A document of
// such records alone converts nothing, and the documents stay on the server.
TEST(InvoiceExport, ARecordWithoutItsDocumentNumberIsRefusedWhereverItsDocumentStands) {
    TestRoot root;
    QSqlDatabase db = cartellaConEan(root);
    const QList<QByteArray> righe = righeDelDocumento();
    const auto senzaNumero = [](QByteArray r) { return r.replace(15, 5, "     "); };
    // The heading, the water, the biscuits and the coffee; the water and the biscuits again without a number.
    const QByteArray numerato = righe.at(0) + "\r\n" + righe.at(1) + "\r\n" + righe.at(2) + "\r\n" + righe.at(5) + "\r\n";
    const QList<QByteArray> anonime{senzaNumero(righe.at(1)), senzaNumero(righe.at(2))};
    const QByteArray anonimo = righe.at(0) + "\r\n" + anonime.at(0) + "\r\n" + anonime.at(1) + "\r\n";
    const QString cartella = root.real(QStringLiteral("c:\\sorvel"));
    const QString esportato = root.real(QStringLiteral("c:\\programmi\\calve\\F00017.txt"));
    const struct {
        const char* caso;
        QList<QByteArray> documenti;
        int primaRifiutata;  // the line of the joined file of the first record without a number
    } casi[] = {
        {"after a document with a number", {numerato, anonimo}, 6},
        {"before a document with a number", {anonimo, numerato}, 2},
        {"alone", {anonimo}, 2},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        drive::remove(QStringLiteral("c:\\sorvel\\ibbe*.*"));
        QFile::remove(esportato);
        for (int i = 0; i < c.documenti.size(); ++i)
            root.writeFile(QStringLiteral("c:\\sorvel\\ibbe000%1.000123").arg(i + 1), c.documenti.at(i));
        ASSERT_EQ(documenti::unisci(cartella), QString());
        const documenti::Conversione conv = documenti::converti(db, cartella, QStringLiteral("c:"));
        QStringList attese;
        for (int i = 0; i < anonime.size(); ++i)
            attese << QStringLiteral("totfatture.txt, riga %1, campo numero: numero del documento vuoto").arg(c.primaRifiutata + i);
        EXPECT_EQ(conv.report.rejectionMessages(), attese);
        for (int i = 0; i < conv.report.rejections.size() && i < anonime.size(); ++i)
            EXPECT_EQ(conv.report.rejections.at(i).text, QString::fromLatin1(anonime.at(i)));
        if (c.documenti.size() == 1) {
            EXPECT_TRUE(conv.report.failed());
            EXPECT_TRUE(conv.report.error.startsWith(QStringLiteral("Il numero del documento è vuoto"))) << conv.report.error.toStdString();
            EXPECT_TRUE(conv.report.error.contains(QStringLiteral("restano sul server"))) << conv.report.error.toStdString();
            EXPECT_TRUE(QDir(root.real(QStringLiteral("c:\\programmi\\calve"))).entryList(QDir::Files).isEmpty());
        } else {
            ASSERT_FALSE(conv.report.failed()) << conv.report.error.toStdString();
            EXPECT_EQ(conv.file, QStringLiteral("c:\\programmi\\calve\\F00017.txt"));
            EXPECT_EQ(conv.righe, 3);
            EXPECT_EQ(root.readFile(conv.file).toStdString(), fixture(QStringLiteral("F00017.txt")).toStdString());
        }
    }
}

TEST(InvoiceExport, TheLineRulesHold) {
    EXPECT_EQ(documenti::code6(123), QStringLiteral("000123"));
    // A record cut short reads blanks past its end: no quantity gives the unit value 0000.
    const QString corto = QStringLiteral("C00001202612100000012345    000777");
    const QString riga = documenti::rigaExport(corto.leftJustified(83, QLatin1Char(' ')).replace(77, 6, QStringLiteral("000500")), QString());
    EXPECT_EQ(riga.split(QLatin1Char(';')).at(7), QStringLiteral("0000"));
    EXPECT_EQ(riga.split(QLatin1Char(';')).at(5), QString(13, QLatin1Char(' ')));
    // A ";" inside the description does not shift the fields after it.
    QString record = corto.leftJustified(139, QLatin1Char(' '));
    record.replace(37, 30, QStringLiteral("BISCOTTI; FROLLINI").leftJustified(30, QLatin1Char(' ')));
    record.replace(77, 6, QStringLiteral("000500"));
    const QStringList campi = documenti::rigaExport(record, QStringLiteral("8001234567890")).split(QLatin1Char(';'));
    ASSERT_EQ(campi.size(), riga.split(QLatin1Char(';')).size());
    EXPECT_EQ(campi.at(6), QStringLiteral("BISCOTTI, FROLLINI").leftJustified(30, QLatin1Char(' ')));
    EXPECT_EQ(campi.at(5), QStringLiteral("8001234567890"));
}

}  // namespace
