#pragma once
// The drive, folder and file lists of the file-picking windows, over the program's logical drives:
// Drive1 lists the drives ("C:"), Dir1 the open folder's path from the root and its sub-folders, File1
// the files of the folder shown that match the pattern. Paths are logical ("C:\backup").
#include <QObject>
#include <QString>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QWidget;

class FileLists : public QObject {
    Q_OBJECT
public:
    FileLists(QWidget* owner, const QString& pattern);
    QComboBox* Drive1;
    QListWidget* Dir1;
    QListWidget* File1;

    // The folder the folder list is open on, and the one the file list shows.
    QString dirPath() const { return dirPath_; }
    QString filePath() const { return filePath_; }
    // Opens the folder list on a folder (the drive list follows); the file list shows it.
    void openFolder(const QString& logicalFolder);
    // The file list shows this folder (the folder list stays where it is).
    void showFiles(const QString& logicalFolder);
    void setVisible(bool on);
    // A click in the folder list also shows that folder's files.
    void setClickShowsFiles(bool on);

signals:
    // A file was clicked: the path of the picked file.
    void picked(const QString& logicalPath);

private:
    void Drive1_Change();
    void File1_Click();
    void Dir1_Click(QListWidgetItem* item);

    QString pattern_;
    QString dirPath_;
    QString filePath_;
    bool clickShowsFiles_ = false;
};
