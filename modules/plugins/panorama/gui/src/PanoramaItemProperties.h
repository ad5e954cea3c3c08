#pragma once
// The item-properties page of a kit object: a read-only panel of its
// bounds, centre or coordinates, its parts and segments, its length or
// perimeter and area, its show scales. Measures come from the kit by the
// object's key, coordinates of points, texts, vectors and mixed objects
// from the geometry itself.

#include "PanoramaGeometries.h"

#include <norvia/gui/GeometryInformation.h>
#include <norvia/gui/ItemPropertiesWidgetExtension.h>

#include <QVector>

#include <typeindex>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace norvia::render {
class PanoramaLayer;
}

namespace norvia::gui {

class CoordinateLineEdit;

class PanoramaGeometryInformationWidget : public TypedGeometryInformation<geometry::PanoramaGeometry>
{
    Q_OBJECT
public:
    explicit PanoramaGeometryInformationWidget(QWidget *parent = nullptr);
    ~PanoramaGeometryInformationWidget() override;

    // Remembers where to ask the kit; computes nothing.
    void setSourceObject(render::PanoramaLayer *layer, long key);
    void setDistanceDigitsAfterPoint(int digits);
    int distanceDigitsAfterPoint() const { return m_digits; }

    // The panel never edits nor reprojects the object.
    bool geometryIsChanged() const override { return false; }
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &) const override { return nullptr; }

protected:
    void init_impl() override;
    void onEditableChanged() override;
    void onUnitChanged() override;

private:
    void setupUiVisibility();
    void onDistanceDigitsAfterPointChanged();
    QVector<CoordinateLineEdit *> numberFields() const;
    QVector<QLineEdit *> allFields() const;

    render::PanoramaLayer *m_layer = nullptr;
    qint32 m_key = -1;
    int m_digits = 2;

    QGroupBox *m_groupBoundingBox, *m_groupCenter, *m_groupMeasure, *m_groupVisibleRange, *m_groupStyle;
    CoordinateLineEdit *m_boundX1, *m_boundY1, *m_boundX2, *m_boundY2;
    QLabel *m_x1Label, *m_x2Label, *m_y1Label, *m_y2Label;
    CoordinateLineEdit *m_x1Value, *m_x2Value, *m_y1Value, *m_y2Value;
    QLabel *m_unitLabel1, *m_unitLabel2, *m_unitLabel3, *m_unitLabel4, *m_boundUnitLabel;
    QLabel *m_collectionSizeLabel, *m_segmentCountLabel, *m_lenLabel, *m_areaLabel;
    QLineEdit *m_collectionSizeValue, *m_segmentCountValue;
    CoordinateLineEdit *m_lenValue, *m_areaValue;
    QLabel *m_lenUnitLabel, *m_areaUnitLabel;
    QLineEdit *m_rangeLowEdit, *m_rangeHighEdit;
    QLabel *m_imgExample;
};

class PanoramaItemPropertiesWidgetExtension : public ItemPropertiesWidgetExtension
{
    Q_OBJECT
public:
    explicit PanoramaItemPropertiesWidgetExtension(QObject *parent = nullptr);
    ~PanoramaItemPropertiesWidgetExtension() override;

    GeometryInformation *createGeometryWidget(QWidget *parent) const override;

protected:
    // Exactly the kit's geometry kinds: a type derived from one does not count.
    bool supports_impl(std::type_index type) const override;
    // For a map feature item of a kit layer; null for any other item.
    ItemPropertiesWidget *create_impl(const ItemPtr &item, const render::MapProperties &mapProperties,
                                      const cs::LinearUnit &unit,
                                      const render::GeometryStyleManager &styles) const override;
};

} // namespace norvia::gui
