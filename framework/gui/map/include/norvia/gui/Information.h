#pragma once
// Feature information: the "InfoTool" asks the mediator to show the
// attributes of the feature clicked on the map (or the record a layer of
// objects of its own gives, or the list of objects an information
// extension gives for its layer); the information panel shows what the
// mediator holds.

#include <norvia/gui/InformationToolDialogExtension.h>
#include <norvia/gui/Tool.h>

#include <norvia/dp/Feature.h>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QConcatenateTablesProxyModel;
class QLabel;
class QListView;
class QStackedWidget;
class QTableView;
class QTableWidget;

namespace norvia::plugin {
class ExtensionManager;
}

namespace norvia::gui {

class MapView;

// A plug-in's own presentation of some features' information.
class InformationDialogExtension : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class InformationMediator : public QObject
{
    Q_OBJECT
public:
    explicit InformationMediator(const QList<InformationDialogExtension *> &extensions = {},
                                 QObject *parent = nullptr);
    ~InformationMediator() override;

    // The feature shown, with the name of the table it comes from; null after clear().
    dp::FeaturePtr feature() const { return m_feature; }
    QString tableName() const { return m_tableName; }
    // Attribute name and display text of every non-geometry value.
    QList<QPair<QString, QString>> attributes() const;

    void showFeature(const dp::FeaturePtr &feature, const QString &tableName);
    void clear();

    // The objects an extension listed, its models one after the other; the
    // first row is opened. Null while a feature or nothing is shown.
    void showModels(InformationModels models, const QString &title);
    QAbstractItemModel *objects() const;
    // Opens a row of objects(): its fields (detail()) or its page (detailPage()).
    void openObject(int row);
    QAbstractItemModel *detail() const { return m_detail; }
    QAbstractItemDelegate *detailDelegate() const;
    const information::DataItem::WidgetFactory &detailPage() const { return m_detailPage; }

signals:
    void featureChanged();
    void objectsChanged();
    void detailChanged();

private:
    void dropModels();

    QList<QPointer<InformationDialogExtension>> m_extensions;
    dp::FeaturePtr m_feature;
    QString m_tableName;
    InformationModels m_models;
    std::unique_ptr<QConcatenateTablesProxyModel> m_objects;
    QPointer<QAbstractItemModel> m_detail;
    QPointer<QAbstractItemDelegate> m_detailDelegate;
    information::DataItem::WidgetFactory m_detailPage;
};

class InformationTool : public Tool
{
    Q_OBJECT
public:
    InformationTool(MapView *view, InformationMediator *mediator, plugin::ExtensionManager *extensions = nullptr);
    bool mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The objects of the first visible layer an extension serves; false when none.
    bool showExtensionObjects(const QPoint &point);

    QPointer<InformationMediator> m_mediator;
    QPointer<plugin::ExtensionManager> m_extensions;
};

class InformationToolController : public ToolController
{
    Q_OBJECT
public:
    InformationToolController(InformationMediator *mediator, WidgetManagerService *widgets,
                              plugin::ExtensionManager *extensions, QObject *parent = nullptr);

    bool accepts(ItemView *view) const override;

protected:
    Tool *createTool(ItemView *view) override;

private:
    QPointer<InformationMediator> m_mediator;
    QPointer<plugin::ExtensionManager> m_extensions;
};

// The information panel's content.
class InformationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit InformationWidget(InformationMediator *mediator, QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }
    // The objects listed and the fields of the one opened.
    QListView *objectList() const { return m_objectList; }
    QTableView *detailView() const { return m_detailView; }
    // The opened object's own page, when it has one.
    QWidget *detailPage() const { return m_page; }

private:
    void refresh();
    void showObjects();
    void showDetail();

    QPointer<InformationMediator> m_mediator;
    QLabel *m_title;
    QStackedWidget *m_pages;
    QTableWidget *m_table;
    QListView *m_objectList;
    QStackedWidget *m_details;
    QTableView *m_detailView;
    QPointer<QWidget> m_page;
};

} // namespace norvia::gui
