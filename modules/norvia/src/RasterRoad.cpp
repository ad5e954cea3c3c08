/*
 * Brings rasters into the main window together with the binding that places them on the map. A
 * raster with a transform goes through addRasterWithBinding, which asks for a coordinate system if
 * there is none; one without a transform gets a registration window from startRasterRegistration.
 * That window reports back by signals: a file to open, a TAB file to create, or a bound raster,
 * which goes to addRasterWithBinding again. chooseOpenRaster picks a raster among objects that are
 * already open.
 */
#include <norvia/app/RasterRoad.h>

#include <norvia/app/MainJsonOpener.h>
#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>
#include <norvia/NotificationManager.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/ChooseCoordSystemDialog.h>
#include <norvia/gui/RasterRegistration.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>

namespace norvia {

namespace {

// The parts a registration window refers to. Made a child of the window
// after all of the window's widgets, so that it goes after them.
class RegistrationParts : public QObject
{
public:
    // facade takes the address of points, so points must stay declared above it: members are built
    // in order of declaration and destroyed in reverse.
    explicit RegistrationParts(const std::shared_ptr<dp::Raster> &raster) : facade(&points, raster) {}

    raster::GCPListModel points;
    gui::CoordinateDelegateManager delegates;
    gui::GCPSelectionModel selection;
    gui::RasterSettings settings;
    gui::RasterRegistrationFacade facade;
};

gui::RasterTransformWindow *buildRegistrationWindow(const std::shared_ptr<dp::Raster> &raster, QWidget *parent)
{
    // Declared before placeholder, so if a constructor below throws, the layer held by placeholder
    // is destroyed before the parts it points to.
    auto parts = std::make_unique<RegistrationParts>(raster);
    // Holds the layer widget until the window takes it over; then a hidden child of the window.
    auto placeholder = std::make_unique<QWidget>();
    placeholder->hide();
    auto *layer = new gui::RasterTransformLayerWidget(&parts->facade, &parts->points, &parts->selection,
                                                      &parts->settings, placeholder.get());
    auto *view = new gui::RasterTransformWindow(&parts->points, &parts->selection, layer, &parts->delegates, parent);
    // QObject deletes children in the order they were added, so what placeholder still holds must
    // be handed over before the parts.
    placeholder.release()->setParent(view);
    parts.release()->setParent(view);
    return view;
}

} // namespace

bool isForeignBindPointFile(const dp::BindingDefinitionPtr &binding)
{
    if (!binding)
        return false;
    // "roads.TAB" gives false and "roads.tfw" true; with no source file named, the suffix is empty
    // and the answer is true.
    const QString suffix = QFileInfo(binding->sourceFileOfBindPoints()).suffix().toLower();
    return suffix != QLatin1String("tab") && suffix != QLatin1String("map");
}

bool isForeignBindPointFile(const dp::Raster &raster)
{
    const auto binding = raster.bindingDefinition();
    if (!binding)
        return false;
    // A file that holds its own georeference (a kit map) binds itself, whatever its suffix.
    const auto file = dp::fileDefFromObject(&raster);
    // A raster in kit.map that names kit.map as its source gives true here, where the suffix test
    // alone would say false.
    if (file && !binding->sourceFileOfBindPoints().isEmpty()
        && QFileInfo(binding->sourceFileOfBindPoints()) == QFileInfo(file->path()))
        return true;
    return isForeignBindPointFile(binding);
}

bool hasOwnBinding(const dp::Raster &raster)
{
    return raster.coordSystem() && raster.hasTransform() && isForeignBindPointFile(raster);
}

void startRasterRegistration(const std::shared_ptr<dp::Raster> &raster, MainWindowImpl &window, Gui &gui,
                             bool returnRasterBack, bool forceWindow)
{
    if (!raster)
        return;
    // A transform of its own without a system is bound once a system is
    // chosen: addRasterWithBinding asks for it.
    if (!forceWindow && !returnRasterBack && raster->hasTransform()
        && isForeignBindPointFile(*raster)) {
        // The two functions cannot call each other endlessly: this branch needs a transform, and
        // addRasterWithBinding comes back here only without one.
        addRasterWithBinding(window, gui, raster, gui::Ask);
        return;
    }
    auto *view = buildRegistrationWindow(raster, window.parentWidget());
    view->setReturnRasterBack(returnRasterBack);

    // The registration window may still signal after the main window is gone, so the slots test
    // this pointer. gui is not tracked and must outlive the registration window.
    const QPointer<MainWindowImpl> main(&window);
    Gui *const owner = &gui;
    QObject::connect(&window, &MainWindowImpl::signalClosed, view, &gui::RasterTransformWindow::forceClose);
    QObject::connect(view, &gui::RasterTransformWindow::openResultFile, view, [main](const QString &path, QWidget *shown) {
        if (!main)
            return;
        // Activation comes before openFile, so the file is opened with that sub-window already in
        // front.
        if (shown)
            main->setActiveSubWindow(shown);
        else
            main->setActiveFirstSubWindow();
        main->openFile(path);
    });
    QObject::connect(view, &gui::RasterTransformWindow::createTabFile, view,
                     [main, owner](const QString &path, const dp::BindingDefinitionPtr &binding) {
                         if (main)
                             createTabForRegisteredRaster(*owner, *main, path, binding);
                     });
    QObject::connect(view, &gui::RasterTransformWindow::retrieveRaster, view,
                     [main, owner](const std::shared_ptr<dp::Raster> &bound) {
                         if (main)
                             addRasterWithBinding(*main, *owner, bound, gui::Ask);
                     });
    // Qt drops this connection when window is destroyed, so no QPointer is needed here.
    QObject::connect(view, &QObject::destroyed, &window, &MainWindowImpl::setActiveFirstSubWindow);

    view->setWindowIcon(QIcon(QStringLiteral("://icons/share/32px/logo.png")));
    view->show();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centred after show, when the size is settled: on a 1920 by 1080 screen at the origin, an
        // 800 by 600 window goes to x = 959 - 400 = 559 and y = 539 - 300 = 239.
        view->move((area.left() + area.right()) / 2 - view->width() / 2,
                   (area.top() + area.bottom()) / 2 - view->height() / 2);
    }
}

// Null can mean that there was no raster, that the choice of a system was cancelled, or that a
// registration window was started whose result comes later by signal.
dp::DataObjectPtr addRasterWithBinding(MainWindowImpl &window, Gui &gui, const std::shared_ptr<dp::Raster> &raster,
                                       gui::OpenModeType mode)
{
    if (!raster)
        return nullptr;
    // Copied, so that a system chosen below does not change the binding the raster holds.
    const auto own = raster->bindingDefinition();
    auto binding = own ? std::make_shared<dp::BindingDefinition>(*own)
                       : std::make_shared<dp::BindingDefinition>(raster->definition());
    if (!raster->hasTransform()) {
        startRasterRegistration(raster, window, gui, false, false);
        return nullptr;
    }
    std::shared_ptr<dp::Raster> shown = raster;
    if (!raster->coordSystem()) {
        gui::ChooseCoordSystemDialog dialog(nullptr, window.parentWidget());
        if (dialog.exec() != QDialog::Accepted || !dialog.chosenCoordSystem())
            return nullptr;
        binding->setCoordSystem(dialog.chosenCoordSystem());
        // The wrapper carries the completed binding; raster itself stays without a system.
        shown = std::make_shared<dp::RasterWrapper>(raster, binding);
    }
    const auto properties = shown->properties();
    // A raster that already names a TAB file is added directly; the others go through
    // addTabDataObjectForRaster.
    if (properties && !properties->tabFile().isEmpty())
        return window.addDataObject(shown, mode);
    window.addTabDataObjectForRaster(shown, mode);
    return shown;
}

// Opens the file anew from its path with the first provider found, wraps its first object with
// binding and returns the path of the TAB file made from that. Throws std::runtime_error if there
// is no provider, no content or no raster.
QString createTabForRegisteredRaster(Gui &gui, MainWindowImpl &, const QString &path,
                                     const dp::BindingDefinitionPtr &binding)
{
    const dp::FileOpeningWorkflow workflow(gui.dataProviders(), gui.tabExtensionManager());
    const QList<dp::DataProvider *> providers = workflow.identifyProviders(path);
    if (providers.isEmpty())
        throw std::runtime_error(QObject::tr("Отсутствует провайдер данных").toStdString());
    const dp::DataSourcePtr source = providers.first()->openDataSource(std::make_shared<dp::FileDefinition>(path));
    // A null source counts as an empty one and ends in the same exception.
    const auto contents = source ? source->contents() : QList<dp::DataObjectDefinitionPtr>();
    if (contents.isEmpty())
        throw std::runtime_error(QObject::tr("Файл %1 не содержит растра").arg(path).toStdString());
    const auto raster = std::dynamic_pointer_cast<dp::Raster>(source->openDataObject(contents.first()));
    if (!raster)
        throw std::runtime_error(QObject::tr("Файл %1 не содержит растра").arg(path).toStdString());
    const auto wrapper = std::make_shared<dp::RasterWrapper>(raster, binding);
    const QString tab = gui::createTabForDataObject(wrapper, gui.tabExtensionManager(), nullptr);
    NotificationManager::staticPush(QObject::tr("Регистрация растра"),
                                    QObject::tr("TAB файл успешно создан %0").arg(QFileInfo(tab).absoluteFilePath()),
                                    Notification::Information, 5000);
    return tab;
}

std::shared_ptr<dp::Raster> chooseOpenRaster(const QList<dp::DataObjectRefPtr> &refs, QWidget *parent)
{
    // Maps rows of the list back to refs: for a vector, a raster, a null and a raster, rows 0 and
    // 1 stand for refs 1 and 3.
    QList<int> positions;
    QStringList names;
    for (int i = 0; i < refs.size(); ++i)
        if (refs[i] && std::dynamic_pointer_cast<dp::Raster>(refs[i]->dataObject())) {
            positions.append(i);
            names.append(refs[i]->name());
        }
    if (positions.isEmpty())
        return nullptr;
    // With a single raster there is nothing to choose, so no dialog appears.
    if (positions.size() == 1)
        return std::dynamic_pointer_cast<dp::Raster>(refs[positions.first()]->dataObject());
    const QList<int> chosen = MainJsonOpener::selectFromList(QObject::tr("Выберите растр"), names,
                                                             QAbstractItemView::SingleSelection, -1, parent);
    if (chosen.isEmpty() || chosen.first() < 0 || chosen.first() >= positions.size())
        return nullptr;
    return std::dynamic_pointer_cast<dp::Raster>(refs[positions[chosen.first()]]->dataObject());
}

} // namespace norvia
