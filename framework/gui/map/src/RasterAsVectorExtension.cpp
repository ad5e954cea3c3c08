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
    return extensions();
}

RasterAsVectorExtension *RasterAsVectorExtension::serving(render::Layer *layer)
{
    for (RasterAsVectorExtension *extension : registered())
        if (extension->isLayerSupport(layer))
            return extension;
    return nullptr;
}

} // namespace norvia::gui
