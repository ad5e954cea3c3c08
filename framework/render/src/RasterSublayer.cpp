#include <norvia/render/RasterSublayer.h>

namespace norvia::render {

RasterSublayer::RasterSublayer(int index, const QString &name, QObject *layer) : MapItem(layer), m_index(index)
{
    setName(name);
}

RasterLayerWithSublayers::~RasterLayerWithSublayers() = default;

} // namespace norvia::render
