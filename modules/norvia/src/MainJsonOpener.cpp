/*
 * Opens data described by JSON definitions and places the resulting objects in the main window. An
 * opening runs in stages: chooseDriver settles the driver and clears m_opened, openWithDriver runs
 * it with GUI support, openObjects collects what was opened in m_opened, and finalizeOpening moves
 * that list into the catalog and windows, recording the results in m_placed. The open mode and the
 * settings behind the stages come from the window logic, and several methods have a fallback for
 * running without it.
 */
#include <norvia/app/MainJsonOpener.h>

#include <norvia/app/JsonWorkspaceDriver.h>
#include <norvia/app/MainWindowImpl.h>
#include <norvia/app/RasterRoad.h>

#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/JsonGuiDialogExtension.h>
#include <norvia/gui/RasterRegistration.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <norvia/NotificationManager.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataSource.h>

#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace norvia {

namespace {

// A raster of a web service: the server places its pictures, nothing is registered.
bool isServedRaster(const dp::Raster &raster)
{
    // A raster without a source, or with a source that is not a web one, leaves the scheme empty
    // and gives false. A "data" url gives false too; isDataUrl covers that case.
    const auto source = raster.originalSource();
    const auto web = source ? std::dynamic_pointer_cast<dp::WebDefinition>(source->dataSourceDefinition()) : nullptr;
    const QString scheme = web ? web->url().scheme().toLower() : QString();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Null when the object has no original source or when that source is not a file, so callers must
// test the result.
std::shared_ptr<dp::FileDefinition> fileDefinitionOf(const dp::DataObject &object)
{
    const auto source = object.originalSource();
    return source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
}

// The pointer comparison settles the common case cheaply. Two separate source instances still
// match when their definitions name the same source, while an object without an original source
// matches nothing.
bool sameSource(const dp::DataObject &object, const dp::DataSource &source)
{
    const auto own = object.originalSource();
    if (!own)
        return false;
    if (own.get() == &source)
        return true;
    const auto a = own->dataSourceDefinition();
    const auto b = source.dataSourceDefinition();
    return a && b && a->isSameSource(*b);
}

// Two absent definitions count as the same; one absent and one present do not.
bool sameDefinition(const dp::DataObject &object, const dp::DataObjectDefinition *definition)
{
    const auto own = object.definition();
    if (!own || !definition)
        return !own && !definition;
    return own->isSame(*definition);
}

} // namespace

MainJsonOpener::MainJsonOpener(MainWindowImpl *impl)
    : m_impl(impl), m_guiSupport(impl ? &impl->gui() : nullptr, impl ? impl->parentWidget() : nullptr)
{
    // Workspaces go through the same choice of drivers as data files, so their driver is
    // registered before any definition is opened.
    addDriver(std::make_shared<JsonWorkspaceDriver>(impl));
}

// Dialog extensions arrive through the consumer adapter, which is bound to this object and typed
// for registerExtension below. The inherited registerExtensions call takes the same manager
// afterwards.
void MainJsonOpener::bindExtensions(plugin::ExtensionManager &manager)
{
    manager.registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<gui::JsonGuiDialogExtension, MainJsonOpener>(this));
    registerExtensions(manager);
}

void MainJsonOpener::registerExtension(gui::JsonGuiDialogExtension *extension)
{
    m_guiSupport.registerExtension(extension);
}

// The setting under this key is a map from a candidateSetKey to the index chosen for that set of
// drivers.
const char *const MainJsonOpener::LastUsedProviderKey = "norvia/gui/LastUsedProviderFromList";

// The ids are sorted so that the key does not depend on the order of the candidates: "MWS" and
// "GdalDataProvider" give "GdalDataProvider-MWS" whichever comes first.
QString MainJsonOpener::candidateSetKey(const std::vector<dp::JsonDriverPtr> &candidates)
{
    QStringList ids;
    for (const auto &driver : candidates)
        ids.append(driver->providerId());
    // Plain code-unit order, the same under every locale.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return ids.join(QLatin1Char('-'));
}

// Returns the chosen positions in items. A cancelled dialog gives an empty list, and a preselected
// value of -1 leaves the dialog's initial selection alone.
QList<int> MainJsonOpener::selectFromList(const QString &title, const QStringList &items,
                                          QAbstractItemView::SelectionMode mode, int preselected, QWidget *parent)
{
    gui::ChoiceOneDialog dialog(title, QString(), parent);
    dialog.setMinimumWidth(60 * dialog.fontMetrics().averageCharWidth());
    dialog.setSelectionMode(mode);
    dialog.addItems(items);
    if (preselected != -1)
        dialog.selectCurrentIndex(preselected);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The dialog's rows are the items' positions: nothing sorts them.
    return dialog.resultRows();
}

dp::JsonDriverPtr MainJsonOpener::chooseDriver(const std::vector<dp::JsonDriverPtr> &candidates)
{
    // A new opening starts here, so objects collected by an earlier one that was not finalized
    // must not be placed with it.
    m_opened.clear();
    // With no candidates the result is null. With a single one, or when asking is switched off,
    // the first candidate is taken without a dialog.
    if (candidates.size() <= 1 || !m_askForDriver)
        return candidates.empty() ? nullptr : candidates.front();
    TypedSettings *settings = m_impl ? m_impl->guiSettings() : nullptr;
    const QString key = candidateSetKey(candidates);
    QVariantMap remembered = settings ? settings->QSettings::value(QLatin1String(LastUsedProviderKey)).toMap() : QVariantMap();
    // A set of drivers that has not been asked about yet has no entry and gets -1, meaning no
    // preselection.
    const int preselected = remembered.contains(key) ? remembered.value(key).toInt() : -1;
    QStringList texts;
    for (const auto &driver : candidates)
        texts.append(driver->displayText());
    const QList<int> chosen = selectFromList(tr("Выберите способ открытия"), texts, QAbstractItemView::SingleSelection,
                                             preselected, m_impl ? m_impl->parentWidget() : nullptr);
    // Cancelling is mapped to an index just past the end: with three candidates it becomes 3,
    // which the range check below turns into a null driver.
    const int index = chosen.isEmpty() ? int(candidates.size()) : chosen.first();
    if (index < 0 || index >= int(candidates.size()))
        return nullptr;
    if (settings) {
        // The choice is added to the map read above and the whole map is written back, so the
        // choices for other driver sets survive.
        remembered.insert(key, index);
        settings->SignalingSettings::setValue(QLatin1String(LastUsedProviderKey), remembered);
    }
    return candidates[size_t(index)];
}

int MainJsonOpener::openWithDriver(const dp::JsonDriverPtr &driver, const dp::JsonDefinition &given,
                                   const dp::JsonDriver::OpeningContext &context)
{
    // GUI support and finalizeOpening work on this one copy, and the caller's definition stays
    // untouched.
    dp::JsonDefinition definition = given;
    // A pyramid taken over by the window logic counts as opened at once. It bypasses the driver
    // and finalizeOpening, so nothing is added to m_placed here.
    if (m_impl && driver->providerId() == QLatin1String("GdalDataProvider")
        && m_impl->tryOpenGdalPyramid(QFileInfo(dp::JsonController::source(given))))
        return 1;
    const int result = m_guiSupport.openWithGuiSupport(driver, definition, context);
    // Finalizing depends on the exact value 1; another result is passed to the caller with nothing
    // placed.
    if (result == 1)
        finalizeOpening(definition, context);
    return result;
}

bool MainJsonOpener::isOpen(const dp::DataSourcePtr &source, const dp::DataObjectDefinition &definition) const
{
    if (!m_impl)
        return false;
    // Only this very source: the same data reached through a new source is
    // opened and then found by findAlreadyOpen, so that it is placed again.
    for (const dp::DataObjectPtr &open : m_impl->dataCatalog()->openObjects())
        if (open && open->originalSource() == source && sameDefinition(*open, &definition))
            return true;
    return false;
}

int MainJsonOpener::openObjects(const dp::DataSourcePtr &source, const dp::DataObjectPtr &object,
                                const dp::JsonDriver::OpeningContext &)
{
    // The driver has already opened an object, so it is only collected. Placing it is left to
    // finalizeOpening.
    if (object) {
        m_opened.append(object);
        return 1;
    }
    if (!source)
        return -2;
    QList<dp::DataObjectDefinitionPtr> definitions;
    // Contents already open from this source are left out of the choice. If nothing remains, the
    // result is -2, the same as for a missing source.
    for (const auto &definition : source->contents())
        if (definition && !isOpen(source, *definition))
            definitions.append(definition);
    if (definitions.isEmpty())
        return -2;
    // A single remaining object is opened without asking.
    if (definitions.size() == 1) {
        if (const dp::DataObjectPtr opened = source->openDataObject(definitions.first()))
            m_opened.append(opened);
        return 1;
    }
    QStringList names;
    for (const auto &definition : definitions)
        names.append(definition->displayName());
    // Several objects may be picked at once. Cancelling gives an empty list, so the loop opens
    // nothing and the result is still 1.
    const QList<int> chosen = selectFromList(tr("Выберите объект"), names, QAbstractItemView::ExtendedSelection, -1,
                                             m_impl ? m_impl->parentWidget() : nullptr);
    for (int index : chosen) {
        if (index < 0 || index >= definitions.size())
            return -2;
        if (const dp::DataObjectPtr opened = source->openDataObject(definitions[index]))
            m_opened.append(opened);
    }
    return 1;
}

// Looks for another catalog object with the same source and the same definition. The object itself
// is skipped, since it may already be listed in the catalog and would otherwise be its own
// duplicate.
dp::DataObjectPtr MainJsonOpener::findAlreadyOpen(const dp::DataObjectPtr &object) const
{
    if (!m_impl || !object->originalSource())
        return nullptr;
    for (const auto &ref : m_impl->dataCatalog()->allDataObjectRefs()) {
        const dp::DataObjectPtr &open = ref->dataObject();
        if (open && open != object && sameSource(*open, *object->originalSource())
            && sameDefinition(*open, object->definition().get()))
            return open;
    }
    return nullptr;
}

bool MainJsonOpener::isDataUrl(const dp::Raster &raster)
{
    const auto source = raster.originalSource();
    const auto web = source ? std::dynamic_pointer_cast<dp::WebDefinition>(source->dataSourceDefinition()) : nullptr;
    return web && web->url().scheme() == QLatin1String("data");
}

// Writes a TAB file for the object, opens that file and places the object read from it instead of
// the original. False means the TAB file did not open and the caller has to place the original. An
// ExportTabNotImplemented exception is left to finalizeOpening.
bool MainJsonOpener::placeThroughTabFile(const dp::DataObjectPtr &object)
{
    Gui &owner = m_impl->gui();
    const QString tab = gui::createTabForDataObject(object, owner.tabExtensionManager(), m_impl->parentWidget());
    const dp::FileOpeningWorkflow workflow(owner.dataProviders(), owner.tabExtensionManager());
    const dp::DataObjectPtr fromTab = workflow.tryOpenTabFile(tab);
    if (!fromTab)
        return false;
    if (const dp::DataObjectPtr added = m_impl->addDataObjectFromFile(fromTab, QFileInfo(tab), currentMode()))
        m_placed.append(added);
    return true;
}

gui::OpenModeType MainJsonOpener::currentMode() const
{
    // A stored mode wins only when it carries the ApplyForAll flag; otherwise the mode of this
    // opener applies. Without the window logic the stored value is plain Ask.
    const int stored = m_impl ? m_impl->getTypeShowOpen() : int(gui::Ask);
    return (stored & gui::ApplyForAll) ? gui::OpenModeType(stored) : m_mode;
}

void MainJsonOpener::finalizeOpening(const dp::JsonDefinition &definition, const dp::JsonDriver::OpeningContext &)
{
    QFileInfo file(dp::JsonController::source(definition));
    // The workspace driver has already opened the workspace, so all that is left is the recent
    // files list.
    if (JsonWorkspaceDriver::isWorkspaceDefinition(definition)) {
        if (m_impl)
            m_impl->addRecentFile(file.filePath());
        return;
    }
    // Data described by a TAB definition, directly or as its base, needs no new TAB file and keeps
    // its source path below.
    const bool tabDefinition = dp::JsonController::openWith(definition) == QLatin1String("TAB")
                               || dp::JsonController::baseOpenWith(definition) == QLatin1String("TAB");
    const TypedSettings *settings = m_impl ? m_impl->guiSettings() : nullptr;
    bool createTab = !tabDefinition && settings && settings->value(DefaultSettingsList::CreateTabAfterOpen).toBool();
    QStringList duplicates;
    // Taking the list out first leaves m_opened empty on each of the early returns in the loop.
    const QList<dp::DataObjectPtr> opened = std::exchange(m_opened, {});
    for (const dp::DataObjectPtr &object : opened) {
        // A dialog of an earlier object may have closed the window.
        if (!m_impl)
            return;
        // A second table over the same files would share their edit log:
        // the object already open is placed instead.
        if (const dp::DataObjectPtr present = findAlreadyOpen(object)) {
            duplicates.append(present->name());
            m_placed.append(m_impl->addDataObject(present, currentMode()));
            continue;
        }
        if (const auto raster = std::dynamic_pointer_cast<dp::Raster>(object); raster && !isDataUrl(*raster) && !isServedRaster(*raster)) {
            // An opening into the catalog only (a workspace's, whose loader
            // places the layers itself) keeps a raster that knows its system
            // and place (a georeferenced file, a tile pyramid) asking nothing.
            const bool keepAsItIs = (currentMode() & gui::CatalogOnly) && hasOwnBinding(*raster);
            // A raster reached through a .tab file is added directly, as is one kept as it is.
            // Other rasters that are neither served nor inline data go to registration.
            if (!utils::hasSuffix(file, QStringLiteral("tab")) && !keepAsItIs) {
                m_impl->startRasterRegister(raster, false);
                return;
            }
            const dp::DataObjectPtr added = m_impl->addOpenRaster(raster, currentMode());
            if (!added)
                return;
            m_placed.append(added);
            m_impl->addRecentFile(file.filePath());
            continue;
        }
        // An object read from a different file than the definition names is placed under its own
        // file. The definition's path stands when it is a TAB definition.
        if (const auto source = fileDefinitionOf(*object); !tabDefinition && source && source->fileInfo() != file)
            file = source->fileInfo();
        // With no file on disk there is nothing to build a TAB file for or to place by path, so
        // the object is added on its own.
        if (!file.exists()) {
            m_placed.append(m_impl->addDataObject(object, currentMode()));
            continue;
        }
        dp::DataProvider *provider = object->originalProvider();
        // Providers that report building a TAB file on opening are left out here, so a second one
        // is not made for them.
        if (createTab && provider && !provider->isBuildTabOnOpen()) {
            try {
                if (!placeThroughTabFile(object))
                    m_placed.append(m_impl->addDataObject(object, gui::Ask));
            } catch (const err::ExportTabNotImplemented &e) {
                // The format cannot be exported to TAB. The object is still placed, its file is
                // remembered, and the reason goes to the log.
                m_placed.append(m_impl->addDataObject(object, gui::Ask));
                m_impl->addRecentFile(file.filePath());
                LOG_ERROR("%s", e.what());
                continue;
            }
            continue;
        }
        if (const dp::DataObjectPtr added = m_impl->addDataObjectFromFile(object, QFileInfo(file.absoluteFilePath()),
                                                                          currentMode()))
            m_placed.append(added);
        createTab = false;
    }
    // One notification after the loop covers the whole opening, however many of its objects were
    // already open.
    if (!duplicates.isEmpty())
        NotificationManager::staticPush(tr("Повторное открытие данных"),
                                        tr("Объекты данных из '%0' уже открыты").arg(file.fileName()),
                                        Notification::Information, 5000);
}

} // namespace norvia
