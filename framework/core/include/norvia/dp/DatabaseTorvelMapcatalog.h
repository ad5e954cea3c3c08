#pragma once
// The map catalogue a database may hold: the table mapinfo_mapcatalog with
// one row per spatial table (its spatial column, extent, coordinate system
// and style). A database's side supplies the statements and primitive
// queries; TorvelMapcatalogPointer reads one table's row through them.
//
// Rows match a table when their owner is the given one, empty or NULL, and
// their table name is the given one in any case.

#include <norvia/cs/CoordSystem.h>
#include <norvia/utils/Exceptions.h>

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace norvia::dp {

// What writing a catalogue's row raises when the database has no catalogue.
NORVIA_DECLARE_ERROR(MapCatalogNotExistsException, std::logic_error)

class DatabaseTorvelMapcatalog
{
public:
    virtual ~DatabaseTorvelMapcatalog();

    virtual void setUpFromMetadata() const = 0;
    virtual void setXYColumnNames(const QString &owner, const QString &table,
                                  const QPair<QString, QString> &columns) const = 0;
    virtual void setRect(const QString &owner, const QString &table, const QRectF &rect) const = 0;
    // Whether the catalogue table exists; the answer may be cached until clearExistStatus().
    virtual bool checkExist() const = 0;
    virtual void clearExistStatus() const = 0;

    virtual QString sqlCreateString() const = 0;
    virtual QString sqlDropString() const = 0;
    virtual QString sqlExistsString() const = 0;
    // The row of a table: parameters owner, table.
    virtual QString sqlSelectString() const = 0;
    // Parameters: the four bounds (x ll, y ll, x ur, y ur), owner, table.
    virtual QString sqlSetRectString() const;
    // Parameters: x column, y column, owner, table.
    virtual QString sqlXYColumnNamesString() const;
    // Parameters: the value, owner, table; the column is quoted by the caller.
    virtual QString sqlUpdateStringValueString(const QString &quotedColumn) const;
    // Parameters: the 15 columns in catalogue order.
    virtual QString insertQueryString() const;
    // Parameters: owner, table.
    virtual QString deleteQueryString() const;
    // The count of a table's rows: parameters owner, table.
    virtual QString existsQueryString() const = 0;

    // Runs a statement; whether a row came.
    virtual bool execSimple(const QString &sql) const = 0;
    // The first value of a query; invalid without a row.
    virtual QVariant getSimpleValue(const QString &sql) const = 0;
    // One column of a table's row as text; invalid without the row or the column.
    virtual QVariant getSimpleValueCatalog(const QString &owner, const QString &table, const QString &column) const = 0;
    virtual void updateStringValue(const QString &owner, const QString &table, const QString &column,
                                   const QString &value) const = 0;
    // The framework's object-type number of the catalogue's database kind.
    virtual int baseObjectType() const = 0;
    virtual void setNames(const QString &owner, const QString &table, const QString &newOwner,
                          const QString &newTable) const = 0;
    virtual void deleteTable(const QString &owner, const QString &table) const = 0;
    virtual bool tableExists(const QString &owner, const QString &table) const = 0;
};

// A data source that keeps a map catalogue.
class DatabaseTorvelMapcatalogSupport
{
public:
    virtual ~DatabaseTorvelMapcatalogSupport();
    virtual std::shared_ptr<DatabaseTorvelMapcatalog> torvelMapcatalog() const = 0;
};

// One table's row of the catalogue, read when made. Without the row every
// answer is empty. The coordinate system is the row's CoordSys clause read by
// the default coordinate-system factory; style in the column means rendition
// type 1 with the rendition column naming the style column.
class TorvelMapcatalogPointer
{
public:
    TorvelMapcatalogPointer(std::shared_ptr<const DatabaseTorvelMapcatalog> catalogue, const QString &owner,
                            const QString &table);

    bool exists() const { return m_exists; }
    const QString &owner() const { return m_owner; }
    const QString &table() const { return m_table; }
    const QString &spatialColumn() const { return m_spatialColumn; }
    // Empty unless all four bounds are numbers.
    QRectF rect() const { return m_rect; }
    cs::CoordSystemPtr coordSystem() const { return m_coordSystem; }
    bool styleInColumnTable() const { return m_styleInColumn; }
    const QString &styleAttributeName() const { return m_styleAttribute; }
    // The table-wide style clause of the row.
    const QString &symbol() const { return m_symbol; }

private:
    std::shared_ptr<const DatabaseTorvelMapcatalog> m_catalogue;
    QString m_owner;
    QString m_table;
    bool m_exists = false;
    QString m_spatialColumn;
    QRectF m_rect;
    cs::CoordSystemPtr m_coordSystem;
    bool m_styleInColumn = false;
    QString m_styleAttribute;
    QString m_symbol;
};

} // namespace norvia::dp

Q_DECLARE_INTERFACE(norvia::dp::DatabaseTorvelMapcatalogSupport, "dp::DatabaseTorvelMapcatalogSupport")
