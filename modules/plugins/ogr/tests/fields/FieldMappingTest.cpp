/*
 * Checks how OGR fields and framework attributes map to each other in both directions: types,
 * widths, names, feature ids and values. The input is either a file made by ogr2ogr or features in
 * a memory layer. definitionsOf() turns the fields of a layer into definitions, whose readValue
 * and writeValue then carry the values. The copy tests chain these steps: they read a GeoPackage,
 * build framework features, convert them back with ogrFeatureFromFeature, write a second
 * GeoPackage and read that one again. Text depends on the codec given to the definition and to the
 * read or write call, so the tests choose both with care.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/DataObject.h>
#include <norvia/dp/Feature.h>
#include <norvia/utils/Exceptions.h>

#include <QDateTime>
#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;
using norvia::testing::makeFromCsv;
using norvia::testing::openPeer;
using norvia::testing::readFeatures;

namespace {

// The tests name codecs by MIB number: 106 is UTF-8, 2251 is windows-1251 and 2086 is IBM866. Qt
// owns the codecs, so nothing is to be deleted.
QTextCodec *codec(int mib)
{
    return QTextCodec::codecForMib(mib);
}

// The id of the decimal type is handed out by Qt at run time, so the tables below call this
// function where the other rows use constants.
int decimalType()
{
    return QDecNumber::registerMetaType();
}

// Definitions of every field of a layer, as a table of OGR layers gets them.
std::vector<OgrSimpleAttributeDefinition> definitionsOf(OGRLayerH layer, const QTextCodec *textCodec)
{
    std::vector<OgrSimpleAttributeDefinition> definitions;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i)
        definitions.emplace_back(OGR_FD_GetFieldDefn(defn, i), i, textCodec);
    return definitions;
}

// Looks a definition up by its cleaned name(), not by the raw OGR name. The reference points into
// the given vector and is good only as long as that vector lives unchanged. A missing name throws,
// so a test stops there instead of reading a wrong field.
const OgrSimpleAttributeDefinition &named(const std::vector<OgrSimpleAttributeDefinition> &definitions,
                                          const QString &name)
{
    for (const auto &definition : definitions) {
        if (definition.name() == name)
            return definition;
    }
    throw std::logic_error("no field " + name.toStdString());
}

class FieldMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::rawShapefileText();
        registerOgrTypes();
    }
};

struct OgrToQtCase
{
    OGRFieldType type;
    OGRFieldSubType subType;
    int expected;
};

TEST_F(FieldMappingTest, OgrTypesMapToFrameworkTypes)
{
    // The subtype decides only for some types: a plain integer splits into Bool, Short and Int,
    // while Float32 still reads as Double. Lists of numbers of all three kinds share QVariantList;
    // only lists of strings have a type of their own.
    const OgrToQtCase cases[] = {
        {OFTInteger, OFSTBoolean, QMetaType::Bool},         {OFTInteger, OFSTInt16, QMetaType::Short},
        {OFTInteger, OFSTNone, QMetaType::Int},             {OFTInteger64, OFSTNone, QMetaType::LongLong},
        {OFTReal, OFSTNone, QMetaType::Double},             {OFTReal, OFSTFloat32, QMetaType::Double},
        {OFTIntegerList, OFSTNone, QMetaType::QVariantList}, {OFTRealList, OFSTNone, QMetaType::QVariantList},
        {OFTInteger64List, OFSTNone, QMetaType::QVariantList}, {OFTStringList, OFSTNone, QMetaType::QStringList},
        {OFTBinary, OFSTNone, QMetaType::QByteArray},       {OFTDate, OFSTNone, QMetaType::QDate},
        {OFTTime, OFSTNone, QMetaType::QTime},              {OFTDateTime, OFSTNone, QMetaType::QDateTime},
        {OFTString, OFSTJSON, QMetaType::QString},          {OFTWideString, OFSTNone, QMetaType::QString},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OgrSimpleAttributeDefinition::ogrToQVariantType(c.type, c.subType), c.expected)
            << OGR_GetFieldTypeName(c.type) << "/" << OGR_GetFieldSubTypeName(c.subType);
}

struct QtToOgrCase
{
    int type;
    OGRFieldType ogrType;
    OGRFieldSubType subType;
};

TEST_F(FieldMappingTest, FrameworkTypesMapToOgrTypesAndSubtypes)
{
    // Small integers go into a 32-bit field. UInt reaches 4294967295, past the signed 32-bit
    // limit, and so takes Integer64; ULongLong can pass the signed 64-bit limit and becomes text.
    // The way back is not exact: UShort is written as a plain Integer, which the table above reads
    // as Int. JSON types are text with a JSON subtype, but a QVariantList is text without one.
    const QtToOgrCase cases[] = {
        {QMetaType::Bool, OFTInteger, OFSTBoolean},       {QMetaType::Short, OFTInteger, OFSTInt16},
        {QMetaType::Int, OFTInteger, OFSTNone},           {QMetaType::Char, OFTInteger, OFSTNone},
        {QMetaType::UShort, OFTInteger, OFSTNone},        {QMetaType::UChar, OFTInteger, OFSTNone},
        {QMetaType::UInt, OFTInteger64, OFSTNone},        {QMetaType::LongLong, OFTInteger64, OFSTNone},
        {QMetaType::Long, OFTInteger64, OFSTNone},        {QMetaType::ULong, OFTInteger64, OFSTNone},
        {QMetaType::Double, OFTReal, OFSTNone},           {QMetaType::Float, OFTReal, OFSTFloat32},
        {decimalType(), OFTReal, OFSTNone},               {QMetaType::QString, OFTString, OFSTNone},
        {QMetaType::QStringList, OFTStringList, OFSTNone}, {QMetaType::QByteArray, OFTBinary, OFSTNone},
        {QMetaType::QDate, OFTDate, OFSTNone},            {QMetaType::QTime, OFTTime, OFSTNone},
        {QMetaType::QDateTime, OFTDateTime, OFSTNone},    {QMetaType::QJsonValue, OFTString, OFSTJSON},
        {QMetaType::QJsonObject, OFTString, OFSTJSON},    {QMetaType::QJsonArray, OFTString, OFSTJSON},
        {QMetaType::QJsonDocument, OFTString, OFSTJSON},  {QMetaType::ULongLong, OFTString, OFSTNone},
        {QMetaType::QVariantList, OFTString, OFSTNone},
    };
    for (const auto &c : cases) {
        OgrSimpleAttributeDefinition definition;
        // The cast is needed because the decimal id is not one of the enum's named values.
        definition.setType(QMetaType::Type(c.type));
        EXPECT_EQ(definition.ogrFieldType(), c.ogrType) << QMetaType::typeName(c.type);
        EXPECT_EQ(definition.ogrFieldSubType(), c.subType) << QMetaType::typeName(c.type);
    }
}

struct FieldCase
{
    const char *what;
    OGRFieldType type;
    OGRFieldSubType subType;
    // OGR uses 0 for a width that was not given, and the mapping treats it that way.
    int width;
    int precision;
    int expectedType;
    int expectedLength;
};

TEST_F(FieldMappingTest, WidthsDecideDecimalsAndTextLengths)
{
    // A width turns a plain integer or real into a decimal of that length, so Integer with width 9
    // becomes a decimal of length 9 and without width stays Int. Bool and Int16 keep their type
    // and only take the width as length. Text without a width gets the length 254 instead of 0.
    const FieldCase cases[] = {
        {"integer without width", OFTInteger, OFSTNone, 0, 0, QMetaType::Int, 0},
        {"integer with width", OFTInteger, OFSTNone, 9, 0, decimalType(), 9},
        {"integer64 with width", OFTInteger64, OFSTNone, 10, 0, decimalType(), 10},
        {"real with width", OFTReal, OFSTNone, 12, 3, decimalType(), 12},
        {"real without width", OFTReal, OFSTNone, 0, 0, QMetaType::Double, 0},
        {"boolean with width", OFTInteger, OFSTBoolean, 1, 0, QMetaType::Bool, 1},
        {"int16 with width", OFTInteger, OFSTInt16, 5, 0, QMetaType::Short, 5},
        {"string without width", OFTString, OFSTNone, 0, 0, QMetaType::QString, 254},
        {"string with width", OFTString, OFSTNone, 40, 0, QMetaType::QString, 40},
    };
    for (const auto &c : cases) {
        handles::OgrFieldDefn field(OGR_Fld_Create("f", c.type));
        OGR_Fld_SetSubType(field.get(), c.subType);
        OGR_Fld_SetWidth(field.get(), c.width);
        OGR_Fld_SetPrecision(field.get(), c.precision);
        // The index 3 has no matching layer here; it only has to come back unchanged from index().
        const OgrSimpleAttributeDefinition definition(field.get(), 3, codec(106));
        EXPECT_EQ(definition.type(), c.expectedType) << c.what;
        EXPECT_EQ(definition.length(), c.expectedLength) << c.what;
        EXPECT_EQ(definition.precision(), c.precision) << c.what;
        EXPECT_EQ(definition.index(), 3) << c.what;
    }
}

TEST_F(FieldMappingTest, ShapefileNumericFieldOfWidthTenIsDecimalOfLengthTen)
{
    const QString shp = QDir(norvia::testing::newScratchDir()).filePath("n.shp");
    // A DBF numeric column always has a width, so the field comes back with 10 and is taken as a
    // decimal, although the value 1234567890 would fit an int.
    makeFromCsv(shp, "ESRI Shapefile", "n,wkt\n1234567890,POINT (1 2)\n", "Integer(10),WKT\n");
    const auto dataset = norvia::testing::openPeer(shp);
    const auto definitions = definitionsOf(dataset->layer(), codec(2251));
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions[0].type(), decimalType());
    EXPECT_EQ(definitions[0].length(), 10);
}

TEST_F(FieldMappingTest, TypeChangesAdjustLength)
{
    OgrSimpleAttributeDefinition definition;
    definition.setType(QMetaType::Int);
    definition.setLength(8);
    // Going from a number to text drops the length 8 and sets the default of 30.
    definition.setType(QMetaType::QString);
    EXPECT_EQ(definition.length(), 30);
    definition.setLength(77);
    definition.setType(QMetaType::QString);
    EXPECT_EQ(definition.length(), 77) << "the same type changes nothing";
    // Going from text to a number keeps the length, unlike the step from number to text.
    definition.setType(QMetaType::Double);
    EXPECT_EQ(definition.length(), 77);
    // Setting the flag throws and leaves the definition as it was, which the next check confirms.
    EXPECT_THROW(definition.setUnique(true), err::UnsupportedOperation);
    EXPECT_FALSE(definition.isUnique());
    // An empty name is turned down by the return value and not by an exception, so callers have to
    // look at it.
    EXPECT_FALSE(definition.setName(QString()));
    EXPECT_TRUE(definition.setName("road"));
    EXPECT_EQ(definition.internalName(), "road") << "without an OGR name the name stands in";
}

struct NameCase
{
    const char *what;
    QByteArray raw;
    // The codec of the source, which is tried first; it need not be the one the raw bytes were
    // written in.
    int codecMib;
    QString expected;
};

TEST_F(FieldMappingTest, FieldNamesDecodeWithTheFirstFittingCodePage)
{
    const QString pole = QString::fromUtf8("Поле");
    // In windows-1251 the word is CF EE EB E5, which is not valid UTF-8, so the name is decoded as
    // windows-1251 even for a UTF-8 source. The IBM866 bytes 8F AE AB A5 are not valid UTF-8
    // either and take the same path; the expected text is therefore those bytes read as
    // windows-1251, not the original word.
    const NameCase cases[] = {
        {"utf-8 name, utf-8 source", pole.toUtf8(), 106, pole},
        {"windows-1251 name, utf-8 source", codec(2251)->fromUnicode(pole), 106, pole},
        {"windows-1251 name, windows-1251 source", codec(2251)->fromUnicode(pole), 2251, pole},
        {"ibm866 name, utf-8 source", codec(2086)->fromUnicode(pole), 106,
         codec(2251)->toUnicode(codec(2086)->fromUnicode(pole))},
        {"latin name", "road_1", 106, "road_1"},
    };
    for (const auto &c : cases) {
        handles::OgrFieldDefn field(OGR_Fld_Create(c.raw.constData(), OFTString));
        const OgrSimpleAttributeDefinition definition(field.get(), 0, codec(c.codecMib));
        EXPECT_EQ(definition.internalName(), c.expected) << c.what;
        // name() is the decoded name made valid as an object name, so it can differ from
        // internalName().
        EXPECT_EQ(definition.name(), dp::DataObject::makeValidObjectName(c.expected)) << c.what;
    }
}

// Every field type a GeoPackage keeps, written by ogr2ogr.
const QByteArray AllTypesCsv = "i,i64,r,s,d,t,dt,b,sh,f,wkt\n"
                               "7,9000000000,1.5,Привет,2024-05-01,10:20:30,2024-05-01T10:00:00+03:00,1,12,2.5,"
                               "POINT (1 2)\n";
// One type for each column of AllTypesCsv, in the same order. A column added to one has to be
// added to the other, and to allTypeValues() if it is to be checked.
const QByteArray AllTypesCsvt =
    "Integer,Integer64,Real,String,Date,Time,DateTime,Integer(Boolean),Integer(Int16),Real(Float32),WKT\n";

struct ValueCase
{
    const char *field;
    int type;
    // QVariant equality converts between numbers, so a Bool true equals the 1 given for "b". The
    // type is held and checked apart for that reason.
    QVariant expected;
};

// GeoPackages keep times as text and GeoJSON keeps no 16-bit integers.
std::vector<ValueCase> allTypeValues(const QString &driver)
{
    const bool gpkg = driver == "GPKG";
    const bool json = driver == "GeoJSON";
    return {
        {"i", QMetaType::Int, 7},
        {"i64", QMetaType::LongLong, qlonglong(9000000000)},
        {"r", QMetaType::Double, 1.5},
        {"s", QMetaType::QString, QString::fromUtf8("Привет")},
        {"d", QMetaType::QDate, QDate(2024, 5, 1)},
        gpkg ? ValueCase{"t", QMetaType::QString, QString("10:20:30")} : ValueCase{"t", QMetaType::QTime, QTime(10, 20, 30)},
        {"dt", QMetaType::QDateTime, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 3 * 3600)},
        {"b", QMetaType::Bool, 1},
        {"sh", json ? QMetaType::Int : QMetaType::Short, 12},
        {"f", QMetaType::Double, 2.5},
    };
}

// Compares the single feature of a layer with allTypeValues(). It serves both files written by
// GDAL and copies written through the definitions, so the two are held to the same values; where
// tells them apart in a failure.
void expectValues(OGRLayerH layer, const char *where, const QString &driver)
{
    const auto definitions = definitionsOf(layer, codec(106));
    const auto features = readFeatures(layer);
    // In a helper this ends only the helper, not the test that called it; it guards the access to
    // features[0] below.
    ASSERT_EQ(features.size(), 1u) << where;
    const OgrReadContext context{false, codec(106), nullptr};
    for (const auto &c : allTypeValues(driver)) {
        const auto &definition = named(definitions, c.field);
        EXPECT_EQ(definition.type(), c.type) << where << " " << c.field;
        const QVariant value = definition.readValue(features[0].get(), context);
        EXPECT_EQ(value, c.expected) << where << " " << c.field << ": " << value.toString().toStdString();
        // QDateTime equality compares moments, so 07:00 UTC would equal 10:00+03:00. Only the
        // offset shows that the zone was kept.
        if (c.type == QMetaType::QDateTime) {
            EXPECT_EQ(value.toDateTime().offsetFromUtc(), 3 * 3600) << where;
        }
    }
}

TEST_F(FieldMappingTest, EveryFieldTypeReadsAsWritten)
{
    const QString dir = norvia::testing::newScratchDir();
    for (const char *driver : {"GPKG", "GeoJSON"}) {
        const QString path = QDir(dir).filePath(QStringLiteral("all.") + (QString(driver) == "GPKG" ? "gpkg" : "geojson"));
        // Both drivers get the same rows; what their formats store differently is allowed for in
        // allTypeValues().
        makeFromCsv(path, driver, AllTypesCsv, AllTypesCsvt);
        const auto dataset = norvia::testing::openPeer(path);
        expectValues(dataset->layer(), driver, driver);
    }
}

// GeoJSON keeps lists besides the types a GeoPackage keeps.
const QByteArray ListsGeoJson = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"il": [1, 2], "rl": [1.5, 2.5], "sl": ["a", "б"], "i64l": [9000000000, 1]},
 "geometry": {"type": "Point", "coordinates": [1, 2]}}]})";

TEST_F(FieldMappingTest, GeoJsonListsReadAsGdalReadsThem)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString source = QDir(dir).filePath("source.geojson");
    norvia::testing::writeBytes(source, ListsGeoJson);
    const QString path = QDir(dir).filePath("lists.geojson");
    // The extra pass makes GDAL write the file itself, so the test reads the driver's own form of
    // the lists and not the text typed above.
    norvia::testing::runGdalProgram("ogr2ogr", {"-f", "GeoJSON", path, source});
    const auto dataset = norvia::testing::openPeer(path);
    OGRLayerH layer = dataset->layer();
    const auto definitions = definitionsOf(layer, codec(2251));
    const auto features = readFeatures(layer);
    ASSERT_EQ(features.size(), 1u);
    // Borrowed from features, which has to stay alive for as long as this handle and the lists
    // taken from it are used.
    OGRFeatureH feature = features[0].get();
    const OgrReadContext context{false, codec(2251), nullptr};
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    auto indexOf = [&](const char *name) { return OGR_FD_GetFieldIndex(defn, name); };

    int count = 0;
    // The array belongs to the feature and must not be freed. The calls below reuse count, so its
    // value holds only until the next one.
    const int *ints = OGR_F_GetFieldAsIntegerList(feature, indexOf("il"), &count);
    EXPECT_EQ(named(definitions, "il").readValue(feature, context), (QVariantList{ints[0], ints[1]}));
    EXPECT_EQ(count, 2);
    const double *reals = OGR_F_GetFieldAsDoubleList(feature, indexOf("rl"), &count);
    EXPECT_EQ(named(definitions, "rl").readValue(feature, context), (QVariantList{reals[0], reals[1]}));
    const GIntBig *bigs = OGR_F_GetFieldAsInteger64List(feature, indexOf("i64l"), &count);
    EXPECT_EQ(named(definitions, "i64l").readValue(feature, context),
              (QVariantList{qlonglong(bigs[0]), qlonglong(bigs[1])}));
    EXPECT_EQ(named(definitions, "i64l").type(), QMetaType::QVariantList);
    char **texts = OGR_F_GetFieldAsStringList(feature, indexOf("sl"));
    const QVariant sl = named(definitions, "sl").readValue(feature, context);
    EXPECT_EQ(sl, (QStringList{QString::fromUtf8(texts[0]), QString::fromUtf8(texts[1])}));
    // The UTF-8 bytes of this letter are D0 B1. Read with the windows-1251 codec given above they
    // would turn into two characters, so equality proves that the codec is left aside for lists.
    EXPECT_EQ(sl, (QStringList{"a", QString::fromUtf8("б")})) << "list items are UTF-8, not the source codec";
}

// Writes every feature of source into a new GeoPackage through the definitions.
QString copyThroughDefinitions(OGRLayerH source, const QString &target)
{
    const handles::GdalDataset dataset = norvia::testing::createDataset("GPKG", target);
    // The layer has no geometry column, so only the attributes are copied.
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "data", nullptr, wkbNone, nullptr);
    const auto definitions = definitionsOf(source, codec(106));
    dp::AttributeList attributes;
    for (const auto &definition : definitions) {
        // Fields are created in the order of the source, starting with an empty layer, so a
        // definition's index stands for the same field on both sides.
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(source), definition.index());
        EXPECT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
        // The schema gets its own clones, while the vector's definitions go on being used for
        // reading.
        attributes.append(dp::AttributeDefinitionPtr(definition.clone()));
    }
    const dp::TableSchema schema(attributes);
    const OgrReadContext readContext{false, codec(106), nullptr};
    const OgrWriteContext writeContext{layer, nullptr};
    for (const auto &feature : readFeatures(source)) {
        QVector<QVariant> values;
        for (const auto &definition : definitions)
            values.append(definition.readValue(feature.get(), readContext));
        // The source's FID goes along as the feature id. The values have to stand in the order of
        // the schema's attributes, which holds because both are filled from the same vector.
        const dp::Feature framework(schema, qlonglong(OGR_F_GetFID(feature.get())), values);
        const auto written = OgrFieldSupport::ogrFeatureFromFeature(framework, codec(106), writeContext);
        EXPECT_EQ(OGR_L_CreateFeature(layer, static_cast<OGRFeatureH>(written.get())), OGRERR_NONE);
    }
    // The dataset is closed when its handle goes out of scope at this return, so callers open the
    // file only after the call.
    return target;
}

TEST_F(FieldMappingTest, FeaturesWrittenThroughDefinitionsReadBackEqual)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString source = makeFromCsv(QDir(dir).filePath("source.gpkg"), "GPKG", AllTypesCsv, AllTypesCsvt);
    const auto sourceSet = norvia::testing::openPeer(source);
    const QString copy = copyThroughDefinitions(sourceSet->layer(), QDir(dir).filePath("copy.gpkg"));
    const auto copySet = norvia::testing::openPeer(copy);
    // The copy has to give the same types as the file it came from, including the time that a
    // GeoPackage hands back as text.
    expectValues(copySet->layer(), "copy", "GPKG");
    // The peer sees the offset kept, not turned into local time or UTC.
    const QByteArray info = norvia::testing::runGdalProgram("ogrinfo", {"-al", "-q", copy});
    EXPECT_TRUE(info.contains("dt (DateTime) = 2024/05/01 10:00:00+03")) << info.toStdString();
}

// Nulls, zeros and empty texts side by side, as a GeoJSON text says them.
const QByteArray NullsGeoJson = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"n": null, "s": null, "d": null}, "geometry": null},
{"type": "Feature", "properties": {"n": 0, "s": "", "d": "2024-01-02"}, "geometry": null},
{"type": "Feature", "properties": {"n": 5, "s": "x", "d": "2024-01-03"}, "geometry": null}]})";

TEST_F(FieldMappingTest, NullStaysNullApartFromZeroAndEmptyText)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString json = QDir(dir).filePath("nulls.geojson");
    norvia::testing::writeBytes(json, NullsGeoJson);
    // The nulls are checked twice: first as read from this file, then in a copy that went through
    // the definitions.
    const QString source = QDir(dir).filePath("nulls.gpkg");
    norvia::testing::runGdalProgram("ogr2ogr", {"-f", "GPKG", source, json, "-nln", "data"});
    const auto sourceSet = norvia::testing::openPeer(source);
    OGRLayerH sourceLayer = sourceSet->layer();
    const auto definitions = definitionsOf(sourceLayer, codec(106));
    const OgrReadContext context{false, codec(106), nullptr};
    {
        const auto features = readFeatures(sourceLayer);
        ASSERT_EQ(features.size(), 3u);
        const auto &n = named(definitions, "n");
        const auto &s = named(definitions, "s");
        const auto &d = named(definitions, "d");
        const QVariant nullN = n.readValue(features[0].get(), context);
        EXPECT_TRUE(nullN.isNull());
        // A null keeps the type of its field, so it can be told from an invalid QVariant.
        EXPECT_EQ(nullN.userType(), n.type());
        EXPECT_TRUE(s.readValue(features[0].get(), context).isNull());
        EXPECT_TRUE(d.readValue(features[0].get(), context).isNull());
        EXPECT_EQ(n.readValue(features[1].get(), context), 0);
        const QVariant empty = s.readValue(features[1].get(), context);
        EXPECT_FALSE(empty.isNull());
        // A null string also equals an empty one in Qt, so the isNull check before this is the one
        // that separates empty text from null.
        EXPECT_EQ(empty, QString());
        EXPECT_EQ(d.readValue(features[1].get(), context), QDate(2024, 1, 2));
    }
    const QString copy = copyThroughDefinitions(sourceLayer, QDir(dir).filePath("copy.gpkg"));
    const auto copySet = norvia::testing::openPeer(copy);
    const auto features = readFeatures(copySet->layer());
    ASSERT_EQ(features.size(), 3u);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(copySet->layer());
    for (const char *field : {"n", "s", "d"}) {
        const int index = OGR_FD_GetFieldIndex(defn, field);
        // OGR tells a null field from one that was never set. The copy must hold a true null, and
        // a field merely skipped while writing would fail here.
        EXPECT_TRUE(OGR_F_IsFieldNull(features[0].get(), index)) << field;
        EXPECT_TRUE(OGR_F_IsFieldSetAndNotNull(features[1].get(), index)) << field;
    }
    // The check above proves only that a value is present; this one proves that the zero was not
    // changed on the way.
    EXPECT_EQ(OGR_F_GetFieldAsInteger(features[1].get(), OGR_FD_GetFieldIndex(defn, "n")), 0);
    EXPECT_STREQ(OGR_F_GetFieldAsString(features[1].get(), OGR_FD_GetFieldIndex(defn, "s")), "");
}

using norvia::testing::MemoryLayer;

struct DateTimeCase
{
    const char *what;
    float seconds;
    // OGR's zone flag: 0 is unknown, 1 local time and 100 UTC, with one unit for each quarter of
    // an hour from there. So 112 is 12 times 15, or 180 minutes east, and 94 is 6 times 15, or 90
    // minutes west.
    int tzFlag;
    QDateTime expected;
};

TEST_F(FieldMappingTest, DateTimesKeepMillisecondsAndOffsets)
{
    const QDate day(2024, 5, 1);
    // 59.9996 seconds would round to 60000 milliseconds, which is no valid second of a QTime; the
    // result has to stay at 59.999 within the same minute.
    const DateTimeCase cases[] = {
        {"seconds just below a whole minute", 59.9996f, 100, QDateTime(day, QTime(10, 0, 59, 999), Qt::UTC)},
        {"milliseconds", 7.25f, 100, QDateTime(day, QTime(10, 0, 7, 250), Qt::UTC)},
        {"local time", 1.0f, 1, QDateTime(day, QTime(10, 0, 1), Qt::LocalTime)},
        {"unknown zone", 1.0f, 0, QDateTime(day, QTime(10, 0, 1), Qt::LocalTime)},
        {"three hours east", 0.0f, 112, QDateTime(day, QTime(10, 0), Qt::OffsetFromUTC, 3 * 3600)},
        {"ninety minutes west", 0.0f, 94, QDateTime(day, QTime(10, 0), Qt::OffsetFromUTC, -90 * 60)},
    };
    MemoryLayer memory(wkbNone, {OFTDateTime});
    // Describes the memory layer's only field, so one definition with index 0 serves all the
    // cases.
    handles::OgrFieldDefn field(OGR_Fld_Create("f0", OFTDateTime));
    const OgrSimpleAttributeDefinition definition(field.get(), 0, codec(106));
    for (const auto &c : cases) {
        auto feature = memory.newFeature();
        OGR_F_SetFieldDateTimeEx(feature.get(), 0, 2024, 5, 1, 10, 0, c.seconds, c.tzFlag);
        const QDateTime read = definition.readValue(feature.get(), {false, codec(106), nullptr}).toDateTime();
        EXPECT_EQ(read, c.expected) << c.what << ": " << read.toString(Qt::ISODateWithMs).toStdString();
        // Equal moments can still differ in how they state their zone, so the time spec and the
        // offset are compared separately.
        EXPECT_EQ(read.timeSpec(), c.expected.timeSpec()) << c.what;
        EXPECT_EQ(read.offsetFromUtc(), c.expected.offsetFromUtc()) << c.what;

        auto written = memory.newFeature();
        // Writes the value just read into a fresh feature, so that nothing left from the first one
        // can stand in for it.
        definition.writeValue({}, written.get(), nullptr, read);
        int year, month, dayOfMonth, hour, minute, tzFlag;
        float seconds;
        OGR_F_GetFieldAsDateTimeEx(written.get(), 0, &year, &month, &dayOfMonth, &hour, &minute, &seconds, &tzFlag);
        // An unknown zone is read as local time, and QDateTime cannot tell the two apart
        // afterwards. The flag 0 therefore comes back as 1, while the others survive the round
        // trip.
        EXPECT_EQ(tzFlag, c.tzFlag == 0 ? 1 : c.tzFlag) << c.what;
        // The clock time is written as it stands, without a shift to UTC: three hours east still
        // has the hour 10 and not 7.
        EXPECT_EQ(hour, 10) << c.what;
    }
}

TEST_F(FieldMappingTest, PlainValuesWriteAsTheirOgrTypes)
{
    MemoryLayer memory(wkbNone, {OFTBinary, OFTRealList, OFTStringList, OFTTime, OFTDate, OFTInteger64, OFTString});
    // Builds a definition for a field of the layer and then sets the framework type by hand, so
    // each step below picks the conversion it tests and does not depend on the type derived from
    // the field.
    auto definitionAt = [&](int index, QMetaType::Type type) {
        OgrSimpleAttributeDefinition definition(
            OgrSimpleAttributeDefinition(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(memory.layer), index), index, nullptr));
        definition.setType(type);
        return definition;
    };
    // All the writes go to this one feature, each to its own index, so a value stays until the
    // same field is written again.
    auto feature = memory.newFeature();
    const OgrReadContext context{false, codec(2251), nullptr};

    // The length is given because the data begins with a zero byte; taken as a C string it would
    // be empty.
    const QByteArray bytes("\x00\x01\xff", 3);
    definitionAt(0, QMetaType::QByteArray).writeValue({}, feature.get(), nullptr, bytes);
    EXPECT_EQ(definitionAt(0, QMetaType::QByteArray).readValue(feature.get(), context), bytes);

    // Mixed numbers are accepted: the integer 2 goes into a list of reals and comes back as 2.0.
    definitionAt(1, QMetaType::QVariantList).writeValue({}, feature.get(), nullptr, QVariantList{1.5, 2});
    EXPECT_EQ(definitionAt(1, QMetaType::QVariantList).readValue(feature.get(), context), (QVariantList{1.5, 2.0}));
    // The field still holds the list written before, so finding 1.5 and 2.0 again shows that a
    // refused list neither clears it nor writes a part.
    definitionAt(1, QMetaType::QVariantList).writeValue({}, feature.get(), nullptr, QVariantList{QString("x")});
    EXPECT_EQ(definitionAt(1, QMetaType::QVariantList).readValue(feature.get(), context), (QVariantList{1.5, 2.0}))
        << "a list that is not numbers writes nothing";

    const QStringList texts{"a", QString::fromUtf8("б")};
    definitionAt(2, QMetaType::QStringList).writeValue({}, feature.get(), codec(2251), texts);
    EXPECT_EQ(definitionAt(2, QMetaType::QStringList).readValue(feature.get(), context), texts)
        << "list items are UTF-8 whatever the codec";

    // The half second has to survive OGR's seconds, which are a float; 58.5 is exact in that form.
    definitionAt(3, QMetaType::QTime).writeValue({}, feature.get(), nullptr, QTime(23, 59, 58, 500));
    EXPECT_EQ(definitionAt(3, QMetaType::QTime).readValue(feature.get(), context), QTime(23, 59, 58, 500));

    definitionAt(4, QMetaType::QDate).writeValue({}, feature.get(), nullptr, QDate(1999, 12, 31));
    EXPECT_EQ(definitionAt(4, QMetaType::QDate).readValue(feature.get(), context), QDate(1999, 12, 31));

    // Text is converted to suit the integer field. The number needs more than 32 bits, so a
    // shorter conversion on the way would fail.
    definitionAt(5, QMetaType::LongLong).writeValue({}, feature.get(), nullptr, QString("12345678901"));
    EXPECT_EQ(OGR_F_GetFieldAsInteger64(feature.get(), 5), 12345678901LL);

    const QString word = QString::fromUtf8("Дорога");
    definitionAt(6, QMetaType::QString).writeValue({}, feature.get(), codec(2251), word);
    // A single text, unlike a list, is stored in the given codec: the field holds the windows-1251
    // bytes themselves, and reading needs the same codec to get the word back.
    EXPECT_EQ(QByteArray(OGR_F_GetFieldAsString(feature.get(), 6)), codec(2251)->fromUnicode(word));
    EXPECT_EQ(definitionAt(6, QMetaType::QString).readValue(feature.get(), context), word);

    // Nothing was set in this feature, so its fields are unset and not null; reading treats both
    // as no value.
    auto unset = memory.newFeature();
    EXPECT_TRUE(definitionAt(3, QMetaType::QTime).readValue(unset.get(), context).isNull());
    // The field is text, but the definition asks for a decimal, which is what decides the kind of
    // empty result. Callers have to expect an invalid QVariant here, where other types give a
    // typed null.
    const QVariant decimal = definitionAt(6, QMetaType::Type(decimalType())).readValue(unset.get(), context);
    EXPECT_FALSE(decimal.isValid()) << "a decimal has no typed null";
}

struct FeatureIdCase
{
    const char *what;
    QVariant id;
    GIntBig expectedFid;
};

TEST_F(FieldMappingTest, StoredIdsBecomeFidsAndTransientOnesAreLeftToTheDriver)
{
    // An integer id becomes the FID as it is, also beyond 32 bits. A transient, missing or text id
    // gives OGRNullFID, which tells OGR to pick a number itself when the feature is created.
    const FeatureIdCase cases[] = {
        {"integer id", 7, 7},
        {"64-bit id", qlonglong(5000000000), 5000000000},
        {"transient id", dp::makeTransientFeatureId(), OGRNullFID},
        {"no id", QVariant(), OGRNullFID},
        {"text id", QString("abc"), OGRNullFID},
    };
    MemoryLayer memory(wkbNone, {OFTInteger});
    for (const auto &c : cases) {
        auto feature = memory.newFeature();
        OgrFieldSupport::adjustFeatureId(feature.get(), c.id);
        EXPECT_EQ(OGR_F_GetFID(feature.get()), c.expectedFid) << c.what;
    }
}

TEST_F(FieldMappingTest, ForeignDefinitionInSchemaIsRefused)
{
    MemoryLayer memory(wkbNone, {OFTInteger});
    // The attribute is a plain framework definition and not an OGR one. The conversion needs the
    // OGR kind and throws std::bad_cast, so a schema has to be built from OGR definitions before
    // its features can be written.
    const dp::TableSchema schema(
        {dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("plain", QMetaType::Int))});
    const dp::Feature feature(schema, 1, {QVariant(3)});
    EXPECT_THROW(OgrFieldSupport::ogrFeatureFromFeature(feature, nullptr, {memory.layer, nullptr}), std::bad_cast);
}

TEST_F(FieldMappingTest, ErrorCodesHaveTexts)
{
    // These texts are what a user sees when GDAL itself reported nothing: checkOgr throws the one
    // for corrupt data in just that case. OGRERR_FAILURE says nothing about the cause and gets the
    // general text.
    EXPECT_EQ(OgrFieldSupport::errorMessage(OGRERR_NOT_ENOUGH_DATA), QString::fromUtf8("Недостаточно данных"));
    EXPECT_EQ(OgrFieldSupport::errorMessage(OGRERR_UNSUPPORTED_GEOMETRY_TYPE),
              QString::fromUtf8("Неподдерживаемый тип геометрии"));
    EXPECT_EQ(OgrFieldSupport::errorMessage(OGRERR_CORRUPT_DATA), QString::fromUtf8("Испорченные данные"));
    EXPECT_EQ(OgrFieldSupport::errorMessage(OGRERR_FAILURE), QString::fromUtf8("Ошибка OGR"));
}

} // namespace
