/*
 * Plays the drawing library's callbacks into a DwgDgnSelection and checks the features that come
 * out. Small helpers report one entity at a time: its id, then fields and geometry parts, then the
 * step to the next one. Afterwards the tests read the finished features for attribute names, types
 * and values, for the geometry that several parts merge into, and for how two selections combine.
 * Nothing is shared between tests, as each builds its own selections.
 */
#include <norvia/drawings/DwgDgnSelection.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace norvia;
using namespace norvia::drawings;

namespace {

using Vec = vmath::vec3<double>;

// One entity as the library reports it.
void entity(DwgDgnSelection &s, long long id, const std::function<void(DwgDgnSelection &)> &body)
{
    // The id opens the entity, the body adds its fields and geometry, and onNextFeature closes it.
    // The tests look at the features only after this closing call.
    s.onFeatureId(id);
    body(s);
    s.onNextFeature(1);
}

// A closed unit square with its left side at x: the first corner is repeated as the fifth point,
// hence the count of 5. Squares at 0 and 2 leave a gap of 1.
void square(DwgDgnSelection &s, double x)
{
    const Vec ring[] = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}, {x, 0, 0}};
    s.onGeometryPolygon({ring, 5}, nullptr);
}

void point(DwgDgnSelection &s, double x, double y)
{
    const Vec p{x, y, 0};
    s.onGeometryPoints({&p, 1});
}

QStringList names(const dp::Feature &feature)
{
    QStringList result;
    for (const auto &attribute : feature.schema().attributes())
        result << attribute->name();
    return result;
}

TEST(DrawingSelection, FieldsBecomeAttributesOfTheirTypesAfterGeometryAndStyle)
{
    DwgDgnSelection s;
    entity(s, 7, [](DwgDgnSelection &e) {
        e.onFieldString(L"s", L"текст");
        e.onFieldInt8(L"i8", -3);
        e.onFieldInt16(L"i16", -300);
        e.onFieldInt32(L"i32", 70000);
        e.onFieldInt64(L"i64", 5000000000LL);
        e.onFieldBoolean(L"b", true);
        point(e, 1, 2);
    });
    ASSERT_EQ(s.numFeatures(), 1);
    const dp::Feature &f = *s.featureList().first();
    // The types start at ID, the third attribute, so entry i belongs to attribute i + 2: types[3],
    // Short, is checked against attribute 5, i16.
    const QList<int> types{QMetaType::LongLong, QMetaType::QString,  QMetaType::SChar, QMetaType::Short,
                           QMetaType::Int,      QMetaType::LongLong, QMetaType::Bool};
    // The second name is taken from the feature itself, so this comparison fixes its place but not
    // its text.
    ASSERT_EQ(names(f),
              (QStringList{QStringLiteral("object"), f.schema().attributes().at(1)->name(), "ID", "s", "i8", "i16",
                           "i32", "i64", "b"}));
    for (int i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(i);
        const auto *field =
            dynamic_cast<const dp::SimpleAttributeDefinition *>(f.schema().attributes().at(i + 2).data());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->type(), types[i]);
        EXPECT_EQ(field->length(), 254);
        EXPECT_EQ(field->precision(), 0);
        EXPECT_EQ(f.getAttribute(i + 2).userType(), types[i]);
    }
    EXPECT_EQ(f.getAttribute(QStringLiteral("i64")).toLongLong(), 5000000000LL);
    EXPECT_EQ(f.getAttribute(QStringLiteral("s")).toString(), QStringLiteral("текст"));
    ASSERT_TRUE(s.featureGeometry(0));
}

TEST(DrawingSelection, NamesAreMadeUniqueOnceAndLaterEntitiesNameTheirFieldsAlike)
{
    DwgDgnSelection s;
    const auto fields = [](DwgDgnSelection &e) {
        // Names that differ only in case count as a clash, and "object" clashes with the geometry
        // attribute. The later one of a pair takes a number: layer1, object1.
        e.onFieldString(L"Layer", L"a");
        e.onFieldString(L"layer", L"b");
        e.onFieldString(L"object", L"c");
        point(e, 0, 0);
    };
    entity(s, 1, fields);
    // The second entity has to find the names already given to these fields, not move on to layer2
    // or object2.
    entity(s, 2, fields);
    ASSERT_EQ(s.numFeatures(), 2);
    for (const auto &feature : s.featureList()) {
        const QStringList got = names(*feature);
        EXPECT_EQ(got.mid(2), (QStringList{"ID", "Layer", "layer1", "object1"}));
        EXPECT_EQ(feature->schema().attributes().size(), feature->values().size());
        EXPECT_EQ(feature->getAttribute(QStringLiteral("layer1")).toString(), QStringLiteral("b"));
    }
}

TEST(DrawingSelection, AnIdKeepsItsSixtyFourBitsAndEntitiesWithoutGeometryGiveNothing)
{
    DwgDgnSelection s;
    // 2^31 + 5 is 2147483653, too large for a qint32. The ID attribute keeps it whole, while id()
    // holds the low 32 bits read as signed: 2147483653 - 4294967296 = -2147483643.
    const long long big = (1LL << 31) + 5;
    entity(s, big, [](DwgDgnSelection &e) { point(e, 0, 0); });
    entity(s, 9, [](DwgDgnSelection &e) { e.onFieldString(L"only", L"fields"); });
    ASSERT_EQ(s.numFeatures(), 1);
    const dp::Feature &f = *s.featureList().first();
    EXPECT_EQ(f.getAttribute(QStringLiteral("ID")).toLongLong(), big);
    EXPECT_EQ(f.id(), QVariant(qint32(quint32(big))));
}

TEST(DrawingSelection, PartsOfOneEntityMerge)
{
    const struct
    {
        const char *name;
        std::function<void(DwgDgnSelection &)> parts;
        std::function<bool(const geometry::Geometry &)> expected;
    } cases[] = {
        {"two points: a multi-point",
         [](DwgDgnSelection &e) {
             point(e, 0, 0);
             point(e, 1, 0);
         },
         [](const geometry::Geometry &g) {
             const auto *m = dynamic_cast<const geometry::MultiPointImpl *>(&g);
             return m && m->count() == 2;
         }},
        {"points then a polyline: a mixed collection",
         [](DwgDgnSelection &e) {
             point(e, 0, 0);
             point(e, 1, 0);
             const Vec line[] = {{0, 0, 0}, {5, 5, 0}};
             e.onGeometryPolyline({line, 2});
         },
         [](const geometry::Geometry &g) {
             const auto *c = dynamic_cast<const geometry::GeometryCollection *>(&g);
             // A count of 3 means that the two points sit singly beside the line; as one nested
             // multi-point they would make it 2. The second cast shuts out a multi-point in case
             // that class is a collection too.
             return c && !dynamic_cast<const geometry::MultiPointImpl *>(&g) && c->count() == 3;
         }},
        {"two polygons: a multi-polygon",
         [](DwgDgnSelection &e) {
             square(e, 0);
             square(e, 2);
         },
         [](const geometry::Geometry &g) {
             const auto *m = dynamic_cast<const geometry::MultiPolygonImpl *>(&g);
             return m && m->count() == 2;
         }},
        {"a circle: its centre",
         [](DwgDgnSelection &e) {
             e.onGeometryCircle({{3, 4, 0}, 10}, Vec{0, 0, 1}, nullptr);
         },
         [](const geometry::Geometry &g) {
             const auto *p = dynamic_cast<const geometry::PointImpl *>(&g);
             return p && p->boundingRect().center() == QPointF(3, 4);
         }},
        {"a text after a square replaces it",
         [](DwgDgnSelection &e) {
             square(e, 0);
             DwgDgn::TextGeometry text;
             text.base = {20, 30, 0};
             text.advance = {1, 0, 0};
             text.height = {0, 5, 0};
             text.text = L"label";
             text.count = 5;
             e.onGeometryText(text, nullptr);
         },
         [](const geometry::Geometry &g) { return dynamic_cast<const geometry::TextImpl *>(&g) != nullptr; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DwgDgnSelection s;
        entity(s, 1, c.parts);
        ASSERT_EQ(s.numFeatures(), 1);
        const geometry::GeometryPtr g = s.featureGeometry(0);
        ASSERT_TRUE(g);
        EXPECT_TRUE(c.expected(*g));
    }
}

// A text box of height 5 turned 30° about (20, 30): there it starts, along
// 30° it runs, 5 high on its upper side, not mirrored.
TEST(DrawingSelection, ATextsBoxStandsOnItsBasePointAlongItsAngle)
{
    DwgDgnSelection s;
    const double a = 30 * M_PI / 180;
    entity(s, 1, [&](DwgDgnSelection &e) {
        DwgDgn::TextGeometry text;
        text.base = {20, 30, 0};
        // Both vectors are turned by the same angle: advance is 3 long, about (2.598, 1.5), and
        // height is 5 long and square to it, about (-2.5, 4.330).
        text.advance = {3 * std::cos(a), 3 * std::sin(a), 0};
        text.height = {-5 * std::sin(a), 5 * std::cos(a), 0};
        text.text = L"abcd";
        text.count = 4;
        e.onGeometryText(text, nullptr);
    });
    const auto text = std::dynamic_pointer_cast<geometry::TextImpl>(s.featureGeometry(0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("abcd"));
    EXPECT_NEAR(text->height(), 5, 1e-9);
    // The width follows the text's natural aspect in its style.
    EXPECT_GT(text->width(), 0);
    EXPECT_FALSE(text->isMirrored());
    bool cornerAtBase = false;
    for (const QPointF &corner : text->toVector())
        cornerAtBase = cornerAtBase || QLineF(corner, QPointF(20, 30)).length() < 1e-9;
    EXPECT_TRUE(cornerAtBase);
    // The remainder lets both 30 and 210 pass, so the side of the base line is checked separately
    // below.
    EXPECT_NEAR(std::fmod(text->angle(), 180), 30, 1e-6);
    // Above the base line, on its left going along 30°.
    const QPointF centre = text->center() - QPointF(20, 30);
    // This is the cross product of the direction (cos a, sin a) with the vector from the base
    // point to the centre, positive on the left. For a box 5 high standing on the line it is half
    // the height, 2.5, whatever the width.
    EXPECT_GT(std::cos(a) * centre.y() - std::sin(a) * centre.x(), 0) << "the box rises from the base line";
}

TEST(DrawingSelection, SumAndSymmetricDifferenceGoByTheWholeId)
{
    const auto of = [](std::initializer_list<long long> ids) {
        DwgDgnSelection s;
        for (long long id : ids)
            entity(s, id, [](DwgDgnSelection &e) { point(e, 0, 0); });
        return s;
    };
    // Reads the ID attribute and not id(), whose 32 bits could not tell the last pair of entities
    // apart.
    const auto ids = [](const DwgDgnSelection &s) {
        QList<long long> result;
        for (const auto &f : s.featureList())
            result << f->getAttribute(QStringLiteral("ID")).toLongLong();
        return result;
    };
    // Id 2 is on both sides and drops out; what is left of the first operand comes before the rest
    // of the second.
    EXPECT_EQ(ids(of({1, 2, 3}) ^ of({2, 4})), (QList<long long>{1, 3, 4}));
    EXPECT_TRUE(ids(of({1, 2}) ^ of({1, 2})).isEmpty());
    EXPECT_EQ(ids(of({1, 2}) + of({2, 5})), (QList<long long>{1, 2, 2, 5}));
    // Same low 32 bits, different entities: both stay.
    const long long high = (1LL << 32) + 7;
    EXPECT_EQ(ids(of({7}) ^ of({high})), (QList<long long>{7, high}));
}

} // namespace
