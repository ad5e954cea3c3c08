/*
 * Edits a line style: pattern, colour, width with its unit, and the crossroad flag. Patterns come
 * from a TorvelPatternManager into m_model, which feeds both the picker dialog and the sample on
 * the style button. Handlers write into m_style and emit styleChanged, while updateWidgetData
 * loads the controls from the style. Signals are not blocked during that loading, so handlers may
 * run in the middle of it and the order of its steps matters.
 */
#include <norvia/tabgui/LineStyleWidget.h>

#include "ui_LineStyleWidget.h"

#include <norvia/ServiceLocator.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/stylemodels/PatternStyleModels.h>
#include <norvia/style/TorvelPatternManager.h>

#include <QCoreApplication>

#include <cmath>

namespace norvia {

namespace {

const QSize SampleSize(70, 40);

void registerUnitType()
{
    // The static makes the registration run once, however many widgets are created.
    static const int id = qRegisterMetaType<render::Unit *>("norvia::render::Unit*");
    Q_UNUSED(id);
}

const render::Unit *unitAt(const QComboBox &combo, int index)
{
    // Index -1 and items without a unit both give null.
    const QVariant data = combo.itemData(index);
    return data.canConvert<render::Unit *>() ? data.value<render::Unit *>() : nullptr;
}

} // namespace

LineStyleWidget::LineStyleWidget(QWidget *parent)
    : LineStyleWidget(&TorvelPatternManager::instance(), parent)
{
}

LineStyleWidget::LineStyleWidget(TorvelPatternManager *manager, QWidget *parent)
    : StyleWidgetTemplate(parent)
    , m_ui(std::make_unique<Ui::LineStyleWidget>())
    , m_manager(manager)
    , m_picker(this)
{
    registerUnitType();
    m_ui->setupUi(this);
    m_model = new TorvelLineStyleModel(this);
    m_model->setPixmapSize(SampleSize);
    fillModelWithPatterns();

    // The metatype is registered for the non-const pointer, hence the cast; unitAt hands the unit
    // out as const again. The picker is not connected yet, so selecting its first item does not
    // call onUnitChanged.
    for (const render::Unit *unit : {&render::Unit::pixel(), &render::Unit::point()})
        m_ui->unitValuePicker->addItem(unit->name(), QVariant::fromValue(const_cast<render::Unit *>(unit)));

    setStyle(std::make_shared<TorvelLineStyle>(), false);
    if (m_style)
        setSpinBoxParameters(m_style->width().unit(), m_style->pattern());
    m_ui->sample->setStyle(m_style);
    m_ui->crossroads->hide();

    connect(m_ui->styleButton, &QPushButton::clicked, this, &LineStyleWidget::onStyleClick);
    connect(m_ui->colorButton, &gui::ColorButton::colorChanged, this, &LineStyleWidget::onColorChanged);
    connect(m_ui->sizeSpinBox, &gui::DoubleSpinBox::textChanged, this, &LineStyleWidget::onSizeChanged);
    connect(m_ui->crossroads, &QCheckBox::clicked, this, &LineStyleWidget::onCrossroads);
    connect(m_ui->unitValuePicker, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LineStyleWidget::onUnitChanged);

    const QReadLocker locker(&serviceLocator.lock());
    if (auto *help = serviceLocator.get<gui::HelpManager>())
        help->enableFor(this, QStringLiteral("LineStyleWidget"));
}

LineStyleWidget::~LineStyleWidget() = default;

QString LineStyleWidget::widgetName() const
{
    return QCoreApplication::translate("LineStyleWidget", "Настройка стиля линии");
}

QIcon LineStyleWidget::widgetIcon() const
{
    return QIcon::fromTheme(QStringLiteral("style_line_edit"));
}

void LineStyleWidget::setProperties(const QVariantMap &properties)
{
    m_ui->colorButton->setEnabled(!properties.value(colorReadOnlyKey).toBool());
}

void LineStyleWidget::setPatternManager(TorvelPatternManager *manager)
{
    // A null manager is allowed and leaves the model empty.
    m_manager = manager;
    m_model->clear();
    fillModelWithPatterns();
}

void LineStyleWidget::setPreviewVisible(bool visible)
{
    m_ui->preview->setVisible(visible);
}

void LineStyleWidget::setCrossroadsVisible(bool visible)
{
    m_ui->crossroads->setVisible(visible);
}

void LineStyleWidget::fillModelWithPatterns()
{
    if (m_manager)
        m_model->appendRows(TorvelLineStyleModelExtension::patternStyles(*m_manager));
}

QModelIndex LineStyleWidget::indexByCurrentStyleId() const
{
    return m_style ? m_model->indexFromItem(m_style) : QModelIndex();
}

void LineStyleWidget::setSpinBoxParameters(const render::Unit *unit, const PatternCode &pattern)
{
    gui::DoubleSpinBox &box = *m_ui->sizeSpinBox;
    int decimals = 1;
    double minimum = 0.1;
    double maximum = 200;
    if (unit == &render::Unit::pixel()) {
        decimals = 0;
        minimum = pattern.number() == TorvelLineStyle::InvisiblePattern ? 0 : 1;
        maximum = 7;
    }
    // Decimals come before the range because QDoubleSpinBox rounds its limits to them: at 0
    // decimals a minimum of 0.1 would become 0.
    box.setDecimals(decimals);
    box.setRange(minimum, maximum);
    box.setSingleStep(std::pow(10.0, -decimals));
}

void LineStyleWidget::showSampleOnButton(const QModelIndex &index)
{
    const QPixmap pixmap = m_model->pixmapAt(index);
    m_ui->styleButton->setIcon(QIcon(pixmap));
    m_ui->styleButton->setIconSize(pixmap.size());
}

void LineStyleWidget::updateWidgetData(bool readOnly)
{
    m_ui->colorButton->setColor(m_style->color());
    // A copy taken before the range changes: the new range may clamp the old number in the box,
    // and onSizeChanged would then write that number into the style.
    const render::UnitValue width = m_style->width();
    setSpinBoxParameters(width.unit(), m_style->pattern());
    // With a width of 12 pixels the box clamps to 7, and the style is then given 7 as well, so
    // that the two agree.
    m_ui->sizeSpinBox->setValue(width.value());
    // The text may already have shown the clamped number, so no textChanged stored it.
    if (m_ui->sizeSpinBox->value() != width.value())
        m_style->setWidth(render::UnitValue(width.unit(), m_ui->sizeSpinBox->value()));
    showSampleOnButton(indexByCurrentStyleId());
    m_ui->crossroads->setChecked(m_style->crossroad());
    // A unit missing from the picker gives -1, for which onUnitChanged does nothing.
    m_ui->unitValuePicker->setCurrentIndex(m_ui->unitValuePicker->findText(width.unit()->name(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_ui->sample->setStyle(m_style);
    setEnabled(!readOnly);
}

void LineStyleWidget::onStyleClick()
{
    m_picker.setModel(m_model);
    m_picker.setCurrentIndex(indexByCurrentStyleId());
    // Connected for this opening alone, as the same dialog object is reused. styleSelected
    // disconnects itself too, so one opening yields at most one choice.
    const auto connection = connect(&m_picker, &gui::StylePickerDialog::styleSelected, this, &LineStyleWidget::styleSelected);
    m_picker.move(m_ui->styleButton->mapToGlobal(QPoint(m_ui->styleButton->width() - 1, m_ui->styleButton->height() - 1)));
    m_picker.exec();
    // A cancelled picker sends nothing, and the next opening connects again.
    disconnect(connection);
}

void LineStyleWidget::styleSelected(const QModelIndex &index)
{
    showSampleOnButton(index);
    disconnect(&m_picker, &gui::StylePickerDialog::styleSelected, this, &LineStyleWidget::styleSelected);
    if (!m_style)
        return;
    // Only the pattern is taken from the chosen sample, so the colour and unit survive. Leaving
    // the invisible pattern at 0 pixels raises the minimum to 1, and the clamped 1 reaches the
    // style through onSizeChanged.
    if (const auto *chosen = dynamic_cast<const TorvelLineStyle *>(m_model->styleAtIndex(index).get())) {
        setSpinBoxParameters(m_style->width().unit(), chosen->pattern());
        m_style->setPattern(chosen->pattern());
        m_style->setCrossroad(m_ui->crossroads->isChecked());
    }
    m_ui->sample->setStyle(m_style);
    emit styleChanged();
}

void LineStyleWidget::onColorChanged(const QColor &color)
{
    if (!m_style)
        return;
    m_style->setColor(color);
    emit styleChanged();
}

void LineStyleWidget::onSizeChanged(const QString &)
{
    if (!m_style)
        return;
    m_style->setWidth(render::UnitValue(m_style->width().unit(), m_ui->sizeSpinBox->value()));
    emit styleChanged();
}

void LineStyleWidget::onCrossroads(bool checked)
{
    if (!m_style)
        return;
    m_style->setCrossroad(checked);
    emit styleChanged();
}

void LineStyleWidget::onUnitChanged(int index)
{
    const render::Unit *unit = unitAt(*m_ui->unitValuePicker, index);
    // No unit item (a width in another unit) converts nothing.
    if (!m_style || !unit)
        return;
    gui::DoubleSpinBox &box = *m_ui->sizeSpinBox;
    setSpinBoxParameters(unit, m_style->pattern());
    // Has to be read while the style still carries the old unit, which the setWidth below
    // replaces.
    const double factor = m_style->width().unit()->conversion(*unit);
    box.setValue(std::max(box.minimum(), std::min(box.maximum(), box.value() * factor)));
    // The setValue above reaches onSizeChanged, which stores the converted number under the old
    // unit; this step keeps that number and swaps in the new unit. Without the textChanged
    // connection the old number would end up under the new unit.
    m_style->setWidth(render::UnitValue(unit, m_style->width().value()));
    emit styleChanged();
}

} // namespace norvia
