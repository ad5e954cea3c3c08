#pragma once
// Layer property pages that plug-ins make for their own layers. A
// LayerPropertyWidgetExtension answers for the layers it knows and shows
// them in a LayerPropertiesDialog around its LayerPropertiesWidget; pages
// are made of LayerWidgets, among them the framework's zoom range and
// opacity pages. Every page keeps the values as loaded beside the current
// ones, is changed when they differ and emits propertiesChanged() on every
// user change.

#include <norvia/cs/LinearUnit.h>
#include <norvia/plugin/Extension.h>
#include <norvia/render/VisibilityConstraints.h>

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace norvia::render {
class Layer;
class LayerProperties;
} // namespace norvia::render

namespace norvia::gui {

class LayerWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void blockWidgetsSignals(bool block) = 0;
    virtual bool propertiesAreChanged() const = 0;

signals:
    void propertiesChanged();
};

class LayerPropertiesWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Both take the layer itself: the page keeps no reference between calls.
    virtual void applyChanges(render::Layer *layer) = 0;
    virtual void loadProperties(render::Layer *layer) = 0;
    virtual bool propertiesAreChanged() const = 0;
    virtual void blockWidgetsSignals(bool block) = 0;
    virtual bool propertiesAreValid() const { return true; }
    virtual QString propertiesErrorMsg() const { return QString(); }

signals:
    void propertiesChanged();
};

// The zoom range the layer shows in: the width of the viewed area in the map's distance unit.
class LayerScaleEffectWidget : public LayerWidget
{
    Q_OBJECT
public:
    explicit LayerScaleEffectWidget(QWidget *parent = nullptr);
    void setUnits(const cs::LinearUnit &unit);
    void loadProperties(const render::VisibilityConstraints &constraints);
    render::VisibilityConstraints visibilityConstraints() const;
    void blockWidgetsSignals(bool block) override;
    bool propertiesAreChanged() const override;

    QCheckBox *limitBox() const { return m_limited; }
    QDoubleSpinBox *minBox() const { return m_min; }
    QDoubleSpinBox *maxBox() const { return m_max; }

private:
    QCheckBox *m_limited;
    QDoubleSpinBox *m_min;
    QDoubleSpinBox *m_max;
    QLabel *m_unit;
    render::VisibilityConstraints m_loaded;
};

// The layer's opacity, 0 (transparent) to 100 (opaque).
class RasterLayerBrightnessOpacityWidget : public LayerWidget
{
    Q_OBJECT
public:
    explicit RasterLayerBrightnessOpacityWidget(QWidget *parent = nullptr);
    void loadProperties(const render::LayerProperties &properties);
    void applyChanges(render::LayerProperties &properties) const;
    void blockWidgetsSignals(bool block) override;
    bool propertiesAreChanged() const override;

    QSpinBox *opacityBox() const { return m_opacity; }

private:
    QSpinBox *m_opacity;
    int m_loaded = 100;
};

class LayerPropertyWidgetExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    virtual bool isSupportLayerType(render::Layer *layer) const = 0;
    // Runs the layer's properties dialog modally.
    virtual void showLayerProperties(render::Layer *layer, QWidget *parent) const = 0;
};

} // namespace norvia::gui
