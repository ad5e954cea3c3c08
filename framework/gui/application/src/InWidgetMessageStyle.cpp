/*
 * Gives a frame a border in the warning colour and a paler or darker fill of it, depending on the
 * interface theme.
 */
#include <norvia/gui/InWidgetMessageStyle.h>

#include <norvia/gui/Theme.h>

#include <QFrame>

namespace norvia::theme {

void applyThemeStyleForInWidgetMessageBox(QFrame *frame)
{
    if (!frame)
        return;
    const QColor border = warningText();
    const QColor background = correctBackgroundBrush(QBrush(border), 0.85).color();
    // The style sheet selects by object name to spare nested frames, so a nameless frame needs a
    // name first.
    frame->setObjectName(frame->objectName().isEmpty() ? QStringLiteral("inWidgetMessage") : frame->objectName());
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 3px; }")
                             .arg(frame->objectName(), background.name(), border.name()));
}

} // namespace norvia::theme
