/*
 * This is the common ground of data objects, tables and sources: names, ids, access modes and the
 * defaults that concrete kinds replace. An object shares ownership of its source and takes its
 * access mode and provider from it. Tables answer questions about space from the geometry
 * attributes of their schema, the first of which speaks for the whole table. Creating an object
 * from JSON runs through the schema driver of the source, or the common driver if the source names
 * none.
 */
#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/dp/TableSchemaDriver.h>

#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>

#include <atomic>

namespace norvia::dp {

DataObjectProperties::DataObjectProperties(const TabFileParser &parser) : m_metadata(parser.metadata()) {}

DataObjectProperties::~DataObjectProperties() = default;

namespace {
// Starts at 1, so no object gets the id 0; atomic because objects may be created in several
// threads.
std::atomic<quint64> nextDataObjectId{1};
}

DataObject::DataObject(std::shared_ptr<DataSource> source) : m_source(std::move(source)), m_id(nextDataObjectId++) {}

DataObject::~DataObject() = default;

QString DataObject::name() const
{
    // The default is looked up at each call and not stored, so an object without a name of its own
    // follows defaultName_impl().
    return m_name.isEmpty() ? defaultName_impl() : m_name;
}

void DataObject::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Listeners receive the effective name: setName("") on a named object announces the default
    // name, not an empty one.
    emit nameChanged(this->name());
}

QString DataObject::makeValidObjectName(const QString &name)
{
    QString valid;
    // Each character other than a letter, digit or underscore becomes an underscore: " 2nd
    // road-map " turns into "2nd_road_map", and the leading digit then makes it "_2nd_road_map".
    // Letters of any script are kept. The result is empty only if nothing is left after trimming.
    for (const QChar c : name.trimmed())
        valid += c.isLetterOrNumber() || c == QLatin1Char('_') ? c : QLatin1Char('_');
    if (valid.isEmpty())
        return QStringLiteral("Object");
    if (valid[0].isDigit())
        valid.prepend(QLatin1Char('_'));
    return valid;
}

AccessMode DataObject::accessMode() const
{
    // Without a source there is nothing to write to, so the object is read-only.
    return m_source ? m_source->accessMode() : Access_ReadOnly;
}

DataObjectDefinitionPtr DataObject::definition() const
{
    return NamedObjectDefinition::emptyInstance();
}

std::shared_ptr<DataSource> DataObject::originalSource() const
{
    return m_source;
}

DataProvider *DataObject::originalProvider() const
{
    const auto source = originalSource();
    return source ? source->provider() : nullptr;
}

QString DataObject::defaultName_impl() const
{
    return QStringLiteral("Object");
}

DataObjectSpec::~DataObjectSpec() = default;

TableSchemaSpec::TableSchemaSpec(const TableSchemaDriver *driver, TableSchema schema, QTextCodec *codec)
    : m_driver(driver), m_schema(std::move(schema)), m_codec(codec)
{
}

QString TableSchemaSpec::displayText() const
{
    return QCoreApplication::translate("QObject", "Спецификация схемы таблицы");
}

DataSource::DataSource(DataProvider *provider) : m_provider(provider) {}

DataSource::~DataSource() = default;

AccessMode DataSource::accessMode() const
{
    const auto definition = dataSourceDefinition();
    return definition ? definition->accessMode() : Access_ReadOnly;
}

DataObjectDefinitionPtr DataSource::preferredObjectDefinition() const
{
    const auto objects = contents();
    // The first listed object is the preferred one. With empty contents the result is null, and
    // openJson_impl passes that on to openDataObject.
    return objects.isEmpty() ? nullptr : objects.first();
}

DataObjectPtr DataSource::openDataObject(const DataObjectDefinitionPtr &definition)
{
    return openDataObject_impl(definition);
}

DataObjectPtr DataSource::openJson_impl(const JsonDefinition &)
{
    return openDataObject(preferredObjectDefinition());
}

DataObjectPtr DataSource::createDataObject_impl(std::unique_ptr<DataObjectSpec>)
{
    // By default a source creates nothing and answers null, without an exception.
    return nullptr;
}

DataObjectPtr DataSource::createDataObjectFromJson_impl(const QString &name, const QJsonValue &attributes)
{
    const auto options = dataObjectCreationOptions();
    if (!options || options->empty())
        return nullptr;
    // The first creation option serves as a sample that shows which schema driver applies. Only
    // that one is examined: if it is no table schema, the result is null.
    const auto *spec = dynamic_cast<const TableSchemaSpec *>(options->front().get());
    if (!spec)
        return nullptr;
    const TableSchemaDriver &driver = spec->driver() ? *spec->driver() : TableSchemaDriver::instance();
    auto newSpec = driver.makeSchemaSpec();
    // The JSON becomes attributes, then a schema, which the driver normalizes to what it supports
    // before the object is created from it.
    newSpec->setSchema(driver.normalizeSchema(TableSchema(driver.makeAttributesFromJson(attributes))));
    DataObjectPtr object = createDataObject(std::move(newSpec));
    // The name can be given only once creation has succeeded; a null object is returned as it is.
    if (object)
        object->setName(name);
    return object;
}

QuerySupport::~QuerySupport() = default;

const TableSchemaDriver *Table::tableSchemaDriver() const
{
    return &TableSchemaDriver::instance();
}

bool Table::isSpatial() const
{
    return !attributePlan<GeometryAttributeDefinition>(tableSchema())->empty();
}

cs::CoordSystemPtr Table::coordSystem() const
{
    const auto plan = attributePlan<GeometryAttributeDefinition>(tableSchema());
    // With several geometry attributes the first in the plan decides; a table without any has no
    // coordinate system.
    return plan->empty() ? nullptr : plan->front().definition->coordSystem();
}

FeatureIdComparator Table::featureIdComparator() const
{
    return FeatureIdLess();
}

Table::OperationFlags Table::availableOperations() const
{
    // Writing needs both an editable class and a source opened for reading and writing; either one
    // alone leaves the table with Read.
    const bool writable = qobject_cast<const EditableTable *>(this) && accessMode() == Access_ReadWrite;
    return writable ? OperationFlags(ReadWrite) : OperationFlags(Read);
}

QRectF Table::getMBR_impl() const
{
    const auto plan = attributePlan<GeometryAttributeDefinition>(tableSchema());
    // The rectangle comes from the attribute definition, without reading any features.
    return plan->empty() ? QRectF() : plan->front().definition->boundingRectF();
}

HistorySnapshot::HistorySnapshot(FeatureIdComparator comparator) : m_modifications(std::move(comparator)) {}

HistorySnapshot::HistorySnapshot(Modifications modifications, QList<FeaturePtr> inserted)
    : m_modifications(std::move(modifications)), m_inserted(std::move(inserted))
{
}

FeatureSnapshot HistorySnapshot::featureSnapshot(const FeatureId &id) const
{
    // There are three outcomes: an unknown id gives a default snapshot, an entry without a feature
    // gives a snapshot flagged true with a null feature, and any other entry a copy. Thanks to the
    // copy, a caller's edits do not reach the history.
    const auto it = m_modifications.find(id);
    if (it == m_modifications.end())
        return FeatureSnapshot();
    return FeatureSnapshot(true, it->second ? std::make_shared<Feature>(*it->second) : nullptr);
}

void EditableTable::modifyTableSchema_impl(const ModifiedTableSchema &)
{
    // Tables that can change their schema override this; for the others the caller gets an
    // exception, not a silent no-op.
    throw err::UnsupportedOperation(QStringLiteral("%1: the schema cannot be changed").arg(name()));
}

FeatureIdMap EditableTable::exportCursor_impl(Cursor &, const ProviderExportContext &)
{
    throw err::UnsupportedOperation(QStringLiteral("%1: features cannot be exported into it").arg(name()));
}

std::shared_ptr<FileDefinition> fileDefFromObject(const DataObject *object)
{
    const DataSourcePtr source = object ? object->originalSource() : nullptr;
    // Null comes back for a missing object, a missing source and a source whose definition is not
    // a file, so callers need just one test.
    return source ? std::dynamic_pointer_cast<FileDefinition>(source->dataSourceDefinition()) : nullptr;
}

} // namespace norvia::dp
