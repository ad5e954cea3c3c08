// The queries and counts of a TAB table.

#include <norvia/tab/provider/TabTable.h>

#include <norvia/tab/provider/TabReaderPool.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/Operations.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/utils/ToString.h>

namespace norvia {

namespace {

// Threads that read every row of a large table at once.
constexpr std::size_t ParallelReaders = 4;

// A cursor without features rather than a null pointer, so callers can walk the result of a
// refused query as usual.
dp::CursorPtr emptyResult()
{
    return std::make_unique<dp::InMemorySequence>();
}

// The row of an id; false for an id that is not a whole number ("abc").
bool idToRow(const QVariant &id, int &row)
{
    bool ok = false;
    row = id.toInt(&ok);
    return ok;
}

// Walks the ids given to a query by id, reading only those rows.
class TabIdCursor
{
public:
    TabIdCursor(std::shared_ptr<map::MapReadFile> map, TabDbfFeatureReader reader, std::shared_ptr<dbf::DbfTable> table,
                QList<QVariant> ids)
        : m_map(std::move(map)), m_reader(std::move(reader)), m_table(std::move(table)), m_ids(std::move(ids))
    {
    }

    dp::FeaturePtr item() const { return m_current; }
    // Before the first moveNext the index is -1, so even an empty id list is not at its end until
    // moveNext has been called once.
    bool atEnd() const { return m_index == m_ids.size(); }

    bool moveNext()
    {
        // Once the walk has ended the handles below are null; this test keeps a further call from
        // using them.
        if (m_index >= m_ids.size())
            return false;
        for (++m_index; m_index < m_ids.size(); ++m_index) {
            int row = 0;
            if (!idToRow(m_ids.at(m_index), row))
                continue;
            // An id whose row gives no feature is passed over, as one that is no number is: of 3,
            // "abc" and 5, rows 3 and 5 are tried and "abc" never reaches the reader.
            if (auto feature = m_reader.readData(*m_map, *m_table, row)) {
                m_current = std::move(feature);
                return true;
            }
        }
        // The cursor lets go of both borrowed handles as soon as the ids run out, even if its
        // owner keeps it longer.
        m_table.reset();
        m_map.reset();
        m_current.reset();
        return false;
    }

private:
    std::shared_ptr<map::MapReadFile> m_map;
    TabDbfFeatureReader m_reader;
    std::shared_ptr<dbf::DbfTable> m_table;
    dp::FeaturePtr m_current;
    QList<QVariant> m_ids;
    int m_index = -1;
};

// A geometry in the MAP reader's system, or null when it cannot be taken there.
geometry::GeometryConstPtr queryGeometryFor(const map::MapReadFile &map, const dp::QuerySelectInObject &query)
{
    if (!query.geometry())
        return nullptr;
    return geometry::GeometryConstPtr(query.geometry()->transformed(map.coordSystem()));
}

} // namespace

// Chooses how a walk is read. A chosen cursor type or a non-empty NORVIA_CURSOR_OPTIMIZATION rules
// out the adaptive cursor, just as it rules out the parallel one in the select of all rows; the
// factory then decides.
dp::CursorPtr TabTable::makeCursor(const utils::PageRange &range, std::shared_ptr<dbf::DbfTable> table,
                                   std::shared_ptr<map::MapReadFile> map, TabDbfFeatureReader reader,
                                   TabWalkOrder order) const
{
    // A window's hits are often few: reading them here costs less than a hand-off,
    // and a long walk still moves to a producer thread.
    if (order == TabWalkOrder::Map && !m_cursorTypeChosen && qEnvironmentVariableIsEmpty("NORVIA_CURSOR_OPTIMIZATION"))
        return std::make_unique<TabTableAdaptiveCursor>(std::move(table), std::move(map), std::move(reader), order, range);
    // The handles and the reader are passed without std::move, because the fallback below still
    // needs them when the factory returns null.
    if (auto cursor = TabTableCursorFactory::create(cursorType(), range, table, map, reader, order))
        return cursor;
    // A cursor type the factory does not know: the producer-thread cursor serves.
    LOG_WARNING() << QStringLiteral("Unknown cursor type, the default cursor is used");
    auto cursor = std::make_unique<TabTableCursor>(std::move(table), std::move(map), std::move(reader), order);
    // The page is given here and not to the constructor, so the cursor must be started before it
    // is returned.
    cursor->startJob(range);
    return cursor;
}

dp::CursorPtr TabTable::select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const
{
    if (schemaCheckRunning())
        return emptyResult();
    auto dat = m_pool->borrowDat(QueryIdleCount);
    // A negative record count would become a huge quint64, so it is taken as 0 before the page is
    // cropped.
    const utils::PageRange cropped = range.croppedToSize(quint64(std::max(dat->recordCount(), 0)));
    TabDbfFeatureReader reader(tableSchema(), query.names());
    // With no attribute named, the DAT handle alone is enough and no MAP reader is borrowed.
    if (query.names().isEmpty())
        return std::make_unique<TabTableSimpleCursor>(std::move(dat), cropped, std::move(reader));
    auto map = m_pool->borrowMap(QueryIdleCount);
    const int rows = dat->recordCount();
    // Every row of a large table: read on several threads, handed over in row order.
    if (!m_cursorTypeChosen && qEnvironmentVariableIsEmpty("NORVIA_CURSOR_OPTIMIZATION") && cropped.first == 0
        && cropped.count >= quint64(rows) && rows >= TabTableParallelCursor::SmallestTable) {
        // The pair already borrowed is the first of the four, so the loop borrows three more. Each
        // reading thread needs handles of its own.
        std::vector<TabTableParallelCursor::Handles> handles{{std::move(dat), std::move(map)}};
        while (handles.size() < ParallelReaders)
            handles.push_back({m_pool->borrowDat(QueryIdleCount), m_pool->borrowMap(QueryIdleCount)});
        return std::make_unique<TabTableParallelCursor>(std::move(handles), reader, rows);
    }
    return makeCursor(cropped, std::move(dat), std::move(map), std::move(reader), TabWalkOrder::Dat);
}

dp::CursorPtr TabTable::select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const
{
    if (schemaCheckRunning())
        return emptyResult();
    // Paging counts the ids as given, before the cursor skips any: for 7, "abc", 9 and a page of
    // two from the start, only row 7 can come back. Cropping to the list's size also keeps the
    // casts to int below in range.
    const utils::PageRange cropped = range.croppedToSize(quint64(query.ids().size()));
    const QList<QVariant> ids = query.ids().mid(int(cropped.first), int(cropped.count));
    TabDbfFeatureReader reader(tableSchema(), query.names());
    auto map = m_pool->borrowMap(QueryIdleCount);
    auto dat = m_pool->borrowDat(QueryIdleCount);
    return std::make_unique<dp::CursorAdapter<TabIdCursor>>(std::move(map), std::move(reader), std::move(dat), ids);
}

dp::CursorPtr TabTable::select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &range) const
{
    if (schemaCheckRunning())
        return emptyResult();
    dp::GeoRect filter;
    if (!mapFilter(query.rect(), filter))
        return emptyResult();
    auto map = m_pool->borrowMap(QueryIdleCount);
    map->setSpatialFilter(filter.rect());
    map->setFineFilterAny();
    TabDbfFeatureReader reader(tableSchema(), query.names());
    auto dat = m_pool->borrowDat(QueryIdleCount);
    // The page is passed on uncropped, since the number of hits is not known before the walk.
    return makeCursor(range, std::move(dat), std::move(map), std::move(reader), TabWalkOrder::Map);
}

// Writes the window, taken into the table's coordinate system, to `filter` and tells whether it
// can meet the table's bounds. The caller may use `filter` only after true. The window select and
// batchWalk both go through here.
bool TabTable::mapFilter(const dp::GeoRect &window, dp::GeoRect &filter) const
{
    LOG_TRACE() << QStringLiteral("Source MBR: %1").arg(utils::toString(window.rect()));
    const dp::GeoRect table = boundingRect();
    filter = window.transformedToCoordSystem(table.coordSystem());
    if (filter.isUnknown())
        return false;
    LOG_TRACE() << QStringLiteral("Filter MBR: %1").arg(utils::toString(filter.rect()));
    const QRectF wanted = filter.rect().normalized();
    // QRectF::intersects is false for a rectangle without width or height, so a degenerate window
    // is tested by its corner instead: a point at (5, 5) passes for a table spanning (0, 0) to
    // (10, 10). Both tests use the normalized rectangle.
    return filter.isDegenerated() ? table.rect().contains(wanted.topLeft()) : table.rect().intersects(wanted);
}

dp::CursorPtr TabTable::select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &range) const
{
    if (schemaCheckRunning())
        return emptyResult();
    auto map = m_pool->borrowMap(QueryIdleCount);
    auto dat = m_pool->borrowDat(QueryIdleCount);
    const auto wanted = queryGeometryFor(*map, query);
    // The bounding rectangle is already in the MAP reader's system, as queryGeometryFor has
    // transformed the geometry. It narrows the walk; the fine filter set next tests the shapes
    // themselves.
    if (!wanted || !map->setSpatialFilter(wanted->boundingRect()))
        return emptyResult();
    // The lambda holds `wanted` by value, so the filter does not refer to a local variable of this
    // function.
    map->resetFineFilter([wanted](const map::GeometryWithRender &object) {
        return geometry::Intersects(object.geometry, wanted);
    });
    QVector<dp::FeaturePtr> features;
    // The step skips the hits of earlier pages in one call: a page starting at 20 asks for the
    // 21st hit.
    int id = map->getNextFeatureId(-1, range.first + 1);
    TabDbfFeatureReader reader(tableSchema(), query.names());
    // Counts hits walked, not features made. A hit whose row cannot be read still uses up a place,
    // so a page may come out short, but the next one starts at the right hit.
    for (quint64 left = range.count; left != 0 && id >= 0; --left) {
        // MAP ids start at 1 and DAT rows at 0, so the object with id 1 belongs to row 0.
        if (auto feature = reader.readData(*map, *dat, id - 1))
            features.append(std::move(feature));
        id = map->getNextFeatureId(id, 1);
    }
    // The page has been read in full, so the result needs neither handle, unlike the cursors that
    // read while they are walked.
    return std::make_unique<dp::InMemorySequence>(std::move(features));
}

// True for a row that can be read and is not marked deleted; the row counts rest on it.
bool TabTable::recordExists(dbf::DbfTable &table, int row) const
{
    const bool live = !table.isRecordDeleted(row);
    // The error must be looked at after the read, as the deleted flag of a failed read means
    // nothing. It is cleared so that it does not make the next row of a count look missing too.
    if (table.hasError()) {
        table.resetError();
        return false;
    }
    return live;
}

bool TabTable::recordExists(dbf::DbfTable &table, const QVariant &id) const
{
    int row = 0;
    // The order matters: an id that is no number stops here, before its row of no meaning is
    // looked up.
    return idToRow(id, row) && recordExists(table, row);
}

quint64 TabTable::count_impl(const dp::QuerySelectAll &) const
{
    if (schemaCheckRunning())
        return 0;
    auto dat = m_pool->borrowDat(QueryIdleCount);
    quint64 count = 0;
    // The record count includes deleted records, so each row has to be tested: 10 records with 2
    // deleted give 8.
    for (int row = 0; row < dat->recordCount(); ++row)
        count += recordExists(*dat, row) ? 1 : 0;
    return count;
}

quint64 TabTable::count_impl(const dp::QuerySelectById &query) const
{
    if (schemaCheckRunning())
        return 0;
    auto dat = m_pool->borrowDat(QueryIdleCount);
    quint64 count = 0;
    // An id given twice is counted twice: 4 and 4 give 2 when row 4 exists.
    for (const QVariant &id : query.ids())
        count += recordExists(*dat, id) ? 1 : 0;
    return count;
}

quint64 TabTable::count_impl(const dp::QuerySelectInMbr &query) const
{
    if (schemaCheckRunning() || !m_parser->hasGraphics())
        return 0;
    auto map = m_pool->borrowMap(QueryIdleCount);
    if (!map->setSpatialFilter(query.rect()))
        return 0;
    quint64 count = 0;
    for (int id = map->getNextFeatureId(-1); id >= 0; id = map->getNextFeatureId(id)) {
        // A hit counts only when its object can be sought and has a geometry.
        if (map->seek(id) && map->getCurrGeometry().geometry)
            ++count;
    }
    return count;
}

quint64 TabTable::count_impl(const dp::QuerySelectInObject &query) const
{
    if (schemaCheckRunning() || !m_parser->hasGraphics())
        return 0;
    auto map = m_pool->borrowMap(QueryIdleCount);
    const auto wanted = queryGeometryFor(*map, query);
    // A geometry that cannot be taken into the map's system, or a rectangle the reader refuses,
    // counts as no hits.
    if (!wanted || !map->setSpatialFilter(wanted->boundingRect()))
        return 0;
    quint64 count = 0;
    for (int id = map->getNextFeatureId(-1); id >= 0; id = map->getNextFeatureId(id)) {
        if (!map->seek(id))
            continue;
        const auto &object = map->getCurrGeometry();
        // The rectangle alone lets through objects that lie in a corner of the box but miss the
        // shape, so each hit is tested exactly. The matching select leaves this test to the
        // reader's fine filter.
        if (object.geometry && geometry::Intersects(object.geometry, wanted))
            ++count;
    }
    return count;
}

// Makes one feature per hit, holding just the object's bounding rectangle under "rect". No DAT
// record is read.
dp::CursorPtr TabTable::featureBoundingRectsInGeoRect(const dp::GeoRect &rect) const
{
    auto map = m_pool->borrowMap(QueryIdleCount);
    if (!map->setSpatialFilter(rect))
        return emptyResult();
    dp::AttributeList attributes;
    attributes.append(dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("rect"), QMetaType::QRectF, 254, 0)));
    const dp::TableSchema schema(attributes);
    QVector<dp::FeaturePtr> features;
    for (int id = map->getNextFeatureId(-1); id >= 0; id = map->getNextFeatureId(id)) {
        map->seek(id);
        features.append(std::make_shared<dp::Feature>(schema, QVariant(id),
                                                      QVector<QVariant>{map->currFeatureBoundingRect()}));
    }
    return std::make_unique<dp::InMemorySequence>(std::move(features));
}

render::StyleWithDataList TabTable::usedStyles_impl() const
{
    auto map = m_pool->borrowMap(QueryIdleCount);
    render::StyleWithDataList styles;
    for (int id = map->getNextFeatureId(-1); id >= 0; id = map->getNextFeatureId(id)) {
        if (!map->seek(id))
            continue;
        if (auto style = map->getCurrStyle()) {
            render::StyleWithData entry(std::move(style), QVariant());
            // Entries carry an empty QVariant, so objects that share a style add it once and the
            // list keeps the order of first use. The search is linear, so the cost grows with the
            // number of different styles.
            if (!styles.contains(entry))
                styles.append(entry);
        }
    }
    return styles;
}

QRectF TabTable::getMBR_impl() const
{
    // The borrowed handle is a temporary and is let go when the statement ends; the rectangle is
    // returned by value.
    return m_pool->borrowMap(QueryIdleCount)->rect();
}

std::vector<int> TabTable::contentTypes() const
{
    return m_pool->borrowMap(QueryIdleCount)->contentTypes();
}

// On a spatial table, asking for the object also brings in its rendition: "OBJ" alone becomes
// "OBJ" and "tr$$_rendition". Other name lists, and those of tables without geometry, pass
// unchanged.
dp::ModifiedTableSchema TabTable::prepareResultSchema(const dp::TableQuery &query) const
{
    QStringList names = query.names();
    const QString rendition = QStringLiteral("tr$$_rendition");
    if (isSpatial()
        && (names.contains(QStringLiteral("object"), Qt::CaseInsensitive)
            || names.contains(QStringLiteral("obj"), Qt::CaseInsensitive))
        && !names.contains(rendition, Qt::CaseSensitive))
        names.append(rendition);
    // Names match as the feature reader matches them, so the schema describes the features delivered.
    return dp::ModifiedTableSchema(tableSchema(), names, Qt::CaseInsensitive);
}

} // namespace norvia
