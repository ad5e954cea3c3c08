#pragma once
// The information tool on kit maps: the objects under the clicked
// rectangle, one row each, and the fields of the row opened (which selects
// that object when the settings ask for it); on a map of heights only, the
// height at the rectangle's centre.

#include "PanoramaData.h"

#include <norvia/gui/InformationToolDialogExtension.h>

#include <QAbstractTableModel>
#include <QPointer>

namespace norvia {

class TypedSettings;
namespace dp {
class SelectionManager;
}

namespace gui {

class PanoramaInformationModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    PanoramaInformationModel(PanoramaDataObject *object, QList<PanoramaObjectParameter> objects);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Either may be null: then opening a row restores the previous
    // selection, or announces nothing.
    void setForSelection(TypedSettings *settings, dp::SelectionManager *selection);
    PanoramaDataObject *dataObject() const { return m_object; }
    const PanoramaObjectParameter &item(long row) const { return m_objects.at(int(row)); }

private:
    // The opened row's fields and their delegate.
    std::pair<QAbstractItemModel *, QAbstractItemDelegate *> open(int row) const;

    QPointer<PanoramaDataObject> m_object;
    QList<PanoramaObjectParameter> m_objects;
    QPointer<TypedSettings> m_settings;
    QPointer<dp::SelectionManager> m_selection;
};

// Number, code, key, layer and name of one object, then its semantics.
class PanoramaObjectInformationModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    PanoramaObjectInformationModel(const PanoramaInformationModel *list, long row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QPointer<const PanoramaInformationModel> m_list;
    long m_row;
};

} // namespace gui

class InformationPanoramaToolExtension : public gui::InformationToolDialogExtension
{
    Q_OBJECT
public:
    InformationPanoramaToolExtension();
    ~InformationPanoramaToolExtension() override;

    gui::InformationModels model(const dp::GeoRect &rect, const render::Layer *layer) override;
    bool isLayerSupport(const render::Layer *layer) const override;

private:
    gui::InformationModels vectorModel(const dp::GeoRect &rect, const render::Layer *layer) const;
    gui::InformationModels heightModel(const dp::GeoRect &rect, const render::Layer *layer) const;

    QPointer<TypedSettings> m_settings;
    QPointer<dp::SelectionManager> m_selection;
};

} // namespace norvia
