#pragma once
// Layers whose objects are not table features (a kit map's) answer the
// information tool through these extensions: for the rectangle clicked they
// give list models, one row per object. A row's role ItemRole holds a
// DataItem, which makes what the panel shows when the row is opened: a
// model of the object's fields (with its delegate) or a widget.

#include <norvia/dp/GeoRect.h>
#include <norvia/plugin/Extension.h>

#include <QAbstractListModel>
#include <QMetaType>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractItemDelegate;
class QLabel;

namespace norvia::dp {
class DataObject;
}
namespace norvia::render {
class Layer;
}

namespace norvia::gui {

namespace information {

enum Role {
    ItemRole = Qt::UserRole + 1,      // the row's DataItem
    DataObjectRole = Qt::UserRole + 2, // the data object's id (qint64)
    RowRole = Qt::UserRole + 3,        // the row number
};

struct DataItem
{
    // The opened row's fields; the caller takes both over.
    using ModelFactory = std::function<std::pair<QAbstractItemModel *, QAbstractItemDelegate *>()>;
    // A page of its own, child of the given parent.
    using WidgetFactory = std::function<QWidget *(QWidget *parent)>;

    ModelFactory model;
    WidgetFactory widget;
};

// One row naming the data object, opened as the factory's widget.
class DataItemModelAdapter : public QAbstractListModel
{
    Q_OBJECT
public:
    DataItemModelAdapter(std::shared_ptr<dp::DataObject> object, DataItem::WidgetFactory factory,
                         QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::shared_ptr<dp::DataObject> m_object;
    DataItem::WidgetFactory m_factory;
};

} // namespace information

// The height at a point, in metres.
class zCoordDialog : public QWidget
{
    Q_OBJECT
public:
    zCoordDialog(const QPointF &point, double height, const QString &unitName, QWidget *parent = nullptr);
    QLabel *heightLabel() const { return m_height; }

private:
    QLabel *m_height;
};

using InformationModels = std::vector<std::unique_ptr<QAbstractItemModel>>;

class InformationToolDialogExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    // The models for the layer's objects in the rectangle; empty when none.
    virtual InformationModels model(const dp::GeoRect &rect, const render::Layer *layer) = 0;
    virtual bool isLayerSupport(const render::Layer *layer) const = 0;
};

} // namespace norvia::gui

Q_DECLARE_METATYPE(norvia::gui::information::DataItem)
