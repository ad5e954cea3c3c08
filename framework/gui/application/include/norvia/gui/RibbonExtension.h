#pragma once
// A plug-in's places in the ribbon: tabs, groups on tabs and actions (by
// name) in groups. The ribbon interface shows them; an action that does not
// exist yet shows once the action manager gets it.

#include <norvia/plugin/Extension.h>

#include <QList>
#include <QString>

namespace norvia::gui {

class RibbonExtension : public plugin::Extension
{
    Q_OBJECT
public:
    struct Tab
    {
        QString id;
        QString title;
    };
    struct Group
    {
        QString tab;
        QString id;
        QString title;
    };
    struct Action
    {
        QString name;
        QString tab;
        QString group;
        int row = 0;
        int column = 0;
        // 1: text beside the icon; any other value: text under it.
        int style = 0;
        int span = 0;
    };

    explicit RibbonExtension(QObject *parent = nullptr);
    ~RibbonExtension() override;

    void addTab(const QString &id, const QString &title);
    void addGroup(const QString &tabId, const QString &groupId, const QString &title);
    void addAction(const QString &name, const QString &tabId, const QString &groupId, int row = 0, int column = 0,
                   int style = 0, int span = 0);

    QList<Tab> tabs() const { return m_tabs; }
    QList<Group> groups() const { return m_groups; }
    QList<Action> actions() const { return m_actions; }

private:
    QList<Tab> m_tabs;
    QList<Group> m_groups;
    QList<Action> m_actions;
};

} // namespace norvia::gui
