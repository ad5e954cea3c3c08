#pragma once
// The map catalogue of a SQLite database, read-only: it answers whether
// mapinfo_mapcatalog exists (cached until clearExistStatus), reads a table's
// row with bound owner and table name, and can create the table. Changing or
// deleting rows is refused.

#include <norvia/dp/DatabaseTorvelMapcatalog.h>

#include <functional>

namespace norvia {

class AmbrelDatabaseAccess;

class SqliteTorvelMapcatalog : public dp::DatabaseTorvelMapcatalog
{
public:
    explicit SqliteTorvelMapcatalog(std::shared_ptr<AmbrelDatabaseAccess> database);

    void setUpFromMetadata() const override;
    void setXYColumnNames(const QString &owner, const QString &table, const QPair<QString, QString> &columns) const override;
    void setRect(const QString &owner, const QString &table, const QRectF &rect) const override;
    bool checkExist() const override;
    void clearExistStatus() const override { m_exists.reset(); }
    QString sqlCreateString() const override;
    QString sqlDropString() const override;
    QString sqlExistsString() const override;
    QString sqlSelectString() const override;
    QString existsQueryString() const override;
    bool execSimple(const QString &sql) const override;
    QVariant getSimpleValue(const QString &sql) const override;
    QVariant getSimpleValueCatalog(const QString &owner, const QString &table, const QString &column) const override;
    void updateStringValue(const QString &owner, const QString &table, const QString &column,
                           const QString &value) const override;
    int baseObjectType() const override { return 22; }
    void setNames(const QString &owner, const QString &table, const QString &newOwner,
                  const QString &newTable) const override;
    void deleteTable(const QString &owner, const QString &table) const override;
    bool tableExists(const QString &owner, const QString &table) const override;

private:
    std::shared_ptr<AmbrelDatabaseAccess> m_database;
    std::function<bool()> m_existenceCheck;
    mutable std::optional<bool> m_exists;
};

} // namespace norvia
