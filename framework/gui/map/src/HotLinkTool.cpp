/*
 * Opens what a clicked feature's hyperlink field points to. A left click takes one hit under the
 * cursor, reads the field named by its layer from the feature's record and passes the text to
 * open(), which tries it as a file and then as a data object to add to the map as a layer. The
 * controller creates the tool for map views and looks up the service that does the actual opening.
 */
#include <norvia/gui/HotLinkTool.h>

#include <norvia/gui/HotLinkInterface.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>

#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

namespace norvia::gui {

namespace {

QString title()
{
    return HotLinkTool::tr("Гиперссылка");
}

// The folder of the table's file; empty for tables without one.
QString folderOf(const dp::Table &table)
{
    if (const auto source = table.originalSource())
        if (const auto *file = dynamic_cast<const dp::FileDefinition *>(source->dataSourceDefinition().get()))
            return QFileInfo(file->path()).absolutePath();
    return {};
}

} // namespace

HotLinkTool::HotLinkTool(MapView *view, HotLinkInterface *service) : Tool(view), m_service(service) {}

bool HotLinkTool::open(const QString &value, const dp::Table &table, MapView &map, HotLinkInterface &service)
{
    // Blank text skips both attempts and ends in the warning below.
    const QString text = value.trimmed();
    if (!text.isEmpty()) {
        const QString folder = folderOf(table);
        // A relative path is resolved against the folder of the table's file: docs/a.pdf for a
        // table in /data becomes /data/docs/a.pdf. Without such a folder the path stays relative
        // to the process's working directory.
        const QFileInfo file(QDir::isRelativePath(text) && !folder.isEmpty() ? QDir(folder).filePath(text) : text);
        if (file.isFile()) {
            if (file.suffix().compare(QLatin1String("mws"), Qt::CaseInsensitive) == 0) {
                service.openWorkspace(file.absoluteFilePath());
                return true;
            }
            return service.openFile(file.absoluteFilePath());
        }
        // The layer returned here is owned by this code until the root group takes it at index 0;
        // with no map to take it, it must be deleted.
        if (render::Layer *layer = service.layerForDataObject(text)) {
            if (map.map()) {
                map.map()->rootGroup()->insert(0, layer);
                return true;
            }
            delete layer;
        }
    }
    messageDlg(WarningMsg(title(), tr("Значение '%1' не называет ни файл, ни открытую таблицу").arg(text)), &map);
    return false;
}

bool HotLinkTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    auto *map = static_cast<MapView *>(view());
    const QList<FeatureHit> hits = featuresAt(*map, event->pos(), 1);
    // A click on empty space is still consumed, but without a message.
    if (hits.isEmpty())
        return true;
    const FeatureHit &hit = hits.constFirst();
    const QString field = hit.layer ? hit.layer->hotLink() : QString();
    if (field.isEmpty() || !hit.table) {
        messageDlg(WarningMsg(title(), tr("У слоя '%1' нет гиперссылки").arg(hit.layer ? (hit.layer->name().isEmpty() ? hit.layer->defaultName() : hit.layer->name()) : QString())),
                   map);
        return true;
    }
    // The same name list drives the query and the index lookup, so index addresses the right value
    // in the returned record.
    const QStringList names = hit.table->tableSchema().names();
    const int index = names.indexOf(field);
    const dp::CursorPtr cursor = hit.table->select(dp::QuerySelectById({hit.id}, names));
    // Covers a field name the table does not have and a feature that can no longer be read.
    if (index < 0 || !cursor->moveNext() || !cursor->item())
        return true;
    const QVariant value = cursor->item()->getAttribute(index);
    if (m_service)
        open(value.toString(), *hit.table, *map, *m_service);
    return true;
}

HotLinkToolController::HotLinkToolController(di::DependencyContainer *container, WidgetManagerService *widgets,
                                             QObject *parent)
    : ToolController(widgets, parent), m_container(container)
{
    setObjectName(QStringLiteral("HotLink"));
}

bool HotLinkToolController::accepts(ItemView *view) const
{
    return qobject_cast<MapView *>(view) != nullptr;
}

Tool *HotLinkToolController::createTool(ItemView *view)
{
    // A missing container or service does not prevent the tool from being created; clicks on
    // linked features then open nothing.
    auto *service = m_container ? qobject_cast<HotLinkInterface *>(m_container->service(
                                      QString::fromLatin1(HotLinkInterface::staticMetaObject.className())))
                                : nullptr;
    // The cast relies on accepts() having admitted the view as a MapView.
    return new HotLinkTool(static_cast<MapView *>(view), service);
}

} // namespace norvia::gui
