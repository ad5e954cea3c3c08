#include "../support/OgrSaveSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/Logger.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/utils/NamedMutex.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <algorithm>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

using nt::fiveFeatures;
using nt::fiveTypes;
using nt::editAndSave;
using nt::stored;

class OgrSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        m_dir = QDir(nt::newScratchDir());
    }

    std::shared_ptr<OgrTable> openTable(const QString &path, const char *codec = "UTF-8")
    {
        auto definition = std::make_shared<OgrFileDefinition>(path);
        definition->setAccessMode(dp::Access_ReadWrite);
        definition->setCodecByName(codec);
        m_source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        auto table = std::dynamic_pointer_cast<OgrTable>(m_source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
        EXPECT_TRUE(table) << path.toStdString();
        return table;
    }

    std::unique_ptr<OgrDataProvider> m_provider;
    std::shared_ptr<OgrDataSource> m_source;
    QDir m_dir;
};

QString rowText(const nt::GdalRow &row)
{
    QStringList parts;
    for (auto it = row.fields.begin(); it != row.fields.end(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    return parts.join(QLatin1Char(',')) + QLatin1Char(' ') + row.wkt;
}

struct FormatCase
{
    const char *file;
    const char *driver;
    QStringList options;
    bool renumbers; // the rewrite numbers the features from 0 again
};

// After the save GDAL reads exactly the edited layer; untouched features are
// as before, Z and M included, and the id map names where each feature went.
TEST_F(OgrSaveTest, SavedEditsReadBackInGdal)
{
    const FormatCase cases[] = {
        {"a.shp", "ESRI Shapefile", {"-lco", "ENCODING=UTF-8"}, true},
        {"a.gpkg", "GPKG", {}, false},
        {"a.sqlite", "SQLite", {}, false},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.driver);
        const QString path = nt::makeFromCsv(m_dir.filePath(QString::fromLatin1(c.file)), QString::fromLatin1(c.driver),
                                             fiveFeatures, fiveTypes, c.options);
        std::vector<nt::GdalRow> before;
        long long firstFid = 0;
        {
            const auto peer = nt::openPeer(path);
            before = peer->rows(nt::WktForm::Iso);
            firstFid = before.front().fid;
        }
        ASSERT_EQ(before.size(), 5u);
        const auto table = openTable(path);
        ASSERT_TRUE(table);
        // The edit names features 1, 2, 3 by FID: the stored ones of the second to the fourth row (shapefiles number from 0).
        ASSERT_LE(firstFid, 1);
        QList<dp::FeatureId> inserted;
        const dp::FeatureIdMap ids = editAndSave(*table, &inserted);

        const auto peer = nt::openPeer(path);
        const std::vector<nt::GdalRow> after = peer->rows(nt::WktForm::Iso);
        std::map<long long, nt::GdalRow> byFid;
        for (const auto &row : after)
            byFid[row.fid] = row;
        ASSERT_EQ(after.size(), 6u);
        const auto newFid = [&](long long old) {
            const auto it = ids.find(QVariant(old));
            return it == ids.end() ? old : it->second.toLongLong();
        };
        for (const nt::GdalRow &row : before) {
            if (row.fid == 3) {
                EXPECT_EQ(ids.count(QVariant(qlonglong(3))), 0u);
                continue;
            }
            ASSERT_EQ(byFid.count(newFid(row.fid)), 1u) << row.fid;
            nt::GdalRow expected = row;
            if (row.fid == 1)
                expected.fields[QStringLiteral("name")] = QStringLiteral("новое");
            if (row.fid == 2)
                expected.wkt = byFid[newFid(2)].wkt;
            EXPECT_EQ(rowText(byFid[newFid(row.fid)]), rowText(expected)) << row.fid;
        }
        EXPECT_TRUE(byFid[newFid(2)].wkt.startsWith(QLatin1String("POINT"))) << byFid[newFid(2)].wkt.toStdString();
        EXPECT_TRUE(byFid[newFid(2)].wkt.contains(QLatin1String("7 8"))) << byFid[newFid(2)].wkt.toStdString();
        if (c.renumbers)
            EXPECT_EQ(newFid(4), 3);
        else
            EXPECT_EQ(newFid(4), 4);

        // Each insert went to a FID of its own, which the map names.
        ASSERT_EQ(inserted.size(), 2);
        QSet<long long> insertedFids;
        for (int i = 0; i < inserted.size(); ++i) {
            ASSERT_EQ(ids.count(inserted[i]), 1u);
            const long long fid = ids.at(inserted[i]).toLongLong();
            insertedFids.insert(fid);
            ASSERT_EQ(byFid.count(fid), 1u);
            EXPECT_EQ(byFid[fid].fields.value(QStringLiteral("name")), QString::fromUtf8(i == 0 ? "вставка1" : "вставка2"));
        }
        EXPECT_EQ(insertedFids.size(), 2);

        // The table reads the saved layer after the reopening.
        EXPECT_EQ(table->count(dp::QuerySelectAll(QStringList())), 6u);
    }
}

// The rewrite keeps the file set whole: what belongs to the set is replaced,
// the old indices of the geometry go, the system file and foreign companions
// stay as they were, and no temporary directory is left.
TEST_F(OgrSaveTest, RewriteReplacesTheShapefileSetWhole)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("a.shp")), QStringLiteral("ESRI Shapefile"),
                                         fiveFeatures, fiveTypes, {"-lco", "ENCODING=CP1251", "-a_srs", "EPSG:4326"});
    const QByteArray prj = "GEOGCS[\"kept as written\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                           "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
    nt::writeBytes(m_dir.filePath(QStringLiteral("a.prj")), prj);
    nt::runGdalProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-q"), path, QStringLiteral("-sql"),
                                                  QStringLiteral("CREATE SPATIAL INDEX ON a")});
    ASSERT_TRUE(m_dir.exists(QStringLiteral("a.qix")));
    for (const char *name : {"a.sbn", "a.SBX", "a.shp.xml", "a.tab"})
        nt::writeBytes(m_dir.filePath(QString::fromLatin1(name)), "foreign");
    nt::writeBytes(m_dir.filePath(QStringLiteral("a.cpg")), "1251");

    const auto table = openTable(path, "windows-1251");
    ASSERT_TRUE(table);
    {
        // A clean rewrite leaves nothing that the reopening takes for an interrupted one.
        log::LogCapture capture;
        editAndSave(*table);
        const QStringList warnings = capture.messages(log::Level::Warning);
        EXPECT_TRUE(warnings.filter("interrupted").isEmpty()) << warnings.join('\n').toStdString();
    }

    QStringList names = m_dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.cpg", "a.dbf", "a.prj", "a.shp", "a.shp.xml", "a.shx", "a.tab", "source.csv",
                                  "source.csvt"}.filter(QRegularExpression("^a\\."))));
    QFile prjFile(m_dir.filePath(QStringLiteral("a.prj")));
    ASSERT_TRUE(prjFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(prjFile.readAll(), prj);
    for (const char *name : {"a.shp.xml", "a.tab"}) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("foreign")) << name;
    }
    // The code page is named, and the DBF's language byte does not claim Windows-1252 (87).
    QFile cpg(m_dir.filePath(QStringLiteral("a.cpg")));
    ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QTextCodec::codecForName(cpg.readAll().trimmed()) == QTextCodec::codecForName("windows-1251"));
    QFile dbf(m_dir.filePath(QStringLiteral("a.dbf")));
    ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
    const QByteArray header = dbf.read(32);
    EXPECT_NE(quint8(header.at(29)), 87);

    // GDAL, recoding as it reads the ".cpg", finds the edited text.
    const QByteArray listing = nt::runGdalProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), path});
    EXPECT_TRUE(QString::fromUtf8(listing).contains(QStringLiteral("новое"))) << listing.toStdString();
    EXPECT_TRUE(QString::fromUtf8(listing).contains(QStringLiteral("вставка2"))) << listing.toStdString();
    EXPECT_FALSE(QString::fromUtf8(listing).contains(QStringLiteral("четыре"))) << listing.toStdString(); // FID 3
}

// A folder beside the files that another program's rewrite is filling
// stays while that program holds the table's lock; once the lock is free,
// a rewrite folder that never got its plan is removed at the next opening.
TEST_F(OgrSaveTest, AnotherProgramsRewriteSurvivesAnOpening)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("a.shp")), QStringLiteral("ESRI Shapefile"),
                                         fiveFeatures, fiveTypes, {});
    ASSERT_TRUE(m_dir.mkpath(QStringLiteral(".norvia-other")));
    nt::writeBytes(m_dir.filePath(QStringLiteral(".norvia-other/a.shp")), "half written");
    {
        utils::NamedMutex other;
        ASSERT_TRUE(other.open(OgrFileSetLock::nameOf(QFileInfo(path))) && other.tryLock());
        log::LogCapture capture;
        EXPECT_TRUE(openTable(path));
        EXPECT_TRUE(m_dir.exists(QStringLiteral(".norvia-other/a.shp")));
        EXPECT_TRUE(capture.messages(log::Level::Warning).filter("interrupted").isEmpty());
    }
    m_source.reset();
    EXPECT_TRUE(openTable(path));
    EXPECT_FALSE(m_dir.exists(QStringLiteral(".norvia-other")));
}

// Another program rewrites the shapefile set (its FIDs renumbered) or adds
// to it after the table was read: the save is refused with the edits kept,
// the files as the other program left them. The table's own saves one after
// the other go through.
TEST_F(OgrSaveTest, ASaveAfterAnotherProgramChangedTheFilesIsRefused)
{
    const auto bytesOf = [](const QDir &dir) {
        QMap<QString, QByteArray> bytes;
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile read(file.absoluteFilePath());
            EXPECT_TRUE(read.open(QIODevice::ReadOnly));
            bytes.insert(file.fileName(), read.readAll());
        }
        return bytes;
    };
    struct Other
    {
        const char *what;
        QString script; // run by sh in the table's folder
    };
    const Other others[] = {
        {"rewritten without its first feature",
         QStringLiteral("mkdir new && ogr2ogr -q new/a.shp a.shp -where \"num <> 1\" && mv -f new/a.* . && rmdir new")},
        {"a feature appended",
         QStringLiteral("printf 'wkt,name,num,val\\n\"POINT (6 6)\",six,6,6.5\\n' > n.csv && ogr2ogr -q -append a.shp n.csv "
                        "-oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nln a && rm n.csv")},
    };
    for (const Other &other : others) {
        SCOPED_TRACE(other.what);
        const QDir dir(nt::newScratchDir());
        const QString path = nt::makeFromCsv(dir.filePath(QStringLiteral("a.shp")), QStringLiteral("ESRI Shapefile"),
                                             fiveFeatures, fiveTypes, {"-lco", "ENCODING=UTF-8"});
        const auto table = openTable(path);
        ASSERT_TRUE(table);
        const auto transactional =
            std::make_shared<dp::TransactionalTable>(std::static_pointer_cast<dp::EditableTable>(table));
        const dp::FeaturePtr edited = stored(*table, 2);
        edited->setAttribute(QStringLiteral("name"), QStringLiteral("правка"));
        transactional->modifyFeature(edited);

        QProcess program;
        program.setWorkingDirectory(dir.absolutePath());
        program.start(QStringLiteral("sh"), {QStringLiteral("-c"), other.script});
        ASSERT_TRUE(program.waitForFinished(60000) && program.exitCode() == 0) << program.readAllStandardError().toStdString();
        const auto left = bytesOf(dir);

        try {
            transactional->saveChanges();
            ADD_FAILURE() << "saved over another program's change";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("изменила другая программа"))) << e.what();
        }
        EXPECT_TRUE(transactional->hasChanges());
        EXPECT_EQ(bytesOf(dir), left);
        EXPECT_EQ(dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("a.shp")), QStringLiteral("ESRI Shapefile"),
                                         fiveFeatures, fiveTypes, {"-lco", "ENCODING=UTF-8"});
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    EXPECT_NO_THROW(editAndSave(*table));
    // A field renamed in place changes the files too, as this table's own change.
    dp::AttributeList attributes = table->tableSchema().attributes();
    const int val = table->tableSchema().tryIndexOf(QStringLiteral("val"), Qt::CaseSensitive);
    ASSERT_GE(val, 0);
    dynamic_cast<dp::SimpleAttributeDefinition &>(*attributes[val]).setName(QStringLiteral("value"));
    QStringList messages;
    EXPECT_TRUE(table->changeTableSchema(dp::TableSchema(attributes), messages)) << messages.join('\n').toStdString();
    EXPECT_NO_THROW(editAndSave(*table));
    EXPECT_EQ(table->count(dp::QuerySelectAll(QStringList())), 7u);
}

// A deletion that fails in the middle of a transactional save takes back
// everything the save wrote before it.
TEST_F(OgrSaveTest, FailedSaveInATransactionLeavesTheDatasetAsBefore)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("a.gpkg")), QStringLiteral("GPKG"), fiveFeatures,
                                         fiveTypes);
    const QByteArray before = nt::runGdalProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), path});
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    const auto transactional = std::make_shared<dp::TransactionalTable>(
        std::static_pointer_cast<dp::EditableTable>(table->shared_from_this()));
    const dp::FeaturePtr first = stored(*table, 1);
    first->setAttribute(QStringLiteral("name"), QStringLiteral("новое"));
    transactional->modifyFeature(first);
    transactional->deleteFeature(QVariant(qlonglong(2)));
    transactional->deleteFeature(QVariant(qlonglong(99))); // no such feature: OGR refuses
    EXPECT_ANY_THROW(transactional->saveChanges());
    EXPECT_TRUE(transactional->hasChanges());
    m_source.reset();
    EXPECT_EQ(nt::runGdalProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), path}), before);
}

TEST_F(OgrSaveTest, EmptySaveOrNoTableWritesNothing)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("a.shp")), QStringLiteral("ESRI Shapefile"),
                                         fiveFeatures, fiveTypes);
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    const QDateTime modified = QFileInfo(path).lastModified();
    dp::SaveInfo info;
    EXPECT_TRUE(m_source->commit(info, table.get()).empty());
    dp::HistorySnapshot::Modifications deletion(dp::FeatureIdLess{});
    deletion[QVariant(qlonglong(1))] = nullptr;
    info.snapshot = dp::HistorySnapshot(deletion, {});
    EXPECT_TRUE(m_source->commit(info, nullptr).empty());
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_EQ(table->count(dp::QuerySelectAll(QStringList())), 5u);
}

} // namespace

namespace {

// Direct editing changes the shapefile in place: the edited feature keeps its
// FID and place, and only its edited attribute changes.
TEST_F(OgrSaveTest, DirectEditingChangesOnlyWhatWasEdited)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("a.shp")), QStringLiteral("ESRI Shapefile"),
                                         fiveFeatures, fiveTypes, {"-lco", "ENCODING=UTF-8"});
    std::vector<nt::GdalRow> before;
    {
        const auto peer = nt::openPeer(path);
        before = peer->rows(nt::WktForm::Iso);
    }
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    m_source->directEditingEnable(true);
    const auto transactional = std::make_shared<dp::TransactionalTable>(
        std::static_pointer_cast<dp::EditableTable>(table->shared_from_this()));
    const dp::FeaturePtr edited = stored(*table, 1);
    edited->setAttribute(QStringLiteral("name"), QStringLiteral("новое"));
    transactional->modifyFeature(edited);
    const dp::FeaturePtr vanished = stored(*table, 2);
    vanished->setId(QVariant(qlonglong(77))); // no stored feature: skipped
    transactional->modifyFeature(vanished);
    EXPECT_TRUE(transactional->saveChanges().empty());
    EXPECT_EQ(m_dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    const auto peer = nt::openPeer(path);
    const std::vector<nt::GdalRow> after = peer->rows(nt::WktForm::Iso);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        nt::GdalRow expected = before[i];
        if (expected.fid == 1)
            expected.fields[QStringLiteral("name")] = QStringLiteral("новое");
        EXPECT_EQ(after[i].fid, expected.fid);
        EXPECT_EQ(rowText(after[i]), rowText(expected));
    }
}

TEST_F(OgrSaveTest, NewTableFromJsonAttributes)
{
    const QJsonArray nameNumGeometry{
        QJsonObject{{"class", "simple"}, {"name", "name"}, {"type", "QString"}, {"length", 20}},
        QJsonObject{{"class", "simple"}, {"name", "num"}, {"type", "int"}, {"length", 9}},
        QJsonObject{{"class", "geometry"}, {"name", "ogr_geom"}}};
    const auto memory = m_provider->createMemoryDataSource();
    const auto made = std::dynamic_pointer_cast<OgrTable>(memory->createDataObjectFromJson(QStringLiteral("t"), nameNumGeometry));
    ASSERT_TRUE(made);
    OGRLayerH layer = made->layer();
    EXPECT_EQ(OGR_L_GetGeomType(layer), wkbUnknown);
    EXPECT_EQ(OGR_L_GetSpatialRef(layer), nullptr);
    QStringList fields;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
        fields << QStringLiteral("%1:%2:%3").arg(QString::fromUtf8(OGR_Fld_GetNameRef(field)),
                                                 QString::fromLatin1(OGR_GetFieldTypeName(OGR_Fld_GetType(field))))
                      .arg(OGR_Fld_GetWidth(field));
    }
    // GDAL's SQLite driver writes names in lower case.
    EXPECT_EQ(fields, (QStringList{"name:String:20", "num:Integer:9", "ogr_style:String:0"}));

    // In a file: no style field; without geometry no geometry type.
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("a.gpkg")), QStringLiteral("GPKG"), fiveFeatures, fiveTypes);
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    const auto plain = std::dynamic_pointer_cast<OgrTable>(
        m_source->createDataObjectFromJson(QStringLiteral("plain"), QJsonArray{nameNumGeometry[0]}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(OGR_L_GetGeomType(plain->layer()), wkbNone);
    EXPECT_EQ(OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(plain->layer())), 1);

    // A field GDAL refuses fails the creation.
    EXPECT_THROW(m_source->createDataObjectFromJson(QStringLiteral("twice"), QJsonArray{nameNumGeometry[0], nameNumGeometry[0]}),
                 std::runtime_error);
    EXPECT_EQ(m_source->layers().size(), 2);
    m_source.reset();
    const auto peer = nt::openPeer(path);
    EXPECT_EQ(GDALDatasetGetLayerCount(peer->dataset()), 2);
}

} // namespace

namespace {

// Inserts after a 64-bit FID get the FIDs the driver gives them, each its own.
TEST_F(OgrSaveTest, InsertsAfterSixtyFourBitIdsGetTheirOwnFids)
{
    const QString path = m_dir.filePath(QStringLiteral("big.gpkg"));
    const qlonglong big = qlonglong(1) << 40;
    {
        handles::GdalDataset dataset = nt::createDataset("GPKG", path);
        OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "big", nullptr, wkbPoint, nullptr);
        handles::OgrFieldDefn field(OGR_Fld_Create("name", OFTString));
        OGR_L_CreateField(layer, field.get(), TRUE);
        handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGR_F_SetFID(feature.get(), big);
        OGR_F_SetGeometryDirectly(feature.get(), nt::gdalPoint(1, 2).release());
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
    }
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    const auto transactional = std::make_shared<dp::TransactionalTable>(
        std::static_pointer_cast<dp::EditableTable>(table->shared_from_this()));
    QList<dp::FeatureId> inserted;
    for (const char *name : {"x", "y", "z"}) {
        auto feature = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
        feature->setAttribute(QStringLiteral("name"), QString::fromLatin1(name));
        inserted << transactional->insertFeature(feature);
    }
    const dp::FeatureIdMap ids = transactional->saveChanges();
    QList<qlonglong> fids;
    for (const dp::FeatureId &id : inserted) {
        ASSERT_EQ(ids.count(id), 1u);
        fids << ids.at(id).toLongLong();
    }
    EXPECT_EQ(fids, (QList<qlonglong>{big + 1, big + 2, big + 3}));
    m_source.reset();
    const auto peer = nt::openPeer(path);
    std::vector<nt::GdalRow> rows = peer->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].fid, big + 3);
    EXPECT_EQ(rows[3].fields.value(QStringLiteral("name")), QStringLiteral("z"));
}

} // namespace

namespace {

// The provider's temporary in-memory source saves in place: inserts, then
// edits of what was saved, read back by GDAL from the same memory file.
TEST_F(OgrSaveTest, TemporaryMemorySourceSavesInPlace)
{
    const auto memory = m_provider->createMemoryDataSource();
    const auto table = std::dynamic_pointer_cast<OgrTable>(memory->createDataObjectFromJson(
        QStringLiteral("t"), QJsonArray{QJsonObject{{"class", "simple"}, {"name", "name"}, {"type", "QString"}, {"length", 20}},
                                        QJsonObject{{"class", "geometry"}, {"name", "ogr_geom"}}}));
    ASSERT_TRUE(table);
    const auto transactional = std::make_shared<dp::TransactionalTable>(
        std::static_pointer_cast<dp::EditableTable>(table->shared_from_this()));
    for (const char *name : {"один", "два", "три"}) {
        auto feature = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
        feature->setAttribute(QStringLiteral("name"), QString::fromUtf8(name));
        feature->setAttribute(QStringLiteral("ogr_geom"), nt::geometryValue(*table, "POINT (1 2)"));
        transactional->insertFeature(feature);
    }
    const dp::FeatureIdMap inserted = transactional->saveChanges();
    ASSERT_EQ(inserted.size(), 3u);
    QList<qlonglong> fids;
    for (const auto &pair : inserted)
        fids << pair.second.toLongLong();
    std::sort(fids.begin(), fids.end());
    const dp::FeaturePtr second = stored(*table, fids[1]);
    ASSERT_TRUE(second);
    second->setAttribute(QStringLiteral("name"), QStringLiteral("новое"));
    transactional->modifyFeature(second);
    transactional->deleteFeature(QVariant(fids[0]));
    EXPECT_TRUE(transactional->saveChanges().empty());

    QStringList names;
    {
        const QWriteLocker locker(&memory->sourceLock);
        for (const handles::OgrFeature &feature : nt::readFeatures(table->layer()))
            names << QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), OGR_F_GetFieldIndex(feature.get(), "name")));
    }
    EXPECT_EQ(names, (QStringList{"новое", "три"}));
    EXPECT_EQ(table->count(dp::QuerySelectAll(QStringList())), 2u);
}

} // namespace
