#pragma once
// The map layer of an OGR table.

#include <norvia/ogr/OgrExport.h>

#include <norvia/render/OverridenStyleTableLayer.h>

namespace norvia {

class NORVIA_OGR_EXPORT OgrTableLayer : public render::OverridenStyleTableLayer
{
    Q_OBJECT
public:
    explicit OgrTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent = nullptr);
    ~OgrTableLayer() override;
    OgrTableLayer *clone() const override;

protected:
    OgrTableLayer(const OgrTableLayer &other);
};

} // namespace norvia
