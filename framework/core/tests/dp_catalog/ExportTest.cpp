/*
 * Tests the export of features into a destination that the provider creates first. ExportProvider
 * opens a path as a CreatingSource, which offers a table schema as long as the file does not
 * exist. The export takes up that offer with the schema of the source table, gets a MemoryTable
 * and fills it from the cursor. If the file exists there is no offer, and the export has to throw.
 */
#include "../dp_support/MemoryTable.h"

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/Exceptions.h>

#include <QFile>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::dp;
using norvia::dp::fixtures::all;
using norvia::dp::fixtures::MemoryTable;

namespace {

// A new file offers a table to create; an existing one offers nothing.
class CreatingSource : public DataSource
{
public:
    CreatingSource(DataProvider *provider, std::shared_ptr<FileDefinition> definition)
        : DataSource(provider), m_definition(std::move(definition))
    {
    }
    DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<DataObjectDefinitionPtr> contents() const override { return {}; }
    std::optional<CreationOptions> dataObjectCreationOptions() const override
    {
        if (m_definition->fileInfo().exists())
            return std::nullopt;
        // The schema is empty at this point; the export supplies the real columns, which the test
        // compares with those of the source.
        return CreationOptions{std::make_shared<TableSchemaSpec>(&TableSchemaDriver::instance(), TableSchema())};
    }

protected:
    // Nothing can be opened here, so a table can come from createDataObject_impl alone.
    DataObjectPtr openDataObject_impl(const DataObjectDefinitionPtr &) override { return nullptr; }
    DataObjectPtr createDataObject_impl(std::unique_ptr<DataObjectSpec> spec) override
    {
        // A spec of another kind gives a null table. The spec stays owned by this call, so its
        // schema is read before the call returns.
        const auto *schemaSpec = dynamic_cast<const TableSchemaSpec *>(spec.get());
        return schemaSpec ? std::make_shared<MemoryTable>(m_definition->path(), schemaSpec->schema()) : nullptr;
    }

private:
    std::shared_ptr<FileDefinition> m_definition;
};

class ExportProvider : public FileDataProviderWithExportSupport
{
public:
    QString id() const override { return "ExportProvider"; }
    FileCategoriesList fileTypeCategories() const override
    {
        return {FileCategory({"mem"}, "Memory", std::make_shared<FileDefinition>())};
    }

protected:
    DataSourcePtr openFile_impl(const std::shared_ptr<FileDefinition> &definition) override
    {
        return std::make_shared<CreatingSource>(this, definition);
    }
};

TEST(ProviderExportSupport, createsTheDestinationAndFillsIt)
{
    const QString dir = norvia::testing::newScratchDir();
    MemoryTable source(dir + "/source.tab");
    ExportProvider provider;
    JsonDefinition json;
    JsonController::setSource(json, dir + "/out.mem");
    // 1 means the suffix belongs to one of the provider's categories; out.shp below gets 0.
    EXPECT_EQ(provider.canAcceptDestination(json), 1);
    EXPECT_EQ(provider.exportSupportId(), "ExportProvider");
    JsonDefinition other;
    JsonController::setSource(other, dir + "/out.shp");
    EXPECT_EQ(provider.canAcceptDestination(other), 0);

    ProviderExportContext context;
    // The destination takes its columns from this schema, and the cursor selects the same names,
    // so values and columns match.
    context.sourceSchema = source.tableSchema();
    auto cursor = source.select(QuerySelectAll(source.tableSchema().names()));
    quint64 count = 0;
    const EditableTablePtr table = provider.exportFeatures(*cursor, context, json, count);
    ASSERT_TRUE(table);
    EXPECT_EQ(count, 3u); // the records written come back
    EXPECT_EQ(table->tableSchema().names(), source.tableSchema().names());
    const auto features = all(*table->select(QuerySelectAll({"name", "value"})));
    ASSERT_EQ(features.size(), 3);
    // Index 2 is the last of the three rows, so this also checks that the order was kept.
    EXPECT_EQ(features[2]->getAttribute("name"), "row 2");
    EXPECT_EQ(features[2]->getAttribute("value"), 20);

    // A destination that cannot be created is an error, not an empty export.
    QFile(dir + "/taken.mem").open(QIODevice::WriteOnly);
    JsonController::setSource(json, dir + "/taken.mem");
    // The first cursor has already been read by the export, so this attempt gets a fresh one.
    auto again = source.select(QuerySelectAll(source.tableSchema().names()));
    EXPECT_THROW(provider.exportFeatures(*again, context, json, count), err::UnsupportedOperation);
}

} // namespace
