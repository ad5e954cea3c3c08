#pragma once
// The "line style", "polygon style" and "symbol style" actions: one dialog
// (the page of the style's class; for symbols the kind is chosen too) sets
// the style of the selected objects of its geometry class in the active
// view and of the objects drawn afterwards. With none selected only the
// style of new objects is edited. A table that keeps no style per object
// (a shapefile) is named, and the style may go to its whole layer instead.

#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/ItemViewControllers.h>

namespace norvia::gui {

class ObjectStyleActionController : public WidgetActionController
{
    Q_OBJECT
public:
    // For the geometry class "Linear", "Polygonal" or "Point".
    ObjectStyleActionController(const QString &geometryClassId, QObject *parent = nullptr);
    ~ObjectStyleActionController() override;

    bool isEnabled() const override { return true; }
    using WidgetActionController::isEnabled;
    void onTriggered(ItemView *view) override;
    using WidgetActionController::onTriggered;

    QString geometryClassId() const { return m_classId; }
    // The selected items whose geometry is of the class, in selection order.
    ItemList classItems(ItemView *view) const;
    // The first item's style; without items the new objects' style of the class; else the class's default.
    render::StylePtr startStyle(const ItemList &items) const;
    // Gives the items and the new objects the style (each a copy).
    void apply(ItemView *view, const ItemList &items, const render::StylePtr &style) const;

private:
    QString m_classId;
};

class LineStyleActionController : public ObjectStyleActionController
{
    Q_OBJECT
public:
    explicit LineStyleActionController(QObject *parent = nullptr);
};

class PolygonStyleActionController : public ObjectStyleActionController
{
    Q_OBJECT
public:
    explicit PolygonStyleActionController(QObject *parent = nullptr);
};

class SymbolStyleActionController : public ObjectStyleActionController
{
    Q_OBJECT
public:
    explicit SymbolStyleActionController(QObject *parent = nullptr);
};

} // namespace norvia::gui
