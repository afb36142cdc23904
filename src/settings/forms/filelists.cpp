/*
 * Keeps the drive, folder and file lists in step over logical paths. Picking a drive opens its
 * root, activating a folder opens it, and opening a folder rebuilds the folder list and refills
 * the file list. dirPath_ and filePath_ record what each list shows. They differ only when clicks
 * in the folder list are set to show files. A clicked file is reported through picked, joined to
 * the file list's folder.
 */
#include "settings/forms/filelists.h"

#include "settings/backup.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

namespace {
// Folder rows show an indented name, so the full logical path each row stands for is kept under
// this role.
constexpr int kPathRole = Qt::UserRole + 1;
}

FileLists::FileLists(QWidget* owner, const QString& pattern) : QObject(owner), pattern_(pattern) {
    Drive1 = new QComboBox(owner);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->addItems(backup::drives());
    Dir1 = new QListWidget(owner);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    File1 = new QListWidget(owner);
    File1->setObjectName(QStringLiteral("File1"));

    connect(Drive1, &QComboBox::currentTextChanged, this, &FileLists::Drive1_Change);
    connect(Dir1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { openFolder(item->data(kPathRole).toString()); });
    connect(Dir1, &QListWidget::itemClicked, this, &FileLists::Dir1_Click);
    connect(File1, &QListWidget::itemClicked, this, &FileLists::File1_Click);
}

void FileLists::Drive1_Change() {
    if (!Drive1->currentText().isEmpty())
        openFolder(backup::driveRoot(Drive1->currentText()));
}

void FileLists::openFolder(const QString& logicalFolder) {
    dirPath_ = logicalFolder;
    {
        // Setting the drive here must not fire Drive1_Change, which would reopen the drive root
        // over the folder being opened.
        const QSignalBlocker block(Drive1);
        // "c:\backup" gives "C:", and a drive not yet in the combo is added so it can be shown as
        // current.
        const QString d = logicalFolder.left(2).toUpper();
        if (Drive1->findText(d) < 0)
            Drive1->addItem(d);
        Drive1->setCurrentIndex(Drive1->findText(d));
    }
    Dir1->clear();
    // The path from the root down to the open folder, then its sub-folders one level in.
    QStringList chain;
    // Walks up to a root of at most three characters such as "C:\"; parentFolder must reach one,
    // or the loop does not end.
    for (QString f = logicalFolder;; f = backup::parentFolder(f)) {
        chain.prepend(f);
        if (f.size() <= 3)
            break;
    }
    int level = 0;
    QListWidgetItem* open = nullptr;
    for (const QString& f : chain) {
        // Roots are shown whole and other folders by the part after the last backslash, indented
        // two spaces per level.
        const QString name = f.size() <= 3 ? f : f.mid(f.lastIndexOf(QLatin1Char('\\')) + 1);
        auto* item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + name, Dir1);
        item->setData(kPathRole, f);
        open = item;
        ++level;
    }
    // level now equals the chain length, so sub-folders sit one step deeper than the open folder,
    // which is the last chain row.
    for (const QString& sub : backup::folders(logicalFolder)) {
        auto* item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + sub, Dir1);
        item->setData(kPathRole, backup::childFolder(logicalFolder, sub));
    }
    if (open) {
        const QSignalBlocker block(Dir1);
        Dir1->setCurrentItem(open);
    }
    showFiles(logicalFolder);
}

void FileLists::showFiles(const QString& logicalFolder) {
    filePath_ = logicalFolder;
    File1->clear();
    File1->addItems(backup::files(logicalFolder, pattern_));
}

void FileLists::File1_Click() {
    if (QListWidgetItem* item = File1->currentItem())
        emit picked(backup::pickedPath(filePath_, item->text()));
}

void FileLists::setVisible(bool on) {
    Drive1->setVisible(on);
    Dir1->setVisible(on);
    File1->setVisible(on);
}

void FileLists::setClickShowsFiles(bool on) {
    clickShowsFiles_ = on;
}

void FileLists::Dir1_Click(QListWidgetItem* item) {
    if (clickShowsFiles_ && item)
        showFiles(item->data(kPathRole).toString());
}
