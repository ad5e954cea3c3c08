/*
 * Shows an item's geometry on one tab as values and, where a tree extension exists for its type,
 * on a second tab as nodes. Both tabs work on copies, and m_edited records which one holds the
 * latest edit; showPage hands that edit to the tab being opened. The item itself is not written
 * here: the caller reads result() for the changed geometry and style. When no extension supplies a
 * page, BoundsInformation stands in, editing the bounding rectangle and turning the change into a
 * transform.
 */
#include <norvia/gui/ItemPropertiesDialog.h>

#include <norvia/geometry/Transform.h>
#include <norvia/geometry/ViewTransform.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/gui/InformationWidgets.h>
#include <norvia/gui/ItemPropertiesWidget.h>
#include <norvia/gui/ItemPropertiesWidgetExtension.h>
#include <norvia/render/GeometryStyleClass.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <typeindex>

namespace norvia::gui {

namespace {

geometry::GeometryPtr copyOf(const geometry::GeometryPtr &geometry)
{
    return geometry ? geometry::GeometryPtr(geometry->clone()) : nullptr;
}

// A page's own copy of the item: the pages edit their geometry in place.
ItemPtr copyOf(const ItemPtr &item, const geometry::GeometryPtr &geometry)
{
    return item ? item->copyWith(copyOf(geometry)) : std::make_shared<Item>(copyOf(geometry), nullptr);
}

// Adding content to the box's layout makes the box its parent, so the box then owns it.
QWidget *inGroup(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

BoundsInformation::BoundsInformation(QWidget *parent)
    : GeometryInformation(parent),
      m_rect(new BoundingRectInformationWidget),
      m_centre(new PointInformationWidget)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inGroup(tr("Границы"), m_rect, this));
    layout->addWidget(inGroup(tr("Центр"), m_centre, this));
    layout->addStretch();
    m_centre->setEditable(false);
    connect(m_rect, &GeometryInformationWidget::geometryChanged, this, [this] {
        const QRectF rect = m_rect->boundingRect();
        // The centre is derived from the rectangle, so child signals are blocked while it is set
        // and the change is passed on once, below. A rectangle from (0, 0) to (10, 4) shows the
        // centre (5, 2).
        blockSignalsForChildWidgets(true);
        m_centre->setPos(rect.center());
        blockSignalsForChildWidgets(false);
        onGeometryChanged();
    });
}

BoundsInformation::~BoundsInformation() = default;

bool BoundsInformation::geometryIsChanged() const
{
    return m_rect->geometryIsChanged();
}

geometry::TransformPtr BoundsInformation::geometryTransform(const cs::CoordSystemPtr &coordSystem) const
{
    return m_rect->geometryTransform(coordSystem);
}

// The rectangle's change is a transform in the shown geometry's system, so it is applied there and
// the outcome converted back to the item's system. Null means there is no geometry, no transform
// or no conversion. An untouched rectangle gives a plain copy of the item's geometry, which avoids
// the round trip.
geometry::GeometryPtr BoundsInformation::transformedGeometry()
{
    const geometry::GeometryPtr shown = geometry();
    const geometry::GeometryPtr item = itemGeometry();
    if (!shown || !item)
        return nullptr;
    if (!geometryIsChanged())
        return copyOf(item);
    const geometry::TransformPtr transform = geometryTransform(shown->coordSystem());
    if (!transform)
        return nullptr;
    const geometry::GeometryPtr moved(shown->transformed(*transform));
    return moved ? geometry::tryConvertGeomFromView(moved, item->coordSystem(), showUnits().coordUnit()) : nullptr;
}

void BoundsInformation::init_impl()
{
    // Filling in the values must not pass for an edit by the user. Without a geometry the
    // rectangle is empty and the centre is (0, 0).
    blockSignalsForChildWidgets(true);
    const QRectF bounds = geometry() ? geometry()->boundingRect() : QRectF();
    m_rect->setBoundingRect(bounds);
    m_centre->setPos(bounds.center());
    blockSignalsForChildWidgets(false);
}

void BoundsInformation::onEditableChanged()
{
    m_rect->setEditable(isEditable());
}

void BoundsInformation::onUnitChanged()
{
    m_rect->setShowUnits(showUnits());
    m_centre->setShowUnits(showUnits());
}

ItemPropertiesDialog::ItemPropertiesDialog(const ItemPtr &item, const render::MapProperties &mapProperties,
                                           const cs::LinearUnit &unit, bool editable, QWidget *parent)
    : QDialog(parent), m_item(item), m_unit(unit), m_editable(editable),
      m_pages(new QTabWidget(this))
{
    setWindowTitle(tr("Свойства объекта"));
    const geometry::GeometryPtr geometry = item ? item->geometry() : nullptr;
    ItemPropertiesWidgetRegistry *registry = ItemPropertiesWidgetRegistry::instance();
    if (geometry && registry) {
        const geometry::Geometry &kind = *geometry;
        // Applied to a reference, typeid yields the dynamic type of the geometry; applied to the
        // pointer it would be the same for every item.
        const std::type_index type(typeid(kind));
        if (ItemPropertiesWidgetExtension *extension = registry->extensionFor(type))
            m_page = extension->create(copyOf(item, geometry), mapProperties, unit,
                                       render::GeometryStyleManager::instance());
        m_treeExtension = registry->treeExtensionFor(type);
    }
    // Reached for a missing geometry or registry, an unsupported type, or an extension that
    // returns no page.
    if (!m_page) {
        m_ownPane = new BoundsInformation;
        m_ownPane->setShowUnits(cs::MapUnits(unit, mapProperties.mapCalcUnits()));
        m_page = new ItemPropertiesWidget(m_ownPane, nullptr);
        // Loaded before geometryChanged is connected below, so filling the pane does not set
        // m_edited.
        loadPane(geometry);
    }
    if (GeometryInformation *shown = pane())
        shown->setEditable(editable);
    m_pages->addTab(m_page, tr("Геометрия"));
    connect(m_page, &ItemPropertiesWidget::geometryChanged, this, [this] { m_edited = Source::Pane; });
    connect(m_page, &ItemPropertiesWidget::styleChanged, this, [this] { m_styleChanged = true; });

    if (m_treeExtension) {
        m_tree = m_treeExtension->create(nullptr, copyOf(item, geometry));
        m_tree->setViewUnit(unit);
        m_tree->nodesModel()->setReadOnly(!editable);
        m_pages->addTab(m_tree, tr("Узлы"));
        connect(m_tree, &GeometryEditorWidget::geometryEdited, this, [this] { m_edited = Source::Tree; });
    }
    // Connected after the tabs are added, since adding the first tab already emits currentChanged.
    connect(m_pages, &QTabWidget::currentChanged, this, &ItemPropertiesDialog::showPage);

    auto *buttons = new QDialogButtonBox(editable ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                  : QDialogButtonBox::Close,
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);
    // The first value the user may change takes the keys.
    for (QLineEdit *edit : m_page->findChildren<QLineEdit *>())
        if (edit->isEnabled() && !edit->isReadOnly()) {
            edit->setFocus();
            break;
        }
}

ItemPropertiesDialog::~ItemPropertiesDialog() = default;

GeometryInformation *ItemPropertiesDialog::pane() const
{
    return m_page ? m_page->pane() : nullptr;
}

// Null when nothing was edited or the edit yields no geometry. The tree's geometry is copied so
// that the caller does not share an object with the tree.
geometry::GeometryPtr ItemPropertiesDialog::editedGeometry() const
{
    switch (m_edited) {
    case Source::Pane:
        return pane() ? pane()->transformedGeometry() : nullptr;
    case Source::Tree:
        return m_tree ? copyOf(m_tree->mapGeometry()) : nullptr;
    case Source::None:
        break;
    }
    return nullptr;
}

void ItemPropertiesDialog::loadPane(const geometry::GeometryPtr &geometry)
{
    GeometryInformation *shown = pane();
    if (!shown)
        return;
    // The pane gets a copy as its item geometry, and the view version is made from that same copy,
    // so the caller's object stays out of the pane.
    const geometry::GeometryPtr copy = copyOf(geometry);
    shown->setGeometry(geometry::tryConvertGeomToView(copy, m_unit), copy);
}

void ItemPropertiesDialog::showPage(int index)
{
    // The page turned to shows what the other one made of the geometry.
    QWidget *page = m_pages->widget(index);
    if (page == m_tree && m_edited == Source::Pane) {
        if (const geometry::GeometryPtr edited = editedGeometry()) {
            m_treeExtension->update(m_tree, copyOf(m_item, edited));
            // From here on the tree holds the edit, and editedGeometry reads it from there. If the
            // pane yields no geometry, the tree keeps its old nodes and the pane stays the source.
            m_edited = Source::Tree;
        }
    } else if (page == m_page && m_edited == Source::Tree) {
        loadPane(m_tree->mapGeometry());
        // The pane now has the tree's geometry as its item geometry. With BoundsInformation, as
        // long as the rectangle is untouched, transformedGeometry returns a copy of just that, so
        // the tree's edits survive the change of source.
        m_edited = Source::Pane;
    }
}

ItemPropertiesDialog::Result ItemPropertiesDialog::result() const
{
    // A read-only dialog reports no change, whatever signals its widgets sent. In an editable one
    // the style is null unless styleChanged was emitted.
    if (!m_editable)
        return {};
    return {editedGeometry(), m_styleChanged && m_page ? m_page->style() : nullptr};
}

} // namespace norvia::gui
