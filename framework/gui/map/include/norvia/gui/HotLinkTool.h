#pragma once
// The hot-link tool ("HotLink"): a click on a feature of a layer with a hot
// link reads that field of the feature and hands the value to the
// application's hot-link service: a ".mws" path opens as a workspace, an
// existing file opens, the name of an open data object joins the clicked
// map as a layer. A relative path counts from the table's folder. The value
// is table data: it reaches only those three operations, never a shell or
// a URL handler; anything else is named in a message.

#include <norvia/gui/Tool.h>

#include <QPointer>

namespace norvia::dp {
class Table;
}

namespace norvia::di {
class DependencyContainer;
}

namespace norvia::gui {

class HotLinkInterface;
class MapView;

class HotLinkTool : public Tool
{
    Q_OBJECT
public:
    HotLinkTool(MapView *view, HotLinkInterface *service);
    bool mouseReleaseEvent(QMouseEvent *event) override;

    // What the value opens, through the service; false (and a message) when nothing.
    static bool open(const QString &value, const dp::Table &table, MapView &map, HotLinkInterface &service);

private:
    QPointer<HotLinkInterface> m_service;
};

class HotLinkToolController : public ToolController
{
    Q_OBJECT
public:
    // The service is looked up in the container when a tool is made.
    HotLinkToolController(di::DependencyContainer *container, WidgetManagerService *widgets, QObject *parent = nullptr);

    bool accepts(ItemView *view) const override;

protected:
    Tool *createTool(ItemView *view) override;

private:
    di::DependencyContainer *m_container;
};

} // namespace norvia::gui
