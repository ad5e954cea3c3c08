// Shapefiles cut short (a copy or a full disk): the table reads what GDAL
// reads, a geometry cut off shows as none with an error logged, a set GDAL
// cannot open fails with GDAL's reason, nothing crashes; and a later save
// loses no row: it keeps every row GDAL reads, or it is refused with the
// files as they were.

#include "../support/OgrSaveSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/Logger.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/testing/QtPrinters.h>

#include <gtest/gtest.h>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// Four closed squares with sides 1 to 4. Each has five points, so all geometry records are equally
// long and a short cut from the end reaches only the last.
const QByteArray squares = "wkt,name,num\n"
                           "\"POLYGON ((0 0,0 1,1 1,1 0,0 0))\",one,1\n"
                           "\"POLYGON ((0 0,0 2,2 2,2 0,0 0))\",two,2\n"
                           "\"POLYGON ((0 0,0 3,3 3,3 0,0 0))\",three,3\n"
                           "\"POLYGON ((0 0,0 4,4 4,4 0,0 0))\",four,4\n";

// What a save after the damage has to do: keep every row GDAL reads and add the new one, or throw
// and leave the files untouched.
enum class Save { KeepsGdalsRows, Refused };

// One way of cutting a file, with what opening, reading and saving have to do afterwards.
struct Damage
{
    const char *what;
    const char *file;
    qint64 size;       // < 0: so many bytes cut off the end
    bool opens;        // else the opening fails naming GDAL's reason
    Save save;
    const char *error; // a fragment of the logged read error or of the opening's failure
};

// A polygon record here takes 136 bytes (8 of header, 48 before the points, 80 for five points),
// so 30 bytes fewer harm only the last. The index has 8 bytes per record, so losing 8 removes one
// whole entry. Ten bytes of the DBF are less than its 32-byte header. A null error means that no
// logged message is looked for.
const Damage damages[] = {
    {"the last geometry cut off", "a.shp", -30, true, Save::KeepsGdalsRows, "reading object"},
    {"the last record cut off", "a.dbf", -20, true, Save::Refused, "failed on DBF"},
    {"the attribute header cut", "a.dbf", 10, true, Save::KeepsGdalsRows, nullptr},
    {"the index cut short", "a.shx", -8, false, Save::Refused, "shx"},
};

QMap<QString, QByteArray> filesOf(const QDir &dir)
{
    QMap<QString, QByteArray> bytes;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile read(file.absoluteFilePath());
        // A file that cannot be read fails the test instead of silently dropping out of the
        // comparison.
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        bytes.insert(file.fileName(), read.readAll());
    }
    return bytes;
}

// Name and geometry presence of each row, in file order.
QStringList gdalRowTexts(const QString &path)
{
    QStringList texts;
    // Gives "one +" for a row with a geometry and "four -" for a row without; a missing name field
    // leaves the name empty.
    for (const nt::GdalRow &row : nt::openPeer(path)->rows())
        texts << row.fields.value(QStringLiteral("name")) + (row.hasGeometry() ? QStringLiteral(" +") : QStringLiteral(" -"));
    return texts;
}

bool holdsGeometry(const QVariant &value)
{
    // convert() changes the variant in place, so it works on a copy. A value that does not
    // convert, or converts to something other than a geometry, counts as none.
    QVariant converted = value;
    return converted.convert(dp::serializableMetaType())
        && dynamic_cast<const geometry::Geometry *>(converted.value<serialization::SerializablePtr>().get());
}

// Builds the same texts as gdalRowTexts() from the table under test, so that the two lists compare
// directly. Attribute 0 is taken as the geometry, and a schema without "name" gives empty names,
// as on GDAL's side.
QStringList tableRowTexts(const OgrTable &table)
{
    QStringList texts;
    const int name = table.tableSchema().tryIndexOf(QStringLiteral("name"), Qt::CaseSensitive);
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(table.tableSchema().names()));
    while (cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        texts << (name >= 0 ? feature->getAttribute(name).toString() : QString())
                + (holdsGeometry(feature->getAttribute(0)) ? QStringLiteral(" +") : QStringLiteral(" -"));
    }
    return texts;
}

class DamagedShapefileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
    }

    std::unique_ptr<OgrDataProvider> m_provider;
};

// Each damage gets a new directory and goes through opening, reading beside GDAL, and saving one
// added row. A damage that prevents opening ends at the exception.
TEST_F(DamagedShapefileTest, ReadsAsGdalAndASaveLosesNoRow)
{
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        const QDir dir(nt::newScratchDir());
        const QString path = nt::makeFromCsv(dir.filePath(QStringLiteral("a.shp")), QStringLiteral("ESRI Shapefile"),
                                             squares, "WKT,String(10),Integer", {"-lco", "ENCODING=UTF-8"});
        QFile damaged(dir.filePath(QString::fromLatin1(d.file)));
        // A negative size is taken off the end; any other is the new length, so 10 leaves the
        // first ten bytes.
        ASSERT_TRUE(damaged.resize(d.size < 0 ? damaged.size() + d.size : d.size));

        auto definition = std::make_shared<OgrFileDefinition>(path);
        definition->setAccessMode(dp::Access_ReadWrite);
        definition->setCodecByName("UTF-8");
        // Starts before the opening, so errors logged while opening and while reading are both
        // captured.
        log::LogCapture capture;
        std::shared_ptr<OgrDataSource> source;
        try {
            source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        } catch (const std::exception &e) {
            EXPECT_FALSE(d.opens) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(d.error))) << e.what();
            continue;
        }
        // Reached only when opening succeeded, so a damage that should have prevented it fails
        // here.
        ASSERT_TRUE(d.opens);
        const auto table =
            std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
        ASSERT_TRUE(table);
        // GDAL's rows are taken before the save and serve twice: as the measure for reading now,
        // and as the rows that have to survive later.
        const QStringList gdal = gdalRowTexts(path);
        EXPECT_EQ(tableRowTexts(*table), gdal);
        if (d.error) {
            EXPECT_TRUE(capture.contains(log::Level::Error, QString::fromLatin1(d.error)))
                << capture.messages(log::Level::Error).join('\n').toStdString();
        }

        // Taken after the reading, so that a difference found later comes from the save alone.
        const auto before = filesOf(dir);
        const auto transactional =
            std::make_shared<dp::TransactionalTable>(std::static_pointer_cast<dp::EditableTable>(table));
        auto added = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
        // Only the geometry is set, so the new row has no name and shows as " +" in the expected
        // texts.
        added->setAttribute(table->tableSchema().attribute(0).name(), nt::geometryValue(*table, "POLYGON ((5 5,5 6,6 6,6 5,5 5))"));
        transactional->insertFeature(added);
        if (d.save == Save::Refused) {
            EXPECT_THROW(transactional->saveChanges(), std::exception);
            // A refused save has to keep the pending edit as well, so that it is not lost along
            // with the attempt.
            EXPECT_TRUE(transactional->hasChanges());
            EXPECT_EQ(filesOf(dir), before);
            continue;
        }
        EXPECT_NO_THROW(transactional->saveChanges());
        // All the rows GDAL read before, in their order, with the new one at the end. GDAL and the
        // table that is still open both have to show this.
        QStringList expected = gdal;
        expected << QStringLiteral(" +");
        EXPECT_EQ(gdalRowTexts(path), expected);
        EXPECT_EQ(tableRowTexts(*table), expected);
    }
}

} // namespace
