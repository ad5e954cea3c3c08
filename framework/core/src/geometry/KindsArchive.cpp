// Archive forms of the plain kinds and their registered type names.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/Values.h>

namespace norvia::geometry {

using serialization::InputArchive;
using serialization::ItemKey;
using serialization::OutputArchive;

namespace {

// Every kind starts with the common part in a base section "Geometry".
void saveBase(OutputArchive &archive, const GeometryImpl &g)
{
    archive.openBase(QStringLiteral("Geometry"));
    archive.saveVersion(0);
    // The qualified name binds the call to GeometryImpl. A virtual call would reach the save() of
    // the concrete kind, which calls saveBase() again without end. loadBase() does the same for
    // load().
    g.GeometryImpl::save(archive, 0);
    archive.closeBase();
}

void loadBase(InputArchive &archive, GeometryImpl &g)
{
    archive.openBase(QStringLiteral("Geometry"));
    // Reads in the order saveBase() writes: section, version, then fields. A change to one has to
    // be mirrored in the other.
    g.GeometryImpl::load(archive, archive.loadVersion());
    archive.closeBase();
}

QVector<QPointF> pointsOf(const QPolygonF &p)
{
    // Takes the points as a plain vector, the type load() reads back. Qt shares the data
    // implicitly, so the points are not duplicated.
    return QVector<QPointF>(p);
}

// Parts of a collection: an item "Parts" with one polymorphic element each.
template <class Part>
void saveParts(OutputArchive &archive, const TypedCollection<Part> &c)
{
    archive.openItem(ItemKey("Parts", 1), serialization::ItemKind::Nested);
    try {
        archive.saveVersion(0);
        // No part count is written; the reader goes on until it finds no further element. The
        // nesting and the version of each element must match loadParts().
        for (int i = 0; i < c.count(); ++i) {
            archive.openItem(ItemKey("element", 0), serialization::ItemKind::Nested);
            archive.saveVersion(0);
            archive.saveSerializable(c.geometryAt(i));
            archive.closeItem();
        }
    } catch (const std::logic_error &) {
        archive.closeItem();
        // Wraps the first error in one that names the item, keeping the original reachable as the
        // nested exception.
        std::throw_with_nested(serialization::OutputArchiveException("Parts"));
    }
    archive.closeItem();
}

template <class Part, class Add>
void loadParts(InputArchive &archive, Add add)
{
    // An archive without this item is accepted. The callers clear their parts beforehand, so the
    // collection is then empty.
    if (!archive.openItem(ItemKey("Parts", 1)))
        return;
    archive.loadVersion();
    while (archive.openItem(ItemKey("element", 0))) {
        archive.loadVersion();
        serialization::SerializablePtr object = archive.loadSerializable();
        archive.closeItem();
        auto *part = dynamic_cast<const Part *>(object.get());
        // An element that holds no object is skipped, while an object of a kind this collection
        // cannot hold stops the load with an exception naming its class.
        if (object && !part)
            throw serialization::InputArchiveException(
                QStringLiteral("A part of class \"%1\" does not belong here").arg(object->class_id()));
        // The loaded object stays with its SerializablePtr; `add` receives a clone that the
        // collection can own. clone() returns a general geometry, hence the second cast.
        if (part)
            add(std::unique_ptr<Part>(dynamic_cast<Part *>(part->clone().release())));
    }
    archive.closeItem();
}

// Exists for its side effect: the initialiser registers the types during static initialisation.
// Each name equals the class_id() of its kind and is part of the stored format, so renaming one
// breaks existing archives. The objects start blank, without a coordinate system, for load() to
// fill.
const bool registered = [] {
    using serialization::Serializable;
    Serializable::registerType(QStringLiteral("Point"), [] { return new PointImpl(nullptr, 0, 0); });
    Serializable::registerType(QStringLiteral("Line"), [] { return new LineImpl(nullptr, QLineF()); });
    Serializable::registerType(QStringLiteral("LineString"), [] { return new LineStringImpl(nullptr); });
    Serializable::registerType(QStringLiteral("LinearRing"), [] { return new LinearRingImpl(nullptr); });
    Serializable::registerType(QStringLiteral("Polygon"), [] { return new PolygonImpl(nullptr, QPolygonF()); });
    Serializable::registerType(QStringLiteral("MultiPoint"), [] { return new MultiPointImpl(nullptr); });
    Serializable::registerType(QStringLiteral("MultiLineString"), [] { return new MultiLineStringImpl(nullptr); });
    Serializable::registerType(QStringLiteral("MultiPolygon"), [] { return new MultiPolygonImpl(nullptr); });
    Serializable::registerType(QStringLiteral("GeometryCollection"), [] { return new MultiGeometryImpl(nullptr); });
    return true;
}();

} // namespace

void GeometryImpl::save(OutputArchive &archive, quint16) const
{
    // Only a centroid in the Set state is stored; otherwise the item is left out, which load()
    // accepts. The coordinate system is not written here.
    if (centroidState() == CentroidState::Set)
        serialization::saveNestedItem(archive, ItemKey("Centroid", 1), centroid());
}

void GeometryImpl::load(InputArchive &archive, quint16)
{
    QPointF c;
    if (serialization::loadNestedItem(archive, ItemKey("Centroid", 1), c))
        setCentroid(c);
}

void PointImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    serialization::saveNestedItem(archive, ItemKey("Point", 1), m_point);
}

void PointImpl::load(InputArchive &archive, quint16)
{
    // The base section comes first in save(), so it has to be read first here; the other kinds
    // keep to the same order.
    loadBase(archive, *this);
    serialization::loadNestedItem(archive, ItemKey("Point", 1), m_point);
}

void LineImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    serialization::saveNestedItem(archive, ItemKey("P1", 1), m_line.p1());
    serialization::saveNestedItem(archive, ItemKey("P2", 2), m_line.p2());
}

void LineImpl::load(InputArchive &archive, quint16)
{
    loadBase(archive, *this);
    // QLineF returns its ends by value, so they are loaded into locals and the line is put
    // together afterwards.
    QPointF p1 = m_line.p1(), p2 = m_line.p2();
    serialization::loadNestedItem(archive, ItemKey("P1", 1), p1);
    serialization::loadNestedItem(archive, ItemKey("P2", 2), p2);
    m_line = QLineF(p1, p2);
}

void LineStringImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    serialization::saveNestedItem(archive, ItemKey("Points", 1), pointsOf(m_points));
}

void LineStringImpl::load(InputArchive &archive, quint16)
{
    loadBase(archive, *this);
    QVector<QPointF> points;
    // Without the item the present points are kept, and an empty vector does not overwrite them.
    if (serialization::loadNestedItem(archive, ItemKey("Points", 1), points))
        setPoints(QPolygonF(points));
}

void PolygonImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    // Rings are written as stored, with the closing point: a square takes 5 points, the last equal
    // to the first.
    serialization::saveNestedItem(archive, ItemKey("Exterior", 1), pointsOf(m_exterior.points()));
    QVector<QVector<QPointF>> interiors;
    for (const Ring &ring : m_interiors)
        interiors.append(pointsOf(ring.points()));
    serialization::saveNestedItem(archive, ItemKey("Interiors", 2), interiors);
}

void PolygonImpl::load(InputArchive &archive, quint16)
{
    loadBase(archive, *this);
    QVector<QPointF> exterior;
    // Closing again leaves a closed ring unchanged and also completes one that was stored open.
    // The new Ring replaces any ring object of the old exterior.
    if (serialization::loadNestedItem(archive, ItemKey("Exterior", 1), exterior))
        m_exterior = Ring(closedRing(QPolygonF(exterior)));
    QVector<QVector<QPointF>> interiors;
    if (serialization::loadNestedItem(archive, ItemKey("Interiors", 2), interiors)) {
        // The old holes are dropped only once new ones have been read; without the item they stay.
        m_interiors.clear();
        for (const auto &ring : interiors)
            addInterior(QPolygonF(ring));
    }
}

void MultiPointImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    saveParts(archive, *this);
}

void MultiPointImpl::load(InputArchive &archive, quint16)
{
    loadBase(archive, *this);
    // Loading replaces the parts instead of adding to them, so an object can be loaded more than
    // once.
    m_parts.clear();
    loadParts<PointImpl>(archive, [this](std::unique_ptr<PointImpl> p) { addPoint(std::move(p)); });
}

void MultiLineStringImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    saveParts(archive, *this);
}

void MultiLineStringImpl::load(InputArchive &archive, quint16)
{
    loadBase(archive, *this);
    m_parts.clear();
    // The base type LineString is asked for, so lines, line strings and rings are all accepted
    // and, being cloned, keep their kind.
    loadParts<LineString>(archive, [this](std::unique_ptr<LineString> p) { addLineString(std::move(p)); });
}

void MultiPolygonImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    saveParts(archive, *this);
}

void MultiPolygonImpl::load(InputArchive &archive, quint16)
{
    loadBase(archive, *this);
    m_parts.clear();
    // Only PolygonImpl parts are accepted; any other geometry in the item makes loadParts() throw.
    loadParts<PolygonImpl>(archive, [this](std::unique_ptr<PolygonImpl> p) { addPolygon(std::move(p)); });
}

void MultiGeometryImpl::save(OutputArchive &archive, quint16) const
{
    saveBase(archive, *this);
    saveParts(archive, *this);
}

void MultiGeometryImpl::load(InputArchive &archive, quint16)
{
    loadBase(archive, *this);
    m_parts.clear();
    // Any geometry passes the cast here, nested collections included.
    loadParts<Geometry>(archive, [this](GeometryUPtr p) { addGeometry(std::move(p)); });
}

} // namespace norvia::geometry
