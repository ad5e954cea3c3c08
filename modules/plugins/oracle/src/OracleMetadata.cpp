/*
 * Queries Oracle's dictionary views over one connection and turns the rows into owners, tables,
 * attributes, unique keys, geometry settings and coordinate systems. The methods build their SQL
 * as text, run it through getStatement and read columns by position, counted from 1, so the select
 * lists and the read calls must change together. Names placed between quotes go through literal
 * first. Coordinate systems are kept in a cache guarded by a mutex, while the other lookups query
 * again on each call. Listings return empty when nothing matches, but geometry, bounds and SRID
 * lookups throw.
 */
#include <norvia/oracle/OracleMetadata.h>

#include <norvia/oracle/OracleField.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>

#include <QCoreApplication>

#include <stdexcept>

namespace norvia {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// The contents of a quoted literal.
QString literal(const QString &value)
{
    // Doubles each quote, so O'NEIL becomes O''NEIL and stays inside its SQL string. The caller
    // supplies the outer quotes.
    QString doubled = value;
    return doubled.replace(QLatin1Char('\''), QLatin1String("''"));
}

// Built on first use.
const QString &excludedSchemas()
{
    // Already quoted and separated by commas, ready for "not in (%1)". Passing it through literal
    // would double its quotes and break the SQL.
    static const QString list = QStringLiteral(
        "'SYS', 'SYSTEM', 'OUTLN', 'ANONYMOUS', 'AURORA$ORB$UNAUTHENTICATED', 'AWR_STAGE', 'CSMIG', 'CTXSYS', "
        "'DBSNMP', 'DIP', 'DMSYS', 'DSSYS','EXFSYS', 'LBACSYS', 'MDSYS', 'ORACLE_OCM', 'ORDPLUGINS', 'ORDSYS', "
        "'PERFSTAT', 'TRACESVR', 'TSMSYS', 'XDB', 'MDDATA', 'MGMT_VIEW', 'OLAPSYS', 'SI_INFORMTN_SCHEMA', 'SYSMAN', "
        "'WMSYS', 'ORDDATA', 'APPQOSSYS', 'OWBSYS', 'DVSYS', 'AUDSYS', 'OJVMSYS', 'FLOWS_FILES', 'XS$NULL'");
    return list;
}

// Puts the whole query into the message. Being noreturn, it lets callers read the row straight
// after their check.
[[noreturn]] void noData(const QString &query)
{
    throw std::logic_error(trText("Запрос не вернул данных\n%1").arg(query).toStdString());
}

} // namespace

OracleMetadata::OracleMetadata(const ora::Connection &connection) : m_connection(connection)
{
    // The login's own name serves as the default schema; it stays empty if the query gives no row.
    ora::Resultset rows = getStatement(QStringLiteral("select user from dual")).resultset();
    if (rows.next())
        m_currentSchema = OracleField::readSimpleValue(rows, 1).toString();
}

ora::Statement OracleMetadata::getStatement(const QString &sql) const
{
    ora::Statement statement(m_connection);
    statement.execute(sql);
    return statement;
}

QStringList OracleMetadata::listOwners() const
{
    // The prefix is cut out and compared exactly, because in a LIKE pattern the underscore would
    // match any character.
    const QString sql = QStringLiteral("select username from all_users where username not in (%1) and "
                                       "substr(username, 1, 5) != 'APEX_'")
                            .arg(excludedSchemas());
    QStringList owners;
    ora::Resultset rows = getStatement(sql).resultset();
    while (rows.next())
        owners << OracleField::readSimpleValue(rows, 1).toString();
    return owners;
}

QList<dp::DbTableParam> OracleMetadata::listTables() const
{
    // Tables and views come back in one list, told apart by the third column. IOT_NAME is set only
    // for the overflow and mapping segments of index-organized tables, so the null test drops
    // those. The name filters leave out the helper tables that Oracle creates for queues and for
    // text and spatial indexes.
    const QString sql =
        QStringLiteral("select owner, name, type from (select owner, table_name as name, 'table' as type from "
                       "all_tables where IOT_NAME is null union all select owner, view_name as name, 'view' as type "
                       "from all_views ) where owner not in (%1) and substr(owner, 1, 5) != 'APEX_' and "
                       "substr(name, 1, 6) != 'APEX$_' and substr(name, 1, 4) != 'AQ$_' and substr(name, 1, 3) != "
                       "'DR$' and not REGEXP_LIKE (name, '^MDRT_(.+)$') and not REGEXP_LIKE (name, '^MDXT_(.+)$') "
                       "order by owner, name")
            .arg(excludedSchemas());
    QList<dp::DbTableParam> tables;
    ora::Resultset rows = getStatement(sql).resultset();
    while (rows.next())
        tables << dp::DbTableParam(OracleField::readSimpleValue(rows, 1).toString(),
                                   OracleField::readSimpleValue(rows, 2).toString(),
                                   OracleField::readSimpleValue(rows, 3).toString());
    return tables;
}

dp::AttributeList OracleMetadata::tableAttributes(const QString &owner, const QString &table) const
{
    // The decodes reshape the type before the code below sees it. NUMBER(10,2) arrives as NUMBER,
    // 10, 2, while a bare NUMBER arrives as INTEGER. A type without precision reports its data
    // length instead, so VARCHAR2(50) gives 50. Owner and table are compared as written, so their
    // case must match the dictionary.
    const QString sql =
        QStringLiteral("select column_name, decode(data_type, 'NUMBER', decode(data_precision, null, 'INTEGER', "
                       "data_type) ,data_type) data_type, decode (data_precision, null, "
                       "decode(data_type,'SDO_GEOMETRY',NULL,data_length), data_precision) len, decode(data_scale, 0, "
                       "null, data_scale) prec from all_tab_columns where owner = '%1' and table_name='%2' order by "
                       "column_id")
            .arg(literal(owner), literal(table));
    dp::AttributeList attributes;
    ora::Resultset rows = getStatement(sql).resultset();
    // Position advances for skipped columns too, so it follows the table's column order and not
    // the index in the result. If the second of three columns is unsupported, the remaining two
    // keep positions 0 and 2.
    for (unsigned position = 0; rows.next(); ++position) {
        const QString name = OracleField::readSimpleValue(rows, 1).toString();
        const QString type = OracleField::readSimpleValue(rows, 2).toString();
        const int length = OracleField::readSimpleValue(rows, 3).toInt();
        const int scale = OracleField::readSimpleValue(rows, 4).toInt();
        dp::AttributeDefinition *definition = nullptr;
        if (type == QLatin1String("SDO_GEOMETRY")) {
            definition = new OracleGeometryAttributeDefinition(name, position);
        } else if (type == QLatin1String("INTEGER")) {
            // NUMBER without precision: integers beyond a double's digits (keys, sequence ids).
            definition = new OracleSimpleAttributeDefinition(name, QMetaType::LongLong, position);
        } else if (type == QLatin1String("NUMBER") || type == QLatin1String("FLOAT")) {
            auto *number = new OracleSimpleAttributeDefinition(name, QMetaType::Double, position);
            number->setLength(length);
            number->setPrecision(scale);
            definition = number;
        } else if (type == QLatin1String("VARCHAR2") || type == QLatin1String("VARCHAR") ||
                   type == QLatin1String("CHAR")) {
            auto *text = new OracleSimpleAttributeDefinition(name, QMetaType::QString, position);
            text->setLength(length);
            definition = text;
        } else if (type == QLatin1String("DATE")) {
            definition = new OracleSimpleAttributeDefinition(name, QMetaType::QDateTime, position);
        } else {
            // An unsupported type, such as CLOB, costs only its own column; the rest of the table
            // is still described.
            LOG_ERROR().noquote() << trText("Тип %1 для поля %2 не поддерживается").arg(type, name);
            continue;
        }
        attributes.append(dp::AttributeDefinitionPtr(definition));
    }
    return attributes;
}

QList<QStringList> OracleMetadata::tableUniqueFields(const QString &owner, const QString &table) const
{
    // Gives one row per indexed column. Sorting by index name keeps the rows of an index together,
    // which the grouping below relies on.
    const QString sql =
        QStringLiteral("select column_name, i.index_name from all_ind_columns c inner join all_indexes i on "
                       "c.index_owner=i.owner and c.index_name = i.index_name where upper(c.index_owner) = "
                       "upper('%1') and upper(c.table_name) = upper('%2') and UNIQUENESS='UNIQUE' order by "
                       "i.index_name")
            .arg(literal(owner), literal(table));
    LOG_TRACE().noquote() << "Unique field detect:" << sql;
    QList<QStringList> indexes;
    QString current;
    QStringList columns;
    ora::Resultset rows = getStatement(sql).resultset();
    while (rows.next()) {
        const QString index = OracleField::readSimpleValue(rows, 2).toString();
        // A change of index name closes the group. Rows (A, IX1), (B, IX1), (ID, PK1) become the
        // lists (A, B) and (ID).
        if (!current.isEmpty() && current != index) {
            indexes << columns;
            columns.clear();
        }
        current = index;
        columns << OracleField::readSimpleValue(rows, 1).toString();
    }
    // The last index has no following row to close it, so it is added here. Without rows the
    // result stays empty.
    if (!columns.isEmpty())
        indexes << columns;
    return indexes;
}

QMap<QString, QString> OracleMetadata::geometryParams(const QString &owner, const QString &table) const
{
    // The left join keeps a layer whose SRID is null or unknown, with no WKT or name to go with
    // it. Only the first row is read, so a table with several geometry columns reports just one.
    const QString sql =
        QStringLiteral("SELECT b.SDO_COLUMN_NAME COLUMN_NAME, b.SDO_SRID SRID, wktext, cs_name , ( Select count(*) "
                       "From Table(b.SDO_DIMINFO) ) As dimension FROM mdsys.SDO_GEOM_METADATA_TABLE b left join "
                       "mdsys.SDO_CS_SRS s on b.SDO_SRID = s.SRID where upper(SDO_OWNER) = upper('%1') and "
                       "upper(SDO_TABLE_NAME)=upper('%2')")
            .arg(literal(owner), literal(table));
    ora::Resultset rows = getStatement(sql).resultset();
    if (!rows.next())
        noData(sql);
    const auto text = [&](int column) { return OracleField::readSimpleValue(rows, column).toString(); };
    return {{QStringLiteral("srid"), text(2)},
            {QStringLiteral("fieldname"), text(1)},
            {QStringLiteral("wkt"), text(3)},
            {QStringLiteral("csname"), text(4)},
            {QStringLiteral("dimension"), text(5)}};
}

QRectF OracleMetadata::boundingRect(const QString &owner, const QString &table, const QString &) const
{
    // Takes the bounds declared in the layer's metadata, not the extent of the stored shapes. The
    // dimensions must be named exactly X and Y, otherwise no row is found and the call throws.
    const QString sql =
        QStringLiteral("select srid, dim_x.sdo_lb x_lb, dim_x.sdo_ub x_ub, dim_y.sdo_lb y_lb, dim_y.sdo_ub y_ub from "
                       "all_sdo_geom_metadata meta, TABLE(meta.diminfo) dim_x, TABLE(meta.diminfo) dim_y WHERE  "
                       "upper(meta.owner) = upper('%1' ) and meta.table_name = upper('%2') and dim_x.sdo_dimname = "
                       "'X' and dim_y.sdo_dimname = 'Y'")
            .arg(literal(owner), literal(table));
    ora::Resultset rows = getStatement(sql).resultset();
    if (!rows.next())
        noData(sql);
    const auto number = [&](int column) { return OracleField::readSimpleValue(rows, column).toDouble(); };
    const double xl = number(2);
    const double yl = number(4);
    // QRectF wants width and height, not the far corner: X bounds of 10 and 30 give a left edge of
    // 10 and a width of 20.
    return QRectF(xl, yl, number(3) - xl, number(5) - yl);
}

cs::CoordSystemPtr OracleMetadata::coordSystemBySrid(int srid)
{
    // Held across the query: two threads asking for one SRID run it once.
    QMutexLocker lock(&m_cacheMutex);
    if (const auto found = m_srids.constFind(srid); found != m_srids.constEnd())
        return found.value();
    const QString sql = QStringLiteral("select wktext from mdsys.SDO_CS_SRS where srid = %1").arg(srid);
    ora::Resultset rows = getStatement(sql).resultset();
    // Throws before anything is cached, so a later call for this SRID queries again.
    if (!rows.next())
        throw std::logic_error(trText("Запрос не вернул данных для srid=%1\n%2").arg(srid).arg(sql).toStdString());
    const QString wkt = OracleField::readSimpleValue(rows, 1).toString();
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw std::logic_error("no coordinate-system factory");
    cs::CoordSystemPtr system = factory->createFromWkt(wkt);
    m_srids.insert(srid, system);
    return system;
}

// Fits name and suffix together into 30 bytes, counting a Cyrillic letter as two. Only the name is
// shortened, so the suffix survives whole; it is counted as one byte per character.
QString OracleMetadata::getValidIdentifier(const QString &name, const QString &suffix)
{
    const auto isCyrillic = [](QChar c) {
        return (c >= QChar(0x0430) && c <= QChar(0x044F)) || (c >= QChar(0x0410) && c <= QChar(0x042F));
    };
    const auto isLetter = [&](QChar c) {
        return isCyrillic(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    QString start = name;
    // The first character must be a letter: "1road" becomes "A1road" and an empty name becomes
    // "A".
    if (start.isEmpty() || !isLetter(start.at(0)))
        start.prepend(QLatin1Char('A'));
    const int limit = 30 - suffix.size();
    int bytes = 0;
    for (int i = 0; i < start.size(); ++i) {
        bytes += isCyrillic(start.at(i)) ? 2 : 1;
        // Cuts before the character that overflows, so no two-byte letter is split. With the
        // suffix "_IDX" the limit is 26, and a name of 20 Cyrillic letters keeps 13 of them.
        if (bytes > limit)
            return start.left(i) + suffix;
    }
    return start + suffix;
}

} // namespace norvia
