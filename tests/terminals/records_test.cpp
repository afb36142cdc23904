#include "import/records.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/profile.h"

#include <gtest/gtest.h>

using terminali::Voce;

namespace {

QList<Voce> leggo(const terminali::RegolaRecord& regola, const QByteArray& dati) {
    imports::RecordReader lettore(regola.layout);
    lettore.setData(dati, QStringLiteral("prova.txt"));
    QList<Voce> voci;
    imports::Record r;
    while (lettore.next(r))
        regola.voci(r, voci);
    return voci;
}

}  // namespace

TEST(FreeTextRule, CodeQuantityAndTextFromTheFirstRunOfEightDigits) {
    struct Caso {
        const char* riga;
        const char* codice;
        double quantita;
        const char* testo;
    };
    const Caso casi[] = {
        // A size inside the description forms no run of eight digits.
        {"BISCOTTI 500G X 12 8001234567890000012", "8001234567890", 12, "BISCOTTI 500G X 12 "},
        {"8001234567890000003", "8001234567890", 3, ""},
        {"8001234567890   2.5", "8001234567890", 2.5, ""},
        {"ACQUA 80012345", "80012345", 0, "ACQUA "},
        {"RISO 8001234567890000000", "8001234567890", 0, "RISO "},
        // No run of eight digits: the last seven characters stand for the code.
        {"SOLO TESTO", "O TESTO", 0, "SOL"},
        {"1234567", "1234567", 0, ""},
        // Code cut short by the end of the line.
        {"X 123456789", "123456789", 0, "X "},
    };
    for (const Caso& c : casi) {
        QList<Voce> v;
        terminali::testoLibero(QString::fromLatin1(c.riga), 7, v);
        ASSERT_EQ(v.size(), 1) << c.riga;
        EXPECT_EQ(v[0].riga, 7);
        EXPECT_EQ(v[0].codice, QString::fromLatin1(c.codice)) << c.riga;
        EXPECT_DOUBLE_EQ(v[0].quantita, c.quantita) << c.riga;
        EXPECT_EQ(v[0].testo, QString::fromLatin1(c.testo)) << c.riga;
    }
    // Too short to hold a code: no record, and no failure.
    for (const char* corta : {"", "ABC", "123456"}) {
        QList<Voce> v;
        terminali::testoLibero(QString::fromLatin1(corta), 1, v);
        EXPECT_TRUE(v.isEmpty()) << corta;
    }
    // Read from a file: a line of ten blanks is a line without digits like any other, an empty one holds nothing.
    const QList<Voce> daFile = leggo(terminali::regolaTestoLibero(), "8001234567890000002\r\n\r\n          \r\n");
    ASSERT_EQ(daFile.size(), 2);
    EXPECT_EQ(daFile[1].riga, 3);
    EXPECT_EQ(daFile[1].codice, QString(7, QLatin1Char(' ')));
    EXPECT_EQ(daFile[1].testo, QStringLiteral("   "));
}

TEST(Pdt6100Rule, RecordsOf22CharactersFromColumn105) {
    const QString testa(104, QLatin1Char('H'));
    const QString r1 = QStringLiteral("8001234567890") + QStringLiteral("0000012") + QStringLiteral("XX");
    const QString r2 = QStringLiteral("8000000000017") + QStringLiteral("0000003") + QStringLiteral("YY");
    struct Caso {
        QString riga;
        int record;
    };
    const Caso casi[] = {{testa, 0}, {testa.left(50), 0}, {testa + r1 + r2, 2}, {testa + r1 + QStringLiteral("1234"), 2}};
    for (const Caso& c : casi)
        EXPECT_EQ(leggo(terminali::regolaPdt6100(), c.riga.toLatin1()).size(), c.record) << c.riga.size();
    const QList<Voce> v = leggo(terminali::regolaPdt6100(), (testa + r1 + QStringLiteral("1234")).toLatin1());
    EXPECT_EQ(v[0].codice, QStringLiteral("8001234567890"));
    EXPECT_DOUBLE_EQ(v[0].quantita, 12);
    // A record cut short by the end of the line has the characters it has and no quantity.
    EXPECT_EQ(v[1].codice, QStringLiteral("1234"));
    EXPECT_DOUBLE_EQ(v[1].quantita, 0);
}

TEST(FixedColumnRules, Pdt3100LayoutsArePickedByTheWindowsOption) {
    // Code in 20-32 for "Tipo Quem", 18-30 for "Tipo Vosk": the same line read two columns apart.
    const QByteArray riga = QByteArray(17, 'x') + "AB" + "0000000000456" + "000012" + "\r\n";
    const QList<Voce> quem = leggo(terminali::pdt3100().regole[0], riga);
    const QList<Voce> vosk = leggo(terminali::pdt3100().regole[1], riga);
    ASSERT_EQ(quem.size(), 1);
    ASSERT_EQ(vosk.size(), 1);
    EXPECT_EQ(vosk[0].codice, QStringLiteral("AB00000000004"));
    EXPECT_EQ(quem[0].codice, QStringLiteral("0000000000456"));
    EXPECT_DOUBLE_EQ(vosk[0].quantita, 560000);
    EXPECT_DOUBLE_EQ(quem[0].quantita, 12);
    EXPECT_EQ(terminali::pdt3100HY().regole.size(), 1);

    // An empty line is a record of blanks in these layouts.
    const QList<Voce> vuote = leggo(terminali::pdt3100HY().regole[0], "\r\n   \r\n");
    ASSERT_EQ(vuote.size(), 2);
    EXPECT_EQ(vuote[0].codice, QString(13, QLatin1Char(' ')));
    EXPECT_DOUBLE_EQ(vuote[0].quantita, 0);
}

TEST(FixedColumnRules, Pdt630AndEacqRecords) {
    const QList<Voce> v630 = leggo(terminali::pdt630().regole[0], "123          ;     12 ZZZZZZZZ\r\n123            7    \r\n");
    // The quantity columns 14-21 of the first line hold ";     12": no number, and no record.
    ASSERT_EQ(v630.size(), 1);
    EXPECT_EQ(v630[0].riga, 2);
    EXPECT_EQ(v630[0].codice, QStringLiteral("123          "));
    EXPECT_DOUBLE_EQ(v630[0].quantita, 7);
    EXPECT_DOUBLE_EQ(leggo(terminali::pdt630().regole[0], "8001234567890   12   \r\n")[0].quantita, 12);

    // EACQ: quantity in 36-40, whatever follows column 40.
    const QByteArray eacq = "1234567      " + QByteArray(22, '.') + "    7" + "99999\r\n";
    const QList<Voce> ve = leggo(terminali::regolaEacq(), eacq);
    ASSERT_EQ(ve.size(), 1);
    EXPECT_EQ(ve[0].codice, QStringLiteral("1234567      "));
    EXPECT_DOUBLE_EQ(ve[0].quantita, 7);
}

TEST(FixedColumnRules, MeteorLayoutsAndTheTelxonRecord) {
    // 57 characters: the same kind of line read under each layout.
    const QByteArray articolo = "8001234567890" + QByteArray(33, '.') + "00012" + "000123" + "\r\n";
    const QList<Voce> a = leggo(terminali::regolaMeteor(terminali::Meteor::Articolo), articolo);
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].codice, QStringLiteral("8001234567890"));
    EXPECT_DOUBLE_EQ(a[0].quantita, 12);
    EXPECT_EQ(a[0].codiceArticolo, 123);
    EXPECT_EQ(a[0].record.size(), 57);

    const QByteArray prima = "000123" "00003" "4321         " "\r\n\r\n";
    const QList<Voce> c = leggo(terminali::regolaMeteor(terminali::Meteor::CodicePrima), prima);
    ASSERT_EQ(c.size(), 2);  // a blank line is a record too
    EXPECT_EQ(c[0].codiceArticolo, 123);
    EXPECT_DOUBLE_EQ(c[0].quantita, 3);
    EXPECT_EQ(c[0].codice, QStringLiteral("4321         "));
    EXPECT_EQ(c[1].codiceArticolo, 0);
    EXPECT_EQ(c[1].codice, QString(13, QLatin1Char(' ')));
    EXPECT_EQ(c[1].record, QString(57, QLatin1Char(' ')));

    const QByteArray conta = "8001234567890" + QByteArray(30, ' ') + "   25" + "999999999" + "\r\n";
    const QList<Voce> n = leggo(terminali::regolaMeteor(terminali::Meteor::Conteggio), conta);
    ASSERT_EQ(n.size(), 1);
    EXPECT_DOUBLE_EQ(n[0].quantita, 25);
    EXPECT_EQ(n[0].codiceArticolo, 0);

    // Telxon: 17 characters, a longer line cut, a shorter one of blanks with quantity 0.
    const QList<Voce> t = leggo(terminali::regolaTelxon(), "0000000000123  12XXXX\r\n8001234567890\r\n");
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].codice, QStringLiteral("0000000000123"));
    EXPECT_DOUBLE_EQ(t[0].quantita, 12);
    EXPECT_EQ(t[0].record, QStringLiteral("0000000000123  12"));
    EXPECT_DOUBLE_EQ(t[1].quantita, 0);
    EXPECT_EQ(t[1].record, QStringLiteral("8001234567890    "));
}

TEST(Progress, BarPositionsOfEachManner) {
    using terminali::Avanzamento;
    EXPECT_EQ(terminali::posizione(Avanzamento::Proporzionale, 5, 10), 600);
    EXPECT_EQ(terminali::posizione(Avanzamento::Proporzionale, 0, 0), 0);  // an empty file divides by nothing
    EXPECT_EQ(terminali::posizione(Avanzamento::Passo, 6, 6), 1002);
    EXPECT_EQ(terminali::posizione(Avanzamento::Passo, 3, 3), 999);
    EXPECT_EQ(terminali::posizione(Avanzamento::Passo, 400, 400), 800);
    EXPECT_EQ(terminali::posizione(Avanzamento::Passo, 2000, 2000), 0);
    EXPECT_EQ(terminali::posizione(Avanzamento::Passo, 601, 601), 1200);  // never past the bar's end
    EXPECT_EQ(terminali::posizione(Avanzamento::Passo, 1, 0), 0);
    EXPECT_EQ(terminali::posizione(Avanzamento::Conteggio, 40000, 0), 1200);
    // Starting again from 0 as soon as the position would pass 1100.
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 3, 3), 999);
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 7, 7), 1001);
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 1100, 1500), 1100);
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 1101, 1500), 0);
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 1500, 1500), 399);
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 550, 601), 1100);
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 551, 601), 0);
    EXPECT_EQ(terminali::posizione(Avanzamento::PassoCiclico, 2000, 2000), 0);
}

namespace {

// A terminal record whose code or quantity is a number no terminal writes gives no record: every model's
// rule rejects it into the reader's report with its line and field.
TEST(TerminalRecordCheck, NumbersPastTheirFieldsAreRejectedByEveryRule) {
    using namespace terminali;
    // PDT 3100 "Tipo Quem": code in 20-32, quantity in 33-38.
    const QByteArray quem = QByteArray(19, ' ');
    struct Case {
        const char* what;
        const RegolaRecord& regola;
        QByteArray riga;
        const char* field;
    } cases[] = {
        {"a PDT 3100 code of 1e9999", pdt3100().regole.at(0), quem + "1e9999       000002", "codice"},
        {"a PDT 3100 quantity of 1e9999", pdt3100().regole.at(0), quem + "8001234567890" + "1e9999", "quantita"},
        {"a PDT 630 in-store code", pdt630().regole.at(0), "21e9999x     00000002", "codice"},
        {"a PDT 630 quantity of 1e9999", pdt630().regole.at(0), "8001234567890" + QByteArray("1e9999  "), "quantita"},
        {"a free-text quantity of 1e9999", pdtxxx().regole.at(0), "PASTA 8001234567890" + QByteArray("1e9999"), "quantita"},
        {"a Cipherlab 8000 quantity", cipherlab8000().regole.at(0), "8001234567890,9e999", "quantita"},
        {"a METEOR article code", meteorDati1().regole.at(0), "9e9999" + QByteArray("00002") + "8001234567890", "articolo"},
        // An article code is a whole number: a NUL or a point in it names no article.
        {"a METEOR article code with a NUL", meteorDati1().regole.at(0), QByteArray("000\0" "77", 6) + "00002" + "8001234567890", "articolo"},
        {"a METEOR article code with a point", meteorDati1().regole.at(1), "8001234567890" + QByteArray(33, ' ') + "00002" + "0777.5",
         "articolo"},
        {"a METEOR quantity with a NUL", meteorDati1().regole.at(0), "000777" + QByteArray("00\0" "02", 5) + "8001234567890", "quantita"},
        {"a velira quantity", velira().regole.at(0), "8001234567890" + QByteArray("9e999"), "quantita"},
        {"a Datalogic WCE quantity", datalogicWce().regole.at(0), "8001234" + QByteArray(13, ' ') + "1e9999", "quantita"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        imports::ImportReport report;
        imports::RecordReader lettore(c.regola.layout, &report);
        lettore.setData("8001234567890" + QByteArray(40, ' ') + "\r\n" + c.riga + "\r\n", QStringLiteral("dati.txt"));
        QList<Voce> voci;
        imports::Record r;
        while (lettore.next(r))
            c.regola.voci(r, voci);
        for (const Voce& v : voci) {
            EXPECT_NE(v.riga, 2);
            EXPECT_TRUE(std::isfinite(v.quantita));
        }
        ASSERT_EQ(report.rejections.size(), 1);
        EXPECT_EQ(report.rejections.at(0).line, 2);
        EXPECT_EQ(report.rejections.at(0).field, QLatin1String(c.field));
    }
    // The code rules never make an article code of such a number.
    EXPECT_EQ(imports::codes::normalise(u"1e9999").articleCode, 0);
    EXPECT_EQ(imports::codes::normalise(u"21e9999x").articleCode, 0);
    EXPECT_EQ(imports::codes::normalise(u"2123e45x").articleCode, 0);
    EXPECT_EQ(imports::codes::normalise(u"21234567").articleCode, 123456);
}

}  // namespace
