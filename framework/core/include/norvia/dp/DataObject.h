#pragma once
// Data objects: what a data source opens (tables, rasters). They are Qt
// objects held by shared pointers and can hand out pointers to themselves.

#include <norvia/dp/Definitions.h>
#include <norvia/dp/TabMetadata.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/utils/HandlerAcceptor.h>

#include <QObject>

#include <memory>

class QTextCodec;

namespace norvia::dp {

class DataProvider;
class DataSource;
class TabFileParser;
class TableSchemaDriver;

// What an object knows of itself beyond its data, as read from a TAB header.
class DataObjectProperties
{
public:
    DataObjectProperties() = default;
    explicit DataObjectProperties(const TabFileParser &parser);
    virtual ~DataObjectProperties();

    const TabMetadata &metadata() const { return m_metadata; }
    TabMetadata &metadata() { return m_metadata; }
    // The TAB file that describes the object; empty for none.
    const QString &tabFile() const { return m_tabFile; }
    void setTabFile(const QString &path) { m_tabFile = path; }

private:
    TabMetadata m_metadata;
    QString m_tabFile;
};

class TableProperties : public DataObjectProperties
{
public:
    using DataObjectProperties::DataObjectProperties;
};

using DataObjectPropertiesPtr = std::shared_ptr<DataObjectProperties>;

class DataObject : public QObject, public std::enable_shared_from_this<DataObject>
{
    Q_OBJECT
public:
    ~DataObject() override;

    // The name in the catalog; the default name until one is set.
    QString name() const;
    // Unique in the process for the object's lifetime, never reused.
    quint64 dataObjectId() const { return m_id; }
    void setName(const QString &name);
    // A name that the catalog and the SQL engine accept: letters, digits and
    // underscores, not starting with a digit.
    static QString makeValidObjectName(const QString &name);

    virtual AccessMode accessMode() const;
    virtual bool isSpatial() const { return false; }
    bool isTemporary() const { return m_temporary; }
    void setTemporary(bool temporary) { m_temporary = temporary; }

    virtual DataObjectDefinitionPtr definition() const;
    // The object this one was derived from (a wrapped table), or itself.
    virtual DataObject *originalObject() { return this; }
    virtual std::shared_ptr<DataSource> originalSource() const;
    DataProvider *originalProvider() const;

    virtual DataObjectPropertiesPtr properties() const { return m_properties; }
    virtual void setProperties(const DataObjectPropertiesPtr &properties) { m_properties = properties; }

    // Lets go of caches and open files; the object stays usable.
    void releaseHeavyResources() { releaseHeavyResources_impl(); }
    // Called by the catalog before the object is closed.
    void beforeClose() { beforeClose_impl(); }

signals:
    void nameChanged(const QString &name);
    // The object is about to close (its catalog removes it).
    void closeRequested();

protected:
    explicit DataObject(std::shared_ptr<DataSource> source = nullptr);
    virtual QString defaultName_impl() const;
    virtual void releaseHeavyResources_impl() {}
    virtual void beforeClose_impl() {}

private:
    std::shared_ptr<DataSource> m_source;
    QString m_name;
    DataObjectPropertiesPtr m_properties;
    bool m_temporary = false;
    quint64 m_id;
};

using DataObjectPtr = std::shared_ptr<DataObject>;

// Rasters are told apart by type; their drawing belongs to the renderer.
class Raster : public DataObject
{
    Q_OBJECT
protected:
    using DataObject::DataObject;
};

// A raster that stands for another one (a georeferenced view of it).
class RasterWrapper : public Raster
{
    Q_OBJECT
public:
    explicit RasterWrapper(std::shared_ptr<Raster> wrapped);
    DataObject *originalObject() override { return m_wrapped->originalObject(); }
    std::shared_ptr<DataSource> originalSource() const override { return m_wrapped->originalSource(); }
    const std::shared_ptr<Raster> &wrapped() const { return m_wrapped; }

private:
    std::shared_ptr<Raster> m_wrapped;
};

// What a source needs to create a new object; dialogs that edit one are
// offered it as a request.
class DataObjectSpec : public utils::HandlerAcceptor
{
public:
    virtual ~DataObjectSpec();
    virtual QString displayText() const = 0;
};

// A new table: its schema, the driver whose rules the schema follows and
// the code page of its texts (null: the source's default).
class TableSchemaSpec : public DataObjectSpec
{
public:
    TableSchemaSpec(const TableSchemaDriver *driver, TableSchema schema, QTextCodec *codec = nullptr);
    QString displayText() const override;

    const TableSchemaDriver *driver() const { return m_driver; }
    const TableSchema &schema() const { return m_schema; }
    void setSchema(const TableSchema &schema) { m_schema = schema; }
    QTextCodec *codec() const { return m_codec; }
    void setCodec(QTextCodec *codec) { m_codec = codec; }

private:
    const TableSchemaDriver *m_driver;
    TableSchema m_schema;
    QTextCodec *m_codec;
};

} // namespace norvia::dp
