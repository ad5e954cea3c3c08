#pragma once
// Tools made of parts. ChainTool hands each event to its subtools in the
// order they were added until one uses it, and paints, activates and
// deactivates them all. SnapTool uses no event: it follows the pointer and
// tells the tools after it in the chain whether the pointer's last point
// snapped to a node, and where to (in the scene's system).

#include <norvia/gui/SnapFilter.h>
#include <norvia/gui/Tool.h>

#include <QList>
#include <QPointer>

namespace norvia::gui {

class ChainTool : public Tool
{
    Q_OBJECT
public:
    explicit ChainTool(ItemView *view = nullptr);
    ~ChainTool() override;

    // The chain owns the subtool, which works in the chain's view.
    void addSubtool(Tool *tool);
    QList<Tool *> subtools() const;
    // The chain and its subtools work in the view.
    void bindView(ItemView *view);

    bool handleEvent(QWidget *widget, QEvent *event) override;
    void paintEvent(QPaintEvent *event, QPainter *painter) override;
    void activate() override;
    void deactivate() override;

private:
    QList<QPointer<Tool>> m_subtools;
};

class SnapTool : public Tool
{
    Q_OBJECT
public:
    explicit SnapTool(ItemView *view = nullptr);
    ~SnapTool() override;

    bool handleEvent(QWidget *widget, QEvent *event) override;
    void deactivate() override;

    bool isSnapped() const { return m_filter.isSnapped(); }
    // The node of the last snap; a null point when it was not snapped.
    QPointF snapPoint() const { return m_filter.snapPoint(); }

private:
    SnapFilter m_filter;
};

} // namespace norvia::gui
