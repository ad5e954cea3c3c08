/*
 * Presents TAB files to the data provider framework: fixed answers about identity and capabilities
 * stand inline, while the file categories and the opening of a file definition as a data source
 * are implemented out of line.
 */
#pragma once
// The data provider of TAB files; it keeps no state of its own.

#include <norvia/dp/DataProvider.h>

namespace norvia {

class TabDataProvider : public dp::FileDataProviderWithExportSupport
{
    Q_OBJECT
public:
    explicit TabDataProvider(QObject *parent = nullptr);

    // Kept apart from displayDescription(), so the displayed text can change without altering the
    // id.
    QString id() const override { return QStringLiteral("TabDataProvider"); }
    bool canCreateDataSource() const override { return true; }
    QString displayDescription() const override { return QStringLiteral("Torvel"); }
    bool isBuildTabOnOpen() const override { return true; }
    bool canStoreCentroids() const override { return true; }
    dp::FileCategoriesList fileTypeCategories() const override;
    bool canHaveGeometry() const override { return true; }
    bool isOriginalStyleDisabled() const override { return true; }

protected:
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override;
};

} // namespace norvia
