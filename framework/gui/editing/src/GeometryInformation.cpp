/*
 * Base widgets for panels that show and edit a geometry. Setters store their value and then call a
 * hook, onUnitChanged(), onEditableChanged() or init_impl(), so a subclass finds the new state
 * already in place when its hook runs. The other defaults answer null, an empty variant or 0, or
 * do nothing.
 */
#include <norvia/gui/GeometryInformation.h>

#include <limits>

namespace norvia::gui {

GeometryWidget::~GeometryWidget() = default;

void GeometryWidget::setShowUnits(const cs::MapUnits &units)
{
    m_units = units;
    onUnitChanged();
}

void GeometryWidget::onUnitChanged()
{
}

GeometryInformationWidget::GeometryInformationWidget(QWidget *parent)
    : QWidget(parent)
{
}

GeometryInformationWidget::~GeometryInformationWidget() = default;

void GeometryInformationWidget::setEditable(bool editable)
{
    m_editable = editable;
    onEditableChanged();
}

void GeometryInformationWidget::blockSignalsForChildWidgets(bool block)
{
    // findChildren() goes down through all levels, so nested fields are blocked too; this widget's
    // own signals still go out.
    for (QWidget *child : findChildren<QWidget *>())
        child->blockSignals(block);
}

void GeometryInformationWidget::onGeometryChanged()
{
    emit geometryChanged(geometryIsChanged());
}

void GeometryInformationWidget::onEditableChanged()
{
}

GeometryInformation::GeometryInformation(QWidget *parent)
    : GeometryInformationWidget(parent)
{
}

GeometryInformation::~GeometryInformation() = default;

void GeometryInformation::setGeometry(const geometry::GeometryPtr &shown, const geometry::GeometryPtr &item)
{
    m_geometry = shown;
    m_itemGeometry = item;
    init_impl();
}

geometry::GeometryPtr GeometryInformation::transformedGeometry()
{
    return nullptr;
}

render::StylePtr GeometryInformation::style() const
{
    return nullptr;
}

void GeometryInformation::setGeometryStyle(render::StylePtr)
{
}

QWidget *GeometryInformation::formExtension() const
{
    return nullptr;
}

void GeometryInformation::setBoundingBox(const QRectF &, SizeRules)
{
}

void GeometryInformation::setDirection(MapToScreenTransform)
{
}

QVariant GeometryInformation::flags(RoleFlags) const
{
    return QVariant();
}

int GeometryInformation::calcMode() const
{
    return 0;
}

QPointF GeometryInformation::centroid() const
{
    // Without a geometry both coordinates are NaN, as (0, 0) would pass for a real position.
    if (!m_geometry)
        return QPointF(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    return m_geometry->centroid();
}

} // namespace norvia::gui
