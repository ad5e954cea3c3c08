#pragma once
// The properties of a table layer and of a map, as the layer control's
// commands open them. Both edit copies: OK gives them back.
//
// "Стиль": the features' own styles, or one style for the layer with an
// entry per geometry class ("Point", "Linear", "Polygonal", "Text"), each
// edited on the page registered for its style's class. "Отображение": the
// zoom range (the width of the viewed area, in the map's coordinate units)
// and the opacity. "Подписи": the labels of the features, see LabelSettingsPage.
// A plug-in's layer gets the plug-in's own page instead: it is loaded from
// the layer at once and, when the dialog is accepted with valid values,
// applied to it.

#include <norvia/gui/AnsweredDialog.h>
#include <norvia/render/LayerProperties.h>

#include <QPointer>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QSpinBox;

namespace norvia::render {
class Layer;
class TableLayer;
} // namespace norvia::render

namespace norvia::gui {

class ColorButton;
class LayerPropertiesWidget;
class MapView;
class StyleCollectionEditor;

// The labels of a table layer: whether they show, the attribute they show,
// font, size and colour, halo or box behind them, what happens where two
// would overlap, and the zoom range they show in.
class LabelSettingsPage : public QWidget
{
    Q_OBJECT
public:
    LabelSettingsPage(const render::FeatureLayerProperties &properties, const QStringList &attributes,
                      QWidget *parent = nullptr);
    ~LabelSettingsPage() override;

    QCheckBox *showBox() const { return m_show; }
    QComboBox *attributeBox() const { return m_attribute; }
    QFontComboBox *fontBox() const { return m_font; }
    QSpinBox *sizeBox() const { return m_size; }
    ColorButton *colorButton() const { return m_color; }
    QComboBox *backgroundBox() const { return m_background; }
    ColorButton *backgroundColorButton() const { return m_backgroundColor; }
    QComboBox *overlapBox() const { return m_overlap; }
    QCheckBox *zoomBox() const { return m_zoomLimited; }
    QDoubleSpinBox *zoomMinBox() const { return m_zoomMin; }
    QDoubleSpinBox *zoomMaxBox() const { return m_zoomMax; }

    // Writes the page's settings into the properties.
    void apply(render::FeatureLayerProperties &properties) const;

private:
    QCheckBox *m_show;
    QComboBox *m_attribute;
    QFontComboBox *m_font;
    QSpinBox *m_size;
    ColorButton *m_color;
    QComboBox *m_background;
    ColorButton *m_backgroundColor;
    QComboBox *m_overlap;
    QCheckBox *m_zoomLimited;
    QDoubleSpinBox *m_zoomMin;
    QDoubleSpinBox *m_zoomMax;
};

class LayerPropertiesDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    LayerPropertiesDialog(render::TableLayer *layer, QWidget *parent = nullptr);
    // The page becomes the dialog's child.
    LayerPropertiesDialog(render::Layer *layer, LayerPropertiesWidget *page, QWidget *parent = nullptr);
    ~LayerPropertiesDialog() override;

    LayerPropertiesWidget *page() const;
    // With a page: applies it (and asks for the layer's redraw) when accepted.
    int exec() override;

    QCheckBox *uniformBox() const { return m_uniform; }
    StyleCollectionEditor *styleEditor() const { return m_styles; }
    QCheckBox *zoomBox() const { return m_zoomLimited; }
    QDoubleSpinBox *zoomMinBox() const { return m_zoomMin; }
    QDoubleSpinBox *zoomMaxBox() const { return m_zoomMax; }
    QSpinBox *opacityBox() const { return m_opacity; }
    LabelSettingsPage *labelPage() const { return m_labels; }
    // The hot link's field: one of the table's, or none (the first entry).
    QComboBox *hotLinkBox() const { return m_hotLink; }

    // Gives the layer the pages' settings and asks for its redraw.
    void apply();

    // A collection with the default style of each class the dialog offers.
    static std::shared_ptr<render::CollectionStyle> defaultUniformStyle();

private:
    QPointer<render::TableLayer> m_layer;
    std::shared_ptr<render::FeatureLayerProperties> m_properties;
    QCheckBox *m_uniform = nullptr;
    StyleCollectionEditor *m_styles = nullptr;
    QCheckBox *m_zoomLimited = nullptr;
    QDoubleSpinBox *m_zoomMin = nullptr;
    QDoubleSpinBox *m_zoomMax = nullptr;
    QSpinBox *m_opacity = nullptr;
    LabelSettingsPage *m_labels = nullptr;
    QComboBox *m_hotLink = nullptr;
    QPointer<render::Layer> m_pageLayer;
    QPointer<LayerPropertiesWidget> m_page;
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
