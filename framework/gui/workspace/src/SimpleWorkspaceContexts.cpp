/*
 * Supplies the loader and the saver with an environment built on Gui and an optional data catalog.
 * The load context reuses or opens source files, makes layers and map views, and collects messages
 * until the loader asks for them to be logged. The save context takes its windows from the widget
 * manager service. The map views made here are owned by the load context and go with it.
 */
#include <norvia/gui/SimpleWorkspaceContexts.h>

#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/Transactional.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/Layer.h>

#include <QFileInfo>

#include <algorithm>

namespace norvia::gui {

namespace {

// Gives an empty string for an object without an original source or with one that is not a file.
QString filePathOf(const dp::DataObject &object)
{
    if (const auto source = object.originalSource())
        if (const auto *file = dynamic_cast<const dp::FileDefinition *>(source->dataSourceDefinition().get()))
            return QFileInfo(file->path()).absoluteFilePath();
    return {};
}

// The file's first object through the provider, or through the first one that opens it.
dp::DataObjectPtr openFile(Gui &gui, const QString &path, const QString &providerId)
{
    // This is a copy of the list, so filtering it leaves the application's providers alone. An
    // empty id keeps all of them, tried in order.
    QList<dp::DataProvider *> providers = gui.dataProviders();
    if (!providerId.isEmpty())
        providers.erase(std::remove_if(providers.begin(), providers.end(),
                                       [&](const dp::DataProvider *p) { return p->id() != providerId; }),
                        providers.end());
    for (dp::DataProvider *provider : providers) {
        // A fresh opener for each provider keeps a failed attempt from affecting the next one.
        dp::JsonOpener opener;
        opener.registerProviders({provider});
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, path);
        try {
            // Any count other than 1 is a miss, as is an exception: the loop goes on to the next
            // provider, and null comes back when none is left.
            if (opener.open(definition, &gui, nullptr) == 1 && opener.firstDataObject())
                return opener.firstDataObject();
        } catch (const std::exception &e) {
            LOG_DEBUG("%s: %s", qUtf8Printable(provider->id()), e.what());
        }
    }
    return nullptr;
}

} // namespace

SimpleWorkspaceLoadContext::SimpleWorkspaceLoadContext(Gui &gui, dp::DataCatalog *catalog)
    : m_gui(gui), m_catalog(catalog), m_openers(*gui.extensionManager())
{
}

SimpleWorkspaceLoadContext::~SimpleWorkspaceLoadContext() = default;

dp::DataObjectPtr SimpleWorkspaceLoadContext::openSourceFile(const QString &savedPath, const QString &providerId)
{
    // Both sides of the comparison below are absolute paths, so a relative saved path still finds
    // the open object.
    const QString path = QFileInfo(savedPath).absoluteFilePath();
    if (m_catalog)
        for (const dp::DataObjectPtr &object : m_catalog->openObjects())
            if (filePathOf(*object) == path)
                return object;
    const dp::DataObjectPtr opened = openFile(m_gui, path, providerId);
    if (!opened)
        return nullptr;
    // The catalog and the layers get the wrapped table, not the one the provider opened, so edits
    // go through the transaction log. The log file is chosen from the path and the opened object.
    const dp::DataObjectPtr object = transactional::wrapIfTable(opened, transactional::logFileFor(path, *opened));
    if (m_catalog)
        m_catalog->add(object);
    return object;
}

void SimpleWorkspaceLoadContext::clearMessages()
{
    m_errors.clear();
    m_warnings.clear();
}

void SimpleWorkspaceLoadContext::addWarning(const LoadMessage &message)
{
    m_warnings.append(message);
}

void SimpleWorkspaceLoadContext::addError(const LoadMessage &message)
{
    m_errors.append(message);
}

void SimpleWorkspaceLoadContext::reportMessages()
{
    // Nothing is shown on screen: warnings go to the log first, then errors, and both lists stay
    // until clearMessages().
    for (const LoadMessage &message : qAsConst(m_warnings))
        LOG_WARNING("%s", qUtf8Printable(message.text));
    for (const LoadMessage &message : qAsConst(m_errors))
        LOG_ERROR("%s", qUtf8Printable(message.text));
}

render::Layer *SimpleWorkspaceLoadContext::createLayer(const dp::DataObjectPtr &object)
{
    render::Layer *layer = m_gui.createLayerForDataObject(object);
    // Only a nameless layer takes the object's name; a name stored in the workspace is set later
    // by the loader and wins.
    if (layer && layer->name().isEmpty())
        layer->setName(object->name());
    return layer;
}

MapView *SimpleWorkspaceLoadContext::createMapView(render::Map *map)
{
    // The context keeps ownership and hands out a plain pointer, so a view must not be used after
    // its context is gone.
    m_views.emplace_back(m_gui.createMapView(map, nullptr));
    return m_views.back().get();
}

SimpleWorkspaceSaveContext::SimpleWorkspaceSaveContext(Gui &gui, dp::DataCatalog *catalog)
    : m_gui(gui), m_catalog(catalog), m_openers(*gui.extensionManager())
{
}

QList<QWidget *> SimpleWorkspaceSaveContext::windows() const
{
    return m_gui.widgetManagerService()->allWidgets();
}

QWidget *SimpleWorkspaceSaveContext::activeWindow() const
{
    return m_gui.widgetManagerService()->activeWidget();
}

} // namespace norvia::gui
