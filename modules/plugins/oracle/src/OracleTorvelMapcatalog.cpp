/*
 * Keeps the MAPINFO.MAPINFO_MAPCATALOG table, in which each spatial table has a row with its
 * geometry column, extent, coordinate system and style. It supplies the SQL to create the
 * catalogue, fills it from Oracle's spatial metadata and reads or changes single rows by owner and
 * table name. Whether the catalogue exists is asked once and remembered, and the methods that
 * change single rows throw when it does not. A row has to be inserted by setNames or
 * setUpFromMetadata before the updating methods have anything to act on.
 */
#include <norvia/oracle/OracleTorvelMapcatalog.h>

#include <norvia/oracle/OracleField.h>

#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>

namespace norvia {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Values travel as bind variables and not as part of the SQL text, so quotes in them need no
// escaping. The name includes its colon and must match the placeholder in the prepared statement.
void bindText(ora::Statement &statement, const QString &name, const QString &value)
{
    statement.bind(name, std::make_shared<const ora::Value>(value), ora::BindType::Text);
}

void bindDouble(ora::Statement &statement, const QString &name, double value)
{
    statement.bind(name, std::make_shared<const ora::Value>(value), ora::BindType::Double);
}

// Starts with a space because it is appended straight to other SQL. Statements ending in it need
// both :owner and :tablename bound; names match whatever their case, so ROADS finds a row stored
// as roads.
const QString WhereRow = QStringLiteral(" where lower(ownername) = lower(:owner) and lower(tablename) = lower(:tablename)");
const QString DefaultSymbol = QStringLiteral("Symbol (35,0,12)  Pen (1,2,0)  Pen (1,2,0)  Brush (2,16777215,16777215)");

} // namespace

OracleTorvelMapcatalog::OracleTorvelMapcatalog(const ora::Connection &connection) : m_connection(connection)
{
    // The query is only stored here and runs at the first checkExist, so constructing the object
    // costs no round trip. An error counts as the catalogue not existing.
    m_check = [this] {
        try {
            return getStatement(sqlExistsString()).resultset().next();
        } catch (const std::exception &e) {
            LOG_ERROR().noquote() << "Error during init MAPINFO_MAPCATALOG:" << e.what();
            return false;
        }
    };
}

// The answer is kept after the first call, a negative one caused by an error included. After the
// catalogue has been created or dropped, clearExistStatus must be called or the old answer stays.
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
    // ALL_TABLES lists only what the connected user may access, so a catalogue that exists but is
    // closed to this user counts as absent.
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
    // Failure reaches the caller as an exception from execute; the returned true carries no
    // further information.
    getStatement(sql);
    return true;
}

QVariant OracleTorvelMapcatalog::getSimpleValue(const QString &sql) const
{
    // Takes the first column of the first row and ignores the rest; no rows give an invalid
    // QVariant.
    ora::Resultset rows = getStatement(sql).resultset();
    return rows.next() ? OracleField::readSimpleValue(rows, 1) : QVariant();
}

QVariant OracleTorvelMapcatalog::getSimpleValueCatalog(const QString &owner, const QString &table,
                                                       const QString &column) const
{
    ora::Statement statement(m_connection);
    // This statement names its table placeholder :tn, unlike the others, which use :tablename.
    statement.prepare(sqlSelectString());
    bindText(statement, QStringLiteral(":owner"), owner);
    bindText(statement, QStringLiteral(":tn"), table);
    statement.execute();
    ora::Resultset rows = statement.resultset();
    return rows.next() ? OracleField::readSimpleValue(rows, column) : QVariant();
}

// Does not ask checkExist first, so a missing catalogue shows up as a database error and not as
// false.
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

void OracleTorvelMapcatalog::checkExistThrow() const
{
    if (!checkExist())
        throw dp::MapCatalogNotExistsException(trText(QT_TRANSLATE_NOOP("QObject", "Таблица MAPINFO.MAPINFO_MAPCATALOG не существует")));
}

QString OracleTorvelMapcatalog::sqlSetRectString() const
{
    return QStringLiteral("update mapinfo.mapinfo_mapcatalog set db_x_ll = :db_x_ll, db_y_ll = :db_y_ll, db_x_ur = :db_x_ur, "
                          "db_y_ur = :db_y_ur") +
           WhereRow;
}

QString OracleTorvelMapcatalog::sqlUpdateStringValueString(const QString &column) const
{
    // SQL can't bind a column name, so it is put into the text, and both %1 are replaced at once:
    // ycolumnname gives "set ycolumnname = :ycolumnname". The column must therefore be a plain
    // identifier that also works as a placeholder name.
    return QStringLiteral("update mapinfo.mapinfo_mapcatalog set %1 = :%1").arg(column) + WhereRow;
}

QString OracleTorvelMapcatalog::insertQueryString() const
{
    // Extent and coordinate system are not among the columns, so a new row has them null until
    // setRect and updateStringValue fill them in.
    return QStringLiteral("insert into mapinfo.mapinfo_mapcatalog (spatialtype, tablename, ownername, spatialcolumn, symbol, "
                          "xcolumnname, ycolumnname, renditiontype) values (:type, :tablename, :owner, :gcolumn, '%1', "
                          "'NO_COLUMN', 'NO_COLUMN', 0)")
        .arg(DefaultSymbol);
}

QString OracleTorvelMapcatalog::deleteQueryString() const
{
    return QStringLiteral("delete from mapinfo.mapinfo_mapcatalog") + WhereRow;
}

QString OracleTorvelMapcatalog::sqlCreateString() const
{
    const QString password = SignalingSettings().value(PasswordSetting).toString();
    // No built-in password: the user gives the catalogue's one.
    if (password.isEmpty())
        throw std::logic_error(
            trText(QT_TRANSLATE_NOOP("QObject", "Пароль схемы каталога не задан: заполните настройку %1"))
                .arg(PasswordSetting)
                .toStdString());
    // The password is written as a double-quoted identifier, in which Oracle has no way to escape
    // a double quote, so one inside it can't be accepted.
    if (password.contains(QLatin1Char('"')))
        throw std::logic_error(
            trText(QT_TRANSLATE_NOOP("QObject", "Пароль схемы каталога (настройка %1) не может содержать кавычку \""))
                .arg(PasswordSetting)
                .toStdString());
    // The create user command sits inside a single-quoted PL/SQL literal, where a single quote has
    // to be doubled. The password a'b is written as "a''b" and reaches the server's inner command
    // as "a'b".
    const QString quoted = QLatin1Char('"') + QString(password).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('"');
    // Does nothing if the user already exists. PL/SQL can't hold DDL directly, hence execute
    // immediate for each step. The session setting comes first because a container database
    // otherwise refuses a common user name without its prefix, and the user has to exist before
    // its table, index and grants.
    return QStringLiteral("declare cnt number(1); begin  select count(*) into cnt from all_users where username = 'MAPINFO'; "
                          "if cnt = 0 then "
                          "execute immediate 'alter session set \"_ORACLE_SCRIPT\"=true'; "
                          "execute immediate 'create user mapinfo identified by ") +
           quoted +
           QStringLiteral("'; "
                          "execute immediate 'grant resource to mapinfo'; "
                          "execute immediate 'CREATE TABLE MAPINFO.MAPINFO_MAPCATALOG( SPATIALTYPE FLOAT, TABLENAME "
                          "VARCHAR2(32), OWNERNAME VARCHAR2(32), SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, "
                          "DB_X_UR FLOAT, DB_Y_UR FLOAT, VIEW_X_LL FLOAT, VIEW_Y_LL FLOAT, VIEW_X_UR FLOAT, VIEW_Y_UR FLOAT, "
                          "COORDINATESYSTEM  VARCHAR2(1024), SYMBOL VARCHAR2(254), XCOLUMNNAME VARCHAR2(32), YCOLUMNNAME "
                          "VARCHAR2(32), RENDITIONTYPE INTEGER, RENDITIONCOLUMN   VARCHAR2(32), RENDITIONTABLE    "
                          "VARCHAR2(32))'; "
                          "execute immediate 'CREATE UNIQUE INDEX MAPINFO.MAPCATALOG_IDX ON "
                          "MAPINFO.MAPINFO_MAPCATALOG(TABLENAME, OWNERNAME)'; "
                          "execute immediate 'GRANT DELETE, INSERT, SELECT, UPDATE ON MAPINFO.MAPINFO_MAPCATALOG TO PUBLIC'; "
                          "execute immediate 'GRANT UNLIMITED TABLESPACE TO mapinfo'; end if; end;");
}

void OracleTorvelMapcatalog::setUpFromMetadata() const
{
    // Fills the catalogue and rewrites its coordinate systems as one transaction. The left join
    // keeps layers without an SRID, with a null system. Bounds are taken from the dimensions named
    // exactly X and Y; a layer that names them otherwise gets null bounds.
    try {
        // Each row's own owner and extent: other owners' tables, also of the same name, keep theirs.
        execSimple(QStringLiteral(
            "insert into MAPINFO.MAPINFO_MAPCATALOG select 13.3 AS SPATIALTYPE,  a.table_name AS TABLENAME,  a.owner AS "
            "OWNERNAME,  a.column_name AS SPATIALCOLUMN,  (SELECT SDO_LB FROM TABLE(a.DIMINFO) WHERE sdo_dimname='X' ) AS "
            "DB_X_LL,  (SELECT SDO_LB FROM TABLE(a.DIMINFO) WHERE sdo_dimname='Y' ) AS DB_Y_LL,  (SELECT SDO_UB FROM "
            "TABLE(a.DIMINFO) WHERE sdo_dimname='X' ) AS DB_X_UR,  (SELECT SDO_UB FROM TABLE(a.DIMINFO) WHERE "
            "sdo_dimname='Y' ) AS DB_Y_UR, \t\tNULL, NULL, NULL, NULL,  wktext AS COORDINATESYSTEM,  '%1' AS SYMBOL,  "
            "'NO_COLUMN' AS XCOLUMNNAME,  'NO_COLUMN' AS YCOLUMNNAME,  0 AS RENDITIONTYPE,  null AS RENDITIONCOLUMN,  null AS "
            "RENDITIONTABLE from all_sdo_geom_metadata a left join mdsys.SDO_CS_SRS s on a.SRID = s.SRID ")
                       .arg(DefaultSymbol));
        // Oracle returns this result as it stood when the query was opened, so the clauses written
        // by the updates below do not turn up in it as further systems to convert.
        ora::Resultset systems =
            getStatement(QStringLiteral("select distinct coordinatesystem from mapinfo.mapinfo_mapcatalog ")).resultset();
        ora::Statement update(m_connection);
        // Both statements are prepared once and run once for each system, so their variables must
        // accept new values.
        update.setAllowRebinding(true);
        update.prepare(QStringLiteral("update mapinfo.mapinfo_mapcatalog set coordinatesystem = :prj where coordinatesystem = :wkt"));
        ora::Statement unreadable(m_connection);
        unreadable.setAllowRebinding(true);
        unreadable.prepare(QStringLiteral("update mapinfo.mapinfo_mapcatalog set coordinatesystem = NULL where coordinatesystem = :wkt"));
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        while (systems.next()) {
            const QString wkt = OracleField::readSimpleValue(systems, 1).toString();
            if (wkt.isEmpty())
                continue;
            QString clause;
            // A system that can't be converted must not stop the others, so its error is caught
            // here, and its rows get a null system instead of text in the wrong notation.
            try {
                clause = factory ? factory->createFromWkt(wkt)->prjStr() : QString();
            } catch (const std::exception &e) {
                LOG_WARNING().noquote() << "MAPINFO_MAPCATALOG: the coordinate system" << wkt << "is left empty:" << e.what();
            }
            // Only the update statement has a :prj placeholder, so that value is bound only when
            // there is a clause; :wkt is bound for both. One run changes all the rows that share
            // the same text.
            ora::Statement &statement = clause.isEmpty() ? unreadable : update;
            if (!clause.isEmpty())
                bindText(statement, QStringLiteral(":prj"), clause);
            bindText(statement, QStringLiteral(":wkt"), wkt);
            statement.execute();
        }
        execSimple(QStringLiteral("commit"));
    } catch (...) {
        // The rollback undoes the whole open transaction, including earlier uncommitted work on
        // this connection, and then the error goes on to the caller.
        execSimple(QStringLiteral("rollback"));
        throw;
    }
}

void OracleTorvelMapcatalog::setRect(const QString &owner, const QString &table, const QRectF &rect) const
{
    if (!checkExist())
        throw dp::MapCatalogNotExistsException(trText(QT_TRANSLATE_NOOP("QObject", "Таблица MAPINFO.MAPINFO_MAPCATALOG не существует")));
    ora::Statement statement(m_connection);
    statement.prepare(sqlSetRectString());
    bindText(statement, QStringLiteral(":owner"), owner);
    bindText(statement, QStringLiteral(":tablename"), table);
    // The corners are stored as lower left and upper right: a rectangle at 10, 20 with width 30
    // and height 5 is saved as 10, 20, 40, 25. If no row matches the names, the update changes
    // nothing and raises no error.
    bindDouble(statement, QStringLiteral(":db_x_ll"), rect.x());
    bindDouble(statement, QStringLiteral(":db_y_ll"), rect.y());
    bindDouble(statement, QStringLiteral(":db_x_ur"), rect.x() + rect.width());
    bindDouble(statement, QStringLiteral(":db_y_ur"), rect.y() + rect.height());
    statement.execute();
}

void OracleTorvelMapcatalog::setXYColumnNames(const QString &owner, const QString &table,
                                              const QPair<QString, QString> &names) const
{
    if (!checkExist())
        throw dp::MapCatalogNotExistsException(trText(QT_TRANSLATE_NOOP("QObject", "Таблица MAPINFO.MAPINFO_MAPCATALOG не существует")));
    // These are two separate updates, so if the second one fails, the first has already been
    // carried out in the open transaction.
    updateStringValue(owner, table, QStringLiteral("xcolumnname"), names.first);
    updateStringValue(owner, table, QStringLiteral("ycolumnname"), names.second);
}

void OracleTorvelMapcatalog::updateStringValue(const QString &owner, const QString &table, const QString &column,
                                               const QString &value) const
{
    checkExistThrow();
    ora::Statement statement(m_connection);
    statement.prepare(sqlUpdateStringValueString(column));
    bindText(statement, QStringLiteral(":owner"), owner);
    bindText(statement, QStringLiteral(":tablename"), table);
    // The placeholder is named after the column, exactly as sqlUpdateStringValueString writes it.
    bindText(statement, QLatin1Char(':') + column, value);
    statement.execute();
}

// Adds a row and does not look for an existing one. In a catalogue made by sqlCreateString, a
// second row with the same table and owner is refused by the unique index, so callers should ask
// tableExists first.
void OracleTorvelMapcatalog::setNames(const QString &owner, const QString &table, const QString &type,
                                      const QString &column) const
{
    checkExistThrow();
    ora::Statement statement(m_connection);
    statement.prepare(insertQueryString());
    bindText(statement, QStringLiteral(":owner"), owner);
    bindText(statement, QStringLiteral(":tablename"), table);
    bindText(statement, QStringLiteral(":type"), type);
    bindText(statement, QStringLiteral(":gcolumn"), column);
    statement.execute();
}

// Removes only the catalogue row; the spatial table itself stays. Deleting a row that isn't there
// is not an error.
void OracleTorvelMapcatalog::deleteTable(const QString &owner, const QString &table) const
{
    checkExistThrow();
    ora::Statement statement(m_connection);
    statement.prepare(deleteQueryString());
    bindText(statement, QStringLiteral(":owner"), owner);
    bindText(statement, QStringLiteral(":tablename"), table);
    statement.execute();
}

} // namespace norvia
