#include <norvia/ogr/OgrTableLayer.h>

namespace norvia {

OgrTableLayer::OgrTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : render::OverridenStyleTableLayer(table, parent)
{
}

OgrTableLayer::OgrTableLayer(const OgrTableLayer &other) = default;

OgrTableLayer::~OgrTableLayer() = default;

OgrTableLayer *OgrTableLayer::clone() const
{
    return new OgrTableLayer(*this);
}

} // namespace norvia
