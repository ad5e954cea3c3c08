// Every object of files written by GDAL (committed fixtures, with GDAL's own
// reading stored beside them) and of real files written by other software
// (read by GDAL at run time) decodes to the same grid coordinates and the
// same drawing tools as GDAL reads.

#include "../common/MapWalk.h"

#include <norvia/mimap/IdFile.h>

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/GdalPeer.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cpl_error.h>
#include <ogr_api.h>

#include <map>
#include <set>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

// Holds either the points themselves, with digestCount left at -1, or only a count and a digest.
// compareParts tells the two apart by the sign of the count.
struct ExpectedPart
{
    std::vector<Point2D<double>> points;
    int digestCount = -1; // a long part kept as count and digest of its grid integers
    // Hexadecimal text, not raw bytes.
    QByteArray digest;
};

struct ExpectedFeature
{
    int fid = 0;
    // Empty for a feature without geometry, which compareFile takes to mean that the ID file must
    // hold address 0.
    QString geometry;
    std::vector<ExpectedPart> parts;
    double envelope[4] = {}; // minx, maxx, miny, maxy
    QString style;
};

// TOOL(key:value,...) parts of an OGR style string.
std::map<QString, std::map<QString, QString>> styleTools(const QString &style)
{
    // PEN(w:1px,c:#FF0000) becomes tools["PEN"]["w"] = "1px" and tools["PEN"]["c"] = "#FF0000". If
    // a tool occurs twice, both fill the same map and the later value wins.
    std::map<QString, std::map<QString, QString>> tools;
    static const QRegularExpression tool(QStringLiteral("(PEN|BRUSH|SYMBOL|LABEL)\\(([^)]*)\\)"));
    // The quoted form is tried first, so the commas of an id list stay inside one value instead of
    // ending the field.
    static const QRegularExpression field(QStringLiteral("(\\w+):(\"[^\"]*\"|[^,]*)"));
    for (auto m = tool.globalMatch(style); m.hasNext();) {
        const auto t = m.next();
        auto &fields = tools[t.captured(1)];
        for (auto f = field.globalMatch(t.captured(2)); f.hasNext();) {
            const auto kv = f.next();
            QString v = kv.captured(2);
            if (v.startsWith('"'))
                v = v.mid(1, v.size() - 2);
            fields[kv.captured(1)] = v;
        }
    }
    return tools;
}

// A missing key gives an empty string and leaves the map unchanged, so callers can test isEmpty()
// for a field the style does not have.
QString get(const std::map<QString, QString> &fields, const char *key)
{
    const auto it = fields.find(QString::fromLatin1(key));
    return it == fields.end() ? QString() : it->second;
}

// Drops the leading # and reads the rest as hexadecimal: #FF0000 gives 16711680. A missing colour
// gives 0, the same as black.
int colorOf(const QString &hex) { return hex.mid(1).toInt(nullptr, 16); }

// The number after `prefix` in an id list such as "mapinfo-pen-2,ogr-pen-0".
int idNumber(const QString &ids, const QString &prefix)
{
    // The first id with the prefix decides, and its number ends at the next hyphen. With the
    // prefix "mapinfo-pen-" the list above gives 2; without a match the answer is -1.
    for (const QString &id : ids.split(','))
        if (id.startsWith(prefix))
            return id.mid(prefix.size()).section('-', 0, 0).toInt();
    return -1;
}

// A file that cannot be opened is a non-fatal failure and gives an empty list, which the fixture
// test then rejects.
std::vector<ExpectedFeature> fromJson(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<ExpectedFeature> out;
    for (const auto v : QJsonDocument::fromJson(f.readAll()).object().value("features").toArray()) {
        const QJsonObject o = v.toObject();
        ExpectedFeature e;
        e.fid = o.value("fid").toInt();
        e.geometry = o.value("geometry").toString();
        e.style = o.value("style").toString();
        const QJsonArray env = o.value("envelope").toArray();
        // Entries missing from the envelope stay 0.
        for (int i = 0; i < env.size() && i < 4; ++i)
            e.envelope[i] = env[i].toDouble();
        for (const auto p : o.value("parts").toArray()) {
            ExpectedPart part;
            // A part is an object with count and sha256 for a long part, otherwise an array of [x,
            // y] pairs.
            if (p.isObject()) {
                part.digestCount = p.toObject().value("count").toInt();
                part.digest = p.toObject().value("sha256").toString().toLatin1();
            } else {
                for (const auto xy : p.toArray())
                    part.points.push_back({xy.toArray()[0].toDouble(), xy.toArray()[1].toDouble()});
            }
            e.parts.push_back(part);
        }
        out.push_back(e);
    }
    return out;
}

// Goes down depth first and makes one part of each geometry without children, so a polygon with
// one hole gives two parts, outer ring first. The order matters because compareParts pairs the
// parts by index.
void flatten(OGRGeometryH g, std::vector<ExpectedPart> &parts)
{
    const int n = OGR_G_GetGeometryCount(g);
    if (n == 0) {
        ExpectedPart part;
        for (int i = 0; i < OGR_G_GetPointCount(g); ++i)
            part.points.push_back({OGR_G_GetX(g, i), OGR_G_GetY(g, i)});
        parts.push_back(part);
        return;
    }
    for (int i = 0; i < n; ++i)
        flatten(OGR_G_GetGeometryRef(g, i), parts);
}

std::vector<ExpectedFeature> fromGdal(const QString &tab)
{
    std::vector<ExpectedFeature> out;
    const norvia::testing::GdalPeer gdal(tab);
    EXPECT_NE(gdal.dataset(), nullptr) << tab.toStdString();
    if (!gdal.dataset())
        return out;
    OGRLayerH layer = gdal.layer();
    // The geometry and the style string belong to the feature, so whatever is needed is copied
    // into `e` before the handle lets go of it at the end of the round.
    while (const norvia::handles::OgrFeature owned{OGR_L_GetNextFeature(layer)}) {
        OGRFeatureH f = owned.get();
        ExpectedFeature e;
        e.fid = int(OGR_F_GetFID(f));
        e.style = QString::fromUtf8(OGR_F_GetStyleString(f) ? OGR_F_GetStyleString(f) : "");
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
            e.geometry = QString::fromUtf8(OGR_G_GetGeometryName(g));
            OGREnvelope env;
            OGR_G_GetEnvelope(g, &env);
            e.envelope[0] = env.MinX;
            e.envelope[1] = env.MaxX;
            e.envelope[2] = env.MinY;
            e.envelope[3] = env.MaxY;
            flatten(g, e.parts);
        }
        out.push_back(e);
    }
    return out;
}

// Opens the files that belong to one table and keeps them open for the comparisons. The steps
// build on each other: the header needs the open MAP file, and the tools need the block size and
// first tool block from the header.
class MapUnderTest
{
public:
    explicit MapUnderTest(const QString &tabPath)
    {
        // Cuts the four characters of ".tab"; the MAP and ID files share the rest of the path.
        const QString base = tabPath.left(tabPath.size() - 4);
        file.setFileName(base + ".map");
        opened = file.open(QIODevice::ReadOnly);
        if (opened)
            header = readHeader(file);
        ids.open(QFile::encodeName(base + ".id").constData(), "r");
        if (header && header->firstToolBlock > 0) {
            ToolBlock tools(QIODevice::ReadOnly);
            if (tools.readFromFile(file, header->firstToolBlock, header->regularBlockSize) == 0
                && tools.gotoByteInBlock(8) == 0)
                toolsRead = table.readAllToolDefs(tools);
        }
    }

    // Turns GDAL's coordinates into grid integers with the file's own header, so the comparison is
    // exact and needs no tolerance. The header must have been read; compareFile returns early when
    // it was not.
    Point2D<int> grid(const Point2D<double> &p)
    {
        Point2D<int> out;
        header->orvex2Int(p, out, true);
        return out;
    }

    QFile file;
    bool opened = false;
    std::unique_ptr<HeaderBlock> header;
    IdFile ids;
    StyleTable table;
    // Also 0 when the header names no tool block.
    int toolsRead = 0;
};

void expectPen(StyleTable &table, int index, const std::map<QString, QString> &pen, const std::string &where)
{
    if (index == 0)
        return; // no stored pen: GDAL reports its default
    const TABPenDef *def = table.penDefRef(index);
    // A failed ASSERT leaves only this helper. The caller goes on with the next check or feature.
    ASSERT_NE(def, nullptr) << where;
    EXPECT_EQ(def->rgbColor, colorOf(get(pen, "c"))) << where;
    EXPECT_EQ(def->linePattern, idNumber(get(pen, "id"), "mapinfo-pen-")) << where;
    const QString w = get(pen, "w");
    // For a width in points only the unit is compared, not the number; a width in pixels must
    // match completely, as in "2px".
    if (def->pointWidth > 0)
        EXPECT_TRUE(w.endsWith("pt")) << where << " " << w.toStdString();
    else
        EXPECT_EQ(w, QString::number(def->pixelWidth) + "px") << where;
}

void expectBrush(StyleTable &table, int index, const std::map<QString, QString> &brush, const std::string &where)
{
    // Index 0 means no stored brush, so there is nothing to compare.
    if (index == 0)
        return;
    const TABBrushDef *def = table.brushDefRef(index);
    ASSERT_NE(def, nullptr) << where;
    EXPECT_EQ(def->fillPattern, idNumber(get(brush, "id"), "mapinfo-brush-")) << where;
    EXPECT_EQ(def->rgbFGColor, colorOf(get(brush, "fc"))) << where;
    // A style without a background colour must go with a brush marked transparent.
    if (!get(brush, "bc").isEmpty())
        EXPECT_EQ(def->rgbBGColor, colorOf(get(brush, "bc"))) << where;
    else
        EXPECT_EQ(def->transparentFill, 1) << where;
}

// Unlike pens and brushes, index 0 is not excused here: the index must lead to a definition.
void expectSymbol(StyleTable &table, int index, const std::map<QString, QString> &symbol, const std::string &where)
{
    const TABSymbolDef *def = table.symbolDefRef(index);
    ASSERT_NE(def, nullptr) << where;
    EXPECT_EQ(def->symbolNo, idNumber(get(symbol, "id"), "mapinfo-sym-")) << where;
    EXPECT_EQ(def->rgbColor, colorOf(get(symbol, "c"))) << where;
    EXPECT_EQ(QString::number(def->pointSize) + "pt", get(symbol, "s")) << where;
}

// An unknown index gives an empty name, so it shows up as a mismatch with GDAL's font instead of a
// null access.
QString fontName(StyleTable &table, int index)
{
    const TABFontDef *def = table.fontDefRef(index);
    return def ? QString::fromLatin1(def->fontName) : QString();
}

void compareParts(MapUnderTest &map, const std::vector<ExpectedPart> &expected, const std::vector<Vertices> &ours,
                  const std::string &where)
{
    // The counts must agree before the loops below, which index both lists with the same number.
    ASSERT_EQ(ours.size(), expected.size()) << where;
    for (size_t i = 0; i < ours.size(); ++i) {
        const ExpectedPart &e = expected[i];
        if (e.digestCount >= 0) {
            ASSERT_EQ(int(ours[i].size()), e.digestCount) << where;
            // The digest covers each vertex as x and then y, four little-endian bytes apiece, so
            // three vertices hash 24 bytes. Fixing the byte order keeps it the same on every
            // machine. It is built from grid integers, so no conversion through the header is
            // needed.
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (const auto &p : ours[i]) {
                unsigned char b[8];
                qToLittleEndian<qint32>(p.x, b);
                qToLittleEndian<qint32>(p.y, b + 4);
                hash.addData(reinterpret_cast<const char *>(b), 8);
            }
            EXPECT_EQ(hash.result().toHex(), e.digest) << where << " part " << i;
            continue;
        }
        ASSERT_EQ(ours[i].size(), e.points.size()) << where << " part " << i;
        for (size_t k = 0; k < ours[i].size(); ++k)
            EXPECT_EQ(ours[i][k], map.grid(e.points[k])) << where << " part " << i << " vertex " << k;
    }
}

void compareEnvelope(MapUnderTest &map, const ExpectedFeature &e, const Bounds<int> &mbr, const std::string &where)
{
    // The envelope is stored as minx, maxx, miny, maxy, so indexes 0 and 2 form one corner and 1
    // and 3 the other. If the conversion to the grid reverses an axis, the lower corner comes out
    // larger, hence normalized() before the comparison.
    const Point2D<int> lo = map.grid({e.envelope[0], e.envelope[2]});
    const Point2D<int> hi = map.grid({e.envelope[1], e.envelope[3]});
    EXPECT_EQ(normalized({lo.x, lo.y, hi.x, hi.y}), mbr) << where;
}

// Reads every feature GDAL reports and checks coordinates and tools; answers the record type codes seen.
std::set<int> compareFile(const QString &tab, const std::vector<ExpectedFeature> &expected)
{
    std::set<int> codes;
    MapUnderTest map(tab);
    // EXPECT with a return of its own, because ASSERT works only in functions that return void.
    EXPECT_TRUE(map.opened && map.header) << tab.toStdString();
    if (!map.header)
        return codes;
    // Anything but 0 means that the tool definitions could not be read, and the tool checks below
    // would then fail for that reason.
    EXPECT_EQ(map.toolsRead, 0) << CPLGetLastErrorMsg();
    for (const ExpectedFeature &e : expected) {
        const std::string where = QFileInfo(tab).fileName().toStdString() + " fid " + std::to_string(e.fid);
        // The way from a feature to its record: the ID file gives the address, and readRecordAt
        // scans the object block there.
        const int address = map.ids.objPtr(e.fid);
        if (e.geometry.isEmpty()) {
            EXPECT_EQ(address, 0) << where;
            continue;
        }
        ObjectBlock block(QIODevice::ReadOnly);
        const auto obj = readRecordAt(map.file, *map.header, address, block);
        if (!obj) {
            // The failure is recorded and the loop goes on, so one run names all unreadable
            // records.
            ADD_FAILURE() << where << ": " << CPLGetLastErrorMsg();
            continue;
        }
        // Taken before the comparisons, so a code counts as seen even when its values disagree.
        codes.insert(obj->type);
        const auto tools = styleTools(e.style);
        // Returns a copy, so looking up a missing key with [] in the checks below does not change
        // `tools`. A tool absent from the style gives an empty map.
        const auto tool = [&](const char *name) {
            const auto it = tools.find(QString::fromLatin1(name));
            return it == tools.end() ? std::map<QString, QString>() : it->second;
        };
        if (const auto *withCoord = dynamic_cast<const ObjHeaderWithCoord *>(obj.get())) {
            const CoordBuf buf = readCoordData(map.file, *map.header, *withCoord);
            // The coordinate data of a text is its characters, not vertices. It is compared here
            // and skips both compareParts and the switch, which therefore has no case for texts.
            if (const auto *text = dynamic_cast<const ObjText *>(obj.get())) {
                const QByteArray bytes(reinterpret_cast<const char *>(buf.bytes.data()), int(buf.bytes.size()));
                EXPECT_EQ(QString::fromLatin1(bytes), tool("LABEL")["t"]) << where;
                EXPECT_EQ(text->fgColor, colorOf(tool("LABEL")["c"])) << where;
                EXPECT_EQ(fontName(map.table, text->fontId), tool("LABEL")["f"]) << where;
                continue;
            }
            // Covers the vertices of all other kinds with coordinate data, so their cases in the
            // switch check only the tools.
            compareParts(map, e.parts, decodeParts(*withCoord, buf), where);
        }
        switch (obj->kind()) {
        case ObjKind::Symbol: {
            const auto &p = static_cast<const ObjPoint &>(*obj);
            // A point keeps its position in the record itself, so one part with one vertex is
            // built to fit compareParts.
            compareParts(map, e.parts, {{p.point}}, where);
            expectSymbol(map.table, p.symbolId, tool("SYMBOL"), where);
            break;
        }
        case ObjKind::FontSymbol: {
            const auto &p = static_cast<const ObjFontPoint &>(*obj);
            compareParts(map, e.parts, {{p.point}}, where);
            // A font symbol carries its character number and colour in the record; only the font
            // name comes from the tool table.
            EXPECT_EQ(p.symbolId, idNumber(tool("SYMBOL")["id"], "font-sym-")) << where;
            EXPECT_EQ(p.rgbColor, colorOf(tool("SYMBOL")["c"])) << where;
            EXPECT_EQ(fontName(map.table, p.fontId), tool("SYMBOL")["f"]) << where;
            break;
        }
        case ObjKind::CustomSymbol: {
            const auto &p = static_cast<const ObjCustomPoint &>(*obj);
            compareParts(map, e.parts, {{p.point}}, where);
            // Only the beginning is compared, so whatever GDAL appends after style number and font
            // name does not matter.
            EXPECT_TRUE(tool("SYMBOL")["id"].startsWith(QStringLiteral("mapinfo-custom-sym-%1-%2")
                                                             .arg(p.customStyle)
                                                             .arg(fontName(map.table, p.fontId))))
                << where << " " << tool("SYMBOL")["id"].toStdString();
            break;
        }
        case ObjKind::Line: {
            const auto &l = static_cast<const ObjLine &>(*obj);
            // Both ends lie in the record and form one part of two vertices, in drawing order.
            compareParts(map, e.parts, {{l.start, l.end}}, where);
            expectPen(map.table, l.penId, tool("PEN"), where);
            break;
        }
        case ObjKind::Polyline:
        case ObjKind::MultiPolyline:
        case ObjKind::Region: {
            const auto &pl = static_cast<const ObjPolyline &>(*obj);
            expectPen(map.table, pl.penId, tool("PEN"), where);
            // Polylines share this class but have no fill to compare.
            if (pl.isRegion())
                expectBrush(map.table, pl.brushId, tool("BRUSH"), where);
            break;
        }
        case ObjKind::Rectangle:
        case ObjKind::RoundRect:
        case ObjKind::Ellipse: {
            const auto &r = static_cast<const ObjRectangular &>(*obj);
            // The record holds a bounding rectangle and no outline, so the envelope of GDAL's
            // geometry is compared instead of its vertices.
            compareEnvelope(map, e, r.mbr, where);
            expectPen(map.table, r.penId, tool("PEN"), where);
            expectBrush(map.table, r.brushId, tool("BRUSH"), where);
            break;
        }
        case ObjKind::Arc: {
            const auto &a = static_cast<const ObjArc &>(*obj);
            compareEnvelope(map, e, a.mbr, where);
            expectPen(map.table, a.penId, tool("PEN"), where);
            break;
        }
        case ObjKind::MultiPoint: {
            const auto &m = static_cast<const ObjMultiPoint &>(*obj);
            // Only kind 0 refers to the symbol table through this index here; for other kinds just
            // the points are compared.
            if (m.symbolKind == 0)
                expectSymbol(map.table, m.toolIndex, tool("SYMBOL"), where);
            break;
        }
        case ObjKind::Collection: {
            const auto &c = static_cast<const ObjCollection &>(*obj);
            // GDAL's style string of a collection names its multipoint symbol only.
            if (c.symbolKind == 0)
                expectSymbol(map.table, c.multiPointSymbolId, tool("SYMBOL"), where);
            break;
        }
        // A kind without a case fails the test instead of passing unchecked.
        default: ADD_FAILURE() << where << " unexpected kind " << int(obj->kind());
        }
    }
    return codes;
}

QString fixture(const QString &name) { return QStringLiteral(NORVIA_SOURCE_DIR "/modules/tab/mimap/tests/fixtures/") + name; }

class GdalFixtures : public ::testing::TestWithParam<const char *>
{
};

TEST_P(GdalFixtures, objectsAndToolsMatchGdalReading)
{
    const QString tab = fixture(QString::fromLatin1(GetParam()) + ".tab");
    // The stored reading has the name of the table with .json in place of .tab.
    const auto expected = fromJson(tab.left(tab.size() - 4) + ".json");
    ASSERT_FALSE(expected.empty());
    const auto codes = compareFile(tab, expected);
    // Makes sure that at least one record was really read; a list of features without geometry
    // would otherwise pass.
    EXPECT_FALSE(codes.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GdalFixtures,
                         ::testing::Values("geoms_c512", "geoms_f1024", "bigregion_16k", "pens310"));

TEST(GdalFixtureCoverage, fixturesAndRealFilesReachEveryRecordKind)
{
    // GDAL writes points, lines, texts and symbols with full codes only and turns
    // rectangles, ellipses and arcs into regions and polylines; the real file
    // written by other software holds those kinds, multipoints and collections.
    std::set<int> codes;
    for (const char *name : {"geoms_c512", "geoms_f1024", "bigregion_16k"})
        for (int code : compareFile(fixture(QString::fromLatin1(name) + ".tab"),
                                    fromJson(fixture(QString::fromLatin1(name) + ".json"))))
            codes.insert(code);
    const QString allGeoms = norvia::testing::testDataPath(QStringLiteral("tab/all_geoms.tab"));
    // This file has no stored reading beside it, so GDAL reads it during the test.
    for (int code : compareFile(allGeoms, fromGdal(allGeoms)))
        codes.insert(code);
    for (int code : {GeomSymbol, GeomLine, GeomPlineC, GeomPline, GeomRegionC, GeomRegion, GeomMultiPlineC,
                     GeomMultiPline, GeomText, GeomFontSymbol, GeomCustomSymbol, GeomV450RegionC, GeomRect,
                     GeomRoundRect, GeomEllipse, GeomArc, GeomMultiPointC, GeomCollectionC})
        EXPECT_TRUE(codes.count(code)) << "record code " << code;
}

TEST(GdalFixtureCoverage, toolChainOverSeveralBlocksKeepsEveryPen)
{
    MapUnderTest map(fixture("pens310.tab"));
    ASSERT_TRUE(map.header);
    EXPECT_EQ(map.table.numPen(), 310);
    // 310 & 0xFF is 54, so the header's count cannot serve as the number of pens; the table above
    // gives the full 310.
    EXPECT_EQ(map.header->penCount, 310 & 0xFF); // the header keeps the low byte only
    EXPECT_GT(map.header->toolBlockCount, 1);
}

class RealFiles : public ::testing::TestWithParam<const char *>
{
};

TEST_P(RealFiles, readWithoutErrorAndAgreeWithGdal)
{
    const QString tab = norvia::testing::testDataPath(QStringLiteral("tab/") + GetParam() + ".tab");
    // The codes are not checked, so a table whose features have no geometry passes as long as the
    // ID file agrees.
    compareFile(tab, fromGdal(tab));
}

INSTANTIATE_TEST_SUITE_P(SharedTestData, RealFiles,
                         ::testing::Values("all_geoms", "first_table", "second_table", "polygon_without_index",
                                           "single_point_mapinfo", "tab_with_dbf_with_delete_column", "aspatial"));

} // namespace
