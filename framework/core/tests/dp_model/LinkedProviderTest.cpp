// A database source without the provider of its linked tables' TAB files
// refuses to open a linked table, saying why, instead of opening nothing.

#include <norvia/dp/LinkedObject.h>
#include <norvia/utils/Exceptions.h>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

class Unlinked : public dp::DatabaseSource
{
public:
    Unlinked() : dp::DatabaseSource(nullptr, nullptr) {}
    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return nullptr; }
    std::shared_ptr<dp::SqlMaker> sqlMaker() const override { return nullptr; }

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &) override
    {
        checkLinkedProvider();
        return nullptr;
    }
};

TEST(LinkedProvider, ASourceWithoutOneRefusesLinkedTablesNamingTheMissingProvider)
{
    const auto source = std::make_shared<Unlinked>();
    try {
        source->openDataObject(std::make_shared<dp::SqlTabObjectDefinition>(
            QStringLiteral("select * from ROADS"), QStringLiteral("ROADS"), QFileInfo(QStringLiteral("roads.tab")), true));
        ADD_FAILURE() << "opened without a TAB provider";
    } catch (const err::UnsupportedOperation &e) {
        EXPECT_NE(QString::fromStdString(e.what()).indexOf(QStringLiteral("не загружен поставщик TAB-файлов")), -1) << e.what();
    }
}

} // namespace
