/*
 * Tests the dialogs front end three ways: the scripted double that TestRoot installs, the fallback
 * used when nothing is installed, and the Qt-backed QtDialogs. The scripted double records every
 * message and prompt and answers from queues the test fills; once a queue runs out it falls back
 * to a default answer. The Qt tests queue a zero-delay timer before opening a dialog. The timer
 * fires inside the dialog's modal loop, reads what is shown and closes the dialog, so the blocking
 * call returns.
 */
#include "platform/dialogs.h"
#include "platform/forms/qtdialogs.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;

// Pins each Answer to a fixed integer, so any code that stores or compares answers as plain
// numbers fails here if the enum is reordered.
TEST(Dialogs, AnswersKeepTheOldNumbers) {
    EXPECT_EQ(int(Answer::Ok), 1);
    EXPECT_EQ(int(Answer::Cancel), 2);
    EXPECT_EQ(int(Answer::Abort), 3);
    EXPECT_EQ(int(Answer::Retry), 4);
    EXPECT_EQ(int(Answer::Ignore), 5);
    EXPECT_EQ(int(Answer::Yes), 6);
    EXPECT_EQ(int(Answer::No), 7);
}

TEST(Dialogs, ScriptedRecordsEveryMessageAndAnswersFromTheScript) {
    TestRoot root;
    auto& d = root.dialogs();
    // TestRoot makes its scripted dialogs the current implementation, so the free functions such
    // as msgBox and critical route to d.
    EXPECT_EQ(&dialogs::current(), &d);
    // Only one answer is scripted, so the three calls after the first one show what happens once
    // the script is used up.
    d.answers = {Answer::No};

    EXPECT_EQ(dialogs::msgBox(QStringLiteral("Confermi ?"), Buttons::YesNo, Icon::Question, QStringLiteral("Attenzione")),
              Answer::No);
    // Script used up: the default button, else the first one.
    EXPECT_EQ(dialogs::msgBox(QStringLiteral("Continuo ?"), Buttons::YesNoCancel, Icon::Question, {}, Answer::Cancel),
              Answer::Cancel);
    // No default is given, so the first button of RetryCancel, Retry, is the answer.
    EXPECT_EQ(dialogs::msgBox(QStringLiteral("Riprovo ?"), Buttons::RetryCancel), Answer::Retry);
    // critical with only a text gives a single-button box, and its only button, Ok, is the answer.
    EXPECT_EQ(dialogs::critical(QStringLiteral("Errore")), Answer::Ok);

    // Every call is logged, including those answered after the script ran out.
    ASSERT_EQ(d.messages.size(), 4);
    const dialogs::Message& first = d.messages[0];
    EXPECT_EQ(first.text, QStringLiteral("Confermi ?"));
    EXPECT_EQ(first.title, QStringLiteral("Attenzione"));
    EXPECT_EQ(first.icon, Icon::Question);
    EXPECT_EQ(first.buttons, Buttons::YesNo);
    EXPECT_EQ(d.messages[1].defaultButton, Answer::Cancel);
    // An empty title is replaced by the application title before the message is recorded.
    EXPECT_EQ(d.messages[1].title, QStringLiteral("Gestione Ordini"));  // no title given
    EXPECT_EQ(d.messages[3].icon, Icon::Critical);
    EXPECT_EQ(d.texts(), (QStringList{QStringLiteral("Confermi ?"), QStringLiteral("Continuo ?"),
                                      QStringLiteral("Riprovo ?"), QStringLiteral("Errore")}));
    EXPECT_EQ(d.lastText(), QStringLiteral("Errore"));
}

TEST(Dialogs, ScriptedInputsAndFiles) {
    TestRoot root;
    auto& d = root.dialogs();
    // A nullopt entry scripts a cancelled input; once the list runs out, input also returns
    // nullopt.
    d.inputs = {QStringLiteral("12"), std::nullopt};
    d.files = {QStringLiteral("/tmp/a.xls")};
    auto& cur = dialogs::current();

    // The scripted "12" wins over the initial value "1".
    EXPECT_EQ(cur.input(QStringLiteral("Quantità"), {}, QStringLiteral("1")), QStringLiteral("12"));
    EXPECT_EQ(cur.input(QStringLiteral("Seconda"), {}, {}), std::nullopt);
    EXPECT_EQ(cur.input(QStringLiteral("Terza"), {}, {}), std::nullopt);  // script used up: cancel
    EXPECT_EQ(cur.openFile(QStringLiteral("Apri"), {}, {}), QStringLiteral("/tmp/a.xls"));
    // With the one scripted file taken by openFile, saveFile and chooseFolder give an empty
    // QString.
    EXPECT_EQ(cur.saveFile(QStringLiteral("Salva"), {}, {}), QString());
    EXPECT_EQ(cur.chooseFolder(QStringLiteral("Cartella"), {}), QString());
    // prompts logs the first argument of every input and file call in call order, whether or not a
    // scripted answer was left.
    EXPECT_EQ(d.prompts, (QStringList{QStringLiteral("Quantità"), QStringLiteral("Seconda"), QStringLiteral("Terza"),
                                      QStringLiteral("Apri"), QStringLiteral("Salva"), QStringLiteral("Cartella")}));
}

// With nullptr installed, current() still returns an object, and its calls return at once with the
// default answer, or the first button when there is no default.
TEST(Dialogs, FallbackNeverBlocksAndGivesTheDefault) {
    dialogs::install(nullptr);
    EXPECT_EQ(dialogs::msgBox(QStringLiteral("x"), Buttons::YesNo, Icon::Question, {}, Answer::No), Answer::No);
    EXPECT_EQ(dialogs::msgBox(QStringLiteral("x"), Buttons::OkCancel), Answer::Ok);
    EXPECT_EQ(dialogs::current().input(QStringLiteral("p"), {}, {}), std::nullopt);
    EXPECT_EQ(dialogs::current().openFile(QStringLiteral("t"), {}, {}), QString());
}

namespace {

// Holds what the message box showed, filled in by the timer callback while the box is modal.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Reads the message box once it is up and clicks the button with the given text.
void answerBox(SeenBox* seen, const QString& click) {
    // The zero-delay shot runs only once the event loop spins, which happens inside the box's
    // modal loop. It must therefore be queued before qt.message is called.
    QTimer::singleShot(0, [seen, click] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen->buttons.append(b->text());
        // Sorting makes the comparison independent of the order the platform style lays the
        // buttons out in.
        seen->buttons.sort();
        // defaultButton() can be null, and then the expected value stays an empty string.
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text();
        // Clicking the matching button ends the modal loop, and qt.message returns the Answer
        // mapped from that button.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == click)
                b->click();
    });
}

}  // namespace

TEST(QtDialogs, MessageBoxShowsItalianButtonsAndReturnsTheOneClicked) {
    dialogs::QtDialogs qt;
    dialogs::Message m;
    m.text = QStringLiteral("Cancello l'ordine ?");
    m.icon = Icon::Question;
    m.buttons = Buttons::YesNoCancel;
    m.defaultButton = Answer::No;
    SeenBox seen;
    answerBox(&seen, QStringLiteral("Annulla"));
    EXPECT_EQ(qt.message(m), Answer::Cancel);
    EXPECT_EQ(seen.title, QStringLiteral("Gestione Ordini"));
    EXPECT_EQ(seen.text, m.text);
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    // These are the sorted labels of YesNoCancel: Annulla, No and Sì.
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Annulla"), QStringLiteral("No"), QStringLiteral("Sì")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("No"));

    m.buttons = Buttons::YesNo;
    // With no default set, the box marks its first button, Sì, as default, as the check below
    // expects.
    m.defaultButton.reset();
    // Exclamation maps to QMessageBox::Warning.
    m.icon = Icon::Exclamation;
    m.title = QStringLiteral("Attenzione");
    SeenBox second;
    answerBox(&second, QStringLiteral("Sì"));
    EXPECT_EQ(qt.message(m), Answer::Yes);
    EXPECT_EQ(second.title, QStringLiteral("Attenzione"));
    EXPECT_EQ(second.icon, QMessageBox::Warning);
    EXPECT_EQ(second.defaultButton, QStringLiteral("Sì"));

    m.buttons = Buttons::Ok;
    m.icon = Icon::Information;
    SeenBox third;
    answerBox(&third, QStringLiteral("OK"));
    EXPECT_EQ(qt.message(m), Answer::Ok);
    EXPECT_EQ(third.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(third.icon, QMessageBox::Information);
}

TEST(QtDialogs, InputBoxGivesTheTextOrNothingOnCancel) {
    dialogs::QtDialogs qt;
    QString shownPrompt, shownInitial;
    // Capturing locals by reference works because qt.input blocks until this lambda has run and
    // closed the dialog.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        shownPrompt = dlg->labelText();
        shownInitial = dlg->textValue();
        // The edited text, not the initial one, is what accept makes input return.
        dlg->setTextValue(QStringLiteral("42"));
        dlg->accept();
    });
    EXPECT_EQ(qt.input(QStringLiteral("Quantità"), {}, QStringLiteral("1")), QStringLiteral("42"));
    EXPECT_EQ(shownPrompt, QStringLiteral("Quantità"));
    EXPECT_EQ(shownInitial, QStringLiteral("1"));

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Rejecting the dialog makes input return nullopt rather than an empty string.
        dlg->reject();
    });
    EXPECT_EQ(qt.input(QStringLiteral("Quantità"), {}, {}), std::nullopt);
}
