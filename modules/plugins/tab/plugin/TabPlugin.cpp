/*
 * Brings the TAB family into the program in two steps. Initialization registers the family's types
 * and puts the style service and the MIF service, both long-lived single objects, into the service
 * locator. Creating the extensions then builds a fresh list that covers the data provider, layer,
 * geometries, styles, editors, drawing tools and engine bridge. Two local helpers shorten that
 * list: one makes the layer extension, the other wraps a ribbon action or tool together with its
 * controller. The MIF clauses exist twice, as static objects behind the service and as new
 * extensions in the list, so the two sets have to be kept in step.
 */
#include "TabPlugin.h"

#include "TorvelEngineExtension.h"

#include <norvia/ServiceLocator.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/mif/MifService.h>
#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/ItemEditorExtensions.h>
#include <norvia/gui/StyleCollectionEditor.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/GeometryStyleClassExtension.h>
#include <norvia/render/LayerExtension.h>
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
#include <norvia/tab/TabFamily.h>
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
#include <norvia/tabgui/ItemAdapters.h>
#include <norvia/tabgui/LineStyleWidget.h>
#include <norvia/tabgui/PictureSymbolStyleWidget.h>
#include <norvia/tabgui/PolygonStyleWidget.h>
#include <norvia/tabgui/RectangleGeometryEditorWidget.h>
#include <norvia/tabgui/ShapeDrawTools.h>
#include <norvia/tabgui/TextDrawTool.h>
#include <norvia/tabgui/TextStyleActionController.h>
#include <norvia/tabgui/RoundRectangleGeometryEditorWidget.h>
#include <norvia/tabgui/TextGeometryEditorWidget.h>
#include <norvia/tabgui/TextItemEditor.h>
#include <norvia/tabgui/TextItemPropertiesWidgetExtension.h>
#include <norvia/tabgui/TextStyleWidget.h>
#include <norvia/tabgui/Torvel3SymbolStyleWidget.h>

namespace norvia {

namespace {

// The layer shows the object it is made for under that object's name.
render::LayerExtension *tabLayerExtension()
{
    // The template is bound to TabTable, and the static casts below check nothing at run time: the
    // function must be given TabTable objects and no others. The layer receives the same object
    // twice, once as a plain table and once as the TAB table, sharing ownership with the caller.
    return new render::LayerExtensionTemplate<TabTable>([](const std::shared_ptr<dp::DataObject> &object) -> render::Layer * {
        auto *layer = new TorvelFeatureLayer(std::static_pointer_cast<dp::Table>(object),
                                             std::static_pointer_cast<TabTable>(object));
        // The name is copied once, at creation; this code sets up no link that would carry a later
        // renaming of the object to the layer.
        layer->setName(object->name());
        return layer;
    });
}

// An action or tool with its controller, which lives and dies with the
// extension; the framework hands each new action to the set-up step.
template <class Base, class Controller>
plugin::Extension *controllerExtension(const QString &actionId, const QString &category, const QString &iconName,
                                       const QString &text, const QString &toolTip)
{
    // Decided at compile time from the base class, so one helper serves both plain actions and
    // drawing tools.
    constexpr bool isTool = std::is_base_of_v<gui::ToolControllerExtension, Base>;
    const QIcon icon = QIcon::fromTheme(iconName);
    // Default-constructed and therefore empty: the tools are given no key of their own.
    const QKeySequence shortcut;
    // The set-up function captures the icon and texts by value, because it runs after this helper
    // has returned, when its parameters and locals are gone.
    auto *extension = new gui::ControllerExtensionTemplate<Base, Controller>(
        actionId, gui::RibbonActionInfo{QString(), QString(), category},
        [icon, text, shortcut, toolTip](QAction *action) {
            action->setIcon(icon);
            action->setText(text);
            // For a plain action this branch is dropped at compile time and its shortcut is left
            // as the framework made it.
            if constexpr (isTool)
                action->setShortcut(shortcut);
            action->setToolTip(toolTip);
        });
    // Making the extension the QObject parent ties the controller's lifetime to it: deleting the
    // extension deletes the controller too. A null controller is skipped.
    if (QObject *controller = extension->controller())
        controller->setParent(extension);
    return extension;
}

} // namespace

namespace {

// The MIF clauses of single objects (scripts, the engine's conversions):
// the plain kinds with the family's kinds and styles.
geometry::MifService &tabMifService()
{
    // Function-local statics are built once, on the first call, and destroyed in reverse order.
    // The extensions stand before the service so that they are still alive when the service is
    // destroyed; keep that order when adding one.
    static const geometry::EllipseMifExtension ellipse;
    static const geometry::RoundRectangleMifExtension roundRectangle;
    static const geometry::ArcMifExtension arc;
    static const geometry::TextMifExtension text;
    static const geometry::RectangleMifExtension rectangle;
    static const geometry::TextStyleMifExtension textStyle;
    static const geometry::LineStyleMifExtension lineStyle;
    static const geometry::FillStyleMifExtension fillStyle;
    static const geometry::SymbolStyleMifExtension symbolStyle;
    static geometry::MifService service;
    // The initializer of a static runs once, even if several threads make the first call together,
    // so later calls return the service without registering the clauses again.
    static const bool registered = [] {
        // The element type is spelled out because the addresses have nine different types, from
        // which a plain braced list could not deduce a common one. A new clause needs its static
        // above and its address here.
        for (const geometry::MifExtension *extension : std::initializer_list<const geometry::MifExtension *>{
                 &ellipse, &roundRectangle, &arc, &text, &rectangle, &textStyle, &lineStyle, &fillStyle, &symbolStyle})
            service.registerExtension(*extension);
        return true;
    }();
    // The variable exists for its initializer alone; this keeps the compiler from warning that its
    // value is unused.
    Q_UNUSED(registered);
    return service;
}

} // namespace

// Both services are handed over as addresses of objects that outlive this call, so the locator is
// not left with pointers to locals. Nothing here can report a failure: the result is true whenever
// the calls return.
bool TabPlugin::initialize()
{
    tab::registerTabFamily();
    serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
    // The first call of tabMifService builds the service with its nine clauses, so the locator
    // gets it already filled.
    serviceLocator.add<geometry::MifService>(&tabMifService());
    return true;
}

// Every entry is allocated here without a parent, so the caller takes over the whole list. The
// groups follow one another from data to display to editing; put a new entry beside its relatives
// and leave the provider at the head.
plugin::ExtensionList TabPlugin::createExtensions()
{
    plugin::ExtensionList list;
    // Equals the number of entries appended below. It merely saves reallocations: a list that
    // outgrows it still works, but the number is worth updating with the list.
    list.reserve(66);

    list << new dp::DataProviderExtensionImpl<TabDataProvider>(nullptr) << tabLayerExtension();

    list << new ArcExtension << new EllipseExtension << new RectangleExtension << new RoundRectangleExtension
         << new TextExtension;
    // Four of the five shapes above have a resemblance extension; text has none.
    list << new geometry::RectangleResemblanceExtension << new geometry::EllipseResemblanceExtension
         << new geometry::ArcResemblanceExtension << new geometry::RoundRectangleResemblanceExtension;
    // New objects, not the statics of tabMifService, since the caller owns what is in this list
    // while the statics belong to the program. A clause added to one set has to be added to the
    // other, or the service and the framework will know different clauses.
    list << new geometry::EllipseMifExtension << new geometry::RoundRectangleMifExtension << new geometry::ArcMifExtension
         << new geometry::TextMifExtension << new geometry::RectangleMifExtension;
    list << new geometry::TextStyleMifExtension << new geometry::LineStyleMifExtension
         << new geometry::FillStyleMifExtension << new geometry::SymbolStyleMifExtension;
    list << new render::GeometryStyleClassExtensionTemplate<TorvelTextStyleClass>;

    // The styles below mostly come as a group of three: the style's own extension, the widget that
    // edits it and its model. A style lacking one of them is registered but incomplete in that
    // respect.
    list << new TorvelLineStyleExtension << new gui::StyleWidgetExtensionTemplate<TorvelLineStyle, LineStyleWidget>
         << new TorvelLineStyleModelExtension;
    // Two styles share this group: the polygon style has the editing widget, while the fill style
    // brings a model and an extension without a widget of its own.
    list << new TorvelPolygonStyleExtension
         << new gui::StyleWidgetExtensionTemplate<TorvelPolygonStyle, PolygonStyleWidget>
         << new TorvelFillStyleModelExtension << new TorvelFillStyleExtension;
    // This style has no named extension class; the template is given the style, the geometry class
    // it applies to and the label shown for it. The label goes through tr, so it is looked up in
    // the translations when the list is created.
    list << new render::StyleExtensionTemplateBase<FontSymbolStyle, render::PointGeometryClass, true>(
                tr("Векторные символы"))
         << new gui::StyleWidgetExtensionTemplate<FontSymbolStyle, FontSymbolStyleWidget>
         << new FontSymbolStyleModelExtension;
    list << new PictureSymbolStyleExtension
         << new gui::StyleWidgetExtensionTemplate<PictureSymbolStyle, PictureSymbolStyleWidget>
         << new PictureSymbolStyleModelExtension;
    list << new Torvel3SymbolStyleExtension
         << new gui::StyleWidgetExtensionTemplate<Torvel3SymbolStyle, Torvel3SymbolStyleWidget>
         << new Torvel3SymbolStyleModelExtension;
    // The same text style class twice: users pick the first, the second serves the others.
    list << new render::StyleExtensionTemplateBase<OverrideTorvelTextStyle, TorvelTextStyleClass, true>(
                tr("Стиль текста Torvel"))
         << new render::StyleExtensionTemplateBase<OverrideTorvelTextStyle, TorvelTextStyleClass, false>(
                tr("Стиль текста Torvel"))
         << new gui::StyleWidgetExtensionTemplate<OverrideTorvelTextStyle, TextStyleWidget>;
    // Bound to multi-geometries rather than to one shape kind, and edited by the framework's
    // general collection editor instead of a widget of this family.
    list << new render::StyleExtensionTemplateBase<TorvelCollectionStyle, render::MultiGeometryClass, true>(
                tr("Стиль коллекций Torvel"))
         << new gui::StyleWidgetExtensionTemplate<TorvelCollectionStyle, gui::StyleCollectionEditor>;

    list << new TorvelTabFileExtension << new gui::DataObjectSpecDialogExtensionImpl<TabTableSpecDialogModel>;
    // With the plain action base, controllerExtension leaves the shortcut untouched. The first
    // argument is the action's identifier, so it stays untranslated, unlike the two visible texts.
    list << controllerExtension<gui::ActionControllerExtension, TextStyleActionController>(
        QStringLiteral("TextStyle"), gui::RibbonId::Category::Style, QStringLiteral("style_text_edit"),
        tr("Стиль текста..."), tr("Назначить шрифт, начертание, цвет и выравнивание текстового объекта"));
    // Text and rectangles get item adapters, but text alone also gets an item editor.
    list << new gui::GeometryItemAdapterExtensionTemplate<TextItemAdapter>
         << new gui::GeometryItemAdapterExtensionTemplate<RectItemAdapter>
         << new gui::ItemEditorExtensionTemplate<TextItemEditor>;
    // The tool base turns on the shortcut branch of controllerExtension. The identifiers are fixed
    // strings, while names and tips are translated; the tips are also where the user learns the
    // SHIFT, CTRL and ESCAPE keys, so change them along with the tools' key handling.
    list << controllerExtension<gui::ToolControllerExtension, gui::EllipseDrawToolController>(
                QStringLiteral("EllipseDraw"), gui::RibbonId::Category::Drawing, QStringLiteral("draw_ellipse"), tr("Эллипс"),
                tr("Рисование эллипсов.\nИспользуйте SHIFT чтобы нарисовать окружность и CTRL чтобы рисовать от центра."))
         << controllerExtension<gui::ToolControllerExtension, gui::RectangleDrawToolController>(
                QStringLiteral("RectangleDraw"), gui::RibbonId::Category::Drawing, QStringLiteral("rectangle"),
                tr("Прямоугольник"),
                tr("Рисование прямоугольников.\nИспользуйте SHIFT для рисования квадрата и CTRL для рисования от центра."))
         << controllerExtension<gui::ToolControllerExtension, gui::RoundRectangleDrawToolController>(
                QStringLiteral("RoundRectangleDraw"), gui::RibbonId::Category::Drawing, QStringLiteral("draw_rounded_rect"),
                tr("Скругленный прямоугольник"),
                tr("Рисование скругленных прямоугольников.\nИспользуйте SHIFT для рисования квадрата и CTRL для рисования "
                   "от центра."))
         << controllerExtension<gui::ToolControllerExtension, gui::ArcDrawToolController>(
                QStringLiteral("ArcDraw"), gui::RibbonId::Category::Drawing, QStringLiteral("curve"), tr("Дуга"),
                tr("Рисование дуг"))
         << controllerExtension<gui::ToolControllerExtension, gui::TextDrawToolController>(
                QStringLiteral("TextDraw"), gui::RibbonId::Category::Drawing, QStringLiteral("text"), tr("Текст"),
                tr("Добавление текстовых объектов.\nESCAPE - отменить создание текста.\nCTRL-V - вставка текста из буфера "
                   "обмена.\nCTRL-ENTER - добавление новой строки.\nBACKSPACE - удалить последний символ.\n"));

    // Each widget is tied to a concrete geometry class, the same five kinds as the geometry
    // extensions above. A new shape needs its own line here to get an editor.
    list << new gui::GeometryWidgetExtensionBase<geometry::RectangleImpl, RectangleGeometryEditorWidget>
         << new gui::GeometryWidgetExtensionBase<geometry::RoundRectangleImpl, RoundRectangleGeometryEditorWidget>
         << new gui::GeometryWidgetExtensionBase<geometry::EllipseImpl, EllipseGeometryEditorWidget>
         << new gui::GeometryWidgetExtensionBase<geometry::ArcImpl, ArcGeometryEditorWidget>
         << new gui::GeometryWidgetExtensionBase<geometry::TextImpl, TextGeometryEditorWidget>;
    // Text has its own properties extension; the other four shapes use the generic one with an
    // information pane for each.
    list << new gui::TextItemPropertiesWidgetExtension;
    list << new gui::GenericItemPropertyWidgetExtension<geometry::ArcImpl, ArcGeometryInformationWidget>
         << new gui::GenericItemPropertyWidgetExtension<geometry::RectangleImpl, RectangleGeometryInformationWidget>
         << new gui::GenericItemPropertyWidgetExtension<geometry::RoundRectangleImpl,
                                                        RoundRectangleGeometryInformationWidget>
         << new gui::GenericItemPropertyWidgetExtension<geometry::EllipseImpl, EllipseGeometryInformationWidget>;

    list << new gui::mxp::TorvelMxpGeometryExtension;
    list << new StyleCatalogServiceExtension << new TorvelEngineExtension;
    return list;
}

} // namespace norvia
