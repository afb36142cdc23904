/*
 * Tests the form registry: showing, loading, finding and unloading forms by class or by name, and
 * what happens when a form is closed, deleted or unloads itself. A registered form's Form_Load and
 * Form_Unload hooks bump the shared Counts, so a test can tell a fresh load from a reused
 * instance. SetUp zeroes the counts and leaves the process running when the last window closes.
 * TearDown switches off quitting on the last unload, so a test that turned it on cannot end the
 * event loops of the tests after it.
 */
#include "platform/forms/forms.h"
#include "support/testenv.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Tallies of the registry's calls to each form's load and unload hooks, read by the tests and
// reset before each one.
struct Counts {
    int loads = 0;
    int unloads = 0;
};
Counts counts;

}  // namespace

// Smallest form the registry can manage: its one button unloads the form from inside its own click
// handler.
class TestFormA : public forms::Form {
    Q_OBJECT
public:
    TestFormA() {
        auto* b = new QPushButton(QStringLiteral("Esci"), this);
        // The object name lets a test find this button with findChild.
        b->setObjectName(QStringLiteral("Command1"));
        connect(b, &QPushButton::clicked, this, &TestFormA::Command1_Click);
    }
    void Form_Load() override { ++counts.loads; }
    void Form_Unload() override { ++counts.unloads; }
    // Unloads its own form from its own button, as an "Esci" button does.
    void Command1_Click() {
        // The guarded pointer turns null if unload deletes the form at once, while this handler is
        // still running on it.
        QPointer<TestFormA> self = this;
        forms::unload(QStringLiteral("TestFormA"));
        aliveAfterOwnUnload = !self.isNull();
    }
    // Static, so the test can still read it after the form object has been deleted.
    static inline bool aliveAfterOwnUnload = false;
};
// Registers the class under its name, so the calls that take a string (isRegistered, show, load,
// find, unload) find it.
SORVEL_REGISTER_FORM(TestFormA);

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        counts = {};
        // As the program's start-up does: only the registry decides when the process ends.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { forms::setQuitWhenLastUnloaded(false); }
    // Unload and close only schedule the form's deletion; delivering the pending deferred deletes
    // lets a test check a QPointer without running an event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    TestRoot root;
};

TEST_F(FormsTest, ShowLoadsOnceAndShowAgainOnlyRaises) {
    EXPECT_TRUE(forms::isRegistered(QStringLiteral("TestFormA")));
    EXPECT_EQ(forms::find<TestFormA>(), nullptr);

    TestFormA* f = forms::show<TestFormA>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(counts.loads, 1);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->isModal());
    EXPECT_EQ(f->formName(), QStringLiteral("TestFormA"));
    EXPECT_EQ(forms::find<TestFormA>(), f);
    EXPECT_EQ(forms::loadedNames(), QStringList{QStringLiteral("TestFormA")});

    f->hide();
    // The lowercase name finds the instance already loaded, and Form_Load does not run again.
    EXPECT_EQ(forms::show(QStringLiteral("testforma")), f);  // names are case-blind
    EXPECT_EQ(counts.loads, 1);
    EXPECT_TRUE(f->isVisible());
}

// Load runs Form_Load but leaves the form hidden; a later show reuses that instance without
// loading it again.
TEST_F(FormsTest, LoadDoesNotShow) {
    TestFormA* f = forms::load<TestFormA>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(counts.loads, 1);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(forms::show<TestFormA>(), f);
    EXPECT_EQ(counts.loads, 1);
}

TEST_F(FormsTest, UnloadDestroysAndNextShowLoadsAnew) {
    QPointer<TestFormA> first = forms::show<TestFormA>();
    ASSERT_TRUE(first);
    forms::unload<TestFormA>();
    EXPECT_EQ(counts.unloads, 1);
    EXPECT_EQ(forms::find<TestFormA>(), nullptr);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("TestFormA")));
    // The object is still alive here, hidden, because deletion waits for flushDeletes.
    EXPECT_FALSE(first->isVisible());
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    // A second unload runs no Form_Unload, so the count stays at 1.
    forms::unload<TestFormA>();  // not loaded: nothing happens
    EXPECT_EQ(counts.unloads, 1);

    TestFormA* second = forms::show<TestFormA>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(counts.loads, 2);
    EXPECT_EQ(forms::find<TestFormA>(), second);
}

// An unknown name gives null from every lookup, and unloading it neither fails nor leaves anything
// loaded.
TEST_F(FormsTest, UnknownNameGivesNothing) {
    EXPECT_FALSE(forms::isRegistered(QStringLiteral("nonesiste")));
    EXPECT_EQ(forms::show(QStringLiteral("nonesiste")), nullptr);
    EXPECT_EQ(forms::load(QStringLiteral("nonesiste")), nullptr);
    EXPECT_EQ(forms::find(QStringLiteral("nonesiste")), nullptr);
    forms::unload(QStringLiteral("nonesiste"));
    EXPECT_TRUE(forms::loadedNames().isEmpty());
}

TEST_F(FormsTest, ClosingTheWindowUnloadsIt) {
    QPointer<TestFormA> f = forms::show<TestFormA>();
    ASSERT_TRUE(f);
    // Closing the window goes through the same unload path, with Form_Unload and deferred
    // deletion, so the next show loads a new instance.
    EXPECT_TRUE(f->close());
    EXPECT_EQ(counts.unloads, 1);
    EXPECT_EQ(forms::find<TestFormA>(), nullptr);
    flushDeletes();
    EXPECT_TRUE(f.isNull());
    ASSERT_NE(forms::show<TestFormA>(), nullptr);
    EXPECT_EQ(counts.loads, 2);
}

TEST_F(FormsTest, UnloadFromItsOwnButtonWaitsUntilTheClickIsOver) {
    QPointer<TestFormA> f = forms::show<TestFormA>();
    ASSERT_TRUE(f);
    TestFormA::aliveAfterOwnUnload = false;
    auto* button = f->findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // The handler found itself still alive after its own unload, although the form had already
    // left the registry.
    EXPECT_TRUE(TestFormA::aliveAfterOwnUnload);
    EXPECT_EQ(counts.unloads, 1);
    EXPECT_EQ(forms::find<TestFormA>(), nullptr);
    flushDeletes();
    EXPECT_TRUE(f.isNull());
}

TEST_F(FormsTest, DeletedFormLeavesTheRegistry) {
    TestFormA* f = forms::show<TestFormA>();
    ASSERT_NE(f, nullptr);
    // A form deleted directly, without unload, also drops out of the registry and out of
    // loadedNames.
    delete f;
    EXPECT_EQ(forms::find<TestFormA>(), nullptr);
    EXPECT_TRUE(forms::loadedNames().isEmpty());
}

TEST_F(FormsTest, CentredWhenActivated) {
    TestFormA* f = forms::show<TestFormA>();
    ASSERT_NE(f, nullptr);
    f->resize(200, 100);
    // Starts at the top-left corner, so the test only passes if activation moves the window.
    f->move(0, 0);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f, &activate);
    const QPoint want = f->screen()->availableGeometry().center();
    const QPoint got = f->frameGeometry().center();
    // One pixel of slack allows for rounding when an odd width or height is halved.
    EXPECT_LE(std::abs(got.x() - want.x()), 1);
    EXPECT_LE(std::abs(got.y() - want.y()), 1);
}

TEST_F(FormsTest, ProcessQuitsWhenTheLastFormIsUnloaded) {
    forms::setQuitWhenLastUnloaded(true);
    ASSERT_NE(forms::show<TestFormA>(), nullptr);
    // A zero-delay timer runs the unload inside exec, so it is the registry that has to end the
    // loop; exec returns 0 in that case.
    QTimer::singleShot(0, [] { forms::unload<TestFormA>(); });
    // The stop for a run that does not quit by itself goes with this test: left behind, it would end
    // the event loops of the tests after it.
    QObject guard;
    // An exit code of 99 marks a run that the registry never ended.
    QTimer::singleShot(3000, &guard, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(FormsTest, UnloadAndShowAgainInOneHandlerKeepsRunning) {
    forms::setQuitWhenLastUnloaded(true);
    ASSERT_NE(forms::show<TestFormA>(), nullptr);
    // Unloading and showing again in the same handler must not quit: at 300 ms the form is loaded
    // again, which gives exit code 7.
    QTimer::singleShot(0, [] {
        forms::unload<TestFormA>();
        forms::show<TestFormA>();
    });
    QTimer::singleShot(300, [] { QCoreApplication::exit(forms::isLoaded(QStringLiteral("TestFormA")) ? 7 : 8); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    // Two loads, because the unload destroyed the first instance and the show built a new one.
    EXPECT_EQ(counts.loads, 2);
}

TEST_F(FormsTest, NoQuitWhenSwitchedOff) {
    ASSERT_NE(forms::show<TestFormA>(), nullptr);
    QTimer::singleShot(0, [] { forms::unload<TestFormA>(); });
    // With quitting left off, only this timer ends the loop, so exec returns its 5.
    QTimer::singleShot(300, [] { QCoreApplication::exit(5); });
    EXPECT_EQ(QCoreApplication::exec(), 5);
}

#include "forms_test.moc"
