/*
 * Bundles one style for each class of geometry: point, line, polygon and text. Styles arrive
 * through the checked setStyle() overloads, which refuse a type that doesn't suit the class, or
 * through typed setters that go to the base collection by way of storePart(). Typed getters cast
 * the stored part back. Drawing uses the part that fits the geometry, or failing that paints area,
 * line and point styles in turn, with defaults made by the makeLineStyle() and
 * makeGenericPointStyle() helpers.
 */
#include <norvia/style/TorvelCollectionStyle.h>

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <norvia/serialization/Serialization.h>

#include <cmath>
#include <stdexcept>

namespace norvia {

namespace {

// Points may have any PointStyle, while lines, polygons and texts need the exact family of classes
// that the typed getters cast to. A null style or an unknown id is refused.
bool acceptsPart(const QString &id, const render::Style *style)
{
    if (!style)
        return false;
    if (id == QLatin1String(render::PointGeometryClass::Id))
        return dynamic_cast<const render::PointStyle *>(style);
    if (id == QLatin1String(render::LinearGeometryClass::Id))
        return dynamic_cast<const TorvelLineStyle *>(style);
    if (id == QLatin1String(render::PolygonalGeometryClass::Id))
        return dynamic_cast<const TorvelPolygonStyle *>(style);
    if (id == QLatin1String(render::TextGeometryClass::Id))
        return dynamic_cast<const OverrideTorvelTextStyle *>(style);
    return false;
}

} // namespace

QString TorvelCollectionStyle::class_id() const
{
    return QStringLiteral("TorvelCollectionStyle");
}

TorvelCollectionStyle *TorvelCollectionStyle::clone() const
{
    return new TorvelCollectionStyle(*this);
}

// The base collection is written as a section of its own with its own version, 0, separate from
// the version of this class. load() opens the same section and has to read in the same order.
void TorvelCollectionStyle::save(serialization::OutputArchive &archive, quint16) const
{
    archive.openBase(QStringLiteral("CollectionStyle"));
    try {
        archive.saveVersion(0);
        render::CollectionStyle::save(archive, 0);
    } catch (const std::logic_error &) {
        // The section is closed before the error goes on, so openBase() and closeBase() stay
        // paired. The first error is kept nested inside the new one and can still be reported.
        archive.closeBase();
        std::throw_with_nested(serialization::OutputArchiveException(QStringLiteral("CollectionStyle")));
    }
    archive.closeBase();
}

void TorvelCollectionStyle::load(serialization::InputArchive &archive, quint16)
{
    archive.openBase(QStringLiteral("CollectionStyle"));
    // This version belongs to the inner section and is the one the base class needs. The version
    // passed to this method is not used.
    const quint16 version = archive.loadVersion();
    render::CollectionStyle::load(archive, version);
    archive.closeBase();
}

void TorvelCollectionStyle::setStyle(const render::GeometryStyleClassPtr &cls, const render::StylePtr &style)
{
    // No class: a stored part of a class nobody knows, which loading leaves out.
    if (!cls)
        return;
    // A null style for a known class also throws here, because acceptsPart() refuses null.
    if (!acceptsPart(cls->id(), style.get()))
        throw std::logic_error(tr("Неподдерживаемый тип данных %1").arg(cls->name()).toStdString());
    render::CollectionStyle::setStyle(cls, style);
}

void TorvelCollectionStyle::setStyle(const QString &id, const render::StylePtr &style)
{
    // Without a manager the id can't be looked up and the call does nothing. With one, an unknown
    // id throws, unlike a null class in the other overload.
    render::GeometryStyleManager *manager = styleManager();
    if (!manager)
        return;
    const auto cls = manager->geometryStyleClass(id);
    if (!cls)
        throw std::logic_error(tr("Геометрический класс объекта %1 не определен").arg(id).toStdString());
    setStyle(cls, style);
}

// Calls the base class directly and so skips acceptsPart(): the parameter types of the public
// setters already ensure the right class. A null style therefore gets through here where
// setStyle() would throw. A collection without a manager uses the global one.
void TorvelCollectionStyle::storePart(const char *id, const render::StylePtr &style)
{
    const render::GeometryStyleManager &manager =
        styleManager() ? *styleManager() : render::GeometryStyleManager::instance();
    render::CollectionStyle::setStyle(manager.geometryStyleClass(QLatin1String(id)), style);
}

// Null when there is no point part. The other typed getters work the same way and also give null
// for a part of a different class.
std::shared_ptr<render::PointStyle> TorvelCollectionStyle::pointStyle() const
{
    return std::dynamic_pointer_cast<render::PointStyle>(style(QLatin1String(render::PointGeometryClass::Id)));
}

std::shared_ptr<TorvelLineStyle> TorvelCollectionStyle::lineStyle() const
{
    return std::dynamic_pointer_cast<TorvelLineStyle>(style(QLatin1String(render::LinearGeometryClass::Id)));
}

std::shared_ptr<TorvelPolygonStyle> TorvelCollectionStyle::polygonStyle() const
{
    return std::dynamic_pointer_cast<TorvelPolygonStyle>(style(QLatin1String(render::PolygonalGeometryClass::Id)));
}

std::shared_ptr<render::LineStringStyle> TorvelCollectionStyle::polygonPeripheryStyle() const
{
    // The outline and the area live inside the polygon part, so without that part both getters
    // return null.
    const auto polygon = polygonStyle();
    return polygon ? polygon->peripheryStyle() : nullptr;
}

std::shared_ptr<render::PolygonFillStyle> TorvelCollectionStyle::polygonAreaStyle() const
{
    const auto polygon = polygonStyle();
    return polygon ? polygon->areaStyle() : nullptr;
}

std::shared_ptr<OverrideTorvelTextStyle> TorvelCollectionStyle::textStyle() const
{
    return std::dynamic_pointer_cast<OverrideTorvelTextStyle>(style(QLatin1String(render::TextGeometryClass::Id)));
}

void TorvelCollectionStyle::setPointStyle(std::shared_ptr<render::PointStyle> style)
{
    storePart(render::PointGeometryClass::Id, style);
}

void TorvelCollectionStyle::setLineStyle(std::shared_ptr<TorvelLineStyle> style)
{
    storePart(render::LinearGeometryClass::Id, style);
}

void TorvelCollectionStyle::setPolygonStyle(const std::shared_ptr<TorvelPolygonStyle> &style)
{
    storePart(render::PolygonalGeometryClass::Id, style);
}

// Replaces the whole polygon part with a new one made of the two styles.
void TorvelCollectionStyle::setPolygonStyle(std::shared_ptr<render::LineStringStyle> periphery,
                                            std::shared_ptr<render::PolygonFillStyle> area)
{
    setPolygonStyle(std::make_shared<TorvelPolygonStyle>(std::move(periphery), std::move(area)));
}

void TorvelCollectionStyle::setTextStyle(const std::shared_ptr<OverrideTorvelTextStyle> &style)
{
    storePart(render::TextGeometryClass::Id, style);
}

// The three symbol classes pass through as the same object. Another style is replaced by a font
// symbol that keeps its size and colour where it has them, and null gives the default symbol, so
// the result is never null.
render::StylePtr TorvelCollectionStyle::makeGenericPointStyle(render::StylePtr style)
{
    if (std::dynamic_pointer_cast<FontSymbolStyle>(style) || std::dynamic_pointer_cast<PictureSymbolStyle>(style) ||
        std::dynamic_pointer_cast<Torvel3SymbolStyle>(style))
        return style;
    QFont font(QString::fromLatin1(FontSymbolStyle::DefaultFamily));
    if (const auto *point = dynamic_cast<const render::PointStyle *>(style.get())) {
        // The width in points is rounded to one decimal: 10.26 becomes 102.6, then 103, then 10.3.
        const double width = point->unitSize().convertedTo(render::Unit::point()).width();
        font.setPointSizeF(std::round(width * 10) / 10);
    }
    auto result = std::make_shared<FontSymbolStyle>();
    result->setFont(font);
    result->setSymbol(QChar(FontSymbolStyle::DefaultSymbol));
    if (const auto *colored = dynamic_cast<const render::ColoredStyle *>(style.get()))
        result->setColor(colored->color());
    return result;
}

render::StylePtr TorvelCollectionStyle::makeGenericPointStyle(const render::CollectionStyle &collection)
{
    return makeGenericPointStyle(collection.style(QLatin1String(render::PointGeometryClass::Id)));
}

// A TorvelLineStyle is returned as it is. From another line style just the width and colour are
// carried over, and from a style that merely has a colour, the colour alone. Null gives a default
// line.
render::StylePtr TorvelCollectionStyle::makeLineStyle(render::StylePtr style)
{
    if (std::dynamic_pointer_cast<TorvelLineStyle>(style))
        return style;
    auto result = std::make_shared<TorvelLineStyle>();
    if (const auto *line = dynamic_cast<const render::LineStringStyle *>(style.get())) {
        result->setWidth(line->width());
        // The colour is a separate interface that a line style may or may not have, so it needs a
        // cast of its own.
        if (const auto *colored = dynamic_cast<const render::ColoredStyle *>(line))
            result->setColor(colored->color());
    } else if (const auto *colored = dynamic_cast<const render::ColoredStyle *>(style.get())) {
        result->setColor(colored->color());
    }
    return result;
}

render::StylePtr TorvelCollectionStyle::makeLineStyle(const render::CollectionStyle &collection)
{
    return makeLineStyle(collection.style(QLatin1String(render::LinearGeometryClass::Id)));
}

void TorvelCollectionStyle::draw_impl(const geometry::GeometryConstPtr &geometry, const render::Context &ctx) const
{
    // A part that matches the geometry's class draws alone.
    if (const render::StylePtr part = style(geometry)) {
        part->draw(geometry, ctx);
        return;
    }
    // With no matching part the whole geometry is given to three styles in turn. The order
    // matters: lines are painted over areas, and points over both. The line and point helpers turn
    // a missing part into a default style, so those pointers can be used at once.
    TorvelPolygonStyle::makeAreaStyle(polygonStyle())->draw(geometry, ctx);
    makeLineStyle(lineStyle())->draw(geometry, ctx);
    makeGenericPointStyle(pointStyle())->draw(geometry, ctx);
}

} // namespace norvia
