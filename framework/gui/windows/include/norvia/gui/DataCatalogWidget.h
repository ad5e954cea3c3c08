#pragma once
// The panel of open data objects: one entry per reference of the catalog,
// in catalog order, kept up to date; its selection is the catalog's. The
// context actions ask for a table window, the schema, a map or the close of
// the chosen references through signals; the window decides what happens.

#include <norvia/dp/DataCatalog.h>

#include <QListWidget>
#include <QPointer>

namespace norvia::gui {

class DataCatalogListView : public QListWidget
{
    Q_OBJECT
public:
    explicit DataCatalogListView(QWidget *parent = nullptr);

    void setCatalog(dp::DataCatalogWithSelection *catalog);
    QList<dp::DataObjectRefPtr> refs() const { return m_refs; }
    QList<dp::DataObjectRefPtr> selectedRefs() const;
    // The context actions: show as table, show the schema, show on a map, close.
    void createActions();

signals:
    void closing(const QList<norvia::dp::DataObjectRefPtr> &refs);
    void showBrowser(const norvia::dp::DataObjectRefPtr &ref);
    void showTableSchema(const norvia::dp::DataObjectRefPtr &ref);
    void showMapper(const QList<norvia::dp::DataObjectRefPtr> &refs);

private:
    void refresh();
    dp::DataObjectRefPtr currentRef() const;

    QPointer<dp::DataCatalogWithSelection> m_catalog;
    QList<dp::DataObjectRefPtr> m_refs;
};

class DataCatalogWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DataCatalogWidget(QWidget *parent = nullptr);

    DataCatalogListView *listView() const { return m_list; }
    // Shows the catalog's objects from now on.
    void setView(dp::DataCatalogWithSelection *catalog);

private:
    DataCatalogListView *m_list;
};

} // namespace norvia::gui
