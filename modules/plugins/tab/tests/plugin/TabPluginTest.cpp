// The TAB plug-in as the program loads it: found by the plug-in manager in
// the build's plug-in folder, never linked.

#include <norvia/Render.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/engine/EngineExtension.h>
#include <norvia/gui/AnsweredDialog.h>
#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/ItemEditorExtensions.h>
#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/StyleCollectionEditor.h>
#include <norvia/gui/StyledButton.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/GeometryStyleClassExtension.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/StyleExtension.h>
#include <norvia/render/TorvelStyleService.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/stylemodels/PatternStyleModels.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/StyleCatalogServiceImpl.h>
#include <norvia/stylemodels/SymbolStyleModels.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/style/TorvelStyleServiceImpl.h>
#include <norvia/style/TorvelTextStyleClass.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/GeometryExtensions.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/ResemblanceExtensions.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/tabgui/TabTableSpecDialogModel.h>
#include <norvia/tab/layer/TorvelFeatureLayer.h>
#include <norvia/tab/mif/GeometryMifExtensions.h>
#include <norvia/tab/mif/StyleMifExtensions.h>
#include <norvia/tab/mxp/TorvelMxpGeometryExtension.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabFileExtension.h>
#include <norvia/tab/provider/TabSchemaDriver.h>
#include <norvia/tab/provider/TabTable.h>
#include <norvia/tabgui/ArcGeometryEditorWidget.h>
#include <norvia/tabgui/EllipseGeometryEditorWidget.h>
#include <norvia/tabgui/FontSymbolStyleWidget.h>
#include <norvia/tabgui/GeometryInformationPanes.h>
#include <norvia/tabgui/LineStyleWidget.h>
#include <norvia/tabgui/PictureSymbolStyleWidget.h>
#include <norvia/tabgui/PolygonStyleWidget.h>
#include <norvia/tabgui/RectangleGeometryEditorWidget.h>
#include <norvia/tabgui/ItemAdapters.h>
#include <norvia/tabgui/ShapeDrawTools.h>
#include <norvia/tabgui/TextItemEditor.h>
#include <norvia/tabgui/TextDrawTool.h>
#include <norvia/tabgui/TextStyleActionController.h>
#include <norvia/tabgui/RoundRectangleGeometryEditorWidget.h>
#include <norvia/tabgui/TextGeometryEditorWidget.h>
#include <norvia/tabgui/TextItemPropertiesWidgetExtension.h>
#include <norvia/tabgui/TextStyleWidget.h>
#include <norvia/tabgui/Torvel3SymbolStyleWidget.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QImage>
#include <QPluginLoader>
#include <QWidget>

#include <type_traits>
#include <typeindex>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

// The macro must expand to a string literal, because QStringLiteral builds its data at compile
// time. The same folder is searched by pluginFile() and given to both cores that load plug-ins
// here, so the path the manager reports and the one found by hand can be compared directly.
const QString pluginFolder = QStringLiteral(NORVIA_TAB_PLUGIN_DIR);

// Matches a part of the file name, so the platform's prefix and suffix don't matter:
// "libtorvel_plugin.so" and "torvel_plugin.dll" are both found. The first match in the folder
// listing wins. The canonical path has symbolic links resolved, and the manager must report that
// same form for the file name check to hold.
QString pluginFile()
{
    for (const QFileInfo &file : QDir(pluginFolder).entryInfoList(QDir::Files))
        if (file.fileName().contains(QLatin1String("torvel_plugin")))
            return file.canonicalFilePath();
    // A null string means that no file matched. Callers don't test for it; a comparison with the
    // loaded plug-in's path or instance fails instead.
    return {};
}

// The program's start: a core whose plug-in manager looks in the build's plug-in folder.
struct LoadedPlugin : ::testing::Test
{
    // Runs before each test body. The folder has to be known before loadPlugins() searches it, and
    // the plug-in can be looked up only once loading is over.
    void SetUp() override
    {
        // The result is dropped: the call is made for its effect, and it comes first so that this
        // is in place before any plug-in code runs.
        nt::shippedFactory();
        render.pluginManager()->setPluginDirectories({pluginFolder});
        render.pluginManager()->loadPlugins();
        plugin = render.pluginManager()->plugin(QStringLiteral("TabPlugin"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below use
        // plugin without checking it for null.
        ASSERT_TRUE(plugin);
    }

    // GoogleTest builds a new fixture object for every test, so each one starts with its own core
    // and its own loading of the plug-in folder. What lives outside the core, such as
    // serviceLocator and the plug-in instance itself, is shared by all tests of the process.
    Render render;
    // Borrowed from the plug-in manager; nothing here deletes it.
    plugin::Plugin *plugin = nullptr;
};

// Builds a predicate that accepts T and classes derived from it, and answers false for null. The
// cast crosses the border between the plug-in and the test, so it also shows that both sides agree
// on the type information of T.
template <class T>
std::function<bool(const plugin::Extension *)> is()
{
    return [](const plugin::Extension *e) { return dynamic_cast<const T *>(e) != nullptr; };
}

// An extension of kind E whose product is a fresh T: adapters owned by the
// caller, editors shared and without a parent.
template <class E, class T>
std::function<bool(const plugin::Extension *)> makes()
{
    // The extension is recognised first, and its create method is called only on a match, so
    // running this predicate over a mixed list builds nothing for the other kinds.
    return [](const plugin::Extension *e) {
        const auto *extension = dynamic_cast<const E *>(e);
        if (!extension)
            return false;
        // The branch is chosen at compile time from T. It has to be, because E offers just one of
        // the two create methods and the discarded branch is not instantiated for it.
        if constexpr (std::is_base_of_v<gui::ItemEditor, T>) {
            const std::shared_ptr<gui::ItemEditor> editor = extension->createEditor();
            // A use count of 1 means that the extension kept no shared copy, which is how the test
            // knows the editor is fresh. The cast comes first and yields null for a null editor,
            // so parent() is not reached in that case.
            return dynamic_cast<T *>(editor.get()) && !editor->parent() && editor.use_count() == 1;
        } else {
            // The caller owns the adapter, so the smart pointer deletes it as soon as its type has
            // been checked.
            const std::unique_ptr<gui::GenericGeometryItemAdapter> adapter(extension->createAdapter());
            return dynamic_cast<T *>(adapter.get()) != nullptr;
        }
    };
}

// One expected extension: a label for failure messages and the predicate that recognises it. The
// position of a row in the list is part of the expectation.
struct Row
{
    const char *what;
    std::function<bool(const plugin::Extension *)> matches;
};

// The framework's collection page, made for the family's collection style
// and able to take one.
bool collectionPage(const plugin::Extension *e)
{
    // Both template arguments belong to the type, so this cast separates the collection page from
    // the other style pages, which use the same template with another style and widget.
    const auto *pages = dynamic_cast<const gui::StyleWidgetExtensionTemplate<TorvelCollectionStyle,
                                                                             gui::StyleCollectionEditor> *>(e);
    if (!pages)
        return false;
    // The extension hands out the style type it serves together with a function that builds the
    // page; both halves are checked below.
    const auto [served, factory] = pages->createMethod();
    // The parent stands on the stack and deletes the page with it on every way out of the
    // function, so the page needs no delete of its own once it has been made a child.
    QWidget parent;
    auto *page = dynamic_cast<gui::StyleCollectionEditor *>(factory(&parent));
    // The order of the conditions matters: a page of the wrong class gives null and is rejected
    // before its parent is read.
    if (served != std::type_index(typeid(TorvelCollectionStyle)) || !page || page->parent() != &parent)
        return false;
    // A round trip through the page: it must accept a collection style and give one back. The type
    // of the result is checked, not whether it is the same object.
    page->setStyle(std::make_shared<TorvelCollectionStyle>());
    return dynamic_cast<TorvelCollectionStyle *>(page->style().get()) != nullptr;
}

// The whole list in order.
const std::vector<Row> &expectedRows()
{
    // Built on the first call and shared by later ones. The tests pair row i with extension i, so
    // a new extension needs its row at the same place as in the plug-in's list, and the literal
    // count of 66 in the order test has to change with it.
    static const std::vector<Row> rows = {
        {"TAB provider", is<dp::DataProviderExtensionImpl<TabDataProvider>>()},
        {"TAB layers", is<render::LayerExtensionTemplate<TabTable>>()},
        {"arc kind", is<ArcExtension>()},
        {"ellipse kind", is<EllipseExtension>()},
        {"rectangle kind", is<RectangleExtension>()},
        {"round rectangle kind", is<RoundRectangleExtension>()},
        {"text kind", is<TextExtension>()},
        {"rectangle resemblance", is<geometry::RectangleResemblanceExtension>()},
        {"ellipse resemblance", is<geometry::EllipseResemblanceExtension>()},
        {"arc resemblance", is<geometry::ArcResemblanceExtension>()},
        {"round rectangle resemblance", is<geometry::RoundRectangleResemblanceExtension>()},
        {"ellipse MIF", is<geometry::EllipseMifExtension>()},
        {"round rectangle MIF", is<geometry::RoundRectangleMifExtension>()},
        {"arc MIF", is<geometry::ArcMifExtension>()},
        {"text MIF", is<geometry::TextMifExtension>()},
        {"rectangle MIF", is<geometry::RectangleMifExtension>()},
        {"text style MIF", is<geometry::TextStyleMifExtension>()},
        {"line style MIF", is<geometry::LineStyleMifExtension>()},
        {"fill style MIF", is<geometry::FillStyleMifExtension>()},
        {"symbol style MIF", is<geometry::SymbolStyleMifExtension>()},
        {"text style class", is<render::GeometryStyleClassExtensionTemplate<TorvelTextStyleClass>>()},
        {"line style", is<TorvelLineStyleExtension>()},
        {"line style page", is<gui::StyleWidgetExtensionTemplate<TorvelLineStyle, LineStyleWidget>>()},
        {"line style model", is<TorvelLineStyleModelExtension>()},
        {"polygon style", is<TorvelPolygonStyleExtension>()},
        {"polygon style page", is<gui::StyleWidgetExtensionTemplate<TorvelPolygonStyle, PolygonStyleWidget>>()},
        {"fill style model", is<TorvelFillStyleModelExtension>()},
        {"fill style", is<TorvelFillStyleExtension>()},
        {"font symbol style", is<render::StyleExtensionTemplateBase<FontSymbolStyle, render::PointGeometryClass, true>>()},
        {"font symbol page", is<gui::StyleWidgetExtensionTemplate<FontSymbolStyle, FontSymbolStyleWidget>>()},
        {"font symbol model", is<FontSymbolStyleModelExtension>()},
        {"picture symbol style", is<PictureSymbolStyleExtension>()},
        {"picture symbol page", is<gui::StyleWidgetExtensionTemplate<PictureSymbolStyle, PictureSymbolStyleWidget>>()},
        {"picture symbol model", is<PictureSymbolStyleModelExtension>()},
        {"3.0 symbol style", is<Torvel3SymbolStyleExtension>()},
        {"3.0 symbol page", is<gui::StyleWidgetExtensionTemplate<Torvel3SymbolStyle, Torvel3SymbolStyleWidget>>()},
        {"3.0 symbol model", is<Torvel3SymbolStyleModelExtension>()},
        {"text style, picked by users",
         is<render::StyleExtensionTemplateBase<OverrideTorvelTextStyle, TorvelTextStyleClass, true>>()},
        {"text style, not picked",
         is<render::StyleExtensionTemplateBase<OverrideTorvelTextStyle, TorvelTextStyleClass, false>>()},
        {"text style page", is<gui::StyleWidgetExtensionTemplate<OverrideTorvelTextStyle, TextStyleWidget>>()},
        {"collection style",
         is<render::StyleExtensionTemplateBase<TorvelCollectionStyle, render::MultiGeometryClass, true>>()},
        {"collection style page", collectionPage},
        {"TAB files", is<TorvelTabFileExtension>()},
        {"new table dialog", is<gui::DataObjectSpecDialogExtensionImpl<TabTableSpecDialogModel>>()},
        {"text style action",
         is<gui::ControllerExtensionTemplate<gui::ActionControllerExtension, TextStyleActionController>>()},
        {"text item adapter", makes<gui::GeometryItemAdapterExtension, TextItemAdapter>()},
        {"rectangle item adapter", makes<gui::GeometryItemAdapterExtension, RectItemAdapter>()},
        {"text item editor", makes<gui::ItemEditorExtension, TextItemEditor>()},
        {"ellipse tool", is<gui::ControllerExtensionTemplate<gui::ToolControllerExtension, gui::EllipseDrawToolController>>()},
        {"rectangle tool",
         is<gui::ControllerExtensionTemplate<gui::ToolControllerExtension, gui::RectangleDrawToolController>>()},
        {"round rectangle tool",
         is<gui::ControllerExtensionTemplate<gui::ToolControllerExtension, gui::RoundRectangleDrawToolController>>()},
        {"arc tool", is<gui::ControllerExtensionTemplate<gui::ToolControllerExtension, gui::ArcDrawToolController>>()},
        {"text tool", is<gui::ControllerExtensionTemplate<gui::ToolControllerExtension, gui::TextDrawToolController>>()},
        {"rectangle editor", is<gui::GeometryWidgetExtensionBase<geometry::RectangleImpl, RectangleGeometryEditorWidget>>()},
        {"round rectangle editor",
         is<gui::GeometryWidgetExtensionBase<geometry::RoundRectangleImpl, RoundRectangleGeometryEditorWidget>>()},
        {"ellipse editor", is<gui::GeometryWidgetExtensionBase<geometry::EllipseImpl, EllipseGeometryEditorWidget>>()},
        {"arc editor", is<gui::GeometryWidgetExtensionBase<geometry::ArcImpl, ArcGeometryEditorWidget>>()},
        {"text editor", is<gui::GeometryWidgetExtensionBase<geometry::TextImpl, TextGeometryEditorWidget>>()},
        {"text item properties", is<gui::TextItemPropertiesWidgetExtension>()},
        {"arc pane", is<gui::GenericItemPropertyWidgetExtension<geometry::ArcImpl, ArcGeometryInformationWidget>>()},
        {"rectangle pane",
         is<gui::GenericItemPropertyWidgetExtension<geometry::RectangleImpl, RectangleGeometryInformationWidget>>()},
        {"round rectangle pane", is<gui::GenericItemPropertyWidgetExtension<geometry::RoundRectangleImpl,
                                                                             RoundRectangleGeometryInformationWidget>>()},
        {"ellipse pane",
         is<gui::GenericItemPropertyWidgetExtension<geometry::EllipseImpl, EllipseGeometryInformationWidget>>()},
        {"workspace elements", is<gui::mxp::TorvelMxpGeometryExtension>()},
        {"style catalogue service", is<StyleCatalogServiceExtension>()},
        {"engine bridge",
         [](const plugin::Extension *e) {
             // The concrete class is recognised by the name in its meta-object, so its declaration
             // isn't needed here. The cast to the common base comes first and also keeps a null
             // pointer from being dereferenced.
             return qobject_cast<const EngineExtension *>(e) &&
                    e->metaObject()->className() == QByteArray("norvia::TorvelEngineExtension");
         }},
    };
    return rows;
}

// Gives bare pointers that belong to the caller. The tests wrap the result in an OwnedList, so the
// objects go away even when an ASSERT leaves the test early.
plugin::ExtensionList freshExtensions(plugin::Plugin *plugin)
{
    return plugin->createExtensions();
}

// Deletes the extensions at the end of the scope. This relies on them having no other owner, which
// is why the order test checks for null parents. Whoever deletes the objects sooner must also
// empty the list.
struct OwnedList
{
    explicit OwnedList(plugin::ExtensionList made) : list(std::move(made)) {}
    ~OwnedList() { qDeleteAll(list); }
    plugin::ExtensionList list;
};

// Checks the same plug-in from three sides: the manager's record of it, the loaded object's
// meta-object, and the metadata stored in the library file.
TEST_F(LoadedPlugin, IsFoundHiddenAndLoadedWithItsTexts)
{
    const QVector<plugin::PluginInfo> found = render.pluginManager()->plugins();
    // The lookup goes by id, so other plug-ins in the folder and their order don't matter. The
    // ASSERT after it has to stand before the first use of the iterator.
    const auto info = std::find_if(found.begin(), found.end(),
                                   [](const plugin::PluginInfo &p) { return p.id == QLatin1String("TabPlugin"); });
    ASSERT_NE(info, found.end());
    EXPECT_TRUE(info->hidden);
    EXPECT_TRUE(info->defaultAutoload);
    EXPECT_TRUE(info->loaded);
    EXPECT_EQ(info->fileName, pluginFile());
    // Comparing whole maps also fixes the set of languages: a second entry beside "ru" would fail
    // here, as would a changed text.
    EXPECT_EQ(info->displayName, (QMap<QString, QString>{{QStringLiteral("ru"), QStringLiteral("Модуль Torvel")}}));
    EXPECT_EQ(info->description,
              (QMap<QString, QString>{{QStringLiteral("ru"), QStringLiteral("Модуль доступа к данным в формате Torvel TAB")}}));
    EXPECT_STREQ(plugin->metaObject()->className(), "norvia::TabPlugin");
    EXPECT_FALSE(plugin->canEarlyUnload());

    // Qt reads this metadata from the library file itself. Its class name carries no namespace,
    // "TabPlugin", while the meta-object above gives the qualified "norvia::TabPlugin". The
    // plug-in's own JSON sits one level deeper, under "MetaData".
    const QJsonObject meta = QPluginLoader(pluginFile()).metaData();
    EXPECT_EQ(meta.value(QStringLiteral("IID")).toString(), QStringLiteral(NORVIA_PLUGIN_IID));
    EXPECT_EQ(meta.value(QStringLiteral("className")).toString(), QStringLiteral("TabPlugin"));
    EXPECT_EQ(meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("id")).toString(),
              QStringLiteral("TabPlugin"));

    // Qt keeps one instance per process.
    EXPECT_EQ(QPluginLoader(pluginFile()).instance(), plugin);
}

// The locator can't be asked how many entries it holds, so the test counts them by removing them
// and puts them back afterwards. Both loops end when remove() finds no further entry of this
// service.
TEST_F(LoadedPlugin, InitializePublishesTheStyleServiceOnceForEveryCall)
{
    // The cast gives the pointer the interface type under which the service is registered. The
    // comparison holds only if the test and the plug-in see one and the same singleton, not a copy
    // each.
    auto *service = static_cast<render::TorvelStyleService *>(&TorvelStyleServiceImpl::instance());
    EXPECT_EQ(serviceLocator.get<render::TorvelStyleService>(), service);
    // Every call adds one more entry; none replaces another.
    int before = 0;
    while (serviceLocator.remove<render::TorvelStyleService>(service))
        ++before;
    // Loading in SetUp must have left at least one entry. The exact number is left open, since the
    // locator is not part of this fixture's core, and the later check is relative to it.
    EXPECT_GE(before, 1);
    // Counting emptied the locator of this service, so the same number goes back in before
    // initialize() is called again.
    for (int i = 0; i < before; ++i)
        serviceLocator.add<render::TorvelStyleService>(service);
    EXPECT_TRUE(plugin->initialize());
    EXPECT_TRUE(plugin->initialize()); // the family's registration is safe to repeat
    int after = 0;
    while (serviceLocator.remove<render::TorvelStyleService>(service))
        ++after;
    // With one entry at the start, the two calls above bring it to three, and the loop removes
    // three: 1 + 2. A call that replaced an entry or skipped a known one would give less.
    EXPECT_EQ(after, before + 2);
    // Restores the number found at the start, without the two added here, so the test leaves the
    // locator as it was.
    for (int i = 0; i < before; ++i)
        serviceLocator.add<render::TorvelStyleService>(service);
}

// Compares the list from the plug-in with the expected rows by position, then looks for the same
// sequence among the extensions that the manager holds.
TEST_F(LoadedPlugin, GivesItsExtensionsInOrderWithoutParents)
{
    const OwnedList made(freshExtensions(plugin));
    const std::vector<Row> &rows = expectedRows();
    EXPECT_EQ(made.list.size(), 66);
    // Fatal, unlike the literal count above it, because the loop uses row numbers as indexes into
    // the list.
    ASSERT_EQ(size_t(made.list.size()), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << i << " " << rows[i].what);
        ASSERT_TRUE(made.list[int(i)]);
        EXPECT_TRUE(rows[i].matches(made.list[int(i)]));
        // A parent would delete its child as well, and OwnedList already does, so a null parent is
        // what makes the ownership single.
        EXPECT_EQ(made.list[int(i)]->parent(), nullptr);
    }
    EXPECT_GE(made.list.capacity(), 66);

    // A second call makes new objects; the manager's own list is the same order.
    const OwnedList again(freshExtensions(plugin));
    // Comparing addresses is enough to prove new objects, because the first list is still alive
    // and its addresses can't have been reused.
    for (plugin::Extension *extension : again.list)
        EXPECT_FALSE(made.list.contains(extension));
    plugin::ExtensionList held;
    // Extensions that match no row are left out, and the rest keep their relative order. One that
    // matched a row without coming from this plug-in would make the count below too large. Some
    // predicates build a page, an editor or an adapter on a match and drop it again.
    for (plugin::Extension *extension : render.extensionManager()->extensions())
        if (std::any_of(rows.begin(), rows.end(), [&](const Row &row) { return row.matches(extension); }))
            held.append(extension);
    ASSERT_EQ(size_t(held.size()), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].matches(held[int(i)])) << rows[i].what;
}

// Covers three style classes through four extensions, as the text style is offered twice: once for
// users to pick and once not. Those two differ in the selectable flag alone, so the order decides
// which row each is compared with.
TEST_F(LoadedPlugin, StyleKindsAnswerWithTheirClassesNamesAndFlags)
{
    struct StyleRow
    {
        const char *styleClass;
        const char *geometryClass;
        bool userSelectable;
        const char *displayName;
        // A reference is enough, as type information objects live until the program ends.
        const std::type_info &styleType;
    };
    const std::vector<StyleRow> table = {
        {"FontSymbolStyle", "Point", true, "Векторные символы", typeid(FontSymbolStyle)},
        {"OverrideTorvelTextStyle", "Text", true, "Стиль текста Torvel", typeid(OverrideTorvelTextStyle)},
        {"OverrideTorvelTextStyle", "Text", false, "Стиль текста Torvel", typeid(OverrideTorvelTextStyle)},
        {"TorvelCollectionStyle", "MultiGeometry", true, "Стиль коллекций Torvel", typeid(TorvelCollectionStyle)},
    };
    const OwnedList made(freshExtensions(plugin));
    std::vector<render::StyleExtension *> own;
    for (plugin::Extension *extension : made.list) {
        auto *style = qobject_cast<render::StyleExtension *>(extension);
        // Filters by the style served rather than by extension class, so a further extension for
        // one of these styles would show up as a wrong count below.
        if (style && (style->styleType() == typeid(FontSymbolStyle) || style->styleType() == typeid(OverrideTorvelTextStyle) ||
                      style->styleType() == typeid(TorvelCollectionStyle)))
            own.push_back(style);
    }
    ASSERT_EQ(own.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(own[i]->styleClassName(), QLatin1String(table[i].styleClass));
        EXPECT_EQ(own[i]->geometryClassName(), QLatin1String(table[i].geometryClass));
        EXPECT_EQ(own[i]->isUserSelectable(), table[i].userSelectable);
        // The display names are Cyrillic text in UTF-8, so they need fromUtf8. The class names are
        // plain ASCII, for which QLatin1String will do.
        EXPECT_EQ(own[i]->displayName(), QString::fromUtf8(table[i].displayName));
        EXPECT_TRUE(own[i]->styleType() == table[i].styleType);
        // The default style must report the class name under which its extension is listed, so the
        // name leads from one to the other in both directions.
        const render::StylePtr style = own[i]->createDefaultStyle();
        ASSERT_TRUE(style);
        EXPECT_EQ(style->class_id(), QLatin1String(table[i].styleClass));
    }
}

// The collection page of the loaded plug-in opens each part on the family's
// own page, and the part edited there comes back into the collection.
TEST_F(LoadedPlugin, TheCollectionPageEditsEachPartOnTheFamilysPage)
{
    auto collection = std::make_shared<TorvelCollectionStyle>();
    // Two parts are set, a line and a polygon style, and the editor is expected to show one button
    // for each.
    collection->setLineStyle(std::make_shared<TorvelLineStyle>());
    collection->setPolygonStyle(std::make_shared<TorvelPolygonStyle>());
    std::unique_ptr<gui::StyleWidget> page;
    for (plugin::Extension *extension : render.extensionManager()->extensions())
        if (const auto *pages = qobject_cast<const gui::StyleWidgetExtension *>(extension)) {
            const auto [served, factory] = pages->createMethod();
            // The factory is called for the matching style only, so no other page is built. It
            // gets no parent, which leaves the page to the smart pointer.
            if (served == std::type_index(typeid(TorvelCollectionStyle)))
                page.reset(factory(nullptr));
        }
    auto *editor = dynamic_cast<gui::StyleCollectionEditor *>(page.get());
    ASSERT_TRUE(editor);
    editor->setStyle(collection);
    ASSERT_EQ(editor->partButtons().size(), 2);

    QStringList shown;
    // Stands in for the user while it is in scope, so it has to exist before the first click. When
    // a dialog asks for an answer, it finds the open dialog among the top-level windows, notes the
    // class of the style page inside, edits it and accepts.
    const gui::ScopedDialogAnswerer answerer([&shown](const gui::DialogRequest &) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<gui::AnsweredDialog *>(top))
                if (auto *part = top->findChild<gui::StyleWidget *>()) {
                    shown << QString::fromLatin1(part->metaObject()->className());
                    // Only the line page passes this cast. The polygon page is recorded and
                    // accepted without a change.
                    if (auto line = std::dynamic_pointer_cast<TorvelLineStyle>(part->style()))
                        line->setColor(Qt::blue);
                }
        gui::DialogAnswer accepted;
        accepted.button = QDialog::Accepted;
        return accepted;
    });
    for (gui::StyledButton *button : editor->partButtons())
        button->click();

    // One page for each click, in button order. This proves that the parts open on the plug-in's
    // own pages, and not just that some dialog appeared.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("norvia::LineStyleWidget"), QStringLiteral("norvia::PolygonStyleWidget")}));
    const auto edited = std::dynamic_pointer_cast<TorvelCollectionStyle>(editor->style());
    ASSERT_TRUE(edited && edited->lineStyle());
    EXPECT_EQ(edited->lineStyle()->color(), QColor(Qt::blue));
    // The collection passed in keeps its colour: the editor works on its own copy, and the edit is
    // seen only in what style() returns.
    EXPECT_NE(collection->lineStyle()->color(), QColor(Qt::blue));
}

// Follows a table the whole way through the program: provider, source, data object, layer and
// finally pixels. GDAL reads the same file as an independent witness to where the shapes belong.
TEST_F(LoadedPlugin, TabTablesOpenAndDrawThroughTheConsumers)
{
    dp::DataProvider *provider = render.dataProviderManager()->providerById(QStringLiteral("TabDataProvider"));
    ASSERT_TRUE(provider);
    // Adds one for each provider with this id, so a double registration is noticed as well as a
    // missing one.
    int tabProviders = 0;
    for (dp::DataProvider *each : render.dataProviders())
        tabProviders += each->id() == QLatin1String("TabDataProvider");
    EXPECT_EQ(tabProviders, 1);

    // The table is opened from a copy in a scratch folder, so anything written next to it doesn't
    // end up in the test data.
    const QString folder = nt::newScratchDir();
    nt::copyTestDataSet(QStringLiteral("tab"), QStringLiteral("polygon_without_index"), folder);
    const QString path = QDir(folder).filePath(QStringLiteral("polygon_without_index.tab"));
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, path);
    const dp::DataSourcePtr source = provider->openJson(definition);
    ASSERT_TRUE(source);
    const dp::DataObjectPtr table = source->openDataObject(std::make_shared<dp::NamedObjectDefinition>());
    ASSERT_TRUE(std::dynamic_pointer_cast<TabTable>(table));

    // The core picks the layer class from the data object. The cast below shows that the plug-in's
    // layer extension was chosen for a TabTable.
    std::unique_ptr<render::Layer> layer(render.createLayerForDataObject(table));
    ASSERT_TRUE(dynamic_cast<TorvelFeatureLayer *>(layer.get()));
    EXPECT_EQ(layer->name(), table->name());

    // The tables' polygons are hollow: their outlines are drawn where GDAL puts their vertices.
    GDALDatasetH peer = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_TRUE(peer);
    OGRLayerH peerLayer = GDALDatasetGetLayer(peer, 0);
    OGREnvelope extent;
    // The TRUE forces an exact answer: GDAL scans all features if the file offers no ready extent.
    ASSERT_EQ(OGR_L_GetExtent(peerLayer, &extent, TRUE), OGRERR_NONE);
    QVector<QPointF> vertices;
    // Each feature belongs to the caller and is destroyed at the end of its round. The geometry
    // and the ring are borrowed from it, so the coordinates are copied out before that.
    while (OGRFeatureH feature = OGR_L_GetNextFeature(peerLayer)) {
        // Part 0 of a polygon is its outer ring, and its first vertex is taken as a sample of the
        // outline. A geometry without such a ring, or with an empty one, adds nothing.
        OGRGeometryH ring = OGR_G_GetGeometryRef(OGR_F_GetGeometryRef(feature), 0);
        if (ring && OGR_G_GetPointCount(ring) > 0)
            vertices.append(QPointF(OGR_G_GetX(ring, 0), OGR_G_GetY(ring, 0)));
        OGR_F_Destroy(feature);
    }
    GDALClose(peer);
    // Without this, the check of each vertex further down would pass on an empty list.
    ASSERT_FALSE(vertices.isEmpty());

    const QRectF scene(extent.MinX, extent.MinY, extent.MaxX - extent.MinX, extent.MaxY - extent.MinY);
    // Adds half the extent on each side, which doubles the width and height. An extent from 0 to
    // 10 is shown from -5 to 15, so the table takes the middle half and leaves a margin where
    // nothing may be drawn.
    const QRectF shown = scene.adjusted(-scene.width() / 2, -scene.height() / 2, scene.width() / 2, scene.height() / 2);
    const render::MapViewport viewport{QRectF(0, 0, 400, 400), shown};
    render::Map map;
    // The map takes over the layer, so the smart pointer has to let go of it here.
    map.addLayer(layer.release());
    const QImage image = render::MapRenderer().render(map, viewport, 96);
    // A pixel close to the corner lies in the empty margin, so its colour stands for the
    // background in both checks below.
    const QColor background = image.pixelColor(2, 2);
    // Looks at a square of 3 by 3 pixels around the point, so rounding to a neighbouring pixel
    // doesn't count as a miss.
    auto drawnNear = [&](const QPointF &where) {
        const QPoint device = viewport.mapToDevice(where).toPoint();
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixelColor(device + QPoint(dx, dy)) != background)
                    return true;
        return false;
    };
    for (const QPointF &vertex : vertices)
        EXPECT_TRUE(drawnNear(vertex)) << vertex.x() << " " << vertex.y();
    // Nothing outside the table's extent.
    const QRect inner = QRectF(viewport.mapToDevice(scene.topLeft()), viewport.mapToDevice(scene.bottomRight()))
                            .normalized()
                            .toAlignedRect()
                            .adjusted(-2, -2, 2, 2);
    int strayPixels = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            strayPixels += !inner.contains(x, y) && image.pixelColor(x, y) != background;
    EXPECT_EQ(strayPixels, 0);
}

TEST_F(LoadedPlugin, TheTabFileKindIsOffered)
{
    bool offered = false;
    for (plugin::Extension *extension : render.extensionManager()->extensions())
        offered = offered || dynamic_cast<TorvelTabFileExtension *>(extension);
    EXPECT_TRUE(offered);
}

// Hands a point item to every geometry editor of the plug-in. None of them edits points, so each
// must still build its widget but report no geometry, rather than take the foreign one.
TEST_F(LoadedPlugin, GeometryEditorsOfAnotherKindHoldNoGeometry)
{
    const OwnedList made(freshExtensions(plugin));
    const auto point = std::make_shared<geometry::PointImpl>(nullptr, 1, 2);
    const auto item = std::make_shared<gui::Item>(point, nullptr);
    int editors = 0;
    for (plugin::Extension *extension : made.list) {
        auto *editor = qobject_cast<gui::GeometryWidgetExtension *>(extension);
        if (!editor)
            continue;
        ++editors;
        // A new parent for each round deletes the editor widget when the round ends.
        QWidget parent;
        gui::GeometryEditorWidget *widget = editor->create(&parent, item);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->parent(), &parent);
        EXPECT_EQ(widget->mapGeometry(), nullptr) << editor->geometryType().name();
    }
    // One each for rectangle, round rectangle, ellipse, arc and text. The count also guards
    // against a loop that found no editors and so checked nothing.
    EXPECT_EQ(editors, 5);
}

// A request of another kind that the dialog must not take.
class OtherSpec : public utils::HandlerAcceptor
{
};

TEST_F(LoadedPlugin, NewTableDialogAnswersTabSchemaRequestsOnly)
{
    // Declared before the dispatcher, so it is destroyed after it: the extensions outlive the
    // handlers they registered.
    const OwnedList made(freshExtensions(plugin));
    utils::AnyHandlerDispatcher dispatcher;
    int dialogs = 0;
    for (plugin::Extension *extension : made.list)
        if (auto *dialog = qobject_cast<gui::DataObjectSpecDialogExtension *>(extension)) {
            dialog->registerHandlers(dispatcher);
            ++dialogs;
        }
    EXPECT_EQ(dialogs, 1);
    // The request is used for its type alone. canHandle() asks whether a handler is registered, so
    // no dialog opens and an empty schema will do.
    TabSchemaSpec tab(nullptr, dp::TableSchema());
    OtherSpec other;
    EXPECT_TRUE(dispatcher.canHandle(tab));
    EXPECT_FALSE(dispatcher.canHandle(other));
}

TEST_F(LoadedPlugin, UnloadingEveryExtensionLeavesTheConsumersWorking)
{
    // A copy of the list, because unloading changes the manager's own one while the loop is
    // running.
    const plugin::ExtensionList held = render.extensionManager()->extensions();
    for (plugin::Extension *extension : held)
        render.extensionManager()->unloadExtension(extension);
    EXPECT_TRUE(render.extensionManager()->extensions().isEmpty());
    EXPECT_EQ(render.dataProviderManager()->providerById(QStringLiteral("TabDataProvider")), nullptr);
    // Other providers may remain, so the test asks for the absence of this id and not for an empty
    // list.
    for (dp::DataProvider *provider : render.dataProviders())
        EXPECT_NE(provider->id(), QLatin1String("TabDataProvider"));

    // Loading again in a new core brings the family back.
    Render second;
    // The first core is still alive, with its extensions unloaded. Qt keeps one plug-in instance
    // per process, so the second core depends on createExtensions() giving new objects instead of
    // the ones already unloaded.
    second.pluginManager()->setPluginDirectories({pluginFolder});
    second.pluginManager()->loadPlugins();
    EXPECT_TRUE(second.dataProviderManager()->providerById(QStringLiteral("TabDataProvider")));
}

// A theme folder of its own: offscreen there is no icon theme to resolve the names.
void useTestIconTheme(const QStringList &names)
{
    // Lays out a theme as Qt expects it: the search path holds a folder named after the theme,
    // with index.theme and the image folders inside. The ASSERTs need a function that returns
    // void, and a failure leaves this helper, not the test that called it.
    const QString root = nt::newScratchDir();
    const QString folder = QDir(root).filePath(QStringLiteral("tabtest/16x16/actions"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(QDir(root).filePath(QStringLiteral("tabtest/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The directory entry has to equal the folder made above, and there has to be a group of the
    // same name whose size fits the 16 pixel images; otherwise the icons aren't found.
    index.write("[Icon Theme]\nName=tabtest\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    // Closing flushes the text to disk before Qt reads the index.
    index.close();
    QImage pixel(16, 16, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    for (const QString &name : names)
        ASSERT_TRUE(pixel.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    // Both settings hold for the whole process. The new path replaces the earlier ones, so icon
    // names are looked up in this folder.
    QIcon::setThemeSearchPaths({root});
    QIcon::setThemeName(QStringLiteral("tabtest"));
}

// Checks the descriptions of one action and five tools, then the action each creates, and last
// that controllers are destroyed with their extensions.
TEST_F(LoadedPlugin, ActionsAndToolsSetUpTheirActions)
{
    struct ActionRow
    {
        const char *id;
        const char *category;
        const char *icon;
        const char *text;
        const char *toolTip;
        bool tool;
    };
    // The rows follow the order in which the plug-in creates its extensions, since row i is
    // compared with action i.
    const ActionRow table[] = {
        {"TextStyle", "Style", "style_text_edit", "Стиль текста...",
         "Назначить шрифт, начертание, цвет и выравнивание текстового объекта", false},
        {"EllipseDraw", "Drawing", "draw_ellipse", "Эллипс",
         "Рисование эллипсов.\nИспользуйте SHIFT чтобы нарисовать окружность и CTRL чтобы рисовать от центра.", true},
        {"RectangleDraw", "Drawing", "rectangle", "Прямоугольник",
         "Рисование прямоугольников.\nИспользуйте SHIFT для рисования квадрата и CTRL для рисования от центра.", true},
        {"RoundRectangleDraw", "Drawing", "draw_rounded_rect", "Скругленный прямоугольник",
         "Рисование скругленных прямоугольников.\nИспользуйте SHIFT для рисования квадрата и CTRL для рисования от центра.",
         true},
        {"ArcDraw", "Drawing", "curve", "Дуга", "Рисование дуг", true},
        {"TextDraw", "Drawing", "text", "Текст",
         "Добавление текстовых объектов.\nESCAPE - отменить создание текста.\nCTRL-V - вставка текста из буфера "
         "обмена.\nCTRL-ENTER - добавление новой строки.\nBACKSPACE - удалить последний символ.\n",
         true},
    };
    QStringList icons;
    for (const ActionRow &row : table)
        icons << QString::fromLatin1(row.icon);
    // Has to come before createAction(), which looks its icon up by name in the current theme.
    useTestIconTheme(icons);
    OwnedList made(freshExtensions(plugin));
    std::vector<gui::ActionExtension *> actions;
    for (plugin::Extension *extension : made.list)
        if (auto *action = qobject_cast<gui::ActionExtension *>(extension))
            actions.push_back(action);
    ASSERT_EQ(actions.size(), std::size(table));
    for (size_t i = 0; i < actions.size(); ++i) {
        const ActionRow &row = table[i];
        SCOPED_TRACE(row.id);
        gui::ActionExtension *extension = actions[i];
        EXPECT_EQ(extension->actionId(), QLatin1String(row.id));
        EXPECT_EQ(extension->ribbonInfo().tab, QString());
        EXPECT_EQ(extension->ribbonInfo().group, QString());
        EXPECT_EQ(extension->ribbonInfo().category, QLatin1String(row.category));
        // The controller is the extension's child until an action takes it.
        const QObjectList children = extension->children();
        // Asked before createAction(), because the action takes the controller and it might no
        // longer be found among the children afterwards.
        const bool hasController = std::any_of(children.begin(), children.end(), [](QObject *child) {
            return qobject_cast<gui::ActionControllerWithDependencies *>(child) || qobject_cast<gui::ToolController *>(child);
        });
        EXPECT_TRUE(hasController);

        // Owns the created action and deletes it at the end of the round.
        QObject owner;
        QAction *action = extension->createAction(&owner);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->icon().name(), QLatin1String(row.icon));
        // The name alone doesn't show that an image was found; this check depends on the test
        // theme having a file for it.
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_EQ(action->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(row.toolTip));
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
    // Controllers go with their extensions.
    QList<QPointer<QObject>> controllers;
    // A QPointer turns null when its object is destroyed, so the controllers can be asked about
    // after the deletion without touching freed memory.
    for (gui::ActionExtension *extension : actions)
        for (QObject *child : extension->children())
            controllers << QPointer<QObject>(child);
    qDeleteAll(made.list);
    // The objects are already gone, so the list is emptied to keep OwnedList from deleting them a
    // second time.
    made.list.clear();
    for (const QPointer<QObject> &controller : controllers)
        EXPECT_TRUE(controller.isNull());
}

} // namespace
