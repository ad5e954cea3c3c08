#include <norvia/gui/Information.h>

#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/RasterSelection.h>

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvia::gui {

InformationMediator::InformationMediator(const QList<InformationDialogExtension *> &extensions, QObject *parent)
    : QObject(parent)
{
    for (InformationDialogExtension *extension : extensions)
        m_extensions.append(extension);
}

InformationMediator::~InformationMediator() = default;

QList<QPair<QString, QString>> InformationMediator::attributes() const
{
    QList<QPair<QString, QString>> result;
    if (!m_feature)
        return result;
    const dp::TableSchema &schema = m_feature->schema();
    for (int i = 0; i < schema.count() && i < m_feature->count(); ++i)
        if (dynamic_cast<const dp::SimpleAttributeDefinition *>(&schema.attribute(i)))
            result.append({schema.attribute(i).name(), m_feature->getAttribute(i).toString()});
    return result;
}

void InformationMediator::showFeature(const dp::FeaturePtr &feature, const QString &tableName)
{
    m_feature = feature;
    m_tableName = tableName;
    emit featureChanged();
}

void InformationMediator::clear()
{
    showFeature(nullptr, QString());
}

InformationTool::InformationTool(MapView *view, InformationMediator *mediator) : Tool(view), m_mediator(mediator)
{
    // The picked feature stays highlighted while the panel shows it.
    if (mediator)
        connect(mediator, &InformationMediator::featureChanged, view, [view, mediator] {
            if (!mediator->feature())
                view->setPicked(nullptr, QVariant());
        });
}

bool InformationTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_mediator)
        return false;
    auto *map = static_cast<MapView *>(view());
    const QList<FeatureHit> hits = featuresAt(*map, event->pos(), 1);
    if (hits.isEmpty()) {
        // Layers keeping objects of their own give the record of the top one.
        if (map->map())
            for (render::Layer *layer : map->map()->rootGroup()->visibleLayers()) {
                const auto *objects = dynamic_cast<const render::RasterObjectSelection *>(layer);
                const std::optional<QVector<QPointF>> polygon = objects ? pickPolygon(*map, event->pos(), *layer) : std::nullopt;
                if (const dp::FeaturePtr record = polygon ? objects->objectAt(*polygon) : nullptr) {
                    m_mediator->showFeature(record, layer->name());
                    return true;
                }
            }
        m_mediator->clear();
        return true;
    }
    const FeatureHit &hit = hits.constFirst();
    const dp::CursorPtr cursor = hit.table->select(dp::QuerySelectById({hit.id}, hit.table->tableSchema().names()));
    m_mediator->showFeature(cursor->moveNext() ? cursor->item() : nullptr, hit.table->name());
    if (m_mediator->feature())
        map->setPicked(hit.table, hit.id);
    return true;
}

InformationToolController::InformationToolController(InformationMediator *mediator, WidgetManagerService *widgets,
                                                     plugin::ExtensionManager *, QObject *parent)
    : ToolController(widgets, parent), m_mediator(mediator)
{
    setObjectName(QStringLiteral("InfoTool"));
}

bool InformationToolController::accepts(ItemView *view) const
{
    return qobject_cast<MapView *>(view) != nullptr;
}

Tool *InformationToolController::createTool(ItemView *view)
{
    return new InformationTool(static_cast<MapView *>(view), m_mediator);
}

InformationWidget::InformationWidget(InformationMediator *mediator, QWidget *parent)
    : QWidget(parent), m_mediator(mediator), m_title(new QLabel(this)), m_table(new QTableWidget(0, 2, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_title);
    layout->addWidget(m_table);
    m_title->setTextFormat(Qt::PlainText);
    m_table->setHorizontalHeaderLabels({tr("Поле"), tr("Значение")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (mediator)
        connect(mediator, &InformationMediator::featureChanged, this, &InformationWidget::refresh);
    refresh();
}

void InformationWidget::refresh()
{
    const QList<QPair<QString, QString>> rows = m_mediator ? m_mediator->attributes() : QList<QPair<QString, QString>>();
    m_title->setText(m_mediator ? m_mediator->tableName() : QString());
    m_table->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        m_table->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        m_table->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
}

} // namespace norvia::gui
