#pragma once
// An on-map editor of selected items. It is attached to one item view and
// edits the items it is given (an item view's selection); it sees the
// view's mouse and key events before the view and draws over the view's
// content. Handlers leave an event ignored when they do not use it, and
// only accepted events are kept from the view.
//
// fixedSnapPoint() snaps through the editor's SnapFilter (when the view's
// snap mode is on); isSnapped() tells whether the last point it was given
// was snapped.

#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/SnapFilter.h>

#include <QObject>
#include <QPointer>
#include <QPointF>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPaintEvent;

namespace norvia::gui {

class ItemView;

class ItemEditor : public QObject
{
    Q_OBJECT
public:
    explicit ItemEditor(QObject *parent = nullptr);
    ~ItemEditor() override;

    // Attaches the editor to the view (null detaches it); the items are cleared.
    void setView(ItemView *view);
    ItemView *view() const { return m_view; }

    // Whether the editor can edit these items.
    virtual bool canEdit(const ItemList &items) const = 0;
    // The items to edit; the editor is reset first.
    void setItems(const ItemList &items);
    const ItemList &items() const { return m_items; }

    // Whether an edit is under way; the base: a view and items.
    virtual bool isActive() const;
    // Drops an edit under way without writing anything.
    virtual void reset() {}
    // The items changed from outside; the base repaints.
    virtual void onItemsUpdated();

    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void keyPressEvent(QKeyEvent *event);
    // Draws over the view's content; the base calls paintEventImpl.
    virtual void paintEvent(QPainter *painter, QPaintEvent *event);
    // Whether the last point fixedSnapPoint was given went onto a node.
    bool isSnapped() const { return m_snap.isSnapped(); }

signals:
    // A click the editor did not use, to be handled as the view's selection click.
    void selectionClicked(const QPoint &position, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void paintEventImpl(QPainter *painter, QPaintEvent *event);

    // A device point of the view in scene coordinates (itself without a viewport).
    QPointF mapToScene(const QPoint &point) const;
    // The scene point after snapping.
    QPointF fixedSnapPoint(const QPointF &point) { return m_snap.snap(m_view, point); }
    // A view that allows changing objects, and items.
    bool hasEditableItems() const;
    bool hasEditableVisibleItems() const;
    void updateView();
    // Hands the changed items to the view to store them, if it still exists.
    void updateSafely(const ItemList &items, int context);
    // Passes the click on to the view's selection (selectionClicked tells of it).
    void selectForMouseEvent(QMouseEvent *event);
    // Forgets the last snap (a new change starts unsnapped).
    void resetSnap() { m_snap.reset(); }

private:
    QPointer<ItemView> m_view;
    ItemList m_items;
    SnapFilter m_snap;
};

} // namespace norvia::gui
