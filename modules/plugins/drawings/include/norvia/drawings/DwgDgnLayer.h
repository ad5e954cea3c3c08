#pragma once
// The map layer of an opened drawing: the picture the drawing library
// renders for exactly the part of the view plane a map window shows, in the
// view plane of the object's orientation, labelled with its system, and
// the entities the user selected, kept as features and drawn over it.

#include <norvia/drawings/DwgDgnData.h>
#include <norvia/drawings/DwgDgnRasterizer.h>
#include <norvia/drawings/DwgDgnSelection.h>

#include <norvia/dp/Cursor.h>

#include <norvia/dp/GeoRect.h>
#include <norvia/render/RasterLayer.h>
#include <norvia/render/RasterSelection.h>

#include <QMutex>

namespace norvia::drawings {

class DwgDgnLayer : public render::ReprojectableLayer,
                    public render::RasterLayerWithProperties,
                    public render::RasterObjectSelection
{
    Q_OBJECT
public:
    // The library's errors leave the constructor.
    DwgDgnLayer(const std::shared_ptr<DwgDgnDataObject> &object, QObject *parent);

    render::Layer *clone() const override;
    std::shared_ptr<DwgDgnDataObject> dataObject() const { return m_object; }
    cs::CoordSystemPtr coordSystem() const override { return m_bounds.coordSystem(); }
    QRectF boundingRect() const override { return m_bounds.rect(); }
    const DwgDgnRasterizer &rasterizer() const { return m_rasterizer; }

    void clearSelection() override;
    int numSelected() const;
    // Over a copy of the selected features: later changes do not reach it.
    dp::CursorPtr selectionAsCursor() const;
    // The entities under the polygon (native coordinates): they replace the
    // selection, or with Qt::AddToSelection those already selected drop out
    // and the others join. A failure leaves the selection as it was.
    void addSelectionInRegion(const QVector<QPointF> &region, Qt::ItemSelectionOperation operation);

    // The map's selection tools: a toggle adds, anything else replaces.
    bool selectInObject(const QVector<QPointF> &polygon, render::RasterSelectionMode mode) override;
    bool hasSelection() const override { return numSelected() > 0; }
    // The first entity under the polygon, for the information tool.
    std::shared_ptr<dp::Feature> objectAt(const QVector<QPointF> &polygon) const override;

    // False, with nothing drawn, for an empty viewport or one whose scales
    // differ by more than twice; the library's errors leave it. True once
    // the selection is drawn over the picture.
    bool renderInNativeProjection(const render::MapContext &context) const override;

private:
    DwgDgnLayer(const DwgDgnLayer &other);
    // The entities under the polygon, into a copy of the selection emptied; the lock is held.
    DwgDgnSelection entitiesUnder(const QVector<QPointF> &region) const;

    std::shared_ptr<DwgDgnDataObject> m_object;
    dp::GeoRect m_bounds;
    DwgDgnSelection m_selection;
    // Before the view's mutex, never after.
    mutable QMutex m_lock;
    mutable DwgDgnRasterizer m_rasterizer;
};

} // namespace norvia::drawings
