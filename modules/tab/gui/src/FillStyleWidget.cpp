/*
 * Edits a fill style made of a pattern, a colour and a background, writing each user edit into the
 * page's style and then emitting styleChanged(). Patterns come from a manager through a list model
 * that feeds both the button's sample and the picker dialog. Transparency is stored as the
 * background's alpha, and groundOf() derives it from the check box for every background the page
 * writes. updateWidgetData() goes the other way, from style to controls, without causing an edit.
 */
#include <norvia/tabgui/FillStyleWidget.h>

#include "ui_FillStyleWidget.h"

#include <norvia/stylemodels/PatternStyleModels.h>

#include <QCoreApplication>
#include <QSignalBlocker>

namespace norvia {

FillStyleWidget::FillStyleWidget(QWidget *parent)
    : FillStyleWidget(&TorvelFillStyleManager::instance(), parent)
{
}

FillStyleWidget::FillStyleWidget(TorvelFillStyleManager *manager, QWidget *parent)
    : StyleWidgetTemplate(parent)
    , m_ui(std::make_unique<Ui::FillStyleWidget>())
    , m_picker(this)
    , m_manager(manager)
{
    m_ui->setupUi(this);
    // The model has to exist and be filled before a style is shown, since updateWidgetData() takes
    // the button's sample from it.
    m_model = new TorvelFillStyleModel(this);
    fillModelWithPatterns();
    setStyle(std::make_shared<TorvelFillStyle>(), false);
    // Transparency is the check box's alone.
    m_ui->colorButton->setTransparencyAllowed(false);
    m_ui->bgColorButton->setTransparencyAllowed(false);

    // stateChanged also fires when loading sets the box, so the button follows it then too. The
    // edit itself hangs on clicked below, which only the user causes.
    connect(m_ui->transparentFill, &QCheckBox::stateChanged, this,
            [this] { m_ui->bgColorButton->setEnabled(!m_ui->transparentFill->isChecked()); });
    connect(m_ui->styleButton, &QPushButton::clicked, this, &FillStyleWidget::onStyle);
    connect(m_ui->colorButton, &gui::ColorButton::colorChanged, this, &FillStyleWidget::onColor);
    connect(m_ui->bgColorButton, &gui::ColorButton::colorChanged, this, &FillStyleWidget::onBackgroundColor);
    connect(m_ui->transparentFill, &QCheckBox::clicked, this, &FillStyleWidget::onTransparent);
}

FillStyleWidget::~FillStyleWidget() = default;

QString FillStyleWidget::widgetName() const
{
    return QCoreApplication::translate("FillStyleWidget", "Настройка стиля заливки");
}

void FillStyleWidget::setProperties(const QVariantMap &properties)
{
    // A missing key reads as false and leaves the colours editable.
    const bool editable = !properties.value(colorReadOnlyKey).toBool();
    m_ui->colorButton->setEnabled(editable);
    m_ui->bgColorButton->setEnabled(editable);
}

void FillStyleWidget::setPatternManager(TorvelFillStyleManager *manager)
{
    m_manager = manager;
    m_model->clear();
    fillModelWithPatterns();
}

void FillStyleWidget::fillModelWithPatterns()
{
    // Without a manager the list stays empty.
    if (m_manager)
        m_model->appendRows(TorvelFillStyleModelExtension::fillStyles(*m_manager));
}

QModelIndex FillStyleWidget::indexByCurrentStyleId() const
{
    return m_style ? m_model->indexFromItem(m_style) : QModelIndex();
}

void FillStyleWidget::showSampleOnButton(const QModelIndex &index)
{
    const QPixmap pixmap = m_model->pixmapAt(index);
    m_ui->styleButton->setIcon(QIcon(pixmap));
    m_ui->styleButton->setIconSize(pixmap.size());
}

// Keeps red, green and blue and replaces the alpha: a background of alpha 128 becomes 0 with the
// box ticked and 255 with it clear.
QColor FillStyleWidget::groundOf(QColor colour) const
{
    colour.setAlpha(m_ui->transparentFill->isChecked() ? 0 : 255);
    return colour;
}

void FillStyleWidget::updateWidgetData(bool readOnly)
{
    showSampleOnButton(indexByCurrentStyleId());
    // Loading must not write back: the ground would take the alpha of the
    // check box's former state.
    const QSignalBlocker groundBlocker(m_ui->bgColorButton);
    const QSignalBlocker colourBlocker(m_ui->colorButton);
    m_ui->bgColorButton->setColor(m_style->bgColor());
    m_ui->colorButton->setColor(m_style->color());
    // Any alpha below 255 ticks the box, so 128 shows as transparent, but the style keeps its 128
    // until the user edits the background, the pattern or the box.
    m_ui->transparentFill->setChecked(m_style->bgColor().alpha() < 255);
    // Set explicitly, because setChecked() sends no signal when the state stays the same.
    m_ui->bgColorButton->setEnabled(!m_ui->transparentFill->isChecked());
    setEnabled(!readOnly);
}

void FillStyleWidget::onStyle()
{
    m_picker.setModel(m_model);
    m_picker.setCurrentIndex(indexByCurrentStyleId());
    const auto connection = connect(&m_picker, &gui::StylePickerDialog::styleSelected, this, &FillStyleWidget::styleSelected);
    // Opens the picker at the button's lower right corner: for a button of 60 by 30 that is its
    // local point 59, 29.
    m_picker.move(m_ui->styleButton->mapToGlobal(QPoint(m_ui->styleButton->width() - 1, m_ui->styleButton->height() - 1)));
    m_picker.exec();
    // A cancelled picker sends nothing, and the next opening connects again.
    disconnect(connection);
}

void FillStyleWidget::styleSelected(const QModelIndex &index)
{
    showSampleOnButton(index);
    // Dropping the connection at the first choice means one opening of the picker changes the
    // style at most once.
    disconnect(&m_picker, &gui::StylePickerDialog::styleSelected, this, &FillStyleWidget::styleSelected);
    if (!m_style)
        return;
    // Only the pattern is taken from the chosen entry; the colours below come from the buttons, so
    // choosing a pattern keeps the user's colours.
    if (const auto *chosen = dynamic_cast<const TorvelFillStyle *>(m_model->styleAtIndex(index).get()))
        m_style->setFillStyle(chosen->fillStyle());
    m_style->setColor(m_ui->colorButton->color());
    m_style->setBgColor(groundOf(m_ui->bgColorButton->color()));
    emit styleChanged();
}

void FillStyleWidget::onColor(const QColor &color)
{
    if (!m_style)
        return;
    m_style->setColor(color);
    emit styleChanged();
}

void FillStyleWidget::onBackgroundColor(const QColor &color)
{
    if (!m_style)
        return;
    m_style->setBgColor(groundOf(color));
    emit styleChanged();
}

void FillStyleWidget::onTransparent(bool)
{
    if (!m_style)
        return;
    // The box has already changed when clicked arrives, so groundOf() sees the new state and the
    // argument is not needed.
    m_style->setBgColor(groundOf(m_style->bgColor()));
    emit styleChanged();
}

} // namespace norvia
