#include <norvia/python/render/ShadowMap.h>

#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>

#include <stdexcept>

namespace norvia::python::render {

using norvia::render::Map;
using norvia::render::Report;

ShadowMap::ShadowMap(Map *map) : m_map(map, false) {}

ShadowMap::ShadowMap(Map *map, bool owned) : m_map(map, owned) {}

namespace {

Map *mapOf(const std::vector<const ShadowLayer *> &layers)
{
    auto *map = new Map;
    for (const ShadowLayer *layer : layers) {
        if (!layer || !layer->layer())
            continue;
        if (!map->coordSystem())
            map->setCoordSystem(layer->coordSystem());
        map->rootGroup()->append(layer->layer()->clone());
    }
    return map;
}

} // namespace

ShadowMap::ShadowMap(const std::vector<const ShadowLayer *> &layers) : ShadowMap(mapOf(layers), true) {}

ShadowMap::~ShadowMap() = default;

QPointer<Map> ShadowMap::innerObj_impl() const
{
    return m_map.get();
}

Map &ShadowMap::alive() const
{
    Map *map = innerObj_impl();
    if (!map)
        innerObjectGone<Map>();
    return *map;
}

std::vector<std::unique_ptr<ShadowLayer>> ShadowMap::layers() const
{
    std::vector<std::unique_ptr<ShadowLayer>> result;
    for (norvia::render::Layer *layer : alive().layers()) {
        // A kind without a wrapper of its own still shows with the base operations.
        try {
            result.push_back(ShadowLayer::create(layer));
        } catch (const std::logic_error &) {
            result.push_back(std::make_unique<ShadowLayer>(layer));
        }
    }
    return result;
}

std::unique_ptr<ShadowLayer> ShadowMap::editableLayer() const
{
    norvia::render::Layer *layer = alive().editableLayer();
    return layer ? std::make_unique<ShadowVectorLayer>(layer) : nullptr;
}

void ShadowMap::setEditableLayer(const ShadowLayer &layer)
{
    alive().setEditableLayer(layer.layer());
}

void ShadowMap::resetEditableLayer()
{
    alive().setEditableLayer(nullptr);
}

cs::CoordSystemPtr ShadowMap::coordSystem() const
{
    return alive().coordSystem();
}

std::unique_ptr<ShadowMap> ShadowMap::clone() const
{
    return std::unique_ptr<ShadowMap>(new ShadowMap(alive().clone(), true));
}

ShadowReport::ShadowReport(Report *report) : m_report(report, false) {}

ShadowReport::ShadowReport() : m_report(new Report, true) {}

Report &ShadowReport::alive() const
{
    if (!report())
        innerObjectGone<Report>();
    return *report();
}

QString ShadowReport::name() const
{
    return alive().name();
}

void ShadowReport::setName(const QString &name)
{
    alive().setName(name);
}

int ShadowReport::itemCount() const
{
    return alive().items().size();
}

} // namespace norvia::python::render
