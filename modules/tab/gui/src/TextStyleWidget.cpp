/*
 * Lets the user edit a text style by handing its data to an embedded editor and storing the edits
 * back. A loaded style goes from m_style into the editor in updateWidgetData(), and later changes
 * return through onStyleDataChanged(), which updates m_style and emits styleChanged(). The
 * m_loading flag keeps the two directions apart.
 */
#include <norvia/tabgui/TextStyleWidget.h>

#include "ui_TextStyleWidget.h"

#include <norvia/ServiceLocator.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/tabgui/TorvelTextStyleDataWidget.h>

#include <QCoreApplication>

namespace norvia {

TextStyleWidget::TextStyleWidget(QWidget *parent)
    : StyleWidgetTemplate(parent)
    , m_ui(std::make_unique<Ui::TextStyleWidget>())
{
    m_ui->setupUi(this);
    setStyle(std::make_shared<OverrideTorvelTextStyle>(TorvelTextStyleData()), false);
    m_ui->textStyleDataWidget->setFontSizeChangeable(false);
    connect(m_ui->textStyleDataWidget, &gui::TorvelTextStyleDataWidget::styleChanged, this,
            &TextStyleWidget::onStyleDataChanged);

    // The read lock is held to the end of the constructor, so the help manager is looked up and
    // used under the same lock.
    const QReadLocker locker(&serviceLocator.lock());
    if (auto *help = serviceLocator.get<gui::HelpManager>())
        help->enableFor(this, QStringLiteral("TextStyleWidget"));
}

TextStyleWidget::~TextStyleWidget() = default;

QString TextStyleWidget::widgetName() const
{
    return QCoreApplication::translate("TextStyleWidget", "Настройка стиля текста");
}

void TextStyleWidget::setProperties(const QVariantMap &properties)
{
    m_ui->textStyleDataWidget->setProperties(properties);
}

gui::TorvelTextStyleDataWidget *TextStyleWidget::dataWidget() const
{
    return m_ui->textStyleDataWidget;
}

void TextStyleWidget::updateWidgetData(bool readOnly)
{
    // The editor announces its load too (so its sample repaints); the page
    // announces the load once itself.
    m_loading = true;
    m_ui->textStyleDataWidget->setTextStyleData(m_style->data());
    m_loading = false;
    setEnabled(!readOnly);
    emit styleChanged();
}

void TextStyleWidget::onStyleDataChanged()
{
    // During a load the data would only go back to the style it came from, and styleChanged()
    // would be emitted twice.
    if (!m_style || m_loading)
        return;
    m_style->setData(m_ui->textStyleDataWidget->textStyleData());
    emit styleChanged();
}

} // namespace norvia
