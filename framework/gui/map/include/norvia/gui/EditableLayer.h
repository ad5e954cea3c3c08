#pragma once
// The table a map's edits go to: the transactional table under the map's
// editable layer. New objects enter it in the layer's coordinate system
// with the new-object style of their class, each as one step of the
// table's history.

#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QCoreApplication>
#include <QStringList>
#include <QVariantMap>

namespace norvia::render {
class Layer;
class Map;
class StyleService;
} // namespace norvia::render

namespace norvia::gui {

// The layer's table when edits can be written into it; null otherwise.
std::shared_ptr<dp::TransactionalTable> editableTableOf(const render::Layer *layer);
// The same for the map's editable layer.
std::shared_ptr<dp::TransactionalTable> editableTableOf(const render::Map *map);

class EditableLayerInsert
{
    Q_DECLARE_TR_FUNCTIONS(norvia::gui::EditableLayerInsert)
public:
    // Inserts the geometry (in any system; it is carried into the layer's)
    // as a new feature of the map's editable layer, styled by `style` or,
    // when null, by the service's new-object style of its class. Answers
    // the new feature's transient id; without an editable table an invalid
    // id. A failed insert (a journal that cannot be written, a read-only
    // table) throws with the layer named. Attributes are matched by
    // name; those the layer lacks are added to `lacking` when given.
    static dp::FeatureId insertSafely(render::Map *map, const geometry::GeometryPtr &geometry,
                                      const render::StylePtr &style, const render::StyleService *styles,
                                      const QVariantMap &attributes = {}, QStringList *lacking = nullptr);
};

} // namespace norvia::gui
