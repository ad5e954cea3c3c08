/*
 * Records the tabs, groups and actions that an extension asks for, in the order of the calls.
 */
#include <norvia/gui/RibbonExtension.h>

namespace norvia::gui {

RibbonExtension::RibbonExtension(QObject *parent) : plugin::Extension(parent) {}

RibbonExtension::~RibbonExtension() = default;

void RibbonExtension::addTab(const QString &id, const QString &title)
{
    m_tabs.append({id, title});
}

// Ids are not checked: a group may name a tab that has not been added, and repeated entries are
// kept.
void RibbonExtension::addGroup(const QString &tabId, const QString &groupId, const QString &title)
{
    m_groups.append({tabId, groupId, title});
}

void RibbonExtension::addAction(const QString &name, const QString &tabId, const QString &groupId, int row,
                                int column, int style, int span)
{
    m_actions.append({name, tabId, groupId, row, column, style, span});
}

} // namespace norvia::gui
