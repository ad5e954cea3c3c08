/*
 * Defines the built-in MIF object kinds, each as an extension with three duties: giving the parser
 * a program for its keyword, turning the parsed values into a geometry, and writing a geometry
 * back as tokens. Counts and coordinates of variable length are read by body functions, which pass
 * their result to cast inside a QVariant. A cast or serialize that cannot use its input returns an
 * empty result, which lets the caller try elsewhere. The collection kind reads its parts through
 * the parser again and writes them through its own region, polyline and multipoint extensions.
 */
#include "PlainMifExtensions.h"

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/Measures.h>
#include <norvia/mif/MifParser.h>

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace norvia::geometry {

namespace {

using serialization::SerializablePtr;

// Marks a clause that may be absent. It still has its place in the values given to cast, which is
// why the size checks below count optional clauses too.
constexpr int Opt = MifCommand::Optional;

// Reading ---------------------------------------------------------------------

bool readInt(QStringView &text, const MifParser &parser, int &value)
{
    bool ok = false;
    const QVariant v = parser.readValue(MifCommand::Integer, text, MifProgram(), MifSetup(), QChar(' '), &ok);
    // The type test refuses a value that was read but is no int. The output is left alone on
    // failure, and text is passed by reference so the caller goes on after the number.
    if (!ok || v.type() != QVariant::Int)
        return false;
    value = v.toInt();
    return true;
}

bool readPoints(QStringView &text, const MifParser &parser, int count, QPolygonF &points)
{
    // A count of 0 succeeds with no points. After a failure points may hold those read so far, so
    // callers discard it.
    if (count < 0)
        return false;
    // No reserve: a count that lies runs out of numbers instead of memory.
    for (int i = 0; i < count; ++i) {
        bool okX = false, okY = false;
        const double x = parser.readValue(MifCommand::Number, text, MifProgram(), MifSetup(), QChar(' '), &okX).toDouble();
        if (!okX)
            return false;
        const double y = parser.readValue(MifCommand::Number, text, MifProgram(), MifSetup(), QChar(' '), &okY).toDouble();
        if (!okY)
            return false;
        points.append(QPointF(x, y));
    }
    return true;
}

// "count" then the points; several sections each with their count.
bool readSections(QStringView &text, const MifParser &parser, int sections, QVariantList &result)
{
    if (sections < 0)
        return false;
    // For 2 sections, "2 0 0 5 5 1 7 7" gives the points (0,0) and (5,5), then the single point
    // (7,7). The polygons serve as plain point lists here, for open lines as well as rings.
    for (int i = 0; i < sections; ++i) {
        int count = 0;
        QPolygonF points;
        if (!readInt(text, parser, count) || !readPoints(text, parser, count, points))
            return false;
        result.append(QVariant::fromValue(points));
    }
    return true;
}

// Matches whole words only: "Multiple 2" passes, "multiples" does not. The size test comes first
// so that a text ending with the word is not indexed past its end.
bool startsWithWord(QStringView text, QLatin1String word)
{
    return text.startsWith(word, Qt::CaseInsensitive)
        && (text.size() == word.size() || !text[word.size()].isLetterOrNumber());
}

QVariant readPlineBody(QStringView &text, const MifParser &parser, const MifSetup &)
{
    QVariantMap body;
    // Without Multiple there is one section and the first number is its point count; with it, the
    // first number is the section count.
    int sections = 1;
    const bool multiple = startsWithWord(text, QLatin1String("multiple"));
    if (multiple) {
        // 8 is the length of "multiple".
        text = text.mid(8);
        if (!readInt(text, parser, sections))
            return {};
    }
    QVariantList lines;
    if (!readSections(text, parser, sections, lines))
        return {};
    // Kept apart from the section count because "Multiple 1" still has to become a multi-line and
    // not a single line.
    body[QStringLiteral("multiple")] = multiple;
    body[QStringLiteral("sections")] = lines;
    return body;
}

QVariant readRegionBody(QStringView &text, const MifParser &parser, const MifSetup &)
{
    int rings = 0;
    QVariantList result;
    // An invalid QVariant stands for failure, whereas zero rings is a valid empty list.
    if (!readInt(text, parser, rings) || !readSections(text, parser, rings, result))
        return {};
    return result;
}

QVariant readMultipointBody(QStringView &text, const MifParser &parser, const MifSetup &)
{
    int count = 0;
    QPolygonF points;
    if (!readInt(text, parser, count) || !readPoints(text, parser, count, points))
        return {};
    return QVariant::fromValue(points);
}

QVariant readCollectionBody(QStringView &text, const MifParser &parser, const MifSetup &setup)
{
    int parts = 0;
    if (!readInt(text, parser, parts) || parts < 0)
        return {};
    QVariantList geometries;
    for (int i = 0; i < parts; ++i) {
        // Each part is a full object clause, so this recurses through the parser and may nest.
        // Only the first entry is kept, which drops the part's styles; an empty result leaves a
        // null placeholder that cast passes over.
        SerializableArray part = parser.readObject(text, setup);
        geometries.append(QVariant::fromValue(part.empty() ? SerializablePtr() : part.front()));
    }
    return geometries;
}

QPolygonF polygonOf(const QVariant &v)
{
    return v.value<QPolygonF>();
}

// [geometry, the style clauses' objects in the order they came]
SerializableArray withStyles(GeometryPtr geometry, const QList<QVariant> &values, int firstStyle, int styleCount)
{
    // The geometry always comes first, which load and firstAs rely on. Absent clauses are left out
    // and leave no gap, so a region with one of its two styles gives 2 entries, not 3.
    SerializableArray result{std::move(geometry)};
    for (int i = firstStyle; i < firstStyle + styleCount && i < values.size(); ++i)
        if (values[i].isValid())
            result.push_back(values[i].value<SerializablePtr>());
    return result;
}

// Most vertices inside: rings that touch the outer one at a vertex still count.
bool insideRing(const QPolygonF &inner, const QPolygonF &outer)
{
    int inside = 0;
    for (const QPointF &p : inner)
        if (outer.containsPoint(p, Qt::OddEvenFill))
            ++inside;
    // Strictly more than half: of 5 vertices, 3 inside count (6 > 5) and 2 do not (4 > 5 fails).
    return 2 * inside > inner.size();
}

// MIF regions list rings without saying which are holes: a ring inside an
// odd number of others is a hole of the smallest ring around it.
GeometryPtr organizeRings(const QVariantList &rings)
{
    struct Ring
    {
        QPolygonF points;
        double area;
        // Index in the sorted list of the smallest ring around this one, -1 if there is none.
        int parent = -1;
        // Number of rings on the chain of parents. Even depths are outer rings, odd ones are
        // holes.
        int depth = 0;
        std::unique_ptr<PolygonImpl> polygon;
    };
    std::vector<Ring> all;
    for (const QVariant &v : rings) {
        Ring r;
        r.points = closedRing(polygonOf(v));
        if (r.points.isEmpty())
            continue;
        // The sign depends on the ring's direction, which plays no part in telling holes from
        // outer rings here.
        r.area = std::abs(signedRingArea(r.points));
        all.push_back(std::move(r));
    }
    // Larger rings first, so a ring's possible parents all stand before it and have their depth
    // settled when it is reached.
    std::stable_sort(all.begin(), all.end(), [](const Ring &a, const Ring &b) { return a.area > b.area; });
    for (size_t i = 0; i < all.size(); ++i) {
        // Walks from i - 1 down to 0; the test before the decrement keeps the unsigned index from
        // wrapping. With nested areas 100, 25 and 4, the third ring meets 25 first, so the depths
        // are 0, 1 and 2, and the innermost ring becomes a polygon of its own.
        for (size_t j = i; j-- > 0;) {
            // The smallest enclosing ring comes last among the larger ones.
            if (all[j].area > all[i].area && insideRing(all[i].points, all[j].points)) {
                all[i].parent = int(j);
                all[i].depth = all[j].depth + 1;
                break;
            }
        }
    }
    std::vector<std::unique_ptr<PolygonImpl>> polygons;
    // Maps a ring to its polygon; holes keep -1.
    std::vector<int> polygonOfRing(all.size(), -1);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].depth % 2 == 0) {
            polygonOfRing[i] = int(polygons.size());
            polygons.push_back(std::make_unique<PolygonImpl>(nullptr, all[i].points));
        } else {
            // A hole's parent is one level up, so its depth is even, and it stands earlier in the
            // list, so its polygon already exists.
            polygons[size_t(polygonOfRing[size_t(all[i].parent)])]->addInterior(all[i].points);
        }
    }
    // One outer ring gives a plain polygon. No usable ring at all falls through to an empty
    // multipolygon, so the result is never null and the caller may set a centroid on it.
    if (polygons.size() == 1)
        return std::move(polygons.front());
    auto multi = std::make_shared<MultiPolygonImpl>(nullptr);
    for (auto &p : polygons)
        multi->addPolygon(std::move(p));
    return multi;
}

// Writing ---------------------------------------------------------------------

void appendPoint(MifTokens &tokens, const QPointF &p)
{
    tokens.append({MifCommand::Number, p.x()});
    tokens.append({MifCommand::Number, p.y()});
}

// Writes the layout that readSections expects: the count on a line of its own, then one point per
// line.
void appendSection(MifTokens &tokens, const QPolygonF &points)
{
    tokens.append(MifToken(MifCommand::LineBreak, QVariant()));
    tokens.append({MifCommand::Number, points.size()});
    for (const QPointF &p : points) {
        tokens.append(MifToken(MifCommand::LineBreak, QVariant()));
        appendPoint(tokens, p);
    }
}

// Null for an empty array, a null front or another type. Only the front object counts, so style
// objects behind it are not written by the extensions here.
template <class Kind>
const Kind *firstAs(const SerializableArray &objects)
{
    return objects.empty() ? nullptr : dynamic_cast<const Kind *>(objects.front().get());
}

// The extensions ----------------------------------------------------------------

class PlainKindExtension : public MifExtension
{
protected:
    void enter(MifTries &tries, const QString &keyword, MifProgram program) const
    {
        // Object keywords go into the first trie. Words valid only inside an object, such as
        // Smooth or Center, go into a separate trie handed over with the program.
        tries[0].insert(keyword, std::move(program));
    }
};

// The values are x, y and one optional style, so cast insists on 3 and looks for the style at
// index 2.
class PointMifExtension : public PlainKindExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        enter(tries, QStringLiteral("Point"),
              MifProgram(this, {MifCommand::Number, MifCommand::Number, MifCommand::Style | Opt}));
        return {QStringLiteral("Point")};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        if (values.size() != 3)
            return {};
        return withStyles(std::make_shared<PointImpl>(nullptr, values[0].toDouble(), values[1].toDouble()), values, 2, 1);
    }
    MifTokens serialize(const SerializableArray &objects, const MifSetup &) const override
    {
        const auto *p = firstAs<PointImpl>(objects);
        if (!p)
            return {};
        MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Point")}};
        appendPoint(tokens, p->point());
        return tokens;
    }
};

// Handles the two-point line, whose four coordinates follow the keyword with no count. The
// optional style is the fifth value.
class LineMifExtension : public PlainKindExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        enter(tries, QStringLiteral("Line"),
              MifProgram(this, {MifCommand::Number, MifCommand::Number, MifCommand::Number, MifCommand::Number,
                                MifCommand::Style | Opt}));
        return {QStringLiteral("Line")};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        if (values.size() != 5)
            return {};
        const QLineF line(values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3].toDouble());
        return withStyles(std::make_shared<LineImpl>(nullptr, line), values, 4, 1);
    }
    MifTokens serialize(const SerializableArray &objects, const MifSetup &) const override
    {
        const auto *l = firstAs<LineImpl>(objects);
        if (!l)
            return {};
        MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Line")}};
        appendPoint(tokens, l->line().p1());
        appendPoint(tokens, l->line().p2());
        return tokens;
    }
};

class PlineMifExtension : public PlainKindExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        // Smooth runs with this same extension, so cast receives both clauses and tells them apart
        // by the number of values: 0 for Smooth, 3 for Pline. The counts have to stay different.
        auto sub = std::make_shared<MifTrie>();
        sub->insert(QStringLiteral("Smooth"), MifProgram(this, {}));
        enter(tries, QStringLiteral("Pline"),
              MifProgram(this, {MifSentence(MifCommand::Word, &readPlineBody), MifCommand::Style | Opt,
                                MifCommand::SubClause | Opt},
                         sub));
        // These are names of geometry kinds, not MIF keywords; one keyword covers both.
        return {QStringLiteral("LineString"), QStringLiteral("MultiLineString")};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        if (values.isEmpty()) // Smooth: a drawing hint the geometry does not keep
            return {SerializablePtr()};
        if (values.size() != 3)
            return {};
        const QVariantMap body = values[0].toMap();
        const QVariantList sections = body.value(QStringLiteral("sections")).toList();
        if (!body.value(QStringLiteral("multiple")).toBool()) {
            // A body that failed to read converts to an empty map, which has no sections and so
            // ends here.
            if (sections.size() != 1)
                return {};
            return withStyles(std::make_shared<LineStringImpl>(nullptr, polygonOf(sections[0])), values, 1, 1);
        }
        auto multi = std::make_shared<MultiLineStringImpl>(nullptr);
        for (const QVariant &s : sections)
            multi->addLineString(polygonOf(s));
        // Only the style at index 1 is passed on; index 2 holds the Smooth result.
        return withStyles(multi, values, 1, 1);
    }
    MifTokens serialize(const SerializableArray &objects, const MifSetup &) const override
    {
        MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Pline")}};
        if (const auto *line = firstAs<LineString>(objects)) {
            // A LineImpl is a LineString too, but it belongs to the Line clause.
            if (dynamic_cast<const LineImpl *>(line))
                return {};
            appendSection(tokens, line->points());
            return tokens;
        }
        const auto *multi = firstAs<MultiLineStringImpl>(objects);
        if (!multi)
            return {};
        // Written even for a single line, so that it reads back as a multi-line.
        tokens.append({MifCommand::Keyword, QStringLiteral("Multiple")});
        tokens.append({MifCommand::Number, multi->count()});
        for (int i = 0; i < multi->count(); ++i)
            appendSection(tokens, multi->polylineAt(i).points());
        return tokens;
    }
};

class RegionMifExtension : public PlainKindExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        auto sub = std::make_shared<MifTrie>();
        // Center also comes back to this extension's cast, with 2 values against the region's 4.
        // Its point is wrapped as an object so that it can travel in the region's last value.
        sub->insert(QStringLiteral("Center"), MifProgram(this, {MifCommand::Number, MifCommand::Number}));
        enter(tries, QStringLiteral("Region"),
              MifProgram(this, {MifSentence(MifCommand::Word, &readRegionBody), MifCommand::Style | Opt,
                                MifCommand::Style | Opt, MifCommand::SubClause | Opt},
                         sub));
        return {QStringLiteral("Polygon"), QStringLiteral("MultiPolygon")};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        if (values.size() == 2) // Center
            return {std::make_shared<SerializableValue<QPointF>>(QPointF(values[0].toDouble(), values[1].toDouble()))};
        if (values.size() != 4)
            return {};
        GeometryPtr region = organizeRings(values[0].toList());
        // Without a Center clause the value yields a null pointer and the centroid is left unset.
        if (auto centre = std::dynamic_pointer_cast<SerializableValue<QPointF>>(values[3].value<SerializablePtr>()))
            region->setCentroid(centre->value());
        return withStyles(region, values, 1, 2);
    }
    MifTokens serialize(const SerializableArray &objects, const MifSetup &) const override
    {
        // Outer rings and holes go into one flat list, as MIF has no mark for holes; organizeRings
        // finds the nesting again on reading. A polygon with one hole is written as "Region 2"
        // with two sections.
        std::vector<QPolygonF> rings;
        if (const auto *polygon = firstAs<PolygonImpl>(objects)) {
            for (const QPolygonF &r : polygon->rings())
                rings.push_back(r);
        } else if (const auto *multi = firstAs<MultiPolygonImpl>(objects)) {
            for (int i = 0; i < multi->count(); ++i)
                for (const QPolygonF &r : multi->polygonAt(i).rings())
                    rings.push_back(r);
        } else {
            return {};
        }
        MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Region")}, {MifCommand::Number, int(rings.size())}};
        for (const QPolygonF &r : rings)
            appendSection(tokens, r);
        const Geometry &g = *std::dynamic_pointer_cast<Geometry>(objects.front());
        // Only a centroid in the Set state is written; for any other state the Center clause is
        // left out.
        if (g.centroidState() == CentroidState::Set) {
            tokens.append(MifToken(MifCommand::LineBreak, QVariant()));
            tokens.append({MifCommand::Keyword, QStringLiteral("Center")});
            appendPoint(tokens, g.centroid());
        }
        return tokens;
    }
};

class MultipointMifExtension : public PlainKindExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        enter(tries, QStringLiteral("Multipoint"),
              MifProgram(this, {MifSentence(MifCommand::Word, &readMultipointBody), MifCommand::Style | Opt}));
        return {QStringLiteral("MultiPoint")};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        if (values.size() != 2)
            return {};
        // Points are added in the order of the clause, and serialize writes them back in that
        // order.
        auto multi = std::make_shared<MultiPointImpl>(nullptr);
        for (const QPointF &p : polygonOf(values[0]))
            multi->addPoint(p);
        return withStyles(multi, values, 1, 1);
    }
    MifTokens serialize(const SerializableArray &objects, const MifSetup &) const override
    {
        const auto *multi = firstAs<MultiPointImpl>(objects);
        if (!multi)
            return {};
        MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Multipoint")}, {MifCommand::Number, multi->count()}};
        for (int i = 0; i < multi->count(); ++i) {
            tokens.append(MifToken(MifCommand::LineBreak, QVariant()));
            appendPoint(tokens, multi->pointAt(i).point());
        }
        return tokens;
    }
};

// A collection holds at most a region, a polyline and a multipoint.
class CollectionMifExtension : public PlainKindExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        // No style clause here: styles belong to the parts and are read with them.
        enter(tries, QStringLiteral("Collection"), MifProgram(this, {MifSentence(MifCommand::Word, &readCollectionBody)}));
        return {QStringLiteral("GeometryCollection")};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        if (values.size() != 1)
            return {};
        auto collection = std::make_shared<MultiGeometryImpl>(nullptr);
        for (const QVariant &v : values[0].toList())
            if (auto part = std::dynamic_pointer_cast<Geometry>(v.value<SerializablePtr>()))
                collection->addGeometry(part->clone());
        return {collection};
    }
    MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const override
    {
        const auto *collection = firstAs<MultiGeometryImpl>(objects);
        if (!collection)
            return {};
        // Sorts all members into three groups, each written as one part. Two points, a line and a
        // polygon give "Collection 3": a region, a "Multiple 1" polyline and a multipoint. The
        // original order and any nesting are lost.
        auto polygons = std::make_shared<MultiPolygonImpl>(nullptr);
        auto lines = std::make_shared<MultiLineStringImpl>(nullptr);
        auto points = std::make_shared<MultiPointImpl>(nullptr);
        for (int i = 0; i < collection->count(); ++i)
            sortPart(*collection->geometryAt(i), *polygons, *lines, *points);
        MifTokens tokens{{MifCommand::Keyword, QStringLiteral("Collection")}};
        std::vector<MifTokens> parts;
        if (!polygons->isEmpty())
            parts.push_back(m_regions.serialize({polygons}, setup));
        if (!lines->isEmpty())
            parts.push_back(m_plines.serialize({lines}, setup));
        if (!points->isEmpty())
            parts.push_back(m_multipoints.serialize({points}, setup));
        // Counts the parts written, not the collection's members. An empty collection gives 0,
        // which the reader accepts.
        tokens.append({MifCommand::Number, int(parts.size())});
        for (const MifTokens &part : parts) {
            tokens.append(MifToken(MifCommand::LineBreak, QVariant()));
            tokens += part;
        }
        return tokens;
    }

private:
    static void sortPart(const Geometry &g, MultiPolygonImpl &polygons, MultiLineStringImpl &lines, MultiPointImpl &points)
    {
        if (const auto *p = dynamic_cast<const PointImpl *>(&g)) {
            points.addPoint(p->point());
        } else if (const auto *polygon = dynamic_cast<const PolygonImpl *>(&g)) {
            // clone returns a pointer to the base type, so ownership is released and taken up
            // again as a PolygonImpl.
            polygons.addPolygon(std::unique_ptr<PolygonImpl>(dynamic_cast<PolygonImpl *>(polygon->clone().release())));
        } else if (const auto *line = dynamic_cast<const LineString *>(&g)) {
            lines.addLineString(line->points());
        } else if (const auto *c = dynamic_cast<const GeometryCollection *>(&g)) {
            // Nested collections are flattened into the same three groups.
            for (int i = 0; i < c->count(); ++i)
                sortPart(*c->geometryAt(i), polygons, lines, points);
        } else if (const auto *s = dynamic_cast<const ApproximableSurface *>(&g)) {
            // Curved surfaces and curves are written as approximations, so they read back as plain
            // polygons and lines.
            for (auto &part : s->approximate(QSizeF(-1, -1)))
                polygons.addPolygon(std::move(part));
        } else if (const auto *curve = dynamic_cast<const ApproximableCurve *>(&g)) {
            for (auto &l : curve->approximate(QSizeF(-1, -1)))
                lines.addLineString(l->points());
        }
    }

    // Used only to write parts; reading a collection goes through the parser and the extensions
    // registered there.
    RegionMifExtension m_regions;
    PlineMifExtension m_plines;
    MultipointMifExtension m_multipoints;
};

class NoneMifExtension : public PlainKindExtension
{
public:
    QStringList fillTrie(MifTries &tries) const override
    {
        enter(tries, QStringLiteral("None"), MifProgram(this, {}));
        // No geometry kind to name: the clause stands for the absence of one.
        return {};
    }
    SerializableArray cast(const QList<QVariant> &values) const override
    {
        if (!values.isEmpty())
            return {};
        // One null entry marks a clause that was read and holds no geometry; MifService::load
        // turns it into a null pointer.
        return {SerializablePtr()};
    }
    MifTokens serialize(const SerializableArray &objects, const MifSetup &) const override
    {
        // Takes just the input that the other kinds refuse: an empty array or a null front.
        if (!objects.empty() && objects.front())
            return {};
        return {{MifCommand::Keyword, QStringLiteral("None")}};
    }
};

} // namespace

// Builds a fresh set that the caller owns. MifService registers it in this order, which is also
// the order in which save asks.
std::vector<std::unique_ptr<MifExtension>> makePlainMifExtensions()
{
    std::vector<std::unique_ptr<MifExtension>> result;
    result.push_back(std::make_unique<PointMifExtension>());
    result.push_back(std::make_unique<LineMifExtension>());
    result.push_back(std::make_unique<PlineMifExtension>());
    result.push_back(std::make_unique<RegionMifExtension>());
    result.push_back(std::make_unique<MultipointMifExtension>());
    result.push_back(std::make_unique<CollectionMifExtension>());
    result.push_back(std::make_unique<NoneMifExtension>());
    return result;
}

} // namespace norvia::geometry
