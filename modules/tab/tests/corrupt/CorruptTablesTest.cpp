// Damaged copies of real TAB tables, the damage a disk error or a half-copied
// folder leaves: each opens with the records that are there and one warning,
// or fails at once with a message naming the file and what is wrong with it.

#include "../tabread/TabReadSupport.h"

#include <norvia/testing/GdalPeer.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/geometry/WktWkb.h>

#include <QCoreApplication>
#include <QtEndian>

#include <cpl_error.h>

#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

struct TableDamage
{
    const char *name;
    const char *table;  // base name in the shared test data
    const char *member; // suffix of the damaged file
    // Edits the member's bytes; a null function leaves the member for `replace`.
    std::function<void(QByteArray &)> edit;
    // The message, with %1 for the damaged member's path.
    QString message;
    // True: a warning and the table opens with `records`; false: opening throws the message.
    bool opens;
    quint64 records;
};

void putInt32(QByteArray &bytes, int at, quint32 value) { qToLittleEndian(value, bytes.data() + at); }
void putInt16(QByteArray &bytes, int at, quint16 value) { qToLittleEndian(value, bytes.data() + at); }

// The count warning, %1 left for the path.
QString countWarning(quint32 declared, int held)
{
    return QStringLiteral("DBF: в заголовке файла %1 указано записей: ") + QString::number(declared)
        + QStringLiteral(", файл вмещает %2; читаются %2").arg(held);
}
const QString DatNotOpen = QStringLiteral("DAT-файл '%1' не открыт: его нет, он не читается или в нём нет заголовка "
                                          "dBase, умещающегося в файле");

std::vector<TableDamage> damages()
{
    return {
        {"DAT record count past the end of the file", "second_table", "dat",
         [](QByteArray &b) { putInt32(b, 4, 0x00ff0001); }, countWarning(0x00ff0001, 1),
         true, 1},
        {"DAT count of one record more", "all_geoms", "dat",
         [](QByteArray &b) { putInt32(b, 4, qFromLittleEndian<quint32>(b.constData() + 4) + 1); },
         countWarning(17, 16), true, 16},
        {"DAT record length past the end of the file", "second_table", "dat", [](QByteArray &b) { putInt16(b, 10, 0xfff0); },
         countWarning(1, 0), true, 0},
        {"DAT header length past the end of the file", "second_table", "dat", [](QByteArray &b) { putInt16(b, 8, 0xff00); },
         DatNotOpen, false, 0},
        {"DAT cut inside its header", "all_geoms", "dat", [](QByteArray &b) { b.truncate(20); }, DatNotOpen, false, 0},
        {"empty TAB file", "second_table", "tab", [](QByteArray &b) { b.clear(); },
         QStringLiteral("TAB-файл '%1' пуст"), false, 0},
        {"TAB file that is no TAB header", "second_table", "tab", [](QByteArray &b) { b.replace("!table", "!tabel"); },
         QStringLiteral("Файл '%1' не является заголовком TAB-таблицы (нет строки \"!table\")"), false, 0},
        {"TAB file that is a directory", "second_table", "tab", nullptr, QStringLiteral("'%1' - папка, а не TAB-файл"),
         false, 0},
    };
}

QString damagedCopy(const TableDamage &d)
{
    const QString dir = newScratchDir();
    copyTestDataSet(QStringLiteral("tab"), QString::fromLatin1(d.table), dir);
    const QString member = QDir(dir).filePath(QStringLiteral("%1.%2").arg(QLatin1String(d.table), QLatin1String(d.member)));
    QFile::setPermissions(member, QFile::ReadOwner | QFile::WriteOwner);
    if (d.edit) {
        QByteArray bytes = readFile(member);
        d.edit(bytes);
        writeFile(member, bytes);
    } else {
        QFile::remove(member);
        QDir().mkpath(member);
    }
    return member;
}

quint64 readEveryFeature(TabTable &table)
{
    quint64 read = 0;
    auto cursor = table.select(dp::QuerySelectAll(table.tableSchema().names()));
    while (cursor->moveNext())
        read += cursor->item() != nullptr;
    return read;
}

} // namespace

TEST(CorruptTables, eachDamageOpensWhatIsThereOrSaysWhatIsWrong)
{
    for (const TableDamage &d : damages()) {
        SCOPED_TRACE(d.name);
        const QString member = damagedCopy(d);
        const QString tab = QFileInfo(member).absolutePath() + QLatin1Char('/') + QLatin1String(d.table) + ".tab";
        const QString expected = d.message.arg(QFileInfo(member).absoluteFilePath());
        log::LogCapture capture;
        if (d.opens) {
            const auto opened = openTab(tab, dp::Access_ReadOnly);
            ASSERT_NE(opened.table, nullptr);
            EXPECT_EQ(opened.table->count(dp::QuerySelectAll()), d.records);
            EXPECT_EQ(readEveryFeature(*opened.table), d.records);
            EXPECT_EQ(capture.messages(log::Level::Warning).count(expected), 1) << capture.messages(log::Level::Warning).join("\n").toStdString();
            // GDAL reads the same records from the same file.
            const GdalPeer gdal(tab, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
            if (gdal.isOpen()) {
                EXPECT_EQ(gdal.rows().size(), d.records);
            }
        } else {
            try {
                openTab(tab, dp::Access_ReadOnly);
                ADD_FAILURE() << "opened";
            } catch (const std::exception &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), expected);
            }
        }
    }
}

namespace {

// MAP files the mutation campaign damaged: the header's grid scale bytes
// changed so that a coordinate reads as a number far beyond any grid, or as
// no number at all. The table opens and reads; writing the geometry as WKT
// refuses it with the text, where GEOS's writer used to overflow its stack.
struct GridDamage
{
    const char *name;
    const char *table;
    std::vector<std::pair<int, quint8>> bytes; // offset in the MAP file, new byte
    const char *wktMessage;
};

const GridDamage gridDamages[] = {
    {"scale exponent and a point's bytes", "single_point_mapinfo",
     {{0x167, 0xab}, {0x17f, 0x02}, {0x615, 0xff}, {0x616, 0xff}, {0x617, 0xff}, {0x618, 0xff}},
     "Coordinates too large to write as WKT: 3.1432926410000001e+305"},
    {"scale exponent and sign", "first_table", {{0x14c, 0xa7}, {0x15c, 0x7b}, {0x17f, 0xc1}, {0x81b, 0xb9}},
     "Coordinates too large to write as WKT: nan"},
};

} // namespace

TEST(CorruptTables, damagedGridScalesReadAndRefuseWkt)
{
    for (const GridDamage &d : gridDamages) {
        SCOPED_TRACE(d.name);
        const QString dir = newScratchDir();
        copyTestDataSet(QStringLiteral("tab"), QString::fromLatin1(d.table), dir);
        const QString map = QDir(dir).filePath(QLatin1String(d.table) + QStringLiteral(".map"));
        QFile::setPermissions(map, QFile::ReadOwner | QFile::WriteOwner);
        QByteArray bytes = readFile(map);
        for (const auto &[at, value] : d.bytes)
            bytes[at] = char(value);
        writeFile(map, bytes);

        const auto opened = openTab(QDir(dir).filePath(QLatin1String(d.table) + QStringLiteral(".tab")), dp::Access_ReadOnly);
        ASSERT_NE(opened.table, nullptr);
        auto cursor = opened.table->select(dp::QuerySelectAll(opened.table->tableSchema().names()));
        QStringList refusals;
        while (cursor->moveNext()) {
            const auto feature = cursor->item();
            ASSERT_NE(feature, nullptr);
            const auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(
                feature->getAttribute(QStringLiteral("object")).value<std::shared_ptr<serialization::Serializable>>());
            const auto *wkt = dynamic_cast<const geometry::WktWkb *>(geometry.get());
            if (!wkt)
                continue;
            try {
                wkt->exportToWkt();
            } catch (const std::exception &e) {
                refusals << QString::fromUtf8(e.what());
            }
        }
        EXPECT_EQ(refusals, QStringList{QString::fromLatin1(d.wktMessage)});
    }
}

// Damaged all_geoms files from the mutation campaign: the scale bytes put
// the text height and the rounded corners beyond the grid's integers, or a
// text's angle to no number. The export writes every feature, distances held
// at the grid's edge and such an angle as no turn, and warns once that
// objects lie outside the bounds; GDAL reads the copy.
struct ExportDamage
{
    const char *name;
    std::vector<std::pair<int, quint8>> bytes; // offset in the MAP file, new byte
};

const ExportDamage exportDamages[] = {
    {"distances beyond the grid",
     {{0x11b, 0x04}, {0x11c, 0x00}, {0x11d, 0x00}, {0x41e, 0xff}, {0x41f, 0xff}, {0x420, 0xff}, {0x421, 0xff},
      {0x935, 0x80}, {0xfc9, 0xff}}},
    {"text angle of no number",
     {{0x17f, 0xfe}, {0x4d9, 0x01}, {0x4da, 0x00}, {0x4db, 0x00}, {0x4dc, 0x00}, {0x81b, 0x01}, {0x81d, 0xff},
      {0xab3, 0x02}}},
};

TEST(CorruptTables, damagedMapFilesExportEveryFeature)
{
    for (const ExportDamage &d : exportDamages) {
        SCOPED_TRACE(d.name);
        QString tabs[2];
        for (QString &tab : tabs) {
            const QString dir = newScratchDir();
            copyTestDataSet(QStringLiteral("tab"), QStringLiteral("all_geoms"), dir);
            const QString map = QDir(dir).filePath(QStringLiteral("all_geoms.map"));
            QFile::setPermissions(map, QFile::ReadOwner | QFile::WriteOwner);
            QByteArray bytes = readFile(map);
            for (const auto &[at, value] : d.bytes)
                bytes[at] = char(value);
            writeFile(map, bytes);
            tab = QDir(dir).filePath(QStringLiteral("all_geoms.tab"));
        }
        const auto source = openTab(tabs[0], dp::Access_ReadOnly);
        const auto target = openTab(tabs[1], dp::Access_ReadWrite);
        ASSERT_NE(source.table, nullptr);
        ASSERT_NE(target.table, nullptr);
        dp::ProviderExportContext context;
        context.sourceSchema = source.table->tableSchema();
        QVector<int> from;
        for (const QString &name : target.table->tableSchema().names())
            from.append(context.sourceSchema.tryIndexOf(name));
        context.setTargetSchema(dp::ModifiedTableSchema(target.table->tableSchema().attributes(), from));
        // The MAP writer reports the bounds through GDAL's error handler.
        QStringList warnings;
        CPLPushErrorHandlerEx(
            [](CPLErr, CPLErrorNum, const char *message) {
                static_cast<QStringList *>(CPLGetErrorHandlerUserData())->append(QString::fromUtf8(message));
            },
            &warnings);
        QVector<Notification> pushed;
        const QMetaObject::Connection shown = QObject::connect(
            NotificationManager::instance(), &NotificationManager::pushed, [&pushed](const Notification &n) { pushed.append(n); });
        auto cursor = source.table->select(dp::QuerySelectAll(context.sourceSchema.names()));
        target.table->exportCursor(*cursor, context);
        CPLPopErrorHandler();
        QCoreApplication::processEvents();
        QObject::disconnect(shown);
        // The user learns of it too, with the table named.
        ASSERT_EQ(pushed.size(), 1);
        EXPECT_EQ(pushed[0].role(), Notification::Warning);
        EXPECT_TRUE(pushed[0].text().contains(tabs[1])) << pushed[0].text().toStdString();

        EXPECT_EQ(target.table->exportFailures(), 0);
        EXPECT_EQ(warnings.filter(QStringLiteral("Some objects were written outside of the file's predefined bounds.")).size(), 1)
            << warnings.join("\n").toStdString();
        const auto reopened = openTab(tabs[1], dp::Access_ReadOnly);
        EXPECT_EQ(readEveryFeature(*reopened.table), 16u);
        const GdalPeer gdal(tabs[1], GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
        EXPECT_EQ(gdal.rows().size(), 16u);
    }
}
