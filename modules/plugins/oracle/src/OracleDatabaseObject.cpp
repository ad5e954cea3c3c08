#include <norvia/oracle/OracleDatabaseObject.h>

#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleMetadata.h>

#include <norvia/Logger.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/render/TextRenditionAttributeDefinition.h>

#include <QCoreApplication>

namespace norvia {

OracleDatabaseObject::OracleDatabaseObject(const std::shared_ptr<const dp::NamedObjectDefinition> &definition,
                                           const std::shared_ptr<OracleDataSource> &source)
    : m_definition(definition), m_source(source)
{
    const QString currentSchema = m_source->oracleMetadata()->currentSchema();
    setBaseTableName(sqlMaker()->extractTableName(sqlText(), currentSchema));
    const QString owner = baseTableName().schema.isEmpty() ? currentSchema : baseTableName().schema;
    // Reading an entry of a database without the catalogue would fail (ORA-00942): no entry then.
    const auto catalogue = m_source->torvelMapcatalog();
    m_catalogueEntry = std::make_unique<dp::TorvelMapcatalogPointer>(
        catalogue->checkExist() ? catalogue : nullptr, owner, baseTableName().table);
}

OracleDatabaseObject::~OracleDatabaseObject() = default;

QString OracleDatabaseObject::sqlText() const
{
    if (const auto query = std::dynamic_pointer_cast<const dp::SqlObjectDefinition>(m_definition))
        return query->sqlText();
    QStringList parts;
    for (const QString &part : m_definition->displayName().split(QLatin1Char('.')))
        parts << sqlMaker()->quoteName(part);
    return QStringLiteral("select * from ") + parts.join(QLatin1Char('.'));
}

std::shared_ptr<dp::SqlMaker> OracleDatabaseObject::sqlMaker() const
{
    return m_source->sqlMaker();
}

bool OracleDatabaseObject::allowChanged(const dp::AttributeDefinition *definition) const
{
    return !dynamic_cast<const render::TextRenditionAttributeDefinition *>(definition);
}

dp::TableSchema OracleDatabaseObject::initTableSchemaFromSql(const QString &sql) const
{
    ora::Statement statement = m_source->ociStatement();
    statement.execute(sqlMaker()->insertCondition(sql, QStringLiteral("1<>1")));
    const ora::Resultset described = statement.resultset();
    const OracleTableSchemaFactory factory(&described, this);
    return initTableSchemaNative(factory, int(described.columnCount()));
}

std::unique_ptr<dp::AttributeDefinition>
OracleDatabaseObject::OracleTableSchemaFactory::attributeDefinition(int column) const
{
    return OracleField::ociToInternalDefinition(*m_resultset, unsigned(column + 1), m_object);
}

QString OracleDatabaseObject::OracleTableSchemaFactory::attributeName(int column) const
{
    return m_resultset->column(unsigned(column + 1)).name;
}

std::unique_ptr<dp::AttributeDefinition>
OracleDatabaseObject::OracleTableSchemaFactory::rendition(const QString &name) const
{
    const QString column = name.isEmpty() ? render::MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName : name;
    try {
        return std::make_unique<OracleRenditionAttributeDefinition>(column, m_resultset->columnIndex(column));
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QCoreApplication::translate("QObject", "Ошибка получения индекса поля %1: %2")
                                     .arg(column, QString::fromUtf8(e.what()));
        return nullptr;
    }
}

std::unique_ptr<dp::AttributeDefinition> OracleDatabaseObject::OracleTableSchemaFactory::textRendition() const
{
    return std::make_unique<render::TextRenditionAttributeDefinition>();
}

} // namespace norvia
