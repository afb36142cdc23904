/*
 * Tests database backup: the back01 window that copies the open database to a chosen path, and the
 * back02 file browser that puts a picked path into M().scelta_file. It also tests the backup and
 * database functions behind them. Paths are written in drive-letter form, and TestRoot::real gives
 * the real file they refer to. Helpers find widgets by object name and imitate user clicks on the
 * folder list Dir1 and the file list File1 by emitting those lists' signals. A copy counts as good
 * when a separate read-only connection finds the seeded clienti row in it.
 */
#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/settings.h"
#include "settings/backup.h"
#include "settings/forms/back01.h"
#include "settings/forms/back02.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QLineEdit* box(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name)); }
QListWidget* list(QWidget* w, const char* name) { return w->findChild<QListWidget*>(QString::fromLatin1(name)); }
// If the button is missing, the ASSERT returns from this helper only, and the test continues with
// the failure recorded.
void click(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Rows of clienti in a database file opened on its own connection.
int outletRows(const QString& realPath) {
    // Stays -1 when the file cannot be opened or queried, so a missing or broken copy fails every
    // == 1 check.
    int n = -1;
    {
        // d lives in an inner scope so it is destroyed before removeDatabase runs; Qt reports a
        // connection still in use otherwise.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("backup-check"));
        d.setDatabaseName(realPath);
        // Read-only, so checking a backup can neither alter it nor create an empty database where
        // no copy was written.
        d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (d.open()) {
            QSqlQuery q(d);
            // A copy whose clienti table lacks the row gives 0, which is told apart from -1.
            if (q.exec(QStringLiteral("SELECT count(*) FROM clienti WHERE dsccliente = 'Bottega'")) && q.next())
                n = q.value(0).toInt();
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("backup-check"));
    return n;
}

// Writes the one row that outletRows counts in each copy.
void seedOutlet() {
    ASSERT_TRUE(database::exec(database::open(M().percorso_dati),
                               QStringLiteral("INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'Bottega')")));
}

// Clicks a file of the file list.
void pickFile(QWidget* w, const QString& name) {
    QListWidget* files = list(w, "File1");
    const auto found = files->findItems(name, Qt::MatchExactly);
    // Exactly one match is required, so a name listed twice also fails.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    files->setCurrentItem(found[0]);
    // setCurrentItem does not emit itemClicked, and the form reacts to the click, so the signal is
    // emitted by hand.
    emit files->itemClicked(found[0]);
}

void openFolder(QWidget* w, const QString& name) {
    QListWidget* dirs = list(w, "Dir1");
    for (int i = 0; i < dirs->count(); ++i) {
        // Matched on trimmed text, so spaces around a folder's label in the list do not matter.
        if (dirs->item(i)->text().trimmed() == name) {
            // Activation enters the folder, while a plain click (see the later test) only lists
            // its files.
            emit dirs->itemActivated(dirs->item(i));
            return;
        }
    }
    ADD_FAILURE() << "no folder " << name.toStdString();
}

}  // namespace

TEST(Backup, CopyOfTheOpenDatabaseOpensAsADatabase) {
    TestRoot t;
    t.makeDataFolder();
    seedOutlet();
    // The target folder must exist: a copy into a missing folder is refused.
    QDir().mkpath(t.real(QStringLiteral("c:\\backup")));
    back01* w = forms::show<back01>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Creazione copia di Backup"));
    // Before Command1 the path box is read-only and the file list hidden, so no path can be typed
    // or picked.
    EXPECT_TRUE(box(w, "Text1")->isReadOnly());
    EXPECT_TRUE(list(w, "File1")->isHidden());

    click(w, "Cmdok");
    EXPECT_EQ(t.dialogs().messages.size(), 1);  // no path yet: a message, nothing copied
    click(w, "Command1");
    EXPECT_FALSE(box(w, "Text1")->isReadOnly());
    EXPECT_FALSE(list(w, "File1")->isHidden());
    // Typed with different case from the folder made above; the copy still lands in
    // c:\backup\copia.db.
    box(w, "Text1")->setText(QStringLiteral("C:\\Backup\\copia.db"));
    click(w, "Cmdok");
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Operazione eseguita con successo"));
    EXPECT_EQ(outletRows(t.real(QStringLiteral("c:\\backup\\copia.db"))), 1);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(t.real(QStringLiteral("c:\\backup"))).entryList(QDir::Files | QDir::Hidden), QStringList{"copia.db"});
}

TEST(Backup, AnExistingFileIsReplacedOnlyAfterYes) {
    TestRoot t;
    t.makeDataFolder();
    seedOutlet();
    t.writeFile(QStringLiteral("c:\\backup\\copia.db"), QByteArray("vecchia copia"));
    back01* w = forms::show<back01>();
    click(w, "Command1");
    box(w, "Text1")->setText(QStringLiteral("c:\\backup\\copia.db"));

    // answers queues the replies the test dialogs give, so this No answers the overwrite question.
    t.dialogs().answers = {dialogs::Answer::No};
    click(w, "Cmdok");
    ASSERT_EQ(t.dialogs().messages.size(), 1);
    // The question is Yes/No with No as default, so a bare Enter keeps the old file.
    EXPECT_EQ(t.dialogs().messages[0].buttons, dialogs::Buttons::YesNo);
    EXPECT_EQ(t.dialogs().messages[0].defaultButton, dialogs::Answer::No);
    // After No, the old bytes are untouched.
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\backup\\copia.db")), QByteArray("vecchia copia"));

    t.dialogs().answers = {dialogs::Answer::Yes};
    click(w, "Cmdok");
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Operazione eseguita con successo"));
    EXPECT_EQ(outletRows(t.real(QStringLiteral("c:\\backup\\copia.db"))), 1);
}

TEST(Backup, FailuresAreReportedWithTheReason) {
    TestRoot t;
    t.makeDataFolder();
    // Each path is refused with a message containing the given text. In turn these are a missing
    // folder, the live database itself, a path leaving the drive through .., a path not in
    // drive-letter form, a folder with no file name, and the live database's journal, WAL and
    // shared-memory files, the WAL name written in capitals.
    const struct {
        const char* path;
        const char* contains;
    } cases[] = {
        {"c:\\manca\\copia.db", "non esiste"},
        {"c:\\sorvel\\dati.db", "database in uso"},
        {"c:\\..\\fuori.db", "non valido"},
        {"/tmp/fuori.db", "non valido"},
        {"c:\\sorvel\\", "nome del File"},
        {"c:\\sorvel\\dati.db-journal", "file di lavoro del database in uso"},
        {"C:\\SORVEL\\DATI.DB-WAL", "file di lavoro del database in uso"},
        {"c:\\sorvel\\dati.db-shm", "file di lavoro del database in uso"},
    };
    // The file name alone is 233 characters: 230 x's plus .db.
    const QString lungo = QStringLiteral("c:\\sorvel\\") + QString(230, QLatin1Char('x')) + QStringLiteral(".db");
    for (const auto& c : cases) {
        const backup::Result r = backup::copyDatabase(M().percorso_dati, QString::fromLatin1(c.path));
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.contains))) << c.path << ": " << r.message.toStdString();
    }
    // A name too long for the file system is said in Italian before the engine is asked.
    const backup::Result r = backup::copyDatabase(M().percorso_dati, lungo);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("troppo lungo"))) << r.message.toStdString();
    // The live database is untouched by the refused copy onto itself.
    EXPECT_TRUE(database::tableExists(database::open(M().percorso_dati), QStringLiteral("clienti")));
}

// What the engine says of a failure reaches the user in Italian, the engine's words after it.
TEST(Backup, EngineFailuresAreSaidInItalianWithTheEnginesWords) {
    sqlite3* h = nullptr;
    // An in-memory database serves only to get a valid handle to pass.
    ASSERT_EQ(sqlite3_open_v2(":memory:", &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The code is passed without any failure on the handle, so there are no engine words to add.
    const QString pieno = database::engineReason(h, SQLITE_FULL);
    EXPECT_EQ(pieno, QStringLiteral("il disco è pieno"));
    sqlite3_close(h);
    // A file that cannot be opened: Italian first, then the engine's own words.
    ASSERT_NE(sqlite3_open_v2("/nonexistent-folder/x.db", &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QString aperto = database::engineReason(h, sqlite3_errcode(h));
    // Worked case: the Italian reason, then the engine's message in brackets.
    EXPECT_EQ(aperto, QStringLiteral("impossibile accedere al file (unable to open database file)"));
    sqlite3_close(h);
}

TEST(Backup, WorkCopiesOfFailedBackupsAreRemoved) {
    TestRoot t;
    t.makeDataFolder();
    seedOutlet();
    // A hidden work copy named after copia.db, with a 32-character tag, and its journal below.
    const QString stale = QStringLiteral("c:\\backup\\.copia.db.0123456789abcdef0123456789abcdef.tmp");
    t.writeFile(stale, QByteArray(4096, 'x'));
    t.writeFile(stale + QStringLiteral("-journal"), QByteArray(512, 'x'));
    // A work copy belonging to another target file, which must survive.
    t.writeFile(QStringLiteral("c:\\backup\\.altro.db.0123456789abcdef0123456789abcdef.tmp"), "di un altro file");
    t.writeFile(QStringLiteral("c:\\backup\\copia.db-journal"), QByteArray(512, 'j'));
    const backup::Result r = backup::copyDatabase(M().percorso_dati, QStringLiteral("c:\\backup\\copia.db"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(outletRows(t.real(QStringLiteral("c:\\backup\\copia.db"))), 1);
    const QStringList left = QDir(t.real(QStringLiteral("c:\\backup"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // In name order, only the other file's work copy and the new copy are left; copia.db-journal
    // went too.
    EXPECT_EQ(left, (QStringList{".altro.db.0123456789abcdef0123456789abcdef.tmp", "copia.db"}));
}

TEST(Backup, ADatabaseHeldByAnotherProgramIsReportedBusyAfterABoundedWait) {
    TestRoot t;
    t.makeDataFolder();
    seedOutlet();
    // A one-second limit keeps the wait for the lock short.
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/backup_attesa_secondi"), 1));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(t.real(QStringLiteral("c:\\sorvel\\dati.db"))).constData(), &other), SQLITE_OK);
    // Exclusive locking mode plus a write inside an open exclusive transaction keeps the database
    // locked until the rollback below.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE clienti SET dsccliente = dsccliente;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    const backup::Result r = backup::copyDatabase(M().percorso_dati, QStringLiteral("c:\\backup.db"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("occupato"))) << r.message.toStdString();
    // A busy failure leaves neither the target file nor any hidden work copy beginning .backup.db.
    EXPECT_FALSE(QFileInfo::exists(t.real(QStringLiteral("c:\\backup.db"))));
    EXPECT_TRUE(QDir(t.real(QStringLiteral("c:\\"))).entryList({QStringLiteral(".backup.db*")}, QDir::Files | QDir::Hidden).isEmpty());
    // Releases the lock before the connection is closed.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST(Backup, ListsShowDatabaseFilesAndPickPaths) {
    TestRoot t;
    t.makeDataFolder();
    t.writeFile(QStringLiteral("c:\\dati.db"), QByteArray("x"));
    t.writeFile(QStringLiteral("c:\\note.txt"), QByteArray("x"));
    t.writeFile(QStringLiteral("c:\\backup\\dati.db"), QByteArray("x"));
    back01* w = forms::show<back01>();
    click(w, "Command1");
    // Enters the drive root, where dati.db and note.txt were written.
    openFolder(w, QStringLiteral("C:\\"));
    QStringList names;
    for (int i = 0; i < list(w, "File1")->count(); ++i)
        names << list(w, "File1")->item(i)->text();
    // Only .db files are listed: note.txt is left out.
    EXPECT_EQ(names, QStringList{"dati.db"});
    pickFile(w, QStringLiteral("dati.db"));
    // At the root the path has a single backslash between drive and file.
    EXPECT_EQ(box(w, "Text1")->text(), QStringLiteral("C:\\dati.db"));
    // backup is found by name in the root's folder list and entered.
    openFolder(w, QStringLiteral("backup"));
    pickFile(w, QStringLiteral("dati.db"));
    EXPECT_EQ(box(w, "Text1")->text(), QStringLiteral("C:\\backup\\dati.db"));
}

TEST(Backup, AClickOnAFolderListsItsFilesAndPicksThere) {
    TestRoot t;
    t.makeDataFolder();
    t.writeFile(QStringLiteral("c:\\backup\\lunedi.db"), QByteArray("x"));
    back01* w = forms::show<back01>();
    click(w, "Command1");
    openFolder(w, QStringLiteral("C:\\"));
    QListWidget* dirs = list(w, "Dir1");
    // Found by ending, since the item's label may carry more than the bare name.
    const auto found = dirs->findItems(QStringLiteral("backup"), Qt::MatchEndsWith);
    ASSERT_EQ(found.size(), 1);
    const QString before = list(w, "Dir1")->item(0)->text();
    emit dirs->itemClicked(found[0]);
    // The folder list stays where it is; the file list and the picked path follow the clicked folder.
    EXPECT_EQ(list(w, "Dir1")->item(0)->text(), before);
    ASSERT_EQ(list(w, "File1")->count(), 1);
    pickFile(w, QStringLiteral("lunedi.db"));
    EXPECT_EQ(box(w, "Text1")->text(), QStringLiteral("C:\\backup\\lunedi.db"));
}

TEST(FileBrowser, PathRulesAndResult) {
    TestRoot t;
    t.makeDataFolder();
    t.writeFile(QStringLiteral("c:\\dati.db"), QByteArray("x"));
    t.writeFile(QStringLiteral("c:\\backup\\dati.db"), QByteArray("x"));
    back02* w = forms::show<back02>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sfoglia risorse"));
    // The browser opens on this fixed default path.
    EXPECT_EQ(box(w, "Text1")->text(), QStringLiteral("c:\\Morviant\\prove.txt"));
    // scelta_file is 40 characters wide and starts as 40 blanks.
    EXPECT_EQ(M().scelta_file.str(), QString(40, QLatin1Char(' ')));
    pickFile(w, QStringLiteral("dati.db"));
    EXPECT_EQ(box(w, "Text1")->text(), QStringLiteral("C:\\dati.db"));
    openFolder(w, QStringLiteral("backup"));
    pickFile(w, QStringLiteral("dati.db"));
    EXPECT_EQ(box(w, "Text1")->text(), QStringLiteral("C:\\backup\\dati.db"));
    // Cmdok stores the path padded to 40 characters and unloads back02.
    click(w, "Cmdok");
    EXPECT_EQ(M().scelta_file.str(), QStringLiteral("C:\\backup\\dati.db").leftJustified(40));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("back02")));

    // Pending events run before back02 is shown again, so the closed window's queued work is done
    // first.
    QApplication::processEvents();
    w = forms::show<back02>();
    // This path is 44 characters, so only its first 40 are kept, ending in file without .txt.
    const QString longPath = QStringLiteral("C:\\una\\cartella\\molto\\lunga\\davvero\\file.txt");
    box(w, "Text1")->setText(longPath);
    click(w, "Cmdok");
    EXPECT_EQ(M().scelta_file.str(), longPath.left(40));

    QApplication::processEvents();
    w = forms::show<back02>();
    // Command2 leaves without a choice and blanks scelta_file again.
    click(w, "Command2");
    EXPECT_EQ(M().scelta_file.str(), QString(40, QLatin1Char(' ')));
}

TEST(FileBrowser, PickedPathRule) {
    // A root folder already ends in a backslash, so none is added; other folders get one.
    EXPECT_EQ(backup::pickedPath(QStringLiteral("C:\\"), QStringLiteral("dati.db")), QStringLiteral("C:\\dati.db"));
    EXPECT_EQ(backup::pickedPath(QStringLiteral("C:\\backup"), QStringLiteral("dati.db")), QStringLiteral("C:\\backup\\dati.db"));
    EXPECT_EQ(backup::parentFolder(QStringLiteral("C:\\backup\\vecchi")), QStringLiteral("C:\\backup"));
    // A folder one level down has the drive root as parent, backslash included.
    EXPECT_EQ(backup::parentFolder(QStringLiteral("C:\\backup")), QStringLiteral("C:\\"));
    // The file name is dropped, and the drive letter comes back upper case.
    EXPECT_EQ(backup::folderOf(QStringLiteral("c:\\sorvel\\dati.db")), QStringLiteral("C:\\sorvel"));
}

// The browser's lists leave hidden files and folders out, as the desktop's own lists do: the lock file an
// office suite keeps beside an open workbook is not offered.
TEST(FileBrowser, HiddenFilesAndFoldersAreNotListed) {
    TestRoot t;
    t.makeDataFolder();
    // The lock file and the folder .nascosta are hidden because their names begin with a dot.
    for (const char* n : {"c:\\ordine.xlsx", "c:\\.~lock.ordine.xlsx#", "c:\\.nascosta\\dentro.txt"})
        t.writeFile(QString::fromLatin1(n), QByteArray("x"));
    back02* w = forms::show<back02>();
    QStringList files;
    for (int i = 0; i < list(w, "File1")->count(); ++i)
        files << list(w, "File1")->item(i)->text();
    EXPECT_EQ(files, QStringList{"ordine.xlsx"});
    QListWidget* dirs = list(w, "Dir1");
    for (int i = 0; i < dirs->count(); ++i)
        EXPECT_FALSE(dirs->item(i)->text().trimmed().startsWith(QLatin1Char('.'))) << dirs->item(i)->text().toStdString();
    // The data folder sorvel is still listed, once.
    EXPECT_EQ(dirs->findItems(QStringLiteral("sorvel"), Qt::MatchEndsWith).size(), 1);
}
