#include <norvia/render/Report.h>

namespace norvia::render {

Report::Report(QObject *parent) : QObject(parent) {}

Report::~Report() = default;

void Report::setPageSize(const QSizeF &size)
{
    m_pageSize = size;
    emit changed();
}

void Report::addItem(const ReportItem &item)
{
    m_items.append(item);
    emit changed();
}

void Report::setItemVisible(int index, bool visible)
{
    if (index < 0 || index >= m_items.size() || m_items[index].visible == visible)
        return;
    m_items[index].visible = visible;
    emit changed();
}

} // namespace norvia::render
