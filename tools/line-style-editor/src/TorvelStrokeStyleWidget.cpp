/*
 * Keeps the width and colour used by the preview and feeds them from the controls. Each control's
 * slot stores its value and emits propertiesChanged(), which repaints the preview; the preview
 * then reads everything back through the getters. Changes to the pattern itself arrive through
 * onPatternChanged().
 */
#include "TorvelStrokeStyleWidget.h"

#include "ui_TorvelStrokeStyleWidget.h"

#include <QSignalBlocker>

namespace {

// The preview draws at this resolution; units convert at it too, so that a
// unit switch keeps the drawn width.
constexpr double PreviewDpi = 96.0;

// Cells thinner than this hide the line under the grid.
constexpr double MinimumGridWidth = 4.0;

} // namespace

TorvelStrokeStyleWidget::TorvelStrokeStyleWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TorvelStrokeStyleWidget>())
{
    // The static makes the registration run once, however many widgets are created.
    static const int unitType = qRegisterMetaType<norvia::render::Unit *>("norvia::render::Unit*");
    Q_UNUSED(unitType)
    m_ui->setupUi(this);
    m_ui->preview->setStyleWidget(this);
    m_ui->dsbWidth->setValue(m_width.value());
    {
        // The first item added to an empty combo box becomes current. Unblocked, that would run
        // the unit slot and convert the width to the first unit.
        const QSignalBlocker blocker(m_ui->cbUnit);
        // The metatype is declared for the non-const pointer, so the const is cast away for
        // storage; the slot reads the unit back as const.
        for (const norvia::render::Unit *unit : norvia::render::Unit::units())
            m_ui->cbUnit->addItem(unit->name(), QVariant::fromValue(const_cast<norvia::render::Unit *>(unit)));
        m_ui->cbUnit->setCurrentIndex(m_ui->cbUnit->findText(m_width.unit()->name()));
        connect(m_ui->cbShowGrid, &QCheckBox::stateChanged, this, &TorvelStrokeStyleWidget::propertiesChanged);
        connect(this, &TorvelStrokeStyleWidget::propertiesChanged, m_ui->preview,
                QOverload<>::of(&TorvelStrokeStylePreview::update));
    }
    setEnabled(false);
}

TorvelStrokeStyleWidget::~TorvelStrokeStyleWidget() = default;

void TorvelStrokeStyleWidget::setPattern(const norvia::TorvelStrokePattern *pattern)
{
    m_pattern = pattern;
    setEnabled(pattern != nullptr);
}

bool TorvelStrokeStyleWidget::showGrid() const
{
    // The box can stay checked while a small width disables it, so the check mark alone does not
    // decide. The grid returns once the width is large enough again.
    return m_ui->cbShowGrid->isEnabled() && m_ui->cbShowGrid->isChecked();
}

void TorvelStrokeStyleWidget::onPatternChanged()
{
    m_ui->preview->update();
}

void TorvelStrokeStyleWidget::on_cbUnit_currentIndexChanged(int index)
{
    // The index is -1 when the combo box has no current item.
    if (index < 0)
        return;
    const auto *unit = m_ui->cbUnit->itemData(index).value<norvia::render::Unit *>();
    if (!unit)
        return;
    // The number changes and the drawn width stays: 4 pixels at 96 DPI become 3 points.
    m_width = m_width.convertedTo(*unit, PreviewDpi);
    {
        // The box shows two decimals; the width keeps its exact value.
        const QSignalBlocker blocker(m_ui->dsbWidth);
        m_ui->dsbWidth->setValue(m_width.value());
    }
    m_ui->cbShowGrid->setEnabled(m_ui->dsbWidth->value() >= MinimumGridWidth);
    emit propertiesChanged();
}

void TorvelStrokeStyleWidget::on_dsbWidth_valueChanged(double value)
{
    // The number is taken in the current unit, which stays the same.
    m_width.setValue(value);
    m_ui->cbShowGrid->setEnabled(value >= MinimumGridWidth);
    emit propertiesChanged();
}

void TorvelStrokeStyleWidget::on_pbColor_colorChanged(QColor color)
{
    m_color = color;
    emit propertiesChanged();
}
