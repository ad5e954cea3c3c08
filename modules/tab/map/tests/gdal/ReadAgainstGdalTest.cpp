// Every object of GDAL-written and real MAP files read by the object reader
// and compared with GDAL's own reading: geometry within one grid step, text
// strings, tool colours and the number of features.

#include "../common/FileObjectSource.h"

#include <norvia/geometry/WktWkb.h>
#include <norvia/map/MapObjectReader.h>
#include <norvia/render/Style.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/GdalPeer.h>

#include <ogr_api.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace norvia {
namespace {

using testing::FileObjectSource;

QString fixture(const QString &name) { return QStringLiteral(NORVIA_TEST_AREA_DIR "/../fixtures/") + name; }

using handles::OgrGeometry;

// The points, line strings and polygons of a geometry, collections opened.
void flatten(OGRGeometryH g, std::vector<OGRGeometryH> &out)
{
    // wkbFlatten strips the Z and M flags, so a 2.5D multi geometry is opened like a flat one.
    // Collections inside collections open too, and an empty one adds nothing. The handles in the
    // result are borrowed from the geometry passed in, which must outlive them.
    switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
            flatten(OGR_G_GetGeometryRef(g, i), out);
        break;
    default: out.push_back(g);
    }
}

// Declared ahead because sameMembers and sameGeometry call each other. The recursion ends since
// flatten leaves no collection among the members that sameMembers passes back.
bool sameGeometry(OGRGeometryH a, OGRGeometryH b, double tol, QString &why);

// Collections are made of their members: a multipoint member may come as points.
bool sameMembers(OGRGeometryH a, OGRGeometryH b, double tol, QString &why)
{
    std::vector<OGRGeometryH> ma;
    std::vector<OGRGeometryH> mb;
    flatten(a, ma);
    flatten(b, mb);
    if (ma.size() != mb.size()) {
        why = QStringLiteral("%1 members against %2").arg(ma.size()).arg(mb.size());
        return false;
    }
    for (size_t i = 0; i < ma.size(); ++i)
        if (!sameGeometry(ma[i], mb[i], tol, why))
            return false;
    return true;
}

// Same structure and every vertex within `tol`; the first difference in `why`.
bool sameGeometry(OGRGeometryH a, OGRGeometryH b, double tol, QString &why)
{
    // Has to come before the type check. Only the second geometry, GDAL's, decides whether the
    // loose member comparison applies, so a multipoint of ours can still match a collection of
    // points.
    if (wkbFlatten(OGR_G_GetGeometryType(b)) == wkbGeometryCollection)
        return sameMembers(a, b, tol, why);
    const auto ta = wkbFlatten(OGR_G_GetGeometryType(a));
    const auto tb = wkbFlatten(OGR_G_GetGeometryType(b));
    if (ta != tb) {
        why = QStringLiteral("type %1 against %2").arg(int(ta)).arg(int(tb));
        return false;
    }
    // The parts are the rings of a polygon or the members of a multi geometry. A point or line
    // string has none and goes straight to the vertex check, while containers report no points of
    // their own, so one function serves every level.
    const int parts = OGR_G_GetGeometryCount(a);
    if (parts != OGR_G_GetGeometryCount(b)) {
        why = QStringLiteral("%1 parts against %2").arg(parts).arg(OGR_G_GetGeometryCount(b));
        return false;
    }
    for (int i = 0; i < parts; ++i)
        if (!sameGeometry(OGR_G_GetGeometryRef(a, i), OGR_G_GetGeometryRef(b, i), tol, why))
            return false;
    const int n = OGR_G_GetPointCount(a);
    if (n != OGR_G_GetPointCount(b)) {
        why = QStringLiteral("%1 points against %2").arg(n).arg(OGR_G_GetPointCount(b));
        return false;
    }
    // Each axis is checked on its own and vertices pair up by index, so a ring that starts
    // elsewhere or runs the other way counts as different. Z is not compared.
    for (int i = 0; i < n; ++i)
        if (std::fabs(OGR_G_GetX(a, i) - OGR_G_GetX(b, i)) > tol || std::fabs(OGR_G_GetY(a, i) - OGR_G_GetY(b, i)) > tol) {
            why = QStringLiteral("point %1: %2 %3 against %4 %5")
                      .arg(i)
                      .arg(OGR_G_GetX(a, i), 0, 'g', 17)
                      .arg(OGR_G_GetY(a, i), 0, 'g', 17)
                      .arg(OGR_G_GetX(b, i), 0, 'g', 17)
                      .arg(OGR_G_GetY(b, i), 0, 'g', 17);
            return false;
        }
    return true;
}

// The colours of a style string by tool: "PEN c", "BRUSH fc", "SYMBOL c", "LABEL c".
QStringList toolColours(const QString &style)
{
    // For example, PEN(w:1px,c:#FF0000);BRUSH(bc:#FFFFFF,fc:#00FF00) gives "BRUSH #00ff00" and
    // "PEN #ff0000". The key must follow a comma or the opening bracket, which keeps bc out, and
    // digits after the sixth are ignored. Sorting makes the order of tools irrelevant.
    QStringList out;
    const QRegularExpression tool(QStringLiteral("(PEN|BRUSH|SYMBOL)\\(([^)]*)\\)"));
    for (auto it = tool.globalMatch(style); it.hasNext();) {
        const auto m = it.next();
        const auto colour = QRegularExpression(QStringLiteral("(?:^|,)(f?c):(#[0-9a-fA-F]{6})")).match(m.captured(2));
        if (colour.hasMatch())
            out << m.captured(1) + QLatin1Char(' ') + colour.captured(2).toLower();
    }
    out.sort();
    return out;
}

// A polygon style holds its periphery and area as separate styles, so their strings are joined. A
// null half fails the cast and is skipped. A style that is no OgrStyle gives an empty string,
// which toolColours turns into no colours.
QString ourOgrString(const std::shared_ptr<render::Style> &style)
{
    if (auto *poly = dynamic_cast<const TorvelPolygonStyle *>(style.get())) {
        QString s;
        for (const render::Style *part : {static_cast<const render::Style *>(poly->peripheryStyle().get()),
                                          static_cast<const render::Style *>(poly->areaStyle().get())})
            if (auto *ogr = dynamic_cast<const render::OgrStyle *>(part))
                s += ogr->toOgrString() + QLatin1Char(';');
        return s;
    }
    auto *ogr = dynamic_cast<const render::OgrStyle *>(style.get());
    return ogr ? ogr->toOgrString() : QString();
}

// Tallies that let a test notice skipped work. ourObjects goes up for each visited ID where GDAL
// has a feature, even without a record; compared only when a feature reaches the end of the loop
// body; styled when GDAL's string held a tool colour.
struct Walk
{
    int gdalFeatures = 0;
    int ourObjects = 0;
    int compared = 0;
    int styled = 0;
};

// Reads every object of the MAP beside `tab` and checks it against GDAL.
Walk compareWithGdal(const QString &tab, bool compareStyles)
{
    Walk walk;
    const testing::GdalPeer gdal(tab);
    // EXPECT plus an explicit return, because the ASSERT macros return no value and cannot be used
    // in a function that returns a Walk.
    EXPECT_NE(gdal.dataset(), nullptr) << tab.toStdString();
    if (!gdal.dataset())
        return walk;
    OGRLayerH layer = gdal.layer();
    QString map = tab;
    // The extension keeps its case, x.TAB to x.MAP and x.tab to x.map, so the file is also found
    // on case-sensitive file systems.
    map.replace(map.size() - 3, 3, tab.endsWith(QLatin1String("TAB")) ? "MAP" : "map");
    FileObjectSource source(map);
    EXPECT_TRUE(source.header) << map.toStdString();
    if (!source.header)
        return walk;
    // One grid step is the inverse of the scale, and the smaller scale has the larger step. A
    // scale of 1000 allows 0.001, with 1e-9 on top for floating-point error.
    const double tol = 1.0 / std::min(source.header->xScale, source.header->yScale) + 1e-9;
    map::MapObjectReader reader(nullptr);
    walk.gdalFeatures = int(OGR_L_GetFeatureCount(layer, 1));
    for (int id = 1; id <= source.recordCount(); ++id) {
        auto record = source.record(id);
        // OGR_L_GetFeature passes ownership to the caller, so the handle is held for the whole
        // iteration. The geometry and style string taken from the feature below are borrowed and
        // end with it.
        const handles::OgrFeature owned(OGR_L_GetFeature(layer, id));
        OGRFeatureH feature = owned.get();
        if (!record) {
            // An ID entry of 0: a row without object.
            if (feature) {
                ++walk.ourObjects;
                EXPECT_EQ(OGR_F_GetGeometryRef(feature), nullptr) << tab.toStdString() << " id " << id;
            }
            continue;
        }
        const map::GeometryWithRender got = reader.readGeometry(&source, *record);
        const QString where = QStringLiteral("%1 id %2 type 0x%3").arg(tab).arg(id).arg(int(record->geomType()), 0, 16);
        if (!feature) {
            EXPECT_FALSE(got.geometry) << where.toStdString();
            continue;
        }
        ++walk.ourObjects;
        OGRGeometryH theirs = OGR_F_GetGeometryRef(feature);
        EXPECT_EQ(got.code, 0) << where.toStdString();
        // Where GDAL has no geometry or an empty one, ours must be missing too, except that a text
        // object is accepted.
        if (!theirs || OGR_G_IsEmpty(theirs)) {
            EXPECT_FALSE(got.geometry && !dynamic_cast<geometry::TextImpl *>(got.geometry.get())) << where.toStdString();
            continue;
        }
        EXPECT_TRUE(got.geometry) << where.toStdString();
        if (!got.geometry)
            continue;
        const QString style = QString::fromUtf8(OGR_F_GetStyleString(feature) ? OGR_F_GetStyleString(feature) : "");
        if (auto *text = dynamic_cast<const geometry::TextImpl *>(got.geometry.get())) {
            // The pattern steps over escaped quotes inside the label and captures the escapes as
            // written. Without a LABEL tool the capture is empty, so our text has to be empty as
            // well.
            const auto label = QRegularExpression(QStringLiteral("LABEL\\(t:\"((?:[^\"\\\\]|\\\\.)*)\"")).match(style);
            EXPECT_EQ(text->text().toStdString(), label.captured(1).toStdString()) << where.toStdString();
        } else if (dynamic_cast<const geometry::RectangleImpl *>(got.geometry.get())
                   || dynamic_cast<const geometry::EllipseImpl *>(got.geometry.get())
                   || dynamic_cast<const geometry::ArcImpl *>(got.geometry.get())) {
            // GDAL approximates these kinds by its own vertices: the extents must agree.
            OGREnvelope e;
            OGR_G_GetEnvelope(theirs, &e);
            const QRectF r = got.geometry->boundingRect();
            // Two percent of the longer side plus the grid tolerance: an extent of 10 by 4 on a
            // grid of 1000 may differ by 0.201 on each edge.
            const double slack = 0.02 * std::max(r.width(), r.height()) + tol;
            EXPECT_NEAR(r.left(), e.MinX, slack) << where.toStdString();
            EXPECT_NEAR(r.right(), e.MaxX, slack) << where.toStdString();
            EXPECT_NEAR(r.top(), e.MinY, slack) << where.toStdString();
            EXPECT_NEAR(r.bottom(), e.MaxY, slack) << where.toStdString();
        } else {
            auto *wkt = dynamic_cast<const geometry::WktWkb *>(got.geometry.get());
            EXPECT_TRUE(wkt) << where.toStdString();
            if (wkt) {
                const OgrGeometry ours = testing::gdalGeometry(wkt->exportToWkt());
                EXPECT_TRUE(ours) << where.toStdString();
                QString why;
                // The check on ours keeps a null handle, from WKT that GDAL could not parse, out
                // of sameGeometry.
                EXPECT_TRUE(ours && sameGeometry(ours.get(), theirs, tol, why))
                    << where.toStdString() << ": " << why.toStdString();
            }
        }
        if (compareStyles && !style.contains(QLatin1String("LABEL"))
            && wkbFlatten(OGR_G_GetGeometryType(theirs)) != wkbGeometryCollection) {
            // Counted from GDAL's string, so the caller can tell that the colour comparison was
            // not just empty lists matching.
            walk.styled += toolColours(style).isEmpty() ? 0 : 1;
            EXPECT_EQ(toolColours(ourOgrString(got.style)), toolColours(style))
                << where.toStdString() << " ours " << ourOgrString(got.style).toStdString() << " theirs "
                << style.toStdString();
        }
        ++walk.compared;
    }
    return walk;
}

// Requiring compared to equal GDAL's count means that no feature may leave the walk early, for
// instance through a missing record or an empty geometry.
TEST(ReadAgainstGdal, WrittenByGdal)
{
    for (const char *name : {"shapes", "shapes_q0", "shapes_q2", "shapes_q3", "shapes_q4", "latlong", "utm", "big", "parts"}) {
        SCOPED_TRACE(name);
        const Walk walk = compareWithGdal(fixture(QString::fromLatin1(name) + ".tab"), true);
        EXPECT_EQ(walk.ourObjects, walk.gdalFeatures);
        EXPECT_EQ(walk.compared, walk.gdalFeatures);
        EXPECT_GT(walk.styled, 0);
    }
}

// Styles are not compared here, and compared is not checked, so rows without geometry are allowed.
// The object count must still match GDAL's.
TEST(ReadAgainstGdal, RealFiles)
{
    for (const char *name : {"all_geoms", "aspatial", "first_table", "second_table", "single_point_mapinfo",
                             "polygon_without_index", "tab_with_dbf_with_delete_column", "poc_14529/first_table",
                             "poc_14529/second_table"}) {
        SCOPED_TRACE(name);
        const Walk walk = compareWithGdal(norvia::testing::testDataPath(QStringLiteral("tab/%1.tab").arg(name)), false);
        EXPECT_EQ(walk.ourObjects, walk.gdalFeatures);
    }
}

} // namespace
} // namespace norvia
