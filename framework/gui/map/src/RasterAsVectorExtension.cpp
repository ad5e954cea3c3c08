/*
 * Keeps a process-wide list of the living extensions and finds the one that serves a given layer.
 * Construction enters an object in the list and destruction takes it out, both under one mutex.
 * The virtual methods here answer "nothing" or "not done", so a subclass overrides just the
 * operations it supports.
 */
#include <norvia/gui/RasterAsVectorExtension.h>

#include <QMutex>
#include <QMutexLocker>

namespace norvia::gui {

namespace {

QMutex g_lock;
QList<RasterAsVectorExtension *> &extensions()
{
    static QList<RasterAsVectorExtension *> list;
    return list;
}

} // namespace

RasterAsVectorExtension::RasterAsVectorExtension()
{
    const QMutexLocker locked(&g_lock);
    extensions().append(this);
}

RasterAsVectorExtension::~RasterAsVectorExtension()
{
    const QMutexLocker locked(&g_lock);
    extensions().removeAll(this);
}

QList<RasterAsVectorExtension *> RasterAsVectorExtension::registered()
{
    const QMutexLocker locked(&g_lock);
    // Returns a copy made under the lock, so the caller can walk it while other extensions come
    // and go.
    return extensions();
}

bool RasterAsVectorExtension::deleteSelection(render::Layer *) const
{
    return false;
}

QList<QVariant> RasterAsVectorExtension::listLayers(render::Layer *) const
{
    return {};
}

QList<QPair<int, QString>> RasterAsVectorExtension::simpleListLayers(const dp::DataObjectPtr &) const
{
    return {};
}

dp::CursorPtr RasterAsVectorExtension::layerAsCursor(const dp::DataObjectPtr &, int, dp::TableSchema &, quint64 *count) const
{
    // The count is optional; when asked for, it is zeroed to agree with the null cursor.
    if (count)
        *count = 0;
    return nullptr;
}

QVariant RasterAsVectorExtension::getLayerParamInRaster(render::Layer *, const QVector<dp::FeaturePtr> &, QWidget *) const
{
    return {};
}

bool RasterAsVectorExtension::insertFeatureList(const QVector<dp::FeaturePtr> &, render::Layer *, const QVariant &) const
{
    return false;
}

quint64 RasterAsVectorExtension::currentChangeIndex(render::Layer *) const
{
    return 0;
}

bool RasterAsVectorExtension::canRollForward(render::Layer *) const
{
    return false;
}

bool RasterAsVectorExtension::rollForward(render::Layer *)
{
    return false;
}

bool RasterAsVectorExtension::rollBack_impl(render::Layer *, quint64)
{
    return false;
}

RasterAsVectorExtension *RasterAsVectorExtension::serving(render::Layer *layer)
{
    // Extensions are asked in the order of their construction and the first to accept wins. The
    // mutex is free during the calls.
    for (RasterAsVectorExtension *extension : registered())
        if (extension->isLayerSupport(layer))
            return extension;
    return nullptr;
}

} // namespace norvia::gui
