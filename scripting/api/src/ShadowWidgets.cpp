/*
 * Lets scripts create and embed the application's own panels and dialogs: coordinate system
 * chooser, window list, layer control, data catalog and task progress. The wrappers take their
 * services from the running instance behind ShadowGui, and several let the caller supply a maker
 * that builds the inner widget. Inner widgets signal through their wrappers, which pass the
 * signals on to scripts. Ownership follows Qt parents: a widget placed in a window belongs to it,
 * and the layer and catalog wrappers delete theirs just when it has no parent.
 */
#include <norvia/python/gui/ShadowWidgets.h>

#include <norvia/Gui.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/gui/ChooseCoordSystemDialog.h>
#include <norvia/gui/DataCatalogWidget.h>
#include <norvia/gui/DocumentWindows.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/Panels.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/python/concurrent/ShadowTask.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/utils/Exceptions.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QVBoxLayout>

namespace norvia::python::gui {

// A missing gui or instance is tolerated here and leaves the mediator null; the failure comes from
// make_handler, when a handler is really needed.
ShadowActiveToolPanelMediator::ShadowActiveToolPanelMediator(const ShadowGui *gui)
    : m_mediator(gui && gui->instance() ? gui->instance()->activeToolPanelMediator() : nullptr)
{
}

norvia::gui::ActiveToolPanelHandlerBase *ShadowActiveToolPanelMediator::make_handler(
    norvia::gui::ToolPanelHandlerType type) const
{
    if (!m_mediator)
        innerObjectGone<norvia::gui::ActiveToolPanelMediator>();
    return m_mediator->makeHandler(type);
}

ShadowChooseCoordSystemWidget::ShadowChooseCoordSystemWidget(const std::shared_ptr<norvia::cs::CoordSystem> &cs,
                                                             QDialog *parentDialog, const Maker &make)
{
    // Checked before the widget is made, so a refused call leaves no widget behind.
    if (!parentDialog)
        throw err::NullArgument("Parent dialog is not set.");
    m_container = makeWidget(make, cs, parentDialog);
    QLayout *layout = parentDialog->layout();
    // A dialog that already has a layout keeps it and gets the chooser at its end. A new
    // QVBoxLayout installs itself on the dialog through its constructor argument.
    if (!layout)
        layout = new QVBoxLayout(parentDialog);
    layout->addWidget(m_container);
}

std::shared_ptr<norvia::cs::CoordSystem> ShadowChooseCoordSystemWidget::chosenCoordSystem() const
{
    // Once the chooser has gone there is nothing to read, and the answer is null.
    return m_container ? m_container->chosenCoordSystem() : nullptr;
}

norvia::gui::ChooseCoordSystemContainerWidget *ShadowChooseCoordSystemWidget::widget() const
{
    return m_container.data();
}

ShadowWidgetContainer::ShadowWidgetContainer(QWidget *internalWidget, QDialog *parentDialog)
{
    if (!parentDialog)
        throw err::NullArgument("Parent dialog is not set.");
    // Expects a dialog without a layout, because Qt does not install a second one on the same
    // widget. The content is added first and the buttons after it, which puts them below.
    auto *layout = new QVBoxLayout(parentDialog);
    parentDialog->setLayout(layout);
    layout->addWidget(internalWidget);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, parentDialog);
    parentDialog->setWindowTitle(internalWidget ? internalWidget->windowTitle() : QString());
    // The buttons do nothing to the dialog by themselves; these connections turn OK and Cancel
    // into the result that the dialog's exec() returns.
    QObject::connect(buttons, &QDialogButtonBox::accepted, parentDialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, parentDialog, &QDialog::reject);
    layout->addWidget(buttons);
}

ListWindowModel::ListWindowModel(norvia::gui::WidgetManagerService *service, QObject *parent)
    : QAbstractListModel(parent), m_service(service)
{
    if (!service)
        return;
    // Queued: a closing window is still being destroyed when it leaves the service.
    const auto reset = [this] {
        // The model keeps no rows of its own, so there is nothing to update between the two calls:
        // they just make the views ask the service again.
        beginResetModel();
        endResetModel();
    };
    // Passing `this` as the context drops the connection with the model, so the lambda does not
    // run on a destroyed one.
    connect(service, &norvia::gui::WidgetManagerService::widgetAdded, this, reset, Qt::QueuedConnection);
    connect(service, &norvia::gui::WidgetManagerService::widgetRemoved, this, reset, Qt::QueuedConnection);
}

int ListWindowModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means that the children of a row are asked for, and the rows of a list have
    // none.
    if (parent.isValid() || !m_service)
        return 0;
    return m_service->count(nullptr);
}

QVariant ListWindowModel::data(const QModelIndex &index, int role) const
{
    if (!m_service || index.row() < 0)
        return {};
    const QList<QWidget *> widgets = m_service->allWidgets();
    // Between a window's removal and the queued reset, a view may still ask for a row that has
    // gone: with three windows cut to two, row 2 is out of range and gets an empty value.
    if (index.row() >= widgets.size())
        return {};
    QWidget *widget = widgets[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return widget->windowTitle();
    case Qt::DecorationRole:
        return norvia::gui::iconForWidget(widget);
    case Qt::UserRole:
        // The widget's own pointer travels under this role; sl_selectionChanged reads it back to
        // tell which window was picked.
        return QVariant::fromValue(widget);
    default:
        return {};
    }
}

ShadowListWindowWidget::ShadowListWindowWidget(const ShadowGui *gui, QWidget *parent)
    : QListView(parent),
      m_model(new ListWindowModel(gui && gui->instance() ? gui->instance()->widgetManagerService() : nullptr))
{
    // The model must be set before the connection below, because setModel gives the view a new
    // selection model and a connection to the earlier one would miss the changes.
    setModel(m_model);
    setWindowTitle(tr("Окна"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ShadowListWindowWidget::sl_selectionChanged);
}

ShadowListWindowWidget::~ShadowListWindowWidget()
{
    // The view lets go of the model before it is deleted, so the base class destructor does not
    // meet a model that is half gone.
    setModel(nullptr);
    delete m_model;
}

void ShadowListWindowWidget::sl_selectionChanged()
{
    // Clearing the selection sends no signal, so listeners do not have to expect a null window
    // from that case.
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    emit selectionChanged(m_model->data(rows.first(), Qt::UserRole).value<QWidget *>());
}

namespace {

// Made with the first control, gone with the process.
norvia::gui::SharedLayerControlActions layerControlActions(Gui &gui)
{
    // Built once and shared by the controls made later. The initialiser runs on the first call
    // alone, so later calls get the list tied to the first call's gui.
    static const norvia::gui::SharedLayerControlActions actions = [&gui] {
        auto list = std::make_shared<norvia::gui::LayerControlActionList>();
        list->push_back(std::make_unique<norvia::gui::MapViewPropertiesActionExtension>());
        list->push_back(std::make_unique<norvia::gui::LayerPropertiesActionExtension>(gui.extensionManager()));
        list->push_back(std::make_unique<norvia::gui::ShowEntireLayerActionExtension>());
        list->push_back(std::make_unique<norvia::gui::RenameItemActionExtension>());
        list->push_back(std::make_unique<norvia::gui::GroupLayerActionExtension>());
        list->push_back(std::make_unique<norvia::gui::UngroupLayerActionExtension>());
        list->push_back(std::make_unique<norvia::gui::AddGroupActionExtension>());
        list->push_back(std::make_unique<norvia::gui::ClearCosmeticActionExtension>());
        return norvia::gui::SharedLayerControlActions(std::move(list));
    }();
    return actions;
}

} // namespace

ShadowLayerControlWidget::ShadowLayerControlWidget(const ShadowGui *gui, const Maker &make)
{
    // The control cannot work without the application's map view manager, so a missing instance is
    // refused here, unlike in the window list, which just stays empty.
    if (!gui || !gui->instance())
        throw err::NullArgument("gui");
    Gui &app = *gui->instance();
    m_widget = makeWidget(make, app.mapViewManager());
    m_widget->registerActionExtensions(layerControlActions(app));
    connect(m_widget, &norvia::gui::LayerControlWidget::mapViewActivated, this,
            &ShadowLayerControlWidget::mapViewActivated);
}

norvia::gui::LayerControlWidget *ShadowLayerControlWidget::widget() const
{
    return m_widget.data();
}

ShadowLayerControlWidget::~ShadowLayerControlWidget()
{
    // One a script put into a window of its own goes with that window.
    if (m_widget && !m_widget->parent())
        delete m_widget.data();
}

ShadowDataCatalogWidget::ShadowDataCatalogWidget(const ShadowGui *gui, const Maker &make)
    : m_widget(makeWidget(make))
{
    m_list = m_widget->listView();
    m_widget->setView(gui && gui->instance() ? gui->instance()->dataCatalog() : nullptr);
    // Connected after setView, so the signal comes from the selection model in place once the
    // catalog is shown.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ShadowDataCatalogWidget::selectionChanged);
}

ShadowDataCatalogWidget::~ShadowDataCatalogWidget()
{
    // One a script put into a window of its own goes with that window.
    if (m_widget && !m_widget->parent())
        delete m_widget.data();
}

norvia::gui::DataCatalogListView *ShadowDataCatalogWidget::listWidget() const
{
    return m_list.data();
}

QList<std::shared_ptr<dp::DataObject>> ShadowDataCatalogWidget::dataObjectsSelected() const
{
    QList<std::shared_ptr<dp::DataObject>> objects;
    // With the list gone, nothing counts as selected and the result is empty.
    if (!m_list)
        return objects;
    for (const dp::DataObjectRefPtr &ref : m_list->selectedRefs())
        objects.append(ref->dataObject());
    return objects;
}

ShadowProgressElementFactory::~ShadowProgressElementFactory() = default;

int ShadowProgressElementFactory::progressFlags(int flags)
{
    // Bit 2 decides between the two cancel modes, bit 4 passes through unchanged and other bits
    // are dropped: 6 gives NotCancelable with 4, and 1 gives plain Cancelable.
    return ((flags & 2) ? norvia::gui::ProgressSpec::NotCancelable : norvia::gui::ProgressSpec::Cancelable) |
           (flags & 4);
}

QDialog *ShadowProgressElementFactory::make_dialog_for_task(const concurrent::ShadowTask *task,
                                                            const ShadowProgressSpec &spec)
{
    if (!task)
        throw err::NullArgument("task");
    // The dialog watches the task through its progress handler; making it here does not start the
    // task.
    const norvia::gui::ProgressSpec framework(spec.description, norvia::gui::globalDialogParent(),
                                              progressFlags(spec.flags), spec.window_title);
    return norvia::gui::generateProgressDialog(task->progress_handler(), framework);
}

} // namespace norvia::python::gui
