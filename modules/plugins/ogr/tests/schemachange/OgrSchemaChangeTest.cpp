/*
 * Changes the schema of real shapefiles and GeoPackages through OgrTable, then reads the files
 * back with plain GDAL calls to see what is on disk. A test makes a scratch file from CSV text,
 * opens it through the fixture, edits a copy of the attribute list and asks the table to apply it.
 * Afterwards it compares field names and types, values, layer count and leftover directories.
 * Covered are changes that succeed, a conversion that fails and a rebuild cancelled half way. The
 * fixture keeps the data source of the table opened last, and tests release it before GDAL takes
 * its final look.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/utils/Exceptions.h>

#include <gtest/gtest.h>

#include <functional>


using namespace norvia;
namespace nt = norvia::testing;

namespace {

// The macro has to expand to a string literal, since it is joined with the literal after it at
// compile time.
const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// Values differ between rows and columns, so a swapped column or row shows up. The codes are
// digits kept as text and can become integers; the names are words and cannot.
const QByteArray csv = "wkt,name,code,num,val\n"
                       "\"POINT (1 1)\",один,11,1,1.5\n"
                       "\"POINT (2 2)\",два,12,2,2.5\n"
                       "\"POINT (3 3)\",три,13,3,3.5\n";
// One type per CSV column, in the same order. Without it "code" would not be sure to arrive as a
// string, nor "name" with a width of 20.
const QByteArray csvt = "WKT,String(20),String(10),Integer,Real(12.3)";

using Edit = std::function<void(dp::AttributeList &)>;

// Gives -1 when the name is absent. The callers use the result as an index straight away, so they
// must ask for a name that is in the list.
int indexOf(const dp::AttributeList &attributes, const char *name)
{
    for (int i = 0; i < attributes.size(); ++i)
        if (attributes[i]->name() == QLatin1String(name))
            return i;
    return -1;
}

// Changes made through the reference reach the element in the list. An attribute of another kind,
// such as a geometry, makes the cast throw std::bad_cast.
dp::SimpleAttributeDefinition &simple(dp::AttributeList &attributes, const char *name)
{
    return dynamic_cast<dp::SimpleAttributeDefinition &>(*attributes[indexOf(attributes, name)]);
}

struct Case
{
    const char *what;
    Edit edit;
    QStringList fields;  // GDAL's fields afterwards, "name:type"
    QStringList rows;    // GDAL's values afterwards, "a|b|c" in field order
};

// Gives texts such as "num:Integer". OGR keeps geometry apart from the attribute fields, so no
// entry for the shape appears here or in the expectations.
QStringList gdalFields(OGRLayerH layer)
{
    QStringList fields;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
        fields << QString::fromUtf8(OGR_Fld_GetNameRef(field)) + QLatin1Char(':') +
                      QString::fromLatin1(OGR_GetFieldTypeName(OGR_Fld_GetType(field)));
    }
    return fields;
}

// An unset field comes out as empty text, so a row with a new, unfilled first column reads
// "|11|1".
QStringList gdalRows(OGRLayerH layer)
{
    QStringList rows;
    for (const handles::OgrFeature &feature : nt::readFeatures(layer)) {
        QStringList values;
        for (int i = 0; i < OGR_F_GetFieldCount(feature.get()); ++i) {
            // Reals as numbers: drivers print them with their own precision.
            const QString text = QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), i));
            bool real = false;
            const double number = text.toDouble(&real);
            // Text with a decimal point that parses as a number is printed anew, so "1.500"
            // becomes "1.5". Text without a point, such as "11", is kept as it is, and integers
            // and digit strings are compared exactly.
            values << (real && text.contains(QLatin1Char('.')) ? QString::number(number) : text);
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

class OgrSchemaChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
    }

    // Replaces the source held by the fixture, so one table is meant to be in use at a time. A
    // failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value; the callers therefore assert on the result themselves.
    std::shared_ptr<OgrTable> openTable(const QString &path)
    {
        auto definition = std::make_shared<OgrFileDefinition>(path);
        // Changing the schema writes to the file, so the access mode is set to read and write.
        definition->setAccessMode(dp::Access_ReadWrite);
        definition->setCodecByName("UTF-8");
        m_source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        auto table = std::dynamic_pointer_cast<OgrTable>(m_source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
        EXPECT_TRUE(table) << path.toStdString();
        return table;
    }

    // Declared before the source, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the fixture lets go of the source first.
    std::unique_ptr<OgrDataProvider> m_provider;
    std::shared_ptr<OgrDataSource> m_source;
};

// The edits start from the fields name, code, num and val of a fresh file, so cases do not build
// on each other. Narrowing "name" to 12 loses nothing, as the longest value, "один", takes 8 bytes
// in UTF-8.
const Case cases[] = {
    {"rename",
     [](dp::AttributeList &a) { simple(a, "name").setName(QStringLiteral("title")); },
     {"title:String", "code:String", "num:Integer", "val:Real"},
     {"один|11|1|1.5", "два|12|2|2.5", "три|13|3|3.5"}},
    {"widen a string",
     [](dp::AttributeList &a) { simple(a, "name").setLength(40); },
     {"name:String", "code:String", "num:Integer", "val:Real"},
     {"один|11|1|1.5", "два|12|2|2.5", "три|13|3|3.5"}},
    {"integer to 64 bits",
     // A shapefile tells 64-bit integers by their width.
     [](dp::AttributeList &a) {
         simple(a, "num").setType(QMetaType::LongLong);
         // GDAL reads a whole-number DBF column of 10 to 18 digits as Integer64 and a narrower one
         // as Integer, so the type alone would not be enough.
         simple(a, "num").setLength(18);
     },
     {"name:String", "code:String", "num:Integer64", "val:Real"},
     {"один|11|1|1.5", "два|12|2|2.5", "три|13|3|3.5"}},
    {"narrow a string",
     [](dp::AttributeList &a) { simple(a, "name").setLength(12); },
     {"name:String", "code:String", "num:Integer", "val:Real"},
     {"один|11|1|1.5", "два|12|2|2.5", "три|13|3|3.5"}},
    {"string to integer",
     [](dp::AttributeList &a) {
         simple(a, "code").setType(QMetaType::Int);
         // Eight digits keep the DBF column within the range that GDAL reports as Integer.
         simple(a, "code").setLength(8);
     },
     {"name:String", "code:Integer", "num:Integer", "val:Real"},
     {"один|11|1|1.5", "два|12|2|2.5", "три|13|3|3.5"}},
    {"two deletions and an addition",
     [](dp::AttributeList &a) {
         // Positions shift with each step, so the index is looked up anew every time: name, code,
         // num, val becomes name, code, num, then code, num, then extra, code, num.
         a.removeAt(indexOf(a, "val"));
         a.removeAt(indexOf(a, "name"));
         a.insert(indexOf(a, "code"), dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("extra"), QMetaType::Int, 8)));
     },
     {"extra:Integer", "code:String", "num:Integer"},
     {"|11|1", "|12|2", "|13|3"}},
    {"last to the front",
     [](dp::AttributeList &a) { a.move(indexOf(a, "val"), indexOf(a, "name")); },
     {"val:Real", "name:String", "code:String", "num:Integer"},
     {"1.5|один|11|1", "2.5|два|12|2", "3.5|три|13|3"}},
};

// After each change GDAL's fields are the new schema, every value the old
// one converted, and the table reads the new schema.
TEST_F(OgrSchemaChangeTest, FieldsFollowTheNewSchema)
{
    for (const char *format : {"ESRI Shapefile", "GPKG"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format) + ": " + c.what);
            const bool shapefile = QByteArray(format) == "ESRI Shapefile";
            // A new directory for each case lets the later check for leftovers look at the whole
            // directory. The encoding option is passed for the shapefile, whose DBF text needs its
            // code page stated.
            const QString path = nt::makeFromCsv(QDir(nt::newScratchDir()).filePath(shapefile ? "a.shp" : "a.gpkg"),
                                                 QString::fromLatin1(format), csv, csvt,
                                                 shapefile ? QStringList{"-lco", "ENCODING=UTF-8"} : QStringList());
            QString layerName;
            {
                // The peer lives in its own block so that it is gone before the table opens the
                // file for writing.
                const auto peer = nt::openPeer(path);
                layerName = QString::fromUtf8(OGR_L_GetName(peer->layer()));
            }
            const auto table = openTable(path);
            ASSERT_TRUE(table);
            dp::AttributeList attributes = table->tableSchema().attributes();
            c.edit(attributes);
            const dp::TableSchema requested(attributes);
            QStringList messages;
            EXPECT_TRUE(table->changeTableSchema(requested, messages)) << messages.join('\n').toStdString();
            // Success has to be silent as well: a true result with messages would fail here.
            EXPECT_EQ(messages, QStringList());

            QStringList names;
            // The schema may also hold attributes that are not simple fields, such as the
            // geometry; they are passed over because the expected list has none.
            for (const auto &attribute : table->tableSchema().attributes())
                if (dynamic_cast<const OgrSimpleAttributeDefinition *>(attribute.constData()))
                    names << attribute->name();
            QStringList expectedNames;
            for (const QString &field : c.fields)
                expectedNames << field.section(QLatin1Char(':'), 0, 0);
            // The same table object must show the new schema without being opened again.
            EXPECT_EQ(names, expectedNames);
            EXPECT_EQ(table->count(dp::QuerySelectAll(QStringList())), 3u);

            m_source.reset();
            const auto peer = nt::openPeer(path);
            EXPECT_EQ(gdalFields(peer->layer()), c.fields);
            EXPECT_EQ(gdalRows(peer->layer()), c.rows);
            // A second layer here would be a working copy left behind by the rebuild. The name
            // check after it makes sure the remaining layer still answers to its old name.
            EXPECT_EQ(GDALDatasetGetLayerCount(peer->dataset()), 1);
            EXPECT_EQ(QString::fromUtf8(OGR_L_GetName(peer->layer())), layerName);
            // Hidden entries are listed too, so a working directory starting with a dot would be
            // found.
            EXPECT_EQ(QFileInfo(path).absoluteDir().entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            if (shapefile) {
                // The ".cpg" file tells readers the encoding of the DBF text; without it the
                // Cyrillic values could be read in the wrong code page.
                EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).absoluteDir().filePath(QStringLiteral("a.cpg"))));
            }
        }
    }
}

// A rebuild that cannot convert a value stops with the old layer intact and says why.
TEST_F(OgrSchemaChangeTest, FailedRebuildLeavesTheLayerAsItWas)
{
    for (const char *format : {"ESRI Shapefile", "GPKG"}) {
        SCOPED_TRACE(format);
        const bool shapefile = QByteArray(format) == "ESRI Shapefile";
        const QString path = nt::makeFromCsv(QDir(nt::newScratchDir()).filePath(shapefile ? "a.shp" : "a.gpkg"),
                                             QString::fromLatin1(format), csv, csvt,
                                             shapefile ? QStringList{"-lco", "ENCODING=UTF-8"} : QStringList());
        // Taken from the file itself rather than from constants, so the later comparison is
        // between two readings made in the same way.
        QStringList fieldsBefore, rowsBefore;
        {
            const auto peer = nt::openPeer(path);
            fieldsBefore = gdalFields(peer->layer());
            rowsBefore = gdalRows(peer->layer());
        }
        const auto table = openTable(path);
        ASSERT_TRUE(table);
        dp::AttributeList attributes = table->tableSchema().attributes();
        simple(attributes, "name").setType(QMetaType::Int); // "один" is no number
        QStringList messages;
        EXPECT_FALSE(table->changeTableSchema(dp::TableSchema(attributes), messages));
        ASSERT_EQ(messages.size(), 1);
        // The message has to quote the value that could not be converted, so the user can find it.
        EXPECT_TRUE(messages.front().contains(QStringLiteral("один"))) << messages.front().toStdString();
        // The table must stay usable after the failure, not just the file.
        EXPECT_EQ(table->count(dp::QuerySelectAll(QStringList())), 3u);
        m_source.reset();
        const auto peer = nt::openPeer(path);
        EXPECT_EQ(gdalFields(peer->layer()), fieldsBefore);
        EXPECT_EQ(gdalRows(peer->layer()), rowsBefore);
        EXPECT_EQ(GDALDatasetGetLayerCount(peer->dataset()), 1);
        EXPECT_EQ(QFileInfo(path).absoluteDir().entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

} // namespace

namespace {

// Maps file names to full contents. The map is ordered by name, so two results compare equal
// whatever order the directory was listed in. Subdirectories are not entered.
QMap<QString, QByteArray> filesOf(const QDir &dir)
{
    QMap<QString, QByteArray> bytes;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile read(file.absoluteFilePath());
        EXPECT_TRUE(read.open(QIODevice::ReadOnly)) << file.absoluteFilePath().toStdString();
        bytes.insert(file.fileName(), read.readAll());
    }
    return bytes;
}

// A rebuild counts every feature it writes against the layer's feature
// count. Cancelled half way it leaves the data as it was: the shapefile set
// byte for byte, the GeoPackage layer with its fields and rows; run again,
// it goes to its end.
TEST_F(OgrSchemaChangeTest, ARebuildCancelledHalfWayKeepsTheDataAsItWas)
{
    struct Size
    {
        const char *format;
        const char *file;
        int rows;
    };
    for (const Size &c : {Size{"ESRI Shapefile", "a.shp", 100000}, Size{"GPKG", "a.gpkg", 2000}}) {
        SCOPED_TRACE(c.format);
        QByteArray text = "wkt,name,num\n";
        // The longitude runs from -180 to 179 and starts over: row 0 gives -180, row 359 gives
        // 179, row 360 gives -180. The longest name, "r99999", has 6 characters and survives the
        // narrowing to 12.
        for (int i = 0; i < c.rows; ++i)
            text += "\"POINT (" + QByteArray::number(i % 360 - 180) + " 1)\",r" + QByteArray::number(i) + ','
                + QByteArray::number(i) + '\n';
        const QDir dir(nt::newScratchDir());
        const QString path =
            nt::makeFromCsv(dir.filePath(QString::fromLatin1(c.file)), QString::fromLatin1(c.format), text, "WKT,String(20),Integer");
        QStringList fieldsBefore;
        int widthBefore = 0;
        {
            const auto peer = nt::openPeer(path);
            fieldsBefore = gdalFields(peer->layer());
            // Field 0 is "name". Its width is the one thing the change alters, so it tells the old
            // layer from the new one where names and types cannot.
            widthBefore = OGR_Fld_GetWidth(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(peer->layer()), 0));
        }
        // Read after the peer is gone and before the table opens the files.
        const auto filesBefore = filesOf(dir);
        const auto narrowed = [](const OgrTable &table) {
            dp::AttributeList attributes = table.tableSchema().attributes();
            simple(attributes, "name").setLength(12);
            return dp::ModifiedTableSchema(attributes, {});
        };

        auto table = openTable(path);
        ASSERT_TRUE(table);
        auto progress = std::make_shared<concurrent::ProgressHandler>();
        // Without a context object the slot runs directly inside the signal, so the cancel is in
        // place before the rebuild goes on. It comes at 50000 for the shapefile and at 1000 for
        // the GeoPackage.
        QObject::connect(progress.get(), &concurrent::ProgressHandler::progressChanged, [&](double value) {
            if (value >= c.rows / 2)
                progress->cancel();
        });
        EXPECT_THROW(table->changeSchemaWithProgress(narrowed(*table), progress), err::OperationAborted);
        // Exactly half: no further feature may be counted once the cancel is requested.
        EXPECT_EQ(progress->progress(), c.rows / 2);
        EXPECT_EQ(table->count(dp::QuerySelectAll(QStringList())), quint64(c.rows));
        // Both the table and the source are released before the files are compared.
        table.reset();
        m_source.reset();
        if (QByteArray(c.format) == "ESRI Shapefile") {
            EXPECT_EQ(filesOf(dir), filesBefore);
        }
        {
            const auto peer = nt::openPeer(path);
            EXPECT_EQ(gdalFields(peer->layer()), fieldsBefore);
            EXPECT_EQ(OGR_Fld_GetWidth(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(peer->layer()), 0)), widthBefore);
            EXPECT_EQ(OGR_L_GetFeatureCount(peer->layer(), TRUE), c.rows);
            EXPECT_EQ(GDALDatasetGetLayerCount(peer->dataset()), 1);
        }
        EXPECT_EQ(dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        table = openTable(path);
        ASSERT_TRUE(table);
        // A new handler, because the old one is cancelled and has the cancelling slot connected to
        // it.
        progress = std::make_shared<concurrent::ProgressHandler>();
        EXPECT_EQ(table->changeSchemaWithProgress(narrowed(*table), progress), QStringList());
        // The range ends at the number of features, and the progress must reach that end.
        EXPECT_EQ(progress->progressRange().max, c.rows);
        EXPECT_EQ(progress->progress(), c.rows);
        table.reset();
        m_source.reset();
        const auto peer = nt::openPeer(path);
        EXPECT_EQ(OGR_Fld_GetWidth(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(peer->layer()), 0)), 12);
        EXPECT_EQ(OGR_L_GetFeatureCount(peer->layer(), TRUE), c.rows);
    }
}

} // namespace
