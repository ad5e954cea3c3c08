/*
 * Draws MVT vector map tiles as raster images, coloured by rules from a JSON style. For an image,
 * GDAL reads the tile from memory into painter paths and labels, a small protobuf walk finds the
 * tile's grid size, and a rectangle of that grid is painted. Several images of one tile share a
 * single reading and differ only in the rectangle. The reader's style rules grow with each style
 * added, by the caller or by the constructor's download. That download ends later, from the event
 * loop, so a tile painted earlier uses the rules present then, or a rule's defaults.
 */
#include <norvia/tms/PbfTileReader.h>

#include <norvia/handles/Handles.h>
#include <norvia/tms/TileAddress.h>

#include <norvia/Logger.h>

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <functional>

namespace norvia {

namespace {

// Stands in for a layer that states no usable extent and for a tile without layers.
constexpr int DefaultExtent = 4096;

// The drawable content of one tile layer, in the tile's grid (y up).
struct TileLayer
{
    QString name;
    QPainterPath areas;
    QPainterPath lines;
    // A layer of points shows only the labels of its rule.
    bool points = false;
    // Set by readLabels for point layers only; the rule for areas and lines is looked up in
    // renderImage.
    StyleRule labelRule;
    // Positions stay in grid units until drawLabels maps them, so one reading serves the tile and
    // its children.
    QVector<QPair<QPointF, QString>> labels;
};

// wkbFlatten drops the Z and M flags, so points with heights or measures count as points too.
bool isPoint(OGRGeometryH geometry)
{
    const auto type = wkbFlatten(OGR_G_GetGeometryType(geometry));
    return type == wkbPoint || type == wkbMultiPoint;
}

// A multipoint gets one label, at its first member, not one per member.
QPointF labelPoint(OGRGeometryH geometry)
{
    if (wkbFlatten(OGR_G_GetGeometryType(geometry)) == wkbMultiPoint && OGR_G_GetGeometryCount(geometry) > 0)
        geometry = OGR_G_GetGeometryRef(geometry, 0);
    return QPointF(OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0));
}

// Starts a new subpath and leaves it open: a line string needs that, and addGeometry closes the
// rings of polygons itself. A ring without points adds nothing.
void addRing(QPainterPath &path, OGRGeometryH ring)
{
    const int n = OGR_G_GetPointCount(ring);
    for (int i = 0; i < n; ++i) {
        const QPointF p(OGR_G_GetX(ring, i), OGR_G_GetY(ring, i));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
}

void addGeometry(TileLayer &layer, OGRGeometryH geometry)
{
    switch (wkbFlatten(OGR_G_GetGeometryType(geometry))) {
    case wkbPolygon:
        // Outer and inner rings go into the same path as separate subpaths; the odd-even fill set
        // in readLayers is what keeps the holes unpainted.
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i) {
            addRing(layer.areas, OGR_G_GetGeometryRef(geometry, i));
            layer.areas.closeSubpath();
        }
        break;
    case wkbLineString:
        addRing(layer.lines, geometry);
        break;
    case wkbMultiPolygon:
    case wkbMultiLineString:
    case wkbGeometryCollection:
        // Members may be collections themselves, so each goes through the same switch and ends up
        // in the same two paths.
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            addGeometry(layer, OGR_G_GetGeometryRef(geometry, i));
        break;
    default: // points carry labels, which these tiles do not draw
        break;
    }
}

// Reads seven bits per byte, lowest group first, until a byte without the high bit. The bytes 80
// 20 give 0 + (0x20 << 7) = 4096. When the data ends early, or ten bytes bring no last one, ok
// becomes false; it is never set to true here, so the caller must initialise it.
quint64 readVarint(const QByteArray &data, int &at, bool &ok)
{
    quint64 value = 0;
    for (int shift = 0; at < data.size() && shift < 64; shift += 7) {
        const auto byte = quint8(data[at++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
    ok = false;
    return 0;
}

// Walks the fields of one protobuf message; the visitor gets the field
// number, the wire type and, for varints, the value, for length-delimited
// fields their bytes. False on malformed bytes.
bool forEachField(const QByteArray &data,
                  const std::function<void(int, int, quint64, const QByteArray &)> &visit)
{
    int at = 0;
    bool ok = true;
    while (ok && at < data.size()) {
        const quint64 key = readVarint(data, at, ok);
        // The key packs the field number above three bits of wire type: 0x1a is field 3 of type 2,
        // 0x28 is field 5 of type 0.
        const int field = int(key >> 3);
        const int wire = int(key & 7);
        if (!ok)
            break;
        if (wire == 0) {
            const quint64 value = readVarint(data, at, ok);
            if (ok)
                visit(field, wire, value, {});
        } else if (wire == 2) {
            const quint64 size = readVarint(data, at, ok);
            // Compared as unsigned 64-bit before the casts to int below, so a huge stated length
            // is refused instead of wrapping to a small or negative one.
            if (!ok || size > quint64(data.size() - at))
                return false;
            visit(field, wire, 0, data.mid(at, int(size)));
            at += int(size);
        } else if (wire == 1 || wire == 5) {
            at += wire == 1 ? 8 : 4;
            ok = at <= data.size();
        } else {
            // Other wire types have no length that could be skipped, so the walk ends here. Fields
            // before this point have already been visited.
            return false;
        }
    }
    return ok;
}

// Data without the two gzip magic bytes is returned as it came, so callers may pass packed and
// plain tiles alike.
QByteArray unpacked(const QByteArray &data)
{
    if (data.size() < 2 || quint8(data[0]) != 0x1f || quint8(data[1]) != 0x8b)
        return data;
    QByteArray out(std::max(data.size() * 8, 65536), Qt::Uninitialized);
    for (;;) {
        size_t written = 0;
        // Inflating fails alike for a buffer that is too small and for broken data, so each
        // failure is answered with a buffer four times as large, until one above 64 MiB has failed
        // too. An input of 100000 bytes is tried with 800000, then 3200000 bytes and so on. Empty
        // bytes mean failure.
        if (CPLZLibInflate(data.constData(), size_t(data.size()), out.data(), size_t(out.size()), &written)) {
            out.resize(int(written));
            return out;
        }
        if (out.size() > (64 << 20))
            return {};
        out.resize(out.size() * 4);
    }
}

// The text between quotes, each quote inside doubled.
QString quoted(QString text, QChar quote)
{
    text.replace(quote, QString(2, quote));
    return quote + text + quote;
}

// ["==", key, value] as a condition of OGR's SQL. The document is
// downloaded: the key is quoted as an identifier, a text value as a
// literal, numbers written in the C locale, so no value changes the query.
void readFilter(const QJsonValue &value, StyleRule &rule)
{
    const QJsonArray filter = value.toArray();
    if (filter.size() != 3)
        return;
    static const QStringList operators{QStringLiteral("="),  QStringLiteral("!="), QStringLiteral("<"),
                                       QStringLiteral("<="), QStringLiteral(">"),  QStringLiteral(">=")};
    // Only the equality operator is spelt differently in SQL; the others pass through unchanged.
    const QString op = filter.at(0).toString().replace(QLatin1String("=="), QLatin1String("="));
    const QJsonValue operand = filter.at(2);
    QString literal;
    if (operand.isString())
        literal = quoted(operand.toString(), QLatin1Char('\''));
    else if (operand.isDouble())
        literal = QString::number(operand.toDouble(), 'g', QLocale::FloatingPointShortest);
    else if (operand.isBool())
        literal = QLatin1String(operand.toBool() ? "1" : "0");
    // An empty text operand still gives a literal of two quotes, so an empty literal means null,
    // an array or an object. Such filters, and operators outside the list, mark the rule invalid,
    // and readLabels then draws no labels for the layer rather than unfiltered ones.
    if (!operators.contains(op) || !filter.at(1).isString() || literal.isEmpty()) {
        rule.filterValid = false;
        return;
    }
    // ["==", "class", "city"] becomes "class"='city'.
    rule.filter = quoted(filter.at(1).toString(), QLatin1Char('"')) + op + literal;
}

// "{name}" names the attribute name, "Label {ref}" ref; no braces, none.
QString textField(const QJsonValue &value)
{
    // Splitting at either brace makes section 1 the text between the first pair: "Label {ref}"
    // splits into "Label ", "ref" and an empty end. Without braces there is no section 1 and the
    // result is empty.
    return value.toString().section(QRegularExpression(QStringLiteral("\\{|\\}")), 1, 1);
}

// The numbers of "name(a, b, c[, d])", or none when the text is not of that form.
QVector<double> colourArguments(const QString &text, const QString &name, int count, bool &percent)
{
    // The pattern is anchored and expects the bracket right after the name, apart from spaces, so
    // "rgb" does not match a text starting with "rgba(".
    const QRegularExpression form(QStringLiteral("^\\s*%1\\s*\\(([^)]*)\\)\\s*$").arg(name),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const QStringList parts = match.captured(1).split(QLatin1Char(','));
    if (parts.size() != count)
        return {};
    QVector<double> numbers;
    percent = false;
    for (QString part : parts) {
        part = part.trimmed();
        if (part.endsWith(QLatin1Char('%'))) {
            percent = true;
            part.chop(1);
        }
        bool ok = false;
        numbers << part.toDouble(&ok);
        if (!ok)
            return {};
    }
    return numbers;
}

double unit(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

QColor styleColor(const QString &text)
{
    bool percent = false;
    // The three-number forms are tried before those with alpha. A text matching none of the four
    // falls through to Qt's colour names and # notation.
    for (const bool alpha : {false, true}) {
        const int count = alpha ? 4 : 3;
        const QVector<double> rgb = colourArguments(text, alpha ? QStringLiteral("rgba") : QStringLiteral("rgb"), count, percent);
        if (!rgb.isEmpty()) {
            const double scale = percent ? 100.0 : 255.0;
            return QColor::fromRgbF(unit(rgb[0] / scale), unit(rgb[1] / scale), unit(rgb[2] / scale),
                                    alpha ? unit(rgb[3]) : 1.0);
        }
        const QVector<double> hsl = colourArguments(text, alpha ? QStringLiteral("hsla") : QStringLiteral("hsl"), count, percent);
        if (!hsl.isEmpty()) {
            // The double fmod brings negative angles into range: -30 becomes -30 + 360 = 330, and
            // 330 / 360 gives about 0.917. A hue of 360 wraps to 0.
            const double hue = std::fmod(std::fmod(hsl[0], 360.0) + 360.0, 360.0) / 360.0;
            return QColor::fromHslF(hue, unit(hsl[1] / 100.0), unit(hsl[2] / 100.0), alpha ? unit(hsl[3]) : 1.0);
        }
    }
    QColor color;
    // An unknown name leaves the colour invalid; the callers test isValid to tell this from a real
    // colour.
    color.setNamedColor(text.trimmed());
    return color;
}

// Unparsable data and documents without "layers" give an empty list, so adding such a style leaves
// the existing rules as they were.
QVector<StyleRule> readStyleRules(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        LOG_TRACE() << "Error retrieving style data:" << error.errorString() << data;
        return {};
    }
    const QJsonObject top = document.object();
    if (!top.contains(QLatin1String("layers"))) {
        if (top.contains(QLatin1String("error")))
            LOG_ERROR() << data;
        return {};
    }
    QVector<StyleRule> rules;
    for (const QJsonValue &value : top.value(QLatin1String("layers")).toArray()) {
        const QJsonObject layer = value.toObject();
        if (layer.isEmpty())
            continue;
        StyleRule rule;
        rule.sourceLayer = layer.value(QLatin1String("source-layer")).toString();
        readFilter(layer.value(QLatin1String("filter")), rule);
        if (layer.contains(QLatin1String("minzoom")))
            rule.minZoom = layer.value(QLatin1String("minzoom")).toInt();
        if (layer.contains(QLatin1String("maxzoom")))
            rule.maxZoom = layer.value(QLatin1String("maxzoom")).toInt();
        if (layer.contains(QLatin1String("layout"))) {
            const QJsonObject layout = layer.value(QLatin1String("layout")).toObject();
            rule.textField = textField(layout.value(QLatin1String("text-field")));
            rule.textSize = layout.value(QLatin1String("text-size")).toDouble(0);
        }
        const QJsonObject paint = layer.value(QLatin1String("paint")).toObject();
        const auto colour = [&paint](const char *key) { return styleColor(paint.value(QLatin1String(key)).toString()); };
        if (paint.contains(QLatin1String("fill-color")))
            rule.fillColor = colour("fill-color");
        // One colour serves outlines and labels: the line colour first, then the text colour, then
        // the fill colour, so an area with only a fill gets an outline of the same colour.
        if (paint.contains(QLatin1String("line-color")))
            rule.color = colour("line-color");
        else if (paint.contains(QLatin1String("text-color")))
            rule.color = colour("text-color");
        else if (rule.fillColor.isValid())
            rule.color = rule.fillColor;
        // Only a plain number is taken; a width given as an object or array leaves the rule's
        // default.
        if (paint.value(QLatin1String("line-width")).isDouble())
            rule.width = std::max(0.0, paint.value(QLatin1String("line-width")).toDouble());
        rules.append(rule);
        LOG_TRACE() << "Style data:"
                    << QStringLiteral("%1 (%2-%3) %4 %5 %6")
                           .arg(rule.sourceLayer).arg(rule.minZoom).arg(rule.maxZoom)
                           .arg(QString::number(rule.textSize, 'g', QLocale::FloatingPointShortest), rule.filter,
                                rule.color.name());
    }
    return rules;
}

StyleRule ruleForLayer(const QVector<StyleRule> &rules, const QString &layer)
{
    StyleRule result;
    bool found = false;
    for (const StyleRule &rule : rules) {
        if (rule.sourceLayer.compare(layer, Qt::CaseInsensitive) != 0)
            continue;
        // Of several outline rules the one of the smallest colour wins; the
        // first fill colour of the layer goes with it.
        const QColor fill = result.fillColor.isValid() ? result.fillColor : rule.fillColor;
        // The alpha bits are forced on, so only red, green and blue are compared, as one number:
        // 0x102030 wins over 0xff0000. The first matching rule is taken whatever its colour.
        if (!found || (rule.color.rgb() | 0xff000000u) < (result.color.rgb() | 0xff000000u))
            result = rule;
        result.fillColor = fill;
        found = true;
    }
    return result;
}

// Picks the layer's rule whose minimum zoom is closest to the level, above or below it. On a tie
// the earlier rule stays: at level 10, minimum zooms 8 and 12 are both 2 away. Without a matching
// rule the result is a default one, with its own text field and filter.
StyleRule ruleForLabels(const QVector<StyleRule> &rules, const QString &layer, int level)
{
    StyleRule result;
    int nearest = -1;
    for (const StyleRule &rule : rules) {
        if (rule.sourceLayer.compare(layer, Qt::CaseInsensitive) != 0)
            continue;
        const int distance = std::abs(rule.minZoom - level);
        if (nearest < 0 || distance < nearest) {
            result = rule;
            nearest = distance;
        }
    }
    return result;
}

// Gives the child's part of the parent's rectangle; the child must lie at or below the parent's
// level. Tile rows count downwards while the grid's y points up, hence the subtraction from the
// top. In a 4096 grid, the child one level down with column offset 1 and row offset 0 gets s = 2,
// a side of 2048, x = 2048 and y = 4096 - 2048 - 0 = 2048.
QRectF childTileRect(const QString &parentKey, const QRectF &parent, const QString &childKey)
{
    const TileAddress p = QuadKeyToTileXY(parentKey);
    const TileAddress c = QuadKeyToTileXY(childKey);
    const int s = int(std::pow(2.0, c.level - p.level));
    const double cw = parent.width() / s;
    const double ch = parent.height() / s;
    return QRectF(parent.x() + std::trunc((c.x - p.x * s) * cw),
                  parent.y() + parent.height() - ch - std::trunc((c.y - p.y * s) * ch), cw, ch);
}

// Makes the outer two pixels transparent wherever the third pixel inwards is. An outline running
// along the tile's edge thus vanishes instead of showing as a seam, while content that reaches
// further inside keeps its border.
void clearTileBorder(QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    if (w < 5 || h < 5)
        return;
    // The tests read this untouched copy, so pixels cleared for one side cannot influence the
    // decision for another.
    const QImage original = image;
    const QRgb clear = qRgba(0, 0, 0, 0);
    for (int x = 0; x < w; ++x) {
        if (original.pixel(x, 2) == clear)
            image.setPixel(x, 0, clear), image.setPixel(x, 1, clear);
        if (original.pixel(x, h - 3) == clear)
            image.setPixel(x, h - 2, clear), image.setPixel(x, h - 1, clear);
    }
    for (int y = 0; y < h; ++y) {
        if (original.pixel(2, y) == clear)
            image.setPixel(0, y, clear), image.setPixel(1, y, clear);
        if (original.pixel(w - 3, y) == clear)
            image.setPixel(w - 2, y, clear), image.setPixel(w - 1, y, clear);
    }
}

// Returns the grid size of the tile's first layer, or 0 when no layer is found. Field 3 of a tile
// is a layer and field 5 of a layer its extent.
int tileExtent(const QByteArray &data)
{
    int extent = 0;
    forEachField(unpacked(data), [&](int field, int wire, quint64, const QByteArray &layer) {
        // A non-zero extent means the first layer has been handled; later layers are passed over,
        // as one rectangle serves the whole tile.
        if (field != 3 || wire != 2 || extent)
            return;
        extent = DefaultExtent;
        forEachField(layer, [&](int f, int w, quint64 value, const QByteArray &) {
            if (f == 5 && w == 0 && value > 0 && value < (1u << 30))
                extent = int(value);
        });
    });
    return extent;
}

struct PbfTileReader::Impl
{
    QSize tileSize;
    QVector<StyleRule> rules;

    // The tile's layers, in the tile's order; false when GDAL cannot read it.
    // Labels of point layers follow the rule for the tile's level.
    bool readLayers(const QByteArray &data, int level, QVector<TileLayer> &layers) const
    {
        // The name has no z/x/y folders, so the driver keeps the tile's own grid.
        const QByteArray path = QStringLiteral("/vsimem/tms-%1.pbf")
                                    .arg(QUuid::createUuid().toString(QUuid::Id128)).toUtf8();
        // FALSE leaves the bytes with the caller: GDAL reads them in place, so data must outlive
        // the reading.
        VSILFILE *file = VSIFileFromMemBuffer(path.constData(),
                                              reinterpret_cast<GByte *>(const_cast<char *>(data.constData())),
                                              vsi_l_offset(data.size()), FALSE);
        if (!file)
            return false;
        VSIFCloseL(file);
        const char *const drivers[] = {"MVT", nullptr};
        const handles::GdalDataset dataset(GDALOpenEx(path.constData(), GDAL_OF_VECTOR, drivers, nullptr, nullptr));
        bool read = false;
        if (dataset) {
            read = true;
            for (int i = 0; i < GDALDatasetGetLayerCount(dataset.get()); ++i) {
                OGRLayerH source = GDALDatasetGetLayer(dataset.get(), i);
                TileLayer layer;
                layer.name = QString::fromUtf8(OGR_L_GetName(source));
                layer.areas.setFillRule(Qt::OddEvenFill);
                bool onlyPoints = true;
                OGR_L_ResetReading(source);
                while (const handles::OgrFeature feature{OGR_L_GetNextFeature(source)}) {
                    if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get())) {
                        onlyPoints = onlyPoints && isPoint(geometry);
                        addGeometry(layer, geometry);
                    }
                }
                // A layer without any geometry also counts as points; it simply yields no labels.
                layer.points = onlyPoints && layer.areas.isEmpty() && layer.lines.isEmpty();
                if (layer.points)
                    readLabels(source, level, layer);
                layers.append(layer);
            }
        }
        VSIUnlink(path.constData());
        return read;
    }

    void readLabels(OGRLayerH source, int level, TileLayer &layer) const
    {
        layer.labelRule = ruleForLabels(rules, layer.name, level);
        const StyleRule &rule = layer.labelRule;
        if (!rule.filterValid) {
            LOG_ERROR() << "Pbf error:" << QStringLiteral("the filter of layer %1 has no comparison operator").arg(layer.name);
            return;
        }
        if (rule.textField.isEmpty())
            return;
        const int field = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(source), rule.textField.toUtf8().constData());
        if (field < 0)
            return;
        // Keeps GDAL from printing the error of a bad filter; its message is still stored and goes
        // into the log below.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        const OGRErr filtered = OGR_L_SetAttributeFilter(source, rule.filter.isEmpty() ? nullptr : rule.filter.toUtf8().constData());
        CPLPopErrorHandler();
        if (filtered != OGRERR_NONE) {
            LOG_ERROR() << "Pbf error:" << rule.filter << CPLGetLastErrorMsg();
            return;
        }
        // readLayers has already read this layer to its end, so reading must start over.
        OGR_L_ResetReading(source);
        while (const handles::OgrFeature feature{OGR_L_GetNextFeature(source)}) {
            OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
            if (!geometry || OGR_G_IsEmpty(geometry) || !OGR_F_IsFieldSetAndNotNull(feature.get(), field))
                continue;
            const QString text = QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), field));
            if (!text.isEmpty())
                layer.labels.append({labelPoint(geometry), text});
        }
        OGR_L_SetAttributeFilter(source, nullptr);
    }

    // Each label centred on its point, else beside it when that spot is
    // taken; one that finds no free spot is left out.
    static void drawLabels(QPainter &painter, const QTransform &toImage, const TileLayer &layer,
                           QVector<QRectF> &taken)
    {
        if (layer.labels.isEmpty())
            return;
        QFont font = painter.font();
        // A size the style leaves at 0 would hide the labels it asks for.
        const int size = int(layer.labelRule.textSize);
        font.setPointSize(size > 0 ? size : 14);
        painter.setFont(font);
        painter.setPen(layer.labelRule.color.isValid() ? layer.labelRule.color : QColor(Qt::black));
        // Measured for the image itself, so the boxes match the text as drawn there.
        const QFontMetricsF metrics(font, painter.device());
        for (const auto &label : layer.labels) {
            const QPointF at = toImage.map(label.first);
            const QSizeF box = metrics.size(Qt::TextSingleLine, label.second);
            const QRectF centred(at.x() - box.width() / 2, at.y() - box.height() / 2, box.width(), box.height());
            // Tried in this order: on the point, above, below, right, left. The sideways shifts
            // are half the box width plus 2 pixels.
            const QPointF shifts[] = {{0, 0}, {0, -box.height()}, {0, box.height()},
                                      {box.width() / 2 + 2, 0}, {-box.width() / 2 - 2, 0}};
            for (const QPointF &shift : shifts) {
                const QRectF place = centred.translated(shift);
                if (std::any_of(taken.cbegin(), taken.cend(), [&](const QRectF &r) { return r.intersects(place); }))
                    continue;
                painter.drawText(place, Qt::AlignCenter | Qt::TextSingleLine, label.second);
                taken.append(place);
                break;
            }
        }
    }

    QImage renderImage(const QVector<TileLayer> &layers, const QRectF &rect) const
    {
        QImage image(tileSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (rect.isEmpty())
            return image;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const double sx = image.width() / rect.width();
        const double sy = image.height() / rect.height();
        // Maps the rectangle to the whole image and turns y over. For 256 pixels over a 4096 grid
        // both scales are 0.0625, so grid point (1024, 4096) lands at pixel (64, 0).
        const QTransform toImage(sx, 0, 0, -sy, -rect.x() * sx, (rect.y() + rect.height()) * sy);
        painter.setTransform(toImage);
        // Layers later in the tile lie below: the first drawn is the last one.
        int counter = 1;
        for (int i = layers.size() - 1; i >= 0; --i) {
            const TileLayer &layer = layers.at(i);
            if (layer.points || (layer.areas.isEmpty() && layer.lines.isEmpty()))
                continue;
            const StyleRule rule = ruleForLayer(rules, layer.name);
            // Without a width of its own, a layer gets 1 pixel if drawn first, 2 if second and 3
            // from then on.
            QPen pen(rule.color, rule.width > 0 ? rule.width : counter);
            // A cosmetic pen keeps its width in pixels; otherwise the grid scale would shrink it,
            // 1 unit to 0.0625 pixels.
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.setBrush(rule.fillColor.isValid() ? QBrush(rule.fillColor) : QBrush(Qt::NoBrush));
            painter.drawPath(layer.areas);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(layer.lines);
            counter = std::min(counter + 1, 3);
        }
        // Labels above every outline, in the tile's order.
        painter.resetTransform();
        // Shared by all layers, so a label also avoids those of earlier layers, which get their
        // places first.
        QVector<QRectF> taken;
        for (const TileLayer &layer : layers)
            drawLabels(painter, toImage, layer, taken);
        painter.end();
        clearTileBorder(image);
        return image;
    }

    QRectF tileRect(const QByteArray &data) const
    {
        const int extent = tileExtent(data);
        const double side = extent > 0 ? extent : DefaultExtent;
        return QRectF(0, 0, side, side);
    }
};

PbfTileReader::PbfTileReader(QSize tileSize, const QString &baseUrl, QObject *parent)
    : TileReader(parent), d(std::make_unique<Impl>())
{
    d->tileSize = tileSize.isEmpty() ? QSize(256, 256) : tileSize;
    // A reader made before anything else of the program touched GDAL.
    if (!GDALGetDriverByName("MVT"))
        GDALAllRegister();
    if (baseUrl.isEmpty())
        return;
    // Owned by the reader, so a download still running ends with it.
    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &PbfTileReader::downloadFinished);
    QNetworkRequest request(QUrl(QStringLiteral("%1/resources/styles").arg(baseUrl)));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("norvia-gis"));
    manager->get(request);
}

PbfTileReader::~PbfTileReader() = default;

void PbfTileReader::addStyle(const QByteArray &data)
{
    d->rules += readStyleRules(data);
}

void PbfTileReader::downloadFinished(QNetworkReply *reply)
{
    addStyle(reply->readAll());
}

// Empty data gives a transparent image, unreadable data a null one. The length of the quad key is
// the tile's level.
QImage PbfTileReader::image(const QByteArray &data, const QString &quadKey) const
{
    QVector<TileLayer> layers;
    if (!data.isEmpty() && !d->readLayers(data, quadKey.size(), layers))
        return {};
    return d->renderImage(layers, d->tileRect(data));
}

QVector<TileImage> PbfTileReader::images(const QByteArray &data, const QString &quadKey,
                                         const QStringList &quadKeys) const
{
    QVector<TileLayer> layers;
    if (!data.isEmpty() && !d->readLayers(data, quadKey.size(), layers))
        return {};
    const QRectF rect = d->tileRect(data);
    // The tile's own image comes first, then the requested keys, then the four direct children.
    QVector<TileImage> result{{d->renderImage(layers, rect), quadKey}};
    const TileAddress a = QuadKeyToTileXY(quadKey);
    QStringList keys = quadKeys;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            keys << TileXYToQuadKey(a.level + 1, 2 * a.x + dx, 2 * a.y + dy);
    QSet<QString> seen;
    for (const QString &key : qAsConst(keys)) {
        // A requested key may be one of the four children; it is then painted once, at its first
        // place in the list.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append({d->renderImage(layers, childTileRect(quadKey, rect, key)), key});
    }
    return result;
}

} // namespace norvia
