/*
 * Builds two editor panels for a map layer, one for the zoom range in which it is shown and one
 * for its opacity. Each keeps a snapshot of what was last loaded, fills its controls without
 * signalling, and emits propertiesChanged when the user edits them. The caller then takes the
 * edits through visibilityConstraints or applyChanges. Neither call refreshes the snapshot, so
 * propertiesAreChanged goes on answering against the last load.
 */
#include <norvia/gui/LayerPropertyWidgets.h>

#include <norvia/render/LayerProperties.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace norvia::gui {

LayerScaleEffectWidget::LayerScaleEffectWidget(QWidget *parent)
    : LayerWidget(parent), m_limited(new QCheckBox(tr("Показывать в диапазоне"), this)),
      m_min(new QDoubleSpinBox(this)), m_max(new QDoubleSpinBox(this)), m_unit(new QLabel(this))
{
    auto *group = new QGroupBox(tr("Видимость"), this);
    auto *form = new QFormLayout(group);
    form->addRow(m_limited);
    form->addRow(tr("От:"), m_min);
    form->addRow(tr("До:"), m_max);
    form->addRow(m_unit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    for (QDoubleSpinBox *box : {m_min, m_max}) {
        // A double spin box stops at 99.99 by default and would clamp larger limits on load, so
        // the upper bound is lifted; negative limits are still clamped to 0.
        box->setRange(0, std::numeric_limits<double>::max());
        box->setDecimals(3);
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &LayerWidget::propertiesChanged);
    }
    connect(m_limited, &QCheckBox::toggled, this, &LayerWidget::propertiesChanged);
}

void LayerScaleEffectWidget::setUnits(const cs::LinearUnit &unit)
{
    m_unit->setText(unit.localizedName());
}

void LayerScaleEffectWidget::loadProperties(const render::VisibilityConstraints &constraints)
{
    m_loaded = constraints;
    // Filling the boxes must not look like a user edit, so their signals are held until this scope
    // ends. Each blocker restores the state it found, which keeps the controls silent if
    // blockWidgetsSignals(true) was called earlier.
    const QSignalBlocker a(m_limited), b(m_min), c(m_max);
    m_limited->setChecked(constraints.enabled());
    m_min->setValue(constraints.zoomMin());
    m_max->setValue(constraints.zoomMax());
}

render::VisibilityConstraints LayerScaleEffectWidget::visibilityConstraints() const
{
    render::VisibilityConstraints constraints;
    constraints.setEnabled(m_limited->isChecked());
    constraints.setZoomMin(m_min->value());
    constraints.setZoomMax(m_max->value());
    return constraints;
}

void LayerScaleEffectWidget::blockWidgetsSignals(bool block)
{
    // Blocking is a plain flag, not a counter: one call with false undoes any number of calls with
    // true.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_limited, m_min, m_max})
        widget->blockSignals(block);
}

bool LayerScaleEffectWidget::propertiesAreChanged() const
{
    const render::VisibilityConstraints now = visibilityConstraints();
    return now.enabled() != m_loaded.enabled() || now.zoomMin() != m_loaded.zoomMin()
           || now.zoomMax() != m_loaded.zoomMax();
}

RasterLayerBrightnessOpacityWidget::RasterLayerBrightnessOpacityWidget(QWidget *parent)
    : LayerWidget(parent), m_opacity(new QSpinBox(this))
{
    auto *group = new QGroupBox(tr("Эффекты"), this);
    auto *form = new QFormLayout(group);
    m_opacity->setRange(0, 100);
    m_opacity->setSuffix(QStringLiteral(" %"));
    // Set before the connection below, so the starting value of 100 raises no propertiesChanged.
    m_opacity->setValue(100);
    form->addRow(tr("Непрозрачность:"), m_opacity);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    connect(m_opacity, QOverload<int>::of(&QSpinBox::valueChanged), this, &LayerWidget::propertiesChanged);
}

void RasterLayerBrightnessOpacityWidget::loadProperties(const render::LayerProperties &properties)
{
    m_loaded = properties.opacity();
    const QSignalBlocker blocker(m_opacity);
    m_opacity->setValue(m_loaded);
}

void RasterLayerBrightnessOpacityWidget::applyChanges(render::LayerProperties &properties) const
{
    // Writes the opacity and leaves the other properties as the caller passed them.
    properties.setOpacity(m_opacity->value());
}

void RasterLayerBrightnessOpacityWidget::blockWidgetsSignals(bool block)
{
    m_opacity->blockSignals(block);
}

bool RasterLayerBrightnessOpacityWidget::propertiesAreChanged() const
{
    return m_opacity->value() != m_loaded;
}

} // namespace norvia::gui
