#include <norvia/ogr/OgrTable.h>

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
#include <QRegularExpression>
#include <QTextCodec>

#include <stdexcept>

namespace norvia {

namespace {

std::logic_error layerNotFound()
{
    return std::logic_error(QObject::tr("Слой OGR не найден").toStdString());
}

// A stored geometry among the values of a feature.
bool holdsGeometry(const QVariant &value)
{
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
                if (!ogr) {
                    m_empty = true;
                    break;
                }
                OGR_L_SetSpatialFilter(layer, ogr.get());
                break;
            }
            case Condition:
                gdal::resetError();
                if (OGR_L_SetAttributeFilter(layer, filter.m_condition.constData()) != OGRERR_NONE) {
                    const QString message = gdal::lastErrorMessage(QString::fromUtf8(filter.m_condition));
                    OGR_L_SetAttributeFilter(layer, nullptr);
                    throw std::runtime_error(message.toStdString());
                }
                break;
            }
        }
        ~Applied()
        {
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

OgrTable::OgrTable(std::shared_ptr<const dp::NamedObjectDefinition> definition, OgrDataSource *source)
    : dp::EditableTable(source ? source->shared_from_this() : nullptr), m_definition(std::move(definition)),
      m_lock(std::make_unique<QReadWriteLock>())
{
    if (const auto *override = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(m_definition.get()))
        m_coordSystem = override->coordSystem();
    if (source) {
        m_source = std::static_pointer_cast<OgrDataSource>(source->shared_from_this());
        m_schema = m_source->getSchemaForLayer(layer(), m_coordSystem, QString());
        if (const auto *override = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(m_definition.get()))
            m_schema = override->overrideSchema(m_schema);
    }
    const QFileInfo file(sourcefilePath());
    if (utils::hasSuffix(file, QStringList{QStringLiteral("shp"), QStringLiteral("shz")}))
        m_schemaDriver = std::make_unique<ShpTableSchemaDriver>();
    else
        m_schemaDriver = std::make_unique<OgrTableSchemaDriver>();
    if (m_source) {
        if (!areStringsInUtf8())
            m_schemaDriver->setTextCodec(m_source->dataSourceCodec());
        if (!m_source->isShapefile()) {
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
    if (!m_coordSystem || !m_source)
        return false;
    Locks locks(*m_lock, m_source->sourceLock);
    return OGR_L_GetGeomType(layer()) != wkbNone;
}

dp::FeatureIdComparator OgrTable::featureIdComparator() const
{
    static const dp::FeatureIdComparator comparator = [](const QVariant &a, const QVariant &b) {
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
    return OGR_L_TestCapability(layer(), "IS_GEOMETRY_FGF") != 0;
}

QList<int> OgrTable::contentTypes() const
{
    if (!m_source)
        return {};
    Locks locks(*m_lock, m_source->sourceLock);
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
    OGRStyleTableH table = m_source->styleTable();
    return table ? table : OGR_L_GetStyleTable(layer);
}

std::shared_ptr<const geometry::Geometry> OgrTable::inTableSystem(const dp::QuerySelectInObject &query) const
{
    const auto &geometry = query.geometry();
    if (!geometry)
        return nullptr;
    const cs::CoordSystemPtr querySystem = geometry->coordSystem();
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
    const Filter::Applied applied(filter, handle);
    if (applied.matchesNothing())
        return 0;
    const GIntBig count = OGR_L_GetFeatureCount(handle, TRUE);
    return count > 0 ? static_cast<quint64>(count) : 0;
}

QVector<dp::FeaturePtr> OgrTable::selectWith(const Filter &filter, const QStringList &names,
                                             const utils::PageRange &range) const
{
    if (!m_source)
        return {};
    Locks locks(*m_lock, m_source->sourceLock);
    OGRLayerH handle = layer();
    const Filter::Applied applied(filter, handle);
    if (applied.matchesNothing())
        return {};
    return readFeatures(handle, names, range);
}

quint64 OgrTable::count_impl(const dp::QuerySelectAll &) const
{
    return countWith(Filter::none());
}

quint64 OgrTable::count_impl(const dp::QuerySelectInMbr &query) const
{
    return countWith(Filter::rect(query.rect().transformedToCoordSystem(m_coordSystem).rect()));
}

quint64 OgrTable::count_impl(const dp::QuerySelectInObject &query) const
{
    const auto geometry = inTableSystem(query);
    return geometry ? countWith(Filter::geometry(geometry)) : 0;
}

quint64 OgrTable::count_impl(const dp::QuerySelectWithFilter &query) const
{
    return countWith(Filter::condition(codec()->fromUnicode(query.filter())));
}

quint64 OgrTable::count_impl(const dp::QuerySelectById &query) const
{
    const dp::CursorPtr cursor = select_impl(query, utils::PageRange());
    quint64 count = 0;
    while (cursor->moveNext())
        ++count;
    return count;
}

dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const
{
    return std::make_unique<dp::InMemorySequence>(selectWith(Filter::none(), query.names(), range));
}

dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &) const
{
    const QRectF rect = query.rect().transformedToCoordSystem(m_coordSystem).rect();
    return std::make_unique<dp::InMemorySequence>(selectWith(Filter::rect(rect), query.names(), utils::PageRange()));
}

dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &) const
{
    const auto geometry = inTableSystem(query);
    if (!geometry)
        return std::make_unique<dp::InMemorySequence>();
    return std::make_unique<dp::InMemorySequence>(selectWith(Filter::geometry(geometry), query.names(), utils::PageRange()));
}

dp::CursorPtr OgrTable::select_impl(const dp::QuerySelectWithFilter &query, const utils::PageRange &) const
{
    return std::make_unique<dp::InMemorySequence>(
        selectWith(Filter::condition(codec()->fromUnicode(query.filter())), query.names(), utils::PageRange()));
}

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
        const handles::OgrFeature feature(OGR_L_GetFeature(handle, fid));
        if (feature)
            features.append(m_source->featureFromOgr(feature.get(), schema, styles));
    }
    return std::make_unique<dp::InMemorySequence>(std::move(features));
}

QVector<dp::FeaturePtr> OgrTable::readFeatures(OGRLayerH handle, const QStringList &names, const utils::PageRange &range) const
{
    QVector<dp::FeaturePtr> features;
    visitFeatures(handle, names, range, [&features](dp::FeaturePtr feature) {
        features.append(std::move(feature));
        return true;
    });
    return features;
}

bool OgrTable::visitFeatures(OGRLayerH handle, const QStringList &names, const utils::PageRange &range,
                             const std::function<bool(dp::FeaturePtr)> &visit) const
{
    CPLErrorReset();
    const dp::ModifiedTableSchema schema(m_schema, names, Qt::CaseSensitive);
    int geometryIndex = -1;
    if (OGR_L_GetSpatialFilter(handle)) {
        const auto geometries = dp::attributePlan<OgrGeometryAttributeDefinition>(schema);
        if (!geometries->empty())
            geometryIndex = geometries->front().position;
    }
    OGR_L_SetNextByIndex(handle, static_cast<GIntBig>(range.first));
    quint64 left = range.count;
    const OgrReadContext context{m_source->isKML(), m_source->dataSourceCodec(), styleTable(handle)};
    const auto plan = dp::attributePlan<const OgrFieldSupport>(schema);

    int read = 0;
    // GDAL's error count before each read: the read that ends the loop may fail (a file cut short).
    GUInt32 errorsBefore = CPLGetErrorCounter();
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(handle)}) {
        if (left == 0)
            return true;
        if (CPLGetLastErrorType() > CE_Warning) {
            const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
            LOG_ERROR() << message;
            if (message.contains(QLatin1String("Ring Self-intersection")))
                CPLErrorReset();
        }
        dp::FeaturePtr converted;
        try {
            converted = m_source->featureFromOgr(feature.get(), schema, plan, context);
        } catch (const std::exception &) {
            LOG_ERROR() << ErrorTracer::traceFatalError().join(QLatin1Char(';'));
        }
        // What the visitor throws is the caller's.
        if (converted && (geometryIndex < 0 || holdsGeometry(converted->getAttribute(geometryIndex)))) {
            ++read;
            if (!visit(std::move(converted)))
                return true;
        }
        --left;
        errorsBefore = CPLGetErrorCounter();
    }
    if (CPLGetLastErrorType() <= CE_Warning)
        return true;
    const bool endedByFailure = CPLGetErrorCounter() != errorsBefore;
    const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
    CPLErrorReset();
    static const QRegularExpression quiet(QStringLiteral("\\.sbn|Inconsistent shape"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (quiet.match(message).hasMatch())
        return true;
    LOG_ERROR() << tr("Ошибка чтения данных (порядковый номер записи: %1) %2 ").arg(read + 1).arg(message);
    return !endedByFailure;
}

render::StyleWithDataList OgrTable::usedStyles_impl() const
{
    render::StyleWithDataList styles;
    const auto add = [&styles](const render::StylePtr &style) {
        const render::StyleWithData entry(style);
        if (style && !styles.contains(entry))
            styles.append(entry);
    };
    const auto renditions = dp::attributePlan<OgrRenditionAttributeDefinition>(m_schema);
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
        if (value.convert(dp::serializableMetaType()))
            add(std::dynamic_pointer_cast<render::Style>(value.value<serialization::SerializablePtr>()));
    }
    return styles;
}

dp::FeatureIdMap OgrTable::save_impl(const dp::SaveInfo &info)
{
    return m_source ? m_source->commit(info, this) : dp::FeatureIdMap();
}

} // namespace norvia
