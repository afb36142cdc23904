/*
 * TestRoot points SORVEL_ROOT at its own temporary folder for its lifetime, resets program state
 * and installs scripted dialogs. The destructor unloads forms, flushes the deferred deletes,
 * closes the databases, resets again and restores the variable. Logical paths become real ones
 * through drive::realPath under that root.
 */
#include "support/testenv.h"

#include "app/modulo1.h"
#include "db/schema.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/forms/forms.h"
#include "platform/printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

TestRoot::TestRoot() {
    // A null result means the variable was unset, not merely empty, so the destructor can unset it
    // rather than set it to "".
    oldRoot_ = qgetenv("SORVEL_ROOT");
    qputenv("SORVEL_ROOT", dir_.path().toLocal8Bit());
    Modulo1::reset();
    printer::setPrintsFolder(QString());
    dialogs_ = &dialogs::installScripted();
}

TestRoot::~TestRoot() {
    forms::unloadAll();
    // Unloaded forms are deleted from the event loop; let that happen before their connections close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    database::closeAll();
    Modulo1::reset();
    if (oldRoot_.isNull())
        qunsetenv("SORVEL_ROOT");
    else
        qputenv("SORVEL_ROOT", oldRoot_);
}

QString TestRoot::real(const QString& logical) const { return drive::realPath(logical); }

void TestRoot::writeFile(const QString& logical, const QByteArray& data) const {
    const QString path = real(logical);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT ends only this function, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

QByteArray TestRoot::readFile(const QString& logical) const {
    QFile f(real(logical));
    // An unreadable file gives the same empty array as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TestRoot::makeDataFolder() {
    auto& m = M();
    m.unita_disco = QStringLiteral("c:");
    m.cartella_dati = QStringLiteral("\\sorvel\\");
    m.percorso_dati = QStringLiteral("c:\\sorvel\\dati.db");
    m.percorso_dao = m.percorso_dati;
    m.percorso_datinv = QStringLiteral("C:\\sorvel\\datinv.db");
    // The folder must exist before openOrCreate makes the database in it.
    QDir().mkpath(real(QStringLiteral("c:\\sorvel")));
    QString err;
    QSqlDatabase d = db::openOrCreate(m.percorso_dati, &err);
    ASSERT_TRUE(d.isOpen()) << err.toStdString();
}

QString fixturePath(const QString& relative) {
    return QDir::cleanPath(QStringLiteral(SORVEL_SOURCE_DIR) + QStringLiteral("/tests/fixtures/") + relative);
}

QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Returns "" when pdftotext can't run or takes longer than 30 s.
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

::testing::AssertionResult fixtureExists(const QString& relative) {
    if (QFileInfo::exists(fixturePath(relative)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the fixture tests/fixtures/" << relative.toStdString() << " is missing";
}
