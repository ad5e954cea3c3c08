// Service operations of the TAB provider on a file set (coordinate-system
// change, removal, copy) and the copy, removal and backup of the set.

#include "CreateSupport.h"

#include "../tabread/TabReadSupport.h"

#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/dp/Json.h>
#include <norvia/utils/Exceptions.h>

#include <QJsonObject>

using namespace norvia;
using namespace norvia::testing;

namespace {

const char *const LatLon = "CoordSys Earth Projection 1, 104";
// The quotes around m belong to the clause. GDAL is expected to recognise this system as EPSG
// 3395.
const char *const Mercator = "CoordSys Earth Projection 10, 104, \"m\", 0";

// Puts data into the request as it is, so that values that are not even an object reach the
// provider.
dp::JsonDefinition request(const QString &tabFile, const QJsonValue &data)
{
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, tabFile);
    dp::JsonController::setData(json, data);
    return json;
}

// False also when the header cannot be parsed, not just when the item is absent.
bool parsedHeaderHasRecord(const QString &path)
{
    TorvelTabFileParser parser;
    return parser.parse(path) && parser.metadata().contains(dp::TabMetaKey::CoordSysText);
}

// The provider answers in three ways: true when the operation is done, false when the request asks
// for nothing it can start, and an exception when the operation is unknown or fails.
bool runService(const QString &tabFile, const QJsonValue &data)
{
    return tabProvider().serviceOperation(request(tabFile, data));
}

// Returns the exception's text, or an empty string if the call went through. Exceptions not
// derived from std::exception pass on to the test. The text is decoded as UTF-8.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

} // namespace

TEST(TabServiceOperations, RequestsWithoutAKnownOperation)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 2);
    // Taken before the first request and compared once at the end, so a change made by any of the
    // requests in between fails the test.
    const auto before = folderSnapshot(dir);
    struct Case
    {
        const char *label;
        QJsonValue data;
    };
    for (const Case &c : {Case{"no data", QJsonValue()}, Case{"not an object", QJsonValue(QStringLiteral("remove_file"))},
                          Case{"empty object", QJsonObject()},
                          // The key is case-sensitive, unlike the value.
                          Case{"capital key", QJsonObject{{"Operation", "remove_file"}}},
                          Case{"change_cs without system", QJsonObject{{"operation", "change_cs"}}}}) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(runService(path, c.data));
    }
    // The operation is valid here; the empty source path alone turns the request down.
    EXPECT_FALSE(runService(QString(), QJsonObject{{"operation", "remove_file"}}));
    // A well-formed request with an unknown name throws, which lets a caller tell it from a
    // request without an operation.
    EXPECT_THROW(runService(path, QJsonObject{{"operation", "rename_file"}}), err::UnsupportedOperation);
    const QString missing = QDir(dir).filePath(QStringLiteral("missing.tab"));
    EXPECT_EQ(errorOf([&] { runService(missing, QJsonObject{{"operation", "remove_file"}}); }),
              QStringLiteral("File '%1' not exist").arg(missing));
    EXPECT_EQ(folderSnapshot(dir), before);
}

TEST(TabServiceOperations, ChangeCsStoresTheSystemAndDropsTheHeadersOldRecord)
{
    struct Case
    {
        const char *label;
        bool epsgTable; // created by us in EPSG 4326 (header record), else made by GDAL (none)
    };
    for (const Case &c : {Case{"header with a record", true}, Case{"header without a record", false}}) {
        SCOPED_TRACE(c.label);
        const QString dir = newScratchDir();
        // Not const, since the second case replaces it with the path writePointTable returns.
        QString path = QDir(dir).filePath(QStringLiteral("t.tab"));
        if (c.epsgTable) {
            const auto system = shippedFactory()->createFromEpsg(4326);
            // The created table is a temporary that is released at the end of this statement,
            // before the service changes its files.
            ASSERT_NE(createTab(path, tabSchema({tabField("a", dp::TabFieldType::Integer)}, system)).table, nullptr);
        } else {
            path = writePointTable(dir, QStringLiteral("t"), 3);
        }
        // Makes sure the two cases really start from different headers; otherwise the checks for
        // dropped items could pass without anything having been dropped.
        ASSERT_EQ(parsedHeaderHasRecord(path), c.epsgTable);
        const QByteArray header = readFile(path);

        // The mixed case of the value is deliberate: the operation's name is matched without
        // regard to case.
        EXPECT_TRUE(runService(path, QJsonObject{{"operation", "Change_CS"}, {"dest_prj", Mercator}}));

        const auto reopened = openTab(path);
        ASSERT_NE(reopened.table->coordSystem(), nullptr);
        // Compared by content, as the reopened table and clauseSystem() need not share one object.
        EXPECT_TRUE(reopened.table->coordSystem()->isEqual(clauseSystem(Mercator)));
        TorvelTabFileParser parser;
        ASSERT_TRUE(parser.parse(path));
        // All three items must go together, since one left behind would still describe the system
        // before the change.
        for (const auto key : {dp::TabMetaKey::CoordSysText, dp::TabMetaKey::CoordSysType, dp::TabMetaKey::CoordSysDescription})
            EXPECT_FALSE(parser.metadata().contains(key));
        // A header that records nothing of the system is not rewritten.
        if (!c.epsgTable) {
            EXPECT_EQ(readFile(path), header);
        }
        // GDAL reads the system of a MAP file with objects only.
        if (!c.epsgTable) {
            const GdalTab gdal(path);
            ASSERT_NE(gdal.layer(), nullptr);
            EXPECT_TRUE(gdalSrsIsEpsg(gdal.layer(), 3395)) << gdalSrsWkt(gdal.layer());
            // Three features show that the change of system kept the records.
            EXPECT_EQ(OGR_L_GetFeatureCount(gdal.layer(), TRUE), 3);
        }
    }
}

TEST(TabServiceOperations, RemoveFileTakesTheWholeSetOrNothing)
{
    // The value is compared in lower case.
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 2);
    // The index is an optional part of the set and must go too, while other.dat has a different
    // base name and must stay.
    writeFile(QDir(dir).filePath(QStringLiteral("t.ind")), "index");
    writeFile(QDir(dir).filePath(QStringLiteral("other.dat")), "other table");
    EXPECT_TRUE(runService(path, QJsonObject{{"operation", "REMOVE_FILE"}}));
    EXPECT_EQ(entryNames(dir), QStringList{"other.dat"});

    // Without MAP and ID the two mandatory files are missing: the removed files come back.
    const QString flat = newScratchDir();
    const QString flatPath = writePointTable(flat, QStringLiteral("t"), 2);
    QFile::remove(QDir(flat).filePath(QStringLiteral("t.map")));
    QFile::remove(QDir(flat).filePath(QStringLiteral("t.id")));
    // Taken after MAP and ID are gone, so it holds the files that the failed removal has to
    // restore.
    const auto before = folderSnapshot(flat);
    const QString error = errorOf([&] { TabDataProvider::removeTorvelFiles(QFileInfo(flatPath)); });
    // Both absent files are reported in one message, MAP first, each with its absolute path.
    // Passing both to one arg() call fills them in a single pass, so a %2 inside the first path
    // would not be replaced.
    EXPECT_EQ(error, QStringLiteral("Mandatory file '%1' is not exists\nMandatory file '%2' is not exists")
                         .arg(QDir(flat).absoluteFilePath(QStringLiteral("t.map")),
                              QDir(flat).absoluteFilePath(QStringLiteral("t.id"))));
    EXPECT_EQ(folderSnapshot(flat), before);
}

TEST(TabServiceOperations, CopyFileCopiesTheSetAndNeverOverwrites)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 4);
    // Added so that the copy is also checked with an optional file in the set.
    writeFile(QDir(dir).filePath(QStringLiteral("t.ind")), "index");
    const QString target = newScratchDir();
    const QString dest = QDir(target).filePath(QStringLiteral("copy.tab"));
    EXPECT_TRUE(runService(path, QJsonObject{{"operation", "copy_file"}, {"dest", dest}}));
    EXPECT_EQ(entryNames(target), QStringList({"copy.dat", "copy.id", "copy.ind", "copy.map", "copy.tab"}));
    // The contents must match byte for byte, the TAB header included, although the base name
    // changes from t to copy.
    for (const char *suffix : {"tab", "dat", "map", "id", "ind"})
        EXPECT_EQ(readFile(QDir(target).filePath(QStringLiteral("copy.%1").arg(suffix))),
                  readFile(QDir(dir).filePath(QStringLiteral("t.%1").arg(suffix))))
            << suffix;
    const GdalTab gdal(dest);
    ASSERT_NE(gdal.layer(), nullptr);
    EXPECT_EQ(OGR_L_GetFeatureCount(gdal.layer(), TRUE), 4);

    // Any file of the target's set may belong to another table: nothing is touched.
    struct Case
    {
        const char *label;
        const char *existing;
    };
    // Each case puts one file in the way of new.tab. The last shows that names are compared
    // without regard to case, even where the file system tells NEW.ID and new.id apart.
    for (const Case &c : {Case{"TAB exists", "new.tab"}, Case{"only a MAP exists", "new.map"},
                          Case{"an ID in capitals exists", "NEW.ID"}}) {
        SCOPED_TRACE(c.label);
        const QString other = newScratchDir();
        writeFile(QDir(other).filePath(QString::fromLatin1(c.existing)), "someone else's");
        const auto before = folderSnapshot(other);
        const QString newDest = QDir(other).filePath(QStringLiteral("new.tab"));
        // The same refusal shows in two ways: the service throws, while copyTorvelFiles returns
        // false and logs the error.
        EXPECT_TRUE(errorOf([&] { runService(path, QJsonObject{{"operation", "copy_file"}, {"dest", newDest}}); })
                        .contains(QStringLiteral("already exist")));
        // Starts after the service call, so the message found must come from the direct call.
        log::LogCapture capture;
        EXPECT_FALSE(TabDataProvider::copyTorvelFiles(QFileInfo(path), QFileInfo(newDest)));
        EXPECT_TRUE(capture.contains(log::Level::Error, QStringLiteral("already exist")));
        EXPECT_EQ(folderSnapshot(other), before);
    }
    // The DAT file exists and the target folder is empty, so the refusal comes from the source not
    // being a TAB file.
    EXPECT_FALSE(TabDataProvider::copyTorvelFiles(QFileInfo(QDir(dir).filePath(QStringLiteral("t.dat"))),
                                                  QFileInfo(QDir(newScratchDir()).filePath(QStringLiteral("x.tab")))));
}

TEST(TabServiceOperations, FailedCopyTakesBackWhatItCopied)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 2);
    // A directory in the place of the MAP file fails its copy after TAB and DAT.
    const QString map = QDir(dir).filePath(QStringLiteral("t.map"));
    // The file has to go first, because mkdir cannot create a directory under a name already in
    // use.
    QFile::remove(map);
    QDir(dir).mkdir(QStringLiteral("t.map"));
    const QString target = newScratchDir();
    log::LogCapture capture;
    EXPECT_FALSE(TabDataProvider::copyTorvelFiles(QFileInfo(path), QFileInfo(QDir(target).filePath(QStringLiteral("c.tab")))));
    // The Russian text means "File copy error".
    EXPECT_TRUE(capture.contains(log::Level::Error, QStringLiteral("Ошибка копирования файла")));
    // TAB and DAT had already been copied when MAP failed; an empty folder shows that they were
    // removed again.
    EXPECT_TRUE(entryNames(target).isEmpty());
}

TEST(TabFileSetBackup, CopiesEveryExistingFileOfTheSet)
{
    const QString dir = newScratchDir();
    // Each file holds its own name, so a copy with mixed-up contents is noticed. The set has a DBF
    // in place of a DAT and no index, and c.tab belongs to another table.
    for (const char *name : {"b.tab", "b.dbf", "b.map", "b.id", "c.tab"})
        writeFile(QDir(dir).filePath(QString::fromLatin1(name)), QByteArray(name));
    {
        // The block limits the life of this backup, which is over before the failing case below.
        const utils::TemporaryDir backup = TabDataProvider::backupTorvelFiles(QFileInfo(QDir(dir).filePath(QStringLiteral("b.tab"))));
        ASSERT_TRUE(backup.isValid());
        EXPECT_EQ(entryNames(backup.path()), QStringList({"b.dbf", "b.id", "b.map", "b.tab"}));
        for (const QString &name : entryNames(backup.path()))
            EXPECT_EQ(readFile(backup.filePath(name)), name.toUtf8());
    }
    log::LogCapture capture;
    // The target folder was not created. The try variant reports this by returning false and
    // logging, not by throwing.
    EXPECT_FALSE(TabDataProvider::tryBackupTorvelFiles(QFileInfo(QDir(dir).filePath(QStringLiteral("b.tab"))),
                                                       QDir(QDir(dir).filePath(QStringLiteral("missing")))));
    // The Russian text means "Error creating the backup copy".
    EXPECT_TRUE(capture.contains(log::Level::Error, QStringLiteral("Ошибка создания архивной копии")));
}
