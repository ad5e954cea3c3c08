#pragma once
// A small database provider for the tests (no database server runs here):
// it knows two connections, "alpha" and "beta", each a source of two
// editable tables, "roads" and "rivers", held in memory.

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>

namespace norvia::testing {

class TestDatabaseProvider : public dp::DatabaseProvider
{
    Q_OBJECT
public:
    QString id() const override { return QStringLiteral("TestDatabaseProvider"); }
    QString displayDescription() const override { return QStringLiteral("Test database"); }
    QList<std::shared_ptr<dp::DatabaseDefinition>> knownConnections() const override;

    // Sources opened so far.
    int openedSources = 0;

protected:
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
};

using TestDatabaseProviderExtension = dp::DataProviderExtensionImpl<TestDatabaseProvider>;

} // namespace norvia::testing
