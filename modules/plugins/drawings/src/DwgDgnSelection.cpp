/*
 * Collects the entities that the drawing library reports and turns them into features with a
 * geometry, a style and simple attributes. The library's callbacks fill the current feature: an
 * id, fields, then one or more geometry parts, which are merged into one shape. onNextFeature
 * stores that feature and starts another, so it must also follow the last entity. Exceptions in
 * the callbacks are kept in m_error instead of leaving them, and onNextFeature answers false until
 * the error is taken or cleared. The operators join two selections or toggle one by the other.
 */
#include <norvia/drawings/DwgDgnSelection.h>

#include <norvia/drawings/DwgDgnErrors.h>
#include <norvia/drawings/VectorMath.h>

#include <norvia/ServiceLocator.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/Operations.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TorvelStyleService.h>
#include <norvia/style/TorvelTextStyleData.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QCoreApplication>
#include <QReadLocker>
#include <QRegularExpression>

#include <algorithm>

namespace norvia::drawings {

namespace {

const QString GeometryName = QStringLiteral("object");
const QString IdName = QStringLiteral("ID");
constexpr int TextLength = 254;

// Filed under the class's name, where lupdate puts them.
const char *const Context = "norvia::drawings::DwgDgnSelection";

QString translated(const char *text)
{
    return QCoreApplication::translate(Context, text);
}

QString geometryWord()
{
    return translated(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnSelection", "Геометрия"));
}

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

QVariant serializable(std::shared_ptr<serialization::Serializable> value)
{
    dp::serializableMetaType();
    return QVariant::fromValue(std::move(value));
}

// "name12" -> ("name", 12); no trailing number -> (name, -1).
std::pair<QString, int> stringAndNumeral(const QString &name)
{
    // The lazy first group leaves all the trailing digits to the second one.
    static const QRegularExpression trailing(QStringLiteral("^(.*?)(\\d+)$"));
    const QRegularExpressionMatch found = trailing.match(name);
    if (!found.hasMatch())
        return {name, -1};
    bool ok = false;
    const int number = found.captured(2).toInt(&ok);
    // Digits too large for an int leave the name whole with -1, as if it had no number.
    return ok ? std::make_pair(found.captured(1), number) : std::make_pair(name, -1);
}

bool takenIgnoringCase(const dp::AttributeList &definitions, const QString &name)
{
    return std::any_of(definitions.cbegin(), definitions.cend(), [&name](const dp::AttributeDefinitionPtr &d) {
        return d->name().compare(name, Qt::CaseInsensitive) == 0;
    });
}

// The id a selection compares: the whole "ID", else the feature id.
qint64 entityKey(const dp::Feature &feature)
{
    // The "ID" attribute holds the full 64 bits, whereas onNextFeature cuts the feature id to 32:
    // entities 5 and 4294967301 would both have feature id 5.
    const int at = feature.schema().indexOf(IdName);
    const QVariant id = at >= 0 ? feature.getAttribute(at) : feature.id();
    bool ok = false;
    const qint64 key = id.toLongLong(&ok);
    // Ids that cannot be read as a number share key 0 and so count as the same entity.
    return ok ? key : 0;
}

// Joins part to current when both are of this kind, and tells whether it did. On false, part still
// owns its geometry, so merge can try the next kind. Three points in a row give a single point,
// then a multipoint of two, then one of three.
template <class Kind, class Multi>
bool mergeInto(std::shared_ptr<geometry::Geometry> &current, geometry::GeometryUPtr &part,
               void (Multi::*add)(std::unique_ptr<Kind>))
{
    auto *typed = dynamic_cast<Kind *>(part.get());
    if (!typed)
        return false;
    if (auto *multi = dynamic_cast<Multi *>(current.get())) {
        // typed points to the same object as part, so part must let go before the new owner takes
        // it.
        part.release();
        (multi->*add)(std::unique_ptr<Kind>(typed));
        return true;
    }
    if (auto *same = dynamic_cast<Kind *>(current.get())) {
        auto made = std::make_shared<Multi>(part->coordSystem());
        (made.get()->*add)(std::unique_ptr<Kind>(dynamic_cast<Kind *>(same->clone().release())));
        // current is shared and cannot give up its object, so the first member above is a clone;
        // the new part is moved in without copying.
        part.release();
        (made.get()->*add)(std::unique_ptr<Kind>(typed));
        current = made;
        return true;
    }
    return false;
}

} // namespace

DwgDgnSelection::DwgDgnSelection()
    : m_geometryDefinition(new dp::GeometryAttributeDefinitionImpl(GeometryName)),
      m_renditionDefinition(new render::MapBasicRenditionAttributeDefinition())
{
    clear();
}

cs::CoordSystemPtr DwgDgnSelection::coordSystem() const
{
    return static_cast<const dp::GeometryAttributeDefinition *>(m_geometryDefinition.constData())->coordSystem();
}

// The definition list that startFeature made earlier still holds the old definition. The new
// system reaches features from the next clear or onNextFeature on.
void DwgDgnSelection::setCoordSystem(cs::CoordSystemPtr system)
{
    // The non-const access copies a shared definition first.
    static_cast<dp::GeometryAttributeDefinition *>(m_geometryDefinition.data())->setCoordSystem(system);
}

// Forgets features, names, aliases and any error, but keeps the coordinate system and the matrix.
// Without features, the next one gathered settles the attribute names again.
void DwgDgnSelection::clear()
{
    m_features.clear();
    m_names.clear();
    m_aliases.clear();
    m_names.insert(m_geometryDefinition->name(), 1);
    m_names.insert(m_renditionDefinition->name(), 1);
    m_error = nullptr;
    startFeature();
}

// Geometry and rendition take columns 0 and 1 with empty values, which onNextFeature fills.
// m_definitions and m_values must keep equal length and order from here on.
void DwgDgnSelection::startFeature()
{
    m_definitions = {m_geometryDefinition, m_renditionDefinition};
    m_values = {QVariant(), QVariant()};
    m_arrivals.clear();
    m_geometry.reset();
    m_style = defaultStyle();
}

// Hands the error over and empties m_error, so that gathering can go on afterwards.
std::exception_ptr DwgDgnSelection::takeCurrentError()
{
    return std::exchange(m_error, nullptr);
}

// Returns null when no style service is registered, so callers must cope with a missing style.
std::shared_ptr<render::Style> DwgDgnSelection::defaultStyle()
{
    const QReadLocker locked(&serviceLocator.lock());
    const auto *service = serviceLocator.get<render::StyleService>();
    return service ? service->newObjectStyle() : nullptr;
}

// The index must lie within the stored features. Column 0 is the geometry column set by
// startFeature; a value that is no geometry gives null.
geometry::GeometryPtr DwgDgnSelection::featureGeometry(int i) const
{
    QVariant value = m_features.at(i)->getAttribute(0);
    const int type = dp::serializableMetaType();
    if (value.userType() != type && !value.convert(type))
        return nullptr;
    return std::dynamic_pointer_cast<geometry::Geometry>(value.value<serialization::SerializablePtr>());
}

void DwgDgnSelection::addSimpleAttribute(const QString &name, const QVariant &value)
{
    QVariant copy = value;
    setSimpleAttribute(name, std::move(copy));
}

void DwgDgnSelection::setSimpleAttribute(const QString &given, QVariant &&value)
{
    // The alias key is the given name and how often it has come in this feature. If the first
    // feature brings "Name" twice, the second becomes "Name1", and the second "Name" of each later
    // feature finds that alias again.
    const QPair<QString, int> arrival(given, m_arrivals[given]++);
    QString name = m_aliases.value(arrival, given);
    // Names are made unique among the feature's own while the first feature
    // is gathered; later entities with the same fields name them alike.
    if (m_features.isEmpty() && takenIgnoringCase(m_definitions, name)) {
        const auto [text, number] = stringAndNumeral(name);
        // Counting goes on from the number in the name: a second "Item7" tries "Item8" first, and
        // a second "Name" tries "Name1". Case is ignored, and the geometry and rendition names
        // count as taken, so a field "Object" becomes "Object1".
        for (int k = std::max(number, 0) + 1;; ++k) {
            const QString candidate = text + QString::number(k);
            if (!takenIgnoringCase(m_definitions, candidate)) {
                name = candidate;
                m_aliases.insert(arrival, name);
                break;
            }
        }
    }
    // A name twice in one later feature: the first value stands.
    const bool inThisFeature = std::any_of(m_definitions.cbegin(), m_definitions.cend(),
                                           [&name](const dp::AttributeDefinitionPtr &d) { return d->name() == name; });
    // This happens when the first feature had one "Name" and a later one has two: the second has
    // no alias and is dropped.
    if (inThisFeature)
        return;
    // The position is noted when a name first appears, and later features do not change it.
    if (!m_names.contains(name))
        m_names.insert(name, m_definitions.size());
    m_definitions.append(
        dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(name, value.userType(), TextLength, 0)));
    m_values.append(std::move(value));
}

// Runs one step of a callback and keeps a failure in m_error, with the original exception nested
// in the one that wrap builds. A newer failure replaces an older one.
template <class F, class W>
void DwgDgnSelection::guarded(F f, W wrap)
{
    try {
        f();
    } catch (...) {
        try {
            // The nested exception has to be thrown and caught here, since current_exception can
            // only take hold of one being handled.
            std::throw_with_nested(wrap());
        } catch (...) {
            m_error = std::current_exception();
        }
    }
}

template <class Value>
void DwgDgnSelection::field(const wchar_t *name, Value value)
{
    const int type = qMetaTypeId<Value>();
    guarded(
        [&] { setSimpleAttribute(fromWide(name), QVariant::fromValue(value)); },
        [&] { return DwgDgnException::whenReadingAttribute(name, QString::fromLatin1(QMetaType::typeName(type))); });
}

bool DwgDgnSelection::onNextFeature(unsigned long long count)
{
    if (m_error)
        return false;
    try {
        // The count serves only to reserve room. It is cut to 32 bits, and a negative result, such
        // as -1 from 4294967295, reserves nothing.
        const int wanted = int(qint32(count));
        if (wanted > m_features.capacity())
            m_features.reserve(wanted);
        // An entity without geometry is not stored, and its attributes go with it. The first call,
        // before any entity, passes here in the same way.
        if (m_geometry) {
            m_values[0] = serializable(m_geometry);
            m_values[1] = serializable(m_style);
            m_features.append(std::make_shared<dp::Feature>(
                dp::TableSchema(m_definitions), dp::FeatureId(qint32(quint32(quint64(m_featureId)))), m_values));
        }
        startFeature();
        return true;
    } catch (...) {
        try {
            std::throw_with_nested(DwgDgnException(
                translated(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnSelection", "Ошибка сохранения объекта %0"))
                    .arg(m_featureId)));
        } catch (...) {
            m_error = std::current_exception();
        }
        return false;
    }
}

void DwgDgnSelection::onFeatureId(long long id)
{
    try {
        m_featureId = id;
        // When the id comes before the fields it takes the name "ID", and a field called "ID" in
        // the first feature becomes "ID1".
        setSimpleAttribute(IdName, QVariant::fromValue(qlonglong(id)));
    } catch (...) {
        m_error = std::current_exception();
    }
}

void DwgDgnSelection::onFieldString(const wchar_t *name, const wchar_t *value)
{
    field(name, fromWide(value));
}
void DwgDgnSelection::onFieldInt8(const wchar_t *name, signed char value)
{
    field(name, value);
}
void DwgDgnSelection::onFieldInt16(const wchar_t *name, short value)
{
    field(name, value);
}
void DwgDgnSelection::onFieldInt32(const wchar_t *name, int value)
{
    field(name, value);
}
void DwgDgnSelection::onFieldInt64(const wchar_t *name, long long value)
{
    field(name, qlonglong(value));
}
void DwgDgnSelection::onFieldBoolean(const wchar_t *name, bool value)
{
    field(name, value);
}

// Moves a world point into the viewplane and drops its depth, so points that differ only in depth
// coincide.
QPointF DwgDgnSelection::mapped(const vmath::vec3<double> &world) const
{
    const vmath::vec3<double> p = vmath::transform(m_worldToViewplane, world);
    return QPointF(p.x, p.y);
}

QPolygonF DwgDgnSelection::mapped(const DwgDgn::PointsGeometry &points) const
{
    QPolygonF result;
    result.reserve(int(points.count));
    for (std::uint32_t i = 0; i < points.count; ++i)
        result.append(mapped(points.points[i]));
    return result;
}

// Adds one part to the entity's shape and takes ownership of it. Parts of one kind make a
// multipoint, multiline or multipolygon; differing kinds end in a mixed collection.
void DwgDgnSelection::merge(geometry::GeometryUPtr part)
{
    using namespace geometry;
    if (!m_geometry) {
        m_geometry = std::move(part);
        return;
    }
    if (mergeInto<PointImpl, MultiPointImpl>(m_geometry, part, &MultiPointImpl::addPoint)
        || mergeInto<LineString, MultiLineStringImpl>(m_geometry, part, &MultiLineStringImpl::addLineString)
        || mergeInto<PolygonImpl, MultiPolygonImpl>(m_geometry, part, &MultiPolygonImpl::addPolygon))
        return;
    if (auto *mixed = dynamic_cast<MultiGeometryImpl *>(m_geometry.get())) {
        mixed->addGeometry(std::move(part));
        return;
    }
    auto collection = std::make_unique<MultiGeometryImpl>(part->coordSystem());
    // Members of an existing collection are copied one by one, so that collections do not nest:
    // two members and a new part make three.
    if (const auto *parts = dynamic_cast<const GeometryCollection *>(m_geometry.get())) {
        for (int i = 0; i < parts->count(); ++i)
            collection->addGeometry(parts->geometryAt(i)->clone());
    } else {
        collection->addGeometry(m_geometry->clone());
    }
    collection->addGeometry(std::move(part));
    m_geometry = fixCollection(std::move(collection));
}

void DwgDgnSelection::onGeometryPoints(const DwgDgn::PointsGeometry &points)
{
    guarded(
        [&] {
            for (const QPointF &p : mapped(points))
                merge(std::make_unique<geometry::PointImpl>(coordSystem(), p));
        },
        [] {
            return DwgDgnException::whenReadingAttribute(
                geometryWord(), translated(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnSelection", "Точки")));
        });
}

void DwgDgnSelection::onGeometryPolyline(const DwgDgn::PointsGeometry &points)
{
    guarded([&] { merge(std::make_unique<geometry::LineStringImpl>(coordSystem(), mapped(points))); },
            [] {
                return DwgDgnException::whenReadingAttribute(
                    geometryWord(), translated(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnSelection", "Полилиния")));
            });
}

void DwgDgnSelection::onGeometryPolygon(const DwgDgn::PointsGeometry &points, const vmath::vec3<double> *)
{
    guarded([&] { merge(std::make_unique<geometry::PolygonImpl>(coordSystem(), mapped(points))); },
            [] {
                return DwgDgnException::whenReadingAttribute(
                    geometryWord(), translated(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnSelection", "Полигон")));
            });
}

// Only the centre is kept, so a circle becomes a point and merges like one.
void DwgDgnSelection::onGeometryCircle(const DwgDgn::CircleGeometry &circle, const vmath::vec3<double> &,
                                       const vmath::vec3<double> *)
{
    guarded([&] { merge(std::make_unique<geometry::PointImpl>(coordSystem(), mapped(circle.centre))); },
            [] {
                return DwgDgnException::whenReadingAttribute(
                    geometryWord(), translated(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnSelection", "Точки")));
            });
}

// Replaces geometry gathered earlier for this entity, while a part that arrives later still goes
// through merge.
void DwgDgnSelection::onGeometryText(const DwgDgn::TextGeometry &text, const vmath::vec3<double> *)
{
    guarded(
        [&] {
            const QPointF p = mapped(text.base);
            // Advance and height are directions, so the mapped origin is subtracted to cancel the
            // matrix's shift. With a shift of (100, 50) and no turn, an advance of (2, 0) maps to
            // (102, 50) and comes back as (2, 0).
            const QPointF a = mapped(text.advance) - mapped(vmath::vec3<double>{});
            const QPointF h = mapped(text.height) - mapped(vmath::vec3<double>{});
            const double n = text.count;
            // With p = (0, 0), a = (2, 0), h = (0, 3) and a count of 4, the corners are (0, 3),
            // (8, 3) and (0, 6).
            const QVector<QPointF> corners{p + h, p + h + n * a, p + 2 * h};
            // The program's style of new texts; without its services, the default text style.
            TorvelTextStyleData data;
            const std::shared_ptr<render::Style> style = defaultStyle();
            const auto *collection = dynamic_cast<const render::CollectionStyle *>(style.get());
            const std::shared_ptr<render::Style> textStyle =
                collection ? collection->style(QStringLiteral("Text")) : nullptr;
            auto *service = serviceLocator.get<render::TorvelStyleService>();
            if (textStyle && service)
                data = TorvelTextStyleData(service->createTextStyleData(textStyle));
            auto made = std::make_unique<geometry::TextImpl>(coordSystem(), corners, data, fromWide(text.text));
            made->toggleOrientation();
            // A text stands for its entity alone.
            m_geometry = std::move(made);
        },
        [] {
            return DwgDgnException::whenReadingAttribute(
                geometryWord(), translated(QT_TRANSLATE_NOOP("norvia::drawings::DwgDgnSelection", "Точки")));
        });
}

// Appends without comparing ids, so an entity in both selections appears twice.
DwgDgnSelection &DwgDgnSelection::operator+=(const DwgDgnSelection &other)
{
    m_features += other.m_features;
    return *this;
}

DwgDgnSelection DwgDgnSelection::operator+(const DwgDgnSelection &other) const
{
    DwgDgnSelection result(*this);
    result += other;
    return result;
}

// Keeps the entities found in just one of the two selections by merging two lists sorted by
// entityKey: 1, 2, 3 against 2, 4 gives 1, 3, 4. The result is in key order, not in the order of
// gathering.
DwgDgnSelection &DwgDgnSelection::operator^=(const DwgDgnSelection &other)
{
    const auto byKey = [](const dp::FeaturePtr &a, const dp::FeaturePtr &b) { return entityKey(*a) < entityKey(*b); };
    QVector<dp::FeaturePtr> mine = m_features;
    QVector<dp::FeaturePtr> theirs = other.m_features;
    std::sort(mine.begin(), mine.end(), byKey);
    std::sort(theirs.begin(), theirs.end(), byKey);
    QVector<dp::FeaturePtr> result;
    int i = 0, j = 0;
    while (i < mine.size() || j < theirs.size()) {
        // The ends are tested before an element is read, so whatever is left of one list is copied
        // once the other runs out.
        if (j == theirs.size() || (i < mine.size() && entityKey(*mine[i]) < entityKey(*theirs[j]))) {
            result.append(mine[i++]);
        } else if (i == mine.size() || entityKey(*theirs[j]) < entityKey(*mine[i])) {
            result.append(theirs[j++]);
        } else {
            // Equal keys cancel one for one: two entries with key 5 against one leave a single 5.
            ++i;
            ++j;
        }
    }
    m_features = result;
    return *this;
}

DwgDgnSelection DwgDgnSelection::operator^(const DwgDgnSelection &other) const
{
    DwgDgnSelection result(*this);
    result ^= other;
    return result;
}

} // namespace norvia::drawings
