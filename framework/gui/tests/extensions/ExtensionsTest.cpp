/*
 * Plugs minimal test classes into the dispatcher, registries and extension templates of the GUI
 * and checks what comes back. Empty request types drive the handler dispatcher and the dialog
 * registry; small page, editor, pane and controller classes are handed over as template arguments
 * and then looked for in the objects the extensions create. The stubs leave their traces in
 * counters or in the request itself, and a test reads them after the call. The one state that
 * outlives a test is the static trigger count, which has to be set to zero before use.
 */
#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/EditorExtensions.h>

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/render/GeometryStyleClassExtension.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/utils/AnyHandler.h>

#include <QAction>

#include <gtest/gtest.h>

#include <any>

using namespace norvia;

namespace {

struct Request : utils::HandlerAcceptor
{
};
// Derives from Request, so a handler for Request names a base of this type as well.
struct SpecialRequest : Request
{
};
// Shares nothing but the acceptor base with the other two, for the tests that need a kind without
// a handler or dialog.
struct OtherRequest : utils::HandlerAcceptor
{
};

} // namespace

TEST(AnyHandlerDispatcher, TheFirstHandlerOfTheRequestsTypeAnswers)
{
    utils::AnyHandlerDispatcher dispatcher;
    // Answers 1 where the later handler of the same type answers 2, so the result tells which of
    // the two ran.
    dispatcher.addHandler(utils::AnyHandler::of<SpecialRequest>([](SpecialRequest &, const std::any &) { return 1; }));
    dispatcher.addHandler(utils::AnyHandler::of<Request>([](Request &, const std::any &arguments) {
        // An empty any is tested first because any_cast would throw on it. The plain request
        // passes 5 and gets 10 + 5 = 15.
        return 10 + (arguments.has_value() ? std::any_cast<int>(arguments) : 0);
    }));
    dispatcher.addHandler(utils::AnyHandler::of<SpecialRequest>([](SpecialRequest &, const std::any &) { return 2; }));

    SpecialRequest special;
    Request plain;
    OtherRequest other;
    struct Case { const char *name; utils::HandlerAcceptor *request; std::any arguments; bool handled; int answer; };
    const Case cases[] = {
        {"the earlier handler of the exact type", &special, {}, true, 1},
        {"a base-type handler with arguments", &plain, 5, true, 15},
        {"no handler of the type", &other, {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dispatcher.canHandle(*c.request), c.handled);
        // Dispatched even where canHandle says no: a kind without a handler must come back as an
        // empty any, not as an exception.
        const std::any answer = dispatcher.dispatch(*c.request, c.arguments);
        ASSERT_EQ(answer.has_value(), c.handled);
        if (c.handled) {
            EXPECT_EQ(std::any_cast<int>(answer), c.answer);
        }
    }
}

namespace {

// Carries the wanted answer in and the traces of the call out. The dialog's methods are const, so
// the request is where a call leaves its mark.
struct SchemaRequest : utils::HandlerAcceptor
{
    bool accept = false;
    int shown = 0;
    QWidget *parent = nullptr;
};

// A dialog that answers from the request itself.
class SchemaDialogModel : public gui::DialogInterface
{
public:
    using SpecType = SchemaRequest;

    // The entry for a request of unknown kind. The cast gives null for another type and the &&
    // then returns false without showing anything; a SchemaRequest goes on to the typed overload.
    bool showModal(utils::HandlerAcceptor &request, Gui *gui, QWidget *parent,
                   gui::TableSchemaDialogInvoker *invoker) const override
    {
        auto *spec = dynamic_cast<SchemaRequest *>(&request);
        return spec && showModal(*spec, gui, parent, invoker);
    }
    // Counts before it answers, so a cancelled request shows one call too.
    bool showModal(SchemaRequest &spec, Gui *, QWidget *parent, gui::TableSchemaDialogInvoker *) const
    {
        ++spec.shown;
        spec.parent = parent;
        return spec.accept;
    }
};

} // namespace

TEST(DataObjectSpecDialogRegistry, AsksTheDialogOfTheRequestsKind)
{
    gui::DataObjectSpecDialogRegistry registry;
    gui::DataObjectSpecDialogExtensionImpl<SchemaDialogModel> extension;
    registry.registerExtension(&extension);

    QWidget parent;
    SchemaRequest accepted;
    accepted.accept = true;
    // The second braced value is the parent and must reach the dialog unchanged; the dialog
    // ignores the other two, so they stay null.
    EXPECT_TRUE(registry.showModal(accepted, {nullptr, &parent, nullptr}));
    EXPECT_EQ(accepted.shown, 1);
    EXPECT_EQ(accepted.parent, &parent);

    SchemaRequest cancelled;
    // False together with one showing means a cancel, not a missing dialog.
    EXPECT_FALSE(registry.showModal(cancelled, {}));
    EXPECT_EQ(cancelled.shown, 1);

    OtherRequest other;
    EXPECT_TRUE(registry.showModal(other, {})) << "a kind without a dialog goes on as it is";
}

namespace {

class PointPage : public gui::StyleWidgetTemplate<render::PointStyleImpl>
{
public:
    using gui::StyleWidgetTemplate<render::PointStyleImpl>::StyleWidgetTemplate;
    QString widgetName() const override { return QStringLiteral("point"); }

protected:
    // Empty, as the test looks at the type and the parent of the page and not at its contents.
    void updateWidgetData(bool) override {}
};

class PointEditor : public gui::GeometryEditorWidget
{
public:
    using gui::GeometryEditorWidget::GeometryEditorWidget;
    // Stores a clone, since the given point still belongs to the shown item and must not change
    // while the editor works.
    PointEditor &operator<<(const geometry::PointImpl &point)
    {
        setMapGeometry(geometry::GeometryPtr(point.clone()));
        return *this;
    }

protected:
    void setupModel() override { ++setups; }

public:
    int setups = 0;
};

class PointPane : public gui::TypedGeometryInformation<geometry::PointImpl>
{
public:
    using gui::TypedGeometryInformation<geometry::PointImpl>::TypedGeometryInformation;
    bool geometryIsChanged() const override { return false; }
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &) const override { return nullptr; }

protected:
    void init_impl() override {}
};

class RecordingController : public gui::ActionControllerWithDependencies
{
public:
    // Static, so a test reads it without the instance the extension made; it keeps its value until
    // it is set back.
    static inline int triggers = 0;
    void onTriggered() override { ++triggers; }
};

class SomeToolController : public gui::DrawingToolController
{
protected:
    // Null is enough here, because the test never triggers the action of this controller.
    gui::Tool *createTool(gui::ItemView *) override { return nullptr; }
};

} // namespace

TEST(EditorExtensions, StylePagesAndGeometryEditorsOfTheirKinds)
{
    const gui::StyleWidgetExtensionTemplate<render::PointStyleImpl, PointPage> pages;
    // The pair holds the style's type and a factory that takes the parent of the new page.
    const auto [type, factory] = pages.createMethod();
    EXPECT_EQ(type, std::type_index(typeid(render::PointStyleImpl)));
    QWidget parent;
    gui::StyleWidget *page = factory(&parent);
    ASSERT_TRUE(dynamic_cast<PointPage *>(page));
    // As a child of the local widget the page is deleted with it, so the test doesn't delete it.
    EXPECT_EQ(page->parentWidget(), &parent);

    const gui::GeometryWidgetExtensionBase<geometry::PointImpl, PointEditor> editors;
    EXPECT_EQ(editors.geometryType(), std::type_index(typeid(geometry::PointImpl)));
    const auto point = std::make_shared<geometry::PointImpl>(nullptr, 3, 4);
    // The item is passed to create itself: the editor must hold its geometry at once, without a
    // call of update.
    auto *editor = static_cast<PointEditor *>(editors.create(&parent, std::make_shared<gui::Item>(point, nullptr)));
    ASSERT_TRUE(editor->mapGeometry());
    EXPECT_NE(editor->mapGeometry(), point) << "the editor edits its own copy";
    EXPECT_EQ(editor->setups, 1);
    // The editor still holds the point here. It must drop it, or it would go on editing the
    // geometry of the item shown before.
    editors.update(editor, std::make_shared<gui::Item>(
                               std::make_shared<geometry::LineStringImpl>(nullptr, QPolygonF()), nullptr));
    EXPECT_FALSE(editor->mapGeometry()) << "another kind leaves the editor empty";

    const gui::GenericItemPropertyWidgetExtension<geometry::PointImpl, PointPane> panes;
    EXPECT_TRUE(panes.supports(typeid(geometry::PointImpl)));
    EXPECT_FALSE(panes.supports(typeid(geometry::LineStringImpl)));
    // Made without a parent, so the pane belongs to the caller.
    std::unique_ptr<gui::GeometryInformation> pane(panes.createGeometryWidget(nullptr));
    EXPECT_TRUE(dynamic_cast<PointPane *>(pane.get()));

    const render::GeometryStyleClassExtensionTemplate<render::PointGeometryClass> classes;
    // Kept alive until the comparison below; once released, its address could be given to the next
    // instance and the two would compare equal.
    const render::GeometryStyleClassPtr first = classes.geometryStyleClass();
    EXPECT_TRUE(std::dynamic_pointer_cast<render::PointGeometryClass>(first));
    EXPECT_NE(classes.geometryStyleClass(), first) << "a new instance each time";
}

TEST(ControllerExtensionTemplate, ActionsGetTheirControllerAndTheSetUp)
{
    QList<QAction *> setUp;
    gui::ControllerExtensionTemplate<gui::ActionControllerExtension, RecordingController> extension(
        QStringLiteral("TextStyle"), gui::RibbonActionInfo{}, [&setUp](QAction *action) { setUp.append(action); });
    QObject owner;
    QAction *action = extension.createAction(&owner);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->objectName(), QStringLiteral("TextStyle"));
    // The set-up has run by the time createAction returns, once and on the returned action.
    EXPECT_EQ(setUp, QList<QAction *>{action});
    ASSERT_TRUE(dynamic_cast<RecordingController *>(extension.controller()));
    EXPECT_EQ(extension.controller()->parent(), action) << "the controller belongs to its action";
    // Set back because the count is static and may hold triggers from an earlier run in the same
    // process.
    RecordingController::triggers = 0;
    action->trigger();
    EXPECT_EQ(RecordingController::triggers, 1);

    gui::ControllerExtensionTemplate<gui::ActionControllerExtension, RecordingController> withoutSetUp(
        QStringLiteral("TextStyle"), gui::RibbonActionInfo{});
    // Calling an empty std::function throws this, so an extension that makes actions needs a
    // set-up function, even one that does nothing.
    EXPECT_THROW(withoutSetUp.createAction(&owner), std::bad_function_call);

    gui::ControllerExtensionTemplate<gui::ToolControllerExtension, SomeToolController> tools(
        QStringLiteral("EllipseDraw"), gui::RibbonActionInfo{}, [](QAction *made) { made->setText("Эллипс"); });
    // The controller is there before the first action is created.
    EXPECT_TRUE(dynamic_cast<SomeToolController *>(tools.controller()));
    QAction *toolAction = tools.createAction(&owner);
    EXPECT_EQ(toolAction->text(), QStringLiteral("Эллипс"));
    // The set-up passed in sets just the text, so being checkable comes from the extension.
    EXPECT_TRUE(toolAction->isCheckable());
}
