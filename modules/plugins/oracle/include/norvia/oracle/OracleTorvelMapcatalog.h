#pragma once
// The map catalogue MAPINFO.MAPINFO_MAPCATALOG of an Oracle database: whether
// it exists (asked once, until forgotten), its creation and drop scripts,
// the fill from the Spatial metadata, and the reads and writes of a table's
// entry (named binds; writes raise dp::MapCatalogNotExistsException without
// the catalogue and commit nothing). The creation script gives the schema
// user the password of the setting "catalogSchemaPassword", which must be set.

#include <norvia/dp/DatabaseTorvelMapcatalog.h>
#include <norvia/ora/Client.h>

#include <functional>

namespace norvia {

class OracleTorvelMapcatalog : public dp::DatabaseTorvelMapcatalog
{
public:
    // Runs nothing on the database.
    explicit OracleTorvelMapcatalog(const ora::Connection &connection);

    void setUpFromMetadata() const override;
    void setRect(const QString &owner, const QString &table, const QRectF &rect) const override;
    void setXYColumnNames(const QString &owner, const QString &table,
                          const QPair<QString, QString> &names) const override;
    // A failing query is logged and answers false, cached like any answer.
    bool checkExist() const override;
    void clearExistStatus() const override;
    QString sqlCreateString() const override;
    QString sqlDropString() const override;
    QString sqlExistsString() const override;
    QString sqlSelectString() const override;
    QString existsQueryString() const override;
    QString sqlSetRectString() const override;
    QString sqlUpdateStringValueString(const QString &column) const override;
    QString insertQueryString() const override;
    QString deleteQueryString() const override;
    bool execSimple(const QString &sql) const override;
    QVariant getSimpleValue(const QString &sql) const override;
    QVariant getSimpleValueCatalog(const QString &owner, const QString &table, const QString &column) const override;
    void updateStringValue(const QString &owner, const QString &table, const QString &column,
                           const QString &value) const override;
    int baseObjectType() const override { return 13; }
    void setNames(const QString &owner, const QString &table, const QString &type,
                  const QString &column) const override;
    void deleteTable(const QString &owner, const QString &table) const override;
    bool tableExists(const QString &owner, const QString &table) const override;

    // A statement on which the text has run.
    ora::Statement getStatement(const QString &sql) const;

    // The setting holding the password the creation script gives the schema user.
    inline static const QString PasswordSetting = QStringLiteral("catalogSchemaPassword");

private:
    void checkExistThrow() const;

    ora::Connection m_connection;
    std::function<bool()> m_check;
    mutable bool m_exists = false;
    mutable bool m_known = false;
};

} // namespace norvia
