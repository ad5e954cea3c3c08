/*
 * Stores a tab file definition as its base part, nested under its own version number, followed by
 * the tab version; load mirrors the order of save.
 */
#include <norvia/tab/provider/TabFileDefinition.h>

#include <norvia/serialization/Archive.h>
#include <norvia/serialization/Values.h>

namespace norvia {

namespace {

const serialization::ItemKey TabVersionKey("tabVersion", 0);

} // namespace

void TabFileDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    archive.openBase(QStringLiteral("FileDefinition"));
    archive.saveVersion(0);
    dp::FileDefinition::save(archive, 0);
    archive.closeBase();
    serialization::saveItem(archive, TabVersionKey, qint64(m_tabVersion));
}

void TabFileDefinition::load(serialization::InputArchive &archive, quint16)
{
    archive.openBase(QStringLiteral("FileDefinition"));
    dp::FileDefinition::load(archive, archive.loadVersion());
    archive.closeBase();
    // Starts from the current value, so an archive without the item leaves m_tabVersion unchanged.
    qint64 version = m_tabVersion;
    if (serialization::loadItem(archive, TabVersionKey, version))
        m_tabVersion = int(version);
}

} // namespace norvia
