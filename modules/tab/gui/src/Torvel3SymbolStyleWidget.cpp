/*
 * Edits the size, colour and symbol number of a point symbol style, with a list of sample styles
 * to choose the symbol from and a preview beside it. The controls are filled from m_style in
 * updateWidgetData(), and each handler writes one value back into m_style and emits
 * styleChanged(). The preview holds the same style object, so that signal only has to make it
 * repaint.
 */
#include <norvia/tabgui/Torvel3SymbolStyleWidget.h>

#include "ui_Torvel3SymbolStyleWidget.h"

#include <norvia/style/SymbolPickerCollections.h>
#include <norvia/stylemodels/SymbolStyleModels.h>

#include <QCoreApplication>
#include <QSignalBlocker>

namespace norvia {

Torvel3SymbolStyleWidget::Torvel3SymbolStyleWidget(QWidget *parent)
    : StyleWidgetTemplate(parent)
    , m_ui(std::make_unique<Ui::Torvel3SymbolStyleWidget>())
{
    m_ui->setupUi(this);
    m_ui->size->setRange(Torvel3SymbolStyle::MinPointSize, Torvel3SymbolStyle::MaxPointSize);
    connect(m_ui->size, &gui::Int32SpinBox::editingFinished, this, &Torvel3SymbolStyleWidget::onSize);
    connect(m_ui->color, &gui::ColorButton::colorChanged, this, &Torvel3SymbolStyleWidget::onColor);

    m_model = new Torvel3SymbolStyleModel(this);
    const auto samples = SymbolPickerCollections::symbol3Styles();
    m_model->appendRows(QList<render::StylePtr>(samples.begin(), samples.end()));
    // Installing the model gives the view a new selection model. This must come before
    // updateWidgetData() selects a row and before the connection at the end, which would otherwise
    // be made to the wrong object.
    m_ui->symbols->setModel(m_model);

    setStyle(std::make_shared<Torvel3SymbolStyle>(), false);
    m_ui->preview->setStyle(m_style);
    connect(this, &StyleWidget::styleChanged, m_ui->preview, qOverload<>(&QWidget::update));
    // Last, so that the selection of the first style does not reach the handler.
    connect(m_ui->symbols->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Torvel3SymbolStyleWidget::onSymbolSelectionChanged);
}

Torvel3SymbolStyleWidget::~Torvel3SymbolStyleWidget() = default;

QString Torvel3SymbolStyleWidget::widgetName() const
{
    return QCoreApplication::translate("Torvel3SymbolStyleWidget", "Настройка стиля символа Torvel 3.0");
}

QIcon Torvel3SymbolStyleWidget::widgetIcon() const
{
    return QIcon::fromTheme(QStringLiteral("style_point_edit"));
}

void Torvel3SymbolStyleWidget::setProperties(const QVariantMap &properties)
{
    // A missing key reads as false, which leaves the colour button enabled.
    m_ui->color->setEnabled(!properties.value(colorReadOnlyKey).toBool());
}

void Torvel3SymbolStyleWidget::updateWidgetData(bool readOnly)
{
    m_ui->size->setValue(m_style->pointSize());
    {
        // Loading is no edit.
        const QSignalBlocker blocker(m_ui->color);
        m_ui->color->setColor(m_style->color());
    }
    // A number outside the list gives an invalid index, which clears the selection.
    const int row = m_style->symbol() - Torvel3SymbolManager::instance().firstSymbol();
    // The row is right only while the list holds consecutive symbols from firstSymbol() on: with a
    // first symbol of 10, symbol 13 is row 3.
    m_ui->symbols->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
    m_ui->preview->setStyle(m_style);
    setEnabled(!readOnly);
}

void Torvel3SymbolStyleWidget::onSize()
{
    if (!m_style)
        return;
    m_style->setPointSize(m_ui->size->value());
    emit styleChanged();
}

void Torvel3SymbolStyleWidget::onColor(const QColor &color)
{
    if (!m_style)
        return;
    m_style->setColor(color);
    emit styleChanged();
}

void Torvel3SymbolStyleWidget::onSymbolSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    // The selection is empty when it was merely cleared, as for a symbol outside the list; the
    // style then keeps its number.
    if (!m_style || selected.isEmpty())
        return;
    const auto *sample = dynamic_cast<const Torvel3SymbolStyle *>(m_model->styleAtIndex(selected.indexes().value(0)).get());
    if (!sample)
        return;
    m_style->setSymbol(sample->symbol());
    emit styleChanged();
}

} // namespace norvia
