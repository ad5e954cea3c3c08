/*
 * Answers the information tool with models: a list of found objects for a vector map, or a dialog
 * showing one height for a map that has only heights. The list hands out a function for each row,
 * and calling it creates the model of that row's fields and updates the selection on the map. The
 * fields model copies nothing: it reads the list through a weak pointer and a row number, so it
 * has no rows once the list is gone or emptied. Settings and the selection manager come from the
 * dependency manager and are passed to each new list before it is returned.
 */
#include "PanoramaInformation.h"

#include "PanoramaLayer.h"

#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>
#include <norvia/dp/SelectionManager.h>

#include <QStyledItemDelegate>

#include <algorithm>

namespace norvia {

namespace gui {

// Without a data object the rows are still listed, but nothing renames or clears them later.
PanoramaInformationModel::PanoramaInformationModel(PanoramaDataObject *object, QList<PanoramaObjectParameter> objects)
    : m_object(object), m_objects(std::move(objects))
{
    if (!object)
        return;
    // The table's name is part of every row's text, so a rename touches all rows. An empty list
    // has no last index to report.
    connect(object, &dp::DataObject::nameChanged, this, [this] {
        if (!m_objects.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
    });
    // With no rows the range would run from 0 to -1, so an empty list, as after an earlier close
    // request, is left alone.
    connect(object, &dp::DataObject::closeRequested, this, [this] {
        if (m_objects.isEmpty())
            return;
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        m_objects.clear();
        endRemoveRows();
    });
}

int PanoramaInformationModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row, and a flat table has none.
    return parent.isValid() ? 0 : m_objects.size();
}

int PanoramaInformationModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant PanoramaInformationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_objects.size())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        // Key 17 in a table named roads reads "17 (таблица roads)".
        return tr("%1 (таблица %2)").arg(m_objects.at(row).key).arg(m_object ? m_object->name() : QString());
    case information::ItemRole:
        // The function holds this model's address and the row number, so it must not be called
        // after the model is destroyed. The row is checked again in open(), as the list may have
        // been emptied meanwhile.
        return QVariant::fromValue(information::DataItem{[this, row] { return open(row); }, {}});
    case information::DataObjectRole:
        return m_object ? QVariant(qint64(m_object->originalObject()->dataObjectId())) : QVariant();
    case information::RowRole:
        return row;
    default:
        return QVariant();
    }
}

// Both are read when a row is opened, so this has to be called before that. They are held weakly
// and read as null once deleted.
void PanoramaInformationModel::setForSelection(TypedSettings *settings, dp::SelectionManager *selection)
{
    m_settings = settings;
    m_selection = selection;
}

// Although const, this changes the selection on the map. A row past the end gives a fields model
// without rows and leaves the map as it was.
std::pair<QAbstractItemModel *, QAbstractItemDelegate *> PanoramaInformationModel::open(int row) const
{
    auto *fields = new PanoramaObjectInformationModel(this, row);
    if (m_object && row < m_objects.size()) {
        connect(m_object, &dp::DataObject::closeRequested, fields, &QObject::deleteLater);
        PanoramaInterface *kitMap = m_object->panoramaInterface();
        // Without settings the value stays invalid and counts as no.
        const QVariant select = m_settings ? m_settings->value(TypedSettings::Key::SelectByInformationTool) : QVariant();
        if (select.canConvert<bool>() && select.toBool())
            kitMap->selectObjectByKey(m_objects.at(row).key, false);
        else
            kitMap->restorePreviousSelection();
        if (m_selection)
            emit m_selection->selectionChanged(dp::SelectionChangeInfo());
        // Comes after the selection has changed, so that the redraw shows the new state.
        emit kitMap->needRedrawLayer(render::RedrawSelection);
    }
    // The delegate is a child of the fields model and is deleted with it, also when a close
    // request deletes the model.
    return {fields, new QStyledItemDelegate(fields)};
}

PanoramaObjectInformationModel::PanoramaObjectInformationModel(const PanoramaInformationModel *list, long row)
    : m_list(list), m_row(row)
{
}

int PanoramaObjectInformationModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list || m_row >= m_list->rowCount())
        return 0;
    // Five fixed fields, then one row per semantic: an object with 3 semantics has 8 rows, and row
    // 7 shows semantics entry 2.
    return 5 + m_list->item(m_row).semantics.size();
}

int PanoramaObjectInformationModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant PanoramaObjectInformationModel::data(const QModelIndex &index, int role) const
{
    // rowCount() is 0 when the list is gone or no longer has the row, so this check also guards
    // the uses of m_list and item() below.
    if (!index.isValid() || index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole)
        || index.row() >= rowCount())
        return QVariant();
    const PanoramaObjectParameter &object = m_list->item(m_row);
    // The order here must match headerData(), and the offset 5 must match rowCount().
    switch (index.row()) {
    case 0:
        return QVariant::fromValue<long>(object.key);
    case 1:
        return QVariant::fromValue<long>(object.excode);
    case 2:
        return object.rscKey;
    case 3: {
        // The layer's name is looked up on the map at each request; once the data object is gone
        // the field is empty.
        PanoramaDataObject *dataObject = m_list->dataObject();
        return dataObject ? dataObject->panoramaInterface()->getLayerName(object.layerNum) : QString();
    }
    case 4:
        return object.name;
    default:
        return object.semantics.at(index.row() - 5).second;
    }
}

QVariant PanoramaObjectInformationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Field names label the rows, so only the vertical header has text.
    if (orientation != Qt::Vertical || role != Qt::DisplayRole || section < 0 || section >= rowCount())
        return QVariant();
    switch (section) {
    case 0:
        return tr("Номер");
    case 1:
        return tr("Код");
    case 2:
        return tr("Ключ");
    case 3:
        return tr("Слой");
    case 4:
        return tr("Имя");
    default:
        return m_list->item(m_row).semantics.at(section - 5).first;
    }
}

} // namespace gui

// Each callback stores the object it is handed, cast through the meta-object, which gives null for
// an object of another class. Until a callback runs, its pointer is null and the models do without
// it.
InformationPanoramaToolExtension::InformationPanoramaToolExtension()
{
    dependencyManager()->addDependency(&TypedSettings::staticMetaObject,
                                       QString::fromLatin1(TypedSettings::staticMetaObject.className()),
                                       [this](QObject *object) {
                                           m_settings = static_cast<TypedSettings *>(TypedSettings::staticMetaObject.cast(object));
                                       });
    dependencyManager()->addDependency(&dp::SelectionManager::staticMetaObject,
                                       QString::fromLatin1(dp::SelectionManager::staticMetaObject.className()),
                                       [this](QObject *object) {
                                           m_selection = static_cast<dp::SelectionManager *>(
                                               dp::SelectionManager::staticMetaObject.cast(object));
                                       });
}

InformationPanoramaToolExtension::~InformationPanoramaToolExtension() = default;

bool InformationPanoramaToolExtension::isLayerSupport(const render::Layer *layer) const
{
    const auto *panorama = qobject_cast<const render::PanoramaLayer *>(layer);
    if (!panorama || !panorama->panoramaObject())
        return false;
    return panorama->isVector() || panorama->panoramaObject()->hasZCoord();
}

gui::InformationModels InformationPanoramaToolExtension::model(const dp::GeoRect &rect, const render::Layer *layer)
{
    // Past this check the cast below cannot give null. A vector map takes the first branch even if
    // it also has heights.
    if (!isLayerSupport(layer))
        return {};
    const auto *panorama = qobject_cast<const render::PanoramaLayer *>(layer);
    if (panorama->isVector())
        return vectorModel(rect, layer);
    return heightModel(rect, layer);
}

gui::InformationModels InformationPanoramaToolExtension::vectorModel(const dp::GeoRect &rect,
                                                                     const render::Layer *layer) const
{
    const auto *panorama = qobject_cast<const render::PanoramaLayer *>(layer);
    const std::shared_ptr<PanoramaDataObject> object = panorama->panoramaObject();
    PanoramaInterface *kitMap = object->panoramaInterface();
    if (!kitMap->canVectorEdit())
        return {};
    const cs::CoordSystemPtr system = panorama->renderCoordSystem();
    dp::GeoRect search = rect;
    // The search runs in the layer's system. If either system is missing, or both are equal, the
    // rectangle is used as it came.
    if (rect.coordSystem() && system && !rect.coordSystem()->isEqual(*system, cs::CoordSystem::CheckInternalRect))
        search = rect.transformedToCoordSystem(system);
    if (search.isUnknown())
        return {};
    // The rectangle's closed outline.
    PanoramaObjectParameterList objects = kitMap->selectionForInfo(QPolygonF(search.rect()), system && system->isLatLong());
    if (objects.isEmpty())
        return {};
    // The object found last becomes the first row: keys 3, 8, 5 are listed as 5, 8, 3.
    std::reverse(objects.begin(), objects.end());
    // The list gets a bare pointer and watches it weakly, so it does not keep the data object
    // alive.
    auto model = std::make_unique<gui::PanoramaInformationModel>(object.get(), std::move(objects));
    model->setForSelection(m_settings, m_selection);
    gui::InformationModels models;
    models.push_back(std::move(model));
    return models;
}

gui::InformationModels InformationPanoramaToolExtension::heightModel(const dp::GeoRect &rect,
                                                                     const render::Layer *layer) const
{
    const auto *panorama = qobject_cast<const render::PanoramaLayer *>(layer);
    const std::shared_ptr<PanoramaDataObject> object = panorama->panoramaObject();
    if (!object || !object->hasZCoord())
        return {};
    // A rectangle at (10, 20) of size 4 by 2 is sampled at (12, 21), in its own coordinate system,
    // which is passed along with the point.
    const QPointF centre(rect.rect().x() + 0.5 * rect.rect().width(), rect.rect().y() + 0.5 * rect.rect().height());
    bool ok = false;
    const double height = object->getZcoord(centre, rect.coordSystem(), ok);
    // A failed lookup gives no model at all rather than a made-up height.
    if (!ok)
        return {};
    // Heights are metres whatever the map's own unit (degrees on a geographic map).
    const auto *metre = cs::OrvexFactory::defaultOrvexFactory()->projectionParamsManager()->unitByID(7, std::nothrow);
    // The nothrow lookup gives null for a missing unit, and the label is then a plain "m".
    const QString unit = metre ? metre->localizedName() : QStringLiteral("m");
    gui::InformationModels models;
    // Centre, height and unit are copied into the function, so the dialog can be created after
    // this call has returned.
    models.push_back(std::make_unique<gui::information::DataItemModelAdapter>(
        object, [centre, height, unit](QWidget *parent) { return new gui::zCoordDialog(centre, height, unit, parent); }));
    return models;
}

} // namespace norvia
