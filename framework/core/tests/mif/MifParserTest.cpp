// Reading and writing MIF object clauses.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/mif/MifService.h>

#include <gtest/gtest.h>

#include <norvia/testing/QtPrinters.h>
#include "TestMifExtensions.h"

using namespace norvia::geometry;
using norvia::geometry::miftest::TextValue;

namespace {

// Each test gets a freshly built fixture, so nothing read in one test is left in `service` or
// `text` for the next.
class MifClauses : public ::testing::Test
{
protected:
    // The style clauses and the Text clause are registered before a test body runs, because a
    // clause can be parsed only once its keyword is known. Extensions are handed over by reference
    // and stay owned by the fixture. Their fillTrie() puts `this` into the programs, so they have
    // to live as long as clauses are being parsed.
    MifClauses()
    {
        styles = miftest::makeStyleExtensions();
        for (const auto &e : styles)
            service.registerExtension(*e);
        service.registerExtension(text);
    }

    // Gives the geometry of the clause as WKT. A null geometry becomes the lower-case word "none",
    // so None clauses can sit in the same table as the real shapes.
    QString wktOf(const QString &clause)
    {
        GeometryPtr g = service.load(clause);
        return g ? GeometryFactory::toWkt(*g) : QStringLiteral("none");
    }

    // The style objects after the geometry, as the test styles name them.
    QStringList stylesOf(const QString &clause)
    {
        QStringList names;
        const SerializableArray objects = service.loadObject(clause);
        // Slot 0 holds the geometry, so the styles start at 1. Each object from there on has to be
        // a TextValue, since the result of the cast is dereferenced without a check.
        for (size_t i = 1; i < objects.size(); ++i)
            names << std::dynamic_pointer_cast<TextValue>(objects[i])->value();
        return names;
    }

    // Declared before the extensions, so it is destroyed after them.
    MifService service;
    std::vector<std::unique_ptr<MifExtension>> styles;
    miftest::TestTextExtension text;
};

TEST_F(MifClauses, PlainKinds)
{
    struct Case
    {
        const char *clause;
        const char *wkt;
    };
    // Keywords match in any letter case, and blanks or line breaks may separate the arguments: "
    // point\n -1.5 2e3" gives (-1.5 2000). In the Region 3 row the ring from 2 to 18 lies inside
    // the outer square and becomes its hole, while the ring from 5 to 6 lies inside that hole and
    // so starts a second polygon. In the last row load() answers for the first object, so the
    // Point after NONE does not show.
    const Case cases[] = {
        {"Point 1 2", "POINT (1 2)"},
        {"  point\n -1.5 2e3", "POINT (-1.5 2000)"},
        {"Line 0 1 2 3", "LINESTRING (0 1, 2 3)"},
        {"Pline 3\n0 0\n1 1\n2 0", "LINESTRING (0 0, 1 1, 2 0)"},
        {"Pline\n  2\n  0 1\n  2 3", "LINESTRING (0 1, 2 3)"},
        {"PLINE MULTIPLE 2\n 2\n 0 1\n 2 3\n 2\n 3 4\n 5 6", "MULTILINESTRING ((0 1, 2 3), (3 4, 5 6))"},
        {"Pline Multiple 1\n2\n0 0\n1 1", "MULTILINESTRING ((0 0, 1 1))"},
        {"Region 1\n 4\n 0 0\n 10 0\n 10 10\n 0 0", "POLYGON ((0 0, 10 0, 10 10, 0 0))"},
        // Rings come closed, holes found by nesting, disjoint rings make several polygons.
        {"Region 1\n 3\n 0 0\n 10 0\n 10 10", "POLYGON ((0 0, 10 0, 10 10, 0 0))"},
        {"Region 2\n 4\n 2 1\n 5 1\n 5 4\n 2 1\n 4\n 0 0\n 10 0\n 10 10\n 0 0",
         "POLYGON ((0 0, 10 0, 10 10, 0 0), (2 1, 5 1, 5 4, 2 1))"},
        {"Region 2\n 3\n 0 0\n 1 0\n 1 1\n 3\n 5 5\n 6 5\n 6 6", "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))"},
        {"Region 3\n 4\n 0 0\n 20 0\n 20 20\n 0 20\n 4\n 2 2\n 18 2\n 18 18\n 2 18\n 4\n 5 5\n 6 5\n 6 6\n 5 6",
         "MULTIPOLYGON (((0 0, 20 0, 20 20, 0 20, 0 0), (2 2, 18 2, 18 18, 2 18, 2 2)), ((5 5, 6 5, 6 6, 5 6, 5 5)))"},
        {"Multipoint 2\n 0 1\n 2 3", "MULTIPOINT (0 1, 2 3)"},
        {"MultiPoint 3 0 1 2 3 4 5", "MULTIPOINT (0 1, 2 3, 4 5)"},
        {"COLLECTION 3\n Region 1\n 4\n 0 1\n 1 1\n 1 0\n 0 1\n Line 0 1 2 3\n MultiPoint 2\n 0 1\n 2 3",
         "GEOMETRYCOLLECTION (POLYGON ((0 1, 1 1, 1 0, 0 1)), LINESTRING (0 1, 2 3), MULTIPOINT (0 1, 2 3))"},
        {"None", "none"},
        {"NONE\nPoint 1 1", "none"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wktOf(QString::fromUtf8(c.clause)), QLatin1String(c.wkt)) << c.clause;
}

TEST_F(MifClauses, StyleClausesFollowOnTheirOwnLinesInAnyOrder)
{
    // The square brackets show that the symbol's arguments arrive as one list value, which
    // joined() brackets. The other styles get one value for each argument.
    EXPECT_EQ(stylesOf(QStringLiteral("Point 1 2\n    Symbol (35,0,12)")), QStringList{QStringLiteral("Symbol([35 0 12])")});
    EXPECT_EQ(stylesOf(QStringLiteral("Point 1 2\n  Symbol(\"bla\",0,1,2)")), QStringList{QStringLiteral("Symbol([bla 0 1 2])")});
    // The styles come back in the order they stand in the clause, here the brush before the pen.
    EXPECT_EQ(stylesOf(QStringLiteral("Region 1\n 3\n 0 0\n 1 0\n 1 1\n Brush (1, 0, 16777215)\n Pen (1, 2, 0)")),
              (QStringList{QStringLiteral("Brush(1 0 16777215)"), QStringLiteral("Pen(1 2 0)")}));
    // Center stands between two styles, yet it adds no entry to the list and does not stop the
    // Brush after it from being read. The Brush has two of its three arguments, and the optional
    // colour left out shows as "-".
    EXPECT_EQ(stylesOf(QStringLiteral("Region 1\n 3\n 0 0\n 1 0\n 1 1\n Pen (1,2,0)\n Center 0.5 0.2\n Brush (2,255)")),
              (QStringList{QStringLiteral("Pen(1 2 0)"), QStringLiteral("Brush(2 255 -)")}));
    // Keywords in any case, Cyrillic ones too.
    EXPECT_EQ(stylesOf(QStringLiteral("LINE 0 0 1 1 pEn(1,2,3)")), QStringList{QStringLiteral("Pen(1 2 3)")});
    // The result carries the registered spelling, not the one in the clause, because cast() writes
    // the extension's own keyword.
    EXPECT_EQ(stylesOf(QStringLiteral("Line 0 0 1 1\n ПЕРО (1,2,3)")), QStringList{QStringLiteral("Перо(1 2 3)")});
    // A pline's Smooth and a region's Center are sub-clauses; the centre becomes the centroid.
    EXPECT_EQ(wktOf(QStringLiteral("Pline 2\n0 0\n1 1\n  Pen(1,2,3)\n  Smooth")), QStringLiteral("LINESTRING (0 0, 1 1)"));
    GeometryPtr region = service.load(QStringLiteral("Region 1\n 4\n 0 0\n 10 0\n 10 10\n 0 0\n Center 7 2"));
    // The state is checked as well as the value, to tell a centroid given by the clause from one
    // that merely has the same coordinates.
    EXPECT_EQ(region->centroidState(), CentroidState::Set);
    EXPECT_EQ(region->centroid(), QPointF(7, 2));
}

TEST_F(MifClauses, ObjectKeywordsThatNameStylesToo)
{
    // "Line" followed by numbers is the next object, not a pen of the point.
    MifDocument doc = service.readDocument(QStringLiteral("Version 300\nColumns 0\nData\nPoint 1 2\nLine 0 0 1 1\n"));
    // An assertion that stops the test, because the next lines index into both objects.
    ASSERT_EQ(doc.objects.size(), 2u);
    // Size 1 means geometry alone: had "Line" been taken as a style, the point would carry a
    // second object.
    EXPECT_EQ(doc.objects[0].size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Geometry>(doc.objects[1][0])->class_id(), QStringLiteral("Line"));
}

TEST_F(MifClauses, PluggedClauseWithStringOnTheNextLineAndSubClauses)
{
    // After the C++ escapes the MIF string is "first\nsecond ""q"" \\" between its quotes. Reading
    // turns \n into a line break, a doubled quote into one quote and a doubled backslash into one
    // backslash.
    GeometryPtr g = service.load(QStringLiteral("Text\n  \"first\\nsecond \"\"q\"\" \\\\\"\n  1 2 3 4\n"
                                                "  Font (\"Arial\",0,12,255)\n  Justify Center\n  Angle 30"));
    ASSERT_TRUE(g);
    EXPECT_EQ(text.text, QStringLiteral("first\nsecond \"q\" \\"));
    // `rest` lists the style and then the two sub-clause slots in the order they were written:
    // Font with its last colour missing, Justify's word, Angle's number.
    EXPECT_EQ(text.rest, QStringLiteral("Font(Arial 0 12 255 -) Center 30"));
    // Sub-clauses in the other order, an optional argument left out, no style.
    service.load(QStringLiteral("TEXT \"t\" 1 2 3 4 Angle Justify Left"));
    // The first dash is the absent style and the second is Angle without its number. The next word
    // is a keyword, so it is not taken as the angle. Each Text clause overwrites `rest`, so it has
    // to be checked before another one is loaded.
    EXPECT_EQ(text.rest, QStringLiteral("- - Left"));
}

TEST_F(MifClauses, ErrorsNameTheClauseAndTheLine)
{
    struct Case
    {
        const char *text;
        int line;
        const char *part;
    };
    const Case cases[] = {
        {"Point 1 2\n\nRect 0 0 1 1", 3, "Unknown clause \"Rect\""},
        {"Ellipse 0 0 1 1", 1, "Unknown clause \"Ellipse\""},
        {"Point 1", 1, "Cannot read the argument"},
        {"Pline 3\n0 0\n1 1", 3, "Cannot read the argument"},
        {"Point 1 2\n  Pen (1,2)", 2, "\",\" expected"},
        {"Point 1 2\n  Symbol (35,0,12", 2, "\")\" expected"},
        {"Text \"open\n1 2 3 4", 1, "Cannot read the argument"},
        {"Region -1", 1, "Cannot read the argument"},
    };
    for (const Case &c : cases) {
        try {
            MifDocument doc = service.readDocument(QStringLiteral("Version 300\nData\n") + QString::fromUtf8(c.text));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.text;
            (void)doc;
        } catch (const MifParseError &e) {
            EXPECT_EQ(e.line(), c.line + 2) << c.text;
            EXPECT_TRUE(e.message().contains(QLatin1String(c.part))) << c.text << ": " << e.what();
            EXPECT_TRUE(QString::fromLatin1(e.what()).startsWith(QStringLiteral("MIF line %1").arg(e.line())));
        }
    }
    // A document may hold no objects at all, whereas load() has to find a clause and throws when
    // there is none.
    EXPECT_TRUE(service.readDocument(QStringLiteral("Version 300\nData\n\n")).objects.empty());
    EXPECT_THROW(service.load(QString()), MifParseError);
}

TEST_F(MifClauses, HeaderUpToTheData)
{
    // The lines end in CR LF, and the values checked below must come out without the CR.
    const MifDocument doc = service.readDocument(QStringLiteral(
        "Version   410\r\nCharset \"WindowsLatin1\"\r\nDELIMITER \";\"\r\nIndex 1,2\r\n"
        "CoordSys Earth Projection 8, 12, \"m\", 153, 0, 0.9996, 500000, 10000000\r\n"
        "Columns 2\r\n  Name Char(51)\r\n  Awesome Logical\r\nData\r\n\r\nPoint 1 2\r\n"));
    EXPECT_EQ(doc.version, 410);
    EXPECT_EQ(doc.charset, QStringLiteral("WindowsLatin1"));
    EXPECT_EQ(doc.delimiter, QLatin1Char(';'));
    // The coordinate system is kept as the unparsed rest of its line, with its inner quotes and
    // commas.
    EXPECT_EQ(doc.coordSys, QStringLiteral("Earth Projection 8, 12, \"m\", 153, 0, 0.9996, 500000, 10000000"));
    EXPECT_EQ(doc.columns, (QStringList{QStringLiteral("Name Char(51)"), QStringLiteral("Awesome Logical")}));
    ASSERT_EQ(doc.objects.size(), 1u);

    // The clause keyword is read in its other spelling too.
    EXPECT_EQ(service.readDocument(QStringLiteral("orvex NonEarth Units \"m\"\nData\n")).coordSys,
              QStringLiteral("NonEarth Units \"m\""));
    // A header that ends before Data is an error, and so is a header keyword that is not known.
    EXPECT_THROW(service.readDocument(QStringLiteral("Version 300\nColumns 1\n")), MifParseError);
    EXPECT_THROW(service.readDocument(QStringLiteral("Version 300\nBanana 1\nData\n")), MifParseError);
}

TEST_F(MifClauses, WrittenClausesReadBack)
{
    struct Case
    {
        const char *wkt;
        const char *readBack;
    };
    // A null readBack means that the geometry has to come back with the same WKT it started from.
    const Case cases[] = {
        {"POINT (1.5 -2)", nullptr},
        {"LINESTRING (0 0.1, 1 1, 2 0)", nullptr},
        {"MULTILINESTRING ((0 1, 2 3), (3 4, 5 6))", nullptr},
        {"POLYGON ((0 0, 10 0, 10 10, 0 0), (2 1, 5 1, 5 4, 2 1))", nullptr},
        {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))", nullptr},
        {"MULTIPOINT (0 1, 2 3)", nullptr},
        // The parts of a collection are written as a region, a multiple polyline and a multipoint.
        {"GEOMETRYCOLLECTION (POLYGON ((0 1, 1 1, 1 0, 0 1)), LINESTRING (0 1, 2 3), MULTIPOINT (0 1, 2 3))",
         "GEOMETRYCOLLECTION (POLYGON ((0 1, 1 1, 1 0, 0 1)), MULTILINESTRING ((0 1, 2 3)), MULTIPOINT (0 1, 2 3))"},
    };
    for (const Case &c : cases) {
        GeometryPtr g = GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        const QString clause = service.save(g);
        EXPECT_EQ(wktOf(clause), QLatin1String(c.readBack ? c.readBack : c.wkt)) << clause.toStdString();
    }
    // A null geometry is written as None, the clause that reads back as null.
    EXPECT_EQ(service.save(GeometryConstPtr()), QStringLiteral("None"));
    EXPECT_EQ(service.save(std::make_shared<LineImpl>(nullptr, QLineF(0, 0, 1, 2))), QStringLiteral("Line 0 0 1 2"));
    // Numbers are written without an exponent or surplus digits: 1e9 becomes 1000000000 and 0.1
    // stays 0.1.
    EXPECT_EQ(service.save(std::make_shared<PointImpl>(nullptr, 0.1, 1e9)), QStringLiteral("Point 0.1 1000000000"));
    // A collection keeps only what a MIF collection holds: a region, a polyline, a multipoint.
    GeometryPtr mixed = GeometryFactory::fromWkt(QStringLiteral("GEOMETRYCOLLECTION (POINT (1 1), LINESTRING (0 0, 1 1), POINT (2 2))"));
    // The two points are gathered into one multipoint although a line stands between them, and the
    // line comes first in the result.
    EXPECT_EQ(wktOf(service.save(mixed)), QStringLiteral("GEOMETRYCOLLECTION (MULTILINESTRING ((0 0, 1 1)), MULTIPOINT (1 1, 2 2))"));
    // The reverse of what the Text test reads: a line break becomes \n, while a quote and a
    // backslash are doubled.
    EXPECT_EQ(MifParser::quote(QStringLiteral("a\nb\"c\\")), QStringLiteral("\"a\\nb\"\"c\\\\\""));
}

} // namespace
