#pragma once
// Opens SQLite, SpatiaLite and GeoPackage files as data sources, by path or
// by JSON definition. Every open makes a source with its own connection.

#include <norvia/dp/DataProvider.h>

namespace norvia {

class SqliteDataProvider : public dp::FileDataProvider
{
    Q_OBJECT
public:
    explicit SqliteDataProvider(QObject *parent = nullptr);

    QString id() const override { return QStringLiteral("SqliteDataProvider"); }
    QString displayDescription() const override;
    dp::FileCategoriesList fileTypeCategories() const override;

protected:
    // Any suffix: the definition's source path is opened as it is.
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &definition) override;
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override;
};

} // namespace norvia
