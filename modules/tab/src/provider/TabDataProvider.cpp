/*
 * Offers the "tab" suffix as a file category and opens such a file as a TabDataSource; without a
 * definition it returns null.
 */
#include <norvia/tab/provider/TabDataProvider.h>

#include <norvia/tab/provider/TabDataSource.h>

namespace norvia {

TabDataProvider::TabDataProvider(QObject *parent) : dp::FileDataProviderWithExportSupport(parent) {}

dp::FileCategoriesList TabDataProvider::fileTypeCategories() const
{
    // The cast is needed because this method is const while the category is given a non-const
    // provider.
    return {dp::FileCategory({QStringLiteral("tab")}, QStringLiteral("Torvel Tab"),
                             std::make_shared<dp::FileDefinition>(QString()),
                             const_cast<TabDataProvider *>(this))};
}

dp::DataSourcePtr TabDataProvider::openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition)
{
    if (!definition)
        return nullptr;
    return std::make_shared<TabDataSource>(definition, this);
}

} // namespace norvia
