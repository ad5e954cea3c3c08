#pragma once
// Data providers: the plug-in objects that turn definitions into data
// sources. Each is known by a fixed id ("TabDataProvider", ...).

#include <norvia/dp/DataSource.h>
#include <norvia/dp/OpeningStatus.h>
#include <norvia/dp/Table.h>

#include <QObject>
#include <QStringList>

namespace norvia::dp {

class DataProvider;
class JsonDefinition;

// Files one provider opens: suffixes, a name for the file dialog and a
// template definition that opened files are made from.
class FileCategory
{
public:
    FileCategory() = default;
    FileCategory(QStringList suffixes, QString name, std::shared_ptr<const FileDefinition> prototype,
                 DataProvider *provider = nullptr);

    const QStringList &suffixes() const { return m_suffixes; }
    // The suffixes the file dialog shows first; empty means all of suffixes().
    const QStringList &preferredSuffixes() const { return m_preferredSuffixes; }
    void setExtensions(QStringList suffixes, QStringList preferred);
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    DataProvider *provider() const { return m_provider; }
    void setProvider(DataProvider *provider) { m_provider = provider; }
    bool hasSuffix(const QString &suffix) const;
    // Whether a new file of the category can be made.
    bool isCreatable() const { return m_creatable; }
    void setCreatable(bool creatable) { m_creatable = creatable; }
    // "Torvel Tab (*.tab)".
    QString filter() const;
    // A copy of the template naming the file.
    std::shared_ptr<FileDefinition> cloneFileDef(const QFileInfo &file) const;

private:
    QStringList m_suffixes;
    QStringList m_preferredSuffixes;
    QString m_name;
    std::shared_ptr<const FileDefinition> m_prototype;
    DataProvider *m_provider = nullptr;
    bool m_creatable = false;
};

using FileCategoriesList = QList<FileCategory>;

class DataProvider : public QObject
{
    Q_OBJECT
public:
    ~DataProvider() override;

    virtual QString id() const = 0;
    virtual bool canCreateDataSource() const { return false; }
    virtual QString displayDescription() const { return id(); }
    // Whether opened objects need no TAB file written for them.
    virtual bool isBuildTabOnOpen() const { return false; }
    virtual bool canStoreCentroids() const { return false; }

    // Whether the provider opens what the definition names.
    OpeningStatus identify(const JsonDefinition &definition) const { return identifyJson_impl(definition); }
    DataSourcePtr openDataSource(const DataSourceDefinitionPtr &definition) { return openDataSource_impl(definition); }
    DataSourcePtr openJson(const JsonDefinition &definition) { return openJson_impl(definition); }
    DataSourcePtr createDataSource(const DataSourceDefinitionPtr &definition) { return createDataSource_impl(definition); }
    // False when the JSON names no operation of this provider.
    bool serviceOperation(const JsonDefinition &definition) { return serviceOperation_impl(definition); }

protected:
    explicit DataProvider(QObject *parent = nullptr) : QObject(parent) {}
    virtual OpeningStatus identifyJson_impl(const JsonDefinition &definition) const;
    virtual DataSourcePtr openDataSource_impl(const DataSourceDefinitionPtr &definition) = 0;
    virtual DataSourcePtr openJson_impl(const JsonDefinition &definition);
    virtual DataSourcePtr createDataSource_impl(const DataSourceDefinitionPtr &definition);
    virtual bool serviceOperation_impl(const JsonDefinition &definition);
};

class FileDataProvider : public DataProvider
{
    Q_OBJECT
public:
    virtual FileCategoriesList fileTypeCategories() const = 0;

protected:
    using DataProvider::DataProvider;
    // A JSON definition whose source file has one of the categories' suffixes.
    OpeningStatus identifyJson_impl(const JsonDefinition &definition) const override;
    DataSourcePtr openDataSource_impl(const DataSourceDefinitionPtr &definition) override;
    DataSourcePtr openJson_impl(const JsonDefinition &definition) override;
    virtual DataSourcePtr openFile_impl(const std::shared_ptr<FileDefinition> &definition) = 0;
};

// Providers that tables can be exported into.
class ProviderExportSupport
{
public:
    virtual ~ProviderExportSupport();

    virtual bool canHaveGeometry() const { return true; }
    // 0: the destination is not this provider's; 1 or 2: it is.
    virtual int canAcceptDestination(const JsonDefinition &definition) const;
    virtual void adjustJsonDefinitionFromContext(JsonDefinition &definition, const ProviderExportContext &context) const;
    virtual QString exportSupportId() const;
    virtual bool isOriginalStyleDisabled() const { return false; }

    // Creates the destination the JSON names and fills it from the cursor;
    // answers the new table (null where the destination opens no table).
    // `count` comes in as the number of features expected and goes out as
    // the number of records written.
    EditableTablePtr exportFeatures(Cursor &cursor, const ProviderExportContext &context, const JsonDefinition &json,
                                    quint64 &count)
    {
        return exportFeatures_impl(cursor, context, json, count);
    }

protected:
    virtual EditableTablePtr exportFeatures_impl(Cursor &cursor, const ProviderExportContext &context,
                                                 const JsonDefinition &json, quint64 &count);
    virtual DataProvider *dataProvider_impl() = 0;
};

// Export into a database: the keys of the export parameters (a JSON object
// the export definition carries; an absent key means no) and the name of
// the key column a database export makes.
class DatabaseProviderExportSupport : public ProviderExportSupport
{
public:
    // The command file every statement is written to (string).
    inline static const QString logFileTag = QStringLiteral("logFile");
    // The file refused records are written to (string); with it a refused
    // record does not end the export.
    inline static const QString errorFileTag = QStringLiteral("errorFile");
    inline static const QString renditonColumnNameTag = QStringLiteral("renditionColumn");
    inline static const QString geometryColumnNameTag = QStringLiteral("geometryColumn");
    // The SRID of the geometry column (integer).
    inline static const QString sridTag = QStringLiteral("srid");
    inline static const QString dropTableTag = QStringLiteral("dropTable");
    inline static const QString createIndexTag = QStringLiteral("createIndex");
    inline static const QString geometryAsTextTag = QStringLiteral("geometryAsText");
    inline static const QString mapCatalogTag = QStringLiteral("mapCatalog");
    inline static const QString fixGeometryTag = QStringLiteral("fixGeometry");
    inline static const QString primaryKeyName = QStringLiteral("NORVIA_ID");
};

// Providers of database connections: the connections they know (stored by
// the user) are offered when a connection is opened. Tables are exported
// into an open connection by the export driver (exportFeatures_impl):
// - the object name "schema.table" names a schema only when the prefix is
//   one of the source's owners; otherwise the whole text is the table;
// - the source writes the table through a statement sink (texts flagged
//   true are run; every text goes to the command file when one is asked
//   for) and an error sink (the error-record file, when asked for);
// - the export is one transaction, committed only when the cursor reached
//   its real end: a cancel or an exception rolls it back, so the database
//   stays as it was (also the table a "drop table first" removed);
// - `count` goes out as the number of records committed.
class DatabaseProvider : public DataProvider, public DatabaseProviderExportSupport
{
    Q_OBJECT
public:
    virtual QList<std::shared_ptr<DatabaseDefinition>> knownConnections() const = 0;
    // The provider of the local TAB files of linked tables; null for none.
    virtual DataProvider *linkedProvider() const { return nullptr; }
    // No export is taken unless the provider says so.
    int canAcceptDestination(const JsonDefinition &definition) const override;
    // An empty connection of this provider (its id as the driver), to be filled in.
    virtual std::shared_ptr<DatabaseDefinition> createDatabaseDefinition() const;

protected:
    using DataProvider::DataProvider;
    // A database definition opens through openDatabase_impl; any other definition opens nothing.
    DataSourcePtr openDataSource_impl(const DataSourceDefinitionPtr &definition) override;
    // A new source on a new connection; throws err::DatabaseConnectionException when it cannot connect.
    // By default err::NotImplementedOperation.
    virtual DataSourcePtr openDatabase_impl(const std::shared_ptr<DatabaseDefinition> &definition);
    DataProvider *dataProvider_impl() override { return this; }
    EditableTablePtr exportFeatures_impl(Cursor &cursor, const ProviderExportContext &context,
                                         const JsonDefinition &json, quint64 &count) override;
};

class FileDataProviderWithExportSupport : public FileDataProvider, public ProviderExportSupport
{
    Q_OBJECT
protected:
    using FileDataProvider::FileDataProvider;
    DataProvider *dataProvider_impl() override { return this; }
};

// Every registered provider, in registration order.
class DataProviderManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The manager does not own the providers; a destroyed one is forgotten.
    void registerProvider(DataProvider *provider);
    void unregisterProvider(DataProvider *provider);
    DataProvider *providerById(const QString &id) const;
    const QList<DataProvider *> &providers() const { return m_providers; }
    QList<FileDataProvider *> fileProviders() const;

signals:
    void providerRegistered(norvia::dp::DataProvider *provider);

private:
    QList<DataProvider *> m_providers;
};

// The file categories of a set of providers, by suffix.
class FileProviderOrganizer
{
public:
    // Every category of the file providers; a category is creatable when
    // its provider can create sources, or every one with make_all_creatable.
    FileProviderOrganizer(const QList<DataProvider *> &providers, bool make_all_creatable);

    const FileCategoriesList &categories() const { return m_categories; }
    FileCategoriesList creatableCategories() const;
    // Case-insensitive; in provider order.
    FileCategoriesList categoriesForExtension(const QString &suffix) const;
    QStringList filters() const;

private:
    FileCategoriesList m_categories;
};

} // namespace norvia::dp
