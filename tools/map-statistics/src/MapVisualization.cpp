/*
 * Turns measured blocks into SVG text and table rows that share one style per level and block
 * kind. init has to come first: it fixes the scale for the rectangles and builds the schema for
 * the rows. addBlock then stores a block as finished SVG text, while blockFeature returns a row
 * and leaves storing it to the caller. Both reach the style cache through classFor, and writeSvg
 * only joins the collected classes and rectangles, so it belongs after the last addBlock.
 */
#include "MapVisualization.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/render/Units.h>
#include <norvia/serialization/Serializable.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <QBuffer>
#include <QColor>
#include <QFileInfo>

#include <algorithm>

namespace norvia::dunmore {

namespace {

dp::AttributeDefinitionPtr measure(const char *name, int type)
{
    return dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QString::fromLatin1(name), type, 254, 0));
}

// blockFeature fills the twelve measures by position, from index 2 on, behind the geometry and the
// rendition, so the order here and there must stay the same.
dp::TableSchema visualizationSchema(const cs::CoordSystemPtr &system)
{
    return dp::TableSchema({dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("object"), system)),
                            dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(QStringLiteral("tr$$_rendition"))),
                            measure("type", QMetaType::QString), measure("depth", QMetaType::Short),
                            measure("width", QMetaType::Int), measure("height", QMetaType::Int),
                            measure("area", QMetaType::LongLong), measure("perimeter", QMetaType::LongLong),
                            measure("children", QMetaType::Short), measure("coveragearea", QMetaType::LongLong),
                            measure("freearea", QMetaType::LongLong), measure("intersectionarea", QMetaType::LongLong),
                            measure("usedbytes", QMetaType::Short), measure("freebytes", QMetaType::Short)});
}

// The parameter type turns a pointer to a derived class into one to Serializable before the
// variant stores it. QVariant remembers the exact type, so a reader can ask for the same one
// whatever the object is.
QVariant serializable(std::shared_ptr<serialization::Serializable> object)
{
    return QVariant::fromValue(std::move(object));
}

} // namespace

QString replaceSuffix(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    // Only the part after the last dot goes, together with that dot: "a.b.map" with "svg" becomes
    // "a.b.svg".
    const QString base = info.suffix().isEmpty() ? info.filePath() : info.filePath().chopped(info.suffix().size() + 1);
    return QFileInfo(base + '.' + suffix).absoluteFilePath();
}

void MapVisualization::init(const mimap::Bounds<int> &fileBounds, const QString &mapPath, int size)
{
    bounds = fileBounds;
    path = mapPath;
    // Bounds are inclusive, so a side is one unit longer than the difference. For 0..1023 by
    // 0..511 and size 4096 the scale is 4096 / 1024 = 4 and the picture measures 4096 by 2048. The
    // 64-bit differences hold even the full int range.
    const double longer = double(std::max(int64_t(bounds.xmax) - bounds.xmin, int64_t(bounds.ymax) - bounds.ymin));
    scale = size / (longer + 1);
    if (const auto factory = cs::OrvexFactory::defaultOrvexFactory()) {
        system = factory->createNonEarth(7, QRectF());
        system->setRectCoordSystem(QRectF(bounds.xmin, bounds.ymin, double(int64_t(bounds.xmax) - bounds.xmin + 1),
                                          double(int64_t(bounds.ymax) - bounds.ymin + 1)));
    }
    schema = visualizationSchema(system);
}

QString MapVisualization::tablePath() const { return replaceSuffix(path, QStringLiteral("visualization.tab")); }

QString MapVisualization::svgPath() const { return replaceSuffix(path, QStringLiteral("svg")); }

// QString::number ignores the locale, so the decimal separator is the dot that SVG requires; six
// significant digits turn 1365.3333 into 1365.33.
QString MapVisualization::coordinate(double v) const { return QString::number(v, 'g', 6); }

QString MapVisualization::classFor(int level, bool objectBlock)
{
    const QString name = QString(objectBlock ? QLatin1Char('o') : QLatin1Char('i')) + QString::number(level);
    // Complementing the level keeps object keys apart from index keys: level 1 gives 1 for an
    // index block and 0xFFFFFFFE for an object block.
    const uint32_t key = objectBlock ? ~uint32_t(level) : uint32_t(level);
    if (classes.count(key))
        return name;
    QColor color;
    // Hue cycles through six steps, saturation drops a quarter after each six levels and
    // brightness a hundredth after each 24. Level 8 has hue 0.4, saturation 0.75 and full
    // brightness; level 30 has 0, 0.75 and 0.99.
    color.setHsvF((level % 6) / 5.0, 1 - ((level / 6) % 4) * 0.25, 1 - ((level / 24) % 100) / 100.0, 1.0);
    const QString css = QStringLiteral("rect.%1 {stroke:%2%3;fill:none;fill-opacity:0;stroke-width:1px;"
                                       "vector-effect:non-scaling-stroke}")
                            .arg(name, color.name(), objectBlock ? QStringLiteral(";stroke-dasharray:4") : QString());
    const auto line = std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::pixel(), 1),
                                                        PatternCode(objectBlock ? 6 : 2), color);
    const auto fill = std::make_shared<TorvelFillStyle>(1, color, QColor(Qt::transparent));
    classes[key] = {css, std::make_shared<TorvelPolygonStyle>(line, fill)};
    return name;
}

std::shared_ptr<TorvelPolygonStyle> MapVisualization::styleFor(int level, bool objectBlock)
{
    // Called for its side effect: it creates the cache entry, without which the lookup below would
    // insert one with a null style.
    classFor(level, objectBlock);
    return classes[objectBlock ? ~uint32_t(level) : uint32_t(level)].style;
}

dp::FeaturePtr MapVisualization::blockFeature(const RectangleUnion &children, const BlockMeasures &m)
{
    auto feature = std::make_shared<dp::Feature>(schema, QVariant());
    const QRectF rect(double(children.minX()), double(children.minY()), double(children.width()), double(children.height()));
    feature->setAttribute(QStringLiteral("object"), serializable(std::make_shared<geometry::RectangleImpl>(system, rect)));
    feature->setAttribute(QStringLiteral("tr$$_rendition"), serializable(styleFor(m.level, m.objectBlock)));
    const qlonglong width = children.width(), height = children.height();
    // Same order as the measures in the schema. Area and perimeter belong to the bounding
    // rectangle; the three areas after the child count depend on the union.
    const QVariant values[] = {
        m.objectBlock ? QStringLiteral("object") : QStringLiteral("index"), QVariant::fromValue(short(m.level)),
        int(width), int(height), width * height, 2 * (width + height), QVariant::fromValue(short(m.children)),
        qlonglong(children.coveredArea()), qlonglong(children.freeArea()), qlonglong(children.overlapArea()),
        QVariant::fromValue(short(m.usedBytes)), QVariant::fromValue(short(m.freeBytes))};
    for (int i = 0; i < 12; ++i)
        feature->setAttribute(2 + i, values[i]);
    return feature;
}

void MapVisualization::addBlock(const mimap::Bounds<int> &b, int level, bool objectBlock, const QString &title)
{
    added.push_back({b, level, objectBlock});
    // Positions are relative to the file's minimum, so the picture starts at 0, 0. The + 1 in the
    // sizes keeps a block of a single point visible, one scaled unit wide.
    const QString x = coordinate((int64_t(b.xmin) - bounds.xmin) * scale);
    const QString y = coordinate((int64_t(b.ymin) - bounds.ymin) * scale);
    const QString w = coordinate((int64_t(b.xmax) - b.xmin + 1) * scale);
    const QString h = coordinate((int64_t(b.ymax) - b.ymin + 1) * scale);
    // One pass of arg: a title holding "%1" must stay as it is.
    rects.push_back(QStringLiteral("<rect class=\"%5\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"><title>%6</title></rect>")
                        .arg(x, y, w, h, classFor(level, objectBlock), title.toHtmlEscaped())
                        .toUtf8());
}

bool MapVisualization::writeSvg(QIODevice *device) const
{
    // A device opened here stays open when the method returns; closing it is left to the caller.
    if (!device->isOpen() && !device->open(QIODevice::WriteOnly))
        return false;
    const QString view = QStringLiteral("%1 %2 %3 %4")
                             .arg(coordinate(0), coordinate(0),
                                  coordinate((int64_t(bounds.xmax) - bounds.xmin + 1) * scale),
                                  coordinate((int64_t(bounds.ymax) - bounds.ymin + 1) * scale));
    QByteArray out = QStringLiteral("<svg viewBox=\"%1\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" "
                                    "baseProfile=\"tiny\" preserveAspectRatio=\"xMidYMin\">")
                         .arg(view)
                         .toUtf8();
    if (!classes.empty()) {
        QString css;
        for (const auto &c : classes)
            css += c.second.css + '\n';
        out += QStringLiteral("<style type=\"text/css\"><![CDATA[%1]]></style>").arg(css).toUtf8();
    }
    for (const QByteArray &r : rects)
        out += r;
    out += "</svg>";
    // A failed write returns -1 and a short one a smaller count, so both report false.
    return device->write(out) == out.size();
}

QByteArray MapVisualization::toSvg() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return writeSvg(&buffer) ? bytes : QByteArray();
}

} // namespace norvia::dunmore
