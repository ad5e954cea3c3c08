#pragma once
// The properties of a table layer and of a map, as the layer control's
// commands open them. Both edit copies: OK gives them back.
//
// "Стиль": the features' own styles, or one style for the layer with an
// entry per geometry class ("Point", "Linear", "Polygonal", "Text"), each
// edited on the page registered for its style's class. "Отображение": the
// zoom range (the width of the viewed area, in the map's coordinate units)
// and the opacity.

#include <norvia/gui/AnsweredDialog.h>
#include <norvia/render/LayerProperties.h>

#include <QPointer>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace norvia::render {
class TableLayer;
}

namespace norvia::gui {

class MapView;
class StyleCollectionEditor;

class LayerPropertiesDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    LayerPropertiesDialog(render::TableLayer *layer, QWidget *parent = nullptr);
    ~LayerPropertiesDialog() override;

    QCheckBox *uniformBox() const { return m_uniform; }
    StyleCollectionEditor *styleEditor() const { return m_styles; }
    QCheckBox *zoomBox() const { return m_zoomLimited; }
    QDoubleSpinBox *zoomMinBox() const { return m_zoomMin; }
    QDoubleSpinBox *zoomMaxBox() const { return m_zoomMax; }
    QSpinBox *opacityBox() const { return m_opacity; }
    // The hot link's field: one of the table's, or none (the first entry).
    QComboBox *hotLinkBox() const { return m_hotLink; }

    // Gives the layer the pages' settings and asks for its redraw.
    void apply();

    // A collection with the default style of each class the dialog offers.
    static std::shared_ptr<render::CollectionStyle> defaultUniformStyle();

private:
    QPointer<render::TableLayer> m_layer;
    std::shared_ptr<render::FeatureLayerProperties> m_properties;
    QCheckBox *m_uniform;
    StyleCollectionEditor *m_styles;
    QCheckBox *m_zoomLimited;
    QDoubleSpinBox *m_zoomMin;
    QDoubleSpinBox *m_zoomMax;
    QSpinBox *m_opacity;
    QComboBox *m_hotLink;
};

class MapPropertiesDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    explicit MapPropertiesDialog(MapView *view, QWidget *parent = nullptr);
    ~MapPropertiesDialog() override;

    QComboBox *distanceUnitBox() const { return m_distance; }
    QComboBox *areaUnitBox() const { return m_area; }
    QSpinBox *decimalsBox() const { return m_decimals; }

    void apply();

private:
    QPointer<MapView> m_view;
    QComboBox *m_distance;
    QComboBox *m_area;
    QSpinBox *m_decimals;
};

} // namespace norvia::gui
