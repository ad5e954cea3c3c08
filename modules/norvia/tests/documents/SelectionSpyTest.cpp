// The spy of a map view's selection (the view owns a map without parent) runs its call-back once, at the first
// change, and goes; it goes unrun with its view.

#include <norvia/app/SelectionSpy.h>

#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/Map.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

using namespace norvia;

namespace {

// Objects given to deleteLater() normally go when control returns to the event loop, which these
// tests do not run. Sending the posted DeferredDelete events by hand, with a null receiver for all
// objects, makes such deletions happen at a known point.
void deliverDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(SelectionSpy, RunsOnceAtTheFirstChangeAndGoes)
{
    gui::MapView view(new render::Map);
    int runs = 0;
    QPointer<SelectionSpy> spy = new SelectionSpy(&view);
    spy->setCallback([&runs] { ++runs; });
    EXPECT_FALSE(spy->hasChanged());
    view.selectionModel()->notifyFeatureSelectionChanged();
    // No deferred delete has been delivered yet, so the count must stay at 1 even if the spy
    // object is still there.
    view.selectionModel()->notifyFeatureSelectionChanged();
    EXPECT_EQ(runs, 1);
    deliverDeletes();
    EXPECT_FALSE(spy);
}

TEST(SelectionSpy, WithoutACallBackItStillGoesAfterTheFirstChange)
{
    gui::MapView view(new render::Map);
    QPointer<SelectionSpy> spy = new SelectionSpy(&view);
    view.selectionModel()->notifyFeatureSelectionChanged();
    deliverDeletes();
    EXPECT_FALSE(spy);
}

TEST(SelectionSpy, ACallBackThatChangesTheSelectionAgainRunsOnce)
{
    gui::MapView view(new render::Map);
    int runs = 0;
    auto *spy = new SelectionSpy(&view);
    spy->setCallback([&] {
        ++runs;
        // Notifies from inside the call-back: a spy still armed at this point would run it again,
        // without end.
        view.selectionModel()->notifyFeatureSelectionChanged();
    });
    view.selectionModel()->notifyFeatureSelectionChanged();
    EXPECT_EQ(runs, 1);
    deliverDeletes();
}

TEST(SelectionSpy, GoesUnrunWithItsView)
{
    int runs = 0;
    // Declared outside the block so that it can be asked after the view is destroyed. No deletes
    // are delivered here: the spy must go together with the view.
    QPointer<SelectionSpy> spy;
    {
        gui::MapView view(new render::Map);
        spy = new SelectionSpy(&view);
        spy->setCallback([&runs] { ++runs; });
    }
    EXPECT_FALSE(spy);
    EXPECT_EQ(runs, 0);
}

TEST(SelectionSpy, AClearedCallBackIsNotRun)
{
    gui::MapView view(new render::Map);
    int runs = 0;
    auto *spy = new SelectionSpy(&view);
    spy->setCallback([&runs] { ++runs; });
    spy->setCallback(nullptr);
    view.selectionModel()->notifyFeatureSelectionChanged();
    EXPECT_EQ(runs, 0);
    deliverDeletes();
}
