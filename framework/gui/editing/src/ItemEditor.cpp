/*
 * Base for tools that edit items directly in an ItemView. The editor installs itself as the view's
 * event filter and turns mouse, key and paint events into handler calls that a concrete editor
 * overrides; a handler claims a mouse or key event by accepting it. New items come in through
 * setItems, which drops the running state, stores the list and asks for a repaint.
 */
#include <norvia/gui/ItemEditor.h>
#include <norvia/gui/ItemEditorExtensions.h>

#include <norvia/gui/ItemView.h>
#include <norvia/gui/MapTools.h>
#include <norvia/render/Viewport.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace norvia::gui {

namespace {
constexpr int ChangeObjects = 2;
}

GeometryItemAdapterExtension::~GeometryItemAdapterExtension() = default;

ItemEditorExtension::~ItemEditorExtension() = default;

ItemEditor::ItemEditor(QObject *parent) : QObject(parent) {}

ItemEditor::~ItemEditor()
{
    if (m_view)
        m_view->removeEventFilter(this);
}

void ItemEditor::setView(ItemView *view)
{
    if (m_view == view)
        return;
    if (m_view)
        m_view->removeEventFilter(this);
    // Runs while m_view is still the old view, so it is the old view that repaints and loses the
    // editor's drawing.
    setItems({});
    m_view = view;
    if (view)
        view->installEventFilter(this);
}

void ItemEditor::setItems(const ItemList &items)
{
    // State that refers to the old items has to go before the list is replaced.
    reset();
    m_items = items;
    onItemsUpdated();
}

bool ItemEditor::isActive() const
{
    return m_view && !m_items.isEmpty();
}

void ItemEditor::onItemsUpdated()
{
    updateView();
}

void ItemEditor::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void ItemEditor::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
}

void ItemEditor::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}

void ItemEditor::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void ItemEditor::paintEvent(QPainter *painter, QPaintEvent *event)
{
    paintEventImpl(painter, event);
}

void ItemEditor::paintEventImpl(QPainter *, QPaintEvent *) {}

bool ItemEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view.data())
        return false;
    // The event starts out ignored, so the filter returns true, and keeps the event from the view,
    // only if the handler accepts it.
    const auto handled = [event](auto handler, auto *typed) {
        typed->ignore();
        handler(typed);
        return event->isAccepted();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return handled([this](QMouseEvent *e) { mousePressEvent(e); }, static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return handled([this](QMouseEvent *e) { mouseMoveEvent(e); }, static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return handled([this](QMouseEvent *e) { mouseReleaseEvent(e); }, static_cast<QMouseEvent *>(event));
    case QEvent::KeyPress:
        return handled([this](QKeyEvent *e) { keyPressEvent(e); }, static_cast<QKeyEvent *>(event));
    case QEvent::Paint: {
        // The view paints its content first; the editor draws over it.
        QObject *target = m_view.data();
        target->removeEventFilter(this);
        target->event(event);
        target->installEventFilter(this);
        // A widget takes one active painter at a time, so this one is opened only after the view
        // has finished its own painting.
        QPainter painter(m_view);
        paintEvent(&painter, static_cast<QPaintEvent *>(event));
        // The view has already painted through the direct call above; returning true keeps it from
        // painting again over the editor's drawing.
        return true;
    }
    default:
        return false;
    }
}

QPointF ItemEditor::mapToScene(const QPoint &point) const
{
    // Without a viewport the point is returned unconverted.
    const render::Viewport *viewport = m_view ? m_view->viewport() : nullptr;
    return viewport ? viewport->mapToScene(QPointF(point)) : QPointF(point);
}

bool ItemEditor::hasEditableItems() const
{
    return m_view && !m_items.isEmpty() && m_view->canEdit(ChangeObjects);
}

bool ItemEditor::hasEditableVisibleItems() const
{
    return hasEditableItems() && m_view->isVisible();
}

void ItemEditor::updateView()
{
    if (m_view)
        m_view->update();
}

void ItemEditor::updateSafely(const ItemList &items, int context)
{
    if (m_view)
        m_view->updateItems(items, context);
}

void ItemEditor::selectForMouseEvent(QMouseEvent *event)
{
    gui::selectForMouseEvent(m_view, event);
    emit selectionClicked(event->pos(), event->modifiers());
}

} // namespace norvia::gui
