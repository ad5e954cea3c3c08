/*
 * Describes the SQLite file types to the framework and turns a definition into a data source; a
 * JSON definition is first reduced to its source, so both ways of opening end in openFile_impl.
 */
#include "SqliteDataProvider.h"

#include "SqliteDataSource.h"

#include <norvia/dp/Json.h>

#include <stdexcept>

namespace norvia {

// GEOS needs no start here: the framework makes a context per thread on first use.
SqliteDataProvider::SqliteDataProvider(QObject *parent) : dp::FileDataProvider(parent) {}

QString SqliteDataProvider::displayDescription() const { return tr("Векторный провайдер sqlite"); }

dp::FileCategoriesList SqliteDataProvider::fileTypeCategories() const
{
    const QStringList suffixes{QStringLiteral("sqlite"), QStringLiteral("gpkg"), QStringLiteral("db"),
                               QStringLiteral("db3")};
    // The category takes a non-const provider while this method is const, hence the cast.
    return {dp::FileCategory(suffixes, tr("Файлы SQLite"), std::make_shared<dp::FileDefinition>(),
                             const_cast<SqliteDataProvider *>(this))};
}

dp::DataSourcePtr SqliteDataProvider::openJson_impl(const dp::JsonDefinition &definition)
{
    return openFile_impl(std::make_shared<dp::FileDefinition>(dp::JsonController::source(definition)));
}

dp::DataSourcePtr SqliteDataProvider::openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition)
{
    // A null definition throws here, before a source is made.
    if (!definition)
        throw std::invalid_argument("SQLite provider: no file definition");
    return std::make_shared<SqliteDataSource>(definition, this);
}

} // namespace norvia
