/*
 * Serves an OGR layer as an editable table: counts, selections, styles in use and saving. A query
 * becomes a Filter, and countWith or selectWith takes both locks and either reads point records
 * straight from the shapefile or sets the filter on the layer and reads through GDAL. Selected
 * features pass through Conversion, which turns them into packed batches of rows, on several
 * threads when there are many, and keeps the order of reading. The layer's filter and reading
 * position are shared state, so the locks are held for a whole read; the cursor handed back holds
 * its rows in memory and needs neither the layer nor the locks.
 */
#include <norvia/ogr/OgrTable.h>

#include "OgrArrowFeatures.h"
#include "OgrHeldRows.h"
#include "ShapefilePoints.h"

#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrErrors.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>
#include <norvia/ogr/OgrTableSchemaDriver.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/OverrideTableSchemaDefinition.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/FeatureStyleProvider.h>
#include <norvia/render/MapContext.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QCoreApplication>
#include <QThread>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace norvia {

namespace {

std::logic_error layerNotFound()
{
    return std::logic_error(QObject::tr("Слой OGR не найден").toStdString());
}

// A stored geometry among the values of a feature.
bool holdsGeometry(const QVariant &value)
{
    // convert() changes a QVariant in place, so it works on a copy. A null pointer inside passes
    // the conversion and fails the cast below.
    QVariant converted = value;
    if (!converted.convert(dp::serializableMetaType()))
        return false;
    return dynamic_cast<const geometry::Geometry *>(converted.value<serialization::SerializablePtr>().get()) != nullptr;
}

} // namespace

// Both locks, exclusively, in their order.
class OgrTable::Locks
{
public:
    Locks(QReadWriteLock &table, QReadWriteLock &source) : m_table(table), m_source(source)
    {
        // The order is fixed, so two threads that take the pair through this class cannot each
        // hold the lock the other waits for.
        m_table.lockForWrite();
        m_source.lockForWrite();
    }
    ~Locks()
    {
        m_source.unlock();
        m_table.unlock();
    }
    Locks(const Locks &) = delete;
    Locks &operator=(const Locks &) = delete;

private:
    // Held by reference: both locks have to outlive this object.
    QReadWriteLock &m_table;
    QReadWriteLock &m_source;
};

// What one count or selection filters by; set on the layer (after a reset
// of its reading) for the life of the object.
class OgrTable::Filter
{
public:
    enum Kind { None, Rect, Geometry, Condition };

    static Filter none() { return Filter(None); }
    bool isNone() const { return m_kind == None; }
    // The rectangle of a rectangle filter, else null.
    const QRectF *rectangle() const { return m_kind == Rect ? &m_rect : nullptr; }
    static Filter rect(const QRectF &rect)
    {
        Filter filter(Rect);
        filter.m_rect = rect;
        return filter;
    }
    static Filter geometry(std::shared_ptr<const geometry::Geometry> geometry)
    {
        Filter filter(Geometry);
        filter.m_geometry = std::move(geometry);
        return filter;
    }
    static Filter condition(QByteArray text)
    {
        Filter filter(Condition);
        filter.m_condition = std::move(text);
        return filter;
    }

    class Applied
    {
    public:
        Applied(const Filter &filter, OGRLayerH layer) : m_kind(filter.m_kind), m_layer(layer)
        {
            // Features are then read from the first one again, not from where an earlier query
            // stopped.
            OGR_L_ResetReading(layer);
            switch (m_kind) {
            case None:
                break;
            case Rect:
                OGR_L_SetSpatialFilterRect(layer, filter.m_rect.left(), filter.m_rect.top(), filter.m_rect.right(),
                                           filter.m_rect.bottom());
                break;
            case Geometry: {
                ogr_geos::ContextPtr context = ogr_geos::createContext();
                const handles::SharedOgrGeometry ogr = OgrGeometryAttributeDefinition::ogrGeometry(*filter.m_geometry, context.get());
                // No layer filter is set in this case, so a read would return the whole layer; the
                // flag makes the callers answer with nothing instead.
                if (!ogr) {
                    m_empty = true;
                    break;
                }
                // GDAL keeps its own copy of the filter geometry, so this one and its context may
                // go at the end of the block.
                OGR_L_SetSpatialFilter(layer, ogr.get());
                break;
            }
            case Condition:
                // Clears an older error, so that the message read below belongs to this filter.
                gdal::resetError();
                if (OGR_L_SetAttributeFilter(layer, filter.m_condition.constData()) != OGRERR_NONE) {
                    const QString message = gdal::lastErrorMessage(QString::fromUtf8(filter.m_condition));
                    // Cleared by hand: the destructor does not run for an object whose constructor
                    // throws.
                    OGR_L_SetAttributeFilter(layer, nullptr);
                    throw std::runtime_error(message.toStdString());
                }
                break;
            }
        }
        ~Applied()
        {
            // The handle is shared with later queries, which would silently see fewer features if
            // the filter stayed. An attribute filter and a spatial one are cleared by separate
            // calls.
            if (m_kind == Condition)
                OGR_L_SetAttributeFilter(m_layer, nullptr);
            else if (m_kind != None)
                OGR_L_SetSpatialFilter(m_layer, nullptr);
        }
        Applied(const Applied &) = delete;
        Applied &operator=(const Applied &) = delete;
        // The filter's geometry maps to nothing: nothing matches.
        bool matchesNothing() const { return m_empty; }

    private:
        // The kind and the layer are all the destructor needs, so no reference to the Filter is
        // kept.
        Kind m_kind;
        OGRLayerH m_layer;
        bool m_empty = false;
    };

private:
    explicit Filter(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    QRectF m_rect;
    std::shared_ptr<const geometry::Geometry> m_geometry;
    QByteArray m_condition;
};

// The answer of a rectangle query taken from the shapefile itself. It refers to the reader the
// table owns, which pointFile may replace, so it is used only while the locks are held.
struct OgrTable::PointRecords
{
    const shp_direct::PointFile &file;
    // Deleted ones among them.
    std::vector<qint64> records;
};

OgrTable::OgrTable(std::shared_ptr<const dp::NamedObjectDefinition> definition, OgrDataSource *source)
    : dp::EditableTable(source ? source->shared_from_this() : nullptr), m_definition(std::move(definition)),
      m_lock(std::make_unique<QReadWriteLock>())
{
    // The coordinate system comes first because the schema below is asked for with it.
    if (const auto *override = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(m_definition.get()))
        m_coordSystem = override->coordSystem();
    if (source) {
        m_source = std::static_pointer_cast<OgrDataSource>(source->shared_from_this());
        // layer() looks into m_source, so the source has to be set by now; it throws when the
        // layer is missing, and the table is then not constructed.
        m_schema = m_source->getSchemaForLayer(layer(), m_coordSystem, QString());
        if (const auto *override = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(m_definition.get()))
            m_schema = override->overrideSchema(m_schema);
    }
    const QFileInfo file(sourcefilePath());
    // Without a source the path is empty, has no suffix, and leads to the general driver.
    if (utils::hasSuffix(file, QStringList{QStringLiteral("shp"), QStringLiteral("shz")}))
        m_schemaDriver = std::make_unique<ShpTableSchemaDriver>();
    else
        m_schemaDriver = std::make_unique<OgrTableSchemaDriver>();
    if (m_source) {
        // A layer that already gives UTF-8 needs no codec; otherwise the driver works with the
        // codec of the data source.
        if (!areStringsInUtf8())
            m_schemaDriver->setTextCodec(m_source->dataSourceCodec());
        if (!m_source->isShapefile()) {
            // Time types are appended to the driver's own list, so the types it allowed before
            // remain in the one passed on.
            std::vector<int> types = m_schemaDriver->allowedSimpleTypes();
            types.push_back(QMetaType::QTime);
            types.push_back(QMetaType::QDateTime);
            m_schemaDriver->overrideAllowedSimpleTypes(std::move(types));
        }
    }
    // A KML table is known by what it was asked as; others by their layer.
    setName(m_source && !m_source->isKML() ? QString::fromUtf8(OGR_L_GetName(layer())) : m_definition->name());
}

OgrTable::~OgrTable() = default;

// Finds the layer afresh at each call, first by the name as given, then by its valid form. It
// throws rather than return null, so callers use the handle without a test.
OGRLayerH OgrTable::layer() const
{
    if (!m_source)
        throw layerNotFound();
    OGRLayerH found = m_source->getLayerByName(m_definition->name());
    if (!found)
        found = m_source->getLayerByValidName(m_definition->name());
    if (!found)
        throw layerNotFound();
    return found;
}

const dp::TableSchemaDriver *OgrTable::tableSchemaDriver() const
{
    return m_schemaDriver.get();
}

dp::AccessMode OgrTable::accessMode() const
{
    if (!m_source)
        throw std::logic_error(QCoreApplication::translate("QObject", "Не задан источник OGR").toStdString());
    return m_source->accessMode();
}

bool OgrTable::isSpatial() const
{
    // Answered without a lock or a layer lookup when there is no coordinate system: such a table
    // is not spatial even if its layer has geometry.
    if (!m_coordSystem || !m_source)
        return false;
    Locks locks(*m_lock, m_source->sourceLock);
    return OGR_L_GetGeomType(layer()) != wkbNone;
}

dp::FeatureIdComparator OgrTable::featureIdComparator() const
{
    static const dp::FeatureIdComparator comparator = [](const QVariant &a, const QVariant &b) {
        // Ids compare as numbers, so 9 comes before 10, which text order would reverse. An id that
        // is not a number counts as 0.
        return a.toLongLong() < b.toLongLong();
    };
    return comparator;
}

bool OgrTable::isShapefile() const { return m_source && m_source->isShapefile(); }
bool OgrTable::isKML() const { return m_source && m_source->isKML(); }
bool OgrTable::isDBF() const { return m_source && m_source->isDBF(); }
bool OgrTable::isGML() const { return m_source && m_source->isGML(); }
bool OgrTable::isGDB() const { return m_source && m_source->isGDB(); }

QString OgrTable::sourcefilePath() const
{
    return m_source ? m_source->fileDefinition()->path() : QString();
}

// The encoding of the layer's strings. Filter texts are encoded with it too, so that OGR compares
// like with like.
QTextCodec *OgrTable::codec() const
{
    if (m_source && !areStringsInUtf8())
        return m_source->dataSourceCodec();
    return QTextCodec::codecForName("utf-8");
}

bool OgrTable::areStringsInUtf8() const
{
    return OGR_L_TestCapability(layer(), OLCStringsAsUTF8) != 0;
}

bool OgrTable::isGeometryReadOnly() const
{
    // A driver that does not know this capability name answers 0, so its geometry counts as
    // writable.
    return OGR_L_TestCapability(layer(), "IS_GEOMETRY_FGF") != 0;
}

QList<int> OgrTable::contentTypes() const
{
    if (!m_source)
        return {};
    Locks locks(*m_lock, m_source->sourceLock);
    // Single and multi kinds share a number. A layer of no declared kind, wkbUnknown, gives an
    // empty list.
    switch (OGR_L_GetGeomType(layer())) {
    case wkbPoint:
    case wkbMultiPoint:
        return {1};
    case wkbLineString:
    case wkbMultiLineString:
        return {2};
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        return {3};
    default:
        return {};
    }
}

OGRStyleTableH OgrTable::styleTable(OGRLayerH layer) const
{
    // The source's table wins over the layer's own. Callers make sure there is a source.
    OGRStyleTableH table = m_source->styleTable();
    return table ? table : OGR_L_GetStyleTable(layer);
}

// The query's geometry in the table's coordinate system, or null when the query has none, which
// callers answer with an empty result.
std::shared_ptr<const geometry::Geometry> OgrTable::inTableSystem(const dp::QuerySelectInObject &query) const
{
    const auto &geometry = query.geometry();
    if (!geometry)
        return nullptr;
    const cs::CoordSystemPtr querySystem = geometry->coordSystem();
    // When either system is unknown there is nothing to convert between, and the geometry is used
    // as it stands.
    if (querySystem && m_coordSystem && !querySystem->isEqual(m_coordSystem, cs::CoordSystem::CheckInternalRect))
        return std::shared_ptr<const geometry::Geometry>(geometry->transformed(m_coordSystem));
    return geometry;
}

quint64 OgrTable::countWith(const Filter &filter) const
{
    if (!m_source)
        return 0;
    Locks locks(*m_lock, m_source->sourceLock);
    OGRLayerH handle = layer();
    // Tried before the layer filter is set, since this way needs none. The records found may
    // include deleted ones, which must not count.
    if (const auto direct = directPoints(filter, handle))
        return quint64(std::count_if(direct->records.begin(), direct->records.end(),
                                     [&](qint64 record) { return !direct->file.deleted(record); }));
    // Declared after the locks, so it is destroyed before them: the filter is gone from the layer
    // by the time another thread may use it.
    const Filter::Applied applied(filter, handle);
    if (applied.matchesNothing())
        return 0;
    // TRUE makes the driver count by reading if it has no ready number. A negative result, its
    // sign of failure, becomes 0.
    const GIntBig count = OGR_L_GetFeatureCount(handle, TRUE);
    return count > 0 ? static_cast<quint64>(count) : 0;
}

// Picks the way to read, the most direct first: point records within a rectangle, the whole point
// file, then GDAL. The first two do without a layer filter.
dp::CursorPtr OgrTable::selectWith(const Filter &filter, const QStringList &names, const utils::PageRange &range) const
{
    if (!m_source)
        return std::make_unique<dp::InMemorySequence>();
    Locks locks(*m_lock, m_source->sourceLock);
    OGRLayerH handle = layer();
    if (const auto direct = directPoints(filter, handle))
        return readRecords(direct->file, &direct->records, names, handle);
    // A page is left to GDAL: the reader of the file is asked here for every record, not for a
    // range.
    if (filter.isNone() && range.isAll())
        if (const shp_direct::PointFile *points = pointFile(handle))
            return readRecords(*points, nullptr, names, handle);
    const Filter::Applied applied(filter, handle);
    if (applied.matchesNothing())
        return std::make_unique<dp::InMemorySequence>();
    // The last argument says that no filter is set. The faster ways of reading a whole layer may
    // be used only then, since handles opened for them would not carry the filter.
    return readFeatures(handle, names, range, filter.isNone());
}

quint64 OgrTable::count_impl(const dp::QuerySelectAll &) const
{
    return countWith(Filter::none());
}

quint64 OgrTable::count_impl(const dp::QuerySelectInMbr &query) const
{
    // The layer's filter works in table coordinates, so the query's rectangle is converted first.
    return countWith(Filter::rect(query.rect().transformedToCoordSystem(m_coordSystem).rect()));
}

quint64 OgrTable::count_impl(const dp::QuerySelectInObject &query) const
{
    const auto geometry = inTableSystem(query);
    return geometry ? countWith(Filter::geometry(geometry)) : 0;
}

quint64 OgrTable::count_impl(const dp::QuerySelectWithFilter &query) const
{
    // OGR takes the condition as bytes, so it has to be in the encoding of the layer's own
    // strings.
    return countWith(Filter::condition(codec()->fromUnicode(query.filter())));
}

quint64 OgrTable::count_impl(const dp::QuerySelectById &query) const
{
    // Counted by reading, since ids may be missing. For ids 5, 7 and "x" with no feature 7, the
    // count is 1.
    const dp::CursorPtr cursor = select_impl(query, utils::PageRange());
    quint64 count = 0;
    while (cursor->moveNext())
        ++count;
    return count;
}

dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const
{
    return selectWith(Filter::none(), query.names(), range);
}

// The page range is not applied here or in the selections below: their cursors hold each match.
// Only QuerySelectAll passes a range on.
dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &) const
{
    const QRectF rect = query.rect().transformedToCoordSystem(m_coordSystem).rect();
    return selectWith(Filter::rect(rect), query.names(), utils::PageRange());
}

dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &) const
{
    const auto geometry = inTableSystem(query);
    if (!geometry)
        return std::make_unique<dp::InMemorySequence>();
    return selectWith(Filter::geometry(geometry), query.names(), utils::PageRange());
}

dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectWithFilter &query, const utils::PageRange &) const
{
    return selectWith(Filter::condition(codec()->fromUnicode(query.filter())), query.names(), utils::PageRange());
}

// Fetches features one by one, so rows come in the order of the ids, not in that of the layer. Ids
// that are not numbers or have no feature give no row.
dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectById &query, const utils::PageRange &) const
{
    QVector<dp::FeaturePtr> features;
    if (!m_source)
        return std::make_unique<dp::InMemorySequence>();
    const dp::ModifiedTableSchema schema(m_schema, query.names(), Qt::CaseSensitive);
    Locks locks(*m_lock, m_source->sourceLock);
    OGRLayerH handle = layer();
    OGRStyleTableH styles = styleTable(handle);
    OGR_L_ResetReading(handle);
    for (const dp::FeatureId &id : query.ids()) {
        bool ok = false;
        const qlonglong fid = id.toLongLong(&ok);
        if (!ok)
            continue;
        // The handle is ours to free; the wrapper does so at the end of each turn, after the
        // feature has been converted.
        const handles::OgrFeature feature(OGR_L_GetFeature(handle, fid));
        if (feature)
            features.append(m_source->featureFromOgr(feature.get(), schema, styles));
    }
    return std::make_unique<dp::InMemorySequence>(std::move(features));
}

// Converts OGR features into held rows, a batch at a time. The first batch
// is converted by the reading thread when it is the only one; from the second
// on, worker threads convert while the reading thread reads on. Batches come
// back in the order they were read.
class OgrTable::Conversion
{
public:
    Conversion(const OgrTable &table, dp::TableSchema schema, int geometryIndex, OgrReadContext context)
        : m_table(table), m_schema(std::move(schema)), m_plan(dp::attributePlan<const OgrFieldSupport>(m_schema)),
          m_geometryIndex(geometryIndex), m_context(context)
    {
    }
    // Also runs when the reading thread throws. Destroying a std::thread that was not joined would
    // end the program.
    ~Conversion()
    {
        stopWorkers();
    }
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    // The feature converted into `target`; false when it makes no row.
    bool convert(OGRFeatureH feature, dp::Feature &target) const
    {
        // A feature that cannot be converted is logged and skipped, so one bad record does not end
        // the read.
        try {
            m_table.m_source->readFeature(feature, target, m_plan, m_context);
        } catch (const std::exception &) {
            LOG_ERROR() << ErrorTracer::traceFatalError().join(QLatin1Char(';'));
            return false;
        }
        // An index of -1 asks for no geometry. Otherwise a row without one is dropped, even though
        // its other values were read.
        return m_geometryIndex < 0 || holdsGeometry(target.getAttribute(m_geometryIndex));
    }

    dp::FeaturePtr convert(OGRFeatureH feature) const
    {
        // Each feature gets an object of its own here, since the caller may keep it, unlike the
        // reused one of the batch conversions.
        auto converted = std::make_shared<dp::Feature>(m_schema, dp::FeatureId());
        return convert(feature, *converted) ? converted : nullptr;
    }

    void add(handles::OgrFeature feature)
    {
        m_filling.push_back(std::move(feature));
        // 2047 features start no thread, and finish converts them. Of 5000, two batches of 2048 go
        // to the workers from here and finish submits the last 904.
        if (m_filling.size() == BatchSize)
            submit();
    }

    // Ends the reading and gives the batches in order. Called once, after the last feature was
    // added.
    ogr_rows::RowBatches finish()
    {
        if (m_workers.empty()) {
            // After a read in parts m_filling is empty and m_done already holds the rows; the
            // empty batch made here is then not added.
            ogr_rows::RowBatch batch = convertBatch(Batch{0, std::move(m_filling), nullptr});
            m_filling.clear();
            if (batch.count() > 0)
                m_done.push_back(std::move(batch));
        } else {
            if (!m_filling.empty())
                submit();
            // Workers write m_done and m_failure, so both are read only after the threads are
            // joined; no lock is needed from there on.
            stopWorkers();
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
        ogr_rows::RowBatches batches;
        batches.reserve(m_done.size());
        // A slot stays empty when none of its features made a row.
        for (ogr_rows::RowBatch &batch : m_done)
            if (batch.count() > 0)
                batches.push_back(std::move(batch));
        return batches;
    }

    // Reads the whole layer through its Arrow stream when the driver streams
    // faster than it reads features; false (nothing read) when it does not or
    // the stream holds a column the features cannot be made of. A failed read
    // leaves GDAL's message in `failure`.
    bool readStream(OGRLayerH handle, std::optional<QString> &failure)
    {
        if (!OGR_L_TestCapability(handle, OLCFastGetArrowStream))
            return false;
        ArrowArrayStream stream{};
        // Arrow batches are asked for in the size of the ordinary ones. The text is a named
        // variable because `options` points into it during the call.
        const QByteArray batchSize = "MAX_FEATURES_IN_BATCH=" + QByteArray::number(qulonglong(BatchSize));
        char *options[] = {const_cast<char *>(batchSize.constData()), nullptr};
        if (!OGR_L_GetArrowStream(handle, &stream, options))
            return false;
        // Releases the stream on every way out, including the early returns. Arrow marks a
        // released structure by a null release pointer.
        const std::unique_ptr<ArrowArrayStream, void (*)(ArrowArrayStream *)> owned(&stream, [](ArrowArrayStream *s) {
            if (s->release)
                s->release(s);
        });
        ArrowSchema schema{};
        if (stream.get_schema(&stream, &schema) != 0)
            return false;
        // Made before the first submit, as workers use it to read the rows.
        m_maker = ogr_arrow::FeatureMaker::forStream(OGR_L_GetLayerDefn(handle), schema);
        schema.release(&schema);
        if (!m_maker)
            return false;
        for (;;) {
            // A new array for each turn, because ownership of the last one went to the queue and a
            // worker may still be reading it.
            OwnedArrow rows(new ArrowArray{});
            // Non-zero means a failure. Batches already submitted are kept, and the result is
            // still true, so the caller does not read the layer a second time.
            if (stream.get_next(&stream, rows.get()) != 0) {
                const char *message = stream.get_last_error(&stream);
                failure = QString::fromUtf8(message ? message : "");
                break;
            }
            // A successful call that leaves release null is Arrow's sign for the end of the
            // stream.
            if (!rows->release)
                break;
            if (rows->length > 0)
                submit(std::move(rows));
        }
        return true;
    }

    // Reads a whole shapefile in parts, each on a thread of its own with a
    // handle of its own: GDAL serves a handle on one thread at a time, and
    // its reading of the file is what a whole read waits for. False (nothing
    // read) for other drivers, a file too small to share out, a source edited
    // in place or a handle that does not open. A failure that ends a part
    // ends the read there, as it would end a read in one piece.
    bool readInParts(OGRLayerH handle, std::optional<QString> &failure, bool &endedByFailure)
    {
        const OgrDataSource &source = *m_table.m_source;
        if (!source.isShapefile() || source.isDirectEditingEnabled())
            return false;
        // FALSE asks only for a count that is cheap to get. If there is none, the result is -1,
        // which makes 0 parts and so false.
        const GIntBig records = OGR_L_GetFeatureCount(handle, FALSE);
        // 200000 records on 8 cores give min(6, 3) = 3 parts. Below 131072 records there are fewer
        // than two, and the file is read in one piece.
        const int parts = int(std::min<GIntBig>(std::clamp(QThread::idealThreadCount(), 1, MaxWorkers),
                                                records / MinPartRecords));
        if (parts < 2)
            return false;
        const char *const drivers[] = {"ESRI Shapefile", nullptr};
        const QByteArray layerName = OGR_L_GetName(handle);
        // What one thread reads with and what it makes. Threads touch only their own Part, so they
        // need no lock between them.
        struct Part
        {
            handles::GdalDataset dataset;
            OGRLayerH layer = nullptr;
            quint64 begin = 0, end = 0;
            ogr_rows::RowBatches batches;
            std::optional<QString> failure;
            bool endedByFailure = false;
        };
        std::vector<Part> read(static_cast<size_t>(parts));
        // All handles are opened before a thread starts, so a failure here returns with nothing
        // read. With 200000 records the parts begin at 0, 66666 and 133333.
        for (int i = 0; i < parts; ++i) {
            Part &part = read[size_t(i)];
            part.dataset.reset(GDALOpenEx(GDALGetDescription(source.dataset()), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                          drivers, nullptr, nullptr));
            part.layer = part.dataset ? GDALDatasetGetLayerByName(part.dataset.get(), layerName.constData()) : nullptr;
            if (!part.layer)
                return false;
            part.begin = quint64(records) * quint64(i) / quint64(parts);
            // The last part reads on to the layer's end, whatever the count said.
            part.end = i + 1 == parts ? utils::PageRange::All : quint64(records) * quint64(i + 1) / quint64(parts);
        }
        // readLayer runs on several threads at once here. That works because each passes its own
        // layer handle and GDAL keeps its last error and error count per thread.
        inParts(read.size(), [&](size_t i) {
            Part &part = read[i];
            Packer packer(*this, part.batches);
            part.failure = m_table.readLayer(
                part.layer, utils::PageRange(part.begin, utils::PageRange::All),
                [&](handles::OgrFeature feature) {
                    // Ids are record numbers: the next part starts where this one ends.
                    if (quint64(OGR_F_GetFID(feature.get())) >= part.end)
                        return false;
                    packer.add(feature.get());
                    return true;
                },
                part.endedByFailure);
        });
        for (Part &part : read) {
            // Taken in the order of the parts, whichever finished first, so the rows stand in the
            // order of the file.
            std::move(part.batches.begin(), part.batches.end(), std::back_inserter(m_done));
            // A failure the part read past is noted and the later parts still count. One that
            // ended its part drops the rows of those after it, which would otherwise follow a gap.
            if (part.failure) {
                failure = part.failure;
                endedByFailure = part.endedByFailure;
                if (endedByFailure)
                    break;
            }
        }
        return true;
    }

    // Makes the records of a point shapefile read from its files into
    // features and converts them, in parts on threads of their own for a
    // window of many records.
    void readRecords(const shp_direct::PointFile &file, const std::vector<qint64> &records, OGRFeatureDefnH definition)
    {
        // 1000 records make 1000 / 256 = 3 parts if there are as many threads: 0 to 333, 333 to
        // 666 and 666 to 1000. With 100 the quotient is 0, raised to 1, and the calling thread
        // does it all.
        const size_t parts = std::clamp<size_t>(records.size() / MinRecordsPerPart, 1,
                                                size_t(std::clamp(QThread::idealThreadCount(), 1, MaxWorkers)));
        packInParts(parts, definition, [&](size_t part, OGRFeatureH feature, Packer &packer) {
            for (size_t i = records.size() * part / parts, end = records.size() * (part + 1) / parts; i < end; ++i)
                if (file.read(records[i], feature))
                    packer.add(feature);
        });
    }

    // The same for every record of the file, in parts of the file.
    void readAllRecords(const shp_direct::PointFile &file, OGRFeatureDefnH definition)
    {
        const qint64 records = file.records();
        // A part takes 65536 records here, not 256: 150000 make two parts, while 100000 stay on
        // the calling thread. An empty file makes one part over the range 0 to 0.
        const qint64 parts = std::clamp<qint64>(records / MinPartRecords, 1, std::clamp(QThread::idealThreadCount(), 1, MaxWorkers));
        packInParts(size_t(parts), definition, [&](size_t part, OGRFeatureH feature, Packer &packer) {
            file.readRange(records * qint64(part) / parts, records * qint64(part + 1) / parts, feature,
                           [&](OGRFeatureH read) { packer.add(read); });
        });
    }

private:
    // Features handed to a worker at a time, and the most rows the Packer puts into one batch.
    static constexpr size_t BatchSize = 2048;
    // Records of a window a thread makes at least.
    static constexpr size_t MinRecordsPerPart = 256;

    // Converts features into full batches of rows, in order.
    class Packer
    {
    public:
        Packer(const Conversion &conversion, ogr_rows::RowBatches &batches)
            : m_conversion(conversion), m_batches(batches), m_converted(conversion.m_schema, dp::FeatureId())
        {
        }
        // Hands over the last, partly filled batch. The list is therefore complete only once the
        // packer is destroyed, which has to happen before the parts are joined together.
        ~Packer()
        {
            if (m_batch.count() > 0)
                m_batches.push_back(std::move(m_batch));
        }
        Packer(const Packer &) = delete;
        Packer &operator=(const Packer &) = delete;
        void add(OGRFeatureH feature)
        {
            if (!m_conversion.convert(feature, m_converted))
                return;
            m_batch.append(m_converted);
            // Full batches move out and an empty one takes their place. Features that made no row
            // are not counted, so the batch still fills up.
            if (size_t(m_batch.count()) == BatchSize)
                m_batches.push_back(std::exchange(m_batch, ogr_rows::RowBatch()));
        }

    private:
        const Conversion &m_conversion;
        ogr_rows::RowBatches &m_batches;
        // One feature for all: each row is packed before the next is read.
        dp::Feature m_converted;
        ogr_rows::RowBatch m_batch;
    };

    // Each part packed by `each(part, feature, packer)` with a feature of
    // the definition to fill, on threads as inParts runs them; the batches
    // kept in the parts' order.
    template <class Each>
    void packInParts(size_t parts, OGRFeatureDefnH definition, Each &&each)
    {
        // Sized before the threads start and not changed after: each part writes to its own
        // element without a lock.
        std::vector<ogr_rows::RowBatches> made(parts);
        inParts(parts, [&](size_t part) {
            // One feature for each part: it is filled anew for each record, so threads cannot
            // share it.
            const handles::OgrFeature feature(OGR_F_Create(definition));
            Packer packer(*this, made[part]);
            each(part, feature.get(), packer);
        });
        for (ogr_rows::RowBatches &batches : made)
            std::move(batches.begin(), batches.end(), std::back_inserter(m_done));
    }

    // Runs each of `parts` parts, the first on this thread and each other
    // on a thread of its own; passes on the first part's exception that
    // any threw, once all are done.
    static void inParts(size_t parts, const std::function<void(size_t)> &each)
    {
        std::vector<std::exception_ptr> thrown(parts);
        const auto run = [&](size_t part) {
            try {
                each(part);
            } catch (...) {
                // An exception that left a thread's function would end the program, so it is
                // stored here and thrown again on the calling thread.
                thrown[part] = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        for (size_t i = 1; i < parts; ++i)
            threads.emplace_back(run, i);
        run(0);
        // Joined before anything is thrown: the threads work on variables of this call and of its
        // caller.
        for (std::thread &thread : threads)
            thread.join();
        for (const std::exception_ptr &failure : thrown)
            if (failure)
                std::rethrow_exception(failure);
    }
    // Records of a part at least: fewer do not pay for a handle and a thread.
    static constexpr GIntBig MinPartRecords = 65536;
    // Frees both halves of an array: release gives back the columns to their producer, delete the
    // structure itself. After the end of a stream release is null and only the delete is left.
    struct ReleaseArrow
    {
        void operator()(ArrowArray *array) const
        {
            if (array->release)
                array->release(array);
            delete array;
        }
    };
    using OwnedArrow = std::unique_ptr<ArrowArray, ReleaseArrow>;
    // Work for one thread: either features or Arrow rows. The slot is the place in m_done where
    // its rows belong.
    struct Batch
    {
        size_t slot = 0;
        std::vector<handles::OgrFeature> features;
        OwnedArrow rows; // or rows of the layer's Arrow stream
    };

    // Runs on several workers at once, so it changes no member and has a feature of its own to
    // fill.
    ogr_rows::RowBatch convertBatch(const Batch &batch) const
    {
        ogr_rows::RowBatch rows;
        // One feature for the batch: each row is packed before the next is read.
        dp::Feature converted(m_schema, dp::FeatureId());
        const auto add = [&](OGRFeatureH feature) {
            if (convert(feature, converted))
                rows.append(converted);
        };
        if (batch.rows)
            m_maker->visitRows(*batch.rows, add);
        for (const handles::OgrFeature &feature : batch.features)
            add(feature.get());
        return rows;
    }

    void submit(OwnedArrow rows = nullptr)
    {
        // Threads start with the first full batch or stream rows, so small reads go without them.
        // One core is left to the reader: 4 cores give 3 workers, 8 give 7, cut to 6, and a single
        // core still gives 1.
        if (m_workers.empty()) {
            const int workers = std::clamp(QThread::idealThreadCount() - 1, 1, MaxWorkers);
            for (int i = 0; i < workers; ++i)
                m_workers.emplace_back([this] { work(); });
        }
        std::vector<handles::OgrFeature> converted;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Read no further ahead than the workers convert: OGR's features are large.
            m_roomLeft.wait(lock, [this] { return m_waiting.size() < 2 * m_workers.size(); });
            // The slot is the size of m_done before the new element is added, so it is that
            // element's index. Both happen under the lock, and slots follow the order of reading.
            m_waiting.push_back(Batch{m_done.size(), std::move(m_filling), std::move(rows)});
            m_done.emplace_back();
            // A moved-from vector has no promised content; clearing makes it empty for the next
            // batch.
            m_filling.clear();
            // Only swapped under the lock; the slow freeing is done after it is released.
            converted.swap(m_converted);
        }
        m_work.notify_one();
        // Freed by the thread that made them: the allocator then serves the next reads from what they leave.
        converted.clear();
    }

    void work()
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_work.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
                // Tested instead of m_stopping: batches still waiting are converted even when a
                // stop was asked for.
                if (m_waiting.empty())
                    return;
                batch = std::move(m_waiting.front());
                m_waiting.pop_front();
                // There is only the reading thread to wake, so notify_one is enough.
                m_roomLeft.notify_one();
            }
            ogr_rows::RowBatch rows;
            std::exception_ptr failure;
            // Conversion runs without the lock. An exception is kept for finish, and the worker
            // goes on, so that the queue drains and the reader cannot wait for room forever.
            try {
                rows = convertBatch(batch);
                batch.rows.reset();
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (failure && !m_failure)
                m_failure = failure;
            // Batches may finish out of order, say slot 1 before slot 0; writing by slot restores
            // the order.
            m_done[batch.slot] = std::move(rows);
            // Features go back to the reading thread to be freed, while Arrow rows were already
            // released on this one.
            std::move(batch.features.begin(), batch.features.end(), std::back_inserter(m_converted));
        }
    }

    // Lets the workers finish what is waiting, then joins them.
    void stopWorkers()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock: a worker between testing the condition and falling asleep would
            // otherwise miss the wake-up.
            m_stopping = true;
        }
        m_work.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
        // Makes a second call harmless: the destructor stops again after finish did.
        m_workers.clear();
    }

    // Bounds the workers and likewise the parts of a shared-out read.
    static constexpr int MaxWorkers = 6;
    const OgrTable &m_table;
    // Declared before m_plan, which is built from it: members are initialised in this order.
    const dp::TableSchema m_schema;
    const OgrDataSource::FieldPlan m_plan;
    const int m_geometryIndex;
    const OgrReadContext m_context;
    // Set by the reading thread before it submits rows, then used by the workers together without
    // a lock. It must not be replaced while they run.
    std::unique_ptr<ogr_arrow::FeatureMaker> m_maker;
    std::vector<handles::OgrFeature> m_filling;
    // Guards m_converted, m_waiting, m_done, m_failure and m_stopping while workers run. m_filling
    // belongs to the reading thread alone.
    std::mutex m_mutex;
    // Converted, to be destroyed by the reading thread.
    std::vector<handles::OgrFeature> m_converted;
    std::condition_variable m_work;
    std::condition_variable m_roomLeft;
    std::deque<Batch> m_waiting;
    std::deque<ogr_rows::RowBatch> m_done;
    std::vector<std::thread> m_workers;
    std::exception_ptr m_failure;
    bool m_stopping = false;
};

namespace {

// The position of the first geometry, or -1 when the schema, cut to the names asked for, has none;
// rows are then not tested for a geometry.
int geometryIndex(const dp::TableSchema &schema)
{
    const auto geometries = dp::attributePlan<OgrGeometryAttributeDefinition>(schema);
    return geometries->empty() ? -1 : geometries->front().position;
}

// The position of the schema's geometry when a spatial filter is set: only features with a geometry match then.
int filteredGeometryIndex(OGRLayerH handle, const dp::TableSchema &schema)
{
    // Asks the layer itself, so it has to be called while the filter is applied.
    return OGR_L_GetSpatialFilter(handle) ? geometryIndex(schema) : -1;
}

} // namespace

// The direct reader of a point shapefile, or null when the read has to go through GDAL. Needs a
// source and both locks held, as it may replace m_points; the pointer is good until the files'
// generation changes.
const shp_direct::PointFile *OgrTable::pointFile(OGRLayerH handle) const
{
    // Not where GDAL's state runs ahead of the files (edits in place).
    if (!m_source->isShapefile() || m_source->isDirectEditingEnabled() || GDALDatasetGetLayerCount(m_source->dataset()) != 1
        || areStringsInUtf8() || !utils::hasSuffix(m_source->fileInfo(), QStringLiteral("shp")))
        return nullptr;
    // A null result is remembered as well, so a file that cannot be read this way is not opened
    // again for each query of the same generation.
    if (m_pointsGeneration != m_source->filesGeneration()) {
        // Nor where another program changed the files since GDAL opened them:
        // read now, they are the files GDAL reads.
        m_points = m_source->filesChangedElsewhere()
                       ? nullptr
                       : shp_direct::PointFile::open(m_source->fileInfo().absoluteFilePath(), handle);
        m_pointsGeneration = m_source->filesGeneration();
    }
    return m_points.get();
}

std::unique_ptr<OgrTable::PointRecords> OgrTable::directPoints(const Filter &filter, OGRLayerH handle) const
{
    const QRectF *rect = filter.rectangle();
    // Other kinds of filter get null here and go through GDAL.
    const shp_direct::PointFile *file = rect ? pointFile(handle) : nullptr;
    if (!file)
        return nullptr;
    // The envelope of the rectangle GDAL's filter is made of.
    auto records = file->pointsIn(std::min(rect->left(), rect->right()), std::min(rect->top(), rect->bottom()),
                                  std::max(rect->left(), rect->right()), std::max(rect->top(), rect->bottom()));
    // No answer is not the same as an empty one: without an answer GDAL reads instead, while an
    // empty list means that no point lies in the rectangle.
    if (!records)
        return nullptr;
    return std::make_unique<PointRecords>(PointRecords{*file, std::move(*records)});
}

// Null `records` stands for the whole file. The rows are finished when this returns, so the cursor
// does not refer to the reader.
dp::CursorPtr OgrTable::readRecords(const shp_direct::PointFile &file, const std::vector<qint64> *records,
                                    const QStringList &names, OGRLayerH handle) const
{
    const dp::ModifiedTableSchema schema(m_schema, names, Qt::CaseSensitive);
    // A window's features have a geometry; a whole read takes the null shapes too.
    Conversion conversion(*this, schema, records ? geometryIndex(schema) : -1,
                          OgrReadContext{m_source->isKML(), m_source->dataSourceCodec(), styleTable(handle)});
    if (records)
        conversion.readRecords(file, *records, OGR_L_GetLayerDefn(handle));
    else
        conversion.readAllRecords(file, OGR_L_GetLayerDefn(handle));
    return std::make_unique<ogr_rows::HeldRowsCursor>(schema, conversion.finish());
}

dp::CursorPtr OgrTable::readFeatures(OGRLayerH handle, const QStringList &names, const utils::PageRange &range,
                                     bool whole) const
{
    // Clears older errors: readLayer takes the last error it finds at the end for one of this
    // read.
    CPLErrorReset();
    const dp::ModifiedTableSchema schema(m_schema, names, Qt::CaseSensitive);
    Conversion conversion(*this, schema, filteredGeometryIndex(handle, schema),
                          OgrReadContext{m_source->isKML(), m_source->dataSourceCodec(), styleTable(handle)});
    bool endedByFailure = false;
    std::optional<QString> failure;
    // Three ways in turn: the Arrow stream, parts, then feature by feature. The first two say
    // false only when they read nothing, so no row can come twice. A failure of the stream always
    // ends it.
    if (whole && range.isAll() && conversion.readStream(handle, failure))
        endedByFailure = failure.has_value();
    else if (!(whole && range.isAll() && conversion.readInParts(handle, failure, endedByFailure)))
        failure = readLayer(
            handle, range,
            [&conversion](handles::OgrFeature feature) {
                conversion.add(std::move(feature));
                return true;
            },
            endedByFailure);
    // Finished before the failure is looked at, since the report needs the number of rows made.
    ogr_rows::RowBatches batches = conversion.finish();
    if (failure) {
        int read = 0;
        for (const ogr_rows::RowBatch &batch : batches)
            read += batch.count();
        // The result is not used: rows read before the failure are returned all the same, and the
        // failure goes to the log.
        reportReadEnd(*failure, endedByFailure, read);
    }
    return std::make_unique<ogr_rows::HeldRowsCursor>(schema, std::move(batches));
}

// Converts on the calling thread and shows each feature to `visit` until that returns false. False
// comes back only when a failure cut the read short, not when the visitor stopped it. It takes no
// locks of its own.
bool OgrTable::visitFeatures(OGRLayerH handle, const QStringList &names, const utils::PageRange &range,
                             const std::function<bool(dp::FeaturePtr)> &visit) const
{
    CPLErrorReset();
    const dp::ModifiedTableSchema schema(m_schema, names, Qt::CaseSensitive);
    const Conversion conversion(*this, schema, filteredGeometryIndex(handle, schema),
                                OgrReadContext{m_source->isKML(), m_source->dataSourceCodec(), styleTable(handle)});
    int read = 0;
    bool endedByFailure = false;
    const std::optional<QString> failure = readLayer(
        handle, range,
        [&](handles::OgrFeature feature) {
            dp::FeaturePtr converted = conversion.convert(feature.get());
            // A feature that makes no row is passed over; true keeps the read going.
            if (!converted)
                return true;
            ++read;
            // What the visitor throws is the caller's.
            return visit(std::move(converted));
        },
        endedByFailure);
    return !failure || reportReadEnd(*failure, endedByFailure, read);
}

// Feeds the features of a range to `take`. The result is empty when the range was filled, `take`
// stopped the read or no error is left at the end; otherwise it is GDAL's message, and
// endedByFailure tells whether the last read raised it.
std::optional<QString> OgrTable::readLayer(OGRLayerH handle, const utils::PageRange &range,
                            const std::function<bool(handles::OgrFeature)> &take, bool &endedByFailure) const
{
    OGR_L_SetNextByIndex(handle, static_cast<GIntBig>(range.first));
    quint64 left = range.count;
    // GDAL's error count before each read: the read that ends the loop may fail (a file cut short).
    GUInt32 errorsBefore = CPLGetErrorCounter();
    while (handles::OgrFeature feature{OGR_L_GetNextFeature(handle)}) {
        // Tested after a read: with a count of 10 the eleventh feature is fetched, found to be
        // outside the range and freed.
        if (left == 0)
            return std::nullopt;
        // An error may be set although a feature came. It is logged and the feature is still used.
        if (CPLGetLastErrorType() > CE_Warning) {
            const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
            LOG_ERROR() << message;
            // This message is cleared, so it does not count as a failure at the end. Others stay
            // set and are returned after the loop unless something clears them.
            if (message.contains(QLatin1String("Ring Self-intersection")))
                CPLErrorReset();
        }
        if (!take(std::move(feature)))
            return std::nullopt;
        --left;
        errorsBefore = CPLGetErrorCounter();
    }
    // A null feature means the end of the layer or a failure; only the error state tells which.
    if (CPLGetLastErrorType() <= CE_Warning)
        return std::nullopt;
    // If the count was 3 before the last read and is 4 after it, that read failed. If it is still
    // 3, the error is from an earlier feature and the layer was read to its end.
    endedByFailure = CPLGetErrorCounter() != errorsBefore;
    const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
    // The message is a copy by now, so the state can be cleared for the next user of this thread.
    CPLErrorReset();
    return message;
}

// Logs a failure and returns whether the read still counts as complete. Messages that match
// `quiet` are not logged and count as complete even if they ended the read.
bool OgrTable::reportReadEnd(const QString &message, bool endedByFailure, int read) const
{
    static const QRegularExpression quiet(QStringLiteral("\\.sbn|Inconsistent shape"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (quiet.match(message).hasMatch())
        return true;
    // The number is that of the row after the last one made: 41 rows read give 42. Skipped
    // features are not in it.
    LOG_ERROR() << tr("Ошибка чтения данных (порядковый номер записи: %1) %2 ").arg(read + 1).arg(message);
    return !endedByFailure;
}

render::StyleWithDataList OgrTable::usedStyles_impl() const
{
    render::StyleWithDataList styles;
    const auto add = [&styles](const render::StylePtr &style) {
        const render::StyleWithData entry(style);
        // Collects each style once, in the order of first use. Null styles are left out.
        if (style && !styles.contains(entry))
            styles.append(entry);
    };
    const auto renditions = dp::attributePlan<OgrRenditionAttributeDefinition>(m_schema);
    // With no rendition column, styles are worked out from the geometry, so that is the one column
    // read.
    if (renditions->empty()) {
        const render::SimpleFeatureStyleProvider provider;
        const render::MapContext context(nullptr, render::MapViewport());
        const dp::CursorPtr cursor = select(dp::QuerySelectAll(QStringList{OgrGeometryFieldName}));
        while (cursor->moveNext())
            add(provider.style(cursor->item(), context));
        return styles;
    }
    const QString name = renditions->front().definition->name();
    const dp::CursorPtr cursor = select(dp::QuerySelectAll(QStringList{name}));
    while (cursor->moveNext()) {
        QVariant value = cursor->item()->getAttribute(name);
        // Converts in place the copy held in `value`. An object that is not a style becomes null
        // in the cast, and `add` drops it.
        if (value.convert(dp::serializableMetaType()))
            add(std::dynamic_pointer_cast<render::Style>(value.value<serialization::SerializablePtr>()));
    }
    return styles;
}

dp::FeatureIdMap OgrTable::save_impl(const dp::SaveInfo &info)
{
    // The source does the saving, as it owns the dataset. Without one nothing is written and the
    // id map is empty.
    return m_source ? m_source->commit(info, this) : dp::FeatureIdMap();
}

} // namespace norvia
