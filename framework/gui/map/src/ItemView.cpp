#include <norvia/gui/ItemView.h>

#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/Tool.h>

#include <QEvent>

#include <atomic>


namespace norvia::gui {

Item::~Item() = default;

ItemPtr Item::copyWith(geometry::GeometryPtr geometry) const
{
    return std::make_shared<Item>(std::move(geometry), style());
}

void ItemSelectionModel::select(const ItemList &items)
{
    if (items == m_items)
        return;
    m_items = items;
    emit selectionChanged();
}

namespace {

int nextViewId()
{
    static std::atomic_int last{0};
    return ++last;
}

} // namespace

ItemView::ItemView(QWidget *parent) : QWidget(parent), m_id(nextViewId())
{
    // Made once every member is: the child's arrival is an event the view handles.
    m_selection = new ItemSelectionModel(this);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

ItemView::~ItemView()
{
    // The tool goes while the view is whole: its controller may look at the
    // view while QWidget's destructor tells the widget registry.
    if (Tool *current = tool()) {
        current->deactivate();
        m_tool = nullptr;
        delete current;
    }
}

bool ItemView::canEdit(int) const
{
    return false;
}

void ItemView::prepareToClose() {}

void ItemView::resetId()
{
    m_id = nextViewId();
}

void ItemView::setSnapMode(bool on)
{
    if (m_snap == on)
        return;
    m_snap = on;
    emit snapModeChanged(on);
}

Tool *ItemView::tool() const
{
    return static_cast<Tool *>(m_tool.data());
}

void ItemView::setTool(Tool *tool)
{
    if (m_tool == tool)
        return;
    if (Tool *former = this->tool())
        former->deactivate();
    m_tool = tool;
    if (tool)
        tool->activate();
    update();
    emit toolChanged(tool);
}

void ItemView::updateItems(const QList<std::shared_ptr<Item>> &, int)
{
    update();
}

bool ItemView::event(QEvent *event)
{
    if (Tool *current = tool(); current && current->handleEvent(this, event)) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace norvia::gui
