#pragma once
// Isolation for tests: each TestRoot is a fresh temporary SORVEL_ROOT with the program-wide variables
// reset, scripted dialogs installed and the forms registry emptied when it ends.
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    // The temporary root (real path).
    QString root() const { return dir_.path(); }
    // Real path of a logical path under this root.
    QString real(const QString& logical) const;
    // Writes a file (creating folders); data as given.
    void writeFile(const QString& logical, const QByteArray& data) const;
    QByteArray readFile(const QString& logical) const;
    dialogs::ScriptedDialogs& dialogs() { return *dialogs_; }
    // Sets the path variables as Main's load does for the default folder ("c:", "\sorvel\", ...) and
    // creates c:\sorvel\dati.db with the full schema. Returns the database.
    void makeDataFolder();

private:
    QTemporaryDir dir_;
    QByteArray oldRoot_;
    dialogs::ScriptedDialogs* dialogs_;
};

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);
// Success when the fixture is there; otherwise a failure that names it:
// ASSERT_TRUE(fixtureExists("nwind.mdb")).
::testing::AssertionResult fixtureExists(const QString& relative);

// The text pdftotext reads from a PDF file (real path), laid out as printed; "" when it cannot be read.
QString pdfText(const QString& path);

// Readable test failures for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n";
    for (const QString& s : l)
        *os << "  \"" << s.toStdString() << "\"\n";
    *os << "}";
}
