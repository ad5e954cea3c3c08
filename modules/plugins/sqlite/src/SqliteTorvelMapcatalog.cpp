/*
 * Prepares SQL text on the shared database access, binds parameters where the text has
 * placeholders, steps once and reads the answer from that single row. The texts come from the
 * sql...String and existsQueryString methods, so the lookup and the count must keep the same
 * parameter order: owner first, table second. checkExist goes through a stored callable to
 * getSimpleValue and remembers the result. Operations that this catalogue does not support throw
 * NotImplementedOperation through one helper.
 */
#include "SqliteTorvelMapcatalog.h"

#include "AmbrelDatabaseAccess.h"

#include <norvia/utils/Exceptions.h>

namespace norvia {

namespace {

// Being noreturn lets sqlDropString, which has a QString result, consist of this call alone
// without a return statement.
[[noreturn]] void refuse() { throw err::NotImplementedOperation(QString()); }

} // namespace

// The check is only stored here, so construction runs no query. It captures this, so it must not
// be called after the object is gone.
SqliteTorvelMapcatalog::SqliteTorvelMapcatalog(std::shared_ptr<AmbrelDatabaseAccess> database)
    : m_database(std::move(database))
    , m_existenceCheck([this] { return getSimpleValue(sqlExistsString()).toBool(); })
{
}

void SqliteTorvelMapcatalog::setUpFromMetadata() const { refuse(); }

void SqliteTorvelMapcatalog::setXYColumnNames(const QString &, const QString &, const QPair<QString, QString> &) const
{
    refuse();
}

void SqliteTorvelMapcatalog::setRect(const QString &, const QString &, const QRectF &) const { refuse(); }

bool SqliteTorvelMapcatalog::checkExist() const
{
    // A remembered false counts as an answer too: a table created later is noticed only after
    // clearExistStatus.
    if (!m_exists)
        m_exists = m_existenceCheck();
    return *m_exists;
}

QString SqliteTorvelMapcatalog::sqlCreateString() const
{
    return QStringLiteral("create table mapinfo_mapcatalog (  spatialtype integer,   tablename text,   ownername text,   "
                          "spatialcolumn text,   db_x_ll real,   db_y_ll real,   db_x_ur real,   db_y_ur real,   "
                          "coordinatesystem text,   symbol text,   xcolumnname text,   ycolumnname text,   "
                          "renditiontype integer,   renditioncolumn text,   renditiontable text   );");
}

QString SqliteTorvelMapcatalog::sqlDropString() const { refuse(); }

QString SqliteTorvelMapcatalog::sqlExistsString() const
{
    return QStringLiteral(
        "select exists (select * from sqlite_master where tbl_name = 'mapinfo_mapcatalog' collate nocase)");
}

QString SqliteTorvelMapcatalog::sqlSelectString() const
{
    // A row with a null owner matches whatever owner is bound. The nocase collation covers the
    // table name alone.
    return QStringLiteral("select * from mapinfo_mapcatalog where (ownername in (?, '') or ownername is null) and "
                          "tablename = ? collate nocase");
}

QString SqliteTorvelMapcatalog::existsQueryString() const
{
    return QStringLiteral("select count(*) from mapinfo_mapcatalog where (ownername in (?, '') or ownername is null) "
                          "and tablename = ? collate nocase");
}

bool SqliteTorvelMapcatalog::execSimple(const QString &sql) const
{
    return m_database->prepare(sql)->moveNext();
}

QVariant SqliteTorvelMapcatalog::getSimpleValue(const QString &sql) const
{
    const auto statement = m_database->prepare(sql);
    // Without a row the result is an invalid QVariant, which toBool turns into false.
    return statement->moveNext() ? statement->read(0) : QVariant();
}

QVariant SqliteTorvelMapcatalog::getSimpleValueCatalog(const QString &owner, const QString &table,
                                                       const QString &column) const
{
    const auto statement = m_database->prepare(sqlSelectString());
    statement->bindText(1, owner);
    statement->bindText(2, table);
    if (!statement->moveNext())
        return QVariant();
    for (int i = 0; i < statement->columnCount(); ++i) {
        if (statement->columnName(i).compare(column, Qt::CaseInsensitive) == 0) {
            const QVariant value = statement->read(i);
            // An invalid value in a found row becomes a valid variant holding a null string, so an
            // invalid result means that the row or the column was not found. Other values come
            // back as text, a real 1.5 as "1.5".
            return value.isValid() ? QVariant(value.toString()) : QVariant(QString());
        }
    }
    return QVariant();
}

void SqliteTorvelMapcatalog::updateStringValue(const QString &, const QString &, const QString &, const QString &) const
{
    refuse();
}

void SqliteTorvelMapcatalog::setNames(const QString &, const QString &, const QString &, const QString &) const
{
    refuse();
}

void SqliteTorvelMapcatalog::deleteTable(const QString &, const QString &) const { refuse(); }

bool SqliteTorvelMapcatalog::tableExists(const QString &owner, const QString &table) const
{
    const auto statement = m_database->prepare(existsQueryString());
    statement->bindText(1, owner);
    statement->bindText(2, table);
    // Several matching rows count as existing just as one does.
    return statement->moveNext() && statement->read(0).toLongLong() > 0;
}

} // namespace norvia
