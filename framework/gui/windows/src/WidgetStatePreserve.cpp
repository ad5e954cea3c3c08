/*
 * Keeps a widget's geometry, splitter positions and header layouts in QSettings between runs. The
 * constructor restores them and then watches the widget, and hiding it as a window saves them
 * again. Both directions walk the child widgets through forEachPart, so a part is written and read
 * under the same name. The splitters and views must exist and have their object names before
 * construction, or they are not restored.
 */
#include <norvia/gui/WidgetStatePreserve.h>

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QWidget>

namespace norvia::gui {

namespace {

QString group(const QString &key)
{
    return QStringLiteral("WidgetState/") + key;
}

// The named parts whose state is kept, each under its own settings key.
template <class F>
void forEachPart(QWidget *widget, F f)
{
    for (QSplitter *splitter : widget->findChildren<QSplitter *>()) {
        // Unnamed parts are skipped, since they would all share one key.
        if (!splitter->objectName().isEmpty())
            f(QStringLiteral("splitter/") + splitter->objectName(), [splitter] { return splitter->saveState(); },
              [splitter](const QByteArray &state) { splitter->restoreState(state); });
    }
    for (QAbstractItemView *view : widget->findChildren<QAbstractItemView *>()) {
        if (view->objectName().isEmpty())
            continue;
        for (QHeaderView *header : view->findChildren<QHeaderView *>()) {
            // The search is recursive and also finds headers of views nested inside this one;
            // those must not be stored under the outer view's name.
            if (header->parentWidget() != view)
                continue;
            // The orientation keeps a table's two headers apart: a view named layers gives
            // header/layers/h and header/layers/v.
            const QString name = QStringLiteral("header/") + view->objectName()
                + (header->orientation() == Qt::Horizontal ? QStringLiteral("/h") : QStringLiteral("/v"));
            f(name, [header] { return header->saveState(); },
              [header](const QByteArray &state) { header->restoreState(state); });
        }
    }
}

} // namespace

// The widget becomes the parent, so this object goes with it and m_widget needs no check
// elsewhere.
WidgetStatePreserve::WidgetStatePreserve(QWidget *widget, const QString &key)
    : QObject(widget)
    , m_widget(widget)
    , m_key(key)
{
    restore();
    widget->installEventFilter(this);
}

WidgetStatePreserve::~WidgetStatePreserve() = default;

void WidgetStatePreserve::save() const
{
    QSettings settings;
    settings.beginGroup(group(m_key));
    settings.setValue(QStringLiteral("geometry"), m_widget->saveGeometry());
    forEachPart(m_widget, [&settings](const QString &name, auto get, auto) { settings.setValue(name, get()); });
    settings.endGroup();
}

void WidgetStatePreserve::restore() const
{
    QSettings settings;
    settings.beginGroup(group(m_key));
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    // Nothing is stored on the first run; the widget then keeps the size and layout it was built
    // with.
    if (!geometry.isEmpty())
        m_widget->restoreGeometry(geometry);
    forEachPart(m_widget, [&settings](const QString &name, auto, auto set) {
        const QByteArray state = settings.value(name).toByteArray();
        if (!state.isEmpty())
            set(state);
    });
    settings.endGroup();
}

bool WidgetStatePreserve::eventFilter(QObject *watched, QEvent *event)
{
    // Closing a window hides it, so this covers both close and hide. A widget embedded in another
    // is not saved here; its owner has to call save.
    if (watched == m_widget && event->type() == QEvent::Hide && m_widget->isWindow())
        save();
    return QObject::eventFilter(watched, event);
}

} // namespace norvia::gui
