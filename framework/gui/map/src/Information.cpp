/*
 * Shows what lies under a click on the map. The tool looks for table features, then for objects
 * offered by extensions, then for raster layers with records of their own, and gives the result to
 * the mediator. The mediator holds either one feature or a set of object models, plus the detail
 * of the opened object, and announces changes by signals. The widget listens to them and switches
 * between an attribute table and an object list with a detail pane; choosing a row in the list
 * goes back to the mediator, which builds the new detail.
 */
#include <norvia/gui/Information.h>

#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/RasterSelection.h>

#include <QAbstractItemDelegate>
#include <QConcatenateTablesProxyModel>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvia::gui {

InformationMediator::InformationMediator(const QList<InformationDialogExtension *> &extensions, QObject *parent)
    : QObject(parent)
{
    for (InformationDialogExtension *extension : extensions)
        m_extensions.append(extension);
}

InformationMediator::~InformationMediator()
{
    dropModels();
}

QList<QPair<QString, QString>> InformationMediator::attributes() const
{
    QList<QPair<QString, QString>> result;
    if (!m_feature)
        return result;
    const dp::TableSchema &schema = m_feature->schema();
    // Bounded by both the schema and the record, so a record shorter than its schema is not read
    // past its end. Columns whose definition is not a simple attribute are left out.
    for (int i = 0; i < schema.count() && i < m_feature->count(); ++i)
        if (dynamic_cast<const dp::SimpleAttributeDefinition *>(&schema.attribute(i)))
            result.append({schema.attribute(i).name(), m_feature->getAttribute(i).toString()});
    return result;
}

void InformationMediator::showFeature(const dp::FeaturePtr &feature, const QString &tableName)
{
    // Has to be read before dropModels() resets m_objects; it tells whether listeners must let go
    // of an object list.
    const bool hadObjects = m_objects != nullptr;
    dropModels();
    m_feature = feature;
    m_tableName = tableName;
    // Signals follow once all fields are set, because listeners read the mediator's state back
    // straight away.
    if (hadObjects)
        emit objectsChanged();
    emit featureChanged();
}

void InformationMediator::dropModels()
{
    delete m_detail;
    delete m_detailDelegate;
    m_detailPage = nullptr;
    // The joining proxy goes before the source models it refers to.
    m_objects.reset();
    m_models.clear();
}

void InformationMediator::showModels(InformationModels models, const QString &title)
{
    dropModels();
    // A null feature makes attributes() return nothing and lets the tool's featureChanged handler
    // remove the highlight from the map.
    m_feature = nullptr;
    m_tableName = title;
    m_models = std::move(models);
    m_objects = std::make_unique<QConcatenateTablesProxyModel>();
    // The rows of all models form one list in order: models with 1 and 3 rows give row 0 and rows
    // 1 to 3.
    for (const auto &model : m_models)
        m_objects->addSourceModel(model.get());
    emit featureChanged();
    emit objectsChanged();
    // Opens the first object after the list has been announced; with no rows the call returns at
    // once.
    openObject(0);
}

QAbstractItemDelegate *InformationMediator::detailDelegate() const
{
    return m_detailDelegate;
}

QAbstractItemModel *InformationMediator::objects() const
{
    return m_objects.get();
}

void InformationMediator::openObject(int row)
{
    // Also covers calls made while a feature, not a list, is shown, when m_objects is null.
    if (!m_objects || row < 0 || row >= m_objects->rowCount())
        return;
    // The row carries factories, not finished objects. The page factory is kept for the widget to
    // call, while the model factory runs here, and the mediator later deletes the model and
    // delegate it returned.
    const auto item = m_objects->index(row, 0).data(information::ItemRole).value<information::DataItem>();
    delete m_detail;
    delete m_detailDelegate;
    m_detailPage = item.widget;
    if (item.model) {
        const auto [model, delegate] = item.model();
        m_detail = model;
        m_detailDelegate = delegate;
    }
    emit detailChanged();
}

void InformationMediator::clear()
{
    // Showing a null feature takes the usual path, so the panel empties and the highlight goes
    // through the same signals.
    showFeature(nullptr, QString());
}

InformationTool::InformationTool(MapView *view, InformationMediator *mediator, plugin::ExtensionManager *extensions)
    : Tool(view), m_mediator(mediator), m_extensions(extensions)
{
    // The picked feature stays highlighted while the panel shows it.
    if (mediator)
        connect(mediator, &InformationMediator::featureChanged, view, [view, mediator] {
            // Null means that the panel was cleared or now shows object models. The view is the
            // connection's context object, so the handler is disconnected when the view is
            // destroyed.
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
        // Extensions are asked before raster layers, and the panel is cleared when neither has
        // anything to show.
        if (showExtensionObjects(event->pos()))
            return true;
        // Layers keeping objects of their own give the record of the top one.
        if (map->map())
            for (render::Layer *layer : map->map()->rootGroup()->visibleLayers()) {
                const auto *objects = dynamic_cast<const render::RasterObjectSelection *>(layer);
                // The polygon is computed for this particular layer; if it cannot be obtained, the
                // layer is passed over.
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
    // If the record cannot be read, a null feature is shown, which also clears the old highlight.
    m_mediator->showFeature(cursor->moveNext() ? cursor->item() : nullptr, hit.table->name());
    // Comes after showFeature(), and just for a record that was found, so the highlight matches
    // what the panel shows.
    if (m_mediator->feature())
        map->setPicked(hit.table, hit.id);
    return true;
}

bool InformationTool::showExtensionObjects(const QPoint &point)
{
    auto *map = static_cast<MapView *>(view());
    // False tells the caller to go on with its next source of objects.
    if (!m_extensions || !map->map())
        return false;
    QList<InformationToolDialogExtension *> extensions;
    for (plugin::Extension *extension : m_extensions->extensions())
        if (auto *information = qobject_cast<InformationToolDialogExtension *>(extension))
            extensions.append(information);
    if (extensions.isEmpty())
        return false;
    const dp::GeoRect rect = pickRect(*map, point);
    // Layers form the outer loop, so layer order takes priority over extension order: an answer
    // for an earlier layer wins even if it comes from the last extension.
    for (render::Layer *layer : map->map()->rootGroup()->visibleLayers())
        for (InformationToolDialogExtension *extension : qAsConst(extensions)) {
            if (!extension->isLayerSupport(layer))
                continue;
            InformationModels models = extension->model(rect, layer);
            if (!models.empty()) {
                m_mediator->showModels(std::move(models), layer->name());
                return true;
            }
        }
    return false;
}

InformationToolController::InformationToolController(InformationMediator *mediator, WidgetManagerService *widgets,
                                                     plugin::ExtensionManager *extensions, QObject *parent)
    : ToolController(widgets, parent), m_mediator(mediator), m_extensions(extensions)
{
    setObjectName(QStringLiteral("InfoTool"));
}

bool InformationToolController::accepts(ItemView *view) const
{
    // Guarantees the static_cast in createTool().
    return qobject_cast<MapView *>(view) != nullptr;
}

Tool *InformationToolController::createTool(ItemView *view)
{
    return new InformationTool(static_cast<MapView *>(view), m_mediator, m_extensions);
}

InformationWidget::InformationWidget(InformationMediator *mediator, QWidget *parent)
    : QWidget(parent),
      m_mediator(mediator),
      m_title(new QLabel(this)),
      m_pages(new QStackedWidget(this)),
      m_table(new QTableWidget(0, 2, m_pages)),
      m_objectList(new QListView),
      m_details(new QStackedWidget),
      m_detailView(new QTableView(m_details))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_title);
    layout->addWidget(m_pages);
    m_pages->addWidget(m_table);
    // Becomes page 1 of m_pages after the attribute table at page 0; showObjects() selects pages
    // by these indexes.
    auto *objects = new QSplitter(Qt::Vertical, m_pages);
    // The list and the detail stack were created without a parent; adding them makes the splitter
    // their owner.
    objects->addWidget(m_objectList);
    objects->addWidget(m_details);
    m_pages->addWidget(objects);
    m_details->addWidget(m_detailView);
    m_objectList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detailView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detailView->horizontalHeader()->hide();
    m_detailView->horizontalHeader()->setStretchLastSection(true);
    // Table and layer names are shown literally, even if they contain something that looks like
    // markup.
    m_title->setTextFormat(Qt::PlainText);
    m_table->setHorizontalHeaderLabels({tr("Поле"), tr("Значение")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (mediator) {
        connect(mediator, &InformationMediator::featureChanged, this, &InformationWidget::refresh);
        connect(mediator, &InformationMediator::objectsChanged, this, &InformationWidget::showObjects);
        connect(mediator, &InformationMediator::detailChanged, this, &InformationWidget::showDetail);
    }
    // Picks up whatever the mediator already holds, since signals sent before the connections were
    // made are not repeated.
    refresh();
    showObjects();
}

void InformationWidget::showObjects()
{
    QAbstractItemModel *objects = m_mediator ? m_mediator->objects() : nullptr;
    // Setting a model gives the view a new selection model, so the connection below has to be made
    // afterwards and again for each new list.
    m_objectList->setModel(objects);
    m_pages->setCurrentIndex(objects ? 1 : 0);
    if (objects)
        connect(m_objectList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) {
                    // Opening the row makes the mediator emit detailChanged, which leads to
                    // showDetail(); an invalid index means there is no current row.
                    if (m_mediator && current.isValid())
                        m_mediator->openObject(current.row());
                });
    // Needed because dropping the old models destroys the detail without a detailChanged signal.
    showDetail();
}

void InformationWidget::showDetail()
{
    // Deleting the previous page also removes it from m_details, so pages do not pile up as rows
    // are visited.
    delete m_page;
    m_detailView->setModel(m_mediator ? m_mediator->detail() : nullptr);
    if (QAbstractItemDelegate *delegate = m_mediator ? m_mediator->detailDelegate() : nullptr)
        m_detailView->setItemDelegate(delegate);
    // A page factory takes precedence over the table view, which is shown whenever there is none.
    if (m_mediator && m_mediator->detailPage()) {
        m_page = m_mediator->detailPage()(m_details);
        m_details->addWidget(m_page);
        m_details->setCurrentWidget(m_page);
    } else {
        m_details->setCurrentWidget(m_detailView);
    }
}

void InformationWidget::refresh()
{
    const QList<QPair<QString, QString>> rows = m_mediator ? m_mediator->attributes() : QList<QPair<QString, QString>>();
    m_title->setText(m_mediator ? m_mediator->tableName() : QString());
    m_table->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        // The table owns its items and deletes the one it replaces, so refilling existing rows
        // does not leak.
        m_table->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        m_table->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
}

} // namespace norvia::gui
