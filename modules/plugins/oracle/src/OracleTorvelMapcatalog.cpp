#include <norvia/oracle/OracleTorvelMapcatalog.h>

#include <norvia/oracle/OracleField.h>

#include <norvia/Logger.h>
#include <norvia/utils/Exceptions.h>

namespace norvia {

namespace {

[[noreturn]] void notBuilt()
{
    throw err::NotImplementedOperation(QStringLiteral("Writing the Oracle map catalogue is not built yet"));
}

void bindText(ora::Statement &statement, const QString &name, const QString &value)
{
    statement.bind(name, std::make_shared<const ora::Value>(value), ora::BindType::Text);
}

} // namespace

OracleTorvelMapcatalog::OracleTorvelMapcatalog(const ora::Connection &connection) : m_connection(connection)
{
    m_check = [this] {
        try {
            return getStatement(sqlExistsString()).resultset().next();
        } catch (const std::exception &e) {
            LOG_ERROR().noquote() << "Error during init MAPINFO_MAPCATALOG:" << e.what();
            return false;
        }
    };
}

bool OracleTorvelMapcatalog::checkExist() const
{
    if (!m_known) {
        m_exists = m_check();
        m_known = true;
    }
    return m_exists;
}

void OracleTorvelMapcatalog::clearExistStatus() const
{
    m_exists = false;
    m_known = false;
}

QString OracleTorvelMapcatalog::sqlExistsString() const
{
    return QStringLiteral("select * from all_tables where lower(owner)='mapinfo' and lower(table_name) = "
                          "'mapinfo_mapcatalog'");
}

QString OracleTorvelMapcatalog::sqlSelectString() const
{
    return QStringLiteral("select * from mapinfo.mapinfo_mapcatalog where lower(ownername) = lower(:owner) and "
                          "lower(tablename) = lower(:tn)");
}

QString OracleTorvelMapcatalog::sqlDropString() const
{
    return QStringLiteral("drop user mapinfo cascade;");
}

QString OracleTorvelMapcatalog::existsQueryString() const
{
    return QStringLiteral("select count(*) from mapinfo.mapinfo_mapcatalog where lower(ownername) = lower(:owner) "
                          "and lower(tablename) = lower(:tablename)");
}

ora::Statement OracleTorvelMapcatalog::getStatement(const QString &sql) const
{
    ora::Statement statement(m_connection);
    statement.execute(sql);
    return statement;
}

bool OracleTorvelMapcatalog::execSimple(const QString &sql) const
{
    getStatement(sql);
    return true;
}

QVariant OracleTorvelMapcatalog::getSimpleValue(const QString &sql) const
{
    ora::Resultset rows = getStatement(sql).resultset();
    return rows.next() ? OracleField::readSimpleValue(rows, 1) : QVariant();
}

QVariant OracleTorvelMapcatalog::getSimpleValueCatalog(const QString &owner, const QString &table,
                                                       const QString &column) const
{
    ora::Statement statement(m_connection);
    statement.prepare(sqlSelectString());
    bindText(statement, QStringLiteral(":owner"), owner);
    bindText(statement, QStringLiteral(":tn"), table);
    statement.execute();
    ora::Resultset rows = statement.resultset();
    return rows.next() ? OracleField::readSimpleValue(rows, column) : QVariant();
}

bool OracleTorvelMapcatalog::tableExists(const QString &owner, const QString &table) const
{
    ora::Statement statement(m_connection);
    statement.prepare(existsQueryString());
    bindText(statement, QStringLiteral(":owner"), owner);
    bindText(statement, QStringLiteral(":tablename"), table);
    statement.execute();
    ora::Resultset rows = statement.resultset();
    return rows.next() && OracleField::readSimpleValue(rows, 1).toBool();
}

void OracleTorvelMapcatalog::setUpFromMetadata() const
{
    notBuilt();
}

void OracleTorvelMapcatalog::setRect(const QString &, const QString &, const QRectF &) const
{
    notBuilt();
}

void OracleTorvelMapcatalog::setXYColumnNames(const QString &, const QString &, const QPair<QString, QString> &) const
{
    notBuilt();
}

QString OracleTorvelMapcatalog::sqlCreateString() const
{
    notBuilt();
}

void OracleTorvelMapcatalog::updateStringValue(const QString &, const QString &, const QString &,
                                               const QString &) const
{
    notBuilt();
}

void OracleTorvelMapcatalog::setNames(const QString &, const QString &, const QString &, const QString &) const
{
    notBuilt();
}

void OracleTorvelMapcatalog::deleteTable(const QString &, const QString &) const
{
    notBuilt();
}

} // namespace norvia
