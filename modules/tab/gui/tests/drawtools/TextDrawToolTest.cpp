// Typing texts onto a map view with the text tool, as a user would: click,
// type, commit or drop; the committed texts saved through our provider and
// read back by GDAL.

#include "DrawSupport.h"
#include "../../../tests/tabread/TabReadSupport.h"

#include <norvia/tabgui/TextDrawTool.h>
#include <norvia/tabgui/TextStyleActionController.h>
#include <norvia/tabgui/TorvelTextStyleDataDialog.h>

#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/render/StyleService.h>
#include <norvia/style/OverrideTorvelTextStyle.h>

#include <QAction>
#include <QPointer>
#include <QClipboard>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Drives the text tool with synthetic mouse and key events and watches two things: the text still
// being typed, held by the subtool, and the finished texts, which the textCreated signal delivers
// into the committed list. The TextTyping fixture builds a session, sets a fresh tool on its view
// and offers small helpers for clicking, typing and pressing keys. A click has to come before
// typing, and tests that run several cases clear the list between them so that a count of one
// refers to the current case.
struct Committed
{
    std::shared_ptr<geometry::TextImpl> text;
    std::shared_ptr<OverrideTorvelTextStyle> style;
};

class TextTyping : public ::testing::Test
{
public:
    void SetUp() override
    {
        session = std::make_unique<DrawingSession>(32633);
        // A failure here skips the test body, yet TearDown still runs, so TearDown has to cope
        // with a session or a tool that was never made.
        ASSERT_TRUE(session->created.table);
        makeTool();
    }
    void TearDown() override
    {
        if (session && session->view)
            session->view->setTool(nullptr);
        // The tool is taken off the view first and deleted while the session and the style service
        // still exist. The guarded pointer is null if the tool is already gone, and deleting null
        // does nothing.
        delete tool.data();
    }

    // Also serves as the change to another tool in the middle of a test. Taking the old tool off
    // the view commits its typed text, and as the old tool is deleted after that, its connection
    // is still there to deliver it.
    void makeTool()
    {
        if (tool) {
            session->view->setTool(nullptr);
            delete tool.data();
        }
        // The view owns its tools.
        tool = new gui::TextDrawTool(session->view.get(), &service);
        session->view->setTool(tool);
        QObject::connect(tool.data(), &gui::TextDrawTool::textCreated,
                         [this](const geometry::GeometryPtr &g, const render::StylePtr &s) {
                             committed.push_back({std::dynamic_pointer_cast<geometry::TextImpl>(g),
                                                  std::dynamic_pointer_cast<OverrideTorvelTextStyle>(s)});
                         });
        session->view->setFocus();
    }

    void click(const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(session->view.get(), button, Qt::NoModifier, at);
        QTest::mouseRelease(session->view.get(), button, Qt::NoModifier, at);
    }
    // QTest types ASCII only: other characters arrive as the keyboard sends them.
    void type(const QString &text)
    {
        // The events go straight to the view and carry no usable key code, so the tool can go by
        // the text alone. No key releases are sent.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(session->view.get(), &press);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Unlike the events sent by type, a click through QTest also passes the shortcut handling
        // of Qt, which the paste test depends on.
        QTest::keyClick(session->view.get(), k, modifiers);
    }

    // Takes the current collection, replaces its entry for texts and hands the collection back, so
    // styles of other objects stay. Apart from the size the text style is reset to its defaults.
    void setNewTextSize(double size)
    {
        auto collection = service.newObjectStyle();
        TorvelTextStyleData data;
        data.setFontSize(size);
        collection->setStyle(QStringLiteral("Text"), std::make_shared<OverrideTorvelTextStyle>(data));
        service.setNewObjectStyle(*collection);
    }

    // Declared before the session and so destroyed after it, because the tool holds a pointer to
    // this service.
    render::StyleService service;
    std::unique_ptr<DrawingSession> session;
    QPointer<gui::TextDrawTool> tool;
    std::vector<Committed> committed;
};

} // namespace

// Return with Shift, Ctrl or Alt breaks the line, and without them it commits. The keypad flag
// does not count as such a modifier: Enter with Ctrl and the flag breaks the line, while Enter
// with the flag alone commits.
TEST_F(TextTyping, EnterCommitsOneTextAtTheClickedPoint)
{
    EXPECT_EQ(session->view->cursor().shape(), Qt::CrossCursor);
    const QPoint at(100, 120);
    click(at);
    ASSERT_TRUE(tool->subtool()->inProcess());
    type(QStringLiteral("Мост"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("x"));
    key(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    type(QStringLiteral("y"));
    key(Qt::Key_Return, Qt::AltModifier);
    type(QStringLiteral("zq"));
    // Backspace turns "zq" into "z". Delete and Left must leave the text alone, although they
    // arrive as key presses like the letters.
    key(Qt::Key_Backspace);
    key(Qt::Key_Delete);
    key(Qt::Key_Left);
    EXPECT_EQ(tool->subtool()->text()->text(), QStringLiteral("Мост\nx\ny\nz"));
    EXPECT_TRUE(committed.empty());
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_FALSE(tool->subtool()->inProcess());
    const Committed &c = committed[0];
    ASSERT_TRUE(c.text && c.style);
    EXPECT_EQ(c.text->text(), QStringLiteral("Мост\nx\ny\nz")) << "no invisible character from Delete";
    const QPointF scene = session->scene(at);
    EXPECT_NEAR(c.text->startPoint().x(), scene.x(), 1e-6);
    EXPECT_NEAR(c.text->startPoint().y(), scene.y(), 1e-6);

    session->save({c.text});
    const std::vector<GdalRow> rows = gdalRows(session->path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].wkt.startsWith(QLatin1String("POINT"))) << rows[0].wkt.toStdString();
    // The line breaks have to come back from the file as real line breaks inside the label.
    EXPECT_TRUE(rows[0].style.startsWith(QStringLiteral("LABEL(t:\"Мост\nx\ny\nz\","))) << rows[0].style.toStdString();
}

TEST_F(TextTyping, EscapeDropsAndClicksStartAfresh)
{
    click({50, 50});
    type(QStringLiteral("abc"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(tool->subtool()->inProcess());
    EXPECT_TRUE(committed.empty());

    click({60, 60}, Qt::RightButton);
    EXPECT_FALSE(tool->subtool()->inProcess()) << "the right button does nothing";

    click({70, 70});
    type(QStringLiteral("one"));
    // One click does two things: it finishes "one" and opens an empty text at the new place. The
    // next click finds that text empty and adds nothing to the list.
    click({200, 200});
    ASSERT_EQ(committed.size(), 1u) << "a click commits and starts anew";
    EXPECT_EQ(committed[0].text->text(), QStringLiteral("one"));
    EXPECT_TRUE(tool->subtool()->inProcess());
    EXPECT_EQ(tool->subtool()->text()->text(), QString());
    click({220, 220});
    EXPECT_EQ(committed.size(), 1u) << "an empty text is never inserted";
}

// The same Ctrl+V has two possible receivers, the text being typed and an action of the view.
// During typing the tool takes it, and the line break of the clipboard is kept.
TEST_F(TextTyping, PasteAppendsTheClipboardAndKeepsShortcutsAway)
{
    QAction paste(session->view.get());
    paste.setShortcut(QKeySequence::Paste);
    session->view->addAction(&paste);
    QSignalSpy fired(&paste, &QAction::triggered);
    QApplication::clipboard()->setText(QStringLiteral("две\nстроки"));
    click({80, 80});
    type(QStringLiteral(">"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tool->subtool()->text()->text(), QStringLiteral(">две\nстроки"));
    EXPECT_EQ(fired.count(), 0) << "no shortcut while typing";
    key(Qt::Key_Escape);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fired.count(), 1) << "the shortcut works again once typing ends";
}

// Each change is made twice, once with nothing typed, which must leave no object, and once with a
// letter, which must be committed.
TEST_F(TextTyping, FocusLayerAndToolChangesCommitTypedTexts)
{
    struct Case { const char *name; std::function<void(TextTyping &)> change; };
    // The fixture is passed in because the functions capture nothing. The layer case puts the
    // editable layer back at once, as the clicks that follow need one.
    const Case cases[] = {
        {"focus loss", [](TextTyping &t) { t.session->view->clearFocus(); }},
        {"editable layer changing",
         [](TextTyping &t) {
             t.session->map->setEditableLayer(nullptr);
             t.session->map->setEditableLayer(t.session->layer);
         }},
        {"another tool", [](TextTyping &t) { t.makeTool(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The view needs the focus before each case, since clearing a focus it does not have would
        // cause no focus loss.
        session->view->activateWindow();
        session->view->setFocus();
        committed.clear();
        click({90, 90});
        c.change(*this);
        EXPECT_TRUE(committed.empty()) << "an empty text is dropped";
        session->view->setFocus();
        click({90, 90});
        type(QStringLiteral("t"));
        c.change(*this);
        ASSERT_EQ(committed.size(), 1u);
        EXPECT_EQ(committed[0].text->text(), QStringLiteral("t"));
        EXPECT_FALSE(tool->subtool()->inProcess());
    }
}

// The size is set after the tool was built, so the tool has to look up the style when a text is
// made. A size of 4 comes out as 6 and 120 as 96, while 12 passes unchanged.
TEST_F(TextTyping, NewTextsTakeTheNewObjectStyleWithinSizeLimits)
{
    struct Case { double asked; double got; };
    for (const Case &c : {Case{4, 6}, Case{120, 96}, Case{12, 12}}) {
        SCOPED_TRACE(c.asked);
        setNewTextSize(c.asked);
        committed.clear();
        click({100, 100});
        type(QStringLiteral("s"));
        key(Qt::Key_Return);
        ASSERT_EQ(committed.size(), 1u);
        EXPECT_DOUBLE_EQ(committed[0].style->data().fontSize(), c.got);
    }
}

// The box is kept in scene coordinates, so it has to be rescaled on a zoom for its width in pixels
// to stay the same.
TEST_F(TextTyping, ZoomKeepsTheScreenSize)
{
    click({100, 100});
    type(QStringLiteral("zoom"));
    const render::Viewport *vp = session->view->viewport();
    const double before = vp->mapToDevice(tool->subtool()->text()->boundingRect()).width();
    session->view->zoomAt(QPointF(200, 150), 2);
    const double after = vp->mapToDevice(tool->subtool()->text()->boundingRect()).width();
    EXPECT_NEAR(after, before, 1e-6);
    // Two zero widths would agree as well, so the comparison counts just for a box with some
    // width.
    EXPECT_GT(before, 0);
}

// Typing goes on through the change of system: the start point is converted and the text itself is
// untouched. The tolerance of 1e-8 degrees is about a millimetre on the ground.
TEST_F(TextTyping, ASystemChangeKeepsTheGroundPoint)
{
    click({100, 100});
    type(QStringLiteral("geo"));
    const QPointF utm = tool->subtool()->text()->startPoint();
    session->view->setCoordSystem(shippedFactory()->createFromEpsg(4326));
    ASSERT_TRUE(tool->subtool()->inProcess());
    const auto expected = cs2cs(utm, QStringLiteral("EPSG:32633"), QStringLiteral("EPSG:4326"));
    ASSERT_TRUE(expected);
    const QPointF now = tool->subtool()->text()->startPoint();
    EXPECT_NEAR(now.x(), expected->x(), 1e-8);
    EXPECT_NEAR(now.y(), expected->y(), 1e-8);
    EXPECT_EQ(tool->subtool()->text()->text(), QStringLiteral("geo"));

    session->view->setCoordSystem(nullptr);
    EXPECT_EQ(tool->subtool()->text()->startPoint(), now) << "without a system the point stays";
}

TEST_F(TextTyping, ATextPlacedAfterTheStyleActionCarriesItsStyle)
{
    setNewTextSize(12);
    // The controller below is given no service, so it has to find one through the locator. It must
    // be the same service the tool uses, or the chosen style would not reach the typed text.
    serviceLocator.add<render::StyleService>(&service);
    TorvelTextStyleData chosen;
    chosen.setFontSize(12);
    chosen.textRendererRef().setColor(Qt::red);
    {
        // The answerer stands in for the user: it finds the open dialog among all widgets, puts
        // the chosen style into it and accepts. It lives in this inner block, so it no longer
        // answers when the typing starts.
        const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *dialog = qobject_cast<gui::TorvelTextStyleDataDialog *>(w))
                    dialog->setTextStyleData(chosen);
            gui::DialogAnswer answer;
            answer.button = QDialog::Accepted;
            return answer;
        });
        TextStyleActionController().onTriggered(nullptr);
    }
    serviceLocator.remove<render::StyleService>(&service);
    // The dialog may have taken the focus, and the typing below wants it on the view.
    session->view->setFocus();
    click({100, 100});
    type(QStringLiteral("red"));
    key(Qt::Key_Return);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].style->data().textRendererRef().color(), QColor(Qt::red));
}

// The letters should keep their proportions on the ground. A degree of longitude shrinks with the
// cosine of the latitude, so at 60 degrees a box of equal ground sides is half as high as wide in
// degrees. Comparing ratios of height to width makes the scales of the two views drop out.
TEST_F(TextTyping, OnALatLongMapTheBoxHeightFollowsTheLatitude)
{
    click({100, 100});
    type(QStringLiteral("box"));
    const QRectF projected = tool->subtool()->text()->boundingRect();
    key(Qt::Key_Escape);

    session->view->setCoordSystem(shippedFactory()->createFromEpsg(4326));
    session->view->showRect(QRectF(14, 59.5, 0.4, 1.0)); // centred on 60 degrees north
    click({100, 100});
    type(QStringLiteral("box"));
    const QRectF latLong = tool->subtool()->text()->boundingRect();
    ASSERT_GT(projected.width(), 0);
    ASSERT_GT(latLong.width(), 0);
    // At 60 degrees a degree of latitude is twice a degree of longitude on the ground.
    EXPECT_NEAR(latLong.height() / latLong.width(), 0.5 * projected.height() / projected.width(), 1e-9);
}

TEST_F(TextTyping, ASystemTheTextCannotFollowCommitsItWhereItWasTyped)
{
    // Far beyond the zone's reach: no latitude and longitude there.
    session->view->showRect(QRectF(1e9, 5e6, 4000, 3000));
    click({100, 100});
    type(QStringLiteral("here"));
    const QPointF typedAt = tool->subtool()->text()->startPoint();
    const cs::CoordSystemPtr latLong = shippedFactory()->createFromEpsg(4326);
    QPointF ignored;
    // Makes sure the premise holds: the conversion has to report failure or give a coordinate that
    // is not finite. If it worked, the text could simply follow and the test would show nothing.
    const bool converted = cs::CoordTransform(session->map->coordSystem(), latLong).forward(typedAt, ignored);
    ASSERT_FALSE(converted && std::isfinite(ignored.x()) && std::isfinite(ignored.y()))
        << "the case needs a conversion that fails";
    // The view changes its system while the map keeps its own, so the committed text can be
    // compared with the system of the map afterwards.
    session->view->setCoordSystem(latLong);
    EXPECT_FALSE(tool->subtool()->inProcess());
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].text->startPoint(), typedAt);
    EXPECT_TRUE(cs::CoordSystem::testEqual(committed[0].text->coordSystem(), session->map->coordSystem()))
        << "in its own system";
}

// The start point of a text snaps as the ends of a drag do. Near is about 3.6 pixels from the node
// and far about 36.
TEST_F(TextTyping, InSnapModeAClickNearANodeStartsTheTextOnIt)
{
    // Another layer shows a point: its node is what a click snaps to.
    const QPoint nodePixel(220, 140);
    const std::optional<QPointF> node = addNodeLayer(*session->map, session->scene(nodePixel));
    ASSERT_TRUE(node);
    const QPointF stored = *node;

    struct Case
    {
        const char *name;
        bool snapMode;
        QPoint at;
        bool snapped;
    } cases[] = {
        {"snap mode, near the node", true, nodePixel + QPoint(3, -2), true},
        {"snap mode, far from it", true, nodePixel + QPoint(30, 20), false},
        {"no snap mode", false, nodePixel + QPoint(3, -2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        committed.clear();
        session->view->setSnapMode(c.snapMode);
        click(c.at);
        type(QStringLiteral("N"));
        key(Qt::Key_Return);
        ASSERT_EQ(committed.size(), 1u);
        // A snapped text has to start at the exact position of the node, not at the pixel clicked
        // or the point first asked for.
        const QPointF expected = c.snapped ? stored : session->scene(c.at);
        EXPECT_NEAR(committed[0].text->startPoint().x(), expected.x(), 1e-6);
        EXPECT_NEAR(committed[0].text->startPoint().y(), expected.y(), 1e-6);
    }
}
