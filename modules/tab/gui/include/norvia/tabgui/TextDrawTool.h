#pragma once
// Typing a text object straight onto a view.
//
// TextSubtool: a left click starts a text at the clicked point (snapped
// to a nearby node in the view's snap mode); what is
// typed shows at once at its point size whatever the zoom, with a blinking
// caret at its end. Enter, a click elsewhere, the view losing the focus,
// the editable layer changing and the subtool's end commit a non-empty text
// (announced by textCreated in the map's system with the style of new
// texts, its size kept within 6..96 points); Escape drops it, and so do
// those events for an empty text. Shift, Ctrl or Alt with Enter break the
// line; Ctrl+V appends the clipboard; keys that give only control
// characters change nothing. While typing, application shortcuts do not
// take the keys.
//
// TextDrawTool runs the subtool on its view and owns it.

#include <norvia/gui/ItemViewControllers.h>
#include <norvia/gui/SnapFilter.h>
#include <norvia/gui/Tool.h>

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QPointer>
#include <QTimer>

#include <memory>

namespace norvia {
class OverrideTorvelTextStyle;
}

namespace norvia::geometry {
class TextImpl;
}

namespace norvia::render {
class Layer;
class StyleService;
class Viewport;
} // namespace norvia::render

namespace norvia::gui {

class TextSubtool : public Tool
{
    Q_OBJECT
public:
    TextSubtool(render::StyleService *service, ItemView *view);
    ~TextSubtool() override;

    void beginProcess(const QPointF &point);
    void breakProcess();
    void applyChanges();
    void remake(const QString &text, QPointF point);
    void resetStyles();
    void setText(const QString &text);
    bool hasText() const;
    bool inProcess() const { return m_inProcess; }
    // The text being typed (null before the first click) and its style.
    std::shared_ptr<geometry::TextImpl> text() const { return m_text; }
    std::shared_ptr<OverrideTorvelTextStyle> textStyle() const { return m_textStyle; }
    const render::Viewport *viewport() const;

    void paintEvent(QPaintEvent *event, QPainter *painter) override;
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool keyPressEvent(QKeyEvent *event) override;
    void deactivate() override {}

signals:
    void textCreated(const norvia::geometry::GeometryPtr &text, const norvia::render::StylePtr &style);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void sl_reMap();
    void sl_layerEditChanged();
    void sl_layerEditChanging(norvia::render::Layer *oldLayer = nullptr);
    void sl_lostFocus();
    void onViewportChange();

private:
    cs::CoordSystemPtr mapCS() const;
    // Commits a non-empty text, drops an empty one.
    void finishTyping();
    void stopTyping();
    void repaint();
    void paintOnViewport(QPainter *painter, const render::Viewport *viewport);

    QPointer<ItemView> m_view;
    render::StyleService *m_styleService;
    std::shared_ptr<OverrideTorvelTextStyle> m_textStyle;
    std::shared_ptr<geometry::TextImpl> m_text;
    QTimer m_caretTimer;
    SnapFilter m_snap;
    bool m_inProcess = false;
    bool m_caretShown = false;
    // The map's system the text was laid out in (to follow a change of it).
    cs::CoordSystemPtr m_mapCS;
};

class TextDrawTool : public Tool
{
    Q_OBJECT
public:
    TextDrawTool(ItemView *view, render::StyleService *styleService);
    ~TextDrawTool() override;

    TextSubtool *subtool() const { return m_subtool.get(); }
    bool handleEvent(QWidget *widget, QEvent *event) override;
    void paintEvent(QPaintEvent *event, QPainter *painter) override;
    void deactivate() override {}

signals:
    void textCreated(const norvia::geometry::GeometryPtr &text, const norvia::render::StylePtr &style);

private:
    std::unique_ptr<TextSubtool> m_subtool;
};

class TextDrawToolController : public DrawingToolController
{
    Q_OBJECT
public:
    using DrawingToolController::DrawingToolController;

protected:
    Tool *createTool(ItemView *view) override { return new TextDrawTool(view, styleService()); }
};

} // namespace norvia::gui
