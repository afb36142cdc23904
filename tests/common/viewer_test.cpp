// A print on a machine whose desktop has no PDF viewer: the user reads where the PDF is and how to stop
// the viewer being asked for; what the desktop's opener wrote goes to the log.
#include "platform/printer.h"
#include "platform/settings.h"
#include "support/testenv.h"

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
// its error output and one on its output, and fails.
class Opener {
public:
    Opener() {
        QFile script(bin_.path() + QStringLiteral("/xdg-open"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$1\" >> '%1'\n"
                                    "i=1\n"
                                    "while [ $i -le 20 ]; do echo \"xdg-open: line $i: no method available for opening\" >&2; "
                                    "i=$((i+1)); done\n"
                                    "echo 'xdg-open: giving up'\n"
                                    "exit 3\n")
                         .arg(ran())
                         .toUtf8());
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

}  // namespace

TEST(PrintViewer, AMissingViewerIsOneSentenceAndTheOpenersOutputGoesToTheLog) {
    TestRoot root;
    Opener opener;
    printer::Printer p;
    p.print(QStringLiteral("prova"));
    logged().clear();
    const QtMessageHandler before = qInstallMessageHandler(keep);
    const printer::EndResult r = p.endDoc();
    qInstallMessageHandler(before);

    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(QFileInfo::exists(r.pdfPath));
    EXPECT_TRUE(QFile::exists(opener.ran()));
    const QString pdf = QFileInfo(r.pdfPath).absoluteFilePath();
    EXPECT_EQ(r.error, QStringLiteral("La stampa è nel file %1, ma il visualizzatore PDF non si è aperto: con apri_pdf=false nella "
                                      "sezione [stampa] di %2 la stampa non verrà più aperta.")
                           .arg(pdf, settings::iniPath()));
    EXPECT_FALSE(r.error.contains(QLatin1Char('\n')));
    EXPECT_FALSE(r.error.contains(QStringLiteral("xdg-open")));
    const QString log = logged().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(pdf)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("line 1: no method available"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("line 20: no method available"))) << log.toStdString();

    // As the sentence says: with apri_pdf=false the print is written and the opener not asked.
    QFile::remove(opener.ran());
    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/apri_pdf"), false));
    p.print(QStringLiteral("prova"));
    const printer::EndResult quiet = p.endDoc();
    EXPECT_TRUE(quiet.ok) << quiet.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(quiet.pdfPath));
    EXPECT_FALSE(QFile::exists(opener.ran()));
}
