/*
 * Writes open map, table, report and legend windows into an mxp::Workspace and rebuilds them from
 * one. WorkspaceSaver::save stores the catalog's objects, then the windows, and at the end swaps
 * map view ids for saved map ids. WorkspaceLoader::load opens the sources into m_opened, makes the
 * windows in document order with their map views in m_mapViews, and fills the reports last, since
 * their frames need those maps. Both work through a context object that supplies windows, openers
 * and views. A part that cannot be kept is mostly left out with a warning instead of ending the
 * run.
 */
#include <norvia/gui/WorkspaceIO.h>

#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MxpConverters.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/mxp/MxpOpenerRegistry.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WorkspaceLabels.h>
#include <norvia/gui/WorkspaceStyles.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Table.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/ThematicLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Legend.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/RasterLayer.h>
#include <norvia/render/Map.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Report.h>
#include <norvia/render/TableLayer.h>
#include <norvia/core/sql/QueryTable.h>

#include <QDomDocument>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMdiSubWindow>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace norvia::gui {

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

QRect windowGeometry(const WindowParameters &p)
{
    // Written as a negation so that NaN is refused as well; the caller gets a null rectangle.
    if (!(p.width > 0 && p.height > 0))
        return {};
    // The edges are rounded, not the size, so windows that touch still touch afterwards. QRect's
    // second corner is inclusive, hence the -1. With x 10.5 and width 100.25 the left is 11 and
    // the right edge 110.75 becomes 111, stored as 110; a neighbour starting at 110.75 begins at
    // 111.
    return QRect(QPoint(roundHalfUp(p.x), roundHalfUp(p.y)),
                 QPoint(roundHalfUp(p.x + p.width) - 1, roundHalfUp(p.y + p.height) - 1));
}

// Decides between quiet notifications and a message box. Without errors each warning is a
// notification. One error becomes the box text itself; several put a general heading there and
// their texts in the detail. With a box, the warnings join the detail. Three "already open"
// warnings and one other, without errors, give two notifications, the summary first.
LoadReport composeLoadReport(const QList<LoadMessage> &errors, QList<LoadMessage> warnings)
{
    QList<LoadMessage> alreadyOpen;
    for (const LoadMessage &m : warnings)
        if (m.kind == LoadMessage::AlreadyOpen)
            alreadyOpen.append(m);
    // A single such warning keeps its text, which names the object; from two on, one line with the
    // count replaces them.
    if (alreadyOpen.size() >= 2) {
        warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                      [](const LoadMessage &m) { return m.kind == LoadMessage::AlreadyOpen; }),
                       warnings.end());
        warnings.prepend({QObject::tr("Несколько объектов данных (%1) уже открыты.").arg(alreadyOpen.size()), 0});
    }
    QStringList warningTexts;
    for (const LoadMessage &m : warnings)
        warningTexts.append(m.text);

    LoadReport report;
    if (errors.isEmpty()) {
        report.notifications = warningTexts;
        return report;
    }
    report.hasBox = true;
    if (errors.size() == 1) {
        report.boxText = errors.first().text;
    } else {
        report.boxText = QObject::tr("Рабочий набор загружен с ошибками");
        QStringList texts;
        for (const LoadMessage &m : errors)
            texts.append(m.text);
        report.boxDetail = texts.join(QStringLiteral("\n\n"));
    }
    if (!warningTexts.isEmpty()) {
        // The detail is still empty after a single error, and then needs no separating blank line.
        if (!report.boxDetail.isEmpty())
            report.boxDetail += QStringLiteral("\n\n");
        report.boxDetail += QObject::tr("Дополнительные предупреждения при загрузке:\n%1").arg(warningTexts.join(QLatin1Char('\n')));
    }
    return report;
}

// ---- saving ------------------------------------------------------------

WorkspaceSaveContext::~WorkspaceSaveContext() = default;

void WorkspaceSaveContext::emitWarning(const QString &text) { warnings.append(text); }

// This ends the save by throwing; a caller does not get control back.
void WorkspaceSaveContext::emitError(const QString &text) { throw mxp::WorkspaceError(text); }

QString WorkspaceSaveContext::queryText(const dp::Table &table) const
{
    // A table that is not a query gives empty text, and sourceId() takes that as the sign to store
    // it by file or definition.
    const auto *query = dynamic_cast<const sql::QueryTable *>(&table);
    return query ? query->query().text : QString();
}

QString WorkspaceSaveContext::queryDialectId(const dp::Table &table) const
{
    const auto *query = dynamic_cast<const sql::QueryTable *>(&table);
    return query ? QString::number(query->query().dialectId) : QString();
}

WindowParameters WorkspaceSaveContext::windowParametersDefault(QWidget *window)
{
    WindowParameters p;
    if (!window)
        return p;
    const QRect g = window->geometry();
    p.x = g.x();
    p.y = g.y();
    p.width = g.width();
    p.height = g.height();
    // State is 1 for minimized, 2 for maximized and 0 otherwise. Minimized is tested first, so a
    // window that is both counts as minimized, and save() then does not mark it active.
    p.state = window->isMinimized() ? 1 : window->isMaximized() ? 2 : 0;
    return p;
}

WorkspaceSaver::WorkspaceSaver(const QString &name, WorkspaceSaveContext &context, QObject *parent)
    : QObject(parent), m_name(name), m_context(context)
{
}

WorkspaceSaver::~WorkspaceSaver() = default;

void WorkspaceSaver::warn(const QString &text)
{
    // The text goes both to the context, which collects it, and to listeners of the signal.
    m_context.emitWarning(text);
    emit warning(text);
}

namespace {

QString unitName(render::ReportUnit unit)
{
    switch (unit) {
    case render::ReportUnit::Centimetre:
        return QStringLiteral("cm");
    case render::ReportUnit::Inch:
        return QStringLiteral("in");
    case render::ReportUnit::Point:
        return QStringLiteral("pt");
    case render::ReportUnit::Millimetre:
        // Millimetres share the return below, so a value outside the enumeration is also stored as
        // "mm".
        break;
    }
    return QStringLiteral("mm");
}

render::ReportUnit unitOf(const QString &name)
{
    if (name == QLatin1String("cm"))
        return render::ReportUnit::Centimetre;
    if (name == QLatin1String("in"))
        return render::ReportUnit::Inch;
    if (name == QLatin1String("pt"))
        return render::ReportUnit::Point;
    // Unknown and empty names read as millimetres, the same fallback that unitName() uses.
    return render::ReportUnit::Millimetre;
}

QString fontText(const QFont &font)
{
    // The default font is stored as empty text, so a load takes the default of the place where it
    // runs. legendsOwnSomething() also reads empty as "no font of its own".
    return font == QFont() ? QString() : font.toString();
}

QFont fontOf(const QString &text)
{
    QFont font;
    if (!text.isEmpty())
        font.fromString(text);
    return font;
}

QList<mxp::LegendBlock> legendBlocks(const render::LegendItemGroup &group)
{
    QList<mxp::LegendBlock> blocks;
    for (int i = 0; i < group.count(); ++i) {
        const render::LegendItem *item = group.at(i);
        mxp::LegendBlock block;
        block.caption = item->caption();
        block.subCaption = item->subCaption();
        block.source = item->source();
        block.captionFont = fontText(item->look().captionFont);
        block.textFont = fontText(item->look().textFont);
        block.columns = item->numberColumns();
        block.framed = item->look().frame;
        // A fully transparent background is stored as empty text; applyLegendBlocks() turns that
        // back into transparent.
        block.background = item->look().background.alpha() > 0 ? item->look().background.name() : QString();
        for (const render::LegendItemComponent &row : item->styleItems())
            block.rows.append({row.description, !row.visible});
        blocks.append(block);
    }
    return blocks;
}

// Whether the window's legends hold more than a load makes again: a
// layer's legend, a look of their own or a hidden row.
bool legendsOwnSomething(const QList<mxp::LegendBlock> &blocks)
{
    // A default block supplies the plain column count and frame flag, so changing those defaults
    // also changes which legend windows get their legends stored.
    const mxp::LegendBlock plain;
    for (const mxp::LegendBlock &block : blocks) {
        if (!block.source.isEmpty() || !block.subCaption.isEmpty() || !block.captionFont.isEmpty()
            || !block.textFont.isEmpty() || block.columns != plain.columns || block.framed != plain.framed
            || !block.background.isEmpty())
            return true;
        for (const mxp::LegendBlock::Row &row : block.rows)
            if (row.hidden)
                return true;
    }
    return false;
}

// The saved legends on the window's: those of a layer made again, the
// others (the map's, its thematic maps') matched by caption, else in their
// order; a legend the saved window did not have goes.
void applyLegendBlocks(LegendView &view, const QList<mxp::LegendBlock> &blocks)
{
    // save() clears the list for plain legends, so empty means "keep what the load made" and must
    // not reach the deletion below.
    if (blocks.isEmpty())
        return;
    render::LegendItemGroup *group = view.legendItemGroup();
    // Taken before any layer legend is added, so only legends the window already had can be
    // matched or deleted.
    QList<render::LegendItem *> unused;
    for (int i = 0; i < group->count(); ++i)
        unused.append(group->at(i));
    // Hands out each legend once: first one with the same caption, else the first left over, else
    // null. With legends A and B and saved captions B and C, B gets B and C gets A, which is
    // renamed below.
    const auto take = [&unused](const QString &caption) -> render::LegendItem * {
        for (render::LegendItem *item : unused)
            if (item->caption() == caption) {
                unused.removeOne(item);
                return item;
            }
        return unused.isEmpty() ? nullptr : unused.takeFirst();
    };
    QList<std::pair<render::LegendItem *, const mxp::LegendBlock *>> matched;
    for (const mxp::LegendBlock &block : blocks)
        if (block.source.isEmpty())
            matched.append({take(block.caption), &block});
    // What no saved block claimed is deleted here, before the legends of single layers are added.
    qDeleteAll(unused);
    // The new legend is taken from the end of the group, and only when exactly one was made;
    // otherwise the last item could belong to another block.
    for (const mxp::LegendBlock &block : blocks)
        if (!block.source.isEmpty() && view.addLayerLegends({block.source}) == 1)
            matched.append({group->at(group->count() - 1), &block});
    for (const auto &[item, block] : matched) {
        // There were more saved blocks than legends in the window, so this block has nothing to be
        // put on.
        if (!item)
            continue;
        item->setCaption(block->caption);
        // Starts from the current look, so that whatever the workspace does not store stays as it
        // was.
        render::LegendItem::Look look = item->look();
        look.subCaption = block->subCaption;
        look.captionFont = fontOf(block->captionFont);
        look.textFont = fontOf(block->textFont);
        look.columns = block->columns;
        look.frame = block->framed;
        look.background = block->background.isEmpty() ? QColor(Qt::transparent) : QColor(block->background);
        item->setLook(look);
        QList<render::LegendItemComponent> rows = item->styleItems();
        // Rows are paired by position alone. If a map now has four classes and five rows were
        // saved, the texts would land on the wrong classes, so the fresh rows stay.
        if (rows.size() == block->rows.size()) {
            for (int r = 0; r < rows.size(); ++r) {
                rows[r].description = block->rows[r].text;
                rows[r].visible = !block->rows[r].hidden;
            }
            item->setStyleItems(rows);
        }
    }
}


QString filePathOf(const dp::DataObject &object)
{
    // The result is empty unless the source is defined by a file; sourceId() then has no path to
    // store.
    if (auto source = object.originalSource())
        if (auto *file = dynamic_cast<const dp::FileDefinition *>(source->dataSourceDefinition().get()))
            return QFileInfo(file->path()).absoluteFilePath();
    return {};
}


} // namespace

// Describes the object by its provider's own definition, stored as XML text. Each false return
// comes before source is changed, so sourceId() can go on with the plain file path in the same
// structure.
bool WorkspaceSaver::describeByOpener(const dp::DataObjectPtr &object, mxp::Source &source)
{
    const mxp::MxpOpenerRegistry *openers = m_context.openers();
    if (!openers)
        return false;
    // Openers describe the provider's own object, not the editing wrapper around it.
    dp::DataObjectPtr original = object->originalObject()->weak_from_this().lock();
    // The lock gives null when no shared pointer owns the original; the object passed in then
    // stands for itself.
    if (!original)
        original = object;
    mxp::MxpOpenerExtension *opener = openers->forDataObject(original);
    if (!opener)
        return false;
    mxp::DataSourceDefinitionPtr definition;
    try {
        definition = opener->getDefinitionForDataObject(original);
    } catch (const std::exception &e) {
        warn(tr("Объект данных '%1' сохраняется по пути к файлу: %2").arg(object->name(), QString::fromStdString(e.what())));
        return false;
    }
    if (!definition)
        return false;

    const QString file = filePathOf(*original);
    // Only fields the opener left empty are filled in here and below; what it set itself has
    // priority.
    if (definition->name().isEmpty())
        definition->setName(object->name());
    if (definition->providerId().isEmpty())
        definition->setProviderId(opener->providerIdString());
    // File and database definitions keep their location in different fields. Whichever applies is
    // also copied to source.fileName, which openSources() uses as the subject of its error
    // messages.
    if (auto *fileDefinition = dynamic_cast<mxp::FileDataSourceDefinitionBase *>(definition.get())) {
        if (fileDefinition->fileName().isEmpty())
            fileDefinition->setFileName(file);
        const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(original->definition());
        if (fileDefinition->objectName().isEmpty() && named)
            fileDefinition->setObjectName(named->name());
        source.fileName = fileDefinition->fileName();
    } else if (auto *db = dynamic_cast<mxp::DBDataSourceDefinition *>(definition.get())) {
        if (db->source().isEmpty())
            db->setSource(file);
        source.fileName = db->source();
    }
    QDomDocument xml;
    xml.appendChild(mxp::DataSourceDefinitionFactory::toElement(xml, *definition));
    source.kind = mxp::SourceKind::Definition;
    source.providerId = definition->providerId();
    // An indent of -1 adds no white space or line breaks, so the text holds just what the
    // definition wrote. definitionJson() parses it again.
    source.text = xml.toString(-1);
    return true;
}

QString WorkspaceSaver::sourceId(const dp::DataObjectPtr &object)
{
    // Each object is stored once. Its position in m_objects is its position in
    // m_document->sources, so the two lists must grow together, and a second request only looks
    // the id up.
    const int index = m_objects.indexOf(object.get());
    if (index >= 0)
        return m_document->sources.at(index).id;

    mxp::Source source;
    source.name = object->name();
    if (!describeByOpener(object, source)) {
        source.fileName = filePathOf(*object);
        // The suffix alone picks the kind, in any letter case: "ROADS.TAB" is a TabFile. Without a
        // file name the kind stays empty and, unless a query sets it, the object is refused below.
        if (!source.fileName.isEmpty())
            source.kind = QFileInfo(source.fileName).suffix().compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0
                              ? mxp::SourceKind::TabFile
                              : mxp::SourceKind::File;
        if (const dp::DataProvider *provider = object->originalProvider())
            source.providerId = provider->id();
    }
    if (auto table = std::dynamic_pointer_cast<dp::Table>(object)) {
        const QString query = m_context.queryText(*table);
        // The tables a query reads come before it, so that loading runs it over them.
        if (const auto *queryTable = dynamic_cast<const sql::QueryTable *>(table.get()); queryTable && m_context.catalog())
            for (const QString &name : queryTable->sourceNames())
                if (const dp::DataObjectPtr read = m_context.catalog()->findDataObject(name); read && read != object)
                    sourceId(read);
        // Query text replaces the description found above, whether it was a definition or a file,
        // so that a load runs the query again and does not open a file.
        if (!query.isEmpty()) {
            source.kind = mxp::SourceKind::Query;
            source.text = query;
            source.dialectId = m_context.queryDialectId(*table);
            source.fileName.clear();
        }
    }
    // The empty id tells callers to leave out their layer, window or report item. Nothing is added
    // to m_objects, so another request for the same object tries and warns again.
    if (source.kind.isEmpty()) {
        warn(tr("Объект данных '%1' не сохраняется в рабочем наборе: неизвестен его источник").arg(object->name()));
        return {};
    }
    // The id is drawn after the recursion above, so the tables of a query have lower numbers and
    // earlier places. In a new document a query over A and B, read in that order, gives A 1, B 2
    // and the query 3.
    source.id = QString::number(m_nextId++);
    m_objects.append(object.get());
    m_document->sources.append(source);
    return source.id;
}

mxp::Layer WorkspaceSaver::cosmeticLayer(const render::CosmeticLayer &layer) const
{
    // Such a layer has no data source to read again, so its features are stored inside it.
    mxp::Layer saved{{}, layer.name(), layer.isVisible(), {}, {}};
    for (const render::CosmeticFeature &feature : layer.features()) {
        mxp::Feature f;
        // A feature without a style keeps an empty stored style, which StyleConverter reads back
        // as null.
        if (feature.style)
            f.style = StyleConverter::convertToMxp(*feature.style);
        f.geometry = GeometryConverter::convertToMxp(*feature.geometry);
        saved.features.append(f);
    }
    return saved;
}

void WorkspaceSaver::saveMap(MapView &mapView, mxp::Window &window)
{
    render::Map *renderMap = mapView.map();
    mxp::Map map;
    for (render::Layer *layer : renderMap->layers()) {
        mxp::Layer saved;
        if (auto *cosmetic = qobject_cast<render::CosmeticLayer *>(layer)) {
            saved = cosmeticLayer(*cosmetic);
        } else {
            auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
            auto *rasterLayer = qobject_cast<render::ReprojectableLayer *>(layer);
            // Only table layers and reprojectable raster layers lead to a data source; any other
            // kind gets an empty id and is left out with a warning. sourceId() may add the source
            // to the document here, if the catalog did not hold it.
            const QString id = tableLayer    ? sourceId(tableLayer->table())
                               : rasterLayer ? sourceId(rasterLayer->rasterObject())
                                             : QString();
            // A thematic map of an expression keeps only the values it read when it was made.
            const bool keepsThematic = !qobject_cast<render::ThematicLayer *>(layer) || saveThematic(*layer, saved);
            if (id.isEmpty() || !keepsThematic) {
                warn(tr("Слой '%1' не сохраняется в рабочем наборе").arg(layer->name()));
                continue;
            }
            saved.sourceId = id;
            saved.name = layer->name();
            saved.visible = layer->isVisible();
            saved.styles = layerStyles(*layer);
        }
        if (!saved.isCosmetic())
            saveDisplay(*layer, saved);
        if (!saved.isCosmetic())
            saveLabels(*layer, *renderMap, saved);
        // The index counts saved layers, not the map's, and is taken before the append. If A is
        // left out of A, B, C and C is editable, 1 is stored, which is C's place in the saved
        // list.
        if (layer == renderMap->editableLayer())
            map.editableLayer = map.layers.size();
        map.layers.append(saved);
    }
    map.viewport.centerX = mapView.mapViewport().center().x();
    map.viewport.centerY = mapView.mapViewport().center().y();
    map.viewport.scale = mapView.mapViewport().scale();
    map.id = nextId();
    m_document->maps.append(map);
    // Reports and legend windows refer to a map by its view's item id while saving;
    // resolveMapReferences() uses this table to replace it.
    m_mapIdOfView.insert(ReportView::itemIdOf(&mapView), map.id);
    window.kind = mxp::WindowKind::Map;
    window.mapId = map.id;
}

// Converts one report item, or returns false to leave it out. The tests run in a fixed order, and
// the first that fits decides the kind: geometry, picture, map frame, legend, group, scale bar,
// table, and text for what remains. References to maps are provisional until
// resolveMapReferences(). Subclasses can narrow the result, as the template saver does.
bool WorkspaceSaver::reportItemToMxp(const render::ReportItem &item, const ReportView &, mxp::ReportItem &result)
{
    // Items without a shape of their own store their rectangle as a polygon, and the loader gets
    // it back as that polygon's bounding rectangle.
    const auto rectangle = [&item] {
        return GeometryConverter::convertToMxp(geometry::PolygonImpl(nullptr, QPolygonF(item.rect)));
    };
    result.framed = item.frame;
    if (item.frameStyle)
        result.style = StyleConverter::convertToMxp(*item.frameStyle);
    if (item.fillStyle && !item.geometry)
        result.fill = StyleConverter::convertToMxp(*item.fillStyle);
    if (item.geometry) {
        result.kind = mxp::ReportItemKind::Geometry;
        result.frame = GeometryConverter::convertToMxp(*item.geometry);
        // A shape is drawn with its own style, so this replaces the frame style set above, even
        // with an empty one.
        result.style = item.style ? StyleConverter::convertToMxp(*item.style) : mxp::Style();
    } else if (!item.picture.isNull()) {
        result.kind = mxp::ReportItemKind::Raster;
        result.frame = rectangle();
        result.text = PictureConverter::convertToMxp(item.picture);
    } else if (item.isMapFrame()) {
        result.kind = mxp::ReportItemKind::MapFrame;
        result.frame = rectangle();
        // The view's item id until the maps are saved.
        result.mapId = item.id;
        // Without a scale of its own the frame stores neither centre nor scale, and the defaults
        // of the saved item stay.
        if (item.mapScale > 0) {
            result.centerX = item.mapCenter.x();
            result.centerY = item.mapCenter.y();
            result.scale = item.mapScale;
        }
    } else if (item.isLegend()) {
        // An item id of "legend:3:1" gives the reference "view:3", the form under which saveMap()
        // registers the view.
        result.kind = mxp::ReportItemKind::Legend;
        result.frame = rectangle();
        // "legend:<view>:<n>": the map view's item id until the maps are saved.
        result.mapId = QStringLiteral("view:") + item.id.section(QLatin1Char(':'), 1, 1);
    } else if (item.group) {
        result.kind = mxp::ReportItemKind::Group;
        result.frame = rectangle();
    } else if (item.isScaleBar()) {
        result.kind = mxp::ReportItemKind::ScaleBar;
        result.frame = rectangle();
        result.barUnit = item.barUnit;
        result.barUnitMetres = item.barUnitMetres;
    } else if (item.isTable()) {
        // The item does not keep its table alive, so a table closed meanwhile is null here and the
        // item is left out.
        const std::shared_ptr<dp::Table> table = item.table.object.lock();
        result.sourceId = table ? sourceId(table) : QString();
        if (result.sourceId.isEmpty()) {
            warn(tr("Таблица '%1' отчёта не сохраняется в рабочем наборе: её источник не сохраняется").arg(item.table.source));
            return false;
        }
        result.kind = mxp::ReportItemKind::Table;
        result.frame = rectangle();
        result.columns = item.table.columns;
        result.rowNumbers = item.table.rowNumbers;
        result.startNumber = item.table.startNumber;
        result.firstRow = item.table.firstRow;
        result.rowCount = item.table.rowCount;
    } else {
        result.kind = mxp::ReportItemKind::Text;
        result.frame = rectangle();
        result.text = item.text;
        result.font = item.font.toString();
    }
    result.hidden = !item.visible;
    return true;
}

void WorkspaceSaver::saveReport(const ReportView &view, mxp::Window &window)
{
    window.kind = mxp::WindowKind::Report;
    render::Report *report = view.report();
    // A view without a report is still stored as a report window, with default page values and no
    // items.
    if (!report)
        return;
    const render::ReportSetup &setup = report->setup();
    window.pageWidth = setup.paper.width();
    window.pageHeight = setup.paper.height();
    // The order is left, top, right, bottom; fillReports() reads the four by position and ignores
    // a list of another length.
    window.margins = {setup.margins.left(), setup.margins.top(), setup.margins.right(), setup.margins.bottom()};
    window.pagesAcross = setup.across;
    window.pagesDown = setup.down;
    window.unit = unitName(setup.unit);
    window.fill = setup.fill;
    window.guidesX = report->guidelines(Qt::Vertical);
    window.guidesY = report->guidelines(Qt::Horizontal);
    // Parents are referred to only when converted before their items.
    QHash<QString, QString> idOfItem;
    // Parents are named by item id but scale bars name their frame by key, so both need a table to
    // the new ids.
    QHash<int, QString> idOfKey;
    QHash<int, int> barOf;
    for (const render::ReportItem &item : report->items()) {
        mxp::ReportItem saved;
        if (!reportItemToMxp(item, view, saved))
            continue;
        saved.parentId = idOfItem.value(item.parentId);
        saved.id = nextId();
        // An empty id must not be registered: items without a parent look up an empty parentId and
        // would all become children of this one.
        if (!item.id.isEmpty())
            idOfItem.insert(item.id, saved.id);
        idOfKey.insert(item.key, saved.id);
        // The list's size before the append is the index the bar is about to get.
        if (item.isScaleBar())
            barOf.insert(window.items.size(), item.scaleBarOf);
        window.items.append(saved);
    }
    // A bar may lie below its frame in the drawing order.
    for (auto bar = barOf.cbegin(); bar != barOf.cend(); ++bar)
        window.items[bar.key()].barFrameId = idOfKey.value(bar.value());
    // Bars whose frame was not converted have an empty reference and go. This must follow the loop
    // above, because erasing shifts the indexes kept in barOf.
    window.items.erase(std::remove_if(window.items.begin(), window.items.end(),
                                      [](const mxp::ReportItem &item) {
                                          return item.kind == mxp::ReportItemKind::ScaleBar && item.barFrameId.isEmpty();
                                      }),
                       window.items.end());
}

// Replaces the view ids in legend windows, map frames and report legends with the ids of the saved
// maps, for instance "view:3" with "12". It has to wait until all windows are converted, since a
// report can come before the map it shows. A legend window without a saved map goes as a whole; a
// report loses just the item.
void WorkspaceSaver::resolveMapReferences()
{
    QList<mxp::Window> &windows = m_document->windows;
    for (auto window = windows.begin(); window != windows.end();) {
        if (window->kind == mxp::WindowKind::Legend) {
            window->mapId = m_mapIdOfView.value(window->mapId);
            if (window->mapId.isEmpty()) {
                warn(tr("Окно '%1' не сохраняется в рабочем наборе: его карта не сохраняется").arg(window->title));
                // erase() returns the next window, so the loop continues without its increment.
                window = windows.erase(window);
                continue;
            }
        }
        QList<mxp::ReportItem> &items = window->items;
        for (auto item = items.begin(); item != items.end();) {
            if (item->kind == mxp::ReportItemKind::MapFrame || item->kind == mxp::ReportItemKind::Legend) {
                item->mapId = m_mapIdOfView.value(item->mapId);
                if (item->mapId.isEmpty()) {
                    warn(tr("Карта отчёта '%1' не сохраняется в рабочем наборе: её окно не сохраняется").arg(window->title));
                    item = items.erase(item);
                    continue;
                }
            }
            ++item;
        }
        ++window;
    }
}

std::unique_ptr<mxp::Workspace> WorkspaceSaver::save()
{
    // All state of an earlier run is reset, so one saver can save repeatedly and its ids start
    // again from 1.
    m_document = std::make_unique<mxp::Workspace>();
    m_document->name = m_name;
    m_objects.clear();
    m_mapIdOfView.clear();
    m_nextId = 1;
    m_context.startSaving();

    // The open objects come first, so that those without any window are stored too. Windows then
    // mostly find their source already listed.
    if (dp::DataCatalog *catalog = m_context.catalog())
        for (const dp::DataObjectPtr &object : catalog->openObjects())
            sourceId(object);

    QWidget *active = m_context.activeWindow();
    for (QWidget *subWindow : m_context.windows()) {
        QWidget *view = m_context.content(subWindow);
        mxp::Window window;
        window.title = subWindow->windowTitle();
        window.parameters = m_context.windowParameters(subWindow);
        // A minimized window is stored as inactive even when the context names it as the active
        // one.
        window.active = subWindow == active && window.parameters.state != 1;
        if (auto *mapView = qobject_cast<MapView *>(view); mapView && mapView->map()) {
            saveMap(*mapView, window);
        } else if (auto *tableWindow = qobject_cast<TableWindow *>(view); tableWindow && tableWindow->table()) {
            window.kind = mxp::WindowKind::Table;
            window.sourceId = sourceId(tableWindow->table());
            // No message is needed here, because sourceId() has already warned about the object.
            if (window.sourceId.isEmpty())
                continue;
        } else if (auto *reportView = qobject_cast<ReportView *>(view)) {
            saveReport(*reportView, window);
        } else if (auto *legendView = qobject_cast<LegendView *>(view); legendView && legendView->mapView()) {
            window.kind = mxp::WindowKind::Legend;
            // The map view's item id until the maps are saved.
            window.mapId = ReportView::itemIdOf(legendView->mapView());
            window.legends = legendBlocks(*legendView->legendItemGroup());
            // Older workspaces, whose legends a load makes again, keep their bytes.
            if (!legendsOwnSomething(window.legends))
                window.legends.clear();
        } else {
            warn(tr("Окно '%1' не сохраняется в рабочем наборе").arg(window.title));
            continue;
        }
        // The id is drawn only for a window that is kept; those left out above have already gone
        // on to the next one.
        window.id = nextId();
        m_document->windows.append(window);
    }
    resolveMapReferences();
    m_context.finishSaving();
    m_document->validate();
    // The document leaves the saver here, and m_document is null until the next save() makes a new
    // one.
    return std::move(m_document);
}

// ---- loading -----------------------------------------------------------

WorkspaceLoadContext::~WorkspaceLoadContext() = default;

// A context without queries inherits this. openSources() catches the exception and turns it into
// an error message for that source, so the rest of the workspace still loads; the same holds for
// openJson().
dp::DataObjectPtr WorkspaceLoadContext::openQuery(const QString &, const QString &)
{
    throw err::UnsupportedOperation(QObject::tr("Таблицы запросов не открываются в этом окружении"));
}

dp::DataObjectPtr WorkspaceLoadContext::openJson(const QString &)
{
    throw err::UnsupportedOperation(QObject::tr("Определения JSON не открываются в этом окружении"));
}

// Null tells the loader that the context has no such windows: it deletes the report it made, warns
// and goes on. showLegend() is answered in the same way.
ReportView *WorkspaceLoadContext::showReport(render::Report *)
{
    return nullptr;
}

LegendView *WorkspaceLoadContext::showLegend(MapView *)
{
    return nullptr;
}

WorkspaceLoader::WorkspaceLoader(const QString &name, WorkspaceLoadContext &context, QObject *parent)
    : QObject(parent), m_name(name), m_context(context)
{
}

WorkspaceLoader::~WorkspaceLoader() = default;

// Passes the definition to openJson() as compact text, so stored Json sources and definitions from
// openers take one path.
dp::DataObjectPtr WorkspaceLoadContext::openSourceJson(const dp::JsonDefinition &definition)
{
    return openJson(QString::fromUtf8(QJsonDocument(definition.object()).toJson(QJsonDocument::Compact)));
}

// Turns a stored definition into the JSON that opens it. There are four outcomes: JSON; empty JSON
// with tabFile set, to be opened by path; both empty, after a warning; or an exception for text
// that does not read or lacks information.
QJsonObject WorkspaceLoader::definitionJson(const mxp::Source &source, QString &tabFile)
{
    // The outer document refused any DTD; the definition's own text gets the same check.
    QXmlStreamReader scan(source.text);
    while (!scan.atEnd())
        if (scan.readNext() == QXmlStreamReader::DTD)
            throw mxp::WorkspaceError(tr("описание источника содержит объявление типа документа"));
    QDomDocument xml;
    QString message;
    // The scan above has read to the end or to its first error, so its error is checked first and
    // the second parse is then skipped.
    if (scan.hasError() || !xml.setContent(source.text, &message))
        throw mxp::WorkspaceError(tr("описание источника повреждено: %1").arg(scan.hasError() ? scan.errorString() : message));

    const mxp::DataSourceDefinitionPtr definition =
        mxp::DataSourceDefinitionFactory::instance().fromElement(xml.documentElement());
    const mxp::MxpOpenerRegistry *openers = m_context.openers();
    // A missing registry and a definition that was not recognised both end without an opener, and
    // the cases below deal with that.
    mxp::MxpOpenerExtension *opener = definition && openers ? openers->forDefinition(definition.get()) : nullptr;
    const auto *tab = dynamic_cast<const mxp::TABFileDataSourceDefinition *>(definition.get());
    // A TAB file can be opened by its path alone, so a missing opener is no obstacle for it.
    if (!opener && tab && !tab->fileName().isEmpty()) {
        tabFile = tab->fileName();
        return {};
    }
    if (!opener) {
        m_context.addWarning({tr("Источник '%1' не открыт: нет загруженного расширения для поставщика '%2'")
                                  .arg(source.name, source.providerId),
                              0});
        return {};
    }
    QJsonObject json = opener->getJsonForMxp(definition.get());
    // Empty JSON means "already warned, skip it" to the caller, so an opener that gives none has
    // to be reported by an exception.
    if (json.isEmpty())
        throw std::logic_error(tr("В файле рабочего набора недостаточно информации для открытия источника данных").toStdString());
    return json;
}

// Opens the sources in document order, which puts the tables of a query before the query. Each
// result goes into m_opened under its source id; layers, tables and report items look there and
// find null for a source that failed. The try block is inside the loop, so one bad source does not
// stop the others.
void WorkspaceLoader::openSources(const mxp::Workspace &document)
{
    int value = 0;
    for (const mxp::Source &source : document.sources) {
        emit progressOpenSources(source.name, value++, document.sources.size());
        const QString subject = source.fileName.isEmpty() ? source.name : source.fileName;
        // Taken anew for each source, so an object already in the catalog is recognised even if an
        // earlier source of this workspace put it there.
        const QList<dp::DataObjectPtr> before = m_context.catalog() ? m_context.catalog()->openObjects()
                                                                    : QList<dp::DataObjectPtr>();
        try {
            dp::DataObjectPtr object;
            if (source.kind == mxp::SourceKind::TabFile || source.kind == mxp::SourceKind::File)
                object = m_context.openSourceFile(source.fileName, source.providerId);
            else if (source.kind == mxp::SourceKind::Query)
                object = m_context.openQuery(source.text, source.dialectId);
            else if (source.kind == mxp::SourceKind::Json)
                object = m_context.openJson(source.text);
            else if (source.kind == mxp::SourceKind::Definition) {
                QString tabFile;
                const QJsonObject json = definitionJson(source, tabFile);
                if (!tabFile.isEmpty())
                    object = m_context.openSourceFile(tabFile, QString());
                else if (json.isEmpty())
                    continue;
                else
                    object = m_context.openSourceJson(dp::JsonDefinition(json));
            }
            else {
                m_context.addWarning({tr("Источник '%1' вида '%2' не открыт: нет загруженного расширения для него")
                                          .arg(source.name, source.kind),
                                      0});
                continue;
            }
            if (!object) {
                m_context.addError({tr("Не удалось открыть '%1'").arg(subject), 0});
                continue;
            }
            // An object that was open before is only reported; it is still used for this
            // workspace's windows.
            if (before.contains(object))
                m_context.addWarning({tr("Объект данных '%1' уже открыт.").arg(object->name()), LoadMessage::AlreadyOpen});
            m_opened.insert(source.id, object);
        } catch (const std::exception &e) {
            m_context.addError({tr("Не удалось открыть '%1': %2").arg(subject, QString::fromStdString(e.what())), 0});
        }
    }
    // The closing signal has an empty name and a value equal to the total, as the counter advances
    // for skipped sources too.
    emit progressOpenSources(QString(), value, document.sources.size());
}

void WorkspaceLoader::place(QWidget *view, const mxp::Window &window)
{
    if (!window.title.isEmpty())
        m_context.setWindowTitle(view, window.title);
    // Windows made later would take the activation: the active one is activated last.
    m_context.setWindowParameters(view, window.parameters, false);
    // Only remembered here; load() activates it after the reports are filled. If several windows
    // are marked active, the last one placed wins.
    if (window.active) {
        m_active = view;
        m_activeParameters = window.parameters;
    }
}

void WorkspaceLoader::loadMapWindow(const mxp::Workspace &document, const mxp::Window &window)
{
    const mxp::Map *saved = document.map(window.mapId);
    auto map = std::make_unique<render::Map>();
    render::Layer *editable = nullptr;
    // The index i follows the saved list, including layers that cannot be made, so the comparison
    // with editableLayer holds. With editableLayer 2 and the first layer missing, the third saved
    // layer is still the one.
    for (int i = 0; i < saved->layers.size(); ++i) {
        const mxp::Layer &layer = saved->layers.at(i);
        render::Layer *made = nullptr;
        if (layer.isCosmetic()) {
            made = cosmeticLayer(layer);
        } else if (const dp::DataObjectPtr object = m_opened.value(layer.sourceId); !layer.thematicKind.isEmpty()) {
            try {
                // A source that did not open, or that is not a table, leaves made null and the
                // layer is passed over below.
                if (const auto table = std::dynamic_pointer_cast<dp::Table>(object))
                    made = createThematic(table, layer).release();
            } catch (const std::exception &e) {
                m_context.addWarning(
                    {tr("Тематический слой '%1' не восстановлен: %2").arg(layer.name, QString::fromStdString(e.what())), 0});
            }
        } else if (object) {
            made = m_context.createLayer(object);
        }
        // Reached without a new message: the failure was reported when the source was opened or
        // the thematic map was made.
        if (!made)
            continue;
        if (!layer.isCosmetic())
            applyDisplay(*made, layer);
        if (!layer.name.isEmpty())
            made->setName(layer.name);
        made->setVisible(layer.visible);
        // A style that does not read costs only the style: the layer stays in the map with the
        // look it was created with.
        try {
            applyLayerStyles(*made, layer.styles);
        } catch (const std::exception &e) {
            m_context.addWarning({tr("Стиль слоя '%1' не восстановлен: %2").arg(made->name(), QString::fromStdString(e.what())), 0});
        }
        map->rootGroup()->append(made);
        try {
            applyLabels(*made, *map, layer);
        } catch (const std::exception &e) {
            m_context.addWarning(
                {tr("Подписи слоя '%1' не восстановлены: %2").arg(made->name(), QString::fromStdString(e.what())), 0});
        }
        if (i == saved->editableLayer)
            editable = made;
    }
    // A window that showed only sources which did not open is left out.
    if (map->layers().isEmpty())
        return;
    // Set only after the loop, when all layers are in the map.
    if (editable)
        map->setEditableLayer(editable);
    // The unique_ptr gives the map up in the next call, so this pointer is needed to delete it if
    // no view comes back.
    render::Map *kept = map.get();
    QPointer<MapView> view = m_context.createMapView(map.release());
    if (!view) {
        delete kept;
        return;
    }
    // From here on the map is destroyed together with its view.
    kept->setParent(view);
    m_context.addMapView(view);
    // The guarded pointer shows whether the view survived being added; if not, the map went with
    // it and nothing is left to delete.
    if (!view)
        return;
    view->setScale(saved->viewport.scale);
    view->setCenter({saved->viewport.centerX, saved->viewport.centerY});
    // Registered under the saved map's id, which is what legend windows, map frames and report
    // legends refer to.
    m_mapViews.insert(saved->id, view);
    place(view, window);
}

render::Layer *WorkspaceLoader::cosmeticLayer(const mxp::Layer &layer)
{
    auto made = std::make_unique<render::CosmeticLayer>();
    for (const mxp::Feature &feature : layer.features) {
        // One feature that does not read is skipped with a warning, and the others are still
        // added.
        try {
            // The style is read first because the geometry conversion takes it as an argument, for
            // elements restored by an extension.
            const render::StylePtr style = StyleConverter::convertFromMxp(feature.style);
            made->addFeature({GeometryConverter::convertFromMxp(feature.geometry, {}, style), style});
        } catch (const std::exception &e) {
            m_context.addWarning({tr("Объект слоя '%1' не восстановлен: %2").arg(layer.name, QString::fromStdString(e.what())), 0});
        }
    }
    return made.release();
}

void WorkspaceLoader::loadLegendWindow(const mxp::Window &window)
{
    // A legend of a map window that was left out goes with it.
    MapView *mapView = m_mapViews.value(window.mapId);
    if (!mapView)
        return;
    QPointer<LegendView> view = m_context.showLegend(mapView);
    if (!view) {
        m_context.addWarning({tr("Окно '%1' вида '%2' не восстановлено").arg(window.title, window.kind), 0});
        return;
    }
    // The legends of the map's thematic maps, the oldest (lowest) first, each below the last.
    const QList<render::Layer *> layers = mapView->map() ? mapView->map()->layers() : QList<render::Layer *>();
    for (auto it = layers.crbegin(); it != layers.crend(); ++it)
        if (const auto *thematic = qobject_cast<const render::ThematicLayer *>(*it)) {
            render::LegendItemGroup *group = view->legendItemGroup();
            // Measured again for each legend, so it includes the one added before. If the group
            // ends at 40 and the space is 5, the next legend starts at 45.
            const QRectF above = group->rect();
            render::LegendItem *legend = thematic->createLegend();
            legend->setPos(QPointF(above.left(), above.bottom() + legend->space()));
            group->append(legend);
        }
    // Runs after the thematic legends exist, since saved blocks are matched to legends by caption.
    applyLegendBlocks(*view, window.legends);
    place(view, window);
}

// Makes the empty report window at its place in the window order; fillReports() adds the contents
// once all maps are there.
void WorkspaceLoader::loadReportWindow(const mxp::Window &window)
{
    auto report = std::make_unique<render::Report>();
    render::Report *kept = report.get();
    QPointer<ReportView> view = m_context.showReport(report.release());
    if (!view) {
        delete kept;
        m_context.addWarning({tr("Окно '%1' вида '%2' не восстановлено").arg(window.title, window.kind), 0});
        return;
    }
    // Stores the address of the window within the document, so the document must stay unchanged
    // until load() clears this list.
    m_reports.append({view, &window});
    place(view, window);
}

void WorkspaceLoader::fillReports()
{
    for (const auto &[view, window] : m_reports) {
        render::Report *report = view ? view->report() : nullptr;
        if (!report)
            continue;
        // The setup first: items placed after it keep their places.
        render::ReportSetup setup = report->setup();
        // Page sizes of zero or less keep the paper a new report starts with.
        if (window->pageWidth > 0 && window->pageHeight > 0)
            setup.paper = QSizeF(window->pageWidth, window->pageHeight);
        if (window->margins.size() == 4)
            setup.margins = QMarginsF(window->margins[0], window->margins[1], window->margins[2], window->margins[3]);
        setup.across = window->pagesAcross;
        setup.down = window->pagesDown;
        setup.unit = unitOf(window->unit);
        setup.fill = window->fill;
        report->setSetup(setup);
        report->setGuidelines(Qt::Vertical, window->guidesX);
        report->setGuidelines(Qt::Horizontal, window->guidesY);
        QHash<QString, QString> idOfItem;
        QHash<QString, int> keyOfItem;
        // Keys are given out before any item is made, so a scale bar can name a frame that comes
        // later in the list. They start at 1, and a missing id looks up as 0. Items 7, 9 and 11
        // get keys 1, 2 and 3, and a bar listed first for frame 11 gets 3.
        for (int i = 0; i < window->items.size(); ++i)
            keyOfItem.insert(window->items[i].id, i + 1);
        QList<int> tables;
        int legends = 0;
        for (const mxp::ReportItem &saved : window->items) {
            render::ReportItem item;
            // A provisional id: map frames and legends replace it with ids tied to their view,
            // while scale bars and tables clear it.
            item.id = QStringLiteral("item:%1").arg(saved.id);
            item.key = keyOfItem.value(saved.id);
            // A parent is found only if it was added earlier; otherwise the item has no parent.
            item.parentId = idOfItem.value(saved.parentId);
            item.frame = saved.framed;
            item.visible = !saved.hidden;
            try {
                const render::StylePtr style = StyleConverter::convertFromMxp(saved.style);
                const geometry::GeometryPtr frame = GeometryConverter::convertFromMxp(saved.frame, {}, style);
                // For everything but geometry items the stored frame serves just to give this
                // rectangle.
                item.rect = frame->boundingRect();
                if (saved.kind == mxp::ReportItemKind::Geometry) {
                    item.geometry = frame;
                    item.style = style;
                } else {
                    // One stored style has two roles: it draws the shape of a geometry item and
                    // the frame of any other.
                    item.frameStyle = style;
                    if (!saved.fill.typeName.isEmpty())
                        item.fillStyle = StyleConverter::convertFromMxp(saved.fill);
                }
            } catch (const std::exception &e) {
                m_context.addWarning({tr("Элемент отчёта '%1' не восстановлен: %2")
                                          .arg(window->title, QString::fromStdString(e.what())),
                                      0});
                continue;
            }
            if (saved.kind == mxp::ReportItemKind::MapFrame) {
                // The map window was left out: so is its frame.
                MapView *mapView = m_mapViews.value(saved.mapId);
                if (!mapView || !mapView->map())
                    continue;
                item.id = ReportView::itemIdOf(mapView);
                item.map = mapView->map();
                // Without a scale of its own the frame shows the whole map.
                item.mapCenter = QPointF(saved.centerX, saved.centerY);
                item.mapScale = saved.scale;
                view->attachMapView(mapView);
            } else if (saved.kind == mxp::ReportItemKind::Legend) {
                MapView *mapView = m_mapViews.value(saved.mapId);
                if (!mapView)
                    continue;
                // The number keeps several legends of one view apart. The view's id stays in the
                // second part, where reportItemToMxp() reads it when the report is saved again.
                item.id = QStringLiteral("legend:%1:%2").arg(mapView->id()).arg(++legends);
                item.legend = view->legendOf(mapView);
            } else if (saved.kind == mxp::ReportItemKind::Group) {
                item.group = true;
            } else if (saved.kind == mxp::ReportItemKind::ScaleBar) {
                item.id.clear();
                item.scaleBarOf = keyOfItem.value(saved.barFrameId);
                item.barUnit = saved.barUnit;
                // Zero or a negative length keeps the default of a new item.
                if (saved.barUnitMetres > 0)
                    item.barUnitMetres = saved.barUnitMetres;
            } else if (saved.kind == mxp::ReportItemKind::Table) {
                const auto table = std::dynamic_pointer_cast<dp::Table>(m_opened.value(saved.sourceId));
                if (!table) {
                    m_context.addWarning({tr("Таблица отчёта '%1' не восстановлена: её источник не открылся").arg(window->title), 0});
                    continue;
                }
                item.id.clear();
                item.table.source = table->name();
                item.table.object = table;
                item.table.columns = saved.columns;
                item.table.rowNumbers = saved.rowNumbers;
                item.table.startNumber = saved.startNumber;
                item.table.firstRow = saved.firstRow;
                item.table.rowCount = saved.rowCount;
                tables.append(report->items().size());
            } else if (saved.kind == mxp::ReportItemKind::Raster) {
                item.picture = PictureConverter::convertFromMxp(saved.text);
            } else if (saved.kind == mxp::ReportItemKind::Text) {
                item.text = saved.text;
                if (!saved.font.isEmpty())
                    item.font.fromString(saved.font);
            } else if (saved.kind != mxp::ReportItemKind::Geometry) {
                m_context.addWarning({tr("Элемент отчёта '%1' вида '%2' не восстановлен").arg(window->title, saved.kind), 0});
                continue;
            }
            // Records the final id, after the replacements above, so that children point to the id
            // their parent really has. Items skipped by continue never get here.
            idOfItem.insert(saved.id, item.id);
            report->addItem(item);
        }
        // A bar whose frame was left out goes with it.
        QList<int> lost;
        // Keys are collected first and removed in one call, so the list is not changed while it is
        // walked. A bar goes if its key finds no item or finds one that is not a map frame.
        for (const render::ReportItem &item : report->items())
            if (item.isScaleBar()
                && (report->indexOfKey(item.scaleBarOf) < 0
                    || !report->items()[report->indexOfKey(item.scaleBarOf)].isMapFrame()))
                lost.append(item.key);
        if (!lost.isEmpty())
            report->removeItems({}, lost);
        for (int index : qAsConst(tables))
            view->reloadTable(index);
    }
}

void WorkspaceLoader::loadTableWindow(const mxp::Window &window)
{
    const dp::DataObjectPtr object = m_opened.value(window.sourceId);
    // openSources() has already reported why the object is missing, so the window is left out
    // without another message.
    if (!object)
        return;
    QPointer<QWidget> view = m_context.showTable(object);
    if (view)
        place(view, window);
}

// Rebuilds the workspace in a fixed order: sources, windows, report contents, activation,
// messages. Each step uses what the earlier ones stored in the members, and these are emptied
// first so that nothing from a previous load is found.
void WorkspaceLoader::load(const mxp::Workspace &document)
{
    document.validate();
    m_opened.clear();
    m_mapViews.clear();
    m_reports.clear();
    m_active.clear();
    m_context.clearMessages();
    openSources(document);
    for (const mxp::Window &window : document.windows) {
        if (window.kind == mxp::WindowKind::Map)
            loadMapWindow(document, window);
        else if (window.kind == mxp::WindowKind::Table)
            loadTableWindow(window);
        else if (window.kind == mxp::WindowKind::Legend)
            loadLegendWindow(window);
        else if (window.kind == mxp::WindowKind::Report)
            loadReportWindow(window);
        else
            m_context.addWarning({tr("Окно '%1' вида '%2' не восстановлено").arg(window.title, window.kind), 0});
    }
    // Only now do all map views exist, so a report may come before its maps in the document.
    fillReports();
    m_reports.clear();
    // Null when no window was active or the active one has been closed since. Doing this last
    // keeps windows made later from taking the activation.
    if (m_active)
        m_context.setWindowParameters(m_active, m_activeParameters, true);
    // One report at the end covers messages from all the steps, including those about report
    // items.
    m_context.reportMessages();
}

} // namespace norvia::gui
