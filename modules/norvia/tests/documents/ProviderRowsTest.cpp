// Files of the other providers open through the same road; a row whose
// provider is not loaded names it and skips.

#include "DocumentTestSupport.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/render/TableLayer.h>

#include <QProcess>
#include <QSet>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Converts a sample table with the ogr2ogr program into other vector formats, opens the result
// through the main window and compares what arrives with facts found another way: GDAL's own
// reading of the file, or the table names given at conversion. The conversion has to come before
// the opening, and dialogs.answer has to be set before openFile, because the opening puts its
// questions through it.
class ProviderRows : public DocumentWindowTest
{
protected:
    // ogr2ogr into `target` from first_table.tab; extra arguments after the source.
    void ogr2ogr(const QString &format, const QString &target, const QStringList &extra = {}) const
    {
        QStringList arguments{QStringLiteral("-f"), format, target, dataFile(QStringLiteral("first_table.tab"))};
        arguments += extra;
        // A fatal assertion leaves the function it stands in, so the helper has to return void. A
        // program that cannot be started fails here too, since QProcess::execute then gives a
        // negative code.
        ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"), arguments), 0);
    }
};

} // namespace

TEST_F(ProviderRows, AShapefileLandsAsOneLayerWithGdalsCountAndExtent)
{
    if (!hasProvider(QStringLiteral("OgrDataProvider")))
        GTEST_SKIP() << "needs OgrDataProvider";
    const QString path = dataFile(QStringLiteral("точки.shp"));
    ogr2ogr(QStringLiteral("ESRI Shapefile"), path);
    dialogs.answer = [](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        reply.rows = {0};
        // Message boxes and ordinary dialogs are accepted with different codes, so the reply is
        // chosen by the request's kind.
        reply.button = request.kind == gui::DialogRequest::Message ? int(QMessageBox::Ok) : int(QDialog::Accepted);
        return reply;
    };
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    settle();
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 1);
    ASSERT_EQ(layerCount(maps.first()), 1);
    auto *layer = qobject_cast<render::TableLayer *>(maps.first()->map()->layers().first());
    ASSERT_NE(layer, nullptr);
    const GdalFacts gdal = gdalFacts(path);
    // The expected count comes from GDAL's reading of the same file, so the test holds no fixed
    // number that would age with the sample table.
    EXPECT_EQ(qint64(layer->table()->count(dp::QuerySelectAll())), gdal.features);
    EXPECT_NEAR(layer->boundingRect().left(), gdal.extent.left(), 1e-6);
    EXPECT_NEAR(layer->boundingRect().top(), gdal.extent.top(), 1e-6);
}

TEST_F(ProviderRows, AGeoPackageOfThreeTablesGivesThreeObjects)
{
    if (!hasProvider(QStringLiteral("SqliteDataProvider")))
        GTEST_SKIP() << "needs SqliteDataProvider";
    const QString path = dataFile(QStringLiteral("three.gpkg"));
    ogr2ogr(QStringLiteral("GPKG"), path, {QStringLiteral("-nln"), QStringLiteral("one")});
    // The first run creates the file with table "one"; -update adds to that file instead of
    // creating it anew, and -nln keeps the tables from sharing the source layer's name.
    for (const char *name : {"two", "three"})
        ogr2ogr(QStringLiteral("GPKG"), path, {QStringLiteral("-update"), QStringLiteral("-nln"), QLatin1String(name)});
    // More than one provider may take a GeoPackage: the SQLite one is chosen,
    // then every table of the file.
    dialogs.answer = [](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        // The title is tested before the kind, so the object question gets its three rows even if
        // it is a list as well.
        if (request.title == QStringLiteral("Выберите объект")) {
            reply.rows = {0, 1, 2};
        } else if (request.kind == gui::DialogRequest::List) {
            // The last row without "OGR" wins: for a list of an OGR row and an SQLite row the
            // reply is {1}.
            for (int row = 0; row < request.items.size(); ++row)
                if (!request.items[row].contains(QStringLiteral("OGR"), Qt::CaseInsensitive))
                    reply.rows = {row};
        } else {
            reply.button = QMessageBox::Ok;
        }
        return reply;
    };
    ASSERT_TRUE(impl()->openFile(path, gui::CatalogOnly));
    const auto refs = impl()->dataCatalog()->allDataObjectRefs();
    ASSERT_EQ(refs.size(), 3);
    QStringList names;
    for (const auto &ref : refs)
        names << ref->name();
    // Sorting makes the check independent of the catalog's order, and puts "three" before "two".
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two")}));
    // Tables of one file that are wrapped for editing never share an edit log.
    QSet<QString> logs;
    int wrapped = 0;
    for (const auto &ref : refs)
        if (auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(ref->dataObject())) {
            logs.insert(table->logFileName());
            ++wrapped;
        }
    // The set drops repeated names, so the sizes agree just when the logs differ: three wrapped
    // tables with one shared log would give 2 against 3. With no wrapped table both are 0.
    EXPECT_EQ(logs.size(), wrapped);
}

TEST_F(ProviderRows, SettingFourteenWritesATabFileOnOpeningAShapefile)
{
    GTEST_SKIP() << "needs the TAB wrapper writer of OgrDataProvider (O4)";
}
