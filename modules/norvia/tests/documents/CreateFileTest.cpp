// The new-file command makes the table the creation dialog describes, opens
// it wrapped for editing and remembers its file; giving up leaves no file.

#include "DocumentTestSupport.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabSchemaDriver.h>

#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/Menus.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/utils/AnyHandler.h>

#include <QAction>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Stands for the structure dialog: gives a new TAB table one text field.
class OneFieldSchema : public gui::DataObjectSpecDialogExtension
{
public:
    void registerHandlers(utils::AnyHandlerDispatcher &dispatcher) const override
    {
        dispatcher.addHandler(utils::AnyHandler::of<TabSchemaSpec>([](TabSchemaSpec &spec, const std::any &) {
            spec.setSchema(dp::TableSchema(
                {dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(QStringLiteral("имя"), dp::TabFieldType::Char, 40, 0))}));
            return true;
        }));
    }
};

} // namespace

TEST_F(DocumentWindowTest, ANewFileIsCreatedOpenedForEditingAndRemembered)
{
    // Ahead of the TAB plug-in's structure dialog, which would ask the user.
    gui->prependExtension(new OneFieldSchema);
    const QString target = dataFile(QStringLiteral("новая"));
    dialogs.answer = [target](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::SaveFile)
            reply.paths = QStringList{target};
        return reply;
    };
    impl()->createFile();
    const QString file = target + QStringLiteral(".tab");
    ASSERT_TRUE(QFileInfo::exists(file));
    const auto refs = impl()->dataCatalog()->allDataObjectRefs();
    ASSERT_EQ(refs.size(), 1);
    auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(refs.first()->dataObject());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->accessMode(), dp::Access_ReadWrite);
    EXPECT_EQ(table->tableSchema().names(), QStringList{QStringLiteral("имя")});
    // No geometry: a table window.
    EXPECT_EQ(viewsOf<gui::TableWindow>(*windows()).size(), 1);
    auto *recent = qobject_cast<gui::RecentFilesMenu *>(
        gui->actionManager()->actionByName(QStringLiteral("RecentFilesMenu"))->menu());
    EXPECT_EQ(recent->files().value(0), file);
    EXPECT_EQ(gdalFacts(file).features, 0);
}

TEST_F(DocumentWindowTest, GivingUpTheNewFileLeavesNothing)
{
    const QStringList before = QDir(data.path()).entryList(QDir::Files);
    impl()->createFile();
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), before);
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}
