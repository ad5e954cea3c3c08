/*
 * Draws a geometry in the highlight colour through one shared style collection, which holds a
 * style each for points, lines and polygons. A geometry the collection has no style for gets its
 * filled bounding rectangle instead, and a null one draws nothing.
 */
#include <norvia/render/SelectionHighlight.h>

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/Context.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>

#include <QPainter>

namespace norvia::render {

namespace {

const QColor HighlightPen(0, 200, 255);
const QColor HighlightFill(0, 200, 255, 70);

} // namespace

const CollectionStyle &selectionHighlightStyle()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid; C++ makes other threads wait while one runs the initialiser.
    static const std::shared_ptr<CollectionStyle> style = [] {
        auto collection = std::make_shared<CollectionStyle>();
        const GeometryStyleManager &classes = GeometryStyleManager::instance();
        // Lines and polygon outlines share this one object, so a new width here changes both.
        const auto line = std::make_shared<LineStringStyleImpl>(HighlightPen, UnitValue(Unit::pixel(), 3));
        collection->setStyle(classes.geometryStyleClass(QString::fromLatin1(PointGeometryClass::Id)),
                             std::make_shared<PointStyleImpl>(HighlightPen, UnitSize(Unit::point(), 9)));
        collection->setStyle(classes.geometryStyleClass(QString::fromLatin1(LinearGeometryClass::Id)), line);
        collection->setStyle(
            classes.geometryStyleClass(QString::fromLatin1(PolygonalGeometryClass::Id)),
            std::make_shared<PolygonStyleImpl>(line, std::make_shared<PolygonFillStyleImpl>(HighlightFill)));
        return collection;
    }();
    return *style;
}

void drawSelectionHighlight(const geometry::GeometryConstPtr &device, const Context &context)
{
    if (!device)
        return;
    const CollectionStyle &style = selectionHighlightStyle();
    if (style.style(device)) {
        style.draw(device, context);
        return;
    }
    QPainter *painter = context.painter();
    painter->save();
    painter->setPen(QPen(HighlightPen, 3));
    painter->setBrush(HighlightFill);
    painter->drawRect(device->boundingRect());
    painter->restore();
}

} // namespace norvia::render
