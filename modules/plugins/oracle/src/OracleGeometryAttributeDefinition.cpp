/*
 * Translates Oracle SDO_GEOMETRY objects into geometries and back. For reading, objectToVariant
 * cuts the element and ordinate arrays into SdoElement records with readElements, makes geometries
 * of them with buildParts, and lets the last two digits of SDO_GTYPE decide how these are
 * combined. For writing, variantToObject stores a single point in SDO_POINT and has SdoWriter fill
 * the two arrays for everything else. bindValue and variantToDBText both start from
 * variantToObject, so bound values and SQL text follow the same conversion. Writing needs the type
 * info to be set first; reading does not.
 */
#include <norvia/oracle/OracleField.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/render/GeometryExtensionRegistry.h>
#include <norvia/serialization/Serializable.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>

#include <stdexcept>

namespace norvia {

namespace {

using geometry::Geometry;

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

const ora::Value &attribute(const ora::Object &object, const char *name)
{
    return object.attribute(QLatin1String(name));
}

int intOf(const ora::Value &value)
{
    return int(ora::toDouble(value));
}

const QVector<ora::Value> &elementsOf(const ora::Value &value)
{
    // The shared empty vector gives the function something to refer to when the attribute is NULL
    // or not a collection, so callers can iterate without a check. Otherwise the reference points
    // into the collection and is valid only while that lives.
    static const QVector<ora::Value> none;
    const auto *collection = std::get_if<ora::ObjectPtr>(&value);
    return collection && *collection ? (*collection)->elements() : none;
}

// One element of SDO_ELEM_INFO with its positions.
struct SdoElement
{
    enum Kind { Points, Line, Exterior, Interior };
    Kind kind;
    QPolygonF positions;
    // A line of one arc: two positions make a plain segment.
    bool arc = false;
    // A ring given by two corners.
    bool rectangle = false;
};

// The elements of an object, in order; compound lines and rings become one
// element of all their positions (each sub-element shares its last vertex
// with the next one's first).
std::vector<SdoElement> readElements(const QVector<ora::Value> &info, const QVector<ora::Value> &ordinates, int stride)
{
    std::vector<SdoElement> elements;
    // Integer division drops an incomplete triplet at the end.
    const int triplets = info.size() / 3;
    const int count = ordinates.size();
    const auto offsetAt = [&](int i) { return intOf(info.at(3 * i)); };
    for (int i = 0; i < triplets;) {
        const int offset = offsetAt(i);
        const int type = intOf(info.at(3 * i + 1));
        const int interpretation = intOf(info.at(3 * i + 2));
        const bool compound = type == 4 || type == 1005 || type == 2005;
        // For a compound element the interpretation is the number of sub-element triplets that
        // follow, and these are skipped. With (1,4,2, 1,2,1, 3,2,2) next becomes 3, so one line
        // takes all the ordinates. The qMax keeps a negative count from moving the index
        // backwards.
        const int next = compound ? i + 1 + qMax(interpretation, 0) : i + 1;
        const int end = next < triplets ? offsetAt(next) - 1 : count;
        QPolygonF positions;
        // Only the first two ordinates of a position are used; stepping by the stride passes over
        // heights and measures. The checks on r and count keep offsets of 0 or beyond the array
        // from reading outside it.
        for (int r = offset; r >= 1 && r + 1 <= end && r + 1 <= count; r += stride)
            positions << QPointF(ora::toDouble(ordinates.at(r - 1)), ora::toDouble(ordinates.at(r)));
        // Must come before the continue statements below, otherwise a skipped element would be
        // visited forever.
        i = next;
        if (positions.isEmpty())
            continue;
        SdoElement element{SdoElement::Points, positions};
        if (type == 1 && interpretation > 0) {
            element.kind = SdoElement::Points;
        } else if ((type == 2 && (interpretation == 1 || interpretation == 2)) || type == 4) {
            element.kind = SdoElement::Line;
            element.arc = type == 2 && interpretation == 2;
        } else if ((type == 1003 || type == 2003) && interpretation >= 1 && interpretation <= 3) {
            element.kind = type == 1003 ? SdoElement::Exterior : SdoElement::Interior;
            element.rectangle = interpretation == 3;
        } else if (type == 1005 || type == 2005) {
            element.kind = type == 1005 ? SdoElement::Exterior : SdoElement::Interior;
        } else {
            // Orientations of oriented points, circles, unknown kinds.
            continue;
        }
        elements.push_back(std::move(element));
    }
    return elements;
}

QPolygonF ringOf(const SdoElement &element)
{
    if (!element.rectangle)
        return element.positions;
    // The two corners may come in any order; normalized() sorts them. Corners (10,20) and (0,5)
    // give the box from (0,5) to (10,20), and QPolygonF returns it as a closed ring of five
    // points.
    const QRectF box = QRectF(element.positions.first(), element.positions.last()).normalized();
    return QPolygonF(box);
}

// The family's rectangle, when its extension is there.
geometry::GeometryUPtr rectangleOf(const SdoElement &element, const cs::CoordSystemPtr &cs)
{
    const QPointF first = element.positions.first();
    const QPointF last = element.positions.last();
    const QRectF rect(first.x(), first.y(), last.x() - first.x(), last.y() - first.y());
    const geometry::GeometryExtension *extension =
        render::geometryExtension(QStringLiteral("Rectangle"));
    const geometry::GeometryPtr sample = extension ? extension->sampleGeometry(rect) : nullptr;
    if (!sample)
        return nullptr;
    // The coordinate system is set on a private clone, so the extension's sample stays as it was.
    geometry::GeometryUPtr copy = sample->clone();
    copy->setCoordSystem(cs);
    return copy;
}

// Geometries of the elements: points, lines and polygons with their holes.
// With `familyRectangles` a rectangle ring without holes becomes the TAB
// family's rectangle (none when its extension is missing).
std::vector<geometry::GeometryUPtr> buildParts(const std::vector<SdoElement> &elements, const cs::CoordSystemPtr &cs,
                                               bool familyRectangles)
{
    std::vector<geometry::GeometryUPtr> parts;
    // Not an owner: it points at the last polygon inside parts, so that the interior rings that
    // follow can be added to it. Points and lines reset it, and an interior ring that finds no
    // polygon is dropped.
    geometry::PolygonImpl *polygon = nullptr;
    // The rectangle that made the last polygon, while it has no hole.
    const SdoElement *rectangle = nullptr;
    std::vector<std::pair<size_t, const SdoElement *>> rectangles;
    // Notes the position of a rectangle that turned out to have no hole. It has to run before the
    // next part is pushed, because it takes the last entry of parts to be the rectangle's polygon.
    const auto keepRectangle = [&] {
        if (rectangle)
            rectangles.emplace_back(parts.size() - 1, rectangle);
        rectangle = nullptr;
    };
    for (const SdoElement &element : elements) {
        if (element.kind != SdoElement::Interior)
            keepRectangle();
        switch (element.kind) {
        case SdoElement::Points:
            for (const QPointF &p : element.positions)
                parts.push_back(std::make_unique<geometry::PointImpl>(cs, p));
            polygon = nullptr;
            break;
        case SdoElement::Line:
            if (element.arc && element.positions.size() == 2)
                parts.push_back(std::make_unique<geometry::LineImpl>(
                    cs, QLineF(element.positions.first(), element.positions.last())));
            else
                parts.push_back(std::make_unique<geometry::LineStringImpl>(cs, element.positions));
            polygon = nullptr;
            break;
        case SdoElement::Exterior: {
            auto made = std::make_unique<geometry::PolygonImpl>(cs, ringOf(element));
            polygon = made.get();
            parts.push_back(std::move(made));
            // Whether a rectangle has holes is known only once the following elements are seen, so
            // it starts as a polygon and is merely remembered here. A first interior ring clears
            // the memory and the polygon stays.
            rectangle = familyRectangles && element.rectangle ? &element : nullptr;
            break;
        }
        case SdoElement::Interior:
            if (polygon) {
                polygon->addInterior(std::make_unique<geometry::LinearRingImpl>(cs, ringOf(element)));
                rectangle = nullptr;
            }
            break;
        }
    }
    // The loop settles a rectangle only when another outer element follows, so one at the very end
    // is settled here.
    keepRectangle();
    // Swaps the remembered polygons for family rectangles. An entry becomes null if no rectangle
    // could be made, so the list may contain null parts.
    for (const auto &[at, element] : rectangles)
        parts[at] = rectangleOf(*element, cs);
    return parts;
}

// The part, when it is a T; it is then taken out of the list.
template <class T>
std::unique_ptr<T> take(geometry::GeometryUPtr &part)
{
    // The type is tested before release(), so a part of another type stays owned by the list
    // instead of leaking.
    if (!dynamic_cast<T *>(part.get()))
        return nullptr;
    return std::unique_ptr<T>(dynamic_cast<T *>(part.release()));
}

QVariant valueOf(geometry::GeometryUPtr geometry)
{
    if (!geometry)
        return {};
    return QVariant::fromValue(serialization::SerializablePtr(std::move(geometry)));
}

// The geometry a value holds; null for none.
const Geometry *geometryOf(const QVariant &value, serialization::SerializablePtr &keep)
{
    const int type = qMetaTypeId<serialization::SerializablePtr>();
    if (value.userType() == type)
        keep = value.value<serialization::SerializablePtr>();
    else if (value.canConvert(type))
        keep = value.value<serialization::SerializablePtr>();
    return dynamic_cast<const Geometry *>(keep.get());
}

// Shoelace formula: positive for a counterclockwise ring with y pointing up. The ring must be
// closed, since no edge from the last point back to the first is added. For (0,0), (4,0), (4,3),
// (0,3), (0,0) the products sum to 24 and the area is 12.
double signedArea(const QPolygonF &ring)
{
    double sum = 0;
    for (int i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
    return sum / 2;
}

// Closed, and counterclockwise or clockwise as asked.
QPolygonF orientedRing(const QPolygonF &points, bool counterclockwise)
{
    QPolygonF ring = geometry::closedRing(points);
    // A ring of zero area has no direction and is left as it is.
    if ((signedArea(ring) > 0) != counterclockwise && signedArea(ring) != 0)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

void warn(const QString &text)
{
    NotificationManager::staticPush(QString(), text, 1, 5000);
}

// Flattens a geometry into the two SDO arrays. The element offsets come from a counter that starts
// at 1 and grows with the ordinates, so a writer must begin with empty arrays and serve a single
// object.
class SdoWriter
{
public:
    SdoWriter(ora::Object &info, ora::Object &ordinates, unsigned dimension)
        : m_info(info), m_ordinates(ordinates), m_dimension(dimension)
    {
    }

    void append(const Geometry *geometry)
    {
        // Polygons and line strings are written vertex for vertex; the approximating branches are
        // reached only by geometries that are neither. Oracle expects outer rings counterclockwise
        // and holes clockwise, hence the opposite flags.
        if (const auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(geometry)) {
            element(1003, orientedRing(polygon->exteriorPoints(), true));
            for (int i = 0; i < polygon->interiorsCount(); ++i)
                element(2003, orientedRing(polygon->interiorPoints(i), false));
        } else if (const auto *line = dynamic_cast<const geometry::LineString *>(geometry)) {
            element(2, line->points());
        } else if (const auto *surface = dynamic_cast<const geometry::ApproximableSurface *>(geometry)) {
            approximated(*geometry, surface->approximateGeometry(QSizeF(-1, -1)));
        } else if (const auto *curve = dynamic_cast<const geometry::ApproximableCurve *>(geometry)) {
            approximated(*geometry, curve->approximateGeometry(QSizeF(-1, -1)));
        } else if (const auto *point = dynamic_cast<const geometry::PointImpl *>(geometry)) {
            element(1, QPolygonF(QVector<QPointF>{point->point()}));
        } else if (const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(geometry)) {
            // Members are written one after another into the same arrays, nested collections
            // included; the grouping itself survives only in the kind digit of SDO_GTYPE.
            for (int i = 0; i < collection->count(); ++i)
                append(collection->geometryAt(i));
        } else {
            throw std::logic_error(trText("Неподдерживаемый тип объекта %1")
                                       .arg(geometry ? geometry->class_id() : QString())
                                       .toStdString());
        }
    }

private:
    void approximated(const Geometry &curved, geometry::GeometryUPtr approximation)
    {
        if (!approximation)
            throw std::logic_error(trText("Неподдерживаемый тип объекта %1").arg(curved.class_id()).toStdString());
        // The approximation goes through append again, so it may be of any supported kind. The
        // user is told only after it has been written without an exception.
        append(approximation.get());
        warn(trText("Геометрия %1 преобразована в %2").arg(curved.name(), approximation->name()));
    }

    void element(int type, const QPolygonF &positions)
    {
        // The triplet is written before its ordinates because m_counter is then the offset of the
        // element's first ordinate. In 2D an outer ring of five points starts at 1 and moves the
        // counter to 11, where a following hole begins.
        m_info.append(qint64(m_counter));
        m_info.append(qint64(type));
        m_info.append(qint64(1));
        for (const QPointF &p : positions) {
            m_ordinates.append(p.x());
            m_ordinates.append(p.y());
            m_counter += 2;
            // With three dimensions each position takes three ordinates, so the counter has to
            // move by three as well; the third is filled with zero.
            if (m_dimension == 3) {
                m_ordinates.append(0.0);
                ++m_counter;
            }
        }
    }

    ora::Object &m_info;
    ora::Object &m_ordinates;
    unsigned m_dimension;
    int m_counter = 1;
};

// Gives the last digit of SDO_GTYPE. The specific multi kinds are tested before the general
// collection, so that 4 is left for the mixed ones. Curves count as lines and surfaces as
// polygons. The geometry must not be null.
int kindDigit(const Geometry *geometry)
{
    using namespace geometry;
    if (dynamic_cast<const MultiPointImpl *>(geometry))
        return 5;
    if (dynamic_cast<const MultiLineStringImpl *>(geometry))
        return 6;
    if (dynamic_cast<const MultiPolygonImpl *>(geometry))
        return 7;
    if (dynamic_cast<const GeometryCollection *>(geometry))
        return 4;
    if (dynamic_cast<const PointImpl *>(geometry))
        return 1;
    if (dynamic_cast<const LineString *>(geometry) || dynamic_cast<const ApproximableCurve *>(geometry))
        return 2;
    if (dynamic_cast<const PolygonImpl *>(geometry) || dynamic_cast<const ApproximableSurface *>(geometry))
        return 3;
    warn(trText("Не определен тип геометрии для %1").arg(geometry->class_id()));
    // In variantToObject this digit does not reach the database: a geometry that matches none of
    // the tests above makes SdoWriter::append throw.
    return 0;
}

} // namespace

OracleGeometryAttributeDefinition::OracleGeometryAttributeDefinition(const QString &name, unsigned index)
    : dp::DatabaseGeometryAttributeDefinition(name), OracleField(index)
{
}

QVariant OracleGeometryAttributeDefinition::readValue(const ora::Resultset &resultset) const
{
    if (resultset.currentRow() == 0 || resultset.isNull(ind()))
        return {};
    const auto *object = std::get_if<ora::ObjectPtr>(&resultset.value(ind()));
    return object && *object ? objectToVariant(**object) : QVariant();
}

QVariant OracleGeometryAttributeDefinition::objectToVariant(const ora::Object &object) const
{
    const int gtype = intOf(attribute(object, "SDO_GTYPE"));
    // SDO_GTYPE has the number of dimensions in its thousands and the kind in its last two digits:
    // 3007 is a multipolygon with three ordinates per position, 2003 a polygon with two. Values
    // without a thousands digit are read as 2D.
    const int stride = gtype > 1000 ? qMax(gtype / 1000, 2) : 2;
    const int kind = gtype % 100;
    const cs::CoordSystemPtr cs = coordSystem();
    // Kind 0, which variantToObject writes for a value without geometry, ends here and reads back
    // as an invalid variant, without a log entry.
    if (kind < 1 || kind > 7)
        return {};
    if (kind == 1) {
        // variantToObject stores single points in SDO_POINT, so it is looked at first. A point
        // kept in the ordinate array instead goes through the general path below.
        if (const auto *point = std::get_if<ora::ObjectPtr>(&attribute(object, "SDO_POINT")); point && *point) {
            const QPointF p(ora::toDouble((*point)->attribute(QStringLiteral("X"))),
                            ora::toDouble((*point)->attribute(QStringLiteral("Y"))));
            return valueOf(std::make_unique<geometry::PointImpl>(cs, p));
        }
    }
    std::vector<geometry::GeometryUPtr> parts =
        buildParts(readElements(elementsOf(attribute(object, "SDO_ELEM_INFO")),
                                elementsOf(attribute(object, "SDO_ORDINATES")), stride),
                   cs, kind == 3 || kind == 4);
    geometry::GeometryUPtr result;
    switch (kind) {
    case 5: {
        auto multi = std::make_unique<geometry::MultiPointImpl>(cs);
        for (auto &part : parts)
            multi->addPoint(take<geometry::PointImpl>(part));
        result = std::move(multi);
        break;
    }
    case 6: {
        auto multi = std::make_unique<geometry::MultiLineStringImpl>(cs);
        for (auto &part : parts)
            multi->addLineString(take<geometry::LineString>(part));
        result = std::move(multi);
        break;
    }
    case 7: {
        auto multi = std::make_unique<geometry::MultiPolygonImpl>(cs);
        for (auto &part : parts)
            multi->addPolygon(take<geometry::PolygonImpl>(part));
        result = std::move(multi);
        break;
    }
    case 4: {
        auto multi = std::make_unique<geometry::MultiGeometryImpl>(cs);
        for (auto &part : parts)
            multi->addGeometry(std::move(part));
        // An empty mixed collection counts as unreadable and ends in the error below, whereas the
        // three typed multi kinds are returned even without members.
        if (multi->count() > 0)
            result = std::move(multi);
        break;
    }
    default:
        // A single kind: its first element of that kind (a rectangle counts as a polygon).
        for (auto &part : parts) {
            const bool point = dynamic_cast<const geometry::PointImpl *>(part.get());
            const bool line = dynamic_cast<const geometry::LineString *>(part.get());
            // Null parts, left by rectangles that could not be made, are passed over. For kind 3
            // whatever is neither point nor line is accepted, which covers both PolygonImpl and
            // the family rectangle.
            if (part && (kind == 1 ? point : kind == 2 ? line : !point && !line)) {
                result = std::move(part);
                break;
            }
        }
    }
    if (!result) {
        LOG_ERROR().noquote() << trText("Необрабатываемый тип данных %1").arg(gtype);
        return {};
    }
    return valueOf(std::move(result));
}

ora::ObjectPtr OracleGeometryAttributeDefinition::variantToObject(const QVariant &value) const
{
    if (!m_typeInfo)
        throw std::logic_error(trText("Не определен объект OracleTypeInfo").toStdString());
    auto info = std::make_shared<ora::Object>(m_typeInfo->typeInfoElemInfo());
    auto ordinates = std::make_shared<ora::Object>(m_typeInfo->typeInfoOrdinates());
    auto object = std::make_shared<ora::Object>(m_typeInfo->typeInfoGeometry());
    serialization::SerializablePtr keep;
    const Geometry *geometry = geometryOf(value, keep);
    if (!geometry) {
        // No geometry yields an object of type 0 with its other attributes unset, not a null
        // pointer, so bindValue has an object to bind in this case too.
        object->setAttribute(QStringLiteral("SDO_GTYPE"), qint64(0));
        return object;
    }
    // A system Oracle does not know goes as no SRID: Oracle refuses an unknown one.
    if (srid() != cs::CoordSystem::EPSG_UNDEFINDED)
        object->setAttribute(QStringLiteral("SDO_SRID"), qint64(srid()));
    // Two dimensions and a polygon give 2 * 1000 + 3 = 2003; objectToVariant takes the number
    // apart the same way.
    object->setAttribute(QStringLiteral("SDO_GTYPE"), qint64(m_dimension * 1000 + unsigned(kindDigit(geometry))));
    // Only a lone point uses SDO_POINT. Points inside a collection are written by SdoWriter as
    // elements of type 1.
    if (const auto *point = dynamic_cast<const geometry::PointImpl *>(geometry)) {
        auto position = std::make_shared<ora::Object>(m_typeInfo->typeInfoPoint());
        position->setAttribute(QStringLiteral("X"), point->x());
        position->setAttribute(QStringLiteral("Y"), point->y());
        object->setAttribute(QStringLiteral("SDO_POINT"), position);
        return object;
    }
    SdoWriter(*info, *ordinates, m_dimension).append(geometry);
    object->setAttribute(QStringLiteral("SDO_ELEM_INFO"), info);
    object->setAttribute(QStringLiteral("SDO_ORDINATES"), ordinates);
    return object;
}

QString OracleGeometryAttributeDefinition::variantToDBText(const QVariant &value) const
{
    serialization::SerializablePtr keep;
    // Here a missing geometry becomes a plain SQL NULL, unlike in bindValue, which binds an object
    // of type 0.
    if (!geometryOf(value, keep))
        return QStringLiteral("NULL");
    const ora::ObjectPtr object = variantToObject(value);
    QString point = QStringLiteral("NULL");
    QString info = QStringLiteral("NULL");
    QString ordinates = QStringLiteral("NULL");
    // variantToObject fills either SDO_POINT or the two arrays, so one side of the constructor is
    // left as NULL: a 2D point gives SDO_GEOMETRY(2001, srid, SDO_POINT_TYPE(x, y, 0), NULL,
    // NULL).
    if (const auto *p = std::get_if<ora::ObjectPtr>(&object->attribute(QStringLiteral("SDO_POINT"))); p && *p) {
        point = QStringLiteral("SDO_POINT_TYPE(%1, %2, 0)")
                    .arg(utils::toString(ora::toDouble((*p)->attribute(QStringLiteral("X")))),
                         utils::toString(ora::toDouble((*p)->attribute(QStringLiteral("Y")))));
    } else {
        QStringList numbers;
        for (const ora::Value &n : elementsOf(object->attribute(QStringLiteral("SDO_ELEM_INFO"))))
            numbers << QString::number(intOf(n));
        info = QStringLiteral("SDO_ELEM_INFO_ARRAY(%1)").arg(numbers.join(QLatin1String(", ")));
        numbers.clear();
        for (const ora::Value &n : elementsOf(object->attribute(QStringLiteral("SDO_ORDINATES"))))
            numbers << utils::toString(ora::toDouble(n));
        ordinates = QStringLiteral("SDO_ORDINATE_ARRAY(%1)").arg(numbers.join(QLatin1String(", ")));
    }
    return QStringLiteral("SDO_GEOMETRY(%1, %2, %3, %4, %5)")
        .arg(QString::number(intOf(object->attribute(QStringLiteral("SDO_GTYPE")))),
             ora::isNull(object->attribute(QStringLiteral("SDO_SRID")))
                 ? QStringLiteral("NULL")
                 : QString::number(intOf(object->attribute(QStringLiteral("SDO_SRID")))),
             point, info, ordinates);
}

QVariant OracleGeometryAttributeDefinition::bindValue(ora::Statement &statement, const QString &name,
                                                      const QVariant &value) const
{
    // As with simple values, the returned variant is a second owner of the bound object.
    // Exceptions from variantToObject pass through before anything is bound.
    auto stored = std::make_shared<const ora::Value>(variantToObject(value));
    statement.bind(name, stored, ora::BindType::Object);
    return QVariant::fromValue(stored);
}

} // namespace norvia
