/*
 * Builds and opens a context menu for a scroll bar. The first entry jumps to the clicked place,
 * and the rest come from a table that pairs a slider action with a text for each orientation. The
 * menu is shown without waiting, so the chosen action runs after the function has returned.
 */
#include <norvia/gui/ScrollBarMenu.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>

namespace norvia::gui {

namespace {

struct Move
{
    // The texts are only marked for translation in the table; ownScrollBar translates them when
    // the menu is built, using the same "ScrollBarMenu" context.
    const char *vertical;
    const char *horizontal;
    QAbstractSlider::SliderAction action;
};

// Empty texts stand for separators.
const Move Moves[] = {
    {"", "", QAbstractSlider::SliderNoAction},
    {QT_TRANSLATE_NOOP("ScrollBarMenu", "В начало"), QT_TRANSLATE_NOOP("ScrollBarMenu", "К левому краю"),
     QAbstractSlider::SliderToMinimum},
    {QT_TRANSLATE_NOOP("ScrollBarMenu", "В конец"), QT_TRANSLATE_NOOP("ScrollBarMenu", "К правому краю"),
     QAbstractSlider::SliderToMaximum},
    {"", "", QAbstractSlider::SliderNoAction},
    {QT_TRANSLATE_NOOP("ScrollBarMenu", "На страницу вверх"), QT_TRANSLATE_NOOP("ScrollBarMenu", "На страницу влево"),
     QAbstractSlider::SliderPageStepSub},
    {QT_TRANSLATE_NOOP("ScrollBarMenu", "На страницу вниз"), QT_TRANSLATE_NOOP("ScrollBarMenu", "На страницу вправо"),
     QAbstractSlider::SliderPageStepAdd},
    {"", "", QAbstractSlider::SliderNoAction},
    {QT_TRANSLATE_NOOP("ScrollBarMenu", "Вверх"), QT_TRANSLATE_NOOP("ScrollBarMenu", "Влево"),
     QAbstractSlider::SliderSingleStepSub},
    {QT_TRANSLATE_NOOP("ScrollBarMenu", "Вниз"), QT_TRANSLATE_NOOP("ScrollBarMenu", "Вправо"),
     QAbstractSlider::SliderSingleStepAdd},
};

} // namespace

const char *const ScrollBarMenuName = "ownScrollBarMenu";

QMenu *ownScrollBar(QScrollBar &bar, QContextMenuEvent &event)
{
    const bool horizontal = bar.orientation() == Qt::Horizontal;
    // The offset is copied now, since the event no longer exists when the entry is chosen.
    const int offset = horizontal ? event.pos().x() : event.pos().y();
    // The bar is the connections' context: they go with it.
    QScrollBar *target = &bar;
    auto *menu = new QMenu(&bar);
    menu->setObjectName(QString::fromLatin1(ScrollBarMenuName));
    // A new menu is made for each request, so it has to delete itself on closing or they would
    // pile up under the bar.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu->addAction(QCoreApplication::translate("ScrollBarMenu", "Прокрутить сюда")),
                     &QAction::triggered, &bar, [target, offset, horizontal] {
                         // The length is read at the moment of the click, as the bar may have been
                         // resized meanwhile. With 200 pixels, a range of 0 to 1000 and an offset
                         // of 50 the value becomes 250; a horizontal bar laid out from right to
                         // left counts from the other end and gives 750.
                         const int length = horizontal ? target->width() : target->height();
                         if (length > 0)
                             target->setValue(QStyle::sliderValueFromPosition(
                                 target->minimum(), target->maximum(), offset, length,
                                 horizontal && target->isRightToLeft()));
                     });
    for (const Move &move : Moves) {
        // SliderNoAction marks a separator row; the table starts with one to set off the jump
        // entry above.
        if (move.action == QAbstractSlider::SliderNoAction) {
            menu->addSeparator();
            continue;
        }
        const QString text = QCoreApplication::translate("ScrollBarMenu", horizontal ? move.horizontal : move.vertical);
        QObject::connect(menu->addAction(text), &QAction::triggered, &bar,
                         [target, action = move.action] { target->triggerAction(action); });
    }
    // Accepting keeps the event from going on to the parent widget, which might open a menu of its
    // own.
    event.accept();
    // Unlike exec, popup returns at once. The returned pointer is valid until the menu closes and
    // deletes itself.
    menu->popup(event.globalPos());
    return menu;
}

} // namespace norvia::gui
