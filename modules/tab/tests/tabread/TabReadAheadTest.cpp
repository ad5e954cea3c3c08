// Window walks that read their hits' DAT records ahead on reader threads give
// what reading them one by one gives: the same features in the same order,
// with the same values, geometry and style, and the same warnings, whatever
// the page, the columns, the cursor type, a walk dropped midway, rows kept
// already or rows that cannot be read.

#include "TabReadSupport.h"

#include <norvia/tab/provider/TabCursor.h>
#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/Logger.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/render/Style.h>

#include <memory>

using namespace norvia;
using namespace norvia::testing;

namespace {

constexpr int Rows = 3000;
// Rows the DAT of the short copy lacks: its MAP objects have no record.
constexpr int MissingRows = 50;

// Neighbouring points are rows far apart; three symbol colours; every 37th row deleted in the DAT.
QString writeScatteredTable(const QString &dir, const QString &baseName)
{
    const QString path = QDir(dir).filePath(baseName + QStringLiteral(".tab"));
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.srs = srs.get();
    spec.geometryType = wkbPoint;
    spec.fields = {{"name", OFTString, 30}, {"num", OFTInteger}};
    const char *colours[] = {"#FF0000", "#00A000", "#0000FF"};
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < Rows; ++i) {
        const int cell = int((qint64(i) * 7919) % Rows);
        features.push_back({{QStringLiteral("row %1").arg(i), QString::number(i * 5)},
                            gdalPoint((cell % 60) * 0.5, (cell / 60) * 0.5),
                            QStringLiteral("SYMBOL(id:\"mapinfo-sym-35\",c:%1,s:12pt)").arg(colours[i % 3])});
    }
    EXPECT_TRUE(writeGdalTable(path, spec, std::move(features)));
    QList<int> deleted;
    for (int row = 4; row < Rows; row += 37)
        deleted.append(row);
    markDeleted(QDir(dir).filePath(baseName + QStringLiteral(".dat")), deleted);
    return path;
}

struct Hit
{
    int id = -1;
    QVector<QVariant> values;
    QRectF bounds;
    std::shared_ptr<render::Style> style;
};

void expectSame(const std::vector<Hit> &actual, const std::vector<Hit> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "feature " << i << ", id " << expected[i].id);
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].values, expected[i].values);
        EXPECT_EQ(actual[i].bounds, expected[i].bounds);
        EXPECT_EQ(actual[i].style != nullptr, expected[i].style != nullptr);
        if (actual[i].style && expected[i].style) {
            EXPECT_TRUE(actual[i].style->isEqual(expected[i].style.get()));
        }
    }
}

// At most `most` features of the cursor.
std::vector<Hit> hits(dp::Cursor &cursor, size_t most = size_t(-1))
{
    std::vector<Hit> result;
    while (result.size() < most && cursor.moveNext()) {
        const dp::Feature &feature = *cursor.item();
        Hit hit;
        hit.id = feature.id().toInt();
        for (int i = 0; i < feature.count(); ++i) {
            const QVariant value = feature.getAttribute(i);
            const auto serializable = value.value<std::shared_ptr<serialization::Serializable>>();
            if (const auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(serializable))
                hit.bounds = geometry->boundingRect();
            else if (const auto style = std::dynamic_pointer_cast<render::Style>(serializable))
                hit.style = style;
            else
                hit.values.append(value);
        }
        result.push_back(std::move(hit));
    }
    return result;
}

// Walks read ahead from the given hit on while it lives.
class ReadAheadAfter
{
public:
    explicit ReadAheadAfter(quint64 hits) : m_before(TabTableReader::readAheadAfter())
    {
        TabTableReader::setReadAheadAfter(hits);
    }
    ~ReadAheadAfter() { TabTableReader::setReadAheadAfter(m_before); }

private:
    quint64 m_before;
};

// No cursor type of the caller's own: windows take the adaptive cursor.
constexpr int DefaultType = -1;

struct Reading
{
    std::vector<Hit> hits;
    QStringList warnings;
};

const QRectF AllWindow(QPointF(-1, -1), QPointF(40, 40));
const QRectF MiddleWindow(QPointF(3.2, 2.1), QPointF(17.9, 11.4));
const QRectF SmallWindow(QPointF(20.1, 5.2), QPointF(21.3, 6.8));
const QStringList EveryColumn = {QStringLiteral("name"), QStringLiteral("num"), QStringLiteral("object")};

class TabReadAheadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QString(newScratchDir());
        s_intact = new QString(writeScatteredTable(*s_dir, QStringLiteral("intact")));
        s_short = new QString(writeScatteredTable(*s_dir, QStringLiteral("short")));
        QFile dat(QDir(*s_dir).filePath(QStringLiteral("short.dat")));
        ASSERT_TRUE(dat.open(QIODevice::ReadWrite));
        ASSERT_TRUE(dat.resize(dat.size() - qint64(MissingRows) * recordLength(dat)));
        dat.close();
        // The short DAT's warning comes with the first opening only.
        openTab(*s_short, dp::Access_ReadOnly);
    }
    static void TearDownTestSuite()
    {
        delete s_short;
        delete s_intact;
        delete s_dir;
    }

    static int recordLength(QFile &dat)
    {
        dat.seek(10);
        const QByteArray bytes = dat.read(2);
        return quint8(bytes[0]) | (quint8(bytes[1]) << 8);
    }

    static dp::CursorPtr select(TabTable &table, const QRectF &window, const QStringList &names,
                                const utils::PageRange &page = {})
    {
        return table.select(dp::QuerySelectInMbr(dp::GeoRect(window, table.coordSystem()), names), page);
    }

    // A window read on a table opened for it: no row is kept from an earlier reading.
    static Reading read(const QString &path, const QRectF &window, const QStringList &names,
                        const utils::PageRange &page, quint64 aheadAfter, int type = DefaultType)
    {
        const ReadAheadAfter road(aheadAfter);
        log::LogCapture log;
        Reading reading;
        {
            const OpenedTab opened = openTab(path, dp::Access_ReadOnly);
            if (type != DefaultType)
                opened.table->setCursorType(TabTableCursorFactory::Type(type));
            reading.hits = hits(*select(*opened.table, window, names, page));
        }
        reading.warnings = log.messages(log::Level::Warning) + log.messages(log::Level::Error);
        return reading;
    }

    static inline QString *s_dir = nullptr;
    static inline QString *s_intact = nullptr;
    static inline QString *s_short = nullptr;
};

} // namespace

TEST_F(TabReadAheadTest, WindowsGiveWhatReadingOneByOneGives)
{
    const struct
    {
        const char *label;
        QStringList names;
    } columns[] = {
        {"every column", EveryColumn},
        {"attributes only", {QStringLiteral("num"), QStringLiteral("name")}},
        {"a column twice", {QStringLiteral("num"), QStringLiteral("object"), QStringLiteral("num")}},
        {"geometry only", {QStringLiteral("object")}},
    };
    const struct
    {
        const char *label;
        QRectF window;
    } windows[] = {{"all", AllWindow}, {"middle", MiddleWindow}, {"small", SmallWindow}};
    const struct
    {
        const char *label;
        utils::PageRange page;
    } pages[] = {
        {"all", utils::PageRange()},
        {"one", utils::PageRange(0, 1)},
        {"a batch", utils::PageRange(10, dbf::DbfReadAhead::Depth)},
        {"a batch and one", utils::PageRange(3, dbf::DbfReadAhead::Depth + 1)},
        {"from the middle", utils::PageRange(500, 700)},
    };
    for (const QString *path : {s_intact, s_short}) {
        SCOPED_TRACE(path->toStdString());
        for (int type : {DefaultType, int(TabTableCursorFactory::Reader), int(TabTableCursorFactory::Buffered)}) {
            for (const auto &column : columns) {
                for (const auto &window : windows) {
                    for (const auto &page : pages) {
                        SCOPED_TRACE(::testing::Message() << "type " << type << ", " << column.label << ", window "
                                                          << window.label << ", page " << page.label);
                        const Reading alone =
                            read(*path, window.window, column.names, page.page, TabTableReader::NeverReadAhead, type);
                        for (quint64 after : {quint64(0), quint64(5), TabTableReader::DefaultReadAheadAfter}) {
                            SCOPED_TRACE(::testing::Message() << "ahead after " << after);
                            const Reading ahead = read(*path, window.window, column.names, page.page, after, type);
                            expectSame(ahead.hits, alone.hits);
                            EXPECT_EQ(ahead.warnings.join(QLatin1Char(10)).toStdString(), alone.warnings.join(QLatin1Char(10)).toStdString());
                        }
                    }
                }
            }
        }
    }
}

// The short copy's rows past its DAT's end are left out with a warning, as
// when they are read one by one; the other rows hold their own values.
TEST_F(TabReadAheadTest, RowsWithoutARecordAreLeftOutWithTheirWarning)
{
    const Reading ahead = read(*s_short, AllWindow, EveryColumn, {}, 0);
    const Reading alone = read(*s_short, AllWindow, EveryColumn, {}, TabTableReader::NeverReadAhead);
    expectSame(ahead.hits, alone.hits);
    EXPECT_EQ(ahead.warnings.join(QLatin1Char(10)).toStdString(), alone.warnings.join(QLatin1Char(10)).toStdString());
    EXPECT_FALSE(ahead.warnings.isEmpty());
    int deleted = 0;
    for (int row = 4; row < Rows - MissingRows; row += 37)
        ++deleted;
    EXPECT_EQ(ahead.hits.size(), size_t(Rows - MissingRows - deleted));
    for (const Hit &hit : ahead.hits) {
        EXPECT_LT(hit.id, Rows - MissingRows);
        ASSERT_EQ(hit.values.size(), 2);
        EXPECT_EQ(hit.values[0].toString(), QStringLiteral("row %1").arg(hit.id));
        EXPECT_EQ(hit.values[1].toInt(), hit.id * 5);
    }
}

// A walk dropped at any point (inside a batch, at its end, past it) leaves
// nothing behind: the features it gave are the first ones, and the next
// walks, over rows now kept and rows not, give everything.
TEST_F(TabReadAheadTest, WalksDroppedMidwayAndWindowsReadAgain)
{
    const Reading expected = read(*s_intact, MiddleWindow, EveryColumn, {}, TabTableReader::NeverReadAhead);
    const Reading all = read(*s_intact, AllWindow, EveryColumn, {}, TabTableReader::NeverReadAhead);
    ASSERT_GT(expected.hits.size(), size_t(3 * dbf::DbfReadAhead::Depth));
    const ReadAheadAfter road(0);
    const OpenedTab opened = openTab(*s_intact, dp::Access_ReadOnly);
    TabTable &table = *opened.table;
    for (size_t dropAt : {size_t(1), size_t(40), size_t(dbf::DbfReadAhead::Depth), size_t(dbf::DbfReadAhead::Depth + 1),
                          size_t(150)}) {
        SCOPED_TRACE(dropAt);
        auto cursor = select(table, MiddleWindow, EveryColumn);
        const std::vector<Hit> first = hits(*cursor, dropAt);
        expectSame(first, std::vector<Hit>(expected.hits.begin(), expected.hits.begin() + long(dropAt)));
    }
    // Read three times: the later passes find every row kept.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        expectSame(hits(*select(table, MiddleWindow, EveryColumn)), expected.hits);
    }
    // Two walks at once: only one has the readers; both give their rows.
    const OpenedTab another = openTab(*s_intact, dp::Access_ReadOnly);
    auto one = select(*another.table, MiddleWindow, EveryColumn);
    auto other = select(*another.table, AllWindow, EveryColumn);
    std::vector<Hit> ofOne = hits(*one, 100);
    expectSame(hits(*other), all.hits);
    const std::vector<Hit> rest = hits(*one);
    ofOne.insert(ofOne.end(), rest.begin(), rest.end());
    expectSame(ofOne, expected.hits);
}

// A walk that spends its time budget goes on on a producer thread at the end
// of a batch read ahead, without losing or repeating a feature.
TEST_F(TabReadAheadTest, HandOverWaitsForTheEndOfABatch)
{
    const QStringList names = {QStringLiteral("num"), QStringLiteral("object")};
    const ReadAheadAfter road(0);
    for (const quint64 count : {quint64(1), quint64(2), quint64(dbf::DbfReadAhead::Depth),
                                quint64(dbf::DbfReadAhead::Depth + 1), quint64(400), utils::PageRange::All}) {
        SCOPED_TRACE(count);
        const utils::PageRange page(7, count);
        const Reading expected = read(*s_intact, MiddleWindow, names, page, TabTableReader::NeverReadAhead);
        const OpenedTab opened = openTab(*s_intact, dp::Access_ReadOnly);
        auto map = opened.table->pool().borrowMap(15);
        map->setSpatialFilter(MiddleWindow);
        map->setFineFilterAny();
        TabTableAdaptiveCursor cursor(opened.table->pool().borrowDat(15), map,
                                      TabDbfFeatureReader(opened.table->tableSchema(), names), TabWalkOrder::Map, page,
                                      std::chrono::nanoseconds(0));
        map.reset();
        expectSame(hits(cursor), expected.hits);
        if (count <= 2) {
            EXPECT_EQ(cursor.job(), nullptr);
        }
        if (count >= 400) {
            EXPECT_NE(cursor.job(), nullptr);
        }
        EXPECT_FALSE(cursor.moveNext());
    }
}
