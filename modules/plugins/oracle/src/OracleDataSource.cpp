/*
 * Wraps one Oracle connection together with the metadata reader, SQL dialect and map catalogue
 * made for it in the constructor. SQL leaves through executeCommand() and executeQueryValue(),
 * while openDataObject_impl() turns a definition into a table or a linked TAB object that is
 * handed this source as a shared pointer. The definitions made for new columns get upper-case
 * names, and the geometry ones a definite SRID.
 */
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleLinkedObject.h>
#include <norvia/oracle/OracleTable.h>

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleMetadata.h>
#include <norvia/oracle/OracleSqlMaker.h>
#include <norvia/oracle/OracleTorvelMapcatalog.h>

#include <norvia/cs/CoordSystem.h>

#include <QRegularExpression>

namespace norvia {

OracleDataSource::OracleDataSource(const ora::Connection &connection,
                                   const std::shared_ptr<dp::DatabaseDefinition> &definition,
                                   dp::DatabaseProvider *provider)
    : dp::DatabaseSource(provider, provider ? provider->linkedProvider() : nullptr),
      m_connection(connection),
      m_definition(definition),
      m_metadata(std::make_shared<OracleMetadata>(connection)),
      m_dialect(std::make_shared<OracleSqlMaker>()),
      m_catalogue(std::make_shared<OracleTorvelMapcatalog>(connection))
{
}

OracleDataSource::~OracleDataSource() = default;

std::shared_ptr<dp::SqlMaker> OracleDataSource::sqlMaker() const
{
    return m_dialect;
}

const dp::DatabaseMetadata *OracleDataSource::metadata() const
{
    return m_metadata.get();
}

std::shared_ptr<dp::DatabaseTorvelMapcatalog> OracleDataSource::torvelMapcatalog() const
{
    return m_catalogue;
}

// Oracle refuses a trailing semicolon on a plain statement but needs the one that closes a PL/SQL
// block. So "create table T (ID number);" loses it, while text with a "begin" that finishes in
// "end;" keeps it. A block closed as "end NAME;" does not match the pattern and would lose its
// semicolon.
void OracleDataSource::executeCommand(const QString &sql) const
{
    ora::Statement statement(m_connection);
    QString text = sql.trimmed();
    static const QRegularExpression block(QStringLiteral("\\A(?:.*begin.*end\\s*;)\\z"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    if (text.endsWith(QLatin1Char(';')) && !block.match(text).hasMatch())
        text.chop(1);
    statement.execute(text);
}

// Gives the first column of the first row, or an invalid QVariant when no row comes back, which
// toInt() reads as 0. The text runs as it is, so it must carry no closing semicolon.
QVariant OracleDataSource::executeQueryValue(const QString &sql) const
{
    ora::Statement statement(m_connection);
    statement.execute(sql);
    ora::Resultset rows = statement.resultset();
    return rows.next() ? OracleField::readSimpleValue(rows, 1) : QVariant();
}

bool OracleDataSource::beginTransaction()
{
    // Oracle accepts this only as the first statement of a transaction; with uncommitted changes
    // pending it fails.
    executeCommand(QStringLiteral("SET TRANSACTION READ WRITE"));
    return true;
}

bool OracleDataSource::commitTransaction()
{
    m_connection.commit();
    return true;
}

bool OracleDataSource::rollbackTransaction()
{
    m_connection.rollback();
    return true;
}

QString OracleDataSource::descriptionServer() const
{
    return m_connection.serverVersion();
}

dp::AttributeList OracleDataSource::tableAttributes(const QString &owner, const QString &table) const
{
    return m_metadata->tableAttributes(owner.isEmpty() ? m_metadata->currentSchema() : owner, table);
}

// A given SRID is kept. An undefined one becomes the next number above the largest in use, but at
// least 1000001: a largest of 262152 gives 1000001, and 1000001 gives 1000002.
int OracleDataSource::calculateNewSrid(int srid) const
{
    if (srid != cs::CoordSystem::EPSG_UNDEFINDED)
        return srid;
    const int largest = executeQueryValue(QStringLiteral("select max(srid) from mdsys.cs_srs")).toInt();
    return largest < 1000000 ? 1000001 : largest + 1;
}

std::unique_ptr<dp::AttributeDefinition> OracleDataSource::makeRenditionDefinition(const QString &name) const
{
    // Oracle folds unquoted names to upper case, so the upper-case form names the same column
    // whether it is later quoted or not.
    const QString column = name.isEmpty() ? render::MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName : name;
    return std::make_unique<OracleRenditionAttributeDefinition>(column.toUpper(), 0);
}

std::unique_ptr<dp::AttributeDefinition> OracleDataSource::makeGeometryDefinition(
    const QString &name, const cs::CoordSystemPtr &coordSystem, int srid) const
{
    auto definition = std::make_unique<OracleGeometryAttributeDefinition>(name.toUpper(), 0);
    definition->setCoordSystem(coordSystem);
    definition->setSrid(calculateNewSrid(srid));
    definition->setTypeInfo(std::make_shared<OracleTypeInfo>(m_connection));
    return definition;
}

std::unique_ptr<dp::AttributeDefinition> OracleDataSource::makeTextGeometryDefinition(
    const QString &name, const cs::CoordSystemPtr &coordSystem, int srid) const
{
    auto definition = std::make_unique<OracleGeometryTextAttributeDefinition>(name.toUpper(), 0);
    definition->setCoordSystem(coordSystem);
    definition->setSrid(calculateNewSrid(srid));
    return definition;
}

dp::DataObjectPtr OracleDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    const auto self = std::static_pointer_cast<OracleDataSource>(shared_from_this());
    // The tab definition is tested first, so that a linked file does not end up opened as an
    // ordinary table. A definition that is neither tab nor named gives null.
    if (const auto tab = std::dynamic_pointer_cast<const dp::SqlTabObjectDefinition>(definition)) {
        if (tab->isLinked()) {
            // Must precede the dereference below: a source built without a provider has no linked
            // provider either.
            checkLinkedProvider();
            return std::make_shared<OracleLinkedObject>(tab, *linkedProvider(), self);
        }
        return std::make_shared<OracleTable>(
            std::static_pointer_cast<const dp::SqlTabObjectDefinition>(tab->clone()), self);
    }
    if (const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(definition))
        return std::make_shared<OracleTable>(named, self);
    return nullptr;
}

} // namespace norvia
