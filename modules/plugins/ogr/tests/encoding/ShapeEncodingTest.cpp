/*
 * Checks the encoding ShpExportTarget finds for a shapefile and the fields it creates, with GDAL's
 * reading as the measure. Small hand-written .cpg and .dbf files first pin how the two are
 * weighed. Shapefiles made by ogr2ogr then go the whole way: the probe and the file definition
 * must name the same codec, which decodes names and values that ogrinfo has to confirm. The last
 * two tests write fields with createField(), close the data set and read the result back through
 * GDAL.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/ShpExportTarget.h>

#include <norvia/decimal/QDecNumber.h>

#include <QRegularExpression>
#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// A DBF's fixed first 32 bytes with no field descriptors after them; byte 29 is the language
// driver.
QByteArray dbfHeader(uchar languageId)
{
    QByteArray header(32, '\0');
    header[0] = 0x03;
    header[29] = char(languageId);
    return header;
}

struct ProbeCase
{
    const char *what;
    const char *cpg;       // null: no ".cpg"
    int dbfLanguageId;     // -1: no DBF; -2: a DBF too short for a header
    // The MIB number found when no default is passed; 0 when the files settle nothing. With the
    // default 2251 the cases differ just there: 0 becomes 2251.
    int expected;
    int expectedWithDefault;
};

TEST(ShapeEncodingTest, CpgThenDbfByteDecide)
{
    // A readable .cpg beats the DBF byte: LDID/201 gives 2251 although 0x26 alone gives 2086. A
    // word that names no codec falls back to that byte, but a bare LDID/ does not: it gives 0 in
    // spite of 0xC9. Without a DBF the answer is 0 even beside a UTF-8 .cpg.
    const ProbeCase cases[] = {
        {"utf-8 cpg", "UTF-8\n", 0x26, 106, 106},
        {"koi8-r cpg", "KOI8-R", 0, 2084, 2084},
        {"language driver after empty lines", "\n  \nLDID/201\n", 0x26, 2251, 2251},
        {"lower-case language driver", "ldid/38", 0, 2086, 2086},
        {"language driver without number", "LDID/", 0xC9, 0, 2251},
        {"word that names no codec", "nonsense", 0x26, 2086, 2086},
        {"bare windows code page", "1251", 0, 2251, 2251},
        {"bare utf-8 code page", "65001\r\n", 0xC9, 106, 106},
        {"bare dos code page", "866", 0, 2086, 2086},
        {"no cpg, cyrillic DBF byte", nullptr, 0xC9, 2251, 2251},
        {"no cpg, DBF byte names nothing", nullptr, 0, 0, 2251},
        {"no DBF", "UTF-8", -1, 0, 2251},
        {"short DBF", nullptr, -2, 0, 2251},
    };
    for (const auto &c : cases) {
        // A new folder for each case, since the files are always called t.*; a leftover .cpg would
        // decide the next case.
        const QDir dir(norvia::testing::newScratchDir());
        if (c.cpg)
            norvia::testing::writeBytes(dir.filePath("t.cpg"), c.cpg);
        if (c.dbfLanguageId >= 0)
            norvia::testing::writeBytes(dir.filePath("t.dbf"), dbfHeader(uchar(c.dbfLanguageId)));
        else if (c.dbfLanguageId == -2)
            norvia::testing::writeBytes(dir.filePath("t.dbf"), QByteArray(20, '\0'));
        // t.shp is never written; the probe has to manage with its path and the neighbours.
        const QFileInfo shp(dir.filePath("t.shp"));
        EXPECT_EQ(ShpExportTarget::getShapeEncoding(shp), c.expected) << c.what;
        EXPECT_EQ(ShpExportTarget::getShapeEncoding(shp, 2251), c.expectedWithDefault) << c.what;
    }
}

// The value of field in the first feature as ogrinfo prints it (ogrinfo recodes to UTF-8).
QString ogrinfoValue(const QString &path, const QString &field)
{
    const QString out = QString::fromUtf8(norvia::testing::runGdalProgram("ogrinfo", {"-al", "-q", path}));
    // Matches a line such as "name (String) = value"; MultilineOption lets ^ and $ match at line
    // ends. The field name goes in unescaped, so it must hold no pattern characters. Without a
    // match the result is empty, which the caller reports as a missing field.
    const QRegularExpression line(QStringLiteral("^\\s*%1 \\(\\w+\\) = (.*)$").arg(field),
                                  QRegularExpression::MultilineOption);
    return line.match(out).captured(1).trimmed();
}

struct DeclaredCase
{
    const char *option;   // the layer option ogr2ogr writes the shapefile with
    const char *cpg;      // a ".cpg" put in place of ogr2ogr's own; null: as written
    int languageId;       // a DBF language-driver byte put in place of ogr2ogr's; -1: as written
    // Whether a .cpg lies there once the replacements are made; with LDID/201 ogr2ogr writes none.
    bool hasCpg;
    int mib;
};

TEST(ShapeEncodingTest, ShapefilesOfOtherProgramsDecodeAsTheyDeclare)
{
    norvia::testing::rawShapefileText();
    registerOgrTypes();
    // A column name is Cyrillic as well as the values, so both depend on the codec. The wkt column
    // becomes the geometry, which leaves two fields.
    const QByteArray csv = QString::fromUtf8("name,Район,wkt\nУлица Ленина,Центр,POINT (1 2)\n").toUtf8();
    const DeclaredCase cases[] = {
        {"ENCODING=CP1251", nullptr, -1, true, 2251},
        {"ENCODING=LDID/201", nullptr, -1, false, 2251},
        // Other programs write the bare code-page number, and a language byte
        // of their own; GDAL takes the number as that Windows code page.
        {"ENCODING=CP1251", "1251", 0x26, true, 2251},
    };
    for (const auto &c : cases) {
        const QString shp = QDir(norvia::testing::newScratchDir()).filePath("streets.shp");
        norvia::testing::makeFromCsv(shp, "ESRI Shapefile", csv, {}, {"-lco", c.option});
        const QString cpg = QFileInfo(shp).path() + "/streets.cpg";
        if (c.cpg)
            norvia::testing::writeBytes(cpg, c.cpg);
        // Patches the byte in place: ReadWrite keeps the contents, where WriteOnly alone would
        // empty the file. The QFile closes at the end of the block, so the change is on disk
        // before the encoding is probed.
        if (c.languageId >= 0) {
            QFile dbf(QFileInfo(shp).path() + "/streets.dbf");
            ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
            dbf.seek(29);
            dbf.putChar(char(c.languageId));
        }
        const std::string what = std::string(c.option) + " " + (c.cpg ? c.cpg : "");
        EXPECT_EQ(QFileInfo::exists(cpg), c.hasCpg) << what;
        // In the third case the number 1251 in the .cpg has to win over byte 0x26, which would
        // lead to 2086.
        EXPECT_EQ(ShpExportTarget::getShapeEncoding(QFileInfo(shp)), c.mib) << what;
        const OgrFileDefinition definition(shp);
        ASSERT_EQ(definition.codec()->mibEnum(), c.mib) << what;

        const auto dataset = norvia::testing::openPeer(shp);
        OGRLayerH layer = dataset->layer();
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        ASSERT_EQ(OGR_FD_GetFieldCount(defn), 2) << what;
        const auto features = norvia::testing::readFeatures(layer);
        ASSERT_EQ(features.size(), 1u);
        for (int i = 0; i < 2; ++i) {
            const OgrSimpleAttributeDefinition field(OGR_FD_GetFieldDefn(defn, i), i, definition.codec());
            // Decodes with the definition's codec, while ogrinfo recodes on its own, so equal
            // texts show that both understood the bytes alike. The lookup by internalName() also
            // fails if the field name was decoded wrongly.
            const QString ours = field.readValue(features[0].get(), {false, definition.codec(), nullptr}).toString();
            const QString peer = ogrinfoValue(shp, field.internalName());
            EXPECT_FALSE(peer.isEmpty()) << what << ": ogrinfo has no field " << field.internalName().toStdString();
            EXPECT_EQ(ours, peer) << what;
        }
        EXPECT_EQ(OgrSimpleAttributeDefinition(OGR_FD_GetFieldDefn(defn, 1), 1, definition.codec()).internalName(),
                  QString::fromUtf8("Район")) << what;
    }
}

struct CreateCase
{
    const char *name;
    int type;
    int length;
    int precision;
    OGRFieldType ogrType;
    OGRFieldSubType subType;
};

TEST(ShapeEncodingTest, CreatedFieldsAreWhatGdalReads)
{
    norvia::testing::rawShapefileText();
    // The id is given out at run time, so it cannot be a constant in the table like the other
    // types.
    const int decimal = QDecNumber::registerMetaType();
    const CreateCase cases[] = {
        {"i", QMetaType::Int, 9, 0, OFTInteger, OFSTNone},
        {"b", QMetaType::Bool, 1, 0, OFTInteger, OFSTBoolean},
        {"sh", QMetaType::Short, 5, 0, OFTInteger, OFSTInt16},
        {"r", QMetaType::Double, 12, 3, OFTReal, OFSTNone},
        {"f", QMetaType::Float, 8, 2, OFTReal, OFSTFloat32},
        {"dec", decimal, 15, 4, OFTReal, OFSTNone},
        {"s", QMetaType::QString, 40, 0, OFTString, OFSTNone},
        {"d", QMetaType::QDate, 0, 0, OFTDate, OFSTNone},
        {"dt", QMetaType::QDateTime, 0, 0, OFTDateTime, OFSTNone},
    };
    // A GeoPackage has column types for booleans, 16-bit integers, 32-bit floats and date-times,
    // so these can be told apart when read back.
    const QString path = QDir(norvia::testing::newScratchDir()).filePath("fields.gpkg");
    {
        // The end of this scope closes the data set, which writes it out before openPeer() reads
        // the path.
        const handles::GdalDataset dataset = norvia::testing::createDataset("GPKG", path);
        OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "data", nullptr, wkbNone, nullptr);
        for (const auto &c : cases) {
            OgrSimpleAttributeDefinition definition;
            definition.setName(c.name);
            definition.setType(QMetaType::Type(c.type));
            definition.setLength(c.length);
            definition.setPrecision(c.precision);
            ShpExportTarget::createField(layer, definition, QTextCodec::codecForMib(106));
        }
    }
    const auto dataset = norvia::testing::openPeer(path);
    OgrSimpleAttributeDefinition refused;
    refused.setName("more");
    // The peer data set is open for reading, so the creation must throw with GDAL's own message.
    // That message is compared at once, before another GDAL call can replace it.
    try {
        ShpExportTarget::createField(dataset->layer(), refused, nullptr);
        FAIL() << "a field was created in a read-only data set";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(CPLGetLastErrorMsg()));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("read-only")) << e.what();
    }
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(dataset->layer());
    // Exactly the fields created above: the refused one has left no trace.
    ASSERT_EQ(OGR_FD_GetFieldCount(defn), int(std::size(cases)));
    for (const auto &c : cases) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, OGR_FD_GetFieldIndex(defn, c.name));
        ASSERT_TRUE(field) << c.name;
        EXPECT_EQ(OGR_Fld_GetType(field), c.ogrType) << c.name;
        EXPECT_EQ(OGR_Fld_GetSubType(field), c.subType) << c.name;
        if (c.ogrType == OFTString) {
            EXPECT_EQ(OGR_Fld_GetWidth(field), c.length) << c.name;
        }
    }
}

TEST(ShapeEncodingTest, ShapefileFieldNamesAreCutBetweenCharacters)
{
    norvia::testing::rawShapefileText();
    const QString path = QDir(norvia::testing::newScratchDir()).filePath("names.shp");
    struct Expected
    {
        QString name;
        QString stored;
        int width;
        int precision;
    };
    // A DBF field name holds 10 bytes, and a Cyrillic letter takes two in UTF-8. "abcбвгд" is 3 +
    // 8 = 11 bytes; a cut at 10 would split the last letter, so 9 are kept. "площадь" is 14 bytes,
    // and five letters fill the 10 exactly.
    const Expected fields[] = {
        {QString::fromUtf8("abcбвгд"), QString::fromUtf8("abcбвг"), 20, 0},
        {QString::fromUtf8("площадь"), QString::fromUtf8("площа"), 12, 3},
    };
    {
        const handles::GdalDataset dataset = norvia::testing::createDataset("ESRI Shapefile", path);
        OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "names", nullptr, wkbPoint, nullptr);
        OgrSimpleAttributeDefinition text;
        text.setName(fields[0].name);
        text.setLength(fields[0].width);
        ShpExportTarget::createField(layer, text, QTextCodec::codecForMib(106));
        OgrSimpleAttributeDefinition area;
        area.setName(fields[1].name);
        area.setType(QMetaType::Double);
        area.setLength(fields[1].width);
        area.setPrecision(fields[1].precision);
        ShpExportTarget::createField(layer, area, QTextCodec::codecForMib(106));
    }
    const auto dataset = norvia::testing::openPeer(path);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(dataset->layer());
    ASSERT_EQ(OGR_FD_GetFieldCount(defn), 2);
    for (int i = 0; i < 2; ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, i);
        // Compares bytes, so that half a character at the end cannot hide behind decoding.
        EXPECT_EQ(QByteArray(OGR_Fld_GetNameRef(field)), fields[i].stored.toUtf8()) << i;
        EXPECT_EQ(OGR_Fld_GetWidth(field), fields[i].width) << i;
        EXPECT_EQ(OGR_Fld_GetPrecision(field), fields[i].precision) << i;
    }
}

} // namespace
