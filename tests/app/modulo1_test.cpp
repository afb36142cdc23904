/*
 * Tests the shared state reached through M(), and two helpers that work on it. Reset restores
 * every field. The fixed-width date buffers pad or cut what is assigned. normalizzo_data turns the
 * typed date in data_digitata into data_normale, or shows a message. chiudo_processi ends running
 * programs whose name matches, ignoring case. Each test, and each date case, builds its own
 * TestRoot, so the recorded dialogs of one case never count in the next.
 */
#include "app/modulo1.h"
#include "support/testenv.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kInserire = QStringLiteral("Inserire la data !!!");
const QString kNonCorretta = QStringLiteral("La data inserita non è corretta !!!");

}  // namespace

TEST(Modulo1, OneInstanceAndResetRestoresInitialValues) {
    TestRoot root;
    EXPECT_EQ(&Modulo1::g(), &M());
    M().cod_cliente = 5;
    M().percorso_dati = QStringLiteral("c:\\sorvel\\dati.db");
    M().desc_cliente = QStringLiteral("x");
    M().elenco_documenti[500] = QStringLiteral("doc");
    Modulo1::reset();
    EXPECT_EQ(M().cod_cliente, 0);
    EXPECT_TRUE(M().percorso_dati.isEmpty());
    // After reset, desc_cliente is 35 NULs, not blanks.
    EXPECT_EQ(M().desc_cliente.str(), QString(35, QChar(0)));
    EXPECT_TRUE(M().elenco_documenti[500].isEmpty());
}

TEST(Modulo1, DateBuffersAreFixedWidth) {
    TestRoot root;
    // Before the first assignment they hold NULs, so they never equal the empty text or blanks.
    EXPECT_EQ(M().data_normale.str(), QString(10, QChar(0)));
    EXPECT_FALSE(M().data_digitata == "");
    M().data_digitata = "0102";
    // Shorter text is padded with blanks to the width of 10.
    EXPECT_EQ(M().data_digitata.str(), QStringLiteral("0102      "));
    M().data_digitata = "01/02/2016 ore 10";
    // Longer text is cut to its first 10 characters.
    EXPECT_EQ(M().data_digitata.str(), QStringLiteral("01/02/2016"));
}

struct DateCase {
    const char* typed;
    QString normale;      // expected data_normale; "??" when it must stay as it was
    QString digitataAfter;
    QString message;      // empty when none
};

TEST(Modulo1, NormalizzoData) {
    const QString year = QString::number(QDate::currentDate().year());
    const QString unchanged = QStringLiteral("??");
    const QString blanks(10, QLatin1Char(' '));
    // Eight digits gain slashes, six keep a two-digit year padded with blanks, and four take the
    // current year. A valid result clears data_digitata to blanks. A rejected one leaves
    // data_digitata holding slashes put at fixed places: "01-02-2016" becomes "01" + "/" + "-0" +
    // "/" + "2-20".
    const DateCase cases[] = {
        {"01022016", QStringLiteral("01/02/2016"), blanks, {}},
        {"010216", QStringLiteral("01/02/16  "), blanks, {}},
        {"0102", QStringLiteral("01/02/") + year, blanks, {}},
        {"29022016", QStringLiteral("29/02/2016"), blanks, {}},
        // Already separated: copied as typed, without any check.
        {"01/02/2016", QStringLiteral("01/02/2016"), QStringLiteral("01/02/2016"), {}},
        {"1/2/2016", QStringLiteral("1/2/2016  "), QStringLiteral("1/2/2016  "), {}},
        {"1/xx/zz", QStringLiteral("1/xx/zz   "), QStringLiteral("1/xx/zz   "), {}},
        {"31022016", unchanged, QStringLiteral("31/02/2016"), kNonCorretta},
        {"29022015", unchanged, QStringLiteral("29/02/2015"), kNonCorretta},
        {"01-02-2016", unchanged, QStringLiteral("01/-0/2-20"), kNonCorretta},
        {"", unchanged, QStringLiteral("  /  /") + year, kInserire},
        {"   ", unchanged, QStringLiteral("  /  /") + year, kInserire},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TestRoot root;
        M().data_normale = "??";
        M().data_digitata = c.typed;
        normalizzo_data();
        // Compared trimmed because the six-digit result ends in blanks; the next line checks the
        // width still stays 10.
        EXPECT_EQ(M().data_normale.trimmed(), c.normale.trimmed());
        EXPECT_EQ(M().data_normale.str().size(), 10);
        EXPECT_EQ(M().data_digitata.str(), c.digitataAfter);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(root.dialogs().messages.isEmpty());
        } else {
            ASSERT_EQ(root.dialogs().messages.size(), 1);
            EXPECT_EQ(root.dialogs().messages[0].text, c.message);
            EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Information);
            EXPECT_EQ(root.dialogs().messages[0].buttons, dialogs::Buttons::Ok);
        }
    }
}

TEST(Modulo1, SixDigitResultKeepsItsTrailingBlanks) {
    TestRoot root;
    M().data_digitata = "010216";
    normalizzo_data();
    EXPECT_EQ(M().data_normale.str(), QStringLiteral("01/02/16  "));
}

TEST(Modulo1, ChiudoProcessiEndsProgramsByNameEnding) {
    TestRoot root;
    QTemporaryDir dir;
    // The random tag keeps the program name unique, so only this process can match.
    const QString tag = QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString prog = dir.filePath(QStringLiteral("chiudo_%1.exe").arg(tag));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), prog));
    QProcess p;
    p.start(prog, {QStringLiteral("30")});
    ASSERT_TRUE(p.waitForStarted());

    // An empty name must end nothing, so the wait below times out.
    chiudo_processi(QString());
    EXPECT_FALSE(p.waitForFinished(200));
    // Passing the name in upper case while the file is lower case shows the match ignores case.
    chiudo_processi(QStringLiteral("CHIUDO_%1.EXE").arg(tag.toUpper()));
    EXPECT_TRUE(p.waitForFinished(3000));
    EXPECT_TRUE(root.dialogs().messages.isEmpty());
}
