#pragma once
// The user's way into a WMS service: "Открыть WMS..." runs RegisterWmsDialog,
// where a stored server is chosen, its capabilities load (or come from the
// catalog's open source of the same address), its layer tree shows, the
// user builds the ordered list of chosen layers with their styles, picks
// the image format and the system, and OK opens the layer set (writing its
// WMS TAB file when the settings ask for one).

#include <norvia/gui/DataObjectOpenerExtension.h>
#include <norvia/wms/WmsDataProvider.h>
#include <norvia/yarvik/RegisterWebDialog.h>
#include <norvia/yarvik/WebDataObjectOpenerExtension.h>

#include <QAbstractListModel>
#include <QPointer>
#include <QTreeView>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItem;
class QStandardItemModel;

namespace norvia {

class NetworkProgressWidget;
class WmsTreeView;

// One chosen layer: its caption and its layer map (the tree node's, with the
// codes and styles of its ancestors).
using WmsLayerEntry = QPair<QString, QVariantMap>;

class WmsLayerModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // One row at a time; destinationChild is the row's final place.
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count, const QModelIndex &destinationParent,
                  int destinationChild) override;

    void appendEntries(const QList<WmsLayerEntry> &entries);
    void removeEntry(const QModelIndex &index);
    void removeEntries(QModelIndexList indexes);
    void clearEntries();

private:
    QList<WmsLayerEntry> m_entries;
};

class WmsTreeView : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;

signals:
    void selectionChanged(const QList<QStandardItem *> &selected);

protected slots:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
};

// The widgets of the dialog's own form.
struct RegisterWmsWidget
{
    void setupUi(QWidget *form);

    QLabel *label_2, *label_3, *label_4, *label_5, *label_6, *label_8, *label_9;
    QComboBox *cbFormats;
    QComboBox *cbProjection;
    QLineEdit *leProjection;
    QCheckBox *cbExplicitSwapAxis;
    WmsTreeView *treeView;
    QListView *listView;
    QPushButton *pbAdd, *pbRemove, *pbUp, *pbDown;
    QLineEdit *leName;
    QLineEdit *leAbstract;
    QComboBox *cbStyle;
};

class RegisterWmsDialog : public RegisterWebDialog
{
    Q_OBJECT
public:
    static RegisterWmsDialog *create(WmsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent);
    RegisterWmsDialog(WmsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent);
    ~RegisterWmsDialog() override;

    const RegisterWmsWidget &form() const { return *m_form; }
    WmsLayerModel *layerModel() const { return m_layers; }
    const std::shared_ptr<WmsDataSource> &currentSource() const { return m_source; }

    std::shared_ptr<dp::WebDefinition> webDefinition(const QString &name) const;
    void updateCurrentDataSource(const std::shared_ptr<dp::WebDefinition> &definition);
    void setCapabilitiesReady(bool ready);
    void clearElements();
    QList<WmsLayerProperties> getChosenWmsLayers(const QString &crs) const;
    QList<WmsLayerEntry> addChildsListItem(QStandardItem *item, QStandardItemModel *model) const;
    WmsLayerEntry addListItem(const QModelIndex &index, QStandardItem *item, QStandardItemModel *model) const;
    void listWidgetContentChanged();
    void updateListBtnEnabled(const QModelIndexList &indexes);
    void updateStyleCb(const QVariantMap &styles);
    void saveToFile(const QString &path);
    std::shared_ptr<dp::DataObject> resultDataObject() const { return m_result; }
    QString paramCapabilites(const QString &key) const;
    void connectGui();

public slots:
    void onReadyCapabilities();
    void onSelectionChanged(const QList<QStandardItem *> &selected);
    void onAddClicked();
    void onTreeViewDoubleClicked(const QModelIndex &index);
    void onRemoveClicked();
    void onListWidgetDoubleClicked(const QModelIndex &index);
    void onProjectionActivated(int index);
    void onStyleActivated(int index);
    void onUpClicked();
    void onDownClicked();
    void onListWidgetSelectionChanged();
    void accept() override;

protected:
    void init_impl() override;
    QString typeServer() const override { return QStringLiteral("wms"); }
    void clearCurrentIndex_impl() override;
    PropertyDialogFactory createPropertyDialog() override;
    void onDetailsImpl() override;
    void cbServersCurrentIndexChanged_impl(const QString &name, const QJsonObject &server) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void closeProgress();
    void acceptImpl();

    std::unique_ptr<RegisterWmsWidget> m_form;
    WmsDataProvider *m_provider;
    dp::DataCatalog *m_catalog;
    std::shared_ptr<dp::DataObject> m_result;
    std::shared_ptr<WmsDataSource> m_source;
    QMetaObject::Connection m_certificateConnection;
    QMetaObject::Connection m_failureConnection;
    WmsLayerModel *m_layers;
    QPointer<NetworkProgressWidget> m_progress;
    // Whether cbStyle was last filled from the chosen list's selection (not the tree's).
    bool m_stylesFromList = false;
};

class WmsDataObjectOpenerExtension : public WebDataObjectOpenerExtension
{
    Q_OBJECT
public:
    WmsDataObjectOpenerExtension();

    void openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent) override;

protected:
    QAction *createOpenerAction(QObject *parent) const override;
};

} // namespace norvia
