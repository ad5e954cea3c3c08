/*
 * Puts several tools on one view as a chain. An event goes to the subtools in the order they were
 * added until one uses it, while painting, activation and deactivation reach each living subtool.
 * SnapTool feeds mouse positions to its snap filter and never claims an event, so the tools behind
 * it in a chain still get it.
 */
#include <norvia/gui/ChainTool.h>

#include <norvia/gui/DrawingTools.h>

#include <QMouseEvent>

namespace norvia::gui {

ChainTool::ChainTool(ItemView *view) : Tool(view) {}

ChainTool::~ChainTool() = default;

void ChainTool::addSubtool(Tool *tool)
{
    if (!tool)
        return;
    // The chain becomes the parent and so deletes the subtool with itself. The view may still be
    // null here; bindView() hands it on later.
    tool->setParent(this);
    tool->setView(view());
    m_subtools.append(tool);
}

// Skips subtools deleted elsewhere, so callers need no null check.
QList<Tool *> ChainTool::subtools() const
{
    QList<Tool *> result;
    for (const QPointer<Tool> &tool : m_subtools)
        if (tool)
            result.append(tool);
    return result;
}

void ChainTool::bindView(ItemView *view)
{
    setView(view);
    for (Tool *tool : subtools())
        tool->setView(view);
}

bool ChainTool::handleEvent(QWidget *widget, QEvent *event)
{
    for (Tool *tool : subtools())
        if (tool->handleEvent(widget, event))
            return true;
    return false;
}

void ChainTool::paintEvent(QPaintEvent *event, QPainter *painter)
{
    for (Tool *tool : subtools())
        tool->paintEvent(event, painter);
}

void ChainTool::activate()
{
    for (Tool *tool : subtools())
        tool->activate();
}

void ChainTool::deactivate()
{
    for (Tool *tool : subtools())
        tool->deactivate();
}

SnapTool::SnapTool(ItemView *view) : Tool(view) {}

SnapTool::~SnapTool() = default;

bool SnapTool::handleEvent(QWidget *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (view())
            m_filter.snap(view(),
                          MousePressReleaseHandler::toScene(view(), static_cast<QMouseEvent *>(event)->localPos()));
        break;
    default:
        break;
    }
    return false;
}

void SnapTool::deactivate()
{
    m_filter.reset();
}

} // namespace norvia::gui
