/*
 * Opens TAB files through registered extensions and offers defaults for what an extension does not
 * define itself. The manager keeps the extensions in order of registration and asks them one after
 * another. To open a file, the workflow parses it, finds the first extension that supports it,
 * looks up the provider the extension names, and opens the source and then the object in it.
 */
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/TabFileExtension.h>

#include <norvia/Logger.h>
#include <norvia/plugin/ExtensionManager.h>

namespace norvia::dp {

DataObjectDefinitionPtr TabFileExtension::objectDefinition(const TabFileParser &) const
{
    return std::make_shared<NamedObjectDefinition>();
}

bool TabFileExtension::checkToolkitType(const TabFileParser &parser, const QString &toolkit)
{
    const QString named = parser.readMetadata(TabMetaKey::Toolkit);
    // A missing entry is a null string and does not match, even if the toolkit asked for is empty.
    // Case and surrounding blanks are ignored.
    return !named.isNull() && named.trimmed().compare(toolkit, Qt::CaseInsensitive) == 0;
}

DataObjectPropertiesPtr TabFileExtension::objectProperties(const TabFileParser &parser) const
{
    return std::make_shared<TableProperties>(parser);
}

QFileInfo TabFileExtension::resultFileInfo(DataObject *, const QFileInfo &tabFile) const
{
    return tabFile;
}

int TabFileExtension::exportToTabFile_impl(DataObject *, const QFileInfo &, DataProvider *)
{
    // Anything but 1 lets exportToTabFile go on to the next extension.
    return 0;
}

void TabFileExtensionManager::registerExtensions(plugin::ExtensionManager &manager)
{
    manager.registerExtensionConsumer(new plugin::ExtensionConsumerAdapter<TabFileExtension, TabFileExtensionManager>(this));
}

void TabFileExtensionManager::registerExtension(TabFileExtension *extension)
{
    // A second registration is ignored, so an extension is listed and connected once.
    if (extension && !m_extensions.contains(extension)) {
        m_extensions.append(extension);
        // The extension manager owns it; forget it when it goes.
        connect(extension, &QObject::destroyed, this, [this, extension] { m_extensions.removeAll(extension); });
    }
}

TabFileExtension *TabFileExtensionManager::findExtension(const TabFileParser &parser) const
{
    for (TabFileExtension *extension : m_extensions) {
        // The first match wins, so the order of registration decides between extensions that
        // support the same file.
        if (extension->isSupport(parser))
            return extension;
    }
    return nullptr;
}

int TabFileExtensionManager::exportToTabFile(DataObject *object, const QFileInfo &tabFile, DataProvider *provider) const
{
    int result = 0;
    for (TabFileExtension *extension : m_extensions) {
        // An extension may change the target file before exporting. The result 1 ends the search;
        // otherwise the last answer is returned. Results 0 and 2 give 2, and no extensions give 0.
        result = extension->exportToTabFile(object, extension->resultFileInfo(object, tabFile), provider);
        if (result == 1)
            break;
    }
    return result;
}

FileOpeningWorkflow::FileOpeningWorkflow(QList<DataProvider *> providers, const TabFileExtensionManager *extensions)
    : m_providers(std::move(providers)), m_extensions(extensions)
{
}

QList<DataProvider *> FileOpeningWorkflow::identifyProviders(const QString &path) const
{
    QList<DataProvider *> result;
    for (const FileCategory &category : FileProviderOrganizer(m_providers, true).categoriesForExtension(QFileInfo(path).suffix())) {
        // A provider can have several categories for one suffix but is listed once, at its first
        // place.
        if (!result.contains(category.provider()))
            result.append(category.provider());
    }
    return result;
}

// Returns null when a step finds nothing, such as a file that does not parse or an extension whose
// provider is not in the list.
DataObjectPtr FileOpeningWorkflow::tryOpenTabFile(const QString &path) const
{
    TabFileParser parser;
    if (!m_extensions || !parser.parse(path))
        return nullptr;
    TabFileExtension *extension = m_extensions->findExtension(parser);
    if (!extension) {
        LOG_DEBUG("No extension opens the TAB file %s (kind %d)", qPrintable(path), int(parser.typeSource()));
        return nullptr;
    }
    DataProvider *provider = nullptr;
    for (DataProvider *candidate : m_providers) {
        if (candidate->id() == extension->providerId())
            provider = candidate;
    }
    if (!provider)
        return nullptr;
    const DataSourcePtr source = provider->openDataSource(extension->sourceDefinition(parser));
    if (!source)
        return nullptr;
    DataObjectPtr object = source->openDataObject(extension->objectDefinition(parser));
    // Properties the source has already set are kept; the ones read from the TAB file only fill
    // the gap.
    if (object && !object->properties())
        object->setProperties(extension->objectProperties(parser));
    return object;
}

} // namespace norvia::dp
