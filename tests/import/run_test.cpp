// Parse, then apply in one transaction: a stop or a failing write leaves the database and the input
// as they were; a commit keeps the change and only then deletes the file.
#include "import/import.h"
#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace imports;

namespace {

// A logical path: root.real maps it to the test folder's real file, which importArticles reads
// and, after a commit, deletes.
const QString kFile = QStringLiteral("c:\\sorvel\\articoli.txt");

QSqlDatabase dataDb() { return database::open(M().percorso_dati); }

// Every row of the tables an import touches, as text: equal dumps mean an unchanged database.
QString dump() {
    QString out;
    for (const QString& table : {QStringLiteral("articolo"), QStringLiteral("codean")}) {
        // Ordering by rowid makes two dumps of the same rows equal text, so any insert, delete or
        // rewrite between a before and an after dump shows as a difference.
        QSqlQuery q = database::select(dataDb(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid"));
        while (q.next()) {
            out += table + QLatin1Char(':');
            for (int i = 0; i < q.record().count(); ++i)
                out += q.value(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

void seed() {
    // Article 7 and its EAN give every test a row that an import must keep or undo; the
    // failing-write case depends on 7 already being in articolo.
    ASSERT_TRUE(database::exec(dataDb(), QStringLiteral("INSERT INTO articolo (codart, desart, przart) VALUES (?, ?, ?)"),
                               {7, QStringLiteral("VECCHIO"), 1.5}));
    ASSERT_TRUE(database::exec(dataDb(), QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"),
                               {QStringLiteral("8000000000007"), 7}));
}

// One checked line, kept in memory so that the whole file is validated before the transaction
// opens.
struct Row {
    qint64 code;
    QString desc;
    Currency price;
    QString ean;
};

// A small import in the pattern every import follows: check the whole file, then empty codean and
// write every row in one transaction, and delete the file once the change is kept.
ImportReport importArticles(const progress::Callback& progress) {
    // Starts are 1-based: code 1–6, description 7–16, price 17–23, EAN 24–36, so minLength 36 is
    // 6+10+7+13. With 4 decimals, "0012500" reads as 1.25.
    static const Layout layout = Layout{
        {.name = "codice", .start = 1, .length = 6, .kind = Kind::Whole},
        {.name = "descrizione", .start = 7, .length = 10},
        {.name = "prezzo", .start = 17, .length = 7, .kind = Kind::Decimal, .decimals = 4},
        {.name = "ean", .start = 24, .length = 13},
    }.minLength(36);
    ImportReport report;
    RecordReader reader(layout, &report);
    // The reader has already put the error in the report; returning before begin() means nothing
    // in the database is touched.
    if (!reader.open(kFile))
        return report;
    QList<Row> rows;
    Record r;
    // nextValid passes over refused lines, recording them in the report, so rows holds only lines
    // whose every field parsed.
    while (reader.nextValid(r))
        rows.append({r.whole("codice").value, r.trimmed("descrizione"), r.decimal("prezzo").value, r.text("ean")});

    ImportRun run(dataDb(), report, progress);
    // Returning without commit leaves the run to undo everything written so far; the stop test
    // checks that the database is unchanged and no transaction is left open.
    if (!run.begin() || !run.exec(QStringLiteral("DELETE FROM codean")))
        return report;
    // The total is the number of valid rows, not lines read: in the complete-import test it is 2,
    // so the one progress call reports 1*100+2 = 102.
    run.setTotal(rows.size());
    ArticleLookup lookup(run.database());
    for (const Row& row : rows) {
        // A skipped row neither counts in rowsWritten nor calls step.
        if (lookup.codeOfEan(row.ean))
            continue;  // the look-up sees the rows written so far
        if (!run.exec(QStringLiteral("INSERT INTO articolo (codart, desart, przart) VALUES (?, ?, ?)"),
                      {row.code, row.desc, row.price.toDouble()}) ||
            !run.exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"), {row.ean, row.code}))
            return report;
        ++report.rowsWritten;
        // step returns false once the callback asks to stop; the return then abandons the
        // uncommitted writes.
        if (!run.step())
            return report;
    }
    // The deletion is only registered here; it happens only if the following commit succeeds.
    run.deleteAfterCommit(kFile);
    run.commit();
    return report;
}

// Each field is padded to its width in the layout, giving 36 characters plus CRLF. leftJustified
// does not cut longer input, so a longer field would shift the ones after it.
QByteArray articleLine(const char* code, const char* desc, const char* price, const char* ean) {
    return QByteArray(code).leftJustified(6, ' ') + QByteArray(desc).leftJustified(10, ' ') +
           QByteArray(price).leftJustified(7, ' ') + QByteArray(ean).leftJustified(13, ' ') + "\r\n";
}

class ImportRunTest : public ::testing::Test {
protected:
    // Every test starts from a fresh data folder holding the seeded article 7.
    void SetUp() override {
        root.makeDataFolder();
        seed();
    }
    TestRoot root;
};

}  // namespace

TEST_F(ImportRunTest, ACompleteImportCommitsAndDeletesTheFile) {
    root.writeFile(kFile, articleLine("000001", "PANE", "0012500", "8001234567890") +
                              articleLine("000002", "LATTE", "12,5000", "8001234567883") +
                              articleLine("000003", "BURRO", "0030000", "8001234567890"));
    QList<qint64> seen;
    // The assertion in the callback proves that progress is reported while the transaction is
    // still open.
    const ImportReport report = importArticles([&](qint64 done, qint64 total, const QString&) {
        EXPECT_TRUE(transactionOpen());
        seen << done * 100 + total;
        return true;
    });
    EXPECT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    EXPECT_EQ(report.linesRead, 3);
    EXPECT_EQ(report.rowsWritten, 1);  // the third line's EAN was written by the first
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(report.rejectionMessages(),
              QStringList{QStringLiteral("c:\\sorvel\\articoli.txt, riga 2, campo prezzo: \"12,5000\" non è un numero")});
    EXPECT_FALSE(report.fullSuccess());
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(seen, (QList<qint64>{102}));
    QStringList rows;
    QSqlQuery q = database::select(dataDb(), QStringLiteral("SELECT codart, desart, przart FROM articolo ORDER BY rowid"));
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
    q = database::select(dataDb(), QStringLiteral("SELECT eanare, codare FROM codean ORDER BY rowid"));
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    // DELETE FROM codean removed the seeded EAN, but article 7 stays in articolo. Only PANE was
    // written, because BURRO repeats PANE's EAN.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("7 VECCHIO 1.5"), QStringLiteral("1 PANE 1.25"),
                                 QStringLiteral("8001234567890 1")}));
    EXPECT_FALSE(QFile::exists(root.real(kFile)));
}

TEST_F(ImportRunTest, AStopOrAFailingWriteLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        QByteArray file;
        bool stopAtSecond;
        const char* error;
    };
    const QByteArray good = articleLine("000001", "PANE", "0012500", "8001234567890") +
                            articleLine("000002", "LATTE", "0020000", "8001234567883") +
                            articleLine("000003", "BURRO", "0030000", "8001234567876");
    const QList<Case> cases = {
        {"the user stops", good, true, ""},
        // Article 7 is already in articolo: its unique index refuses the second row.
        {"a write fails", articleLine("000001", "PANE", "0012500", "8001234567890") +
                              articleLine("000007", "DOPPIO", "0020000", "8001234567883"),
         false, "UNIQUE"},
    };
    for (const Case& c : cases) {
        root.writeFile(kFile, c.file);
        const QString before = dump();
        int calls = 0;
        const ImportReport report = importArticles([&](qint64, qint64, const QString&) {
            // The callback answers false on its second call, so the stop comes after rows have
            // already been written inside the transaction.
            return !(c.stopAtSecond && ++calls == 2);
        });
        EXPECT_TRUE(report.failed()) << c.name;
        EXPECT_EQ(report.cancelled, c.stopAtSecond) << c.name;
        EXPECT_EQ(report.status().startsWith(c.stopAtSecond ? QStringLiteral("Importazione interrotta")
                                                              : QStringLiteral("Importazione non riuscita")),
                  true)
            << c.name << " " << report.status().toStdString();
        EXPECT_TRUE(report.error.contains(QLatin1String(c.error))) << c.name << report.error.toStdString();
        EXPECT_EQ(dump(), before) << c.name;
        // Because the change was not kept, the input file stays byte for byte as written.
        EXPECT_EQ(root.readFile(kFile), c.file) << c.name;
        EXPECT_FALSE(transactionOpen()) << c.name;
    }
}

TEST_F(ImportRunTest, AMissingFileChangesNothing) {
    const QString before = dump();
    // An empty callback is allowed; the file was never written in this test, so open fails before
    // any transaction.
    const ImportReport report = importArticles({});
    EXPECT_EQ(report.error, QStringLiteral("Il file c:\\sorvel\\articoli.txt non esiste"));
    EXPECT_EQ(dump(), before);
}

TEST_F(ImportRunTest, AFileThatCannotBeDeletedIsReportedAfterTheCommit) {
    // A folder where a file is expected cannot be removed as a file, whoever runs the test.
    QDir().mkpath(root.real(QStringLiteral("c:\\sorvel\\ordine.txt")));
    root.writeFile(QStringLiteral("c:\\sorvel\\eacq1.dat"), "x");
    root.writeFile(QStringLiteral("c:\\sorvel\\EACQ2.DAT"), "x");
    ImportReport report;
    {
        ImportRun run(dataDb(), report);
        ASSERT_TRUE(run.begin());
        ASSERT_TRUE(run.exec(QStringLiteral("DELETE FROM codean")));
        // The pattern removes both eacq1.dat and EACQ2.DAT. gone.txt does not exist and adds no
        // warning, so only ordine.txt produces one.
        run.deleteAfterCommit(QStringLiteral("c:\\sorvel\\eacq*.*"));
        run.deleteAfterCommit(QStringLiteral("c:\\sorvel\\gone.txt"));
        run.deleteAfterCommit(QStringLiteral("c:\\sorvel\\ordine.txt"));
        EXPECT_TRUE(run.commit());
    }
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\eacq1.dat"))));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\EACQ2.DAT"))));
    ASSERT_EQ(report.warnings.size(), 1);
    EXPECT_TRUE(report.warnings.at(0).startsWith(QStringLiteral("Impossibile cancellare il file c:\\sorvel\\ordine.txt")))
        << report.warnings.at(0).toStdString();
    EXPECT_EQ(report.status(), QStringLiteral("Importazione terminata con 1 avviso"));
    EXPECT_FALSE(report.fullSuccess());
    QSqlQuery q = database::select(dataDb(), QStringLiteral("SELECT COUNT(*) FROM codean"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST(Ticker, ReportsEachThousandthOnceAndStops) {
    QList<qint64> seen;
    progress::Ticker t([&](qint64 done, qint64, const QString&) {
        seen << done;
        return done <= 3000;
    },
                     4000);
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(t.step());
    // The first step reports, then every fourth step does: 1 + 3000/4 = 751.
    EXPECT_EQ(seen.size(), 751);  // at the first step, then every 4: a thousandth of 4000
    // The report at done 3004 gets false from the callback (3004 > 3000), which stops the ticker;
    // every later step and status call then returns false.
    for (int i = 0; i < 4; ++i)
        t.step();
    EXPECT_TRUE(t.stopped());
    EXPECT_FALSE(t.step());
    EXPECT_FALSE(t.status(QStringLiteral("x")));

    progress::Ticker none;  // without a callback nothing stops
    EXPECT_TRUE(none.step(10));
    EXPECT_TRUE(none.status(QStringLiteral("x")));
}

TEST_F(ImportRunTest, ARunInsideAnotherKeepsItsFilesUntilTheOuterCommit) {
    const QString file = QStringLiteral("c:\\sorvel\\promorusel.txt");
    for (const bool outerCommits : {false, true}) {
        root.writeFile(file, "x");
        const QString before = dump();
        ImportReport outerReport;
        ImportRun outer(dataDb(), outerReport);
        ASSERT_TRUE(outer.begin());
        // The outer run empties articolo and the inner run empties codean, so an outer commit
        // leaves both tables empty and dump() returns an empty string.
        ASSERT_TRUE(outer.exec(QStringLiteral("DELETE FROM articolo")));
        {
            ImportReport innerReport;
            ImportRun inner(dataDb(), innerReport);
            ASSERT_TRUE(inner.begin());
            ASSERT_TRUE(inner.exec(QStringLiteral("DELETE FROM codean")));
            inner.deleteAfterCommit(file);
            ASSERT_TRUE(inner.commit());
            // The inner commit does not end the transaction the outer run opened.
            EXPECT_TRUE(transactionOpen());
        }
        // The inner run's file waits for the outer commit. An outer rollback keeps the file and
        // also undoes the inner DELETE.
        EXPECT_TRUE(QFile::exists(root.real(file))) << outerCommits;
        if (outerCommits) {
            ASSERT_TRUE(outer.commit());
            EXPECT_FALSE(QFile::exists(root.real(file)));
            EXPECT_EQ(dump(), QString());
        } else {
            outer.rollback();
            EXPECT_EQ(dump(), before);
        }
        EXPECT_FALSE(transactionOpen());
    }
}
