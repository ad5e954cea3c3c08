/*
 * Sends events by hand to an object with a filter installed and checks which ones the filter's
 * callback sees and which reach the object. A separate death test raises a real signal in a child
 * process to check the crash report.
 */
#include "norvia/utils/EventFilter.h"
#include "norvia/utils/Tracer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimerEvent>

#include <csignal>

using norvia::utils::details::MultiEventFilterObject;

namespace {

class Receiver : public QObject
{
public:
    QVector<QEvent::Type> received;

protected:
    bool event(QEvent *e) override
    {
        // Types below User are not recorded, so Qt's own events cannot disturb the expected list.
        if (e->type() >= QEvent::User)
            received << e->type();
        return true;
    }
};

} // namespace

TEST(MultiEventFilterObject, ConsumesOnlyAcceptedEventsOfChosenTypes)
{
    Receiver target;
    int seen = 0;
    auto *filter = new MultiEventFilterObject({QEvent::Close, QEvent::User}, [&](QObject *watched, QEvent *event) {
        EXPECT_EQ(watched, &target);
        ++seen;
        return event->type() == QEvent::Close; // Close is consumed, User passes
    }, &target);
    target.installEventFilter(filter);

    QEvent close(QEvent::Close), user(QEvent::User), other(QEvent::Type(QEvent::User + 1));
    QCoreApplication::sendEvent(&target, &close);
    QCoreApplication::sendEvent(&target, &user);
    QCoreApplication::sendEvent(&target, &other);
    // The third event's type is not in the filter's list: it reaches the target without a call to
    // the callback.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(target.received, (QVector<QEvent::Type>{QEvent::User, QEvent::Type(QEvent::User + 1)}));
}

TEST(TracerDeathTest, CrashSignalIsReportedAndStillEndsTheProcess)
{
    // The threadsafe style runs the test binary anew for the child instead of going on from a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process has to die of the signal itself, not by a normal exit, after the text has gone
    // to stderr.
    EXPECT_EXIT(
        {
            norvia::utils::Tracer::registerSignalHandler();
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "Fatal signal 11");
}
