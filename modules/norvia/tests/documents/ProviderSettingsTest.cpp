// A file its provider cannot open without settings (a shapefile that names
// no code page) shows the provider's settings dialog before it opens: the
// choice made there is what the file is read with, and cancelling opens
// nothing.

#include "DocumentTestSupport.h"

#include <norvia/TypedSettings.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>

#include <QFile>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

class ProviderSettings : public DocumentWindowTest
{
protected:
    // A Windows-1251 shapefile without the ".cpg" that would name its code page.
    QString shapefileWithoutCodePage() const
    {
        const QString shp = dataFile(QStringLiteral("улицы.shp"));
        EXPECT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"),
                                    {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-lco"),
                                     QStringLiteral("ENCODING=CP1251"), shp, dataFile(QStringLiteral("first_table.tab")),
                                     QStringLiteral("-sql"), QStringLiteral("SELECT 'Улица Ленина' AS name FROM first_table")}),
                  0);
        QFile::remove(dataFile(QStringLiteral("улицы.cpg")));
        return shp;
    }

    int modalDialogs() const
    {
        int count = 0;
        for (const auto &request : dialogs.requests)
            count += request.kind == gui::DialogRequest::Modal ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(ProviderSettings, TheSettingsDialogDecidesTheCodePageOrCancelsTheOpening)
{
    if (!hasProvider(QStringLiteral("OgrDataProvider")))
        GTEST_SKIP() << "needs OgrDataProvider";
    const QString shp = shapefileWithoutCodePage();
    // The page starts with the code page chosen last.
    gui->settings()->setValue(QStringLiteral("plugins/ogr/gui/lastCharset"), QStringLiteral("windows-1251"));

    struct Case
    {
        const char *name;
        int button;
        int objects;
    };
    for (const Case &c : {Case{"cancelled", QDialog::Rejected, 0}, Case{"accepted", QDialog::Accepted, 1}}) {
        SCOPED_TRACE(c.name);
        dialogs.requests.clear();
        dialogs.answer = [&c](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            reply.rows = {0};
            reply.button = request.kind == gui::DialogRequest::Modal ? c.button : int(QMessageBox::Ok);
            return reply;
        };
        ASSERT_TRUE(impl()->openFile(shp, gui::NewWindow));
        settle();
        EXPECT_EQ(modalDialogs(), 1);
        ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), c.objects);
    }
    const auto table =
        std::dynamic_pointer_cast<dp::Table>(impl()->dataCatalog()->allDataObjectRefs().first()->dataObject());
    ASSERT_NE(table, nullptr);
    const dp::CursorPtr cursor = table->select(dp::QuerySelectAll(table->tableSchema().names()));
    ASSERT_TRUE(cursor && cursor->moveNext());
    EXPECT_TRUE(cursor->item()->values().contains(QVariant(QStringLiteral("Улица Ленина"))));
}
