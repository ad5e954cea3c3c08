#pragma once
// What an Oracle database tells of itself: the current schema, schemas,
// tables and views, the columns the system reads, unique indexes, the
// Spatial registration and extent of a geometry column, the coordinate
// system of an SRID (cached, shared by the threads of a source) and valid
// identifiers. Every answer but the cached systems comes from a query.

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/ora/Client.h>

#include <QMap>
#include <QMutex>
#include <QRectF>

namespace norvia {

class OracleMetadata : public dp::DatabaseMetadata
{
public:
    // Runs "select user from dual" for the current schema.
    explicit OracleMetadata(const ora::Connection &connection);

    QMap<QString, QString> geometryParams(const QString &owner, const QString &table) const;
    dp::AttributeList tableAttributes(const QString &owner, const QString &table) const override;
    QList<QStringList> tableUniqueFields(const QString &owner, const QString &table) const;
    QRectF boundingRect(const QString &owner, const QString &table, const QString &column) const;
    QString currentSchema() const override { return m_currentSchema; }
    QList<dp::DbTableParam> listTables() const override;
    QStringList listOwners() const override;

    // A statement on which the text has run; the caller fetches the rows.
    ora::Statement getStatement(const QString &sql) const;
    // Throws std::logic_error when the database has no system of that SRID.
    cs::CoordSystemPtr coordSystemBySrid(int srid);
    // The name cut to 30 bytes with the suffix (a Cyrillic letter counts 2), starting with a letter.
    static QString getValidIdentifier(const QString &name, const QString &suffix);

private:
    QString m_currentSchema;
    ora::Connection m_connection;
    QMutex m_cacheMutex;
    QMap<int, cs::CoordSystemPtr> m_srids;
};

} // namespace norvia
