#pragma once
#include "platform/dialogs.h"

namespace dialogs {

// Message boxes and choosers shown with Qt's own dialogs.
class QtDialogs : public Dialogs {
public:
    Answer message(const Message& m) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) override;
    QString openFile(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFile(const QString& title, const QString& dir, const QString& filter) override;
    QString chooseFolder(const QString& title, const QString& dir) override;
};

}  // namespace dialogs
