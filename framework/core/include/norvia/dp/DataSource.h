#pragma once
// A data source: one file, service or database, and the objects it holds.

#include <norvia/dp/DataObject.h>
#include <norvia/utils/Exceptions.h>

#include <QJsonValue>
#include <QObject>

#include <optional>
#include <vector>

namespace norvia::dp {

class DataProvider;
class JsonDefinition;

class DataSource : public QObject, public std::enable_shared_from_this<DataSource>
{
    Q_OBJECT
public:
    using CreationOptions = std::vector<std::shared_ptr<DataObjectSpec>>;
    // The source cannot make an object of the kind asked for; the text names the source's class.
    NORVIA_DECLARE_ERROR(NotSupportedSpecException, std::logic_error)

    ~DataSource() override;

    virtual DataSourceDefinitionPtr dataSourceDefinition() const = 0;
    virtual AccessMode accessMode() const;
    virtual DataObjectDefinitionPtr preferredObjectDefinition() const;
    // The objects the source holds.
    virtual QList<DataObjectDefinitionPtr> contents() const = 0;
    virtual bool canOpenJson() const { return false; }
    // What may be created in the source; none when it creates nothing.
    virtual std::optional<CreationOptions> dataObjectCreationOptions() const { return std::nullopt; }
    virtual bool canRemoveEmpty() const { return false; }

    DataProvider *provider() const { return m_provider; }

    DataObjectPtr openDataObject(const DataObjectDefinitionPtr &definition);
    DataObjectPtr openJson(const JsonDefinition &definition) { return openJson_impl(definition); }
    DataObjectPtr createDataObject(std::unique_ptr<DataObjectSpec> spec) { return createDataObject_impl(std::move(spec)); }
    DataObjectPtr createDataObjectFromJson(const QString &name, const QJsonValue &attributes)
    {
        return createDataObjectFromJson_impl(name, attributes);
    }

protected:
    explicit DataSource(DataProvider *provider);
    virtual DataObjectPtr openDataObject_impl(const DataObjectDefinitionPtr &definition) = 0;
    virtual DataObjectPtr openJson_impl(const JsonDefinition &definition);
    virtual DataObjectPtr createDataObject_impl(std::unique_ptr<DataObjectSpec> spec);
    virtual DataObjectPtr createDataObjectFromJson_impl(const QString &name, const QJsonValue &attributes);

private:
    DataProvider *m_provider;
};

using DataSourcePtr = std::shared_ptr<DataSource>;

class FileDefinition;
// The file definition of the object's source; null for a source of another kind.
std::shared_ptr<FileDefinition> fileDefFromObject(const DataObject *object);


} // namespace norvia::dp
