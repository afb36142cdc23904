// A print on a machine whose desktop has no PDF viewer: the user reads where the PDF is and how to stop
// the viewer being asked for; what the desktop's opener wrote goes to the log.
#include "platform/printer.h"
#include "platform/processes.h"
#include "platform/settings.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList& logged() {
    static QStringList lines;
    return lines;
}

void keep(QtMsgType, const QMessageLogContext&, const QString& text) { logged() << text; }

// A stand-in for the desktop's opener on the search path: it notes that it ran, writes twenty lines on
// its error output and one on its output, and fails. Given a file to wait for, it gives up only once that
// file is there, as the desktop's own opener takes seconds to find there is no viewer.
class Opener {
public:
    explicit Opener(const QString& waitFor = {}) {
        QFile script(bin_.path() + QStringLiteral("/xdg-open"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        QString body = QStringLiteral("#!/bin/sh\n"
                                      "echo \"$1\" >> '%1'\n")
                           .arg(ran());
        if (!waitFor.isEmpty())
            body += QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(waitFor);
        body += QStringLiteral("i=1\n"
                               "while [ $i -le 20 ]; do echo \"xdg-open: line $i: no method available for opening\" >&2; "
                               "i=$((i+1)); done\n"
                               "echo 'xdg-open: giving up'\n"
                               "exit 3\n");
        script.write(body.toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        path_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toLocal8Bit() + ':' + path_);
        qunsetenv("SORVEL_NO_VIEWER");
    }
    ~Opener() {
        qputenv("PATH", path_);
        qputenv("SORVEL_NO_VIEWER", "1");
    }
    QString ran() const { return bin_.path() + QStringLiteral("/aperti.txt"); }

private:
    QTemporaryDir bin_;
    QByteArray path_;
};

QString sentence(const QString& pdf) {
    return QStringLiteral("La stampa è nel file %1, ma il visualizzatore PDF non si è aperto: con apri_pdf=false nella "
                          "sezione [stampa] di %2 la stampa non verrà più aperta.")
        .arg(pdf, settings::iniPath());
}

}  // namespace

TEST(PrintViewer, AMissingViewerIsOneSentenceAndTheOpenersOutputGoesToTheLog) {
    TestRoot root;
    Opener opener;
    printer::Printer p;
    p.print(QStringLiteral("prova"));
    logged().clear();
    const QtMessageHandler before = qInstallMessageHandler(keep);
    const printer::EndResult r = p.endDoc();
    // The opener's failure comes once it has ended, through the dialogs.
    processes::settleHandOvers(60000);
    qInstallMessageHandler(before);

    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(r.pdfPath));
    EXPECT_TRUE(QFile::exists(opener.ran()));
    const QString pdf = QFileInfo(r.pdfPath).absoluteFilePath();
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_EQ(root.dialogs().messages.first().icon, dialogs::Icon::Critical);
    const QString said = root.dialogs().lastText();
    EXPECT_EQ(said, sentence(pdf));
    EXPECT_FALSE(said.contains(QLatin1Char('\n')));
    EXPECT_FALSE(said.contains(QStringLiteral("xdg-open")));
    const QString log = logged().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(pdf)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("line 1: no method available"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("line 20: no method available"))) << log.toStdString();

    // As the sentence says: with apri_pdf=false the print is written and the opener not asked.
    QFile::remove(opener.ran());
    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/apri_pdf"), false));
    p.print(QStringLiteral("prova"));
    const printer::EndResult quiet = p.endDoc();
    processes::settleHandOvers(60000);
    EXPECT_TRUE(quiet.ok) << quiet.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(quiet.pdfPath));
    EXPECT_FALSE(QFile::exists(opener.ran()));
    EXPECT_EQ(root.dialogs().messages.size(), 1);
}

// The desktop's opener takes seconds to find there is no viewer: the print returns while it is still at
// work, and its failure, whenever it comes, is the one sentence, said once for each print that failed.
TEST(PrintViewer, APrintReturnsWhileTheOpenerWorksAndItsLateFailureIsSaidOnce) {
    TestRoot root;
    const QString go = root.root() + QStringLiteral("/via");
    Opener opener(go);
    printer::Printer p;
    const int before = processes::handOversUnderWay();
    QStringList pdfs;
    for (const char* text : {"prima", "seconda"}) {
        p.print(QString::fromLatin1(text));
        const printer::EndResult r = p.endDoc();
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_TRUE(QFileInfo::exists(r.pdfPath));
        pdfs << QFileInfo(r.pdfPath).absoluteFilePath();
    }
    // Both openers are still waiting: nothing is said while they work.
    EXPECT_EQ(processes::handOversUnderWay(), before + 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(root.dialogs().messages.isEmpty());

    QFile flag(go);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    processes::settleHandOvers(60000);
    QCoreApplication::processEvents();
    QStringList said = root.dialogs().texts();
    said.sort();
    QStringList expected{sentence(pdfs.at(0)), sentence(pdfs.at(1))};
    expected.sort();
    EXPECT_EQ(said, expected);
}
