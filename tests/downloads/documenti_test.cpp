#include "downloads/documenti.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "support/cutrecord.h"
#include "support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray fixture(const QString& name) {
    const QString relative = QStringLiteral("documenti/") + name;
    EXPECT_TRUE(fixtureExists(relative));
    QFile f(fixturePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    const struct {
        const char* caso;
        QByteArray documento;
        const char* motivo;
    } casi[] = {
        {"testata sola", "T solo testata\r\n", "non contengono righe di fattura"},
        {"vuoto", "", "non contengono righe di fattura"},
        {"numero vuoto", QByteArray("C00001202612100     12345    000777").leftJustified(139, ' ') + "\r\n", "numero del documento è vuoto"},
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
    }
}

// An invoice record a CR cut, wherever the CR stands, is refused whole: both pieces are named with their
// text, neither is converted (no line of blank quantity or cut amount), the records around it are, and the
// conversion names what it left out. The documents with honest line ends convert as before.
TEST(InvoiceExport, ARecordACrCutsIsRefusedWholeAndHonestLineEndsConvertAsBefore) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    for (const auto& [ean, code] : {std::pair{"8001111111111", 4321}, std::pair{"8002222222222", 123456}})
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"), {QString::fromLatin1(ean), code}));
    QList<QByteArray> righe = fixture(QStringLiteral("ibbe0001.000123")).split('\n');
    righe.removeLast();  // after the last line end
    for (QByteArray& r : righe)
        r.chop(1);  // its CR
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
