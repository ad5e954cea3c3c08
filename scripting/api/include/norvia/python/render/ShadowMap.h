#pragma once
// Maps and reports as scripts hold them: one that lives in a window,
// watched, or a new one of the script's own. Once the object is gone the
// calls raise the inner-object message.

#include <norvia/cs/CoordSystem.h>
#include <norvia/python/render/LooseObject.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace norvia::python::render {

class ShadowLayer;

class ShadowMap
{
public:
    // Watches the map.
    explicit ShadowMap(norvia::render::Map *map);
    // A new map of copies of the layers, the first on top, in the first's system.
    explicit ShadowMap(const std::vector<const ShadowLayer *> &layers);
    virtual ~ShadowMap();

    virtual QPointer<norvia::render::Map> innerObj_impl() const;
    bool isValid() const { return innerObj_impl() != nullptr; }
    // The map's layers, top first.
    std::vector<std::unique_ptr<ShadowLayer>> layers() const;
    std::unique_ptr<ShadowLayer> editableLayer() const;
    // A layer of another map (or a gone one) leaves the map without one.
    void setEditableLayer(const ShadowLayer &layer);
    void resetEditableLayer();
    cs::CoordSystemPtr coordSystem() const;
    // The root of the map's layer tree; null once the map is gone.
    norvia::render::LayerGroup *rootGroup() const;
    // A copy of the map, the script's own.
    std::unique_ptr<ShadowMap> clone() const;

private:
    ShadowMap(norvia::render::Map *map, bool owned);
    norvia::render::Map &alive() const;

    LooseObject<norvia::render::Map> m_map;
};

class ShadowReport
{
public:
    // Watches the report.
    explicit ShadowReport(norvia::render::Report *report);
    // A new empty report (one A4 page), the script's until a view shows it.
    ShadowReport();

    // Null once the report is gone.
    norvia::render::Report *report() const { return m_report.get(); }
    bool isValid() const { return report() != nullptr; }
    QString name() const;
    void setName(const QString &name);
    int itemCount() const;

private:
    norvia::render::Report &alive() const;

    LooseObject<norvia::render::Report> m_report;
};

} // namespace norvia::python::render
