// Damaged copies of real TAB tables, the damage a disk error or a half-copied
// folder leaves: each opens with the records that are there and one warning,
// or fails at once with a message naming the file and what is wrong with it.

#include "../tabread/TabReadSupport.h"

#include <norvia/testing/GdalPeer.h>

#include <norvia/Logger.h>

#include <QtEndian>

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
