/*
 * Stores data source definitions as DOM elements and rebuilds them. The derived save and load
 * methods here call their base version first and then handle their own child elements, so a tag
 * written by one must be read under the same name by the other. The factory wraps this: toElement
 * creates the element, records the definition's type name and calls save, while fromElement uses
 * that recorded name to pick a maker and then calls load. Makers live in one hash behind a mutex,
 * shared by registration and creation.
 */
#include <norvia/gui/mxp/DataSourceDefinitions.h>
#include <norvia/gui/mxp/UrlDataSourceDefinitions.h>
#include <norvia/gui/mxp/TmsDataSourceDefinition.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace norvia::gui::mxp {

namespace {
// Both names belong to the stored format. If either changes, fromElement returns null for elements
// written before the change.
const QString ElementTag = QStringLiteral("DataSource");
const QString TypeAttribute = QStringLiteral("type");
} // namespace

AbstractDataSourceDefinitionType::~AbstractDataSourceDefinitionType() = default;

// Empty text adds no child, and readText returns an empty string for a missing child, so empty
// values survive the round trip. Children are appended, not replaced: two calls with the same tag
// leave two children, and readText sees just the first.
void AbstractDataSourceDefinitionType::writeText(QDomElement &element, const QString &tag, const QString &text)
{
    if (text.isEmpty())
        return;
    QDomElement child = element.ownerDocument().createElement(tag);
    child.appendChild(element.ownerDocument().createTextNode(text));
    element.appendChild(child);
}

// A missing child is a null element whose text is empty, so loading overwrites a field with an
// empty string instead of keeping its old value.
QString AbstractDataSourceDefinitionType::readText(const QDomElement &element, const QString &tag)
{
    return element.firstChildElement(tag).text();
}

void AbstractDataSourceDefinitionType::save(QDomElement &element) const
{
    writeText(element, QStringLiteral("Name"), m_name);
    writeText(element, QStringLiteral("Provider"), m_provider);
}

void AbstractDataSourceDefinitionType::load(const QDomElement &element)
{
    m_name = readText(element, QStringLiteral("Name"));
    m_provider = readText(element, QStringLiteral("Provider"));
}

void FileDataSourceDefinitionBase::save(QDomElement &element) const
{
    AbstractDataSourceDefinitionType::save(element);
    writeText(element, QStringLiteral("File"), m_file);
    writeText(element, QStringLiteral("Object"), m_object);
}

void FileDataSourceDefinitionBase::load(const QDomElement &element)
{
    AbstractDataSourceDefinitionType::load(element);
    m_file = readText(element, QStringLiteral("File"));
    m_object = readText(element, QStringLiteral("Object"));
}

void FileDataSourceMetadataType::save(QDomElement &element) const
{
    FileDataSourceDefinitionBase::save(element);
    writeText(element, QStringLiteral("Charset"), m_charset);
    writeText(element, QStringLiteral("Prj"), m_prj);
}

void FileDataSourceMetadataType::load(const QDomElement &element)
{
    FileDataSourceDefinitionBase::load(element);
    m_charset = readText(element, QStringLiteral("Charset"));
    m_prj = readText(element, QStringLiteral("Prj"));
}

void DBDataSourceDefinition::save(QDomElement &element) const
{
    AbstractDataSourceDefinitionType::save(element);
    writeText(element, QStringLiteral("Source"), m_source);
    writeText(element, QStringLiteral("Object"), m_object);
}

void DBDataSourceDefinition::load(const QDomElement &element)
{
    AbstractDataSourceDefinitionType::load(element);
    m_source = readText(element, QStringLiteral("Source"));
    m_object = readText(element, QStringLiteral("Object"));
}

// The Connection, Configuration and Layers groups are appended even when they hold no values. With
// one layer named "roads" and no style, Layers gets a single Layer element with just a Name child.
void WMSDataSourceDefinition::save(QDomElement &element) const
{
    AbstractDataSourceDefinitionType::save(element);
    // QDomDocument is a handle to shared data, so this copy creates nodes in the same document the
    // element belongs to.
    QDomDocument document = element.ownerDocument();
    QDomElement connectionElement = document.createElement(QStringLiteral("Connection"));
    writeText(connectionElement, QStringLiteral("Url"), connection.url);
    element.appendChild(connectionElement);
    QDomElement configurationElement = document.createElement(QStringLiteral("Configuration"));
    writeText(configurationElement, QStringLiteral("Srs"), configuration.srsName);
    writeText(configurationElement, QStringLiteral("Version"), configuration.version);
    writeText(configurationElement, QStringLiteral("ExceptionFormat"), configuration.exceptionFormat);
    writeText(configurationElement, QStringLiteral("ImageFormat"), configuration.imageFormat);
    writeText(configurationElement, QStringLiteral("Transparency"), configuration.transparency);
    element.appendChild(configurationElement);
    QDomElement layersElement = document.createElement(QStringLiteral("Layers"));
    // A layer with no name and no style still yields an empty Layer element, which keeps the
    // number and order of layers intact.
    for (const WMSLayer &layer : layers) {
        QDomElement layerElement = document.createElement(QStringLiteral("Layer"));
        writeText(layerElement, QStringLiteral("Name"), layer.name);
        writeText(layerElement, QStringLiteral("Style"), layer.style);
        layersElement.appendChild(layerElement);
    }
    element.appendChild(layersElement);
}

void WMSDataSourceDefinition::load(const QDomElement &element)
{
    AbstractDataSourceDefinitionType::load(element);
    // A missing Connection group gives a null element, and readText on it yields an empty url. The
    // configuration fields below behave the same way.
    connection.url = readText(element.firstChildElement(QStringLiteral("Connection")), QStringLiteral("Url"));
    const QDomElement configurationElement = element.firstChildElement(QStringLiteral("Configuration"));
    configuration.srsName = readText(configurationElement, QStringLiteral("Srs"));
    configuration.version = readText(configurationElement, QStringLiteral("Version"));
    configuration.exceptionFormat = readText(configurationElement, QStringLiteral("ExceptionFormat"));
    configuration.imageFormat = readText(configurationElement, QStringLiteral("ImageFormat"));
    configuration.transparency = readText(configurationElement, QStringLiteral("Transparency"));
    // Without this, loading into a definition that already has layers would add to the old list.
    layers.clear();
    // Visits the direct Layer children in document order. If the Layers group is absent, the first
    // lookup is already null and the list stays empty.
    for (QDomElement layer = element.firstChildElement(QStringLiteral("Layers")).firstChildElement(QStringLiteral("Layer"));
         !layer.isNull(); layer = layer.nextSiblingElement(QStringLiteral("Layer")))
        layers.append({readText(layer, QStringLiteral("Name")), readText(layer, QStringLiteral("Style"))});
}

// The mutex guards makers: registerType and create both take it before they touch the hash.
struct DataSourceDefinitionFactory::Data
{
    mutable QMutex mutex;
    QHash<QString, Maker> makers;
};

DataSourceDefinitionFactory::DataSourceDefinitionFactory()
    : m_data(std::make_shared<Data>())
{
    // Each key has to equal what typeName() returns for the type its maker builds, because
    // toElement stores that string and fromElement looks it up here.
    registerType(QStringLiteral("FileDataSourceMetadataType"), [] { return std::make_unique<FileDataSourceMetadataType>(); });
    registerType(QStringLiteral("RasterFileDataSourceDefinition"),
                 [] { return std::make_unique<RasterFileDataSourceDefinition>(); });
    registerType(QStringLiteral("TABFileDataSourceDefinition"), [] { return std::make_unique<TABFileDataSourceDefinition>(); });
    registerType(QStringLiteral("DBDataSourceDefinition"), [] { return std::make_unique<DBDataSourceDefinition>(); });
    registerType(QStringLiteral("WMSDataSourceDefinition"), [] { return std::make_unique<WMSDataSourceDefinition>(); });
    registerType(QStringLiteral("UrlDataSourceDefinition"), [] { return std::make_unique<UrlDataSourceDefinition>(); });
    registerType(QStringLiteral("RestDataSourceDefinition"), [] { return std::make_unique<RestDataSourceDefinition>(); });
    registerType(QStringLiteral("TmsDataSourceDefinition"), [] { return std::make_unique<TmsDataSourceDefinition>(); });
}

DataSourceDefinitionFactory &DataSourceDefinitionFactory::instance()
{
    // A function-local static is built once, on first use, even if several threads arrive
    // together.
    static DataSourceDefinitionFactory factory;
    return factory;
}

// Registering a name a second time replaces the earlier maker.
void DataSourceDefinitionFactory::registerType(const QString &typeName, Maker maker)
{
    QMutexLocker locker(&m_data->mutex);
    m_data->makers.insert(typeName, std::move(maker));
}

// An unregistered name finds an empty maker and gives null.
DataSourceDefinitionPtr DataSourceDefinitionFactory::create(const QString &typeName) const
{
    Maker maker;
    {
        // The lock covers just the lookup. The maker runs after it is released, so a maker can
        // call back into the factory without deadlocking on this non-recursive mutex.
        QMutexLocker locker(&m_data->mutex);
        maker = m_data->makers.value(typeName);
    }
    return maker ? maker() : nullptr;
}

// The returned element belongs to the document but is not yet in its tree; the caller has to
// insert it.
QDomElement DataSourceDefinitionFactory::toElement(QDomDocument &document, const AbstractDataSourceDefinitionType &definition)
{
    QDomElement element = document.createElement(ElementTag);
    element.setAttribute(TypeAttribute, definition.typeName());
    definition.save(element);
    return element;
}

// Null means either a different tag or an unregistered type, so callers must check the result
// before using it.
DataSourceDefinitionPtr DataSourceDefinitionFactory::fromElement(const QDomElement &element) const
{
    if (element.tagName() != ElementTag)
        return nullptr;
    DataSourceDefinitionPtr definition = create(element.attribute(TypeAttribute));
    if (definition)
        definition->load(element);
    return definition;
}

} // namespace norvia::gui::mxp
