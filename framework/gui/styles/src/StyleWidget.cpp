/*
 * Gives style pages their common defaults: a theme icon, a setProperties that ignores the map it
 * gets, and one shared log warning for an incorrect style.
 */
#include <norvia/gui/StyleWidget.h>

#include <norvia/Logger.h>

namespace norvia::gui {

const QString StyleWidget::colorReadOnlyKey = QStringLiteral("colorReadOnly");

StyleWidget::StyleWidget(QWidget *parent)
    : QWidget(parent)
{
}

StyleWidget::~StyleWidget() = default;

QIcon StyleWidget::widgetIcon() const
{
    return QIcon::fromTheme(QStringLiteral("style_edit"));
}

void StyleWidget::setProperties(const QVariantMap &)
{
}

void StyleWidget::logWrongStyle()
{
    LOG_WARNING() << "Попытка установить некорректный стиль";
}

} // namespace norvia::gui
