#include <norvia/gui/ReportView.h>

#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/MessageBox.h>

#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/ReportPainter.h>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QIcon>
#include <QInputDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <memory>

namespace norvia::gui {

namespace {

constexpr double MmPerInch = 25.4;
// The page's margin in the widget, pixels; the corner that resizes, page millimetres.
constexpr int Margin = 10;
constexpr double HandleMm = 4.0;
constexpr double MinimumItemMm = 5.0;

QThreadPool &pagePool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

ReportView::ReportView(render::Report *report, QWidget *parent) : ItemView(parent), m_report(report), m_self(this)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (report) {
        if (!report->parent())
            report->setParent(this);
        connect(report, &render::Report::changed, this, &ReportView::refresh);
    }
    addCommands();
    setScale100();
}

ReportView::~ReportView()
{
    m_self = nullptr;
}

void ReportView::addCommands()
{
    struct Command
    {
        QString id;
        QString text;
        const char *icon;
        std::function<void()> run;
    };
    const auto currentMap = [this] { return chooseMapView(); };
    const QList<Command> commands = {
        {QStringLiteral("AddMapToReport"), tr("Добавить карту"), "add_map_to_report",
         [this, currentMap] {
             if (MapView *view = currentMap())
                 setSelectedItem(addMapFrame(view));
         }},
        {QStringLiteral("AddLegendToReport"), tr("Добавить легенду"), "legend",
         [this, currentMap] {
             if (MapView *view = currentMap())
                 setSelectedItem(addLegend(view));
         }},
        {QStringLiteral("AddTextToReport"), tr("Добавить текст..."), "add_text_to_report",
         [this] {
             QInputDialog dialog(this);
             dialog.setWindowTitle(tr("Текст отчёта"));
             dialog.setLabelText(tr("Текст:"));
             dialog.setTextValue(tr("Текст"));
             if (execDialog(dialog) == QDialog::Accepted && !dialog.textValue().isEmpty())
                 setSelectedItem(addText(dialog.textValue()));
         }},
        {QStringLiteral("AddPictureToReport"), tr("Добавить рисунок..."), "add_picture_to_report",
         [this] {
             const QString path = getOpenFileName(this, tr("Рисунок отчёта"), QString(),
                                                  tr("Рисунки (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
             if (path.isEmpty())
                 return;
             const QImage picture(path);
             if (picture.isNull()) {
                 messageDlg(WarningMsg(tr("Рисунок отчёта"), tr("Файл '%1' не читается как рисунок").arg(path)), this);
                 return;
             }
             setSelectedItem(addPicture(picture));
         }},
        {QStringLiteral("SetScale100Report"), tr("Масштаб 100%"), "set_scale_100_report", [this] { setScale100(); }},
        {QStringLiteral("DuplicateReport"), tr("Копировать окно"), "duplicate_report", [this] { emit duplicate(); }},
    };
    for (const Command &command : commands) {
        auto *action = new QAction(QIcon::fromTheme(QLatin1String(command.icon)), command.text, this);
        action->setObjectName(command.id);
        connect(action, &QAction::triggered, this, command.run);
        addAction(action);
        m_commands.insert(command.id, action);
    }
    updateCommands();
}

QList<MapView *> ReportView::framableMapViews() const
{
    QList<MapView *> views;
    if (m_mapViews)
        for (MapView *view : m_mapViews->mapViews())
            if (view->map())
                views.append(view);
    return views;
}

MapView *ReportView::chooseMapView()
{
    // The current map when there is one, the only one, else the user's choice.
    if (m_mapViews && m_mapViews->currentMapView() && m_mapViews->currentMapView()->map())
        return m_mapViews->currentMapView();
    const QList<MapView *> views = framableMapViews();
    if (views.size() <= 1)
        return views.value(0);
    ChoiceOneDialog choice(tr("Выберите карту"), QString(), this);
    QStringList titles;
    for (MapView *view : views)
        titles << view->windowTitle();
    choice.addItems(titles);
    choice.selectCurrentIndex(0);
    if (choice.exec() != QDialog::Accepted || choice.resultRows().isEmpty())
        return nullptr;
    return views.value(choice.resultRows().first());
}

void ReportView::updateCommands()
{
    const bool map = !framableMapViews().isEmpty();
    m_commands.value(QStringLiteral("AddMapToReport"))->setEnabled(map);
    m_commands.value(QStringLiteral("AddLegendToReport"))->setEnabled(map);
}

void ReportView::contextMenuEvent(QContextMenuEvent *event)
{
    updateCommands();
    QMenu::exec(actions(), event->globalPos(), nullptr, this);
    event->accept();
}

QAction *ReportView::command(const QString &id) const
{
    return m_commands.value(id);
}

void ReportView::setMapViewManager(MapViewManager *manager)
{
    m_mapViews = manager;
    if (manager)
        connect(manager, &MapViewManager::mapViewRemoved, this, &ReportView::onMapViewRemoved);
    refresh();
}

QString ReportView::itemIdOf(const ItemView *view)
{
    return view ? QStringLiteral("view:%1").arg(view->id()) : QString();
}

bool ReportView::isDepends(const QWidget *windowOrView) const
{
    if (!m_report || !windowOrView)
        return false;
    QList<const ItemView *> views;
    if (const auto *view = qobject_cast<const ItemView *>(windowOrView))
        views.append(view);
    for (const ItemView *child : windowOrView->findChildren<const ItemView *>())
        views.append(child);
    for (const render::ReportItem &item : m_report->items())
        for (const ItemView *view : views)
            if (item.id == itemIdOf(view) || item.id.startsWith(QStringLiteral("legend:%1:").arg(view->id())))
                return true;
    return false;
}

QString ReportView::defaultNameText()
{
    return tr("Отчёт");
}

QRectF ReportView::newItemRect(double heightShare) const
{
    const QSizeF page = m_report ? m_report->pageSize() : QSizeF(210, 297);
    const double margin = 10;
    // Below the items there are, as far as the page goes.
    double top = margin;
    if (m_report)
        for (const render::ReportItem &item : m_report->items())
            top = std::max(top, item.rect.bottom() + margin / 2);
    const double height = std::max(MinimumItemMm * 4, page.height() * heightShare);
    if (top + height > page.height() - margin)
        top = margin;
    return QRectF(margin, top, page.width() - 2 * margin, height);
}

int ReportView::add(const render::ReportItem &item)
{
    if (!m_report)
        return -1;
    m_report->addItem(item);
    return m_report->items().size() - 1;
}

int ReportView::addMapFrame(MapView *view, const QRectF &rect)
{
    if (!view || !view->map() || !m_report)
        return -1;
    render::ReportItem item;
    item.id = itemIdOf(view);
    item.frame = true;
    item.map = view->map();
    const render::MapViewport &viewport = view->mapViewport();
    item.mapCenter = viewport.center();
    // Map units per screen pixel into map units per millimetre of the page.
    const double dpi = view->logicalDpiX() > 0 ? view->logicalDpiX() : 96;
    item.mapScale = viewport.scale() * dpi / MmPerInch;
    if (rect.isEmpty()) {
        QRectF placed = newItemRect(0.5);
        const QRectF device = viewport.deviceRect();
        if (device.width() > 0 && device.height() > 0)
            placed.setHeight(std::min(placed.height(), placed.width() * device.height() / device.width()));
        item.rect = placed;
    } else {
        item.rect = rect;
    }
    attachMapView(view);
    return add(item);
}

render::LegendItemGroup *ReportView::legendOf(MapView *view)
{
    if (!view)
        return nullptr;
    if (!m_legends.value(view)) {
        auto *group = new render::LegendItemGroup(this);
        m_legends.insert(view, group);
        fillLegend(view);
        attachMapView(view);
    }
    return m_legends.value(view);
}

void ReportView::fillLegend(MapView *view)
{
    render::LegendItemGroup *group = m_legends.value(view);
    if (!group || !view->map())
        return;
    // The map's own legends, else its visible layers by name.
    QList<std::pair<QString, QList<render::LegendItemComponent>>> blocks;
    for (const render::LegendItemGroup *legend : view->legendManager()->legends())
        for (int i = 0; i < legend->count(); ++i)
            blocks.append({legend->at(i)->caption(), legend->at(i)->styleItems()});
    if (blocks.isEmpty()) {
        QList<render::LegendItemComponent> rows;
        for (const render::Layer *layer : view->map()->rootGroup()->visibleLayers())
            rows.append({true, layer->name().isEmpty() ? layer->defaultName() : layer->name(), nullptr});
        blocks.append({view->windowTitle(), rows});
    }
    bool same = blocks.size() == group->count();
    for (int i = 0; same && i < blocks.size(); ++i) {
        same = blocks[i].first == group->at(i)->caption() && blocks[i].second.size() == group->at(i)->styleItems().size();
        for (int row = 0; same && row < blocks[i].second.size(); ++row)
            same = blocks[i].second[row].description == group->at(i)->styleItems()[row].description
                   && blocks[i].second[row].style == group->at(i)->styleItems()[row].style;
    }
    if (same)
        return;
    while (group->count() > 0)
        delete group->at(0);
    for (const auto &[caption, rows] : blocks) {
        auto *item = new render::LegendItem(caption);
        item->setStyleItems(rows);
        group->append(item);
    }
    refresh();
}

int ReportView::addLegend(MapView *view, const QRectF &rect)
{
    render::LegendItemGroup *group = legendOf(view);
    if (!group)
        return -1;
    render::ReportItem item;
    int serial = 1;
    if (m_report)
        for (const render::ReportItem &present : m_report->items())
            serial += present.isLegend() ? 1 : 0;
    item.id = QStringLiteral("legend:%1:%2").arg(view->id()).arg(serial);
    item.frame = true;
    item.legend = group;
    if (rect.isEmpty()) {
        QRectF placed = newItemRect(0.2);
        placed.setWidth(placed.width() / 2);
        item.rect = placed;
    } else {
        item.rect = rect;
    }
    return add(item);
}

int ReportView::addText(const QString &text, const QRectF &rect, const QFont &font)
{
    render::ReportItem item;
    item.text = text;
    item.font = font;
    if (rect.isEmpty()) {
        QRectF placed = newItemRect(0.05);
        placed.setHeight(std::max(MinimumItemMm * 3, (font.pointSizeF() > 0 ? font.pointSizeF() : 12) * 0.6));
        item.rect = placed;
    } else {
        item.rect = rect;
    }
    return add(item);
}

int ReportView::addPicture(const QImage &picture, const QRectF &rect)
{
    if (picture.isNull())
        return -1;
    render::ReportItem item;
    item.picture = picture;
    if (rect.isEmpty()) {
        QRectF placed = newItemRect(0.25);
        placed.setWidth(std::min(placed.width(), placed.height() * picture.width() / std::max(1, picture.height())));
        item.rect = placed;
    } else {
        item.rect = rect;
    }
    return add(item);
}

void ReportView::copyFrom(const ReportView &other)
{
    if (!m_report || !other.m_report)
        return;
    m_report->setName(other.m_report->name());
    m_report->setPageSize(other.m_report->pageSize());
    for (render::ReportItem item : other.m_report->items()) {
        if (item.isLegend()) {
            MapView *view = other.m_legends.key(item.legend);
            if (!view)
                continue;
            item.legend = legendOf(view);
        } else if (item.isMapFrame()) {
            for (const QPointer<MapView> &view : other.m_attached)
                if (view && itemIdOf(view) == item.id)
                    attachMapView(view);
        }
        m_report->addItem(item);
    }
    resizeToPage();
}

void ReportView::attachMapView(MapView *view)
{
    if (!view || m_attached.contains(view))
        return;
    m_attached.append(view);
    connect(view, &MapView::renderFinished, this, [this, view] {
        fillLegend(view);
        refresh();
    });
    connect(view, &MapView::mapItemVisibilityChanged, this, [this, view] { fillLegend(view); });
}

void ReportView::onMapViewRemoved(MapView *view)
{
    m_attached.removeAll(view);
    m_attached.removeAll(nullptr);
    QPointer<render::LegendItemGroup> legend = m_legends.take(view);
    if (!m_report)
        return;
    QStringList ids;
    for (const render::ReportItem &item : m_report->items())
        if ((item.isMapFrame() && (item.map.isNull() || item.id == itemIdOf(view)))
            || (item.isLegend() && (item.legend.isNull() || item.legend == legend)))
            ids.append(item.id);
    m_selected = -1;
    m_report->removeItems(ids);
    delete legend;
}

void ReportView::setSelectedItem(int index)
{
    const int count = m_report ? m_report->items().size() : 0;
    const int chosen = index >= 0 && index < count ? index : -1;
    if (chosen == m_selected)
        return;
    m_selected = chosen;
    update();
}

void ReportView::resizeToPage()
{
    const QSizeF page = m_report ? m_report->pageSize() : QSizeF(210, 297);
    const QSize size(int(std::ceil(page.width() * m_zoom)) + 2 * Margin,
                     int(std::ceil(page.height() * m_zoom)) + 2 * Margin);
    setMinimumSize(size);
    resize(size.expandedTo(this->size()));
}

void ReportView::setScale100()
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    m_zoom = dpi / MmPerInch;
    resizeToPage();
    refresh();
}

QPointF ReportView::toWidget(const QPointF &page) const
{
    return QPointF(Margin, Margin) + page * m_zoom;
}

QPointF ReportView::toPage(const QPointF &widget) const
{
    return (widget - QPointF(Margin, Margin)) / m_zoom;
}

void ReportView::refresh()
{
    ++m_requested;
    if (m_painting || !m_report)
        return;
    // One pass at a time: a change while it is on asks for the next.
    m_painting = true;
    const quint64 pass = m_requested;
    auto painter = std::make_shared<render::ReportPainter>(*m_report);
    const double dpi = m_zoom * MmPerInch;
    QPointer<QObject> self = m_self;
    pagePool().start(QRunnable::create([painter, dpi, pass, self] {
        QImage page = painter->paintImage(dpi);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [page, pass, self] {
                auto *view = qobject_cast<ReportView *>(self.data());
                if (!view)
                    return;
                view->m_painting = false;
                view->m_page = page;
                view->m_painted = pass;
                view->update();
                emit view->pagePainted();
                if (view->m_requested != pass)
                    view->refresh();
            },
            Qt::QueuedConnection);
    }));
}

QImage ReportView::waitForPage()
{
    if (m_painted != m_requested || m_painting) {
        QEventLoop loop;
        const auto done = connect(this, &ReportView::pagePainted, &loop, [this, &loop] {
            if (m_painted == m_requested)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        disconnect(done);
    }
    return m_page;
}

void ReportView::updateVisibled()
{
    refresh();
}

void ReportView::clearActiveEditWidget()
{
    emit currentWidgetChanged(this);
}

void ReportView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_report)
        return;
    const QSizeF page = m_report->pageSize();
    const QRectF sheet(toWidget(QPointF(0, 0)), page * m_zoom);
    painter.fillRect(sheet, Qt::white);
    if (!m_page.isNull())
        painter.drawImage(sheet.topLeft(), m_page);
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.drawRect(sheet);
    if (m_selected >= 0 && m_selected < m_report->items().size()) {
        const QRectF item = m_report->items()[m_selected].rect;
        const QRectF onScreen(toWidget(item.topLeft()), toWidget(item.bottomRight()));
        painter.setPen(QPen(palette().highlight().color(), 0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(onScreen);
        const double handle = HandleMm * m_zoom / 2;
        painter.fillRect(QRectF(onScreen.bottomRight() - QPointF(handle, handle), QSizeF(handle * 2, handle * 2)),
                         palette().highlight());
    }
}

int ReportView::itemAt(const QPointF &page) const
{
    if (!m_report)
        return -1;
    const QList<render::ReportItem> &items = m_report->items();
    // The topmost, the last drawn.
    for (int i = items.size() - 1; i >= 0; --i)
        if (items[i].visible && items[i].rect.adjusted(-1, -1, 1, 1).contains(page))
            return i;
    return -1;
}

bool ReportView::event(QEvent *event)
{
    // Delete removes the selected item before the main window's Delete command sees the key.
    if (event->type() == QEvent::ShortcutOverride && m_selected >= 0) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    return ItemView::event(event);
}

void ReportView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_report) {
        ItemView::mousePressEvent(event);
        return;
    }
    const QPointF page = toPage(event->localPos());
    const QList<render::ReportItem> &items = m_report->items();
    if (m_selected >= 0 && m_selected < items.size()
        && QLineF(page, items[m_selected].rect.bottomRight()).length() <= HandleMm) {
        m_drag = Drag::Resize;
    } else {
        setSelectedItem(itemAt(page));
        m_drag = m_selected >= 0 ? Drag::Move : Drag::None;
    }
    if (m_selected >= 0)
        m_dragRect = items[m_selected].rect;
    m_dragFrom = page;
    event->accept();
}

void ReportView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None || !m_report || m_selected < 0) {
        ItemView::mouseMoveEvent(event);
        return;
    }
    const QPointF shift = toPage(event->localPos()) - m_dragFrom;
    QRectF rect = m_dragRect;
    if (m_drag == Drag::Move) {
        rect.translate(shift);
    } else {
        rect.setWidth(std::max(MinimumItemMm, rect.width() + shift.x()));
        rect.setHeight(std::max(MinimumItemMm, rect.height() + shift.y()));
    }
    m_report->setItemRect(m_selected, rect);
    event->accept();
}

void ReportView::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag = Drag::None;
    ItemView::mouseReleaseEvent(event);
}

void ReportView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && m_report && m_selected >= 0) {
        const int index = m_selected;
        m_selected = -1;
        m_report->removeItem(index);
        event->accept();
        return;
    }
    ItemView::keyPressEvent(event);
}

} // namespace norvia::gui
