/*
 * Presents one .tab file as a data source with a single table, named after the file.
 */
#include <norvia/tab/provider/TabDataSource.h>

#include <norvia/tab/provider/TabTable.h>

namespace norvia {

// The definition must not be null. Existence is tested once, here, so contents() does not notice a
// file that appears or vanishes later.
TabDataSource::TabDataSource(std::shared_ptr<dp::FileDefinition> definition, dp::DataProvider *provider)
    : dp::DataSource(provider), m_definition(std::move(definition)), m_exists(QFileInfo::exists(m_definition->path()))
{
}

TabDataSource::~TabDataSource() = default;

QString TabDataSource::name() const
{
    // Only the last suffix is dropped: "a.b.tab" gives "a.b".
    return tabFile().completeBaseName();
}

QList<dp::DataObjectDefinitionPtr> TabDataSource::contents() const
{
    if (!m_exists)
        return {};
    return {std::make_shared<dp::NamedObjectDefinition>(name())};
}

dp::DataObjectPtr TabDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &)
{
    // Throws std::bad_weak_ptr for a source no shared pointer holds.
    return std::make_shared<TabTable>(std::static_pointer_cast<TabDataSource>(shared_from_this()));
}

} // namespace norvia
