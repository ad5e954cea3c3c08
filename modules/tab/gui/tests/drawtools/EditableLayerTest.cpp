// Drawn objects go into the map's editable layer: its table keeps them as
// steps of its history until a save writes them into the TAB files.

#include "DrawSupport.h"

#include <norvia/tabgui/ShapeDrawTools.h>

#include <norvia/dp/TransactionalTable.h>
#include <norvia/render/StyleService.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The session's table behind a history journaled beside it, as the program opens it.
struct EditableSession : DrawingSession
{
    EditableSession() : DrawingSession(32633)
    {
        if (!created.table)
            return;
        map->setEditableLayer(nullptr);
        history = std::make_shared<dp::TransactionalTable>(created.table, path + QStringLiteral(".hlog"));
        editable = new render::TableLayer(history);
        map->addLayer(editable);
        map->setEditableLayer(editable);
    }

    // A drag with a new tool of the kind.
    template <class Tool>
    void draw(const QPoint &press, const QPoint &release)
    {
        Tool tool(view.get(), &styles);
        view->setTool(&tool);
        drag(press, release, Qt::NoModifier);
        view->setTool(nullptr);
    }

    render::StyleService styles;
    std::shared_ptr<dp::TransactionalTable> history;
    render::TableLayer *editable = nullptr;
};

TEST(EditableLayer, drawnObjectsAreStepsOfTheTablesHistoryAndTheSaveWritesThoseLeft)
{
    EditableSession session;
    ASSERT_TRUE(session.history);
    session.draw<gui::RectangleDrawTool>({50, 40}, {150, 90});
    session.draw<gui::ArcDrawTool>({300, 50}, {350, 20});
    ASSERT_EQ(session.history->history().inserted().size(), 2);
    EXPECT_EQ(session.history->count(dp::QuerySelectAll()), 2u);
    // The layer's view of the rectangle finds the new objects too.
    const QRectF drawn(session.scene({50, 40}), session.scene({150, 90}));
    const dp::QuerySelectInMbr inView(dp::GeoRect(drawn.normalized(), session.history->coordSystem()));
    EXPECT_EQ(session.history->count(inView), 1u);

    session.history->undo();
    ASSERT_EQ(session.history->history().inserted().size(), 1);
    const geometry::GeometryPtr kept = geometryOf(session.history->history().inserted().front());
    ASSERT_TRUE(std::dynamic_pointer_cast<geometry::RectangleImpl>(kept));
    session.history->redo();
    session.history->undo();

    session.history->saveChanges();
    EXPECT_FALSE(session.history->hasChanges());
    EXPECT_FALSE(QFileInfo::exists(session.path + QStringLiteral(".hlog")));
    session.map->setEditableLayer(nullptr);
    session.view.reset();
    session.created = {};
    session.history.reset();

    const QList<geometry::GeometryPtr> saved = session.reopened();
    ASSERT_EQ(saved.size(), 1);
    ASSERT_TRUE(std::dynamic_pointer_cast<geometry::RectangleImpl>(saved.front()));
    const QRectF box = saved.front()->boundingRect().normalized();
    EXPECT_NEAR(box.width(), drawn.normalized().width(), 1.0);
    EXPECT_NEAR(box.height(), drawn.normalized().height(), 1.0);
}

// Without an editable layer, or over a table that keeps no history, a drag
// changes no table.
TEST(EditableLayer, aMapWithoutATableThatTakesEditsTakesNothing)
{
    EditableSession session;
    ASSERT_TRUE(session.history);
    session.map->setEditableLayer(nullptr);
    session.draw<gui::RectangleDrawTool>({50, 40}, {150, 90});
    EXPECT_FALSE(session.history->hasChanges());
    session.history->setReadOnly(true);
    session.map->setEditableLayer(session.editable);
    session.draw<gui::RectangleDrawTool>({50, 40}, {150, 90});
    EXPECT_FALSE(session.history->hasChanges());
    EXPECT_FALSE(QFileInfo::exists(session.path + QStringLiteral(".hlog")));
}

} // namespace
