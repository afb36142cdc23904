// The window side of progress: the bar and label follow the work, a stop button stops it, and other
// windows cannot be used while an import holds its transaction.
#include "import/import.h"
#include "platform/forms/progress.h"
#include "support/testenv.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ProgressForm, BarLabelAndStop) {
    QWidget window;
    auto* bar = new QProgressBar(&window);
    auto* label = new QLabel(&window);
    bar->setRange(0, 1200);
    bar->hide();
    label->hide();
    window.show();
    auto stop = std::make_shared<forms::StopFlag>();
    const progress::Callback p = forms::progressOn(bar, label, stop);

    EXPECT_TRUE(p(1, 4, QStringLiteral("Aggiornamento in corso")));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 300);  // scaled to the bar's range
    EXPECT_EQ(label->text(), QStringLiteral("Aggiornamento in corso"));
    EXPECT_TRUE(p(167, 1200, QString()));
    EXPECT_EQ(bar->value(), 167);  // a total equal to the bar's range is the bar's own position
    EXPECT_EQ(label->text(), QStringLiteral("Aggiornamento in corso"));  // an empty status keeps the text
    EXPECT_TRUE(p(5000, 1200, QString()));
    EXPECT_EQ(bar->value(), 1200);  // never past the end
    stop->requested = true;
    EXPECT_FALSE(p(6, 10, QString()));

    // Without bar or label the callback still lets the work run.
    EXPECT_TRUE(forms::progressOn(nullptr)(1, 2, QStringLiteral("x")));
}

TEST(ProgressForm, OtherWindowsAreDisabledWhileTheGuardLives) {
    QWidget importing;
    QWidget other;
    QWidget alreadyOff;
    importing.show();
    other.show();
    alreadyOff.show();
    alreadyOff.setEnabled(false);
    {
        forms::ImportGuard guard(&importing);
        EXPECT_TRUE(importing.isEnabled());
        EXPECT_FALSE(other.isEnabled());
    }
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(alreadyOff.isEnabled());  // left as it was
}

TEST(ProgressForm, AGuardCanHoldTheImportingWindowOpen) {
    QWidget importing;
    importing.show();
    {
        forms::ImportGuard guard(&importing, forms::Closing::Refused);
        EXPECT_FALSE(importing.close());
        EXPECT_TRUE(importing.isVisible());
    }
    {
        forms::ImportGuard guard(&importing);
        EXPECT_TRUE(importing.close());
    }
    importing.show();
    EXPECT_TRUE(importing.close());  // once the guard is gone the window closes as usual
}

// A window is shown a position at most once an interval, beside the first, the last, a new total and every
// status; a stop is heard at every call.
TEST(ProgressForm, AWindowIsShownAPositionAtMostOnceAnInterval) {
    qint64 now = 0;
    forms::setProgressClock([&now] { return now; });
    QList<qint64> shown;
    QStringList statuses;
    auto stop = std::make_shared<forms::StopFlag>();
    const progress::Callback p = forms::progressShown(
        [&](qint64 done, qint64, const QString& status, bool paint) {
            if (!status.isEmpty())
                statuses << status;
            else if (paint)
                shown << done;
        },
        stop);
    for (qint64 i = 1; i <= 1000; ++i) {
        now = i;  // a report a millisecond: a second in all
        ASSERT_TRUE(p(i, 1000, QString()));
        if (i == 500) {
            ASSERT_TRUE(p(i, 1000, QStringLiteral("Scrittura ...")));
        }
    }
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.first(), 1);
    EXPECT_EQ(shown.last(), 1000);
    for (qsizetype i = 1; i + 1 < shown.size(); ++i)
        EXPECT_GE(shown[i] - shown[i - 1], forms::kInterval) << shown[i];
    EXPECT_LE(shown.size(), 1000 / forms::kInterval + 2);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Scrittura ...")});
    // A new total is shown at once; a stop is answered within the interval.
    ASSERT_TRUE(p(1, 10, QString()));
    EXPECT_EQ(shown.last(), 1);
    stop->requested = true;
    EXPECT_FALSE(p(2, 10, QString()));
    forms::setProgressClock({});
}

// The position the work ends on is painted, though it comes within the interval of the last one painted:
// the window must not stay on a figure short of the end.
TEST(ProgressForm, TheEndIsPaintedWithinTheInterval) {
    struct Case {
        const char* name;
        qint64 statusAt;  // a status report at this position (0: none), which paints and restarts the interval
    } cases[] = {
        {"steady reports: the end comes 49 ms after the last paint", 0},
        {"a status 10 ms before the end", 990},
        {"a status 1 ms before the end", 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        forms::setProgressClock([&now] { return now; });
        QList<qint64> painted;
        const progress::Callback p = forms::progressShown([&](qint64 done, qint64, const QString& status, bool paint) {
            if (paint && status.isEmpty())
                painted << done;
        });
        for (qint64 i = 1; i <= 1000; ++i) {
            now = i;  // a report a millisecond
            ASSERT_TRUE(p(i, 1000, QString()));
            if (i == c.statusAt) {
                ASSERT_TRUE(p(i, 1000, QStringLiteral("Scrittura ...")));
            }
        }
        ASSERT_GE(painted.size(), 2);
        EXPECT_EQ(painted.last(), 1000);
        EXPECT_LT(painted.last() - painted[painted.size() - 2], forms::kInterval);
        forms::setProgressClock({});
    }
}

// A bar holds the position the work ended on, though it was not painted then.
TEST(ProgressForm, ABarHoldsTheLastPositionBetweenPaints) {
    qint64 now = 0;
    forms::setProgressClock([&now] { return now; });
    QProgressBar bar;
    bar.setRange(0, 1000);
    const progress::Callback p = forms::progressOn(&bar);
    for (qint64 i = 1; i <= 3; ++i)
        ASSERT_TRUE(p(i, 4, QString()));  // all within one interval: only the first is painted
    EXPECT_EQ(bar.value(), 750);
    forms::setProgressClock({});
}
