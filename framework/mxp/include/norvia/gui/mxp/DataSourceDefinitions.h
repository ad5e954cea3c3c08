#pragma once
// How a workspace records what reopens a data object: one definition per
// object, written as an XML element whose "type" attribute is the
// definition's fixed type name, with the provider id and its fields as
// child elements (absent when empty). Reading an element makes the
// definition of its type name; an unknown name gives none.
//
//   <DataSource type="TABFileDataSourceDefinition">
//     <Provider>"TABDataProvider"</Provider>
//     <File>/data/roads.tab</File>
//   </DataSource>

#include <QDomElement>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace norvia::gui::mxp {

class AbstractDataSourceDefinitionType
{
public:
    virtual ~AbstractDataSourceDefinitionType();

    // The fixed name under which the definition is written.
    virtual QString typeName() const = 0;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString providerId() const { return m_provider; }
    void setProviderId(const QString &provider) { m_provider = provider; }

    // Writes the fields into the element (its tag is the caller's).
    virtual void save(QDomElement &element) const;
    virtual void load(const QDomElement &element);

protected:
    // A child element with the text, left out when the text is empty.
    static void writeText(QDomElement &element, const QString &tag, const QString &text);
    static QString readText(const QDomElement &element, const QString &tag);

private:
    QString m_name;
    QString m_provider;
};

using DataSourceDefinitionPtr = std::unique_ptr<AbstractDataSourceDefinitionType>;

class FileDataSourceDefinitionBase : public AbstractDataSourceDefinitionType
{
public:
    QString fileName() const { return m_file; }
    void setFileName(const QString &file) { m_file = file; }
    // The object inside the file, for files of several objects.
    QString objectName() const { return m_object; }
    void setObjectName(const QString &object) { m_object = object; }

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;

private:
    QString m_file;
    QString m_object;
};

// A file with how to read it: its code page and its coordinate-system clause.
class FileDataSourceMetadataType : public FileDataSourceDefinitionBase
{
public:
    QString typeName() const override { return QStringLiteral("FileDataSourceMetadataType"); }
    QString charset() const { return m_charset; }
    void setCharset(const QString &charset) { m_charset = charset; }
    QString prj() const { return m_prj; }
    void setPrj(const QString &prj) { m_prj = prj; }

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;

private:
    QString m_charset;
    QString m_prj;
};

class RasterFileDataSourceDefinition : public FileDataSourceDefinitionBase
{
public:
    QString typeName() const override { return QStringLiteral("RasterFileDataSourceDefinition"); }
};

class TABFileDataSourceDefinition : public FileDataSourceDefinitionBase
{
public:
    QString typeName() const override { return QStringLiteral("TABFileDataSourceDefinition"); }
};

// An object of a database: the connection source and the object's name.
class DBDataSourceDefinition : public AbstractDataSourceDefinitionType
{
public:
    QString typeName() const override { return QStringLiteral("DBDataSourceDefinition"); }
    QString source() const { return m_source; }
    void setSource(const QString &source) { m_source = source; }
    QString objectName() const { return m_object; }
    void setObjectName(const QString &object) { m_object = object; }

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;

private:
    QString m_source;
    QString m_object;
};

// A web map service's layer set: the server, how to ask it and the layers
// with their styles, top first.
//
//   <DataSource type="WMSDataSourceDefinition">
//     <Provider>WmsDataProvider</Provider>
//     <Connection><Url>http://host/wms</Url></Connection>
//     <Configuration><Srs>EPSG:4326</Srs><Version>1.3.0</Version>
//       <ImageFormat>image/png</ImageFormat></Configuration>
//     <Layers><Layer><Name>roads</Name><Style>thin</Style></Layer></Layers>
//   </DataSource>
struct WMSConnection
{
    QString url;
};

struct WMSConfiguration
{
    QString srsName;
    QString version;
    QString exceptionFormat;
    QString imageFormat;
    QString transparency;
};

struct WMSLayer
{
    QString name;
    QString style;
};

class WMSDataSourceDefinition : public AbstractDataSourceDefinitionType
{
public:
    QString typeName() const override { return QStringLiteral("WMSDataSourceDefinition"); }
    WMSConnection connection;
    WMSConfiguration configuration;
    QList<WMSLayer> layers;

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;
};

// Makes definitions by type name. The framework's own types are known from
// the start; plug-ins add theirs (a name added again replaces the maker).
class DataSourceDefinitionFactory
{
public:
    using Maker = std::function<DataSourceDefinitionPtr()>;

    static DataSourceDefinitionFactory &instance();

    void registerType(const QString &typeName, Maker maker);
    // Null for an unknown name.
    DataSourceDefinitionPtr create(const QString &typeName) const;

    // A "DataSource" element of the document holding the definition.
    static QDomElement toElement(QDomDocument &document, const AbstractDataSourceDefinitionType &definition);
    // The definition an element holds; null for an unknown type.
    DataSourceDefinitionPtr fromElement(const QDomElement &element) const;

private:
    DataSourceDefinitionFactory();

    struct Data;
    std::shared_ptr<Data> m_data;
};

} // namespace norvia::gui::mxp
