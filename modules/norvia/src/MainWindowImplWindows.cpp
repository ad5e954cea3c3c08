// Where layers go, how views become sub-windows, and the windows made from
// open data (new maps, browsers, reports, legends, the data list panel).

#include <norvia/app/MainWindowImpl.h>

#include <norvia/app/OpenDataSourceDialog.h>

#include <norvia/Gui.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ChoiceDialogs.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/DataCatalogWidget.h>
#include <norvia/gui/DocumentWindows.h>
#include <norvia/gui/ExportFileAction.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/TableSchemaDialogInvoker.h>
#include <norvia/gui/ThematicBuilder.h>
#include <norvia/core/sql/QueryService.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/gui/WorkspaceIO.h>

#include <norvia/plugin/ExtensionManager.h>

#include <norvia/dp/CatalogOperations.h>
#include <norvia/render/CosmeticTable.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/Exceptions.h>

#include <QApplication>
#include <QLayout>
#include <QListWidgetItem>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

using namespace norvia;

namespace {

// The default title of a map view, optionally numbered: "<name>" or "<name> (2)".
bool hasDefaultTitle(const gui::MapView &view)
{
    // The default name is escaped, so brackets or dots in it match literally. With the default
    // name "Roads", the titles "Roads" and "Roads (2)" match, while "Roads 2" and "Roads (a)" do
    // not.
    const QRegularExpression pattern(QStringLiteral("^%1( \\(\\d+\\))?$")
                                         .arg(QRegularExpression::escape(view.defaultName())));
    return pattern.match(view.windowTitle()).hasMatch();
}

} // namespace

// ---- open modes and layer placement

MainWindowImpl::OpenModeType MainWindowImpl::chooseOpenWindowModeIndex(QWidget *parent, const QString &name)
{
    // Works out where a layer should go before asking the user. The dialog appears when some
    // sub-window holds a map view and the active map view has a sub-window of its own; the other
    // cases are settled without a question.
    const QList<QWidget *> windows = m_windowSystem.subWindows();
    const bool anyMap = std::any_of(windows.begin(), windows.end(), [this](QWidget *window) {
        return qobject_cast<gui::MapView *>(m_windowSystem.getContent(window)) != nullptr;
    });
    // Kept apart from NewWindow so that a caller can tell that there was no map to add to;
    // addLayer treats both alike.
    if (!anyMap)
        return gui::NoMapWindows;
    // A map view without a sub-window of its own sits in a report.
    auto *active = widgetManager()->activeWidget<gui::MapView>();
    if (!active || !m_windowSystem.windowOf(active))
        return gui::NewWindow;
    // The dialog's result code picks the mode: 1 is a new window, 2 the active one. Anything
    // lower, such as 0 from a rejected dialog, stays as Ask, which addLayer reads as "do not place
    // the layer".
    OpenDataSourceDialog dialog(parent);
    dialog.setDataName(name);
    const int result = dialog.exec();
    if (result > 2)
        throw err::NotImplementedOperation(tr("Открыть в окне с заданным номером %0").arg(result));
    int mode = result == 1 ? gui::NewWindow : result == 2 ? gui::ActiveWindow : gui::Ask;
    // ApplyForAll is a bit on top of the mode, so results have to be tested with & and not
    // compared with ==.
    if (dialog.isApplyForAll())
        mode |= gui::ApplyForAll;
    return OpenModeType(mode);
}

// Ownership rule for the whole family of layerAdd methods: a non-null view means the map has taken
// the layer, null means it still belongs to the caller. showOnMaps relies on this when it releases
// its unique_ptr only after a non-null result.
gui::MapView *MainWindowImpl::addLayer(render::Layer *layer, OpenModeType mode)
{
    if (!layer)
        return nullptr;
    int chosen = int(mode);
    // Asking comes first because the answer replaces the mode that the tests below look at.
    if (chosen & gui::Ask) {
        const int answer = chooseOpenWindowModeIndex(parentWidget(), layer->name());
        // Storing the answer is what makes "apply for all" work: showOnMaps passes m_openMode
        // again for its next layer, and without the Ask bit that call skips the dialog.
        if (answer & gui::ApplyForAll)
            m_openMode = OpenModeType(answer);
        // Still Ask after asking means that no target was chosen.
        if (answer & gui::Ask)
            return nullptr;
        chosen = answer;
    }
    // The flags must be tested before the value is used as a window position, because both share
    // one integer. A value of 0 has no flag set and so reaches layerAddInSpecificWindow as the
    // first window of the list.
    if (chosen & (gui::NewWindow | gui::NoMapWindows))
        return layerAddInNewWindow(layer);
    if (chosen & gui::ActiveWindow)
        return layerAddInCurrentWindow(layer);
    // What is left of the flags is a position in the window list.
    if (chosen & (gui::TableOnly | gui::CatalogOnly | gui::ApplyForAll | gui::EditableLayer))
        return nullptr;
    // The position is checked there, so one past the end of the list gives null.
    return layerAddInSpecificWindow(layer, chosen);
}

gui::MapView *MainWindowImpl::layerAddInNewWindow(render::Layer *layer)
{
    // The empty title leaves the view with the default name that addMapView gives it.
    return createMapViewForLayerList({layer}, QString());
}

// Falls back to a new window when no map view is active or the active one has no map, so a layer
// is not lost for want of a target.
gui::MapView *MainWindowImpl::layerAddInCurrentWindow(render::Layer *layer)
{
    auto *view = widgetManager()->activeWidget<gui::MapView>();
    if (!view || !view->map())
        return layerAddInNewWindow(layer);
    // Refused, the layer still joins (undrawn) as the user may fix the system later.
    view->checkLayerCSWithConfirm(layer);
    // Index 0 puts the layer at the front of the root group. The insertion also fires
    // itemInserted, through which addMapView keeps the default title up to date.
    view->map()->rootGroup()->insert(0, layer);
    return view;
}

// The index counts in the order of subWindows(), whatever the windows hold. A position outside the
// list, or one whose window shows a table, report or legend, gives null instead of opening a new
// window as layerAddInCurrentWindow does.
gui::MapView *MainWindowImpl::layerAddInSpecificWindow(render::Layer *layer, int index)
{
    const QList<QWidget *> windows = m_windowSystem.subWindows();
    if (!layer || index < 0 || index >= windows.size())
        return nullptr;
    auto *view = qobject_cast<gui::MapView *>(m_windowSystem.getContent(windows.at(index)));
    if (!view || !view->map())
        return nullptr;
    view->map()->rootGroup()->insert(0, layer);
    return view;
}

// Builds a map from the layers and shows it. On success the map owns the layers and is deleted
// after its view. On a null result or an exception the caller still owns them, so callers keep
// their unique_ptrs until they have seen a view.
gui::MapView *MainWindowImpl::createMapViewForLayerList(const QList<render::Layer *> &layers, const QString &title)
{
    if (layers.isEmpty())
        return nullptr;
    // The declaration order of map, giveBack and owned matters. Leaving on an exception destroys
    // them in reverse: first the view, then the guard takes the layers out, and last the map dies
    // without them. Otherwise the layers would be deleted both by the map and by the caller.
    auto map = std::make_unique<render::Map>(&m_windowSystem);
    // The first of the list is the top layer.
    for (auto it = layers.crbegin(); it != layers.crend(); ++it)
        map->addLayer(*it);
    // The layers go back to the caller with a failure.
    auto giveBack = qScopeGuard([&] {
        for (render::Layer *layer : layers)
            map->rootGroup()->take(map->rootGroup()->indexOf(layer));
    });
    // The view gets a plain pointer; the map stays owned by this method until the connect below.
    std::unique_ptr<gui::MapView> owned(m_gui.createMapView(map.get(), parentWidget()));
    // Checked before addMapView, so a map without a coordinate system fails before a window for it
    // appears.
    if (!owned->mapViewport().coordSystem())
        throw std::logic_error(tr("Координатная система не определена").toStdString());
    addMapView(owned.get());
    // From here on the layers stay with the map. Dismissing any earlier would leave them with two
    // owners if addMapView threw.
    giveBack.dismiss();
    gui::MapView *view = owned.release();
    // The view goes with its map.
    connect(view, &QObject::destroyed, map.release(), &QObject::deleteLater);
    // Set after addMapView, since the window system can retitle only a view that already has its
    // sub-window.
    if (!title.isEmpty())
        m_windowSystem.setWindowTitle(view, title);
    return view;
}

// ---- view registration

void MainWindowImpl::placeNewWindow(QWidget *window) const
{
    // Gives a window two thirds of the area and cascades it from the top left corner. Both callers
    // run this after addSubWindow and before show, so the window does not jump.
    const QWidget *area = m_windowSystem.widget();
    if (!window || !area)
        return;
    // Rounded twice, once after doubling and once after dividing. An area of 1000 by 800 gives
    // 2000 / 3 = 667 by 1600 / 3 = 533.
    const QSize size(gui::roundHalfUp(gui::roundHalfUp(2.0 * area->width()) / 3.0),
                     gui::roundHalfUp(gui::roundHalfUp(2.0 * area->height()) / 3.0));
    window->resize(size);
    // One title bar further for each window already open, starting over where the next would leave the area.
    const int step = qMax(8, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    // The smaller of the two gaps is used because the window moves by the same amount on both
    // axes.
    const int room = qMin(area->width() - window->width(), area->height() - window->height());
    // At least one place, even if the window is larger than the area and the room is negative.
    // With 267 pixels of room and a step of 30 there are 267 / 30 + 1 = 9 places, at offsets 0 to
    // 240.
    const int places = qMax(1, room / step + 1);
    // One is subtracted because the new window is already in the list. With 9 places the first
    // window gets index 0, the ninth 8, and the tenth starts again at 0.
    const int index = qMax(0, int(m_windowSystem.subWindows().size()) - 1) % places;
    window->move(index * step, index * step);
}

// Common end of addMapView and addReportView. The wrapper is what enters the window system, while
// icon, title and focus come from the view inside it, so the view's title must be set before this
// call.
void MainWindowImpl::addSubWindowTail(QWidget *view, QWidget *wrapper, bool arbiterFilter)
{
    QWidget *window = m_windowSystem.addSubWindow(wrapper, gui::iconForWidget(view).pixmap(m_iconSize));
    if (window) {
        placeNewWindow(window);
        window->setWindowTitle(view->windowTitle());
        // With the filter on, the arbiter sees the window's events, its close request included,
        // before the window handles them.
        if (arbiterFilter)
            window->installEventFilter(&m_closeArbiter);
        window->show();
    }
    view->setFocus(Qt::OtherFocusReason);
}

// Tables go in without a scroll area and without the close arbiter's filter, which is why this
// does not use addSubWindowTail. A title set earlier is replaced by the default name; addMapView
// keeps one.
QWidget *MainWindowImpl::addTableView(gui::TableWindow *window)
{
    if (!window)
        throw err::NullArgument("tableWindow");
    window->setWindowTitle(window->defaultName());
    // The raw pointer in the lambda is fine because the signal comes from that same window and the
    // connection ends with it.
    connect(window, &gui::ItemView::duplicate, this, [this, window] { duplicateTableView(window); });
    QWidget *sub = m_windowSystem.addSubWindow(window, gui::iconForWidget(window).pixmap(m_iconSize));
    if (sub) {
        placeNewWindow(sub);
        sub->setWindowTitle(window->windowTitle());
        sub->show();
    }
    return sub;
}

// Registers a view that already has its map. Connections and title come first and the sub-window
// last, since addSubWindowTail copies the title as it is at that moment.
QWidget *MainWindowImpl::addMapView(gui::MapView *view)
{
    if (!view)
        throw err::NullArgument("mapView");
    // The view is the context object, so the connection to the longer-lived catalog ends when the
    // view is destroyed.
    connect(&m_catalog, &dp::DataCatalog::tableSaved, view, [view] { view->resetId(); });
    connect(view, &gui::MapView::mapItemVisibilityChanged, this, &MainWindowImpl::mapItemVisibilityChanged);
    connect(view, &gui::ItemView::duplicate, this, [this, view] { duplicateMapView(view); });
    if (view->windowTitle().isEmpty())
        view->setWindowTitle(view->defaultName());
    // A title given beforehand counts as the user's own unless it is the default name, with or
    // without a number. The mark stops followLayers from overwriting it.
    gui::setWidgetRenamed(view, !hasDefaultTitle(*view));
    if (render::Map *map = view->map()) {
        // Runs after the layers have changed, so defaultName() is already the new one. A title
        // that no longer fits it is replaced. One that still fits, such as "Roads (2)" for
        // "Roads", stays, so the number is not dropped.
        const auto followLayers = [this, view] {
            if (!gui::isWidgetRenamed(view) && !hasDefaultTitle(*view))
                m_windowSystem.setWindowTitle(view, view->defaultName());
        };
        // Only the root group is watched, and a view added without a map gets none of these
        // connections.
        connect(map->rootGroup(), &render::LayerGroup::itemInserted, view, followLayers);
        connect(map->rootGroup(), &render::LayerGroup::itemRemoved, view, followLayers);
        connect(map->rootGroup(), &render::LayerGroup::childOrderChanged, view, followLayers);
    }
    QScrollArea *wrapper = gui::wrapInScrollArea(view, parentWidget());
    addSubWindowTail(view, wrapper, true);
    // Looked up again because addSubWindowTail returns nothing; the result is the sub-window and
    // not the scroll area.
    return m_windowSystem.windowOf(view);
}

// The title is always reset to the default name, also for a copy made by duplicateReportView.
QWidget *MainWindowImpl::addReportView(gui::ReportView *view)
{
    if (!view)
        throw err::NullArgument("reportView");
    view->setWindowTitle(view->defaultName());
    connect(view, &gui::ReportView::currentWidgetChanged, this, &MainWindowImpl::currentWidgetChanged);
    connect(view, &gui::ItemView::duplicate, this, [this, view] { duplicateReportView(view); });
    addSubWindowTail(view, gui::wrapInScrollArea(view, parentWidget()), true);
    view->setScale100();
    return m_windowSystem.windowOf(view);
}

// Legends are sized by their content and not by the two-thirds rule, so this neither calls
// addSubWindowTail nor installs the close arbiter's filter.
QWidget *MainWindowImpl::addLegendView(gui::LegendView *view, ArrangeStatus arrange)
{
    if (!view)
        throw err::NullArgument("legendView");
    if (view->windowTitle().isEmpty())
        view->setWindowTitle(view->defaultName());
    QScrollArea *wrapper = gui::wrapInScrollArea(view, parentWidget());
    QWidget *window = m_windowSystem.addSubWindow(wrapper, gui::iconForWidget(view).pixmap(m_iconSize));
    // Must come before legendsRect() is read, so that the window is sized from the refreshed
    // legends. Without Arrange the legends are measured as they stand.
    if (arrange == Arrange)
        view->refresh();
    if (window) {
        window->setWindowTitle(view->windowTitle());
        const QRectF legends = view->legendsRect();
        const QRect area = m_windowSystem.widget() ? m_windowSystem.widget()->rect() : QRect();
        const int width = qRound(legends.width()) + 50;
        const int height = qRound(legends.height()) + 50;
        // The content plus 50 pixels, cut to the area. Legends 400 wide ask for 450, and an area
        // 420 wide cuts that to 420. Without a usable area there is no limit.
        window->resize(area.isValid() ? qMin(width, area.right() - area.left() + 1) : width,
                       area.isValid() ? qMin(height, area.bottom() - area.top() + 1) : height);
        window->show();
    }
    view->setFocus(Qt::OtherFocusReason);
    return window;
}

// The legend comes back unfilled and without a window. Callers fill it, attach its item group to
// the map view and then call addLegendView, in that order.
gui::LegendView *MainWindowImpl::createLegendView(gui::MapView *view)
{
    return view ? m_gui.createLegendView(view, parentWidget()) : nullptr;
}

// Returns the table window itself, not its sub-window; a null table gives null and opens nothing.
gui::TableWindow *MainWindowImpl::showTableData(const std::shared_ptr<dp::Table> &table)
{
    if (!table)
        return nullptr;
    gui::TableWindow *window = m_gui.createTableWindow(table, parentWidget());
    addTableView(window);
    return window;
}

// ---- the active window

void MainWindowImpl::setActiveSubWindow(const QString &windowName)
{
    if (QWidget *window = m_windowSystem.findWindow(windowName))
        m_windowSystem.activateSubWindow(window);
}

void MainWindowImpl::setActiveSubWindow(QWidget *widget)
{
    if (QWidget *window = m_windowSystem.windowOf(widget))
        m_windowSystem.activateSubWindow(window);
}

void MainWindowImpl::setActiveSubWindow(const dp::DataObjectPtr &dataObject)
{
    if (dataObject)
        setActiveSubWindow(dataObject->name());
}

// Takes the last entry of subWindows(), whatever the name suggests. The content is activated in
// the widget manager before its window is.
void MainWindowImpl::setActiveFirstSubWindow()
{
    const QList<QWidget *> windows = m_windowSystem.subWindows();
    if (windows.isEmpty())
        return;
    widgetManager()->activateWidget(m_windowSystem.getContent(windows.last()));
    m_windowSystem.activateSubWindow(windows.last());
}

// ---- new windows from open data

MainWindowImpl::DataObjectRefs MainWindowImpl::sortedRefs(const DataObjectRefs &refs) const
{
    // Sorts a copy and leaves the argument alone. The sort is stable, so entries that compare
    // equal keep their catalog order.
    DataObjectRefs sorted = refs;
    std::stable_sort(sorted.begin(), sorted.end(), dp::selectionTableSortComparator);
    return sorted;
}

// May return null when no layer can be made, so callers have to test it. A layer without a name
// takes that of its data object.
std::unique_ptr<render::Layer> MainWindowImpl::layerFor(const dp::DataObjectPtr &object) const
{
    std::unique_ptr<render::Layer> layer(m_gui.createLayerForDataObject(object));
    if (layer && layer->name().isEmpty())
        layer->setName(object->name());
    return layer;
}

QList<std::shared_ptr<dp::Table>> MainWindowImpl::listTables() const
{
    QList<std::shared_ptr<dp::Table>> tables;
    for (const dp::DataObjectPtr &object : m_catalog.openObjects())
        if (auto table = std::dynamic_pointer_cast<dp::Table>(object))
            tables.append(table);
    return tables;
}

// The item carries its position in refs under Qt::UserRole, so refs must be the very list, in the
// same order, that the items were made from. The caller owns the returned layer.
render::Layer *MainWindowImpl::createLayer(QListWidgetItem *item, const DataObjectRefs &refs)
{
    // A null item becomes -1 and is refused below. An item whose role was never set reads as 0 and
    // would select the first entry.
    const int position = item ? item->data(Qt::UserRole).toInt() : -1;
    if (position < 0 || position >= refs.size())
        return nullptr;
    const dp::DataObjectPtr &object = refs.at(position)->dataObject();
    if (gui::hasGeomAttribute(object))
        if (std::unique_ptr<render::Layer> layer = layerFor(object))
            return layer.release();
    // Reached both when the object has no geometry attribute and when it has one but no layer
    // could be made.
    gui::warningTryShowMapWithoutGeomObj(parentWidget(), object ? object->name() : QString());
    return nullptr;
}

gui::MapView *MainWindowImpl::newMap()
{
    DataObjectRefs spatial;
    for (const auto &ref : m_catalog.allDataObjectRefs())
        if (ref->isSpatial())
            spatial.append(ref);
    // Sorted before the items are made, because their stored positions refer to this sorted list.
    spatial = sortedRefs(spatial);
    if (spatial.isEmpty())
        return nullptr;
    QList<QListWidgetItem *> items;
    for (int i = 0; i < spatial.size(); ++i) {
        auto *item = new QListWidgetItem(spatial[i]->name());
        item->setData(Qt::UserRole, i);
        items.append(item);
    }
    // A single candidate needs no dialog. No list widget takes the items here, so they are deleted
    // by hand once createLayer has read the position.
    if (spatial.size() == 1) {
        std::unique_ptr<render::Layer> layer(createLayer(items.first(), spatial));
        qDeleteAll(items);
        // The unique_ptr lets go only once a view exists. If the call throws,
        // createMapViewForLayerList has already taken the layer back out of the map, and it is
        // deleted here once.
        gui::MapView *view = layer ? layerAddInNewWindow(layer.get()) : nullptr;
        if (view)
            layer.release();
        return view;
    }
    return newChoosenMap(items, spatial);
}

gui::MapView *MainWindowImpl::newChoosenMap(const QList<QListWidgetItem *> &items, const DataObjectRefs &refs)
{
    auto *chooser = new gui::ChoiceTwoWidget;
    chooser->setSourceItems(items);
    chooser->selectSourceRow(0);
    gui::DataDialog dialog(chooser, QStringLiteral("SelectLayersForMap"), parentWidget());
    dialog.contentLayout()->setContentsMargins(0, 0, 4, 4);
    dialog.setWindowTitle(tr("Выбор слоя для карты"));
    if (gui::execChoiceTwo(dialog, *chooser) != QDialog::Accepted)
        return nullptr;
    // The layers are held twice: owned deletes them if anything below fails, while the plain list
    // gives the order for the map.
    std::vector<std::unique_ptr<render::Layer>> owned;
    QList<render::Layer *> layers;
    for (QListWidgetItem *item : chooser->chosenItems())
        if (std::unique_ptr<render::Layer> layer{createLayer(item, refs)}) {
            // Prepending reverses the choice. Choosing A, B, C gives the list C, B, A, and as its
            // first entry becomes the top layer, C is drawn above the others.
            layers.prepend(layer.get());
            owned.push_back(std::move(layer));
        }
    // An empty list gives null, which covers both an empty choice and one where createLayer
    // refused every item.
    gui::MapView *view = createMapViewForLayerList(layers, QString());
    if (view)
        for (auto &layer : owned)
            layer.release();
    return view;
}

// Opens browser windows for chosen tables. A single candidate is shown at once, several go through
// the dialog, and a cancelled dialog or no candidates gives an empty list.
QList<gui::TableWindow *> MainWindowImpl::newBrowser()
{
    DataObjectRefs offered;
    for (const auto &ref : sortedRefs(m_catalog.allDataObjectRefs())) {
        auto table = std::dynamic_pointer_cast<dp::Table>(ref->dataObject());
        if (!table)
            continue;
        const auto attributes = table->tableSchema().attributes();
        // A table needs at least one attribute that is neither geometry nor rendition, or its
        // browser would have no columns worth showing. A schema without attributes fails this test
        // too.
        const bool hasPlain = std::any_of(attributes.begin(), attributes.end(), [](const auto &attribute) {
            return !dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData())
                   && !dynamic_cast<const dp::RenditionAttributeDefinition *>(attribute.constData());
        });
        if (!hasPlain || qobject_cast<dp::CosmeticTable *>(table->originalObject()))
            continue;
        offered.append(ref);
    }
    QList<gui::TableWindow *> windows;
    if (offered.isEmpty())
        return windows;
    if (offered.size() == 1) {
        windows.append(showTableData(std::dynamic_pointer_cast<dp::Table>(offered.first()->dataObject())));
        return windows;
    }
    gui::ChoiceOneDialog dialog(tr("Выберите таблицу"), QString(), parentWidget());
    new gui::WidgetStatePreserve(&dialog, QStringLiteral("SelectTable"));
    QStringList names;
    for (const auto &ref : offered)
        names.append(ref->name());
    // The names go in the order of offered, so the row numbers that come back index that list.
    // Working by row also keeps two tables of the same name apart.
    dialog.addItems(names);
    if (dialog.exec() != QDialog::Accepted)
        return windows;
    for (int row : dialog.resultRows())
        if (row >= 0 && row < offered.size())
            windows.append(showTableData(std::dynamic_pointer_cast<dp::Table>(offered[row]->dataObject())));
    return windows;
}

gui::ReportView *MainWindowImpl::newReport()
{
    auto *report = new render::Report;
    gui::ReportView *view = m_gui.createReportView(report, m_windowSystem.widget());
    // The report is created without a parent because the view needs it first; from here it is
    // deleted with the view.
    report->setParent(view);
    addReportView(view);
    return view;
}

gui::LegendView *MainWindowImpl::newLegend()
{
    auto *view = widgetManager()->activeWidget<gui::MapView>();
    if (!view)
        return nullptr;
    gui::LegendView *legend = createLegendView(view);
    // Filled and attached before the window is added, because addLegendView takes the window size
    // from the legends.
    legend->initAllFromMapView();
    view->addLegend(legend->legendItemGroup());
    addLegendView(legend, Arrange);
    return legend;
}

// Adds a thematic legend item to the given map view or, with a null view, to the active one. The
// item goes into the view's last legend, or into a new legend window if there is none.
void MainWindowImpl::newThematic(gui::MapView *view, render::Layer *layer)
{
    const gui::ThematicBuilder builder(parentWidget(), sql::QueryService::of(&m_gui));
    if (!view)
        view = widgetManager()->activeWidget<gui::MapView>();
    if (!view)
        return;
    // The layer control is asked only when no layer was passed. A passed layer that is not a table
    // layer leaves base null, and the builder is then called without one.
    auto *base = qobject_cast<render::TableLayer *>(layer);
    if (!layer)
        base = qobject_cast<render::TableLayer *>(gui::LayerControlWidget::chosenLayer(view));
    // The view may be destroyed while the builder is at work, so a guarded pointer is checked
    // before the view is used again.
    const QPointer<gui::MapView> guarded = view;
    std::unique_ptr<render::LegendItem> item(builder.createThematicLegend(view, base));
    if (!item || !guarded)
        return;
    const QList<render::LegendItemGroup *> legends = view->legendManager()->legends();
    // The new legend holds just this item; initAllFromMapView is not called as it is in newLegend.
    if (legends.isEmpty()) {
        gui::LegendView *legend = createLegendView(view);
        legend->legendItemGroup()->append(item.release());
        view->addLegend(legend->legendItemGroup());
        addLegendView(legend, Arrange);
        return;
    }
    render::LegendItemGroup *last = legends.last();
    // Measured before the append, so it covers the existing items alone. With left 10, bottom 120
    // and an item spacing of 5, the new item lands at (10, 125).
    const QRectF below = last->rect();
    item->setPos(QPointF(below.left(), below.bottom() + item->space()));
    last->append(item.release());
}

void MainWindowImpl::showTableSchemaDialog(const std::shared_ptr<dp::Table> &table)
{
    const QList<dp::TablePtr> tables = listTables();
    if (tables.isEmpty())
        return;
    // Filled afresh on each call from the extensions loaded at that moment; those without the
    // dialog interface are skipped.
    gui::DataObjectSpecDialogRegistry registry;
    for (plugin::Extension *extension : m_gui.extensionManager()->extensions())
        if (auto *dialogs = qobject_cast<gui::DataObjectSpecDialogExtension *>(extension))
            registry.registerExtension(dialogs);
    gui::TableSchemaDialogInvoker invoker(&m_gui, widgetManager()->activeWidget(), tables, table);
    invoker.changeTableSchema(registry);
}

// ---- the data list panel

void MainWindowImpl::showOnMaps(const DataObjectRefs &refs)
{
    // Clears an "apply for all" answer left from an earlier run, so this batch starts with the
    // question again. The guard does the same on the way out, also when addLayer throws.
    resetOpenModeType();
    const auto resetMode = qScopeGuard([this] { resetOpenModeType(); });
    for (const auto &ref : refs) {
        const dp::DataObjectPtr object = ref ? ref->dataObject() : nullptr;
        if (!object)
            continue;
        // An object without geometry gets a warning and the rest of the batch goes on.
        if (!gui::hasGeomAttribute(object)) {
            gui::warningTryShowMapWithoutGeomObj(parentWidget(), object->name());
            continue;
        }
        std::unique_ptr<render::Layer> layer = layerFor(object);
        // m_openMode is read anew for each layer because addLayer may just have stored an answer
        // in it. A layer that was not placed is still owned here and is deleted at the end of the
        // pass.
        if (layer && addLayer(layer.get(), m_openMode))
            layer.release();
    }
}

QWidget *MainWindowImpl::createDataListView(QWidget *parent)
{
    auto *panel = new gui::DataCatalogWidget(parent);
    gui::DataCatalogListView *list = panel->listView();
    list->createActions();
    connect(list, &gui::DataCatalogListView::closing, &m_closeArbiter, &gui::CloseRequestArbiter::onCloseRequest);
    // The arbiter outlives a single panel, so building a second one would repeat this connection.
    // Without UniqueConnection closeDataObjects would then run twice for one request.
    connect(&m_closeArbiter, &gui::CloseRequestArbiter::doClose, this, &MainWindowImpl::closeDataObjects,
            Qt::UniqueConnection);
    // Null references and objects that are not tables are ignored without a message.
    connect(list, &gui::DataCatalogListView::showBrowser, this, [this](const dp::DataObjectRefPtr &ref) {
        if (auto table = ref ? std::dynamic_pointer_cast<dp::Table>(ref->dataObject()) : nullptr)
            showTableData(table);
    });
    connect(list, &gui::DataCatalogListView::showTableSchema, this, [this](const dp::DataObjectRefPtr &ref) {
        if (auto table = ref ? std::dynamic_pointer_cast<dp::Table>(ref->dataObject()) : nullptr)
            showTableSchemaDialog(table);
    });
    connect(list, &gui::DataCatalogListView::showMapper, this, &MainWindowImpl::showOnMaps);
    auto *exportAction = new gui::ExportFileAction(&m_gui, &m_catalog, list);
    exportAction->setObjectName(QStringLiteral("ExportFile"));
    list->addAction(exportAction);
    // The list may be gone by the time the action fires, so the lambda holds a guarded pointer.
    const QPointer<gui::DataCatalogListView> guardedList = list;
    connect(exportAction, &QAction::triggered, this, [this, exportAction, guardedList] {
        if (!guardedList)
            return;
        QList<dp::DataObjectPtr> objects;
        for (const auto &ref : guardedList->selectedRefs())
            objects.append(ref->dataObject());
        // The whole selection is passed on, but one object at most is exported; a null result ends
        // the action without doing anything.
        if (const dp::DataObjectPtr object = getDataObjectForExport(objects))
            execExportDataObject(exportAction, object);
    });
    panel->setView(&m_catalog);
    return panel;
}
