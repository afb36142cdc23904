/*
 * Checks that a price-list update killed in the middle of its transaction leaves the database
 * exactly as it was. DatabaseIsAsBefore builds a data folder with kArticoli articles and a
 * matching list file, and snapshots the tables. It closes its connections, then starts this same
 * program as a child running only the disabled test, passing the root and a mark-file path through
 * the environment. The child starts the update and, part way through, creates the mark and blocks.
 * The parent then kills it, expects a journal beside the database and, after reopening, the same
 * snapshot.
 */
#include "downloads/listino.h"

#include "app/modulo1.h"
#include "downloads/listino_fixture.h"
#include "platform/database.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Large enough that the update is still running when the child's progress check passes 10000.
constexpr int kArticoli = 3000;

// The child builds no TestRoot, so it sets the drive, folder and database path itself.
void paths() {
    Modulo1& m = M();
    m.unita_disco = QStringLiteral("c:");
    m.cartella_dati = QStringLiteral("\\sorvel\\");
    m.percorso_dati = QStringLiteral("c:\\sorvel\\dati.db");
}

// The update run by a child process of this test program, which the test kills while the update's
// transaction is open and has already pushed changed pages into the database file.
TEST(KilledUpdate, DISABLED_ChildRunsTheUpdate) {
    // Without the mark path the test was run on its own rather than by the parent.
    const QByteArray mark = qgetenv("SORVEL_KILL_MARK");
    if (mark.isEmpty())
        GTEST_SKIP() << "run only by KilledUpdate.DatabaseIsAsBefore";
    paths();
    QSqlDatabase db = database::open(M().percorso_dati);
    ASSERT_TRUE(db.isOpen());
    // A tiny page cache makes the engine write changed pages into the file before the commit.
    ASSERT_TRUE(database::exec(db, QStringLiteral("PRAGMA cache_size = 8")));
    listino::Options o;
    o.file = QStringLiteral("c:\\sorvel\\lisrusel.txt");
    o.codListino = QStringLiteral("01");
    listino::aggiorna(db, o, [&](qint64 done, qint64, const QString&) {
        // Creating the mark tells the parent the transaction is under way; sleeping forever keeps
        // it open until the kill arrives.
        if (done > 10000) {
            QFile f(QString::fromLocal8Bit(mark));
            f.open(QIODevice::WriteOnly);
            f.close();
            for (;;)
                QThread::sleep(1);
        }
        return true;
    });
    // Reached only if the update returned without ever passing the progress threshold.
    FAIL() << "the update ended before it was killed";
}

TEST(KilledUpdate, DatabaseIsAsBefore) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    QStringList lines;
    {
        database::Transaction tx(db);
        for (int code = 1; code <= kArticoli; ++code) {
            ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, desart, przart, fl3art, przoff) VALUES (?, 'VECCHIO', 1, 'Si', 2)"), {code, }));
            ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"), {QString::number(8000000000000LL + code), code}));
            fixture::Articolo a;
            a.codice = QString::number(code + 500).rightJustified(9, QLatin1Char('0'));
            a.ean = QString::number(8100000000000LL + code);
            a.prezzo = QStringLiteral("0020000");
            lines << fixture::riga(a);
        }
        ASSERT_TRUE(tx.commit());
    }
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), fixture::file(lines));
    const QString before = fixture::snapshot(db);
    // Closed so the child can open the database file the parent just filled.
    database::closeAll();

    const QString mark = root.root() + QStringLiteral("/ucciso");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SORVEL_ROOT"), root.root());
    env.insert(QStringLiteral("SORVEL_KILL_MARK"), mark);
    child.setProcessEnvironment(env);
    // The filter picks only the child test, and disabled tests run only with the extra flag.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KilledUpdate.DISABLED_ChildRunsTheUpdate"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    QDeadlineTimer t(60000);
    // Ends when the mark appears, the child exits early, or 60 seconds pass; the assert below
    // prints the child's output if it failed.
    while (!QFile::exists(mark) && child.state() == QProcess::Running && !t.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(mark)) << child.readAll().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    // The killed run left its journal beside the database; opening it again puts everything back.
    EXPECT_TRUE(QFile::exists(root.real(M().percorso_dati) + QStringLiteral("-journal")));

    db = database::open(M().percorso_dati);
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(fixture::snapshot(db), before);
}

}  // namespace
