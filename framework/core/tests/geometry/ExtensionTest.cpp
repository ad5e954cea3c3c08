// A kind from outside the plain ones plugs into the model: dispatchers,
// approximation, GEOS forms of collections and its extension.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryExtension.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/ResemblanceExtension.h>
#include <norvia/geometry/SerializableVariant.h>
#include <norvia/geometry/Transform.h>
#include <norvia/geometry/Visitor.h>
#include <norvia/serialization/TextArchive.h>

#include <QTextStream>

#include <gtest/gtest.h>

#include <norvia/testing/QtPrinters.h>

using namespace norvia::geometry;

namespace {

// An axis-parallel square kept as a rectangle, as the TAB family's kinds keep their shapes.
class SquareImpl : public ApproximableSurface
{
public:
    SquareImpl(norvia::cs::CoordSystemPtr cs, const QRectF &rect) : ApproximableSurface(std::move(cs)), m_rect(rect) {}

    QString class_id() const override { return QStringLiteral("TestSquare"); }
    // Reading and writing do nothing, so a square can't be brought back from an archive.
    void load(norvia::serialization::InputArchive &, quint16) override {}
    void save(norvia::serialization::OutputArchive &, quint16) const override {}
    QRectF boundingRect() const override { return m_rect; }
    QString name() const override { return QStringLiteral("square"); }
    // Defined further down, behind the dispatcher specialisation that it needs complete.
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override { return nullptr; } // only through its polygon
    void initCoordFromGEOS(const GEOSGeom_t *) override {}
    // A polygon made from a rectangle is closed: four corners and the first one again, so the
    // outline has its full length.
    double area(const PolygonAreaCalculator &calc) const override { return calc.area(QPolygonF(m_rect)); }
    double perimeter(const DistanceCalculator &calc) const override { return calc.length(QPolygonF(m_rect)); }
    std::pair<double, double> areaPerimeter(const PolygonMetricsCalculator &calc) const override
    {
        return calc.areaPerimeter(QPolygonF(m_rect));
    }
    // The size is ignored, because one polygon shows a rectangle exactly and no finer steps are
    // needed.
    std::vector<std::unique_ptr<PolygonImpl>> approximate(const QSizeF &) const override
    {
        std::vector<std::unique_ptr<PolygonImpl>> result;
        result.push_back(std::make_unique<PolygonImpl>(coordSystem(), QPolygonF(m_rect)));
        return result;
    }

protected:
    GeometryUPtr transformed_impl(const Transform &t) const override
    {
        QRectF r;
        // A null result says that the square can't remain a square, as after a turn by 30 degrees.
        // The first test must pass before mapRect() fills r.
        if (!t.isRectPreserving() || !t.mapRect(m_rect, r))
            return nullptr;
        return std::make_unique<SquareImpl>(t.coordSystem(), r);
    }
    // The reference cast throws std::bad_cast for another kind. Only the rectangle is taken over
    // here.
    void copyFrom_impl(GeometryUPtr other) override { m_rect = dynamic_cast<SquareImpl &>(*other).m_rect; }
    SquareImpl *unmanaged_clone() const override { return new SquareImpl(*this); }

private:
    QRectF m_rect;
};

} // namespace

// Stands outside the unnamed namespace, since a template can be specialised only in a namespace
// that encloses its own. It must also come before accept() creates the dispatcher, or the general
// template would be used.
template <>
class norvia::geometry::GeometryDispatcher<SquareImpl>
    : public CRTPGeometryDispatcher<GeometryDispatcher<SquareImpl>, SquareImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    // The code geometryTypeCode() reports for a square.
    static constexpr int typeCodeValue = 42;
    // Corners are counted once, without the closing point. There is no answer for segments, so the
    // inherited default applies.
    int nodes() const { return 4; }
    int surfaces() const { return 1; }
    void textOf(QString &text) const { text = QStringLiteral("four corners"); }
};

namespace {

void SquareImpl::accept(VisitorBase &visitor) const
{
    // The dispatcher lives only for this call, so a visitor must take what it needs during
    // visit().
    GeometryDispatcher<SquareImpl> d(*this);
    visitor.visit(d);
}

int count(const Geometry &g, CountVisitor::Kind kind)
{
    CountVisitor v(kind);
    g.accept(v);
    return v.count;
}

TEST(Dispatchers, AnswerPerKind)
{
    struct Case
    {
        const char *wkt;
        int code, nodes, surfaces, segments;
    };
    // Closing points don't count as nodes: the ring lists four points but has 3 nodes and 3
    // segments, while the open line string has 3 nodes and 2 segments. Holes count as nodes and
    // segments, not as surfaces, and collections add up their parts.
    const Case cases[] = {
        {"POINT (1 2)", TypePoint, 1, 0, 0},
        {"LINESTRING (0 0, 1 1, 2 0)", TypeLineString, 3, 0, 2},
        {"LINEARRING (0 0, 1 0, 1 1, 0 0)", TypeLinearRing, 3, 0, 3},
        {"POLYGON ((0 0, 4 0, 4 4, 0 0), (1 0.5, 2 0.5, 2 1, 1 0.5))", TypePolygon, 6, 1, 6},
        {"MULTIPOINT (1 2, 3 4)", TypeMultiPoint, 2, 0, 0},
        {"MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 4))", TypeMultiLineString, 5, 0, 3},
        {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))", TypeMultiPolygon, 6, 2, 6},
        {"GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))", TypeMultiGeometry, 3, 0, 1},
    };
    for (const Case &c : cases) {
        GeometryUPtr g = GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        EXPECT_EQ(geometryTypeCode(g.get()), c.code) << c.wkt;
        EXPECT_EQ(count(*g, CountVisitor::Nodes), c.nodes) << c.wkt;
        EXPECT_EQ(count(*g, CountVisitor::Surfaces), c.surfaces) << c.wkt;
        EXPECT_EQ(count(*g, CountVisitor::Segments), c.segments) << c.wkt;
    }
    // A null pointer is a valid question and has its own answer.
    EXPECT_EQ(geometryTypeCode(nullptr), TypeUnknown);
    // LineImpl is a kind apart from the line string and is built directly here.
    const LineImpl line(nullptr, QLineF(0, 0, 1, 1));
    EXPECT_EQ(geometryTypeCode(&line), TypeLine);
}

TEST(Dispatchers, AnotherKindAnswersThroughItsOwnDispatcher)
{
    SquareImpl square(nullptr, QRectF(0, 0, 2, 2));
    EXPECT_EQ(geometryTypeCode(&square), 42);
    EXPECT_EQ(count(square, CountVisitor::Nodes), 4);
    EXPECT_EQ(count(square, CountVisitor::Segments), 0); // the default answer
    TextVisitor text;
    square.accept(text);
    EXPECT_EQ(text.text, QStringLiteral("four corners"));

    TransformVisitor move(QTransform::fromTranslate(1, 1));
    square.accept(move);
    // The result stays null when a geometry can't be transformed, so it is tested before use.
    ASSERT_TRUE(move.result);
    EXPECT_EQ(move.result->boundingRect(), QRectF(1, 1, 2, 2));

    MultiGeometryImpl collection(nullptr);
    collection.addGeometry(std::make_unique<PointImpl>(nullptr, 5, 5));
    // The collection takes ownership of what it is given; the clone leaves the square itself
    // usable.
    collection.addGeometry(square.clone());
    QStringList parts;
    PartsVisitor visitor([&parts](const Geometry &g) { parts << g.class_id(); });
    collection.accept(visitor);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(parts, (QStringList{QStringLiteral("Point"), QStringLiteral("TestSquare")}));
    // One node of the point and four of the square: collections ask each part through its own
    // dispatcher.
    EXPECT_EQ(count(collection, CountVisitor::Nodes), 5);
}

TEST(Approximation, CurvedKindsStandForPlainOnes)
{
    SquareImpl square(nullptr, QRectF(0, 0, 2, 2));
    // The square ignores the size, so these negative values have no effect on its outline.
    GeometryUPtr plain = square.approximateGeometry(QSizeF(-1, -1));
    EXPECT_EQ(plain->class_id(), QStringLiteral("Polygon"));
    // A collection holding it gets a GEOS form through the approximation.
    MultiGeometryImpl collection(nullptr);
    collection.addGeometry(square.clone());
    // convertToGEOSGeometry() of the square returns null, so this polygon can only come from
    // approximate(). Its fifth point closes the ring.
    EXPECT_EQ(collection.exportToWkt(), QStringLiteral("GEOMETRYCOLLECTION (POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0)))"));
    // A rectangle-keeping transform keeps the kind; a turn cannot.
    EXPECT_EQ(square.translated(1, 0)->class_id(), QStringLiteral("TestSquare"));
    // transformed_impl() refuses the turn, and the null reaches the caller instead of a polygon
    // put in its place.
    EXPECT_EQ(square.rotated(QPointF(), 30), nullptr);
}

class SquareExtension : public GeometryExtensionBase<SquareImpl>
{
public:
    GeometryPtr sampleGeometry(const QRectF &rect) const override { return std::make_shared<SquareImpl>(nullptr, rect); }
    QString iconName() const override { return QStringLiteral("square"); }
};

TEST(GeometryExtension, TellsTheKind)
{
    SquareExtension e;
    EXPECT_EQ(e.typeName(), QStringLiteral("TestSquare"));
    // The type is told by the template argument of the base class; SquareExtension itself only
    // adds the sample and the icon name.
    EXPECT_EQ(e.geometryType(), typeid(SquareImpl));
    EXPECT_TRUE(e.supportsGeometry(SquareImpl(nullptr, QRectF())));
    EXPECT_FALSE(e.supportsGeometry(PointImpl(nullptr, 0, 0)));
    EXPECT_EQ(e.sampleGeometry(QRectF(0, 0, 4, 3))->boundingRect(), QRectF(0, 0, 4, 3));
}

TEST(ResemblanceSetup, PerKindValuesWithDefaults)
{
    ResemblanceExtension::Setup setup;
    // A kind without a value of its own answers with the default; setting one for "Ellipse" must
    // not change what "Arc" gets, checked at the end.
    EXPECT_EQ(setup.scale(QStringLiteral("Ellipse")), ResemblanceExtension::Setup::DefaultScale);
    setup.setScale(1e6, QStringLiteral("Ellipse"));
    setup.setMinPoints(20, QStringLiteral("Ellipse"));
    EXPECT_EQ(setup.scale(QStringLiteral("Ellipse")), 1e6);
    EXPECT_EQ(setup.minPoints(QStringLiteral("Ellipse")), 20);
    EXPECT_EQ(setup.minPoints(QStringLiteral("Arc")), ResemblanceExtension::Setup::DefaultMinPoints);
}

TEST(SerializableValue, TypeNamesVariantsAndArchiveForm)
{
    // The names are one-letter type codes as in the Itanium C++ ABI: d for double, h for unsigned
    // char, j for unsigned int.
    EXPECT_EQ(SerializableValue<double>(1.5).class_id(), QStringLiteral("d"));
    EXPECT_EQ(SerializableValue<unsigned char>(200).class_id(), QStringLiteral("h"));
    EXPECT_EQ(SerializableValue<unsigned int>(7).class_id(), QStringLiteral("j"));
    // The byte comes out as the number 200, not as a character.
    EXPECT_EQ(SerializableValue<unsigned char>(200).variant(), QVariant(200));
    EXPECT_EQ(SerializableValue<double>(1.5).clone()->value(), 1.5);

    QString text;
    {
        // The stream buffers its output; leaving the braces destroys it and completes the text
        // before it is read.
        QTextStream stream(&text);
        norvia::serialization::TextOutputArchive out(stream);
        SerializableValue<double>(2.25).save(out, 0);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Value"))) << text.toStdString();
    // Starts at 0, so 2.25 can only come from the archive. That number has an exact binary form,
    // which allows the plain comparison.
    SerializableValue<double> loaded(0);
    {
        QTextStream stream(&text);
        norvia::serialization::TextInputArchive in(stream);
        loaded.load(in, 0);
    }
    EXPECT_EQ(loaded.value(), 2.25);
    // Without the item the value stays.
    QString nothing;
    QTextStream stream(&nothing);
    norvia::serialization::TextInputArchive empty(stream);
    // Starts at a value other than 0, so a load that reset it to a default would be noticed.
    SerializableValue<double> kept(9);
    kept.load(empty, 0);
    EXPECT_EQ(kept.value(), 9);
}

} // namespace
