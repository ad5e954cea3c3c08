#pragma once
// Tables of databases worked on through a local TAB file that mirrors
// them: the definitions of query objects, the database side they come
// from, and the linked object that answers queries from its local table.

#include <norvia/dp/DataObjectMapcatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/SqlMaker.h>
#include <norvia/dp/SqlDataSource.h>

#include <QFileInfo>
#include <QJsonObject>

#include <functional>

namespace norvia::dp {

// A database object given by its SQL text.
class SqlObjectDefinition : public NamedObjectDefinition
{
public:
    SqlObjectDefinition() = default;
    SqlObjectDefinition(const QString &sqlText, const QString &name) : NamedObjectDefinition(name), m_sqlText(sqlText) {}

    QString class_id() const override { return QStringLiteral("SqlObjectDefinition"); }
    std::shared_ptr<DataObjectDefinition> clone() const override { return std::make_shared<SqlObjectDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    bool isSame(const DataObjectDefinition &other) const override;

    const QString &sqlText() const { return m_sqlText; }

private:
    QString m_sqlText;
};

// A query object described by a TAB file; linked: the TAB file keeps the
// object's data locally.
class SqlTabObjectDefinition : public SqlObjectDefinition
{
public:
    SqlTabObjectDefinition() = default;
    SqlTabObjectDefinition(const QString &sqlText, const QString &name, const QFileInfo &tabFile, bool linked)
        : SqlObjectDefinition(sqlText, name), m_tabFile(tabFile), m_linked(linked)
    {
    }

    QString class_id() const override { return QStringLiteral("SqlTabObjectDefinition"); }
    std::shared_ptr<DataObjectDefinition> clone() const override { return std::make_shared<SqlTabObjectDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;

    const QFileInfo &tabFileInfo() const { return m_tabFile; }
    bool isLinked() const { return m_linked; }

private:
    QFileInfo m_tabFile;
    bool m_linked = false;
};

// A data object that a database holds: its query, the table it is based
// on and the column that tells its rows apart.
class DatabaseObject : public DataObjectMapcatalog
{
public:
    // What a database's described query gives for one column (counted from 0).
    class TableSchemaFactory
    {
    public:
        virtual ~TableSchemaFactory();
        // Null when the column is not represented.
        virtual std::unique_ptr<AttributeDefinition> attributeDefinition(int column) const = 0;
        virtual QString attributeName(int column) const = 0;
        // The style column of that name (empty: the default name); null when the query has none.
        virtual std::unique_ptr<AttributeDefinition> rendition(const QString &name) const = 0;
        // The column of the text objects' styles.
        virtual std::unique_ptr<AttributeDefinition> textRendition() const = 0;
    };

    ~DatabaseObject() override;
    // The query that selects the object's rows.
    virtual QString sqlText() const = 0;
    // The query the object's own statements wrap; the SQL text unless the object adds to it.
    virtual QString internalSqlText() const { return sqlText(); }
    const DbTableName &baseTableName() const { return m_baseTable; }
    void setBaseTableName(const DbTableName &name) { m_baseTable = name; }
    // Empty when no column is unique.
    const QString &uniqueField() const { return m_uniqueField; }
    void setUniqueField(const QString &name) { m_uniqueField = name; }
    // Whether the column holds the TAB family's text objects; none by default.
    virtual bool fieldIsTextObject(const QString &name) const;

    // The statement that saves one record into `table` (its full name):
    // kind 'U' updates the row whose unique field is `id`, 'I' inserts one.
    // Both write the modified attributes that commitsAttribute() takes, each
    // as the bind variable prepareValueBind() names. Empty when nothing is to
    // be written; err::UnexpectedValue for another kind or an update without
    // a unique field.
    QString prepareCommitSQL(char kind, const FeaturePtr &feature, const QString &table, const QVariant &id) const;
    // The bind variable of the attribute at `index`: ":" and the index.
    virtual QString prepareValueBind(int index) const;
    // A column (also the unique field) as it stands in SQL; the name itself by default.
    virtual QString realDbFieldName(const QString &name) const;
    // The id as the right side of the unique-field condition.
    virtual QString idLiteral(const QVariant &id) const;
    // Whether a modified attribute of the feature is written; the writable ones by default.
    virtual bool commitsAttribute(const Feature &feature, int index) const;

protected:
    // One definition per represented column; the catalogue's style column
    // (style in the column) as the factory's rendition, and a text-style
    // column after the columns when one of them holds text objects.
    TableSchema initTableSchemaNative(const TableSchemaFactory &factory, int columns) const;

private:
    DbTableName m_baseTable;
    QString m_uniqueField;
};

// One table or view a database lists: its owner, name and kind ("table", "view").
struct DbTableParam
{
    DbTableParam() = default;
    DbTableParam(QString tableOwner, QString tableName, QString tableKind)
        : owner(std::move(tableOwner)), name(std::move(tableName)), kind(std::move(tableKind))
    {
    }
    bool operator==(const DbTableParam &other) const
    {
        return owner == other.owner && name == other.name && kind == other.kind;
    }

    QString owner;
    QString name;
    QString kind;
};

// What a database tells of its schemas.
class DatabaseMetadata
{
public:
    virtual ~DatabaseMetadata();
    // The schemas (owners) tables can be written to, in the database's order.
    virtual QStringList listOwners() const = 0;
    // The schema of the connection.
    virtual QString currentSchema() const = 0;
    // The tables and views the connection sees; none by default.
    virtual QList<DbTableParam> listTables() const { return {}; }
    // The columns of a table the system reads, in column order; none by default.
    virtual AttributeList tableAttributes(const QString &owner, const QString &table) const;
};

// The source of a database; linked tables write their local TAB files
// through its linked provider. Once marked, the catalog lets the source go
// with the last of its objects. Its contents are the tables and views its
// metadata lists, each named "owner.name".
class DatabaseSource : public SqlDataSource
{
    Q_OBJECT
public:
    // The target of an export: the name as given (to be written into the
    // statements), the schema and the bare table name (the final name on return).
    struct TableNameParams
    {
        QString givenName;
        QString schema;
        QString tableName;
    };
    // Statement sink: texts flagged true must have run when it returns.
    using StatementSink = std::function<void(const QString &text, bool run)>;
    // Error sink: the texts that describe a refused record; may be empty.
    using ErrorSink = std::function<bool(const QString &text)>;

    // Null when the database tells nothing of its schemas.
    virtual const DatabaseMetadata *metadata() const { return nullptr; }
    QList<DataObjectDefinitionPtr> contents() const override;

    // Makes the target table (columns as in `target`, values taken from the
    // features through `mapping`) and writes one record per feature, adding
    // one to `written` for each. Statements go through `statements`; a
    // record that fails goes to `errors` when there is one (and the export
    // goes on), else ends the export with an exception. Returns early when
    // the features are a cancelled signalling iterator. By default
    // err::NotImplementedOperation.
    virtual void exportFeaturesSql(utils::Iterator<FeaturePtr> &features, const QJsonObject &options,
                                   const ModifiedTableSchema &mapping, const ModifiedTableSchema &target,
                                   unsigned long long &written, StatementSink statements, ErrorSink errors,
                                   TableNameParams &names) const;

    // The transaction an export runs in, and its statements. By default
    // err::NotImplementedOperation.
    virtual void beginExportTransaction();
    virtual void commitExportTransaction();
    virtual void rollbackExportTransaction();
    virtual void executeExportStatement(const QString &sql);

    DataProvider *linkedProvider() const { return m_linkedProvider; }
    // Linked tables keep their rows in TAB files the linked provider opens:
    // without it err::UnsupportedOperation says that none can be opened.
    void checkLinkedProvider() const;
    bool isRemoveEmpty() const { return m_removeEmpty; }
    void setRemoveEmpty(bool remove) { m_removeEmpty = remove; }
    bool canRemoveEmpty() const override { return true; }

protected:
    DatabaseSource(DataProvider *provider, DataProvider *linkedProvider)
        : SqlDataSource(provider), m_linkedProvider(linkedProvider)
    {
    }

private:
    DataProvider *m_linkedProvider;
    bool m_removeEmpty = false;
};

// A database table whose features live in a local table opened from the
// link's TAB file; queries read the local table.
class LinkedObject : public EditableTable
{
    Q_OBJECT
public:
    ~LinkedObject() override;

    const std::shared_ptr<const SqlTabObjectDefinition> &linkDefinition() const { return m_definition; }
    const std::shared_ptr<DatabaseSource> &databaseSource() const { return m_source; }

    DataObjectDefinitionPtr definition() const override { return m_definition; }
    // Also names the link's TAB file.
    DataObjectPropertiesPtr properties() const override;
    TableSchema tableSchema() const override;
    cs::CoordSystemPtr coordSystem() const override;
    // Lets go of what the local table keeps open.
    virtual void cleanCache(bool deferred);

    // Queries of the local table; without one nothing is found.
    CursorPtr select_impl(const QuerySelectAll &query, const utils::PageRange &range) const;
    CursorPtr select_impl(const QuerySelectInMbr &query, const utils::PageRange &range) const;
    CursorPtr select_impl(const QuerySelectInObject &query, const utils::PageRange &range) const;
    CursorPtr select_impl(const QuerySelectById &query, const utils::PageRange &range) const;
    quint64 count_impl(const QuerySelectAll &query) const;
    quint64 count_impl(const QuerySelectInMbr &query) const;
    quint64 count_impl(const QuerySelectInObject &query) const;
    quint64 count_impl(const QuerySelectById &query) const;

protected:
    LinkedObject(std::shared_ptr<const SqlTabObjectDefinition> definition, std::shared_ptr<DatabaseSource> source);

    // Opens the link's TAB file through the provider; null when the provider
    // opens no source for it.
    static DataObjectPtr openTableLinked(const std::shared_ptr<const SqlTabObjectDefinition> &definition,
                                         DataProvider &provider);
    // The local table; may be null.
    virtual TablePtr localTable() const = 0;
    // Writes the edits into the local table.
    FeatureIdMap save_impl(const SaveInfo &info) override;
    // The edits of the local table as edits of the database's table of
    // `schema`: features carry the values of the attributes both share (with
    // their modified marks), and are keyed by their value of `keyField`; a
    // deleted one is keyed by what the local table holds for it.
    HistorySnapshot transformSnapshotToSchema(const HistorySnapshot &snapshot, const TableSchema &schema,
                                              const QString &keyField) const;
    QRectF getMBR_impl() const override;

private:
    CursorPtr selectLocal(const TableQuery &query, const utils::PageRange &range) const;
    quint64 countLocal(const TableQuery &query) const;

    std::shared_ptr<const SqlTabObjectDefinition> m_definition;
    std::shared_ptr<DatabaseSource> m_source;
};

} // namespace norvia::dp
