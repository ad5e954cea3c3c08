/*
 * Shows one part's drawing attributes in a form and writes each edit straight into the caller's
 * object. setAttributes() stores the pointer and updateControls() fills the form with signals
 * blocked; from then on each control's slot changes its own field and emits dataChanged(). Slots
 * do nothing while no attributes are set. The two radio groups also decide which of the colour and
 * width controls can be used.
 */
#include "BaseAttributesWidget.h"

#include "TorvelStrokeStyleWidget.h"
#include "ui_BaseAttributesWidget.h"

#include <QButtonGroup>
#include <QSignalBlocker>

#include <cmath>

BaseAttributesWidget::BaseAttributesWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::BaseAttributesWidget>())
{
    // Unit pointers are kept in the combo box as QVariant values, so their type is registered
    // before the list is filled.
    static const int unitType = qRegisterMetaType<norvia::render::Unit *>("norvia::render::Unit*");
    Q_UNUSED(unitType)
    m_ui->setupUi(this);
    connect(m_ui->dsbWidthMultiplier, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &BaseAttributesWidget::onWidthMultiplierChanged);
    connect(m_ui->dsbWidth, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &BaseAttributesWidget::onWidthChanged);
    connect(m_ui->cbUnit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BaseAttributesWidget::onUnitChanged);
    connect(m_ui->cbJoinStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BaseAttributesWidget::onJoinStyleChanged);
    connect(m_ui->cbCapStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BaseAttributesWidget::onCapStyleChanged);
    connect(m_ui->pbColor, &ColorButton::colorChanged, this, &BaseAttributesWidget::onColorChanged);
    connect(m_ui->slTransparency, &QSlider::valueChanged, this, &BaseAttributesWidget::onTransparencyChanged);
    {
        // The first item added to an empty combo box becomes current and signals it. The slots are
        // already connected, so each box is blocked until this scope ends.
        const QSignalBlocker caps(m_ui->cbCapStyle);
        // The Qt enum value is stored with each item; the select and change methods use it rather
        // than the position, so items can be reordered freely.
        m_ui->cbCapStyle->addItem(tr("Плоский"), int(Qt::FlatCap));
        m_ui->cbCapStyle->addItem(tr("Прямоугольный"), int(Qt::SquareCap));
        m_ui->cbCapStyle->addItem(tr("Скруглённый"), int(Qt::RoundCap));
        const QSignalBlocker joins(m_ui->cbJoinStyle);
        m_ui->cbJoinStyle->addItem(tr("Скос"), int(Qt::BevelJoin));
        m_ui->cbJoinStyle->addItem(tr("Угловой стык"), int(Qt::MiterJoin));
        m_ui->cbJoinStyle->addItem(tr("Скруглённый"), int(Qt::RoundJoin));
        const QSignalBlocker units(m_ui->cbUnit);
        // The cast matches the registered non-const pointer type, which onUnitChanged() asks for
        // when it reads the item back.
        for (const norvia::render::Unit *unit : norvia::render::Unit::units())
            m_ui->cbUnit->addItem(unit->name(), QVariant::fromValue(const_cast<norvia::render::Unit *>(unit)));
    }
    // Radio buttons under one parent normally exclude each other; separate groups keep the colour
    // choice independent of the width choice.
    m_colorGroup = new QButtonGroup(this);
    m_colorGroup->addButton(m_ui->rbUseFixedColor);
    m_colorGroup->addButton(m_ui->rbUseStyleColor);
    m_widthGroup = new QButtonGroup(this);
    m_widthGroup->addButton(m_ui->rbUseFixedWidth);
    m_widthGroup->addButton(m_ui->rbUseStyleWidth);
    connect(m_colorGroup, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
            &BaseAttributesWidget::onColorRadioButtonToggled);
    connect(m_widthGroup, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
            &BaseAttributesWidget::onWidthRadioButtonToggled);
    // Stays disabled until setAttributes() supplies an object.
    setEnabled(false);
}

BaseAttributesWidget::~BaseAttributesWidget() = default;

// Edits go into this object for as long as it is set, so the owner must set another or null before
// freeing it.
void BaseAttributesWidget::setAttributes(norvia::BaseStrokePatternAttributes *attributes)
{
    m_attributes = attributes;
    updateControls();
}

void BaseAttributesWidget::selectCapStyle(Qt::PenCapStyle style)
{
    m_ui->cbCapStyle->setCurrentIndex(m_ui->cbCapStyle->findData(int(style)));
}

// A style that is not in the list, such as Qt::SvgMiterJoin, gives index -1 and leaves the box
// without a selection.
void BaseAttributesWidget::selectJoinStyle(Qt::PenJoinStyle style)
{
    m_ui->cbJoinStyle->setCurrentIndex(m_ui->cbJoinStyle->findData(int(style)));
}

// The colour button matters only for a fixed colour; with the style's colour it is greyed out.
void BaseAttributesWidget::enableColorControls()
{
    m_ui->pbColor->setEnabled(m_attributes && !m_attributes->useStyleColor);
}

// The multiplier belongs to the style's width, the value and unit to a fixed width, so one side is
// enabled at a time.
void BaseAttributesWidget::enableWidthControls()
{
    const bool styleWidth = m_attributes && m_attributes->useStyleWidth;
    m_ui->dsbWidthMultiplier->setEnabled(styleWidth);
    m_ui->dsbWidth->setEnabled(!styleWidth);
    m_ui->cbUnit->setEnabled(!styleWidth);
}

void BaseAttributesWidget::updateControls()
{
    if (m_attributes) {
        // Showing a part must not write its values back (clamped or rounded
        // by the controls): every control is filled with its signals blocked.
        const QList<QObject *> controls{m_ui->cbCapStyle,   m_ui->cbJoinStyle,        m_colorGroup,
                                        m_widthGroup,       m_ui->rbUseStyleColor,    m_ui->rbUseFixedColor,
                                        m_ui->rbUseStyleWidth, m_ui->rbUseFixedWidth, m_ui->pbColor,
                                        m_ui->dsbWidthMultiplier, m_ui->dsbWidth,     m_ui->cbUnit,
                                        m_ui->slTransparency, m_ui->spinBox};
        // The blockers live to the end of this block and then restore the signals. They cannot be
        // copied, hence the pointers.
        std::vector<std::unique_ptr<QSignalBlocker>> blockers;
        for (QObject *control : controls)
            blockers.push_back(std::make_unique<QSignalBlocker>(control));
        selectCapStyle(Qt::PenCapStyle(m_attributes->capStyle));
        selectJoinStyle(Qt::PenJoinStyle(m_attributes->joinStyle));
        (m_attributes->useStyleColor ? m_ui->rbUseStyleColor : m_ui->rbUseFixedColor)->setChecked(true);
        (m_attributes->useStyleWidth ? m_ui->rbUseStyleWidth : m_ui->rbUseFixedWidth)->setChecked(true);
        m_ui->pbColor->setColorQuietly(m_attributes->defaultColor);
        // setColorQuietly() does not repaint, so it is asked for here.
        m_ui->pbColor->update();
        m_ui->dsbWidthMultiplier->setValue(m_attributes->baseWidth);
        m_ui->dsbWidth->setValue(m_attributes->defaultWidth.value());
        // The unit is found by its name, the same text the constructor gave the item.
        m_ui->cbUnit->setCurrentIndex(m_ui->cbUnit->findText(m_attributes->defaultWidth.unit()->name()));
        // The form shows transparency in percent, the attributes hold opacity: 0.25 is shown as
        // 75.
        const int transparency = int((1 - m_attributes->opacity) * 100);
        m_ui->slTransparency->setValue(transparency);
        // The slider's signals are blocked, so the spin box is set by itself.
        m_ui->spinBox->setValue(transparency);
        // The radio button slots, which normally do this, did not run while the signals were
        // blocked.
        enableColorControls();
        enableWidthControls();
    }
    setEnabled(m_attributes != nullptr);
}

// Switching sends two signals, one for the button released and one for the button pressed. Going
// from fixed to style colour, the fixed button reports false and the style button true, and both
// set useStyleColor to true. Their order therefore does not matter, but dataChanged() is emitted
// twice.
void BaseAttributesWidget::onColorRadioButtonToggled(QAbstractButton *button, bool checked)
{
    if (!m_attributes)
        return;
    if (button == m_ui->rbUseStyleColor)
        m_attributes->useStyleColor = checked;
    else if (button == m_ui->rbUseFixedColor)
        m_attributes->useStyleColor = !checked;
    enableColorControls();
    emit dataChanged();
}

// Like the colour choice, both signals of one switch lead to the same useStyleWidth value.
void BaseAttributesWidget::onWidthRadioButtonToggled(QAbstractButton *button, bool checked)
{
    if (!m_attributes)
        return;
    if (button == m_ui->rbUseStyleWidth)
        m_attributes->useStyleWidth = checked;
    else if (button == m_ui->rbUseFixedWidth)
        m_attributes->useStyleWidth = !checked;
    enableWidthControls();
    emit dataChanged();
}

void BaseAttributesWidget::onWidthMultiplierChanged(double val)
{
    if (!m_attributes)
        return;
    m_attributes->baseWidth = val;
    emit dataChanged();
}

void BaseAttributesWidget::onWidthChanged(double val)
{
    if (!m_attributes)
        return;
    // Only the number is given here; a change of unit goes through onUnitChanged().
    m_attributes->defaultWidth.setValue(val);
    emit dataChanged();
}

void BaseAttributesWidget::onUnitChanged(int index)
{
    // There is no null unit: an index of -1 changes nothing.
    const auto *unit = index < 0 ? nullptr : m_ui->cbUnit->itemData(index).value<norvia::render::Unit *>();
    if (!m_attributes || !unit)
        return;
    // The width is converted, not just relabelled, so choosing another unit keeps the line's
    // thickness.
    m_attributes->defaultWidth = m_attributes->defaultWidth.convertedTo(*unit);
    {
        // The spin box may round the converted number; unblocked, it would send that back through
        // onWidthChanged() and overwrite the exact value.
        const QSignalBlocker blocker(m_ui->dsbWidth);
        m_ui->dsbWidth->setValue(m_attributes->defaultWidth.value());
    }
    emit dataChanged();
}

void BaseAttributesWidget::onJoinStyleChanged(int index)
{
    // An index of -1 means no selection and leaves the stored style alone.
    if (!m_attributes || index < 0)
        return;
    m_attributes->joinStyle = Qt::PenJoinStyle(m_ui->cbJoinStyle->itemData(index).toInt());
    emit dataChanged();
}

void BaseAttributesWidget::onCapStyleChanged(int index)
{
    if (!m_attributes || index < 0)
        return;
    m_attributes->capStyle = Qt::PenCapStyle(m_ui->cbCapStyle->itemData(index).toInt());
    emit dataChanged();
}

void BaseAttributesWidget::onColorChanged(QColor color)
{
    if (!m_attributes)
        return;
    m_attributes->defaultColor = color;
    emit dataChanged();
}

void BaseAttributesWidget::onTransparencyChanged(int value)
{
    if (!m_attributes)
        return;
    // The inverse of the conversion in updateControls(): 75 gives 0.25. Dividing by 100.0 matters,
    // since a whole-number division would turn 75 into 0.
    m_attributes->opacity = 1 - value / 100.0;
    emit dataChanged();
}
