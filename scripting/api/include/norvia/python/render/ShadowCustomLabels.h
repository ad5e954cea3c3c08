#pragma once
// The custom labels of a map's features as scripts read and set them: a JSON
// object of "expression", "angle", "endType" and "pos" ({"coord": WKT of a
// point, "cs": its system as a tagged string}) per layer and feature id.

#include <norvia/render/Map.h>

#include <QJsonObject>
#include <QPointer>

namespace norvia::python::render {

class ShadowLayer;

class ShadowCustomLabels
{
public:
    explicit ShadowCustomLabels(norvia::render::Map *map) : m_map(map) {}

    // Stores, replaces or (with an empty object) removes the label; the
    // position is kept in the layer's system. A "cs" no parser takes raises
    // its message and keeps the label as it was.
    void setParams(const ShadowLayer &layer, int id, const QJsonObject &label);
    // An empty object for a feature without a custom label.
    QJsonObject getParams(const ShadowLayer &layer, int id) const;

private:
    norvia::render::Map &alive() const;

    QPointer<norvia::render::Map> m_map;
};

} // namespace norvia::python::render
