#pragma once
// The base of every document view (map, table, report, legend): a widget
// with a default name, a copy command (duplicate()), a viewport when it
// shows a scene, the selection of the items it shows, the snap mode of its
// tools and the one tool that handles its mouse at a time.

#include <QPointer>
#include <QWidget>

namespace norvia::render {
class Viewport;
}

#include <memory>

namespace norvia::gui {

class Item;
class ItemSelectionModel;
class Tool;

// What a view's command shows, known without making a view: the main
// window's menus mirror a kind's commands before any such window exists.
struct ViewCommandText
{
    QString id;
    QString text;
    const char *icon;
    bool checkable = false;
};

class ItemView : public QWidget
{
    Q_OBJECT
    // Scripts see it on the window's QWidget.
    Q_PROPERTY(bool snapMode READ snapMode WRITE setSnapMode NOTIFY snapModeChanged)
public:
    explicit ItemView(QWidget *parent = nullptr);
    ~ItemView() override;

    // The name a new window of this kind gets ("Карта", "Список", ...).
    virtual QString defaultName() const = 0;
    // The scene the view shows; null for views without one.
    virtual const render::Viewport *viewport() const { return nullptr; }
    // The items selected in the view (the view owns the model).
    ItemSelectionModel *selectionModel() const { return m_selection; }

    // Whether the view's objects allow the kind of edit (2: changing
    // objects); the base allows none.
    virtual bool canEdit(int operation) const;
    // Stores edited items (context 0: a plain change); the base repaints.
    virtual void updateItems(const QList<std::shared_ptr<Item>> &items, int context);

    // Called before the view's window closes; the base does nothing.
    virtual void prepareToClose();
    // A number that tells views apart in a workspace; resetId() gives a new one.
    int id() const { return m_id; }
    void resetId();

    bool snapMode() const { return m_snap; }
    void setSnapMode(bool on);

    // The tool handling the view's mouse; the view does not own it. A new
    // tool replaces (deactivates) the former one; null leaves none.
    Tool *tool() const;
    void setTool(Tool *tool);

signals:
    // Asks for a copy of the view in a new window.
    void duplicate();
    void snapModeChanged(bool on);
    void toolChanged(norvia::gui::Tool *tool);

protected:
    // The tool sees the events first; what it accepts goes no further.
    bool event(QEvent *event) override;

private:
    ItemSelectionModel *m_selection = nullptr;
    int m_id;
    bool m_snap = false;
    // A guarded QObject: the tool's header includes this one.
    QPointer<QObject> m_tool;
};

} // namespace norvia::gui
