#pragma once
// Dialogs of database connections: choosing a connection among those the
// database providers know, and choosing tables of the open connections to
// open. Both are list dialogs and ask the dialog answerer when one is set.

#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataProvider.h>

#include <QObject>
#include <QPointer>

namespace norvia {
class Core;
namespace dp {
class DataCatalog;
}
} // namespace norvia

namespace norvia::gui {

class OpenDbConnectionDialog : public QObject
{
    Q_OBJECT
public:
    OpenDbConnectionDialog(Core *core, QWidget *parent = nullptr);

    // "<provider>: <connection>" for every known connection, in provider order.
    QStringList entries() const;
    // QDialog::Accepted when a connection was chosen.
    int exec();
    // The chosen connection's provider and definition; null before a choice.
    dp::DataProvider *provider() const { return m_provider; }
    std::shared_ptr<dp::DatabaseDefinition> connectionDefinition() const { return m_definition; }

private:
    struct Entry
    {
        dp::DatabaseProvider *provider;
        std::shared_ptr<dp::DatabaseDefinition> definition;
    };
    QList<Entry> known() const;

    Core *m_core;
    QPointer<QWidget> m_parent;
    dp::DataProvider *m_provider = nullptr;
    std::shared_ptr<dp::DatabaseDefinition> m_definition;
};

class OpenDatabaseDialog : public QObject
{
    Q_OBJECT
public:
    // The tables come from the catalog's sources; the core is not asked.
    OpenDatabaseDialog(Core *core, dp::DataCatalog *catalog, QWidget *parent = nullptr);

    // "<connection>: <table>" for each table of the catalog's database sources.
    QStringList entries() const;
    // Opens the chosen tables; QDialog::Accepted when one was chosen.
    int exec();
    const QList<dp::DataObjectPtr> &openedObjects() const { return m_opened; }

signals:
    // A file to remember among the recent files (a TAB file over a query).
    void needAddToRecently(const QString &path);

private:
    struct Entry
    {
        dp::DataSourcePtr source;
        dp::DataObjectDefinitionPtr definition;
    };
    QList<Entry> tables() const;

    QPointer<dp::DataCatalog> m_catalog;
    QPointer<QWidget> m_parent;
    QList<dp::DataObjectPtr> m_opened;
};

} // namespace norvia::gui
