// Named state values: one registry per core, values made once by name, a
// change signalled only when the value differs, removal deleting the value.

#include <norvia/Core.h>
#include <norvia/core/StateObserver.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

using norvia::core::StateObserver;
using norvia::core::ValueObserver;

TEST(StateObserver, OneRegistryPerCoreWithValuesByName)
{
    norvia::Core core;
    StateObserver *state = StateObserver::of(&core);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(StateObserver::of(&core), state);
    // Without a core there is no registry to give, and the answer is null.
    EXPECT_EQ(StateObserver::of(nullptr), nullptr);

    ValueObserver *editing = state->create(QStringLiteral("editing"), false);
    // The initial value counts only when the name is new. Here the existing object comes back and
    // still holds false.
    EXPECT_EQ(state->create(QStringLiteral("editing"), true), editing) << "an existing value keeps its own";
    EXPECT_EQ(editing->value(), QVariant(false));
    EXPECT_EQ(state->find(QStringLiteral("editing")), editing);
    EXPECT_EQ(state->find(QStringLiteral("missing")), nullptr);
    // Unlike find, get makes a missing value, which stays invalid until something is set.
    ValueObserver *made = state->get(QStringLiteral("made"));
    EXPECT_FALSE(made->value().isValid());
    EXPECT_EQ(state->keys(), (QStringList{QStringLiteral("editing"), QStringLiteral("made")}));

    QPointer<ValueObserver> removed(made);
    EXPECT_TRUE(state->remove(QStringLiteral("made")));
    EXPECT_FALSE(state->remove(QStringLiteral("made")));
    EXPECT_EQ(state->find(QStringLiteral("made")), nullptr);
    // Carries out any deferred deletion now, since no event loop is running to do it. The QPointer
    // turns null once the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());
}

TEST(StateObserver, SignalsOnlyChangedValues)
{
    ValueObserver value(1);
    QVariantList changed;
    QObject::connect(&value, &ValueObserver::changed, [&changed](const QVariant &now) { changed.append(now); });
    value.setValue(1);
    value.setValue(2);
    value.setValue(2);
    // The text "2" differs in type from the number 2 and counts as a change. Starting from 1, the
    // four calls therefore give two signals: 2 and "2".
    value.setValue(QStringLiteral("2"));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0], QVariant(2));
    EXPECT_EQ(changed[1], QVariant(QStringLiteral("2")));
    // The call operator reads the current value.
    EXPECT_EQ(value(), QVariant(QStringLiteral("2")));
}
