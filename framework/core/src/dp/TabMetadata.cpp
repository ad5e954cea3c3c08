/*
 * Keeps the metadata items of a TAB header as an ordered list of key and value pairs, and gives
 * the fixed key texts for the known items. Lookup, change and removal all go through indexOf, so
 * they agree on what counts as the same key. New items go to the end, which keeps the order in
 * which they were read.
 */
#include <norvia/dp/TabMetadata.h>

namespace norvia::dp {

QString tabMetaName(TabMetaKey key)
{
    switch (key) {
    case TabMetaKey::CoordSysText: return QStringLiteral("\\Norvia\\CoordSys\\Text");
    case TabMetaKey::CoordSysType: return QStringLiteral("\\Norvia\\CoordSys\\Type");
    case TabMetaKey::CoordSysDescription: return QStringLiteral("\\Norvia\\CoordSys\\Description");
    case TabMetaKey::DataLink: return QStringLiteral("\\DATALINK");
    case TabMetaKey::Toolkit: return QStringLiteral("\\DATALINK\\Toolkit");
    case TabMetaKey::Query: return QStringLiteral("\\DATALINK\\Query");
    case TabMetaKey::DataLinkVersion: return QStringLiteral("\\DATALINK\\Version");
    case TabMetaKey::ConnectionString: return QStringLiteral("\\DATALINK\\ConnectionString");
    case TabMetaKey::IsReadOnly: return QStringLiteral("\\IsReadOnly");
    case TabMetaKey::GpkgDatabase: return QStringLiteral("\\Norvia\\GPKG\\Database");
    case TabMetaKey::GpkgTable: return QStringLiteral("\\Norvia\\GPKG\\Table");
    case TabMetaKey::Fme: return QStringLiteral("\\FME");
    case TabMetaKey::FmeFormat: return QStringLiteral("\\FME\\Format");
    case TabMetaKey::FmeTable: return QStringLiteral("\\FME\\Table");
    case TabMetaKey::FmeDataset: return QStringLiteral("\\FME\\Dataset");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers that warn
    // about unhandled enum values point out a key added without a text.
    return QString();
}

// Scans from the front, ignoring case. An empty key is never found, matching setValue, which
// refuses to store one.
int TabMetadata::indexOf(const QString &key) const
{
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TabMetadata::contains(const QString &key) const
{
    return indexOf(key) >= 0;
}

// A missing key gives a null string and a present but empty item a non-null one, so isNull tells
// them apart.
QString TabMetadata::value(const QString &key) const
{
    const int index = indexOf(key);
    return index < 0 ? QString() : m_items[index].second;
}

// Replacing a value keeps the item's position and the spelling of its key as first stored.
void TabMetadata::setValue(const QString &key, const QString &value)
{
    if (key.isEmpty())
        return;
    // A present item never reads as missing, even when its value is empty.
    const QString stored = value.isNull() ? QStringLiteral("") : value;
    const int index = indexOf(key);
    if (index < 0)
        m_items.append({key, stored});
    else
        m_items[index].second = stored;
}

void TabMetadata::remove(const QString &key)
{
    const int index = indexOf(key);
    if (index >= 0)
        m_items.remove(index);
}

} // namespace norvia::dp
