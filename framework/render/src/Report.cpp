#include <norvia/render/Report.h>

#include <QStringList>

#include <algorithm>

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

void Report::setItemRect(int index, const QRectF &rect)
{
    if (index < 0 || index >= m_items.size() || m_items[index].rect == rect)
        return;
    m_items[index].rect = rect;
    emit changed();
}

void Report::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    emit changed();
}

bool Report::removeItems(const QStringList &ids)
{
    const int before = m_items.size();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&ids](const ReportItem &item) { return ids.contains(item.id); }),
                  m_items.end());
    if (m_items.size() == before)
        return false;
    emit changed();
    return true;
}

} // namespace norvia::render
