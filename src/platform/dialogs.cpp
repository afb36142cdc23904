/*
 * Routes every message box, input box and file chooser through one replaceable Dialogs object.
 * current() hands out the installed one, or a fallback that writes to standard error when none is
 * installed. msgBox builds a Message, fills an empty title with defaultTitle() and passes it to
 * current(). ScriptedDialogs records what it is asked and answers from its queues, falling back to
 * the same default answer the error-output fallback uses. install() replaces the previous
 * implementation, and so destroys it, which means a reference from installScripted() is good only
 * until the next install.
 */
#include "platform/dialogs.h"

#include <cstdio>

namespace dialogs {

namespace {

// The answer a message gets when nobody picks a button: its default button, else its first one.
Answer defaultAnswer(const Message& m) {
    // An explicit default wins even when it is not one of the message's buttons: YesNo with
    // defaultButton Cancel returns Cancel.
    if (m.defaultButton)
        return *m.defaultButton;
    switch (m.buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    case Buttons::RetryCancel:
        return Answer::Retry;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    }
    // Reached only for a Buttons value outside the enumerators handled above.
    return Answer::Ok;
}

// Used before main() installs the Qt dialogs (and by tools without windows): nothing may block, so
// the message goes to the error output and gets its default answer.
class StderrDialogs : public Dialogs {
public:
    Answer message(const Message& m) override {
        // A caller that builds a Message itself may leave the title empty, while msgBox has filled
        // it already.
        const QString title = m.title.isEmpty() ? defaultTitle() : m.title;
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(title), qUtf8Printable(m.text));
        return defaultAnswer(m);
    }
    std::optional<QString> input(const QString& prompt, const QString&, const QString&) override {
        std::fprintf(stderr, "%s\n", qUtf8Printable(prompt));
        // Nothing can be typed without blocking, so every input box counts as cancelled.
        return std::nullopt;
    }
    // An empty string is the cancel value of all three file choosers.
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

std::unique_ptr<Dialogs>& installed() {
    // A function-local static is created on first use, so install() works even from other files'
    // static initialisers. It is null until install() is called.
    static std::unique_ptr<Dialogs> d;
    return d;
}

}  // namespace

Dialogs& current() {
    // The fallback lives for the whole program and serves whenever nothing, or a null pointer, has
    // been installed.
    static StderrDialogs fallback;
    if (auto& d = installed())
        return *d;
    return fallback;
}

void install(std::unique_ptr<Dialogs> d) { installed() = std::move(d); }

Answer msgBox(const QString& text, Buttons buttons, Icon icon, const QString& title,
              std::optional<Answer> defaultButton) {
    Message m;
    m.text = text;
    m.title = title.isEmpty() ? defaultTitle() : title;
    m.icon = icon;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return current().message(m);
}

QString defaultTitle() { return QStringLiteral("Gestione Ordini"); }

Answer ScriptedDialogs::message(const Message& m) {
    // The message is recorded before it is answered, so a test sees it even when the answer comes
    // from the default.
    messages.append(m);
    if (!answers.isEmpty())
        return answers.takeFirst();
    return defaultAnswer(m);
}

std::optional<QString> ScriptedDialogs::input(const QString& prompt, const QString&, const QString&) {
    prompts.append(prompt);
    // A queued nullopt also cancels, just as an empty queue does.
    if (inputs.isEmpty())
        return std::nullopt;
    return inputs.takeFirst();
}

QString ScriptedDialogs::openFile(const QString& title, const QString&, const QString&) {
    // The three choosers share one files queue and the prompts list, so a test queues paths in the
    // order the choosers are opened.
    prompts.append(title);
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedDialogs::saveFile(const QString& title, const QString&, const QString&) {
    prompts.append(title);
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedDialogs::chooseFolder(const QString& title, const QString&) {
    prompts.append(title);
    return files.isEmpty() ? QString() : files.takeFirst();
}

QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const auto& m : messages)
        out.append(m.text);
    return out;
}

QString ScriptedDialogs::lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }

// The module owns the object once install() runs. The returned reference stays good until
// something else is installed.
ScriptedDialogs& installScripted() {
    auto d = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& ref = *d;
    install(std::move(d));
    return ref;
}

}  // namespace dialogs
