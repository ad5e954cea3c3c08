#pragma once
// The item properties dialog: one object's geometry in the pane its kind's
// plug-in offers (or the bounds-and-centre pane for other kinds) and, where
// a plug-in offers one, in the property tree of its kind. The dialog edits
// copies; after OK, result() gives what the user changed, for the caller
// to store.
//
// Both pages show the same geometry: the page edited last is the one taken,
// and the other page is loaded anew from it when the user turns to it.

#include <norvia/cs/LinearUnit.h>
#include <norvia/gui/GeometryInformation.h>
#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/render/MapProperties.h>

#include <QDialog>

#include <memory>

class QTabWidget;

namespace norvia::gui {

class BoundingRectInformationWidget;
class GeometryEditorWidget;
class GeometryWidgetExtension;
class ItemPropertiesWidget;
class PointInformationWidget;

// The pane of kinds no plug-in serves: the bounding rectangle, which moves
// and scales the geometry, and its centre.
class BoundsInformation : public GeometryInformation
{
    Q_OBJECT
public:
    explicit BoundsInformation(QWidget *parent = nullptr);
    ~BoundsInformation() override;

    bool geometryIsChanged() const override;
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;
    // The item's geometry moved and scaled onto the shown rectangle.
    geometry::GeometryPtr transformedGeometry() override;

protected:
    void init_impl() override;
    void onEditableChanged() override;
    void onUnitChanged() override;

private:
    BoundingRectInformationWidget *m_rect;
    PointInformationWidget *m_centre;
};

class ItemPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    struct Result
    {
        geometry::GeometryPtr geometry; // null: unchanged
        render::StylePtr style;         // null: unchanged
    };

    // The item is only read; unit is the unit coordinates are shown in.
    ItemPropertiesDialog(const ItemPtr &item, const render::MapProperties &mapProperties, const cs::LinearUnit &unit,
                         bool editable, QWidget *parent = nullptr);
    ~ItemPropertiesDialog() override;

    Result result() const;

    GeometryInformation *pane() const;
    GeometryEditorWidget *tree() const { return m_tree; }

private:
    enum class Source { None, Pane, Tree };

    void showPage(int index);
    geometry::GeometryPtr editedGeometry() const;
    void loadPane(const geometry::GeometryPtr &geometry);

    ItemPtr m_item;
    cs::LinearUnit m_unit;
    bool m_editable;
    QTabWidget *m_pages;
    ItemPropertiesWidget *m_page = nullptr;
    GeometryInformation *m_ownPane = nullptr;
    GeometryEditorWidget *m_tree = nullptr;
    const GeometryWidgetExtension *m_treeExtension = nullptr;
    Source m_edited = Source::None;
    bool m_styleChanged = false;
};

} // namespace norvia::gui
