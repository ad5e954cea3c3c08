#pragma once
// The application's ready-made widgets for a script's own dialogs and
// panels: a container that frames a widget in a dialog with Ok and Cancel,
// the list of document windows, the data catalog's list, and progress
// dialogs of script tasks.

#include <norvia/gui/DataCatalogWidget.h>
#include <norvia/gui/Mediators.h>
#include <norvia/gui/ToolPanelHandlers.h>
#include <norvia/python/gui/WidgetMaker.h>

#include <QAbstractListModel>
#include <QListView>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace norvia::cs {
class CoordSystem;
}

class QDialog;

namespace norvia {
class Gui;
namespace dp {
class DataObject;
}
namespace gui {
class ChooseCoordSystemContainerWidget;
class LayerControlWidget;
class MapViewManager;
class WidgetManagerService;
} // namespace gui
} // namespace norvia

namespace norvia::python::concurrent {
class ShadowTask;
}

namespace norvia::python::gui {

class ShadowGui;

// Makes the handlers that show a script's panels in the active-tool dock.
class ShadowActiveToolPanelMediator : public QObject
{
    Q_OBJECT
public:
    explicit ShadowActiveToolPanelMediator(const ShadowGui *gui);
    // A child of the application's mediator; the inner-object message once the application is gone.
    norvia::gui::ActiveToolPanelHandlerBase *make_handler(norvia::gui::ToolPanelHandlerType type) const;

private:
    QPointer<norvia::gui::ActiveToolPanelMediator> m_mediator;
};

// The catalogue of coordinate systems inside a dialog of the script's: the
// dialog holds the chooser (in its layout, or in a new one).
class ShadowChooseCoordSystemWidget
{
public:
    using Maker = WidgetMaker<norvia::gui::ChooseCoordSystemContainerWidget,
                              const std::shared_ptr<norvia::cs::CoordSystem> &, QWidget *>;
    ShadowChooseCoordSystemWidget(const std::shared_ptr<norvia::cs::CoordSystem> &cs, QDialog *parentDialog,
                                  const Maker &make = Maker());

    // Empty once the dialog and its chooser are gone.
    std::shared_ptr<norvia::cs::CoordSystem> chosenCoordSystem() const;
    norvia::gui::ChooseCoordSystemContainerWidget *widget() const;

private:
    QPointer<norvia::gui::ChooseCoordSystemContainerWidget> m_container;
};

// Decorates the dialog: the widget above an Ok/Cancel row, the widget's title on the dialog.
class ShadowWidgetContainer
{
public:
    ShadowWidgetContainer(QWidget *internalWidget, QDialog *parentDialog);
};

// The document windows of the widget manager service: title, icon and the
// widget itself (Qt::UserRole). It resets whenever a window opens or closes,
// so a row always names the window it shows.
class ListWindowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ListWindowModel(norvia::gui::WidgetManagerService *service, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QPointer<norvia::gui::WidgetManagerService> m_service;
};

class ShadowListWindowWidget : public QListView
{
    Q_OBJECT
public:
    explicit ShadowListWindowWidget(const ShadowGui *gui, QWidget *parent = nullptr);
    ~ShadowListWindowWidget() override;

signals:
    void selectionChanged(QWidget *widget);

public slots:
    void sl_selectionChanged();

private:
    ListWindowModel *m_model;
};

// The layer control of the current map view with the commands of the
// program's own, made once for every such control of the process.
class ShadowLayerControlWidget : public QObject
{
    Q_OBJECT
public:
    using Maker = WidgetMaker<norvia::gui::LayerControlWidget, norvia::gui::MapViewManager *>;
    explicit ShadowLayerControlWidget(const ShadowGui *gui, const Maker &make = Maker());
    ~ShadowLayerControlWidget() override;

    norvia::gui::LayerControlWidget *widget() const;

signals:
    void mapViewActivated(QWidget *mapView);

private:
    QPointer<norvia::gui::LayerControlWidget> m_widget;
};

class ShadowDataCatalogWidget : public QObject
{
    Q_OBJECT
public:
    using Maker = WidgetMaker<norvia::gui::DataCatalogWidget>;
    explicit ShadowDataCatalogWidget(const ShadowGui *gui, const Maker &make = Maker());
    ~ShadowDataCatalogWidget() override;

    norvia::gui::DataCatalogWidget *widget() const { return m_widget.data(); }
    // None once the list is gone.
    norvia::gui::DataCatalogListView *listWidget() const;
    // The data objects of the selected entries, in the list's order.
    QList<std::shared_ptr<dp::DataObject>> dataObjectsSelected() const;

signals:
    void selectionChanged();

private:
    QPointer<norvia::gui::DataCatalogWidget> m_widget;
    QPointer<norvia::gui::DataCatalogListView> m_list;
};

struct ShadowProgressSpec
{
    QString description;
    QString window_title;
    // Bit 1: no Cancel button; bit 2 passes on as it is.
    int flags = 0;
};

class ShadowProgressElementFactory
{
public:
    virtual ~ShadowProgressElementFactory();
    // A new dialog following the task's progress handler; the dialog deletes itself once the task has finished.
    static QDialog *make_dialog_for_task(const concurrent::ShadowTask *task, const ShadowProgressSpec &spec);
    // The dialog's flags for a script's progress flags.
    static int progressFlags(int flags);
};

} // namespace norvia::python::gui
