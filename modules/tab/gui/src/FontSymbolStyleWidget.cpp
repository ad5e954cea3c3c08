/*
 * Lets the user edit a point style drawn as one character of a symbol font. The constructor
 * connects the controls to handlers, fills the font list and creates a default style, so controls
 * and style agree from the start. Handlers write their change into the shared m_style and emit
 * styleChanged, which repaints the sample; updateWidgetDataImpl goes the other way, from style to
 * controls, with signals blocked. m_shownCode holds the code on the character button, and both a
 * font change and the character picker work from it.
 */
#include <norvia/tabgui/FontSymbolStyleWidget.h>

#include "ui_FontSymbolStyleWidget.h"

#include <norvia/ServiceLocator.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/style/SymbolFontCatalogue.h>
#include <norvia/tabgui/CharacterPickerDialog.h>

#include <QCoreApplication>

namespace norvia {

namespace {

constexpr int MinSize = 1;
constexpr int MaxSize = 240;
// The glyph on the character button keeps this size whatever the style says, so a 240 point symbol
// is shown there at 12.
constexpr int ButtonPointSize = 12;
// QFont weights on the scale where 50 is normal and 75 is bold.
constexpr int BoldWeight = 75;
constexpr int NormalWeight = 50;

} // namespace

FontSymbolStyleWidget::FontSymbolStyleWidget(QWidget *parent)
    : StyleWidgetTemplate(parent)
    , m_ui(std::make_unique<Ui::FontSymbolStyleWidget>())
{
    m_ui->setupUi(this);
    m_ui->size->setRange(MinSize, MaxSize);

    connect(m_ui->characterButton, &QPushButton::clicked, this, &FontSymbolStyleWidget::onCharacter);
    connect(m_ui->colorButton, &gui::ColorButton::colorChanged, this, &FontSymbolStyleWidget::onColor);
    connect(m_ui->rotationAngle, &gui::DoubleSpinBox::editingFinished, this, &FontSymbolStyleWidget::onAngle);
    connect(m_ui->shadow, &QCheckBox::clicked, this, &FontSymbolStyleWidget::onShadow);
    connect(m_ui->fontPicker, qOverload<int>(&QComboBox::currentIndexChanged), this, &FontSymbolStyleWidget::onFont);
    connect(m_ui->size, &gui::Int32SpinBox::editingFinished, this, &FontSymbolStyleWidget::onSize);
    connect(m_ui->bold, &QCheckBox::clicked, this, &FontSymbolStyleWidget::onBold);
    connect(m_ui->noOutlineButton, &QRadioButton::clicked, this, &FontSymbolStyleWidget::onNoOutline);
    connect(m_ui->blackOutlineButton, &QRadioButton::clicked, this, &FontSymbolStyleWidget::onBlackOutline);
    connect(m_ui->whiteOutlineButton, &QRadioButton::clicked, this, &FontSymbolStyleWidget::onWhiteOutline);
    connect(this, &StyleWidget::styleChanged, m_ui->sample, qOverload<>(&QWidget::update));

    {
        // The read lock is held while the help service is used, not just while it is looked up. A
        // missing service leaves the widget without help.
        const QReadLocker locker(&serviceLocator.lock());
        if (auto *help = serviceLocator.get<gui::HelpManager>())
            help->enableFor(this, QStringLiteral("FontSymbolStyleWidget"));
    }
    enableFontSelection();
}

FontSymbolStyleWidget::~FontSymbolStyleWidget() = default;

QString FontSymbolStyleWidget::widgetName() const
{
    return QCoreApplication::translate("FontSymbolStyleWidget", "Настройка стиля точечного объекта");
}

QIcon FontSymbolStyleWidget::widgetIcon() const
{
    return QIcon::fromTheme(QStringLiteral("style_point_edit"));
}

void FontSymbolStyleWidget::setProperties(const QVariantMap &properties)
{
    // A missing key gives an invalid QVariant, which reads as false, so the colour stays editable
    // by default.
    m_ui->colorButton->setEnabled(!properties.value(colorReadOnlyKey).toBool());
}

void FontSymbolStyleWidget::enableFontSelection()
{
    const QStringList families = symbolFontFamilies();
    {
        // Adding to an empty combo box selects its first item and emits currentIndexChanged;
        // without the blocker onFont could then overwrite the font of a style that is already set.
        const QSignalBlocker blocker(m_ui->fontPicker);
        m_ui->fontPicker->addItems(families);
    }
    if (!m_style) {
        // updateWidgetDataImpl reads m_style without a check, so a style has to exist before it
        // runs.
        m_style = std::make_shared<FontSymbolStyle>();
        updateWidgetDataImpl(false);
    }
}

void FontSymbolStyleWidget::blockSignalsFromWidgets(bool block)
{
    // The bold box is not listed and needs no blocking: it is connected through clicked, which
    // setChecked does not emit.
    const std::initializer_list<QObject *> widgets = {
        m_ui->fontPicker,         m_ui->characterButton,    m_ui->colorButton,
        m_ui->noOutlineButton,    m_ui->blackOutlineButton, m_ui->whiteOutlineButton,
        m_ui->rotationAngle,      m_ui->shadow,             m_ui->size};
    for (QObject *widget : widgets)
        widget->blockSignals(block);
}

void FontSymbolStyleWidget::updateWidgetData(bool readOnly)
{
    updateWidgetDataImpl(readOnly);
}

void FontSymbolStyleWidget::updateWidgetDataImpl(bool readOnly)
{
    blockSignalsFromWidgets(true);
    // The match ignores case. A family that is not installed gives index -1, which clears the
    // selection, and chosenFamily then falls back to the style's own family.
    m_ui->fontPicker->setCurrentIndex(m_ui->fontPicker->findText(m_style->font().family(), Qt::MatchFixedString));
    updateCharacterButtonSymbol(m_style->symbol().unicode());
    m_ui->colorButton->setColor(m_style->color());
    m_ui->rotationAngle->setValue(m_style->rotation());
    m_ui->shadow->setChecked(m_style->shadow());
    m_ui->fontPreview->setStyle(m_style);
    m_ui->size->setValue(m_style->font().pointSize());
    m_ui->bold->setChecked(m_style->bold());
    m_ui->bold->setEnabled(!readOnly);
    switch (m_style->outline()) {
    case render::PointStyle::BlackOutline:
        m_ui->blackOutlineButton->setChecked(true);
        break;
    case render::PointStyle::WhiteOutline:
        m_ui->whiteOutlineButton->setChecked(true);
        break;
    // An outline that is neither black nor white is shown as none.
    default:
        m_ui->noOutlineButton->setChecked(true);
    }
    setEnabled(!readOnly);
    blockSignalsFromWidgets(false);
}

// Remembers the code and shows its glyph in the style's font. The default font and the fallback
// text are put in place first, so the early return leaves a readable label instead of letters in a
// symbol font.
void FontSymbolStyleWidget::updateCharacterButtonSymbol(uint character)
{
    m_shownCode = character;
    QPushButton &button = *m_ui->characterButton;
    button.setFont(QFont());
    button.setText(QCoreApplication::translate("FontSymbolStyleWidget", "Нет"));
    if (character == CharacterPickerDialog::NoSymbol || !m_style)
        return;
    button.setText(QString(QChar(char16_t(character))));
    QFont font = m_style->font();
    font.setPointSize(ButtonPointSize);
    button.setFont(font);
}

QString FontSymbolStyleWidget::chosenFamily() const
{
    // Rebuilding from the empty text would drop a family that is not installed.
    if (m_ui->fontPicker->currentIndex() < 0)
        return m_style ? m_style->family() : QString();
    return m_ui->fontPicker->currentText();
}

// Starts from a new QFont, so only family, size and weight carry over and other font attributes
// return to their defaults.
QFont FontSymbolStyleWidget::fontFromControls(const QString &family) const
{
    QFont font(family);
    font.setPointSize(m_ui->size->value());
    font.setWeight(m_ui->bold->isChecked() ? BoldWeight : NormalWeight);
    return font;
}

void FontSymbolStyleWidget::onSize()
{
    if (!m_style)
        return;
    m_style->setFont(fontFromControls(chosenFamily()));
    emit styleChanged();
}

// Keeps the shown character if the new font has it, otherwise takes the first one the font offers,
// or 0 if it offers none. With code 65 shown and a font holding only 33 and 34, the symbol becomes
// 33.
void FontSymbolStyleWidget::onFont(int index)
{
    if (!m_style)
        return;
    const QFont font = fontFromControls(m_ui->fontPicker->itemText(index));
    uint symbol = m_shownCode;
    if (!CharacterPickerDialog::isCharacterInFont(font, symbol)) {
        const QVector<uint> codes = CharacterPickerDialog::charactersInFont(font);
        symbol = codes.isEmpty() ? 0 : codes.first();
    }
    m_style->setSymbol(QChar(char16_t(symbol)));
    m_style->setFont(font);
    // Runs after setFont because the button takes its font from the style; earlier it would draw
    // the new code in the old font.
    updateCharacterButtonSymbol(m_style->symbol().unicode());
    emit styleChanged();
}

void FontSymbolStyleWidget::onAngle()
{
    if (!m_style)
        return;
    m_style->setRotation(m_ui->rotationAngle->value());
    emit styleChanged();
}

void FontSymbolStyleWidget::onColor(const QColor &color)
{
    if (!m_style)
        return;
    m_style->setColor(color);
    emit styleChanged();
}

void FontSymbolStyleWidget::onShadow(bool checked)
{
    if (!m_style)
        return;
    m_style->setShadow(checked);
    emit styleChanged();
}

void FontSymbolStyleWidget::onBold(bool checked)
{
    if (!m_style)
        return;
    // The font is not rebuilt here; fontFromControls reads the same check box when the next change
    // rebuilds it.
    m_style->setBold(checked);
    emit styleChanged();
}

void FontSymbolStyleWidget::onOutline(render::PointStyle::OutlineType type)
{
    if (!m_style)
        return;
    m_style->setOutline(type);
    emit styleChanged();
}

void FontSymbolStyleWidget::onNoOutline(bool checked)
{
    if (checked)
        onOutline(render::PointStyle::NoOutline);
}

void FontSymbolStyleWidget::onBlackOutline(bool checked)
{
    if (checked)
        onOutline(render::PointStyle::BlackOutline);
}

void FontSymbolStyleWidget::onWhiteOutline(bool checked)
{
    if (checked)
        onOutline(render::PointStyle::WhiteOutline);
}

void FontSymbolStyleWidget::onCharacter()
{
    if (!m_style)
        return;
    // The style changes only when the user picks: a cancelled picker leaves it as shown.
    CharacterPickerDialog picker(this);
    picker.updateFont(QFont(chosenFamily()), m_shownCode);
    // Code 0 counts as no choice even if the dialog was accepted.
    if (picker.exec() == QDialog::Accepted && picker.selectedCharacterCode() != 0)
        onCharacterChanged(picker.selectedCharacterCode());
}

void FontSymbolStyleWidget::onCharacterChanged(uint code)
{
    if (!m_style)
        return;
    m_style->setFont(fontFromControls(chosenFamily()));
    m_style->setSymbol(QChar(char16_t(code)));
    // Reloads the controls with their signals blocked, so the handlers do not run again before
    // styleChanged goes out.
    updateWidgetData(false);
    emit styleChanged();
}

} // namespace norvia
