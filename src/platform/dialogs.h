#pragma once
// Message boxes, input boxes and file choosers behind one interface: the Qt one for the program, a
// scripted one for tests that records every message and answers from a list. No code shows a
// QMessageBox directly. This header needs no Widgets (core code may ask questions through it); the Qt
// implementation is platform/forms/qtdialogs.h, installed by main(). Until something is installed,
// messages go to the standard error output and get their default answer.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace dialogs {

enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
// Values as the old runtime numbered them.
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct Message {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    std::optional<Answer> defaultButton;  // first button when not set
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Answer message(const Message& m) = 0;
    // Input box: the text typed, or nullopt on cancel.
    virtual std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) = 0;
    // File choosers: a real path, or empty on cancel.
    virtual QString openFile(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString saveFile(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString chooseFolder(const QString& title, const QString& dir) = 0;
};

// The implementation in use (the Qt one unless a test installed another).
Dialogs& current();
void install(std::unique_ptr<Dialogs> d);

// Shortcuts on current().
Answer msgBox(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
              const QString& title = {}, std::optional<Answer> defaultButton = {});
inline Answer critical(const QString& text, const QString& title = {}) { return msgBox(text, Buttons::Ok, Icon::Critical, title); }
inline Answer information(const QString& text, const QString& title = {}) { return msgBox(text, Buttons::Ok, Icon::Information, title); }
inline Answer exclamation(const QString& text, const QString& title = {}) { return msgBox(text, Buttons::Ok, Icon::Exclamation, title); }

// The title used when a message gives none.
QString defaultTitle();

// For tests: records every message and answers from scripts. An empty answer script gives the
// message's default button (or the first button); an empty input script cancels; an empty file script
// returns "".
class ScriptedDialogs : public Dialogs {
public:
    QList<Message> messages;
    QList<Answer> answers;
    QList<std::optional<QString>> inputs;
    QStringList files;
    QStringList prompts;  // input-box prompts and file-chooser titles, in order

    Answer message(const Message& m) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) override;
    QString openFile(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFile(const QString& title, const QString& dir, const QString& filter) override;
    QString chooseFolder(const QString& title, const QString& dir) override;

    QStringList texts() const;  // the texts of the messages shown so far
    QString lastText() const;
};

// Installs a fresh ScriptedDialogs and returns it (owned by the dialogs module).
ScriptedDialogs& installScripted();

}  // namespace dialogs
