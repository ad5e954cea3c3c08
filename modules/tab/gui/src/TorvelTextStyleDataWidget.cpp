/*
 * Edits text style data in a form with a live sample. Two copies are kept: m_data is the result in
 * scene units, and m_preview is what the sample draws, with its font size as seen on the device.
 * New data, a new viewport or a new resolution all lead to loadTextStyleData(), which refills the
 * form with the controls' signals blocked and then emits styleChanged() once. User edits arrive in
 * the slots, which mostly go through editBoth() to keep the copies alike; the font size and the
 * callout settings are handled apart.
 */
#include <norvia/tabgui/TorvelTextStyleDataWidget.h>

#include "ui_TorvelTextStyleDataWidget.h"

#include <norvia/Logger.h>
#include <norvia/gui/StyleWidget.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/Viewport.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvia::gui {

namespace {

// Outer limits for setProperties(): a smaller minimum or a larger maximum in the properties is cut
// to these values.
constexpr int MinShownFontSize = 6;
constexpr int MaxShownFontSize = 240;

// A size as the spin box shows it: truncated and kept in its range.
int spinValue(const Int32SpinBox &box, double size)
{
    // NaN and infinity have no usable integer value, so they show as the smallest size.
    if (!std::isfinite(size))
        return box.minimum();
    // The clamp works on doubles, because converting a double that does not fit into an int is
    // undefined. With a range of 6 to 240, 12.9 gives 12, 3.5 gives 6 and 500 gives 240.
    return int(std::clamp(std::trunc(size), double(box.minimum()), double(box.maximum())));
}

// The size through a view transform. A map view turns the y axis round,
// so the signed height is taken by its magnitude.
double viewFontSize(const QTransform &transform, double size)
{
    return std::abs(TorvelTextStyleData::transformFontSize(transform, size));
}

} // namespace

TorvelTextStyleDataWidget::TorvelTextStyleDataWidget(QWidget *parent, Setup flags)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TorvelTextStyleDataWidget>())
{
    m_ui->setupUi(this);
    // Filled before the signals are connected: adding the first family changes the current index,
    // which would otherwise reach onFont() as an edit.
    m_ui->fontPicker->addItems(QFontDatabase().families());
    setup(flags);

    Ui::TorvelTextStyleDataWidget &ui = *m_ui;
    connect(ui.fontPicker, qOverload<int>(&QComboBox::currentIndexChanged), this, &TorvelTextStyleDataWidget::onFont);
    connect(ui.sizePicker, &Int32SpinBox::editingFinished, this, &TorvelTextStyleDataWidget::onFontSize);
    connect(ui.colorButton, &ColorButton::colorChanged, this, &TorvelTextStyleDataWidget::onForeColor);
    // The check boxes and radio buttons use clicked(), which setChecked() does not emit. The font
    // box and the colour buttons also signal changes made by code, so loading has to block them.
    connect(ui.boldCheck, &QCheckBox::clicked, this, &TorvelTextStyleDataWidget::onBold);
    connect(ui.underlineCheck, &QCheckBox::clicked, this, &TorvelTextStyleDataWidget::onUnderline);
    connect(ui.italicCheck, &QCheckBox::clicked, this, &TorvelTextStyleDataWidget::onItalic);
    connect(ui.shadowCheck, &QCheckBox::clicked, this, &TorvelTextStyleDataWidget::onShadow);
    connect(ui.spacingCheck, &QCheckBox::clicked, this, &TorvelTextStyleDataWidget::onLetterSpacing);
    connect(ui.capitalsCheck, &QCheckBox::clicked, this, &TorvelTextStyleDataWidget::onCapitals);
    connect(ui.singleLinespace, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onSingleLinespace);
    connect(ui.oneAndHalfLinespace, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onSesquialteralLinespace);
    connect(ui.doubleLinespace, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onDoubleLinespace);
    connect(ui.bgNone, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onNoneBackground);
    connect(ui.bgOutline, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onOutlineBackground);
    connect(ui.bgFrame, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onFrameBackground);
    connect(ui.bgColorButton, &ColorButton::colorChanged, this, &TorvelTextStyleDataWidget::onBackgroundColor);
    connect(ui.rbAlignCenter, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onAlignCenter);
    connect(ui.rbAlignLeft, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onAlignLeft);
    connect(ui.rbAlignRight, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onAlignRight);
    connect(ui.lsNone, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onLinePointerNone);
    connect(ui.lsLine, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onLinePointerLine);
    connect(ui.lsArrow, &QRadioButton::clicked, this, &TorvelTextStyleDataWidget::onLinePointerArrow);
    connect(ui.lineStyleWidget, &StyleWidget::styleChanged, this, &TorvelTextStyleDataWidget::onLineStyleChanged);
}

TorvelTextStyleDataWidget::~TorvelTextStyleDataWidget()
{
    // The sample borrows the preview data, which goes before the sample does.
    m_ui->preview->setStyleData(nullptr);
}

void TorvelTextStyleDataWidget::setup(Setup flags)
{
    // Only visibility depends on this flag. The callout values are still loaded into the hidden
    // controls and stay part of the returned data.
    const bool callout = flags.testFlag(ShowCallout);
    m_ui->gbCallout->setVisible(callout);
    m_ui->gbCalloutStyle->setVisible(callout);
    m_ui->lineStyleWidget->setPreviewVisible(callout);
    m_ui->lineStyleWidget->setCrossroadsVisible(callout);
    setFontSizeChangeable(!flags.testFlag(HideFontSize));
}

void TorvelTextStyleDataWidget::setFontSizeChangeable(bool changeable)
{
    m_ui->sizeLabel->setVisible(changeable);
    m_ui->sizePicker->setVisible(changeable);
}

void TorvelTextStyleDataWidget::setTextStyleData(const TorvelTextStyleData &styleData)
{
    m_data = styleData;
    loadTextStyleData();
}

void TorvelTextStyleDataWidget::setViewport(const render::Viewport *viewport)
{
    // The viewport is borrowed, so it must stay alive until another one or null is set. With null,
    // sizes are shown as stored. The transform is read during the load, so a later zoom changes
    // the shown size only at the next load.
    m_viewport = viewport;
    loadTextStyleData();
}

void TorvelTextStyleDataWidget::setDpi(int dpi)
{
    m_dpi = dpi;
    loadTextStyleData();
}

QList<QWidget *> TorvelTextStyleDataWidget::inputControls() const
{
    // Lists the controls that are silenced during a load. A new control that signals changes made
    // by code has to be added here, or loading would run its slot as if the user had edited
    // something.
    const Ui::TorvelTextStyleDataWidget &ui = *m_ui;
    return {ui.fontPicker,      ui.sizePicker,          ui.boldCheck,       ui.underlineCheck, ui.italicCheck,
            ui.shadowCheck,     ui.spacingCheck,        ui.capitalsCheck,   ui.colorButton,    ui.bgNone,
            ui.bgOutline,       ui.bgFrame,             ui.bgColorButton,   ui.singleLinespace, ui.oneAndHalfLinespace,
            ui.doubleLinespace, ui.lineStyleWidget,     ui.lsNone,          ui.lsLine,         ui.lsArrow,
            ui.rbAlignCenter,   ui.rbAlignLeft,         ui.rbAlignRight};
}

void TorvelTextStyleDataWidget::setSignalsBlocked(bool blocked)
{
    // Unlike the blockers in loadTextStyleData(), this does not remember earlier states: passing
    // false unblocks the controls even if they were blocked before.
    for (QWidget *control : inputControls())
        control->blockSignals(blocked);
}

void TorvelTextStyleDataWidget::loadTextStyleData()
{
    Ui::TorvelTextStyleDataWidget &ui = *m_ui;
    {
        // Each blocker restores the former state of its control at the end of this scope. Growing
        // the vector is harmless, since a moved blocker hands that duty on to the new one.
        std::vector<QSignalBlocker> blockers;
        for (QWidget *control : inputControls())
            blockers.emplace_back(control);

        // The sample starts as a full copy, so earlier differences between the two are dropped;
        // below, only its font size may come to differ.
        m_preview = m_data;
        const render::TextRenderer &renderer = m_data.textRendererRef();
        const QFont &font = renderer.fontRef();

        const int familyIndex = ui.fontPicker->findText(font.family(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (familyIndex < 0)
            LOG_WARNING() << QCoreApplication::translate("TorvelTextStyleDataWidget", "Не установлен шрифт %0")
                                 .replace(QLatin1String("%0"), font.family());
        // An index of -1 leaves the box without a choice. The data keeps the name of the missing
        // font until the user picks another.
        ui.fontPicker->setCurrentIndex(familyIndex);

        if (m_viewport) {
            // If the transform turns a stored size of 10.6 into -21.2, shown is 21.2: the spin box
            // displays 21, the sample is drawn at 21.2 and m_data keeps 10.6.
            const double shown = viewFontSize(m_viewport->sceneToDevice(), m_data.fontSize());
            ui.sizePicker->setValue(spinValue(*ui.sizePicker, shown));
            m_preview.setFontSize(shown);
        } else {
            ui.sizePicker->setValue(spinValue(*ui.sizePicker, m_data.fontSize()));
        }
        // The sample gets a pointer, not a copy, so later edits of m_preview reach it without
        // another call.
        ui.preview->setStyleData(&m_preview);

        // Weights of 50 and 57 show as not bold, 63 and above as bold. The values onBold() writes,
        // 50 and 75, lie on either side of this limit and so load back as they were set.
        ui.boldCheck->setChecked(font.weight() > 57);
        // Oblique text counts as italic too; clicking the box later stores plain italic or normal.
        ui.italicCheck->setChecked(font.style() != QFont::StyleNormal);
        ui.underlineCheck->setChecked(font.underline());
        ui.capitalsCheck->setChecked(renderer.capital());
        ui.spacingCheck->setChecked(renderer.letterSpacing());
        ui.colorButton->setColor(renderer.color());
        ui.bgColorButton->setColor(renderer.backgroundColor());

        switch (renderer.textBackground()) {
        case render::TextRenderer::Halo:
            ui.bgOutline->setChecked(true);
            ui.bgColorButton->setEnabled(true);
            break;
        case render::TextRenderer::Box:
            ui.bgFrame->setChecked(true);
            ui.bgColorButton->setEnabled(true);
            break;
        default:
            ui.bgNone->setChecked(true);
            ui.bgColorButton->setEnabled(false);
            // setBackground() takes its colour from this button, so a fully transparent one would
            // make a newly chosen halo or box invisible. Only the button turns black; the data is
            // left alone, as its signal is blocked.
            if (ui.bgColorButton->color().alpha() == 0)
                ui.bgColorButton->setColor(Qt::black);
            break;
        }

        switch (renderer.lineSpace()) {
        case render::TextRenderer::OneAndHalf:
            ui.oneAndHalfLinespace->setChecked(true);
            break;
        case render::TextRenderer::Double:
            ui.doubleLinespace->setChecked(true);
            break;
        default:
            ui.singleLinespace->setChecked(true);
            break;
        }

        const Qt::Alignment alignment = renderer.alignment();
        // The whole flag value is compared, not single bits. updateAlignment() stores exactly
        // these flags, and any other combination shows as left.
        if (int(alignment) == Qt::AlignRight)
            ui.rbAlignRight->setChecked(true);
        else if (int(alignment) == Qt::AlignCenter)
            ui.rbAlignCenter->setChecked(true);
        else
            ui.rbAlignLeft->setChecked(true);

        ui.shadowCheck->setChecked(m_data.shadow());

        // The line page enables itself when it gets a style, so the style goes first.
        if (const auto line = m_data.lineStyle())
            ui.lineStyleWidget->setStyle(line);
        // Runs after the style was set, so that the pointer type has the last word on whether the
        // line page is enabled.
        switch (m_data.linePointer()) {
        case render::Callout::SimpleLine:
            ui.lsLine->setChecked(true);
            ui.lineStyleWidget->setEnabled(true);
            break;
        case render::Callout::ArrowLine:
            ui.lsArrow->setChecked(true);
            ui.lineStyleWidget->setEnabled(true);
            break;
        default:
            ui.lsNone->setChecked(true);
            ui.lineStyleWidget->setEnabled(false);
            break;
        }
    }
    // Sent after every load, also when only the viewport changed, so a listener that stores edits
    // must tell loads apart itself, as TextStyleWidget does.
    emit styleChanged();
}

void TorvelTextStyleDataWidget::setProperties(const QMap<QString, QVariant> &properties)
{
    m_ui->colorButton->setEnabled(!properties.value(StyleWidget::colorReadOnlyKey).toBool());

    const QVariant show = properties.value(QStringLiteral("showFontSize"));
    // The value must be a real bool. If it is missing or of another type, the visibility of the
    // size and its range stay as they are, and the limits are not read.
    if (show.userType() != QMetaType::Bool)
        return;
    setFontSizeChangeable(show.toBool());
    const auto limit = [&properties](const char *key, int missing) {
        const QVariant value = properties.value(QLatin1String(key));
        return value.isValid() ? value.toInt() : missing;
    };
    // A requested range of 2 to 500 becomes 6 to 240. Limits given the wrong way round are
    // swapped, so a minimum of 50 with a maximum of 20 becomes 20 to 50.
    int lo = std::max(limit("minFontSize", MinShownFontSize), MinShownFontSize);
    int hi = std::min(limit("maxFontSize", MaxShownFontSize), MaxShownFontSize);
    if (hi < lo)
        std::swap(lo, hi);
    m_ui->sizePicker->setRange(lo, hi);
}

template <class Edit>
void TorvelTextStyleDataWidget::editBoth(Edit edit)
{
    // The edit runs once on each copy, so it should set a value rather than toggle or add up
    // something outside. The signal follows when both are done, so listeners find the copies in
    // step.
    edit(m_data);
    edit(m_preview);
    emit styleChanged();
}

void TorvelTextStyleDataWidget::updateAlignment(Qt::AlignmentFlag alignment)
{
    editBoth([alignment](TorvelTextStyleData &d) { d.textRendererRef().setAlignment(alignment); });
}

void TorvelTextStyleDataWidget::onFont(int familyIndex)
{
    // The index is -1 when the box has no choice, and there is no family to store.
    if (familyIndex < 0)
        return;
    const QString family = m_ui->fontPicker->itemText(familyIndex);
    editBoth([&family](TorvelTextStyleData &d) { d.textRendererRef().fontRef().setFamily(family); });
}

void TorvelTextStyleDataWidget::onFontSize()
{
    const double shown = m_ui->sizePicker->value();
    // The copies need different values here, which rules out editBoth(). The sample takes the size
    // as typed, and m_data gets it mapped back to the scene: with a view that doubles sizes, 21 is
    // stored as 10.5. Without a viewport both take 21.
    m_preview.setFontSize(shown);
    m_data.setFontSize(m_viewport ? viewFontSize(m_viewport->deviceToScene(), shown) : shown);
    emit styleChanged();
}

void TorvelTextStyleDataWidget::onForeColor(const QColor &color)
{
    editBoth([&color](TorvelTextStyleData &d) { d.textRendererRef().setColor(color); });
}

void TorvelTextStyleDataWidget::onBold(bool checked)
{
    editBoth([checked](TorvelTextStyleData &d) { d.textRendererRef().fontRef().setWeight(checked ? 75 : 50); });
}

void TorvelTextStyleDataWidget::onUnderline(bool checked)
{
    editBoth([checked](TorvelTextStyleData &d) { d.textRendererRef().fontRef().setUnderline(checked); });
}

void TorvelTextStyleDataWidget::onItalic(bool checked)
{
    editBoth([checked](TorvelTextStyleData &d) {
        d.textRendererRef().fontRef().setStyle(checked ? QFont::StyleItalic : QFont::StyleNormal);
    });
}

void TorvelTextStyleDataWidget::onShadow(bool checked)
{
    editBoth([checked](TorvelTextStyleData &d) { d.setShadow(checked); });
}

void TorvelTextStyleDataWidget::onLetterSpacing(bool checked)
{
    editBoth([checked](TorvelTextStyleData &d) { d.textRendererRef().setLetterSpacing(checked); });
}

void TorvelTextStyleDataWidget::onCapitals(bool checked)
{
    editBoth([checked](TorvelTextStyleData &d) { d.textRendererRef().setCapital(checked); });
}

void TorvelTextStyleDataWidget::onSingleLinespace()
{
    editBoth([](TorvelTextStyleData &d) { d.textRendererRef().setLineSpace(render::TextRenderer::Single); });
}

void TorvelTextStyleDataWidget::onSesquialteralLinespace()
{
    editBoth([](TorvelTextStyleData &d) { d.textRendererRef().setLineSpace(render::TextRenderer::OneAndHalf); });
}

void TorvelTextStyleDataWidget::onDoubleLinespace()
{
    editBoth([](TorvelTextStyleData &d) { d.textRendererRef().setLineSpace(render::TextRenderer::Double); });
}

void TorvelTextStyleDataWidget::setBackground(render::TextRenderer::BackgroundType type)
{
    const bool coloured = type != render::TextRenderer::NoBackground;
    // The colour on the button is used rather than the one in the data, so a black put there
    // during loading takes effect once a background is chosen. Switching to no background leaves
    // the stored colour untouched.
    const QColor colour = m_ui->bgColorButton->color();
    m_ui->bgColorButton->setEnabled(coloured);
    editBoth([type, coloured, &colour](TorvelTextStyleData &d) {
        d.textRendererRef().setTextBackground(type);
        if (coloured)
            d.textRendererRef().setBackgroundColor(colour);
    });
}

void TorvelTextStyleDataWidget::onNoneBackground()
{
    setBackground(render::TextRenderer::NoBackground);
}

void TorvelTextStyleDataWidget::onOutlineBackground()
{
    setBackground(render::TextRenderer::Halo);
}

void TorvelTextStyleDataWidget::onFrameBackground()
{
    setBackground(render::TextRenderer::Box);
}

void TorvelTextStyleDataWidget::onBackgroundColor(const QColor &color)
{
    editBoth([&color](TorvelTextStyleData &d) { d.textRendererRef().setBackgroundColor(color); });
}

void TorvelTextStyleDataWidget::onAlignCenter()
{
    updateAlignment(Qt::AlignCenter);
}

void TorvelTextStyleDataWidget::onAlignLeft()
{
    updateAlignment(Qt::AlignLeft);
}

void TorvelTextStyleDataWidget::onAlignRight()
{
    updateAlignment(Qt::AlignRight);
}

void TorvelTextStyleDataWidget::setLinePointer(render::Callout::EndType type)
{
    // Only the result carries the pointer type; m_preview is not changed. The line page can be
    // used only while there is a line to style.
    m_data.setLinePointer(type);
    m_ui->lineStyleWidget->setEnabled(type != render::Callout::NoLine);
}

void TorvelTextStyleDataWidget::onLinePointerNone()
{
    setLinePointer(render::Callout::NoLine);
}

void TorvelTextStyleDataWidget::onLinePointerLine()
{
    setLinePointer(render::Callout::SimpleLine);
}

void TorvelTextStyleDataWidget::onLinePointerArrow()
{
    setLinePointer(render::Callout::ArrowLine);
}

void TorvelTextStyleDataWidget::onLineStyleChanged()
{
    // The page hands out a general style, so it has to be cast to a line style before it can be
    // stored.
    m_data.setLineStyle(std::dynamic_pointer_cast<render::LineStringStyle>(m_ui->lineStyleWidget->style()));
}

} // namespace norvia::gui
