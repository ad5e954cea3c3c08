/*
 * Builds the dock panels of a main window and the commands that the layer control offers for a map
 * view and a map item. A panel extension reports its dock area and makes its dock on request,
 * wiring it to the mediator, Gui or window system it was constructed with. A command pairs
 * accepts, which tells whether it applies, with trigger, which acts and mostly repeats those
 * checks, as the view or item may have changed in between. The command list is handed to the layer
 * control when its dock is created. Commands that need the main window reach it by name through
 * the dependency container.
 */
#include <norvia/gui/Panels.h>

#include <norvia/Gui.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/di/NamedMethod.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/gui/ChooseCoordSystemDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/Information.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/LayerPropertiesDialog.h>
#include <norvia/gui/LayerPropertyWidgets.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/Mediators.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/NotificationDockWidget.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>
#include <norvia/render/ThematicLayer.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace norvia::gui {

// The texts of the panels and their commands.
class Panels
{
    // Gives the class a static tr() with the translation context "Panels", so code here can
    // translate without belonging to a QObject. The context is part of the lookup key: renaming it
    // needs the same change in the translation files.
    Q_DECLARE_TR_FUNCTIONS(Panels)
};

namespace {

// Wraps content in a dock parented to window, so Qt's parent chain frees both with the window. The
// dock isn't put into a dock area here; that is left to the caller.
QDockWidget *makeDock(QMainWindow *window, const QString &name, const QString &title, QWidget *content)
{
    auto *dock = new QDockWidget(title, window);
    // QMainWindow's saveState and restoreState tell docks apart by object name, so the name has to
    // be unique in the window and stable between runs for a saved layout to be restored.
    dock->setObjectName(name);
    // The icon theme names each dock's picture after the dock.
    dock->toggleViewAction()->setIcon(QIcon::fromTheme(name));
    content->setParent(dock);
    dock->setWidget(content);
    return dock;
}

// Null for a null item as well as for one of another kind, so callers can use the result as their
// only test.
render::TableLayer *tableLayerOf(render::MapItem *item)
{
    return qobject_cast<render::TableLayer *>(item);
}

} // namespace

PanelExtension::~PanelExtension() = default;

ActiveToolPanelExtension::ActiveToolPanelExtension(ActiveToolPanelMediator *mediator) : m_mediator(mediator) {}

PanelParameters ActiveToolPanelExtension::parameters() const
{
    return {Qt::RightDockWidgetArea, true};
}

QDockWidget *ActiveToolPanelExtension::create(QMainWindow *window)
{
    // An empty shell stands in as the dock's content, since the real panel comes and goes with the
    // active tool.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    QDockWidget *dock = makeDock(window, QStringLiteral("activeToolDock"), Panels::tr("Параметры инструмента"),
                                 holder);
    // holder is the connection's context object: the connection ends with it, and so does the use
    // of layout and dock in the lambda.
    if (m_mediator)
        QObject::connect(m_mediator, &ActiveToolPanelMediator::panelChanged, holder, [layout, dock](QWidget *panel) {
            // A panel that leaves stays its tool's, out of sight.
            while (QLayoutItem *old = layout->takeAt(0)) {
                // takeAt removes only the layout's entry. The widget is still a child of holder
                // and would go on being drawn if it weren't hidden.
                if (QWidget *widget = old->widget())
                    widget->hide();
                // takeAt passes ownership of the layout item to the caller. Deleting the item
                // doesn't delete the widget it refers to.
                delete old;
            }
            // A null panel just empties the dock, which keeps its current visibility.
            if (!panel)
                return;
            // The panel becomes a child of holder here. It may be one that was hidden by the loop
            // on an earlier change, hence the explicit show that follows.
            layout->addWidget(panel);
            panel->show();
            // The dock starts hidden: the tool's panel brings it up.
            dock->show();
            // Showing isn't enough when the dock is tabbed with others; raise brings its tab to
            // the front.
            dock->raise();
        });
    return dock;
}

PanelParameters TableNodePanelExtension::parameters() const
{
    return {Qt::RightDockWidgetArea, true};
}

QDockWidget *TableNodePanelExtension::create(QMainWindow *window)
{
    return makeDock(window, QStringLiteral("tableNodeDock"), Panels::tr("Узлы таблицы"), new QListWidget);
}

ConsolePanelExtension::ConsolePanelExtension(Gui &gui) : m_gui(&gui) {}

PanelParameters ConsolePanelExtension::parameters() const
{
    return {Qt::BottomDockWidgetArea, true};
}

QDockWidget *ConsolePanelExtension::create(QMainWindow *window)
{
    auto *log = new QPlainTextEdit;
    log->setReadOnly(true);
    if (m_gui) {
        // Both signals end in the same log, in the order they are emitted and with nothing to mark
        // a warning. Only messages sent after the dock was created appear. They are appended as
        // plain text, so markup in them is shown literally.
        QObject::connect(m_gui, &Core::info, log, &QPlainTextEdit::appendPlainText);
        QObject::connect(m_gui, &Core::warning, log, &QPlainTextEdit::appendPlainText);
    }
    return makeDock(window, QStringLiteral("consoleDock"), Panels::tr("Консоль"), log);
}

InformationPanelExtension::InformationPanelExtension(InformationMediator *mediator) : m_mediator(mediator) {}

PanelParameters InformationPanelExtension::parameters() const
{
    return {Qt::RightDockWidgetArea, true};
}

QDockWidget *InformationPanelExtension::create(QMainWindow *window)
{
    QDockWidget *dock = makeDock(window, QStringLiteral("informationDock"), Panels::tr("Информация"),
                                 new InformationWidget(m_mediator));
    // A new feature brings the panel up.
    if (m_mediator)
        QObject::connect(m_mediator, &InformationMediator::featureChanged, dock, [dock] {
            // The lambda only brings the dock to the front. The mediator was given to the
            // InformationWidget itself, so no feature is passed on here.
            dock->show();
            dock->raise();
        });
    return dock;
}

PanelParameters NotificationPanelExtension::parameters() const
{
    return {Qt::BottomDockWidgetArea, true};
}

QDockWidget *NotificationPanelExtension::create(QMainWindow *window)
{
    // This dock doesn't go through makeDock, so no object name or toggle icon is set for it here.
    return new NotificationDockWidget(window);
}

LayerControlActionExtension::~LayerControlActionExtension() = default;

bool LayerControlActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // The default rule needs both a view and an item. Commands that work on the view alone
    // override it and ignore the item.
    return view && item;
}

QString MapViewPropertiesActionExtension::actionId() const { return QStringLiteral("MapViewProperties"); }
QString MapViewPropertiesActionExtension::text() const { return Panels::tr("Свойства карты"); }
bool MapViewPropertiesActionExtension::accepts(MapView *view, render::MapItem *) const { return view != nullptr; }
void MapViewPropertiesActionExtension::trigger(MapView *view, render::MapItem *)
{
    if (!view)
        return;
    MapPropertiesDialog dialog(view, view);
    // Changes are written only after the dialog is accepted; cancelling leaves the map as it was.
    if (dialog.exec() == QDialog::Accepted)
        dialog.apply();
}

QString ChangeCsActionExtension::actionId() const { return QStringLiteral("ChangeCs"); }
QString ChangeCsActionExtension::text() const { return Panels::tr("Изменить систему координат"); }
// The map is required as well as the view, because trigger sets the coordinate system on both.
bool ChangeCsActionExtension::accepts(MapView *view, render::MapItem *) const { return view && view->map(); }
void ChangeCsActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!accepts(view, item))
        return;
    // The dialog starts from the system the viewport currently uses, not from the one stored in
    // the map.
    ChooseCoordSystemDialog dialog(view->viewport()->coordSystem(), view);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An accepted dialog may still yield no coordinate system; then nothing changes.
    if (const cs::CoordSystemPtr chosen = dialog.chosenCoordSystem()) {
        // The map and the view are each given the same choice. Setting just one of them would
        // leave the other to be brought in line by someone else.
        view->map()->setCoordSystem(chosen);
        view->setCoordSystem(chosen);
    }
}

QString ClearCosmeticActionExtension::actionId() const { return QStringLiteral("ClearCosmetic"); }
QString ClearCosmeticActionExtension::text() const { return Panels::tr("Очистить косметический слой"); }
bool ClearCosmeticActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // A null item or another kind of layer casts to null and is refused. A cosmetic layer without
    // features is refused too, as there is nothing to clear.
    const auto *cosmetic = qobject_cast<render::CosmeticLayer *>(item);
    return view && cosmetic && !cosmetic->features().isEmpty();
}
void ClearCosmeticActionExtension::trigger(MapView *view, render::MapItem *item)
{
    // accepts has already proved the cast, so its result is used without another check.
    if (accepts(view, item))
        qobject_cast<render::CosmeticLayer *>(item)->clear();
}

QString GroupLayerActionExtension::actionId() const { return QStringLiteral("GroupLayer"); }
QString GroupLayerActionExtension::text() const { return Panels::tr("Сгруппировать"); }
bool GroupLayerActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // The new group has to be put into the item's parent, so an item without one can't be grouped.
    return view && item && item->parentGroup();
}
void GroupLayerActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!accepts(view, item))
        return;
    // The new group takes the item's place.
    render::LayerGroup *parent = item->parentGroup();
    // The index is read before the insertion, which shifts the item. Grouping B in [A, B, C] gives
    // 1, and the list is [A, group, B, C] until B is put into the group.
    const int at = parent->indexOf(item);
    auto *group = new render::LayerGroup;
    group->setName(Panels::tr("Группа"));
    parent->insert(at, group);
    group->insert(0, item);
}

namespace {

// The TAB file a table was opened from; empty when it has none.
QString tabFileOf(render::MapItem *item)
{
    render::TableLayer *layer = tableLayerOf(item);
    // Each link may be missing: the item may be no table layer, the layer may have no table, or
    // the table no original source. A source that isn't defined by a file is dropped by the cast
    // on the next step.
    const auto source = layer && layer->table() ? layer->table()->originalSource() : nullptr;
    const auto file = source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
    if (!file)
        return {};
    // The definition's own file may have another suffix, so its companion ending in "tab" is
    // looked for. It counts only if it exists on disk, which means this is checked on each call.
    const QFileInfo tab = file->buddyWithSuffix(QStringLiteral("tab"));
    return tab.exists() ? tab.absoluteFilePath() : QString();
}

// The lines of the file's metadata block ("begin_metadata" … "end_metadata").
QStringList tabMetadata(const QString &path)
{
    // A file that can't be opened gives an empty list, just as one without a metadata block does.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    QStringList lines;
    // Tells whether the current line lies in a block. For the lines a, BEGIN_METADATA, b, a blank,
    // end_metadata, c the result is just b. Several blocks are joined into one list, and a block
    // without an end marker runs to the end of the file.
    bool inside = false;
    while (!in.atEnd()) {
        // Trimming lets indented markers match and turns lines of mere spaces into empty ones,
        // which are left out.
        const QString line = in.readLine().trimmed();
        if (line.compare(QLatin1String("begin_metadata"), Qt::CaseInsensitive) == 0)
            inside = true;
        else if (line.compare(QLatin1String("end_metadata"), Qt::CaseInsensitive) == 0)
            inside = false;
        else if (inside && !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

QString TabFileMetadataActionExtension::actionId() const { return QStringLiteral("TabFileMetadata"); }
QString TabFileMetadataActionExtension::text() const { return Panels::tr("Метаданные TAB-файла"); }
bool TabFileMetadataActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // No separate check of the item is needed: tabFileOf returns an empty path for a null one.
    return view && !tabFileOf(item).isEmpty();
}
void TabFileMetadataActionExtension::trigger(MapView *view, render::MapItem *item)
{
    // The path is worked out afresh, so a file that has gone since accepts was asked ends the
    // command quietly.
    const QString path = tabFileOf(item);
    if (!view || path.isEmpty())
        return;
    const QStringList lines = tabMetadata(path);
    BaseMsg message(Panels::tr("Метаданные TAB-файла"),
                    lines.isEmpty() ? Panels::tr("В файле %1 нет метаданных").arg(path)
                                    : Panels::tr("Метаданные файла %1").arg(path));
    message.setDetailedText(lines.join(QLatin1Char('\n')));
    messageDlg(message, view);
}

QString MoveLayerUpActionExtension::actionId() const { return QStringLiteral("MoveLayerUp"); }
QString MoveLayerUpActionExtension::text() const { return Panels::tr("Поднять"); }
bool MoveLayerUpActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // The first item is refused: at index 0 the target of the move would be -1.
    return view && item && item->parentGroup() && item->parentGroup()->indexOf(item) > 0;
}
void MoveLayerUpActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!accepts(view, item))
        return;
    const int at = item->parentGroup()->indexOf(item);
    item->parentGroup()->move(at, at - 1);
}

QString MoveLayerDownActionExtension::actionId() const { return QStringLiteral("MoveLayerDown"); }
QString MoveLayerDownActionExtension::text() const { return Panels::tr("Опустить"); }
bool MoveLayerDownActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // The last item is refused. With three items the last index is 2, which isn't below 3 - 1,
    // while the item at 1 can still move to 2.
    return view && item && item->parentGroup()
           && item->parentGroup()->indexOf(item) < item->parentGroup()->count() - 1;
}
void MoveLayerDownActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!accepts(view, item))
        return;
    const int at = item->parentGroup()->indexOf(item);
    item->parentGroup()->move(at, at + 1);
}

QString ShowEntireLayerActionExtension::actionId() const { return QStringLiteral("ShowEntireLayer"); }
QString ShowEntireLayerActionExtension::text() const { return Panels::tr("Показать слой целиком"); }
bool ShowEntireLayerActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // Any render::Layer will do, not just a table layer, because only its bounding rectangle is
    // needed.
    return view && qobject_cast<render::Layer *>(item);
}
void ShowEntireLayerActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (auto *layer = qobject_cast<render::Layer *>(item); layer && view)
        view->showRect(layer->boundingRect());
}

QString RenameItemActionExtension::actionId() const { return QStringLiteral("RenameItem"); }
QString RenameItemActionExtension::text() const { return Panels::tr("Переименовать"); }
bool RenameItemActionExtension::accepts(MapView *view, render::MapItem *item) const { return view && item; }
void RenameItemActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!view || !item)
        return;
    QInputDialog dialog(view);
    dialog.setWindowTitle(Panels::tr("Переименовать"));
    dialog.setTextValue(item->name());
    // A name that is empty or all spaces is ignored and the old one stays. Otherwise the name is
    // stored without its outer spaces.
    if (execDialog(dialog) == QDialog::Accepted && !dialog.textValue().trimmed().isEmpty())
        item->setName(dialog.textValue().trimmed());
}

QString UngroupLayerActionExtension::actionId() const { return QStringLiteral("UngroupLayer"); }
QString UngroupLayerActionExtension::text() const { return Panels::tr("Разгруппировать"); }
bool UngroupLayerActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // The group needs a parent, since that is where its children go when it is dissolved.
    return view && qobject_cast<render::LayerGroup *>(item) && item->parentGroup();
}
void UngroupLayerActionExtension::trigger(MapView *view, render::MapItem *item)
{
    // The cast comes before the check and may be null, but accepts makes the same cast and returns
    // before group is used.
    auto *group = qobject_cast<render::LayerGroup *>(item);
    if (!accepts(view, item))
        return;
    render::LayerGroup *parent = group->parentGroup();
    // The children go in front of the group one by one, keeping their order. For [A, G, B] with G
    // holding x and y, at starts at 1: x goes to 1, y to 2, and the list becomes [A, x, y, G, B].
    int at = parent->indexOf(group);
    while (group->count() > 0)
        parent->insert(at++, group->take(0));
    // The insertions have pushed the group along, to 3 in that example, so its index is looked up
    // again. It is taken out of the parent before it is deleted, and is empty by then, so the
    // moved children outlive it.
    delete parent->take(parent->indexOf(group));
}

QString AddGroupActionExtension::actionId() const { return QStringLiteral("AddGroup"); }
QString AddGroupActionExtension::text() const { return Panels::tr("Добавить группу"); }
bool AddGroupActionExtension::accepts(MapView *view, render::MapItem *) const { return view && view->map(); }
void AddGroupActionExtension::trigger(MapView *view, render::MapItem *)
{
    if (!view || !view->map())
        return;
    auto *group = new render::LayerGroup;
    group->setName(Panels::tr("Группа"));
    // The group goes in at the front of the root group, whatever item is selected.
    view->map()->rootGroup()->insert(0, group);
}

QString DuplicateMapActionExtension::actionId() const { return QStringLiteral("DuplicateMap"); }
QString DuplicateMapActionExtension::text() const { return Panels::tr("Копировать окно"); }
bool DuplicateMapActionExtension::accepts(MapView *view, render::MapItem *) const { return view != nullptr; }
void DuplicateMapActionExtension::trigger(MapView *view, render::MapItem *)
{
    // The view's own signal is emitted from here; making the copy is up to whoever is connected to
    // it.
    if (view)
        emit view->duplicate();
}

// The style pages come from the plug-ins' style widget extensions, which
// the dialog finds when a page is opened.
LayerPropertiesActionExtension::LayerPropertiesActionExtension(plugin::ExtensionManager *extensions)
    : m_extensions(extensions)
{
}
QString LayerPropertiesActionExtension::actionId() const { return QStringLiteral("LayerProperties"); }
QString LayerPropertiesActionExtension::text() const { return Panels::tr("Свойства слоя"); }
// Finds the plug-in extension that supports the item's layer type. The first match in the
// manager's order wins. Null means that the item is no layer, there is no manager, or no extension
// supports it.
LayerPropertyWidgetExtension *LayerPropertiesActionExtension::extensionFor(render::MapItem *item) const
{
    auto *layer = qobject_cast<render::Layer *>(item);
    if (!layer || !m_extensions)
        return nullptr;
    for (plugin::Extension *extension : m_extensions->extensions())
        if (auto *pages = qobject_cast<LayerPropertyWidgetExtension *>(extension))
            if (pages->isSupportLayerType(layer))
                return pages;
    return nullptr;
}
bool LayerPropertiesActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // A matching extension is enough by itself, whatever the kind of layer. Only without one does
    // the rule for the built-in dialog decide.
    if (view && extensionFor(item))
        return true;
    // A thematic map's styles are its classes'.
    return view && tableLayerOf(item) && !qobject_cast<render::ThematicLayer *>(item);
}
void LayerPropertiesActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!accepts(view, item))
        return;
    // The extension takes precedence over the built-in dialog, and showing and applying the
    // properties is then wholly its affair.
    if (LayerPropertyWidgetExtension *pages = extensionFor(item)) {
        pages->showLayerProperties(qobject_cast<render::Layer *>(item), view);
        return;
    }
    // The layer can't be null here: accepts passed and no extension was found, so it passed on its
    // table layer test.
    LayerPropertiesDialog dialog(tableLayerOf(item), view);
    if (dialog.exec() == QDialog::Accepted)
        dialog.apply();
}

QString RemoveThematicActionExtension::actionId() const { return QStringLiteral("RemoveThematic"); }
QString RemoveThematicActionExtension::text() const { return Panels::tr("Удалить тематическую карту"); }
bool RemoveThematicActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    return view && qobject_cast<render::ThematicLayer *>(item) && item->parentGroup();
}
void RemoveThematicActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!accepts(view, item))
        return;
    // The layer is taken out of its group first, so the group doesn't keep a pointer to a deleted
    // item.
    delete item->parentGroup()->take(item->parentGroup()->indexOf(item));
}

// Binds the command to a method of the object registered as "MainWindowImpl". The method is given
// by its signature text, so a change of its name or parameter types there isn't caught by the
// compiler here.
ContainerActionExtension::ContainerActionExtension(di::DependencyContainer *container, const char *signature)
    : m_method(std::make_unique<di::NamedMethod>(container, QStringLiteral("MainWindowImpl"), signature))
{
}

ContainerActionExtension::~ContainerActionExtension() = default;

bool ContainerActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // The receiver is asked for on each call rather than once in the constructor, so the answer
    // can follow what the container holds.
    return view && tableLayerOf(item) && m_method->receiver();
}

// The type is spelled with its full namespaces, the same way as in the Q_ARG of trigger, since Qt
// compares parameter types by name. The two have to be changed together.
ShowTableDataActionExtension::ShowTableDataActionExtension(di::DependencyContainer *container)
    : ContainerActionExtension(container, "showTableData(std::shared_ptr<norvia::dp::Table>)")
{
}
QString ShowTableDataActionExtension::actionId() const { return QStringLiteral("ShowTableData"); }
QString ShowTableDataActionExtension::text() const { return Panels::tr("Показать таблицу"); }
void ShowTableDataActionExtension::trigger(MapView *, render::MapItem *item)
{
    if (render::TableLayer *layer = tableLayerOf(item))
        m_method->invoke(Q_ARG(std::shared_ptr<norvia::dp::Table>, layer->table()));
}

ShowSchemaActionExtension::ShowSchemaActionExtension(di::DependencyContainer *container)
    : ContainerActionExtension(container, "showTableSchemaDialog(std::shared_ptr<norvia::dp::Table>)")
{
}
QString ShowSchemaActionExtension::actionId() const { return QStringLiteral("ShowSchema"); }
QString ShowSchemaActionExtension::text() const { return Panels::tr("Структура таблицы"); }
void ShowSchemaActionExtension::trigger(MapView *, render::MapItem *item)
{
    if (render::TableLayer *layer = tableLayerOf(item))
        m_method->invoke(Q_ARG(std::shared_ptr<norvia::dp::Table>, layer->table()));
}

// This signature takes a plain Layer, while the command is offered for table layers only, through
// the inherited accepts.
AddThematicsActionExtension::AddThematicsActionExtension(di::DependencyContainer *container)
    : ContainerActionExtension(container, "newThematic(norvia::gui::MapView*,norvia::render::Layer*)")
{
}
QString AddThematicsActionExtension::actionId() const { return QStringLiteral("AddThematics"); }
QString AddThematicsActionExtension::text() const { return Panels::tr("Тематическая карта"); }
void AddThematicsActionExtension::trigger(MapView *view, render::MapItem *item)
{
    // The argument is declared as Layer to match the signature; the TableLayer pointer converts to
    // its base class.
    if (render::TableLayer *layer = tableLayerOf(item))
        m_method->invoke(Q_ARG(norvia::gui::MapView *, view), Q_ARG(norvia::render::Layer *, layer));
}

CloseMapActionExtension::CloseMapActionExtension(IWindowSystem *windows) : m_windows(windows) {}
QString CloseMapActionExtension::actionId() const { return QStringLiteral("CloseMap"); }
QString CloseMapActionExtension::text() const { return Panels::tr("Закрыть карту"); }
bool CloseMapActionExtension::accepts(MapView *view, render::MapItem *) const
{
    // A view that the window system has no window for can't be closed from here.
    return view && m_windows && m_windows->windowOf(view);
}
void CloseMapActionExtension::trigger(MapView *view, render::MapItem *)
{
    // The window is closed rather than deleted, so its closeEvent still runs and can refuse.
    if (QWidget *window = m_windows && view ? m_windows->windowOf(view) : nullptr)
        window->close();
}

SelectAllOnLayerActionExtension::SelectAllOnLayerActionExtension(dp::SelectionManager *selection)
    : m_selection(selection)
{
}
QString SelectAllOnLayerActionExtension::actionId() const { return QStringLiteral("SelectAllOnLayer"); }
QString SelectAllOnLayerActionExtension::text() const { return Panels::tr("Выбрать все объекты слоя"); }
bool SelectAllOnLayerActionExtension::accepts(MapView *view, render::MapItem *item) const
{
    // The table itself is required too, since trigger reads its features and passes it to the
    // selection manager.
    return view && m_selection && tableLayerOf(item) && tableLayerOf(item)->table();
}
void SelectAllOnLayerActionExtension::trigger(MapView *view, render::MapItem *item)
{
    if (!accepts(view, item))
        return;
    const std::shared_ptr<dp::Table> &table = tableLayerOf(item)->table();
    // The ids are gathered first and handed over in one call, so the selection manager is told
    // once and not for each feature. A table without features passes an empty list.
    QList<dp::FeatureId> ids;
    const dp::CursorPtr cursor = table->select(dp::QuerySelectAll(QStringList()));
    // Rows for which the cursor yields no feature are skipped.
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            ids.append(feature->id());
    m_selection->setSelection(table.get(), ids);
}

// The unnamed parameters are accepted but not kept: only the map views and the commands are used
// by this panel.
LayerControlPanelExtension::LayerControlPanelExtension(dp::DataCatalogWithSelection *, MapViewManager *mapViews,
                                                       Gui &, UserInteractionMediator *, IWindowSystem *,
                                                       LayerControlActionList actions)
    : m_mapViews(mapViews), m_actions(std::move(actions))
{
}

LayerControlPanelExtension::~LayerControlPanelExtension() = default;

PanelParameters LayerControlPanelExtension::parameters() const
{
    return {Qt::LeftDockWidgetArea, false};
}

QDockWidget *LayerControlPanelExtension::create(QMainWindow *window)
{
    auto *control = new LayerControlWidget(m_mapViews);
    QDockWidget *dock = makeDock(window, QStringLiteral("layerDock"), Panels::tr("Управление слоями"), control);
    // The commands live as long as the dock.
    control->registerActionExtensions(std::make_shared<LayerControlActionList>(std::move(m_actions)));
    return dock;
}

FindSubWindowPanelExtension::FindSubWindowPanelExtension(IWindowSystem *windows, QWidget *) : m_windows(windows) {}

PanelParameters FindSubWindowPanelExtension::parameters() const
{
    return {Qt::LeftDockWidgetArea, true};
}

QDockWidget *FindSubWindowPanelExtension::create(QMainWindow *window)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *filter = new QLineEdit(holder);
    filter->setPlaceholderText(Panels::tr("Поиск окна"));
    auto *list = new QListWidget(holder);
    layout->addWidget(filter);
    layout->addWidget(list);
    // A guarded pointer, copied into the lambdas below: it turns null when the window system is
    // destroyed, so they can tell that before using it.
    QPointer<IWindowSystem> windows = m_windows;
    // Rebuilds the whole list from the open windows. The title test ignores case: "map" finds "Map
    // 1". With no text in the filter each window is listed.
    auto refill = [windows, filter, list] {
        list->clear();
        // The list has been cleared by this point, so it stays empty once the window system is
        // gone.
        if (!windows)
            return;
        for (QWidget *sub : windows->subWindows())
            if (sub->windowTitle().contains(filter->text(), Qt::CaseInsensitive)) {
                auto *row = new QListWidgetItem(sub->windowTitle(), list);
                row->setData(Qt::UserRole, QVariant::fromValue<QObject *>(sub));
            }
    };
    // The list is rebuilt on each edit of the filter and on each window activation. Using list as
    // the context ends both connections with the widget.
    QObject::connect(filter, &QLineEdit::textChanged, list, refill);
    if (windows)
        QObject::connect(windows, &IWindowSystem::windowActivated, list, refill);
    QObject::connect(list, &QListWidget::itemActivated, list, [windows](QListWidgetItem *row) {
        if (windows)
            windows->activateSubWindow(qobject_cast<QWidget *>(row->data(Qt::UserRole).value<QObject *>()));
    });
    return makeDock(window, QStringLiteral("findSubWindowDock"), Panels::tr("Окна"), holder);
}

LayerControlWidget *layerControlOf(QDockWidget *dock)
{
    // Works because the layer control is set directly as its dock's widget, without a holder in
    // between. A null dock, or one with other content, gives null.
    return dock ? qobject_cast<LayerControlWidget *>(dock->widget()) : nullptr;
}

} // namespace norvia::gui
