/*
 * Gives scripts one handle for a report item through two stages of its life. The factories fill a
 * pending ReportItem inside a shared State; join copies it into a Report, after which the State
 * holds just the report and the item's key. Reads go through item() or current(), which look the
 * item up anew on each call, and writes go through change(), which edits the pending item or puts
 * a changed list back into the report. A scale bar shares the State of its map item, so the map
 * has to join the same report first.
 */
#include <norvia/python/render/ShadowReportItem.h>

#include <norvia/dp/Cursor.h>
#include <norvia/dp/Table.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/render/ShadowLegend.h>
#include <norvia/python/render/ShadowMap.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/Map.h>
#include <norvia/render/PolygonFillStyle.h>
#include <norvia/render/RasterReportItem.h>
#include <norvia/render/Viewport.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace norvia::python::render {

using norvia::render::Report;
using norvia::render::ReportItem;
using norvia::render::StylePtr;

namespace {

// The inner-object message of each kind names the render item class it stands for.
[[noreturn]] void kindGone(ShadowReportItem::Kind kind)
{
    // Indexed by the numeric value of Kind, so the entries have to stay in the enum's order.
    static const char *const names[] = {"N6norvia6render18GeometryReportItemE", "N6norvia6render16RasterReportItemE",
                                        "N6norvia6render16LegendReportItemE", "N6norvia6render18ScaleBarReportItemE",
                                        "N6norvia6render15TableReportItemE", "N6norvia6render13MapReportItemE"};
    throw std::runtime_error(std::string("Internal object of type '") + names[int(kind)] + "' does not exist");
}

[[noreturn]] void refuse(const char *text)
{
    // The text is the translation key in the "QObject" context, which is why callers mark their
    // literals with QT_TRANSLATE_NOOP under the same context.
    throw std::logic_error(QCoreApplication::translate("QObject", text).toStdString());
}

// The kind an item of a report is; none for the items scripts do not make (texts, groups).
std::optional<ShadowReportItem::Kind> kindOf(const ReportItem &item)
{
    using Kind = ShadowReportItem::Kind;
    // The tests run in order and the first match decides, so a group is ruled out before its other
    // fields are looked at.
    if (item.group)
        return std::nullopt;
    if (item.geometry)
        return Kind::Geometry;
    if (item.isMapFrame())
        return Kind::Map;
    if (!item.picture.isNull())
        return Kind::Raster;
    if (item.isTable())
        return Kind::Table;
    if (item.isLegend())
        return Kind::Legend;
    if (item.isScaleBar())
        return Kind::ScaleBar;
    return std::nullopt;
}

// The whole map's extent in its layers' units, as a frame without a scale shows it.
QRectF mapExtent(const norvia::render::Map &map)
{
    // Uniting a null rectangle with another yields the other one, so the first layer sets the
    // extent. With no visible layers it stays null and its center is (0, 0).
    QRectF extent;
    for (const norvia::render::Layer *layer : map.rootGroup()->visibleLayers())
        extent |= layer->boundingRect();
    return extent;
}

QList<QStringList> readRows(const dp::Table &table, const norvia::render::ReportTable &settings)
{
    QList<QStringList> rows;
    if (settings.columns.isEmpty())
        return rows;
    // A negative row count asks for all rows. The first row is cast to an unsigned type, so it
    // must not be negative; setRowFrom enforces that.
    const utils::PageRange range(quint64(settings.firstRow),
                                 settings.rowCount < 0 ? utils::PageRange::All : quint64(settings.rowCount));
    dp::CursorPtr cursor = table.select(dp::QuerySelectAll(settings.columns), range);
    while (cursor && cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        QStringList values;
        for (const QString &column : settings.columns) {
            // A column the schema lacks becomes an empty string, so values stay aligned with the
            // columns: asking for A, X, B without an X gives a row of a, empty, b.
            const int at = feature->schema().indexOf(column);
            values.append(at >= 0 ? feature->getAttribute(at).toString() : QString());
        }
        rows.append(values);
    }
    return rows;
}

} // namespace

// Makes a handle for an item that is already in a report. A null report, an index out of range and
// an item of no supported kind all end in the same exception.
std::unique_ptr<ShadowReportItem> ShadowReportItem::create(Report *report, int index)
{
    const std::optional<Kind> kind =
        report && index >= 0 && index < report->items().size() ? kindOf(report->items()[index]) : std::nullopt;
    if (!kind)
        refuse(QT_TRANSLATE_NOOP("QObject", "Unknown item type"));
    auto state = std::make_shared<State>();
    state->report = report;
    // The key is kept and not the index, so the handle still finds its item after others are
    // added, removed or reordered.
    state->key = report->items()[index].key;
    return std::unique_ptr<ShadowReportItem>(new ShadowReportItem(*kind, std::move(state)));
}

std::unique_ptr<ShadowReportItem> ShadowReportItem::made(Kind kind, ReportItem item)
{
    auto state = std::make_shared<State>();
    state->pending = std::move(item);
    return std::unique_ptr<ShadowReportItem>(new ShadowReportItem(kind, std::move(state)));
}

std::unique_ptr<ShadowReportItem> ShadowReportItem::geometry(geometry::GeometryPtr shape, StylePtr style)
{
    ReportItem item;
    // Without a shape the item keeps its default rectangle.
    if (shape)
        item.rect = shape->boundingRect();
    item.geometry = std::move(shape);
    item.style = std::move(style);
    return made(Kind::Geometry, std::move(item));
}

std::unique_ptr<ShadowReportItem> ShadowReportItem::raster(const QRectF &rect, const QString &data, const norvia::Core *core)
{
    return callWithTrace([&] {
        dp::DataSourceDefinitionPtr source;
        // The string counts as a path if such a file exists, and as a URL otherwise; a mistyped
        // path is therefore treated as a web source.
        if (QFileInfo::exists(data))
            source = std::make_shared<dp::FileDefinition>(data, dp::Access_ReadOnly);
        else
            source = std::make_shared<dp::WebDefinition>(QUrl(data, QUrl::TolerantMode));
        // Raster providers come from the core, so without one the handle gets a blank state with
        // no pending item set.
        if (!core)
            return std::unique_ptr<ShadowReportItem>(new ShadowReportItem(Kind::Raster, std::make_shared<State>()));
        const auto shown = norvia::render::RasterReportItem::create(
            norvia::render::RasterReportItemModel(source, rect, true), norvia::render::rasterProviders(*core), nullptr);
        return made(Kind::Raster, shown->reportItem());
    });
}

std::unique_ptr<ShadowReportItem> ShadowReportItem::legend(const QRectF &rect, ShadowLegend &legend)
{
    ReportItem item;
    item.rect = rect;
    auto group = std::make_unique<norvia::render::LegendItemGroup>();
    if (norvia::render::LegendItem *shown = legend.legend()) {
        group->append(shown);
        legend.taken();
    }
    item.legend = group.get();
    std::unique_ptr<ShadowReportItem> made = ShadowReportItem::made(Kind::Legend, std::move(item));
    // The item refers to the group without owning it, so the state keeps it alive until join gives
    // it to the report. A handle that never joins deletes the group along with its state.
    made->m_state->holder = std::move(group);
    return made;
}

std::unique_ptr<ShadowReportItem> ShadowReportItem::scaleBar(const QRectF &rect, const ShadowReportItem &mapItem)
{
    // Only a handle of kind Map whose item can still be found may be measured.
    if (mapItem.m_kind != Kind::Map || !mapItem.isValid())
        kindGone(Kind::Map);
    ReportItem item;
    item.rect = rect;
    std::unique_ptr<ShadowReportItem> made = ShadowReportItem::made(Kind::ScaleBar, std::move(item));
    // The map may have no key yet, so its whole state is shared; join reads the key from it once
    // the map is in the report.
    made->m_state->measured = mapItem.m_state;
    return made;
}

std::unique_ptr<ShadowReportItem> ShadowReportItem::table(const QRectF &rect,
                                                          const std::shared_ptr<dp::DataObject> &object)
{
    ReportItem item;
    item.rect = rect;
    const auto table = std::dynamic_pointer_cast<dp::Table>(object);
    item.table.source = object ? object->name() : QStringLiteral("-");
    // A weak reference: the item does not keep the table alive, and readers have to lock it. An
    // object that is no table leaves this null and the columns empty, though its name is still
    // used as the source.
    item.table.object = table;
    if (table) {
        const dp::TableSchema schema = table->tableSchema();
        // Attributes with other kinds of definition are left out of the columns.
        for (int i = 0; i < schema.count(); ++i)
            if (dynamic_cast<const dp::SimpleAttributeDefinition *>(&schema.attribute(i)))
                item.table.columns.append(schema.attribute(i).name());
    }
    return made(Kind::Table, std::move(item));
}

std::unique_ptr<ShadowReportItem> ShadowReportItem::map(const QRectF &rect, ShadowMap &map)
{
    norvia::render::Map *shown = map.innerObj_impl();
    if (!shown)
        innerObjectGone<norvia::render::Map>();
    ReportItem item;
    item.rect = rect;
    item.map = shown;
    // The frame's own view: the whole map in its best system, fitted with its ratio kept.
    const cs::CoordSystemPtr system = shown->findBestOrvex();
    const dp::GeoRect bounds = shown->boundingRect(system);
    // A viewport can be fitted only to usable bounds and a non-empty frame; otherwise just the
    // center is taken from the layers and no scale is set.
    if (!bounds.isUnknown() && !bounds.isDegenerated() && !rect.isEmpty()) {
        norvia::render::MapViewport viewport(rect, bounds.rect(), system);
        viewport.setPreserveRatio(true);
        item.mapCenter = viewport.center();
        item.mapScale = viewport.scale();
    } else {
        item.mapCenter = mapExtent(*shown).center();
    }
    std::unique_ptr<ShadowReportItem> made = ShadowReportItem::made(Kind::Map, std::move(item));
    if (!shown->parent()) {
        // A map without a parent would have no owner, so it gets a temporary one that lives as
        // long as the state. join recognises such a map by this parent and moves it to the report.
        made->m_state->holder = std::make_unique<QObject>();
        map.setParentMap(made->m_state->holder.get());
    }
    return made;
}

ShadowReportItem::~ShadowReportItem() = default;

// Returns the pending item before join and the report's item after it, or null when the report or
// the key is gone. The pointer leads into data that change() or join may replace, so don't keep it
// across either.
const ReportItem *ShadowReportItem::item() const
{
    if (m_state->pending)
        return &*m_state->pending;
    if (!m_state->report)
        return nullptr;
    const int index = m_state->report->indexOfKey(m_state->key);
    return index < 0 ? nullptr : &m_state->report->items()[index];
}

const ReportItem &ShadowReportItem::current() const
{
    const ReportItem *found = item();
    if (!found)
        kindGone(m_kind);
    return *found;
}

void ShadowReportItem::change(const std::function<void(ReportItem &)> &edit)
{
    // Called for its exception alone: a vanished item is reported before the report is touched.
    current();
    if (m_state->pending) {
        edit(*m_state->pending);
        return;
    }
    Report &report = *m_state->report;
    // The edit works on a copy of the list, and remember() runs while the report still has the old
    // items. Only setItems makes the change visible in the report.
    QList<ReportItem> items = report.items();
    report.remember();
    edit(items[report.indexOfKey(m_state->key)]);
    report.setItems(items);
}

int ShadowReportItem::id() const
{
    // Zero stands for an item that has not joined a report yet.
    return m_state->pending ? 0 : current().key;
}

// Reads of the frame and its styles tolerate a vanished item and return a zero rectangle, false or
// null, whereas the kind-specific accessors further down throw through current().
QRectF ShadowReportItem::rect() const
{
    const ReportItem *found = item();
    return found ? found->rect : QRectF(0, 0, 0, 0);
}

void ShadowReportItem::setRect(const QRectF &rect)
{
    // A vanished item is ignored here; without this test change() would throw.
    if (isValid())
        change([&](ReportItem &item) { item.rect = rect; });
}

bool ShadowReportItem::intersects(const QRectF &rect) const
{
    const ReportItem *found = item();
    return found && found->rect.intersects(rect);
}

StylePtr ShadowReportItem::borderStyle() const
{
    const ReportItem *found = item();
    return found ? found->frameStyle : nullptr;
}

StylePtr ShadowReportItem::fillStyle() const
{
    const ReportItem *found = item();
    return found ? found->fillStyle : nullptr;
}

void ShadowReportItem::setBorderStyle(const StylePtr &style)
{
    if (!isValid())
        return;
    // A null style fails the cast as well, so a border cannot be cleared by passing null.
    if (!std::dynamic_pointer_cast<norvia::render::LineStringStyle>(style))
        refuse(QT_TRANSLATE_NOOP("QObject", "Не могу установить стиль обводки"));
    change([&](ReportItem &item) {
        // Setting a border style also switches the frame on.
        item.frameStyle = style;
        item.frame = true;
    });
}

void ShadowReportItem::setFillStyle(const StylePtr &style)
{
    if (!isValid())
        return;
    if (!std::dynamic_pointer_cast<norvia::render::PolygonFillStyle>(style))
        refuse(QT_TRANSLATE_NOOP("QObject", "Не могу установить стиль заливки"));
    change([&](ReportItem &item) { item.fillStyle = style; });
}

void ShadowReportItem::setGeometry(const geometry::GeometryPtr &shape)
{
    // The rectangle follows the new shape's bounds, replacing one set earlier; a null shape leaves
    // it as it was.
    change([&](ReportItem &item) {
        item.geometry = shape;
        if (shape)
            item.rect = shape->boundingRect();
    });
}

void ShadowReportItem::setStyle(const StylePtr &style)
{
    change([&](ReportItem &item) { item.style = style; });
}

std::shared_ptr<dp::Table> ShadowReportItem::tableObject() const
{
    // Null when the table has been destroyed since, or when the item was made from something that
    // is no table.
    return current().table.object.lock();
}

void ShadowReportItem::setColumns(const QStringList &columns)
{
    // Only the setting changes here. The stored rows keep their old columns until refreshValues
    // reads them again, and the same goes for the first row and the row count.
    change([&](ReportItem &item) { item.table.columns = columns; });
}

void ShadowReportItem::setPreserveAspectRatio(bool keep)
{
    change([&](ReportItem &item) { item.pictureKeepsRatio = keep; });
}

void ShadowReportItem::setShowRowNumber(bool on)
{
    change([&](ReportItem &item) { item.table.rowNumbers = on; });
}

void ShadowReportItem::setStartNumber(int number)
{
    change([&](ReportItem &item) { item.table.startNumber = number; });
}

void ShadowReportItem::setRowFrom(int first)
{
    if (first < 0)
        throw std::invalid_argument(QStringLiteral("The first row %1 is negative").arg(first).toStdString());
    change([&](ReportItem &item) { item.table.firstRow = first; });
}

void ShadowReportItem::setRowCount(int count)
{
    // Any negative count is stored as -1, so -5 and -1 both mean all rows.
    change([&](ReportItem &item) { item.table.rowCount = count < 0 ? -1 : count; });
}

// Reads the rows again with the current columns and range. The query finishes before change()
// starts, so a failing read leaves the old rows in place; a table that no longer exists empties
// them.
void ShadowReportItem::refreshValues()
{
    const std::shared_ptr<dp::Table> table = tableObject();
    const QList<QStringList> rows = table ? readRows(*table, current().table) : QList<QStringList>();
    change([&](ReportItem &item) { item.table.rows = rows; });
}

norvia::render::Map *ShadowReportItem::mapObject() const
{
    return current().map;
}

QPointF ShadowReportItem::center() const
{
    return current().mapCenter;
}

void ShadowReportItem::setCenter(const QPointF &center)
{
    change([&](ReportItem &item) { item.mapCenter = center; });
}

double ShadowReportItem::scale() const
{
    const ReportItem &item = current();
    // A positive stored scale is used as it is. The other two conditions cover a missing map and
    // an empty frame, which would otherwise lead to a null access or a division by zero.
    if (item.mapScale > 0 || !item.map || item.rect.isEmpty())
        return utils::significantRound(item.mapScale, 3);
    // The whole map fits the frame.
    const QRectF extent = mapExtent(*item.map);
    // The larger ratio makes both sides fit: an extent of 1000 by 300 in a frame of 200 by 100
    // gives 5 and 3, so the scale is 5.
    return utils::significantRound(std::max(extent.width() / item.rect.width(), extent.height() / item.rect.height()), 3);
}

void ShadowReportItem::setScale(double scale)
{
    // Written as a negation so that NaN is refused too. Zero is kept for showAll, which uses it as
    // a marker.
    if (!(scale > 0))
        throw std::invalid_argument(QStringLiteral("The scale %1 is not positive").arg(scale).toStdString());
    change([&](ReportItem &item) { item.mapScale = scale; });
}

void ShadowReportItem::showAll()
{
    change([&](ReportItem &item) {
        // Zero makes scale() work out the fit from the visible layers on each call, so it follows
        // later changes of the layers or the frame, while the center is fixed now.
        item.mapScale = 0;
        if (item.map)
            item.mapCenter = mapExtent(*item.map).center();
    });
}

norvia::render::LegendItem *ShadowReportItem::legendItem() const
{
    const ReportItem &item = current();
    // The factory puts at most one legend into the group, so the first entry is the one wanted; an
    // empty group gives null.
    return item.legend && item.legend->count() > 0 ? item.legend->at(0) : nullptr;
}

// Moves the pending item into the report and can succeed once per handle. The checks and the table
// query run before ownership or the report's items change, so an exception there leaves the handle
// pending.
void ShadowReportItem::join(Report &report)
{
    if (!m_state->pending)
        refuse(QT_TRANSLATE_NOOP("QObject", "Item is not defined"));
    ReportItem item = *m_state->pending;
    const int key = report.getNextId();
    item.key = key;
    if (m_kind == Kind::ScaleBar) {
        const std::shared_ptr<State> &frame = m_state->measured;
        // The scale bar stores its map's key, which means something only within one report, so the
        // map must have joined this very report and still be in it.
        if (!frame || frame->pending || frame->report != &report || report.indexOfKey(frame->key) < 0)
            throw std::logic_error("The map item of a scale bar joins the same report first");
        item.scaleBarOf = frame->key;
    } else if (m_kind == Kind::Map) {
        // The key makes the id distinct within the report: key 7 gives "view:script7" for a map
        // and "legend:script:7" for a legend.
        item.id = QStringLiteral("view:script%1").arg(key);
    } else if (m_kind == Kind::Legend) {
        item.id = QStringLiteral("legend:script:%1").arg(key);
    }
    // The rows are filled now, so the item enters the report with its values already in place.
    if (m_kind == Kind::Table && item.table.object.lock())
        item.table.rows = readRows(*item.table.object.lock(), item.table);
    // The report owns what the item shows from now on.
    if (item.map && item.map->parent() == m_state->holder.get())
        item.map->setParent(&report);
    // For a legend the holder is the shown group itself, so it is released to the report and not
    // destroyed.
    if (m_state->holder && m_state->holder.get() == static_cast<QObject *>(item.legend.data()))
        m_state->holder.release()->setParent(&report);
    // For a map the holder was only a stand-by parent. It may go only after the map has been
    // moved, because a QObject deletes its children.
    m_state->holder.reset();
    report.remember();
    report.addItem(item);
    // From here on the handle resolves through report and key. The state is shared, so a scale bar
    // made from this map sees the switch too.
    m_state->pending.reset();
    m_state->report = &report;
    m_state->key = key;
}

} // namespace norvia::python::render
