/*
 * Shows the abstract dialogs through Qt's own widgets: message boxes with Italian button labels, a
 * text prompt, and file and folder choosers. Anonymous-namespace helpers turn the abstract icon,
 * button set and answer into Qt's, turn old pipe-separated chooser filters into Qt's form, and
 * resolve logical folders through drive::realPath. Each dialog is parented to the active window
 * and uses defaultTitle() when given an empty title.
 */
#include "platform/forms/qtdialogs.h"

#include "platform/drive.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace dialogs {

namespace {

QString titleOr(const QString& title) { return title.isEmpty() ? defaultTitle() : title; }

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The list order is the order the buttons are added, and its first entry is the fallback default;
// an unlisted value gives a lone Ok.
QList<Answer> answersOf(Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return {Answer::Ok};
    case Buttons::OkCancel:
        return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo:
        return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel:
        return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::RetryCancel:
        return {Answer::Retry, Answer::Cancel};
    case Buttons::AbortRetryIgnore:
        return {Answer::Abort, Answer::Retry, Answer::Ignore};
    }
    return {Answer::Ok};
}

// The role, not the label, is what Qt uses to place the button; Retry and Ignore count as
// accepting, and Abort as rejecting.
std::pair<QString, QMessageBox::ButtonRole> buttonOf(Answer a) {
    switch (a) {
    case Answer::Ok:
        return {QStringLiteral("OK"), QMessageBox::AcceptRole};
    case Answer::Cancel:
        return {QStringLiteral("Annulla"), QMessageBox::RejectRole};
    case Answer::Abort:
        return {QStringLiteral("Interrompi"), QMessageBox::RejectRole};
    case Answer::Retry:
        return {QStringLiteral("Riprova"), QMessageBox::AcceptRole};
    case Answer::Ignore:
        return {QStringLiteral("Ignora"), QMessageBox::AcceptRole};
    case Answer::Yes:
        return {QStringLiteral("Sì"), QMessageBox::YesRole};
    case Answer::No:
        return {QStringLiteral("No"), QMessageBox::NoRole};
    }
    return {QStringLiteral("OK"), QMessageBox::AcceptRole};
}

// Callers hand the old chooser filters ("Fogli Excel|*.xls|Tutti i file|*.*") as well as Qt's own
// ("Fogli Excel (*.xls)"); both become Qt's form.
QString qtFilter(const QString& filter) {
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    // Parts come in label/pattern pairs: "Fogli Excel|*.xls|Tutti i file|*.*" gives four parts and
    // becomes "Fogli Excel (*.xls);;Tutti i file (*)". A trailing label with no pattern is dropped
    // by the i + 1 bound.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // The old form separates patterns with ';', Qt's form with spaces.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns.trimmed() == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        out.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

// An empty folder is passed on empty instead of being resolved through drive::realPath.
QString realDir(const QString& dir) { return dir.isEmpty() ? QString() : drive::realPath(dir); }

}  // namespace

Answer QtDialogs::message(const Message& m) {
    QMessageBox box(qtIcon(m.icon), titleOr(m.title), m.text, QMessageBox::NoButton, QApplication::activeWindow());
    const QList<Answer> answers = answersOf(m.buttons);
    // A requested default outside the set is ignored: YesNo with Cancel as the default gives Yes.
    const Answer def = m.defaultButton && answers.contains(*m.defaultButton) ? *m.defaultButton : answers.first();
    QList<std::pair<QAbstractButton*, Answer>> made;
    QPushButton* cancel = nullptr;
    for (Answer a : answers) {
        const auto [text, role] = buttonOf(a);
        QPushButton* b = box.addButton(text, role);
        made.append({b, a});
        if (a == def)
            box.setDefaultButton(b);
        if (a == Answer::Cancel)
            cancel = b;
    }
    // Escape means Cancel where there is one; a lone OK box also closes with Escape, while YesNo
    // and AbortRetryIgnore boxes get no escape button.
    if (cancel)
        box.setEscapeButton(cancel);
    else if (answers.size() == 1)
        box.setEscapeButton(made.first().first);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [b, a] : made)
        if (b == clicked)
            return a;
    // When the box closes without one of the added buttons, the answer is Cancel if the set has
    // it, else the default.
    return cancel ? Answer::Cancel : def;
}

std::optional<QString> QtDialogs::input(const QString& prompt, const QString& title, const QString& initial) {
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(titleOr(title));
    dlg.setLabelText(prompt);
    dlg.setTextValue(initial);
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Annulla"));
    // A rejected dialog gives nullopt, so callers can tell cancelling from confirming an empty
    // text.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

QString QtDialogs::openFile(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), titleOr(title), realDir(dir), qtFilter(filter));
}

QString QtDialogs::saveFile(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), titleOr(title), realDir(dir), qtFilter(filter));
}

QString QtDialogs::chooseFolder(const QString& title, const QString& dir) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), titleOr(title), realDir(dir));
}

}  // namespace dialogs
