#pragma once
// The metadata block of a TAB header: "\key" = "value" pairs in file order.

#include <QPair>
#include <QString>
#include <QVector>

namespace norvia::dp {

// Well-known metadata items. The numbers are fixed; the key texts come from tabMetaName.
enum class TabMetaKey : int {
    CoordSysText = 0,        // definition text of the table's coordinate system
    CoordSysType = 1,        // its kind ("epsg", "proj", "wkt", ...)
    CoordSysDescription = 2, // its description
    DataLink = 3,
    Toolkit = 4,             // the toolkit of a linked table ("ODBC", "FDO", ...)
    Query = 6,
    DataLinkVersion = 7,
    ConnectionString = 8,
    IsReadOnly = 38,
    GpkgDatabase = 44,
    GpkgTable = 45,
    Fme = 46,
    FmeFormat = 47,
    FmeTable = 48,
    FmeDataset = 49,
};

// The key text of an item ("\IsReadOnly"); empty for a number without a key.
QString tabMetaName(TabMetaKey key);

class TabMetadata
{
public:
    using Item = QPair<QString, QString>;

    bool isEmpty() const { return m_items.isEmpty(); }
    const QVector<Item> &items() const { return m_items; }

    // Keys compare without regard to letter case, as MapInfo does.
    bool contains(const QString &key) const;
    bool contains(TabMetaKey key) const { return contains(tabMetaName(key)); }
    // Null when the key is missing.
    QString value(const QString &key) const;
    QString value(TabMetaKey key) const { return value(tabMetaName(key)); }

    // Replaces the value of a present key in place, otherwise appends.
    void setValue(const QString &key, const QString &value);
    void setValue(TabMetaKey key, const QString &value) { setValue(tabMetaName(key), value); }
    void remove(const QString &key);

    bool operator==(const TabMetadata &other) const { return m_items == other.m_items; }

private:
    int indexOf(const QString &key) const;

    QVector<Item> m_items;
};

} // namespace norvia::dp
