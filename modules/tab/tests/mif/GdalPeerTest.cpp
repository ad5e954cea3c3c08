// GDAL's "MapInfo File" driver as the peer of the TAB family's MIF clauses:
// the shapes and styles we read from a file are what GDAL reads from it,
// and the clauses we write read in GDAL as the shapes we hold.

#include "MifKindsSupport.h"


#include <norvia/testing/GdalPeer.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/testing/TestSupport.h>

#include <geos_c.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTextCodec>

#include <gtest/gtest.h>

using namespace mif_test;

namespace {

using norvia::testing::GdalRow;

// Every feature of the file; false when GDAL cannot open it.
bool readWithGdal(const QString &path, std::vector<GdalRow> &features)
{
    // Rows come back as ISO WKT together with the OGR style string; the comparisons below parse
    // both.
    std::optional<std::vector<GdalRow>> rows = norvia::testing::readGdalRows(path, norvia::testing::WktForm::Iso);
    if (rows)
        features = std::move(*rows);
    // On failure the caller's vector is left as it was.
    return rows.has_value();
}

// An OGR style string: tool name to its parameters, quotes removed.
QMap<QString, QMap<QString, QString>> ogrTools(const QString &style)
{
    QMap<QString, QMap<QString, QString>> tools;
    int i = 0;
    // Each round takes one tool. PEN(c:#0000ff,w:2px);BRUSH(fc:#ff0000) gives PEN with c and w in
    // the first round, moves past the semicolon, and gives BRUSH with fc in the second. The loop
    // ends when no bracket or no semicolon follows.
    while (i < style.size()) {
        const int open = style.indexOf(QLatin1Char('('), i);
        if (open < 0)
            break;
        const QString name = style.mid(i, open - i).trimmed();
        QMap<QString, QString> params;
        QString part;
        // Commas and closing brackets inside quotes belong to the value, so
        // id:"mapinfo-pen-2,ogr-pen-0" stays one parameter.
        bool quoted = false;
        int j = open + 1;
        for (; j < style.size(); ++j) {
            const QChar c = style[j];
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(')'))) {
                // Split at the first colon only, so that later colons stay in the value. A part
                // without a colon, or with nothing before it, is dropped.
                const int colon = part.indexOf(QLatin1Char(':'));
                if (colon > 0)
                    params[part.left(colon)] = part.mid(colon + 1);
                part.clear();
                if (c == QLatin1Char(')'))
                    break;
            } else {
                part += c;
            }
        }
        // A tool that occurs twice keeps the parameters of its last occurrence.
        tools[name] = params;
        // The search begins at the closing bracket, where the inner loop stopped, so a semicolon
        // inside a quoted text is not taken for the end of the tool.
        i = style.indexOf(QLatin1Char(';'), j);
        if (i < 0)
            break;
        ++i;
    }
    return tools;
}

// Reads "#ff0000" as red by skipping the first character and parsing the rest as hexadecimal. A
// missing or unreadable value gives an invalid colour, which equals no valid one, so the
// comparison reports it.
QColor ogrColor(const QString &value)
{
    bool ok = false;
    const uint rgb = value.mid(1).toUInt(&ok, 16);
    return ok ? QColor(QRgb(rgb & 0xFFFFFF)) : QColor();
}

// The number N of an id part "prefix-N".
int idNumber(const QString &id, const QString &prefix)
{
    // For "mapinfo-pen-2,ogr-pen-0" and the prefix "mapinfo-pen-" the result is 2. When no part
    // has the prefix it is -1.
    for (const QString &part : id.split(QLatin1Char(',')))
        if (part.startsWith(prefix))
            return part.mid(prefix.size()).toInt();
    return -1;
}

// Finds the first style of the wanted kind. The search starts at 1 because the geometry stands at
// index 0, and it also looks inside a polygon style, at the periphery before the area, since pen
// and brush may be wrapped there. Null when there is none.
template <class Kind>
std::shared_ptr<Kind> styleOf(const SerializableArray &objects)
{
    for (size_t i = 1; i < objects.size(); ++i) {
        if (auto s = std::dynamic_pointer_cast<Kind>(objects[i]))
            return s;
        if (auto polygon = std::dynamic_pointer_cast<render::PolygonStyleImpl>(objects[i])) {
            if (auto s = std::dynamic_pointer_cast<Kind>(polygon->peripheryStyle()))
                return s;
            if (auto s = std::dynamic_pointer_cast<Kind>(polygon->areaStyle()))
                return s;
        }
    }
    return nullptr;
}

// Rounds to six decimals, so that our exact value can be held against a number printed in a style
// string: 1.23456789 becomes 1.234568.
double rounded(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// GDAL reports a text by the corner its box starts from (the start of the
// lower edge), the angle, and a size of 69 percent of the height of a line.
::testing::AssertionResult sameText(const QString &gdalWkt, const QString &style, const TextImpl &ours)
{
    const GeometryUPtr point = GeometryFactory::fromWkt(gdalWkt);
    // The bounding rectangle of a point has no extent, so its corner is the point itself.
    const QPointF p = point->boundingRect().topLeft();
    // The start of the lower edge: the start point when the box lies above the base line.
    const QPointF corner = ours.isMirrored() ? ours.startPoint() : ours.at(TextImpl::TopLeft);
    // The height covers all lines of the text while GDAL's size is for one. Two lines with a
    // height of 5 give 0.69 * 5 / 2 = 1.725.
    const int lines = ours.text().count(QLatin1Char('\n')) + 1;
    const auto label = ogrTools(style).value(QStringLiteral("LABEL"));
    const double angle = label.value(QStringLiteral("a")).toDouble();
    // The last character of the size is its unit and is cut off before the conversion.
    const double size = label.value(QStringLiteral("s")).chopped(1).toDouble();
    auto failure = [&] {
        return ::testing::AssertionFailure() << "GDAL " << gdalWkt.toStdString() << " " << style.toStdString() << " ours ("
                                             << corner.x() << ", " << corner.y() << ") angle " << ours.angle()
                                             << " height " << ours.height();
    };
    // The position comes from the WKT and is held to 1e-9, whereas angle and size come from the
    // style string and are held to 1e-6.
    if (std::abs(p.x() - corner.x()) > 1e-9 || std::abs(p.y() - corner.y()) > 1e-9)
        return failure();
    if (std::abs(rounded(ours.angle()) - angle) > 1e-6 || std::abs(rounded(0.69 * ours.height() / lines) - size) > 1e-6)
        return failure();
    if (label.value(QStringLiteral("t")) != ours.text())
        return failure() << " text";
    return ::testing::AssertionSuccess();
}

// Curves are compared where GDAL put its points: every one of them lies
// on our outline, traced finely enough to be within 1e-9 of the curve.
::testing::AssertionResult sameShape(const QString &gdalWkt, const Geometry &ours)
{
    // Works on a clone, because the number of segments is changed below and the caller's geometry
    // has to stay as it is.
    GeometryUPtr fine(ours.clone().release());
    if (auto *circular = dynamic_cast<CircularImpl *>(fine.get()))
        circular->setSegmentsCircle(200000);
    GeosGeometryPtr mine;
    // Surfaces and curves have to be traced into plain polygons and lines before GEOS can take
    // them; other geometries are converted directly. Only the first traced part is used.
    if (auto *surface = dynamic_cast<ApproximableSurface *>(fine.get())) {
        auto polygons = surface->approximate(QSizeF(-1, -1));
        mine = toGeos(*polygons.front());
    } else if (auto *curve = dynamic_cast<ApproximableCurve *>(fine.get())) {
        auto lines = curve->approximate(QSizeF(-1, -1));
        mine = toGeos(*lines.front());
    } else {
        mine = toGeos(*fine);
    }
    const GeometryUPtr theirsGeometry = GeometryFactory::fromWkt(gdalWkt);
    GeosGeometryPtr theirs = toGeos(*theirsGeometry);
    GEOSContextHandle_t h = geosHandle();
    const auto failure = [&] {
        return ::testing::AssertionFailure() << "GDAL " << gdalWkt.left(300).toStdString() << " ours "
                                             << GeometryFactory::toWkt(ours).left(300).toStdString();
    };
    // A polygon and a line could still lie within the distance limit of each other, so the kinds
    // are compared first.
    if (GEOSGeomTypeId_r(h, mine.get()) != GEOSGeomTypeId_r(h, theirs.get()))
        return failure() << " (kinds differ)";
    if (!dynamic_cast<const CircularImpl *>(&ours)) {
        // Normalising gives both sides the same order of rings and the same starting vertex, which
        // the vertex by vertex comparison needs. GEOSEqualsExact_r returns 2 on an error, hence
        // the test for 1.
        GEOSNormalize_r(h, mine.get());
        GEOSNormalize_r(h, theirs.get());
        return GEOSEqualsExact_r(h, mine.get(), theirs.get(), 1e-9) == 1 ? ::testing::AssertionSuccess() : failure();
    }
    // A polygon is replaced by its boundary, because the distance from a polygon to a point inside
    // it is 0 and a GDAL point well within our shape would pass.
    GeosGeometryPtr outline(GEOSGeomTypeId_r(h, mine.get()) == GEOS_POLYGON ? GEOSBoundary_r(h, mine.get())
                                                                             : GEOSGeom_clone_r(h, mine.get()));
    GeosGeometryPtr points(GEOSGeom_extractUniquePoints_r(h, theirs.get()));
    // Prepared once for the many distance queries. It refers to outline without owning it, so
    // outline has to live until the prepared geometry is destroyed by hand below.
    const GEOSPreparedGeometry *prepared = GEOSPrepare_r(h, outline.get());
    double worst = 0;
    for (int i = 0; i < GEOSGetNumGeometries_r(h, points.get()); ++i) {
        double d = 0;
        // GEOSGetGeometryN_r hands out a part that still belongs to points and must not be
        // destroyed here.
        GEOSPreparedDistance_r(h, prepared, GEOSGetGeometryN_r(h, points.get(), i), &d);
        worst = std::max(worst, d);
    }
    GEOSPreparedGeom_destroy_r(h, prepared);
    if (worst > 1e-9)
        return failure() << " (a GDAL point " << worst << " off our outline)";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameStyles(const QString &gdalStyle, const SerializableArray &ours)
{
    const auto tools = ogrTools(gdalStyle);
    QStringList differences;
    // Differences are collected and not returned at the first one, so a failure names them all. A
    // style is compared only when both sides have it; one found on a single side is not reported.
    const auto check = [&](bool same, const QString &what) {
        if (!same)
            differences << what;
    };
    if (const auto pen = styleOf<TorvelLineStyle>(ours); pen && tools.contains(QStringLiteral("PEN"))) {
        const auto p = tools[QStringLiteral("PEN")];
        check(ogrColor(p.value(QStringLiteral("c"))) == pen->color(), QStringLiteral("pen colour"));
        check(idNumber(p.value(QStringLiteral("id")), QStringLiteral("mapinfo-pen-")) == pen->pattern().number(),
              QStringLiteral("pen pattern"));
        const QString w = p.value(QStringLiteral("w"));
        // Pixel widths have to agree exactly. Point widths are compared with the fraction of ours
        // cut off, so 2.5 points match GDAL's 2. Units are shared objects and are told apart by
        // their addresses.
        if (w.endsWith(QStringLiteral("px")))
            check(pen->width().unit() == &render::Unit::pixel() && w.chopped(2).toDouble() == pen->width().value(),
                  QStringLiteral("pen width"));
        else
            check(pen->width().unit() == &render::Unit::point() && w.chopped(2).toDouble() == std::trunc(pen->width().value()),
                  QStringLiteral("pen width"));
    }
    if (const auto brush = styleOf<TorvelFillStyle>(ours); brush && tools.contains(QStringLiteral("BRUSH"))) {
        const auto b = tools[QStringLiteral("BRUSH")];
        check(ogrColor(b.value(QStringLiteral("fc"))) == brush->color(), QStringLiteral("brush colour"));
        check(idNumber(b.value(QStringLiteral("id")), QStringLiteral("mapinfo-brush-")) == brush->fillStyle(),
              QStringLiteral("brush pattern"));
        // GDAL leaves out bc for a transparent background, and ours must then have an alpha of 0.
        if (b.contains(QStringLiteral("bc")))
            check(ogrColor(b.value(QStringLiteral("bc"))) == brush->bgColor(), QStringLiteral("brush background"));
        else
            check(brush->bgColor().alpha() == 0, QStringLiteral("transparent background"));
    }
    // All three symbol kinds arrive under the same tool name, so the kind of our own style decides
    // which fields are compared. Without a SYMBOL tool the map is empty and the three branches are
    // skipped.
    const auto s = tools.value(QStringLiteral("SYMBOL"));
    if (const auto symbol = styleOf<Torvel3SymbolStyle>(ours); symbol && !s.isEmpty()) {
        // Our number is one higher than the one in GDAL's id: mapinfo-sym-35 goes with a symbol()
        // of 36.
        check(idNumber(s.value(QStringLiteral("id")), QStringLiteral("mapinfo-sym-")) == symbol->symbol() - 1,
              QStringLiteral("symbol number"));
        check(ogrColor(s.value(QStringLiteral("c"))) == symbol->color(), QStringLiteral("symbol colour"));
        check(s.value(QStringLiteral("s")) == QStringLiteral("%1pt").arg(symbol->pointSize()), QStringLiteral("symbol size"));
    }
    if (const auto symbol = styleOf<FontSymbolStyle>(ours); symbol && !s.isEmpty()) {
        // Our character lies in the private range from 0xF000 on, while GDAL gives the bare code:
        // font-sym-65 goes with 0xF041.
        check(idNumber(s.value(QStringLiteral("id")), QStringLiteral("font-sym-")) == symbol->symbol().unicode() - 0xF000,
              QStringLiteral("font symbol code"));
        check(s.value(QStringLiteral("f")) == symbol->family(), QStringLiteral("font symbol font"));
        check(s.value(QStringLiteral("a")).toDouble() == symbol->rotation(), QStringLiteral("font symbol angle"));
        check(ogrColor(s.value(QStringLiteral("c"))) == symbol->color(), QStringLiteral("font symbol colour"));
    }
    if (const auto symbol = styleOf<PictureSymbolStyle>(ours); symbol && !s.isEmpty()) {
        const QString id = s.value(QStringLiteral("id"));
        // Only the first part of the id is examined, and only its end, which has to be a dash and
        // the file name, as in "-pin.bmp".
        check(id.section(QLatin1Char(','), 0, 0).endsWith(QLatin1Char('-') + symbol->filename()), QStringLiteral("picture file"));
        check(ogrColor(s.value(QStringLiteral("c"))) == symbol->color(), QStringLiteral("picture colour"));
        check(s.value(QStringLiteral("s")).chopped(2).toDouble() == symbol->unitSize().height(), QStringLiteral("picture size"));
    }
    if (const auto text = styleOf<OverrideTorvelTextStyle>(ours); text && tools.contains(QStringLiteral("LABEL"))) {
        const auto l = tools[QStringLiteral("LABEL")];
        const render::TextRenderer &r = text->data().textRendererRef();
        check(l.value(QStringLiteral("f")) == r.fontRef().family(), QStringLiteral("text font"));
        check(ogrColor(l.value(QStringLiteral("c"))) == r.color(), QStringLiteral("text colour"));
        const int position = l.value(QStringLiteral("p")).toInt();
        const Qt::Alignment h = r.alignment() & Qt::AlignHorizontal_Mask;
        // GDAL's position is 1 for left, 2 for centre and 3 for right. An alignment of ours that
        // is neither centre nor right counts as left. A missing p reads as 0 and matches none of
        // them.
        check(position == (h == Qt::AlignHCenter ? 2 : h == Qt::AlignRight ? 3 : 1), QStringLiteral("text justification"));
    }
    if (differences.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.join(QStringLiteral(", ")).toStdString() << " in "
                                         << gdalStyle.toStdString();
}

class GdalPeer : public ::testing::Test
{
protected:
    // Compares every object; false when GDAL cannot read the file.
    bool expectSameAsGdal(const QString &path, bool styles = true)
    {
        // Our reader runs before GDAL is asked, so a file GDAL refuses is still read by ours.
        const MifDocument doc = mif.service().readFile(path);
        std::vector<GdalRow> theirs;
        if (!readWithGdal(path, theirs))
            return false;
        EXPECT_EQ(doc.objects.size(), theirs.size()) << path.toStdString();
        for (size_t i = 0; i < theirs.size() && i < doc.objects.size(); ++i)
            expectSameObject(theirs[i], doc.objects[i], styles, QStringLiteral("%1 object %2").arg(path).arg(i + 1));
        // The result tells only whether GDAL read the file and the counts agree. Differing shapes
        // or styles are reported as test failures and do not change it.
        return doc.objects.size() == theirs.size();
    }

    // Returns nothing because the ASSERT macros need a void function; a failed one leaves this
    // object and the caller goes on with the next.
    void expectSameObject(const GdalRow &theirs, const SerializableArray &ours, bool styles, const QString &where)
    {
        const auto geometry = std::dynamic_pointer_cast<Geometry>(ours.front());
        // An object without geometry has to be one on both sides, and then there is nothing more
        // to compare.
        ASSERT_EQ(theirs.wkt.isEmpty(), !geometry) << where.toStdString();
        if (!geometry)
            return;
        if (const auto text = std::dynamic_pointer_cast<TextImpl>(geometry))
            EXPECT_TRUE(sameText(theirs.wkt, theirs.style, *text)) << where.toStdString();
        else
            EXPECT_TRUE(sameShape(theirs.wkt, *geometry)) << where.toStdString();
        if (styles) {
            EXPECT_TRUE(sameStyles(theirs.style, ours)) << where.toStdString();
        }
    }

    // The file of the clauses in the code page, with a MID of one column.
    static QString writeMif(const QString &dir, const QString &name, const QStringList &clauses, const char *codec = "UTF-8",
                            const QString &charset = QStringLiteral("UTF-8"))
    {
        // codec is the name Qt knows and charset the one written into the header. Both have to
        // mean the same code page, or the readers would decode the Cyrillic text wrongly.
        QTextCodec *c = QTextCodec::codecForName(codec);
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".mif");
        QFile mifFile(path);
        EXPECT_TRUE(mifFile.open(QIODevice::WriteOnly));
        mifFile.write(c->fromUnicode(QStringLiteral("Version 300\nCharset \"%1\"\nDelimiter \",\"\nColumns 1\n  "
                                                    "имя Char(20)\nData\n\n")
                                         .arg(charset)
                                     + clauses.join(QLatin1Char('\n')) + QLatin1Char('\n')));
        // The MID needs one row for each clause, since row and object are matched by position.
        // Both files are closed when their QFile objects go out of scope, so the path reaches the
        // caller after everything has been written.
        QFile midFile(dir + QLatin1Char('/') + name + QStringLiteral(".mid"));
        EXPECT_TRUE(midFile.open(QIODevice::WriteOnly));
        for (int i = 0; i < clauses.size(); ++i)
            midFile.write(c->fromUnicode(QStringLiteral("\"объект %1\"\n").arg(i + 1)));
        return path;
    }

    FamilyMifService mif;
};

// One of each clause and style form, as another program writes them.
const QStringList handWritten{
    QStringLiteral("Rect 0 0 10 5\n  Pen (2,2,255)\n  Brush (2,16711680,0)"),
    QStringLiteral("rOUNDrect 0 0 10 6 2\n  Pen (1,3,65280)\n  Brush (5,255)"),
    QStringLiteral("Roundrect -1 -1 1 1 1"),
    QStringLiteral("Ellipse 1 2 5 4\n  Brush (3,16776960)\n  Pen (30,2,0)"),
    QStringLiteral("ARC 0 0 10 4\n  -90 90\n  Pen (3,2,255)"),
    QStringLiteral("Arc 0 0 10 4 30 200"),
    QStringLiteral("Text\n  \"Привет, мир\"\n  2 1 12 3\n  Font (\"DejaVu Sans\",1,12,16711680,255)\n  Justify Right\n  Angle 30"),
    QStringLiteral("Text \"Ёлка\"\n  0 0 10 2\n  Font (\"DejaVu Serif\",0,9,255)\n  Angle 150"),
    QStringLiteral("Text \"поле\"\n  10 20 94 23\n  FONT (\"DejaVu Serif\",0,14,16711680)\n  Justify Center"),
    QStringLiteral("Point 1 1\n  Symbol (35,255,12)"),
    QStringLiteral("Point 2 2\n  Symbol (\"pin.bmp\",255,14,3)"),
    QStringLiteral("Point 3 3\n  Symbol (65,16711680,18,\"DejaVu Sans\",1,45)"),
    QStringLiteral("Line 0 0 1 1\n  Pen (1,2,-1)"),
};

// The same clauses are written in two code pages, so a difference found in just one of them points
// to the decoding and not to the clauses.
TEST_F(GdalPeer, HandWrittenFilesInUtf8AndWindows1251)
{
    const QString dir = norvia::testing::newScratchDir();
    EXPECT_TRUE(expectSameAsGdal(writeMif(dir, QStringLiteral("utf8"), handWritten)));
    EXPECT_TRUE(expectSameAsGdal(
        writeMif(dir, QStringLiteral("cp1251"), handWritten, "Windows-1251", QStringLiteral("WindowsCyrillic"))));
}

TEST_F(GdalPeer, EveryTestDataFile)
{
    const QDir dir(norvia::testing::testDataPath(QStringLiteral("tab")));
    const QStringList files = dir.entryList({QStringLiteral("*.mif")}, QDir::Files, QDir::Name);
    // A wrong or empty directory would give an empty list and a loop that passes without comparing
    // anything.
    ASSERT_GE(files.size(), 10);
    for (const QString &name : files) {
        // GDAL refuses the column types of this one; ours reads it all the same.
        const bool peerReads = name != QLatin1String("all_possible_fields.mif");
        // For the refused file the expected result is false, so the test would also fail if GDAL
        // began to read it.
        EXPECT_EQ(expectSameAsGdal(dir.filePath(name)), peerReads) << name.toStdString();
    }
}

// Goes the opposite way: objects held in memory are saved as clauses, and GDAL's reading is
// compared with the objects. Styles are left out, as the geometries built here carry none.
TEST_F(GdalPeer, WrittenClausesOpenInGdalWithTheSameShapes)
{
    std::vector<SerializableArray> objects;
    for (const QString &clause : handWritten)
        objects.push_back(mif.read(clause));
    const auto text = [](double angle, bool mirrored) {
        auto t = std::make_shared<TextImpl>(nullptr);
        // Two lines, so that the division by the number of lines in sameText is put to use.
        t->setText(QStringLiteral("двe\nстроки"));
        t->defineByMBR(QRectF(3, 4, 20, 5), 0, 5);
        if (mirrored)
            t->flip();
        t->setAngle(angle, TextImpl::KeepCallout);
        // Comes last because flip and setAngle may move the start point, and the line has to end
        // where the start point finally is.
        t->setLineEndPoint(t->startPoint());
        return SerializableArray{t};
    };
    // Gives six texts, three angles each plain and mirrored, since sameText takes a different
    // corner for mirrored ones.
    for (double angle : {0.0, 20.0, 160.0})
        for (bool mirrored : {false, true})
            objects.push_back(text(angle, mirrored));
    objects.push_back({std::make_shared<EllipseImpl>(nullptr, QPointF(5, 5), 2, std::nan(""))});
    // GDAL knows one corner diameter only: a rounded rectangle with two
    // radii reads there as a plain rectangle.

    QStringList clauses;
    for (const SerializableArray &o : objects)
        clauses << mif.service().save(o);
    const QString path = writeMif(norvia::testing::newScratchDir(), QStringLiteral("ours"), clauses);
    std::vector<GdalRow> theirs;
    ASSERT_TRUE(readWithGdal(path, theirs));
    // 13 clauses, 6 texts and 1 ellipse make 20 objects. The loop pairs them by index, so an
    // unequal number has to stop the test here.
    ASSERT_EQ(theirs.size(), objects.size());
    // The saved clause serves as the label, so a failure shows the very text GDAL was given.
    for (size_t i = 0; i < objects.size(); ++i)
        expectSameObject(theirs[i], objects[i], false, clauses[int(i)]);
}

} // namespace
