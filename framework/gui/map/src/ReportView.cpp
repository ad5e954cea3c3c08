/*
 * Shows a report as one sheet of pages and turns commands, drags and keys into changes of it. Item
 * edits change a copy of the list, call remember() for undo and pass the copy to setItems(); the
 * report's changed signal leads to refresh(). A one-thread pool paints the sheet and reads table
 * rows, and results return through the application's event queue. paintEvent() draws rulers,
 * guidelines and selection over the last picture. Positions are page millimetres, with m_zoom in
 * pixels per millimetre. The selection is kept as item keys, because indexes shift when items are
 * reordered.
 */
#include <norvia/gui/ReportView.h>

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ReportDialogs.h>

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
#include <QPrinter>
#include <QReadLocker>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <memory>

namespace norvia::gui {

namespace {

constexpr double MmPerInch = 25.4;
// The rulers' width and the page's margin in the widget, pixels; the corner
// that resizes, page millimetres; how near (pixels) a guideline is picked or snaps.
constexpr int Ruler = 18;
// 26 pixels: the ruler's 18 and a gap of 8. Page point (0, 0) therefore lies at widget point (26,
// 26).
constexpr int Margin = Ruler + 8;
// Serves as the side of the drawn square and as the distance from the corner within which a press
// starts a resize.
constexpr double HandleMm = 4.0;
// Resizing stops at this width and height, so an item can't be dragged to nothing or turned inside
// out.
constexpr double MinimumItemMm = 5.0;
// Divided by m_zoom at its uses, so the reach on screen is the same at any zoom: at 2 pixels per
// millimetre it is 2.5 mm.
constexpr double PickPixels = 5.0;

namespace ids = ActionIds;
using Key = DefaultSettingsList::Key;

// The lock covers the lookup and not the later use of the pointer. The result can be null, which
// the two callers test.
TypedSettings *typedSettings()
{
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<TypedSettings>();
}

// An invalid variant stands for a setting without a value, and so does a missing settings service.
QVariant settingOr(Key key, const QVariant &fallback)
{
    TypedSettings *settings = typedSettings();
    const QVariant value = settings ? settings->value(key) : QVariant();
    return value.isValid() ? value : fallback;
}

// The values of a table's columns, rows first..first+count (count -1: all).
QList<QStringList> readRows(const dp::Table &table, const QStringList &columns, int first, int count)
{
    QList<QStringList> rows;
    if (columns.isEmpty())
        return rows;
    // A negative first row is read as 0, and any negative count as all rows.
    const utils::PageRange range(quint64(std::max(0, first)), count < 0 ? utils::PageRange::All : quint64(count));
    dp::CursorPtr cursor = table.select(dp::QuerySelectAll(columns), range);
    while (cursor && cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        QStringList values;
        for (const QString &column : columns) {
            // The column is looked up in each feature's own schema. One that isn't there gives an
            // empty text, so the values stay in line with the column list.
            const int at = feature->schema().indexOf(column);
            values.append(at >= 0 ? feature->getAttribute(at).toString() : QString());
        }
        rows.append(values);
    }
    return rows;
}

// One thread means that painting and table reading queue up behind each other and never run side
// by side. Whatever is started here must not touch the view directly, as it runs outside the GUI
// thread.
QThreadPool &pagePool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

// Takes ownership of the report unless it has a parent already. The order of the last three calls
// matters: addCommands() ends in updateCommands(), which sets the check marks from the flags that
// readSettings() loads, and setScale100() gives the zoom with which the first picture is asked
// for.
ReportView::ReportView(render::Report *report, QWidget *parent) : ItemView(parent), m_report(report), m_self(this)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (report) {
        if (!report->parent())
            report->setParent(this);
        connect(report, &render::Report::changed, this, &ReportView::refresh);
    }
    readSettings();
    addCommands();
    setScale100();
}

ReportView::~ReportView()
{
    // From here on refresh() and reloadTable() hand a null pointer to their tasks. Pointers
    // captured by tasks already under way turn null when the QObject is destroyed, so late results
    // are dropped.
    m_self = nullptr;
}

// Gives id, text, icon name and, where true, the checkable flag of each command. The order here
// becomes the order of commandIds(). An id needs a matching entry in the table of addCommands().
QList<ViewCommandText> ReportView::commandTexts()
{
    return {
        {QStringLiteral("AddMapToReport"), tr("Добавить карту"), "add_map_to_report"},
        {QStringLiteral("AddLegendToReport"), tr("Добавить легенду"), "legend"},
        {QStringLiteral("AddTextToReport"), tr("Добавить текст..."), "add_text_to_report"},
        {QStringLiteral("AddPictureToReport"), tr("Добавить рисунок..."), "add_picture_to_report"},
        {ids::ReportTable, tr("Добавить таблицу..."), "report_table"},
        {ids::AddScaleBar, tr("Добавить масштабную линейку"), "add_scale_bar"},
        {ids::ReportProperties, tr("Свойства отчёта..."), "report_properties"},
        {ids::ReportElement, tr("Свойства элемента..."), "report_element"},
        {ids::ShowElementSize, tr("Показывать размеры элементов"), "show_element_size", true},
        {ids::CalcElementSize, tr("Размер по содержимому"), "calc_element_size"},
        {ids::DrawGuideline, tr("Направляющая"), "draw_guideline", true},
        {ids::ClearGuidelines, tr("Удалить все направляющие"), "clear_guidelines"},
        {ids::ShowMeshAlign, tr("Показывать сетку"), "show_mesh_align", true},
        {ids::SnapToMeshAlign, tr("Привязка к сетке"), "snap_to_mesh_align", true},
        {ids::SnapToGuidelines, tr("Привязка к направляющим"), "snap_to_guidelines", true},
        {ids::AlignLeftGuideline, tr("Выровнять по левому краю"), "align_left_guideline"},
        {ids::AlignRightGuideline, tr("Выровнять по правому краю"), "align_right_guideline"},
        {ids::AlignTopGuideline, tr("Выровнять по верхнему краю"), "align_top_guideline"},
        {ids::AlignBottomGuideline, tr("Выровнять по нижнему краю"), "align_bottom_guideline"},
        {ids::AlignCenterHGuideline, tr("Выровнять центры по горизонтали"), "align_center_h_guideline"},
        {ids::AlignCenterVGuideline, tr("Выровнять центры по вертикали"), "align_center_v_guideline"},
        {ids::DistributeHorizontally, tr("Распределить по горизонтали"), "distribute_horizontally"},
        {ids::DistributeVertically, tr("Распределить по вертикали"), "distribute_vertically"},
        {ids::BringToFrontReport, tr("На передний план"), "bring_to_front_report"},
        {ids::SendToBackReport, tr("На задний план"), "send_to_back_report"},
        {ids::MoveForwardReport, tr("Переместить вперёд"), "move_forward_report"},
        {ids::MoveBackwardReport, tr("Переместить назад"), "move_backward_report"},
        {ids::GroupItems, tr("Сгруппировать"), "group_items"},
        {ids::UngroupItems, tr("Разгруппировать"), "ungroup_items"},
        {ids::ActivateElement, tr("Активировать карту"), "activate_element"},
        {ids::ShowAllMapReportItem, tr("Показать всю карту"), "show_all_map_report_item"},
        {ids::RefreshReport, tr("Обновить отчёт"), "refresh_report"},
        {ids::FitReportPages, tr("Подобрать число страниц"), "fit_report_pages"},
        {ids::FillContentsOnReport, tr("Заполнить страницы"), "fill_contents_on_report", true},
        {ids::ShowAllEntityReport, tr("Показать все страницы"), "show_all_entity_report"},
        {QStringLiteral("SetScale100Report"), tr("Масштаб 100%"), "set_scale_100_report"},
        {QStringLiteral("DuplicateReport"), tr("Копировать окно"), "duplicate_report"},
    };
}

// Builds one QAction for each entry of commandTexts() and ties it to the function with the same
// id. An id without a function would be connected to an empty std::function, which throws when
// called, so a new command needs both entries.
void ReportView::addCommands()
{
    const auto currentMap = [this] { return chooseMapView(); };
    using render::AlignEdge;
    using render::OrderMove;
    const QHash<QString, std::function<void()>> runs = {
        {QStringLiteral("AddMapToReport"),
         [this, currentMap] {
             // The add methods return -1 on failure, and setSelectedItem(-1) clears the selection.
             if (MapView *view = currentMap())
                 setSelectedItem(addMapFrame(view));
         }},
        {QStringLiteral("AddLegendToReport"),
         [this, currentMap] {
             if (MapView *view = currentMap())
                 setSelectedItem(addLegend(view));
         }},
        {QStringLiteral("AddTextToReport"),
         [this] {
             QInputDialog dialog(this);
             dialog.setWindowTitle(tr("Текст отчёта"));
             dialog.setLabelText(tr("Текст:"));
             dialog.setTextValue(tr("Текст"));
             if (execDialog(dialog) == QDialog::Accepted && !dialog.textValue().isEmpty())
                 setSelectedItem(addText(dialog.textValue()));
         }},
        {QStringLiteral("AddPictureToReport"),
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
        {ids::ReportTable, [this] { chooseTable(); }},
        {ids::AddScaleBar, [this] { setSelectedItem(addScaleBar()); }},
        {ids::ReportProperties, [this] { showReportDialog(); }},
        {ids::ReportElement, [this] { showItemDialog(); }},
        {ids::ShowElementSize,
         [this] { setShowElementRectangles(m_commands.value(ids::ShowElementSize)->isChecked()); }},
        {ids::CalcElementSize, [this] { calcElementSize(); }},
        {ids::DrawGuideline, [this] { updateCommands(); }},
        {ids::ClearGuidelines, [this] { clearGuidelines(); }},
        {ids::ShowMeshAlign, [this] { setShowMesh(m_commands.value(ids::ShowMeshAlign)->isChecked()); }},
        {ids::SnapToMeshAlign, [this] { setSnapToMesh(m_commands.value(ids::SnapToMeshAlign)->isChecked()); }},
        {ids::SnapToGuidelines, [this] { setSnapToGuidelines(m_commands.value(ids::SnapToGuidelines)->isChecked()); }},
        {ids::AlignLeftGuideline, [this] { align(AlignEdge::Left); }},
        {ids::AlignRightGuideline, [this] { align(AlignEdge::Right); }},
        {ids::AlignTopGuideline, [this] { align(AlignEdge::Top); }},
        {ids::AlignBottomGuideline, [this] { align(AlignEdge::Bottom); }},
        {ids::AlignCenterHGuideline, [this] { align(AlignEdge::CenterH); }},
        {ids::AlignCenterVGuideline, [this] { align(AlignEdge::CenterV); }},
        {ids::DistributeHorizontally, [this] { distribute(Qt::Horizontal); }},
        {ids::DistributeVertically, [this] { distribute(Qt::Vertical); }},
        {ids::BringToFrontReport, [this] { reorder(OrderMove::ToFront); }},
        {ids::SendToBackReport, [this] { reorder(OrderMove::ToBack); }},
        {ids::MoveForwardReport, [this] { reorder(OrderMove::Forward); }},
        {ids::MoveBackwardReport, [this] { reorder(OrderMove::Backward); }},
        {ids::GroupItems, [this] { groupSelected(); }},
        {ids::UngroupItems, [this] { ungroupSelected(); }},
        {ids::ActivateElement, [this] { activateSelected(); }},
        {ids::ShowAllMapReportItem, [this] { showAllMap(); }},
        {ids::RefreshReport, [this] { refreshReport(); }},
        {ids::FitReportPages, [this] { fitPages(); }},
        {ids::FillContentsOnReport,
         [this] { setFillOnPages(m_commands.value(ids::FillContentsOnReport)->isChecked()); }},
        {ids::ShowAllEntityReport, [this] { showAllPages(); }},
        {QStringLiteral("SetScale100Report"), [this] { setScale100(); }},
        {QStringLiteral("DuplicateReport"), [this] { emit duplicate(); }},
    };
    for (const ViewCommandText &command : commandTexts()) {
        auto *action = new QAction(QIcon::fromTheme(QLatin1String(command.icon)), command.text, this);
        action->setObjectName(command.id);
        action->setCheckable(command.checkable);
        connect(action, &QAction::triggered, this, runs.value(command.id));
        addAction(action);
        m_commands.insert(command.id, action);
        m_order.append(command.id);
    }
    updateCommands();
}

QStringList ReportView::commandIds() const
{
    return m_order;
}

// Map views that have a map. A view without one can't fill a frame or a legend, so it doesn't
// enable the commands either.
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
    // value(0) of an empty list is null, so this line covers both one view and none.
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

// Brings the enabled state and check marks of the actions in line with the report, the selection
// and the flags. It must run after each change to one of these, as nothing here watches them. It
// does nothing until addCommands() has filled m_commands.
void ReportView::updateCommands()
{
    if (m_commands.isEmpty())
        return;
    const auto enable = [this](const QString &id, bool on) {
        if (QAction *action = m_commands.value(id))
            action->setEnabled(on);
    };
    // setChecked() emits toggled() and not triggered(), so setting a mark here doesn't run the
    // command again.
    const auto check = [this](const QString &id, bool on) {
        if (QAction *action = m_commands.value(id))
            action->setChecked(on);
    };
    const bool map = !framableMapViews().isEmpty();
    enable(QStringLiteral("AddMapToReport"), map);
    enable(QStringLiteral("AddLegendToReport"), map);
    const QList<int> chosen = selectedIndexes();
    // Set when exactly one item is selected. The commands for a single item depend on it, and
    // their methods repeat the test.
    const render::ReportItem *one = m_report && chosen.size() == 1 ? &m_report->items()[chosen.first()] : nullptr;
    const bool frame = one && one->isMapFrame();
    const bool any = !chosen.isEmpty();
    bool openTable = false;
    if (m_catalog)
        for (const dp::DataObjectPtr &object : m_catalog->openObjects())
            openTable = openTable || std::dynamic_pointer_cast<dp::Table>(object) != nullptr;
    enable(ids::ReportTable, openTable);
    enable(ids::AddScaleBar, frame);
    enable(ids::ActivateElement, frame);
    enable(ids::ShowAllMapReportItem, frame);
    enable(ids::ReportElement, one != nullptr);
    enable(ids::CalcElementSize,
           one && (!one->text.isEmpty() || one->isLegend() || !one->picture.isNull() || one->isTable()));
    for (const QString &id : {ids::AlignLeftGuideline, ids::AlignRightGuideline, ids::AlignTopGuideline,
                              ids::AlignBottomGuideline, ids::AlignCenterHGuideline, ids::AlignCenterVGuideline})
        enable(id, any);
    enable(ids::DistributeHorizontally, chosen.size() >= 3);
    enable(ids::DistributeVertically, chosen.size() >= 3);
    for (const QString &id :
         {ids::BringToFrontReport, ids::SendToBackReport, ids::MoveForwardReport, ids::MoveBackwardReport})
        enable(id, any);
    // Counts the separate things in the selection, where a whole group is one. The first key of
    // groupOf() is taken as the group's top. Two members of one group count as 1, which leaves
    // grouping off; a loose item added to them makes 2 and turns it on.
    bool grouped = false;
    int tops = 0;
    if (m_report) {
        QList<int> seen;
        for (int index : chosen) {
            const QList<int> whole = render::groupOf(m_report->items(), m_report->items()[index].key);
            if (whole.isEmpty() || seen.contains(whole.first()))
                continue;
            seen.append(whole.first());
            ++tops;
            const int top = m_report->indexOfKey(whole.first());
            grouped = grouped || (top >= 0 && m_report->items()[top].group);
        }
    }
    enable(ids::GroupItems, tops >= 2);
    enable(ids::UngroupItems, grouped);
    const bool items = m_report && !m_report->items().isEmpty();
    enable(ids::FitReportPages, items);
    enable(ids::RefreshReport, m_report != nullptr);
    enable(ids::ClearGuidelines,
           m_report
               && !(m_report->guidelines(Qt::Vertical).isEmpty() && m_report->guidelines(Qt::Horizontal).isEmpty()));
    check(ids::ShowMeshAlign, m_showMesh);
    check(ids::SnapToMeshAlign, m_snapMesh);
    check(ids::SnapToGuidelines, m_snapGuides);
    check(ids::ShowElementSize, m_showSizes);
    check(ids::FillContentsOnReport, fillOnPages());
    emit commandsChanged();
}

// Loads the flags and the grid step. A step that doesn't convert to a number or isn't positive is
// replaced by 10, as it is a divisor in snapped() and a loop step in paintEvent().
void ReportView::readSettings()
{
    m_showMesh = settingOr(Key::ShowMeshLayout, false).toBool();
    m_snapMesh = settingOr(Key::SnapToMeshLayout, false).toBool();
    m_snapGuides = settingOr(Key::SnapToGuidelinesLayout, false).toBool();
    bool ok = false;
    const double size = settingOr(Key::MeshSizeLayout, 10.0).toDouble(&ok);
    m_meshSize = ok && size > 0 ? size : 10.0;
}

void ReportView::writeSetting(int key, const QVariant &value)
{
    // Without a settings service the value isn't stored, but the view's own flag, set by the
    // caller, still holds.
    if (TypedSettings *settings = typedSettings())
        settings->setValue(Key(key), value);
}

void ReportView::setShowMesh(bool on)
{
    m_showMesh = on;
    writeSetting(Key::ShowMeshLayout, on);
    updateCommands();
    update();
}

void ReportView::setSnapToMesh(bool on)
{
    m_snapMesh = on;
    writeSetting(Key::SnapToMeshLayout, on);
    updateCommands();
}

void ReportView::setSnapToGuidelines(bool on)
{
    m_snapGuides = on;
    writeSetting(Key::SnapToGuidelinesLayout, on);
    updateCommands();
}

void ReportView::setMeshSize(double size)
{
    // Written as a negation so that NaN is turned away together with zero and negative sizes. The
    // size is in the report's unit, not in millimetres.
    if (!(size > 0))
        return;
    m_meshSize = size;
    writeSetting(Key::MeshSizeLayout, size);
    update();
}

void ReportView::setShowElementRectangles(bool on)
{
    m_showSizes = on;
    updateCommands();
    update();
}

// The common path for changes to the item list. The change works on a copy, so the report is still
// in its old state when remember() runs, and that is the state undo goes back to. Indexes taken
// before the call fit the copy, but they may no longer fit afterwards, because groups left empty
// are dropped.
void ReportView::edit(const std::function<void(QList<render::ReportItem> &)> &change)
{
    if (!m_report)
        return;
    QList<render::ReportItem> items = m_report->items();
    change(items);
    m_report->remember();
    render::dropEmptyGroups(items);
    m_report->setItems(items);
    // With page filling on, the pages are laid out again after the change.
    if (m_report->fillOnPages())
        m_report->fillPages();
    updateCommands();
}

// Hands the selected items' rectangles to the callback and moves the items to the ones it returns.
// It must return one for each given, in the same order, as they are paired by position.
// moveItemTo() does the moving in place of a plain assignment to rect.
void ReportView::changeSelectedRects(const std::function<QList<QRectF>(const QList<QRectF> &)> &change)
{
    const QList<int> chosen = selectedIndexes();
    if (chosen.isEmpty() || !m_report)
        return;
    edit([&](QList<render::ReportItem> &items) {
        QList<QRectF> rects;
        for (int index : chosen)
            rects.append(items[index].rect);
        const QList<QRectF> moved = change(rects);
        for (int i = 0; i < chosen.size(); ++i)
            render::moveItemTo(items[chosen[i]], moved[i]);
    });
}

void ReportView::align(render::AlignEdge edge)
{
    using render::AlignEdge;
    // Left, right and horizontal centre are x positions, so a vertical guideline can serve as
    // their line; the other edges take a horizontal one. If no guideline of that direction is
    // selected, the line is empty and alignedRects() gets no target.
    const bool vertical = edge == AlignEdge::Left || edge == AlignEdge::Right || edge == AlignEdge::CenterH;
    const std::optional<double> line = selectedGuideline(vertical ? Qt::Vertical : Qt::Horizontal);
    changeSelectedRects([&](const QList<QRectF> &rects) { return render::alignedRects(rects, edge, line); });
}

void ReportView::distribute(Qt::Orientation axis)
{
    // The same limit of three as in updateCommands(), so that a call from outside the menu also
    // does nothing with fewer.
    if (selectedIndexes().size() < 3)
        return;
    changeSelectedRects([&](const QList<QRectF> &rects) { return render::distributedRects(rects, axis); });
}

void ReportView::reorder(render::OrderMove move)
{
    if (m_keys.isEmpty())
        return;
    const QList<int> keys = m_keys;
    edit([&](QList<render::ReportItem> &items) { items = render::reorderedItems(items, keys, move); });
}

// Puts the selected items into a new group and selects it. Needs at least two keys.
void ReportView::groupSelected()
{
    if (!m_report || m_keys.size() < 2)
        return;
    const QList<int> keys = m_keys;
    int serial = 1;
    // Finds the first free id: with group:1 and group:2 taken it stops at group:3. The id is
    // needed after the edit, because the position of the new group in the list isn't known
    // beforehand.
    while (m_report->indexOfId(QStringLiteral("group:%1").arg(serial)) >= 0)
        ++serial;
    const QString id = QStringLiteral("group:%1").arg(serial);
    edit([&](QList<render::ReportItem> &items) { items = render::groupedItems(items, keys, id); });
    const int group = m_report->indexOfId(id);
    if (group >= 0)
        setSelectedItem(group);
}

void ReportView::ungroupSelected()
{
    const QList<int> keys = m_keys;
    edit([&](QList<render::ReportItem> &items) { items = render::ungroupedItems(items, keys); });
    // The keys of dissolved groups no longer exist, so the selection keeps those still found.
    // edit() updated the commands with the old keys, hence the second call below.
    QList<int> still;
    for (int key : keys)
        if (m_report && m_report->indexOfKey(key) >= 0)
            still.append(key);
    m_keys = still;
    updateCommands();
    update();
}

void ReportView::fitPages()
{
    if (!m_report)
        return;
    m_report->remember();
    m_report->fitPages();
    // The number of pages may have changed, and with it the size of the sheet and of this widget.
    resizeToPage();
    updateCommands();
}

bool ReportView::fillOnPages() const
{
    return m_report && m_report->fillOnPages();
}

void ReportView::setFillOnPages(bool on)
{
    // When nothing changes, the commands are still updated: the click has flipped the action's
    // mark, and it must go back to the report's real state.
    if (!m_report || m_report->fillOnPages() == on) {
        updateCommands();
        return;
    }
    render::ReportSetup setup = m_report->setup();
    setup.fill = on;
    m_report->remember();
    m_report->setSetup(setup);
    updateCommands();
}

void ReportView::applySetup(const render::ReportSetup &setup, const QString &name)
{
    if (!m_report)
        return;
    m_report->remember();
    m_report->setName(name);
    m_report->setSetup(setup);
    resizeToPage();
    updateCommands();
}

// Replaces one item as a single undo step. A table is then read again, because its columns, first
// row or row count may differ from those its present rows were read with.
void ReportView::applyItem(int index, const render::ReportItem &item)
{
    if (!m_report || index < 0 || index >= m_report->items().size())
        return;
    edit([&](QList<render::ReportItem> &items) { items[index] = item; });
    if (item.isTable())
        reloadTable(index);
}

// Sets the size of the single selected item from its contents and keeps its top left corner. The
// kinds are tested in turn; an item of none of them keeps its size.
void ReportView::calcElementSize()
{
    const QList<int> chosen = selectedIndexes();
    if (!m_report || chosen.size() != 1)
        return;
    const render::ReportItem &item = m_report->items()[chosen.first()];
    QSizeF size = item.rect.size();
    if (item.isTable()) {
        // Allows 30 mm for each column, with the row numbers as one more: three columns and
        // numbers give 120 mm. The height counts the rows loaded so far and one extra.
        const int columns = item.table.columns.size() + (item.table.rowNumbers ? 1 : 0);
        const int rows = item.table.rows.size();
        size = QSizeF(std::max(1, columns) * 30.0, (rows + 1) * render::TableRowMm);
    } else if (!item.picture.isNull()) {
        // The width stays and the height follows the picture: a 400 × 200 picture that is 100 mm
        // wide becomes 50 mm high. The maximum guards the division.
        size.setHeight(size.width() * item.picture.height() / std::max(1, item.picture.width()));
    } else if (item.isLegend() && item.legend) {
        // The legend's blocks as drawn, their 96 dpi pixels as millimetres.
        size = item.legend->rect().size() * (MmPerInch / 96.0);
    } else if (!item.text.isEmpty()) {
        QFont font = item.font;
        // For 12 points this is 12 × 25.4 / 72 × 10, about 42 pixels. Measuring at ten times the
        // size keeps tenths of a millimetre; the division by 10 below undoes it, and 1 mm and 0.5
        // mm are added as slack.
        const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
        // Measured at 10 pixels per millimetre.
        font.setPixelSize(std::max(1, int(std::lround(points * MmPerInch / 72.0 * 10))));
        const QSizeF text = QFontMetricsF(font).size(0, item.text);
        size = QSizeF(text.width() / 10 + 1, text.height() / 10 + 0.5);
    }
    const QRectF rect(item.rect.topLeft(), size);
    const int index = chosen.first();
    edit([&](QList<render::ReportItem> &items) { render::moveItemTo(items[index], rect); });
}

// Picks the largest zoom at which the whole sheet fits the parent, or this widget if it has none.
// For a 210 × 297 sheet in a 472 × 646 area, taking off two margins of 26 leaves 420 × 594, and
// the zoom is 2.
void ReportView::showAllPages()
{
    if (!m_report)
        return;
    QWidget *area = parentWidget() ? parentWidget() : this;
    const QSizeF sheet = m_report->sheetSize();
    const double zoom =
        std::min((area->width() - 2.0 * Margin) / sheet.width(), (area->height() - 2.0 * Margin) / sheet.height());
    // An area smaller than the two margins gives a negative zoom, and the present one then stays.
    if (zoom > 0) {
        m_zoom = zoom;
        setMinimumSize(0, 0);
        resizeToPage();
        refresh();
    }
}

void ReportView::showAllMap()
{
    const QList<int> chosen = selectedIndexes();
    if (!m_report || chosen.size() != 1 || !m_report->items()[chosen.first()].isMapFrame())
        return;
    const int index = chosen.first();
    // Scale 0 stands for the whole map.
    edit([&](QList<render::ReportItem> &items) { items[index].mapScale = 0; });
}

// Brings everything up to date that comes from outside the report: legends from their map views
// and rows from their tables. The table reads end later, each putting its rows into the report by
// itself.
void ReportView::refreshReport()
{
    if (!m_report)
        return;
    for (const QPointer<MapView> &view : m_attached)
        if (view)
            fillLegend(view);
    for (int i = 0; i < m_report->items().size(); ++i)
        if (m_report->items()[i].isTable())
            reloadTable(i);
    refresh();
}

void ReportView::undo()
{
    if (m_report && m_report->canUndo()) {
        m_report->undo();
        resizeToPage();
        // Filters the selection, as the step may have removed selected items. setSelectedKeys()
        // returns early when the keys stay the same, so the commands are updated separately.
        setSelectedKeys(m_keys);
        updateCommands();
    }
}

void ReportView::redo()
{
    if (m_report && m_report->canRedo()) {
        m_report->redo();
        resizeToPage();
        setSelectedKeys(m_keys);
        updateCommands();
    }
}

void ReportView::setDataCatalog(dp::DataCatalog *catalog)
{
    m_catalog = catalog;
    updateCommands();
}

void ReportView::chooseTable()
{
    if (!m_catalog)
        return;
    // The shared pointers keep the tables alive while the choice dialog is open.
    QList<std::shared_ptr<dp::Table>> tables;
    QStringList names;
    for (const dp::DataObjectPtr &object : m_catalog->openObjects())
        if (auto table = std::dynamic_pointer_cast<dp::Table>(object)) {
            tables.append(table);
            names.append(table->name());
        }
    if (tables.isEmpty())
        return;
    int chosen = 0;
    // A single open table is taken without asking.
    if (tables.size() > 1) {
        ChoiceOneDialog choice(tr("Выберите таблицу"), QString(), this);
        choice.addItems(names);
        choice.selectCurrentIndex(0);
        if (choice.exec() != QDialog::Accepted || choice.resultRows().isEmpty())
            return;
        chosen = choice.resultRows().first();
    }
    setSelectedItem(addTable(tables.value(chosen)));
}

// Adds a table item and starts reading its rows. Without given columns it takes the first two that
// aren't geometry; an empty rectangle means a free place on the page. Returns the new index, or -1
// without a table or report.
int ReportView::addTable(const std::shared_ptr<dp::Table> &table, const QStringList &columns, const QRectF &rect)
{
    if (!table || !m_report)
        return -1;
    render::ReportItem item;
    item.table.source = table->name();
    item.table.object = table;
    QStringList names;
    const dp::TableSchema schema = table->tableSchema();
    for (int i = 0; i < schema.count(); ++i)
        if (!dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            names.append(schema.attribute(i).name());
    item.table.columns = columns.isEmpty() ? QStringList(names.mid(0, 2)) : columns;
    item.frame = true;
    item.rect = rect.isEmpty() ? newItemRect(0.2) : rect;
    const int index = add(item);
    reloadTable(index);
    return index;
}

// Reads the rows of a table item in the pool and puts them into the report when they arrive. The
// item is found again by key, as the list may have changed in the meantime. Neither setItems()
// call here is preceded by remember(), so loading rows makes no undo step of its own.
void ReportView::reloadTable(int index)
{
    if (!m_report || index < 0 || index >= m_report->items().size() || !m_report->items()[index].isTable())
        return;
    const render::ReportItem &item = m_report->items()[index];
    // The item holds the table weakly. The shared pointer made here is captured by the task and
    // keeps the table alive until the read is over.
    const std::shared_ptr<dp::Table> table = item.table.object.lock();
    if (!table)
        return;
    // Copied out before setItems() below, because item refers into the list that the call
    // replaces.
    const int key = item.key;
    const QStringList columns = item.table.columns;
    const int first = item.table.firstRow;
    const int count = item.table.rowCount;
    // Rows read for other settings are not shown meanwhile.
    if (!item.table.rows.isEmpty()) {
        QList<render::ReportItem> items = m_report->items();
        items[index].table.rows.clear();
        m_report->setItems(items);
    }
    QPointer<QObject> self = m_self;
    pagePool().start(QRunnable::create([table, columns, first, count, key, self] {
        QList<QStringList> rows;
        QString failure;
        // An exception must not leave a pool task, as that would end the program. The message is
        // carried to the GUI thread and logged there; the rows are then empty.
        try {
            rows = readRows(*table, columns, first, count);
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        }
        // Posted to the application object and not to the view, which may be gone by then. The
        // QPointer is tested inside the posted call, in the thread where the view lives, so the
        // view can't vanish between test and use.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [rows, failure, key, columns, first, count, self] {
                auto *view = qobject_cast<ReportView *>(self.data());
                if (!view || !view->m_report)
                    return;
                if (!failure.isEmpty())
                    LOG_WARNING() << "Report table rows not read:" << failure;
                const int at = view->m_report->indexOfKey(key);
                // Rows of settings changed since are dropped: a later read brings the right ones.
                if (at < 0)
                    return;
                const render::ReportTable &now = view->m_report->items()[at].table;
                if (now.columns != columns || now.firstRow != first || now.rowCount != count)
                    return;
                QList<render::ReportItem> items = view->m_report->items();
                items[at].table.rows = rows;
                view->m_report->setItems(items);
            },
            Qt::QueuedConnection);
    }));
}

// Adds a scale bar tied to a map frame. A negative index means the single selected item. Returns
// -1 if that isn't a map frame.
int ReportView::addScaleBar(int frameIndex)
{
    if (!m_report)
        return -1;
    if (frameIndex < 0) {
        const QList<int> chosen = selectedIndexes();
        frameIndex = chosen.size() == 1 ? chosen.first() : -1;
    }
    if (frameIndex < 0 || frameIndex >= m_report->items().size() || !m_report->items()[frameIndex].isMapFrame())
        return -1;
    const render::ReportItem &frame = m_report->items()[frameIndex];
    render::ReportItem bar;
    // The tie is the frame's key and not its index, so reordering doesn't break it.
    bar.scaleBarOf = frame.key;
    // Half the frame's width but at least 60 mm, and never wider than the frame: 190 gives 95, 100
    // gives 60 and 40 gives 40. The bar sits 2 mm below the frame.
    const double width = std::min(frame.rect.width(), std::max(60.0, frame.rect.width() / 2));
    bar.rect = QRectF(frame.rect.left(), frame.rect.bottom() + 2, width, 10);
    const int index = add(bar);
    // The new bar needs its frame's unit, which was not set above.
    syncBars();
    return index;
}

// Copies unit, name and metres per unit from the attached map view of a bar's frame. A bar whose
// frame or view isn't found keeps what it has.
void ReportView::syncBars()
{
    // A bar's labels follow its frame's map window's distance unit.
    if (!m_report)
        return;
    QList<render::ReportItem> items = m_report->items();
    bool changed = false;
    for (render::ReportItem &bar : items) {
        if (!bar.isScaleBar())
            continue;
        const int frame = m_report->indexOfKey(bar.scaleBarOf);
        if (frame < 0)
            continue;
        for (const QPointer<MapView> &view : m_attached) {
            if (!view || itemIdOf(view) != items[frame].id)
                continue;
            const cs::LinearUnit unit = view->distanceUnit();
            // An angular or invalid unit can't label a bar in metres, so kilometres are used with
            // a factor of 1000.
            const bool linear = unit.isValid() && unit.isLinear() && unit.conversion() > 0;
            const double metres = linear ? unit.conversion() : 1000;
            const QString name = linear ? unit.name() : QStringLiteral("km");
            const QString text = linear ? unit.localizedName() : tr("км");
            if (bar.barUnitMetres != metres || bar.barUnit != name || bar.barUnitText != text) {
                bar.barUnitMetres = metres;
                bar.barUnit = name;
                bar.barUnitText = text;
                changed = true;
            }
        }
    }
    // This runs after each rendering of an attached map, so the items are set again only when a
    // label did change.
    if (changed)
        m_report->setItems(items);
}

void ReportView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu shows the shared actions, so their state is brought up to date before it opens.
    updateCommands();
    // The add commands, then the layout's in submenus by role.
    QMenu menu(this);
    // An empty name stands for a separator, and a name without an action is skipped. The actions
    // belong to the view; the menu on the stack borrows them and doesn't delete them.
    const auto fill = [this](QMenu *target, const QStringList &names) {
        for (const QString &name : names) {
            if (name.isEmpty())
                target->addSeparator();
            else if (QAction *action = m_commands.value(name))
                target->addAction(action);
        }
    };
    fill(&menu,
         {QStringLiteral("AddMapToReport"), QStringLiteral("AddLegendToReport"), QStringLiteral("AddTextToReport"),
          QStringLiteral("AddPictureToReport"), ids::ReportTable, ids::AddScaleBar, QString(), ids::ReportElement,
          ids::CalcElementSize, ids::ActivateElement, ids::ShowAllMapReportItem, QString()});
    QMenu *order = menu.addMenu(tr("Порядок"));
    order->setObjectName(QStringLiteral("ReportOrderMenu"));
    fill(order,
         {ids::BringToFrontReport, ids::SendToBackReport, ids::MoveForwardReport, ids::MoveBackwardReport, QString(),
          ids::GroupItems, ids::UngroupItems});
    QMenu *align = menu.addMenu(tr("Выравнивание"));
    align->setObjectName(QStringLiteral("ReportAlignMenu"));
    fill(align,
         {ids::AlignLeftGuideline, ids::AlignRightGuideline, ids::AlignTopGuideline, ids::AlignBottomGuideline,
          ids::AlignCenterHGuideline, ids::AlignCenterVGuideline, QString(), ids::DistributeHorizontally,
          ids::DistributeVertically});
    QMenu *guides = menu.addMenu(tr("Направляющие и сетка"));
    guides->setObjectName(QStringLiteral("ReportGuidesMenu"));
    fill(guides,
         {ids::DrawGuideline, ids::ClearGuidelines, QString(), ids::ShowMeshAlign, ids::SnapToMeshAlign,
          ids::SnapToGuidelines, ids::ShowElementSize});
    QMenu *pages = menu.addMenu(tr("Страницы"));
    pages->setObjectName(QStringLiteral("ReportPagesMenu"));
    fill(pages,
         {ids::ReportProperties, ids::FitReportPages, ids::FillContentsOnReport, QString(), ids::ShowAllEntityReport,
          QStringLiteral("SetScale100Report"), ids::RefreshReport});
    menu.addSeparator();
    fill(&menu, {QStringLiteral("DuplicateReport")});
    menu.exec(event->globalPos());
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

// The id that links a map frame to its view, for example "view:3". Legends use "legend:3:1"
// instead, with a running number at the end.
QString ReportView::itemIdOf(const ItemView *view)
{
    return view ? QStringLiteral("view:%1").arg(view->id()) : QString();
}

// Tells whether an item shows the given view or a view inside the given window, so both the widget
// itself and its children are collected.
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

// Finds a place for a new item: full width less 10 mm on both sides, 5 mm below the lowest item.
// On an empty 210 × 297 page a share of 0.2 gives 190 × 59.4 at (10, 10), and the next item starts
// at 74.4. If the height no longer fits above the bottom margin, the place goes back to the top
// and may cover other items.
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

// Adds the item as one undo step and returns the last index as its own.
int ReportView::add(const render::ReportItem &item)
{
    if (!m_report)
        return -1;
    m_report->remember();
    m_report->addItem(item);
    updateCommands();
    return m_report->items().size() - 1;
}

// Adds a frame that shows what the view shows now, with the same centre and the same size of
// things on screen and paper. An empty rectangle means a free place with the height limited by the
// view's shape. Returns -1 for a view without a map.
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
    // At 96 dpi a millimetre has about 3.78 pixels, so 10 map units per pixel become about 37.8
    // per millimetre.
    item.mapScale = viewport.scale() * dpi / MmPerInch;
    if (rect.isEmpty()) {
        QRectF placed = newItemRect(0.5);
        const QRectF device = viewport.deviceRect();
        // A view of 1000 × 500 pixels in a place 190 mm wide gives 95 mm of height, if the place
        // is at least that high.
        if (device.width() > 0 && device.height() > 0)
            placed.setHeight(std::min(placed.height(), placed.width() * device.height() / device.width()));
        item.rect = placed;
    } else {
        item.rect = rect;
    }
    attachMapView(view);
    return add(item);
}

// Returns the view's legend group and makes it at the first call. The legend items of one view
// share it. The group is a child of this report view.
render::LegendItemGroup *ReportView::legendOf(MapView *view)
{
    if (!view)
        return nullptr;
    if (!m_legends.value(view)) {
        auto *group = new render::LegendItemGroup(this);
        // Must come before fillLegend(), which looks the group up in this table and does nothing
        // without it.
        m_legends.insert(view, group);
        fillLegend(view);
        attachMapView(view);
    }
    return m_legends.value(view);
}

// Rebuilds the legend group from the map when it differs. It runs after each rendering, so an
// unchanged legend returns early and spares the repaint.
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
    // A map without legends gets one block under the window's title, with a row for each visible
    // layer and no style.
    if (blocks.isEmpty()) {
        QList<render::LegendItemComponent> rows;
        for (const render::Layer *layer : view->map()->rootGroup()->visibleLayers())
            rows.append({true, layer->name().isEmpty() ? layer->defaultName() : layer->name(), nullptr});
        blocks.append({view->windowTitle(), rows});
    }
    // The counts are compared first, and the loops stop at the first difference, so at(i) and the
    // row indexes stay in range. Captions, row texts and style pointers are compared.
    bool same = blocks.size() == group->count();
    for (int i = 0; same && i < blocks.size(); ++i) {
        same =
            blocks[i].first == group->at(i)->caption() && blocks[i].second.size() == group->at(i)->styleItems().size();
        for (int row = 0; same && row < blocks[i].second.size(); ++row)
            same = blocks[i].second[row].description == group->at(i)->styleItems()[row].description
                && blocks[i].second[row].style == group->at(i)->styleItems()[row].style;
    }
    if (same)
        return;
    // Deleting an item is what takes it out of the group; the loop ends because count() falls with
    // each one.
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
    // One more than the number of legends in the report, of whichever view.
    int serial = 1;
    if (m_report)
        for (const render::ReportItem &present : m_report->items())
            serial += present.isLegend() ? 1 : 0;
    item.id = QStringLiteral("legend:%1:%2").arg(view->id()).arg(serial);
    item.frame = true;
    item.legend = group;
    if (rect.isEmpty()) {
        QRectF placed = newItemRect(0.2);
        // A legend takes half the free width.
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
        // The height is at least 15 mm and otherwise 0.6 mm for each point: 12 points stay at 15,
        // and 40 points give 24.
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
        // The width follows the picture's shape and stops at the free width. On a 210 × 297 page
        // the height is 74.25, so a 400 × 200 picture becomes 148.5 wide.
        placed.setWidth(std::min(placed.width(), placed.height() * picture.width() / std::max(1, picture.height())));
        item.rect = placed;
    } else {
        item.rect = rect;
    }
    return add(item);
}

// Copies another view's report into this one. Items are copied by value, but legends need their
// own groups, and map frames need the map views attached here so that their renderings reach this
// view too.
void ReportView::copyFrom(const ReportView &other)
{
    if (!m_report || !other.m_report)
        return;
    m_report->setName(other.m_report->name());
    m_report->setSetup(other.m_report->setup());
    m_report->setGuidelines(Qt::Vertical, other.m_report->guidelines(Qt::Vertical));
    m_report->setGuidelines(Qt::Horizontal, other.m_report->guidelines(Qt::Horizontal));
    for (render::ReportItem item : other.m_report->items()) {
        if (item.isLegend()) {
            // The legend group belongs to the other view and would go with it. The table is
            // searched backwards for its map view, from which this view builds its own group; a
            // legend whose map view isn't found is left out.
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
    // A second attachment would connect the signals twice and do the work twice for each
    // rendering.
    if (!view || m_attached.contains(view))
        return;
    m_attached.append(view);
    // The legend and the bars are brought up to date before the picture is asked for, so that one
    // pass shows the lot. The raw pointer is usable in the lambda because the view itself is the
    // sender.
    connect(view, &MapView::renderFinished, this, [this, view] {
        fillLegend(view);
        syncBars();
        refresh();
    });
    connect(view, &MapView::mapItemVisibilityChanged, this, [this, view] { fillLegend(view); });
}

// Drops what depends on a closed map view: its frames, its legends and the legend group.
void ReportView::onMapViewRemoved(MapView *view)
{
    m_attached.removeAll(view);
    // Views that were destroyed leave null pointers in the list.
    m_attached.removeAll(nullptr);
    QPointer<render::LegendItemGroup> legend = m_legends.take(view);
    if (!m_report)
        return;
    QStringList ids;
    for (const render::ReportItem &item : m_report->items())
        if ((item.isMapFrame() && (item.map.isNull() || item.id == itemIdOf(view)))
            || (item.isLegend() && (item.legend.isNull() || item.legend == legend)))
            ids.append(item.id);
    // The selection is cleared first, as it may hold keys of the items about to go. The group is
    // deleted last, when the report's items no longer point to it.
    m_keys.clear();
    m_report->removeItems(ids);
    delete legend;
    updateCommands();
}

int ReportView::selectedItem() const
{
    const QList<int> chosen = selectedIndexes();
    return chosen.isEmpty() ? -1 : chosen.first();
}

// The selected items as indexes in list order, which is drawing order and not the order of clicks.
// Group entries are left out, although their keys are in m_keys, so callers get items with
// contents of their own.
QList<int> ReportView::selectedIndexes() const
{
    QList<int> indexes;
    if (!m_report)
        return indexes;
    for (int i = 0; i < m_report->items().size(); ++i)
        if (!m_report->items()[i].group && m_keys.contains(m_report->items()[i].key))
            indexes.append(i);
    return indexes;
}

// Selects the item together with its whole group. Any index out of range, -1 included, clears the
// selection.
void ReportView::setSelectedItem(int index)
{
    const int count = m_report ? m_report->items().size() : 0;
    setSelectedKeys(index >= 0 && index < count ? render::groupOf(m_report->items(), m_report->items()[index].key)
                                                : QList<int>());
}

// Sets the selection, dropping doubles and keys that the report doesn't have. If the result equals
// the present selection, nothing is updated or repainted.
void ReportView::setSelectedKeys(const QList<int> &keys)
{
    QList<int> kept;
    for (int key : keys)
        if (m_report && m_report->indexOfKey(key) >= 0 && !kept.contains(key))
            kept.append(key);
    if (kept == m_keys)
        return;
    m_keys = kept;
    updateCommands();
    update();
}

void ReportView::addGuideline(Qt::Orientation orientation, double position)
{
    if (!m_report)
        return;
    QList<double> lines = m_report->guidelines(orientation);
    lines.append(position);
    m_report->remember();
    m_report->setGuidelines(orientation, lines);
    // The new line is the last in the list and becomes the selected one.
    m_guide = std::make_pair(orientation, int(lines.size() - 1));
    updateCommands();
}

void ReportView::replaceGuideline(Qt::Orientation orientation, int index, double position)
{
    if (!m_report || index < 0 || index >= m_report->guidelines(orientation).size())
        return;
    QList<double> lines = m_report->guidelines(orientation);
    lines[index] = position;
    m_report->remember();
    m_report->setGuidelines(orientation, lines);
    updateCommands();
}

void ReportView::clearGuidelines()
{
    if (!m_report || (m_report->guidelines(Qt::Vertical).isEmpty() && m_report->guidelines(Qt::Horizontal).isEmpty()))
        return;
    m_report->remember();
    m_report->setGuidelines(Qt::Vertical, {});
    m_report->setGuidelines(Qt::Horizontal, {});
    // The selection is an index into the lists just emptied, so it goes too.
    m_guide.reset();
    updateCommands();
}

bool ReportView::removeSelectedGuideline()
{
    // The index may be past the end after an undo, so it is checked against the present list.
    // False tells keyPressEvent() that there was nothing to remove.
    if (!m_report || !m_guide || m_guide->second >= m_report->guidelines(m_guide->first).size())
        return false;
    QList<double> lines = m_report->guidelines(m_guide->first);
    lines.removeAt(m_guide->second);
    m_report->remember();
    m_report->setGuidelines(m_guide->first, lines);
    m_guide.reset();
    updateCommands();
    return true;
}

void ReportView::setSelectedGuideline(Qt::Orientation orientation, int index)
{
    if (m_report && index >= 0 && index < m_report->guidelines(orientation).size())
        m_guide = std::make_pair(orientation, index);
    else
        m_guide.reset();
    update();
}

std::optional<double> ReportView::selectedGuideline(Qt::Orientation orientation) const
{
    // Answers for the asked direction alone, and checks the index again, as the list may have
    // become shorter since the choice.
    if (!m_report || !m_guide || m_guide->first != orientation
        || m_guide->second >= m_report->guidelines(orientation).size())
        return std::nullopt;
    return m_report->guidelines(orientation)[m_guide->second];
}

// Finds a guideline within 5 screen pixels of a widget point. Vertical lines are tested first, so
// near a crossing the vertical one is taken.
std::optional<std::pair<Qt::Orientation, int>> ReportView::guidelineAt(const QPointF &widget) const
{
    if (!m_report)
        return std::nullopt;
    const QPointF page = toPage(widget);
    // At about 3.78 pixels per millimetre this is some 1.3 mm.
    const double near = PickPixels / m_zoom;
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        const QList<double> &lines = m_report->guidelines(orientation);
        for (int i = 0; i < lines.size(); ++i)
            if (std::abs((orientation == Qt::Vertical ? page.x() : page.y()) - lines[i]) <= near)
                return std::make_pair(orientation, i);
    }
    return std::nullopt;
}

// Returns the first line in reach, which need not be the nearest. done is set to true on a hit and
// left alone otherwise, so the caller starts it at false and can try several values in turn.
double ReportView::snapValue(double value, const QList<double> &lines, bool &done) const
{
    const double near = PickPixels / m_zoom;
    for (double line : lines)
        if (std::abs(value - line) <= near) {
            done = true;
            return line;
        }
    return value;
}

// Moves a rectangle, or its right and bottom edges when resizing, to guidelines or the grid within
// reach. The two axes are handled apart, so x can snap to a line while y snaps to the grid or
// stays.
QRectF ReportView::snapped(const QRectF &rect, bool resize) const
{
    if (!m_report || (!m_snapMesh && !m_snapGuides))
        return rect;
    QRectF result = rect;
    // Guidelines first (edges and centres), then the grid (edges).
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        QList<double> lines;
        if (m_snapGuides)
            lines = m_report->guidelines(orientation);
        const bool x = orientation == Qt::Vertical;
        const double start = x ? result.left() : result.top();
        const double length = x ? result.width() : result.height();
        bool done = false;
        double moved = start;
        // A resize leaves the left and top edges where they are and snaps the moving edge. The
        // least item size is applied after snapping, so a guideline close to the start can't
        // squeeze the item.
        if (resize) {
            double end = snapValue(start + length, lines, done);
            if (!done && m_snapMesh) {
                const double mesh = m_meshSize * render::millimetresPer(m_report->unit());
                const double grid = std::round((start + length) / mesh) * mesh;
                if (std::abs(grid - (start + length)) <= PickPixels / m_zoom)
                    end = grid;
            }
            if (x)
                result.setWidth(std::max(MinimumItemMm, end - start));
            else
                result.setHeight(std::max(MinimumItemMm, end - start));
            continue;
        }
        moved = snapValue(start, lines, done);
        if (!done) {
            // Left or top edge first, then the opposite edge, then the centre; the first hit wins.
            // An item from 40 to 99 beside a guideline at 100 snaps with its right edge, and its
            // start becomes 41.
            moved = snapValue(start + length, lines, done) - length;
            if (!done)
                moved = snapValue(start + length / 2, lines, done) - length / 2;
        }
        if (!done && m_snapMesh) {
            // The grid step is in the report's unit and needs converting. With a 10 mm grid and
            // 1.3 mm of reach, a start at 21 goes to 20 and one at 22 stays.
            const double mesh = m_meshSize * render::millimetresPer(m_report->unit());
            const double grid = std::round(start / mesh) * mesh;
            if (std::abs(grid - start) <= PickPixels / m_zoom)
                moved = grid;
        }
        if (x)
            result.moveLeft(moved);
        else
            result.moveTop(moved);
    }
    return result;
}

// Puts a live map view over the single selected map frame, so that the map can be moved and zoomed
// in place. deactivate() writes the result back.
bool ReportView::activateSelected()
{
    const QList<int> chosen = selectedIndexes();
    if (!m_report || chosen.size() != 1 || !m_report->items()[chosen.first()].isMapFrame())
        return false;
    // Ends a map that is already active. This can replace the report's items, so the reference to
    // the item is taken afterwards.
    deactivate();
    const render::ReportItem &item = m_report->items()[chosen.first()];
    if (!item.map)
        return false;
    // A live map over the frame, at the frame's centre and scale.
    const QRectF onScreen(toWidget(item.rect.topLeft()), toWidget(item.rect.bottomRight()));
    m_live = new MapView(item.map, this);
    m_live->setObjectName(QStringLiteral("ActiveReportMap"));
    m_live->setGeometry(onScreen.toRect());
    if (item.mapScale > 0) {
        // Map units per millimetre divided by pixels per millimetre give map units per pixel.
        m_live->setScale(item.mapScale / m_zoom);
        m_live->setCenter(item.mapCenter);
    } else {
        m_live->zoomExtend();
    }
    // The key finds the frame again on deactivation, even if the list was reordered.
    m_liveKey = item.key;
    m_live->show();
    m_live->setFocus();
    // Lets eventFilter() see Escape while the live map has the focus.
    m_live->installEventFilter(this);
    emit currentWidgetChanged(m_live);
    return true;
}

MapView *ReportView::activeMap() const
{
    return m_live;
}

void ReportView::deactivate()
{
    if (!m_live)
        return;
    // The member is cleared before the rest, so that calls which come back here through focus or
    // signals find no live map and return.
    MapView *live = m_live;
    m_live = nullptr;
    // If the frame was removed in the meantime, the live map's view is dropped.
    const int index = m_report ? m_report->indexOfKey(m_liveKey) : -1;
    if (index >= 0) {
        // The frame keeps what the live map showed.
        const double scale = live->mapViewport().scale() * m_zoom;
        const QPointF center = live->mapViewport().center();
        const render::ReportItem &item = m_report->items()[index];
        // Writes back only a real change, so opening and closing the map untouched makes no undo
        // step. The tolerance grows with the scale to absorb the rounding of dividing and
        // multiplying by m_zoom.
        if (std::abs(item.mapScale - scale) > 1e-12 * std::max(1.0, scale) || item.mapCenter != center)
            edit([&](QList<render::ReportItem> &items) {
                items[index].mapScale = scale;
                items[index].mapCenter = center;
            });
    }
    live->hide();
    // Deleted later, because this can run inside the live map's own key event.
    live->deleteLater();
    setFocus();
    emit currentWidgetChanged(this);
}

bool ReportView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_live && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        deactivate();
        return true;
    }
    return ItemView::eventFilter(watched, event);
}

// Sets the widget's size from the sheet and the zoom: 210 × 297 mm at 2 pixels per millimetre
// gives 472 × 646 with the margins. resize() here never makes the widget smaller; the lower
// minimum leaves that to the parent.
void ReportView::resizeToPage()
{
    const QSizeF page = m_report ? m_report->sheetSize() : QSizeF(210, 297);
    const QSize size(int(std::ceil(page.width() * m_zoom)) + 2 * Margin,
                     int(std::ceil(page.height() * m_zoom)) + 2 * Margin);
    setMinimumSize(size);
    resize(size.expandedTo(this->size()));
}

double ReportView::screenMillimetreZoom() const
{
    return (logicalDpiX() > 0 ? logicalDpiX() : 96) / MmPerInch;
}

// The present zoom relative to true size, times whole: with 100 the result is in percent, with 1
// it is a factor.
double ReportView::scale(double whole) const
{
    return m_zoom / screenMillimetreZoom() * whole;
}

void ReportView::setScale(double percent)
{
    // Turns away NaN as well as zero and negative values. m_zoom must stay positive, since it is a
    // divisor in toPage() and ends the loop in paintRulers().
    if (!(percent > 0))
        return;
    m_zoom = screenMillimetreZoom() * percent / 100.0;
    setMinimumSize(0, 0);
    resizeToPage();
    refresh();
}

void ReportView::setShowLayoutBorders(bool on)
{
    m_showBorders = on;
    update();
}

void ReportView::setShowLayoutRuler(bool on)
{
    m_showRuler = on;
    update();
}

// Makes the printer at the first call, with the report's paper, margins and name. The view owns
// it.
QPrinter *ReportView::printer() const
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (m_report) {
            const QSizeF page = m_report->pageSize();
            const bool landscape = page.width() > page.height();
            // The size is given upright and the turn as orientation: a page of 297 × 210 becomes
            // 210 × 297 with Landscape.
            m_printer->setPageSize(QPageSize(landscape ? page.transposed() : page, QPageSize::Millimeter));
            m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            m_printer->setPageMargins(m_report->setup().margins, QPageLayout::Millimeter);
            m_printer->setDocName(m_report->name().isEmpty() ? defaultNameText() : m_report->name());
        }
    }
    return m_printer.get();
}

// Takes over the page and output settings of another printer and carries its paper and margins
// back into the report.
void ReportView::setPrinter(const QPrinter &source)
{
    QPrinter *own = printer();
    copyPrinterProperties(&source, own, PrinterPage | PrinterOutput);
    if (m_report) {
        // fullRect() already has the orientation applied, which matches how the setup stores
        // landscape paper.
        const QSizeF paper = own->pageLayout().fullRect(QPageLayout::Millimeter).size();
        const QMarginsF margins = own->pageLayout().margins(QPageLayout::Millimeter);
        render::ReportSetup setup = m_report->setup();
        // Without a difference no undo step is made.
        if (paper.isValid() && (setup.paper != paper || setup.margins != margins)) {
            setup.paper = paper;
            setup.margins = margins;
            m_report->remember();
            m_report->setSetup(setup);
        }
    }
    resizeToPage();
    update();
}

// Copies the groups of settings named by the bits in properties. The printer's name goes along for
// native output alone.
void copyPrinterProperties(const QPrinter *from, QPrinter *to, int properties)
{
    if (!from || !to || from == to)
        return;
    if (properties & PrinterPage)
        to->setPageLayout(from->pageLayout());
    if (properties & PrinterOutput) {
        to->setOutputFormat(from->outputFormat());
        if (from->outputFormat() == QPrinter::NativeFormat)
            to->setPrinterName(from->printerName());
        to->setOutputFileName(from->outputFileName());
        to->setResolution(from->resolution());
        to->setColorMode(from->colorMode());
        to->setCopyCount(from->copyCount());
        to->setDuplex(from->duplex());
        to->setDocName(from->docName());
    }
}

void ReportView::setScale100()
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // 96 dpi give about 3.78 pixels per millimetre.
    m_zoom = dpi / MmPerInch;
    resizeToPage();
    refresh();
}

// At zoom 2 the page point (10, 20) lies at widget point (46, 66). toPage() is the exact inverse,
// and both must change together.
QPointF ReportView::toWidget(const QPointF &page) const
{
    return QPointF(Margin, Margin) + page * m_zoom;
}

QPointF ReportView::toPage(const QPointF &widget) const
{
    return (widget - QPointF(Margin, Margin)) / m_zoom;
}

// Asks for a new picture of the sheet. Requests are numbered; while a pass is on, a call just
// raises the number. If three calls arrive during pass 1, m_requested is 4 when it ends, and one
// further pass, number 5, covers all three.
void ReportView::refresh()
{
    ++m_requested;
    if (m_painting || !m_report)
        return;
    // One pass at a time: a change while it is on asks for the next.
    m_painting = true;
    const quint64 pass = m_requested;
    // Built here in the calling thread, before the task starts; the task works with the painter
    // and not with the view.
    auto painter = std::make_shared<render::ReportPainter>(*m_report);
    const double dpi = m_zoom * MmPerInch;
    QPointer<QObject> self = m_self;
    // The result is posted to the application object, and the QPointer is tested in the GUI
    // thread, so a view that was closed during the painting is left alone.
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
                // The picture just stored is already out of date. It is still shown until the next
                // one comes, so that the view follows a drag.
                if (view->m_requested != pass)
                    view->refresh();
            },
            Qt::QueuedConnection);
    }));
}

// Waits until the picture matches the latest request and returns it. A local event loop is needed
// because the result arrives as a queued call in this same thread. User input is held back, so the
// report can't be edited by hand during the wait.
QImage ReportView::waitForPage()
{
    if (m_painted != m_requested || m_painting) {
        QEventLoop loop;
        const auto done = connect(this, &ReportView::pagePainted, &loop, [this, &loop] {
            // A pass that was overtaken by a newer request doesn't end the wait.
            if (m_painted == m_requested)
                loop.quit();
        });
        // After a minute the wait ends anyway, and the last picture there is gets returned.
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

// Draws the sheet from back to front: background, last picture, page borders, grid, sizes,
// guidelines, selection and rulers. The picture may be one pass behind, while the lines over it
// are taken from the report as it is now.
void ReportView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_report)
        return;
    const QSizeF page = m_report->sheetSize();
    const QRectF sheet(toWidget(QPointF(0, 0)), page * m_zoom);
    painter.fillRect(sheet, settingOr(Key::ReportBackgroundColor, QColor(Qt::white)).value<QColor>());
    if (!m_page.isNull())
        painter.drawImage(sheet.topLeft(), m_page);
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.drawRect(sheet);
    // Where one page ends and the next begins.
    painter.setPen(QPen(Qt::gray, 0, Qt::DashLine));
    const QSizeF paper = m_report->pageSize() * m_zoom;
    // Counting starts at 1, so three pages across give two dashed lines between them.
    for (int i = 1; m_showBorders && i < m_report->horizontalPagesCount(); ++i)
        painter.drawLine(QPointF(sheet.left() + i * paper.width(), sheet.top()),
                         QPointF(sheet.left() + i * paper.width(), sheet.bottom()));
    for (int i = 1; m_showBorders && i < m_report->verticalPageCount(); ++i)
        painter.drawLine(QPointF(sheet.left(), sheet.top() + i * paper.height()),
                         QPointF(sheet.right(), sheet.top() + i * paper.height()));
    if (m_showMesh) {
        const double mesh = m_meshSize * render::millimetresPer(m_report->unit());
        // A grid finer than 4 pixels would cover the sheet, so it isn't drawn. Snapping doesn't
        // depend on this.
        if (mesh * m_zoom >= 4) {
            painter.setPen(QPen(QColor(160, 160, 200), 0, Qt::DotLine));
            for (double x = mesh; x < page.width(); x += mesh)
                painter.drawLine(toWidget(QPointF(x, 0)), toWidget(QPointF(x, page.height())));
            for (double y = mesh; y < page.height(); y += mesh)
                painter.drawLine(toWidget(QPointF(0, y)), toWidget(QPointF(page.width(), y)));
        }
    }
    painter.setBrush(Qt::NoBrush);
    const QList<render::ReportItem> &items = m_report->items();
    if (m_showSizes) {
        painter.setPen(QPen(Qt::darkGreen, 0, Qt::DotLine));
        const double unit = render::millimetresPer(m_report->unit());
        for (const render::ReportItem &item : items) {
            if (item.group || !item.visible)
                continue;
            const QRectF onScreen(toWidget(item.rect.topLeft()), toWidget(item.rect.bottomRight()));
            painter.drawRect(onScreen);
            painter.drawText(onScreen.adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("%1 × %2 %3")
                                 .arg(item.rect.width() / unit, 0, 'f', 1)
                                 .arg(item.rect.height() / unit, 0, 'f', 1)
                                 .arg(render::unitText(m_report->unit())));
        }
    }
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        const QList<double> &lines = m_report->guidelines(orientation);
        for (int i = 0; i < lines.size(); ++i) {
            const bool chosen = m_guide && m_guide->first == orientation && m_guide->second == i;
            painter.setPen(QPen(chosen ? QColor(Qt::red) : QColor(0, 120, 215), chosen ? 2 : 0));
            if (orientation == Qt::Vertical)
                painter.drawLine(QPointF(toWidget(QPointF(lines[i], 0)).x(), sheet.top()),
                                 QPointF(toWidget(QPointF(lines[i], 0)).x(), sheet.bottom()));
            else
                painter.drawLine(QPointF(sheet.left(), toWidget(QPointF(0, lines[i])).y()),
                                 QPointF(sheet.right(), toWidget(QPointF(0, lines[i])).y()));
        }
    }
    if (m_newGuide) {
        painter.setPen(QPen(QColor(0, 120, 215), 0, Qt::DashLine));
        if (*m_newGuide == Qt::Vertical)
            painter.drawLine(QPointF(toWidget(QPointF(m_newGuideAt, 0)).x(), sheet.top()),
                             QPointF(toWidget(QPointF(m_newGuideAt, 0)).x(), sheet.bottom()));
        else
            painter.drawLine(QPointF(sheet.left(), toWidget(QPointF(0, m_newGuideAt)).y()),
                             QPointF(sheet.right(), toWidget(QPointF(0, m_newGuideAt)).y()));
    }
    const QList<int> chosen = selectedIndexes();
    for (int index : chosen) {
        const QRectF item = items[index].rect;
        const QRectF onScreen(toWidget(item.topLeft()), toWidget(item.bottomRight()));
        painter.setPen(QPen(palette().highlight().color(), 0, Qt::DashLine));
        painter.drawRect(onScreen);
        // The handle is shown for a single item, as mousePressEvent() resizes no more than one.
        // The square is centred on the corner, half of its 4 mm side to each direction.
        if (chosen.size() == 1) {
            const double handle = HandleMm * m_zoom / 2;
            painter.fillRect(QRectF(onScreen.bottomRight() - QPointF(handle, handle), QSizeF(handle * 2, handle * 2)),
                             palette().highlight());
        }
    }
    // The rulers come last, so that they cover whatever reaches under them.
    if (m_showRuler)
        paintRulers(painter, sheet);
}

// Draws the top and left rulers with ticks and numbers in the report's unit, counted from the
// sheet's corner.
void ReportView::paintRulers(QPainter &painter, const QRectF &sheet)
{
    const QColor back(235, 235, 235);
    painter.fillRect(QRectF(0, 0, width(), Ruler), back);
    painter.fillRect(QRectF(0, 0, Ruler, height()), back);
    painter.setPen(QPen(Qt::darkGray, 0));
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    const double unit = render::millimetresPer(m_report->unit());
    // A tick each unit step that is at least 5 pixels, a number each tenth.
    double step = unit;
    // Grows the step tenfold until the ticks are 5 pixels apart. In millimetres at 3.78 pixels the
    // step becomes 10, with a number at every 100.
    while (step * m_zoom < 5)
        step *= 10;
    const int labelEvery = 10;
    // The tiny addition keeps the tick at the sheet's very end, which rounding could otherwise
    // lose. Positions are computed from i and not summed up, so no error builds up.
    for (int i = 0; i * step <= sheet.width() / m_zoom + 1e-9; ++i) {
        const double x = sheet.left() + i * step * m_zoom;
        const bool label = i % labelEvery == 0;
        painter.drawLine(QPointF(x, Ruler), QPointF(x, Ruler - (label ? 10 : 4)));
        if (label)
            painter.drawText(QPointF(x + 2, 9), QString::number(i * step / unit));
    }
    for (int i = 0; i * step <= sheet.height() / m_zoom + 1e-9; ++i) {
        const double y = sheet.top() + i * step * m_zoom;
        const bool label = i % labelEvery == 0;
        painter.drawLine(QPointF(Ruler, y), QPointF(Ruler - (label ? 10 : 4), y));
        if (label)
            painter.drawText(QPointF(1, y + 10), QString::number(i * step / unit));
    }
}

// Finds the item under a page point. Rectangles are widened by 1 mm to make thin items easier to
// hit; hidden items and group entries don't count.
int ReportView::itemAt(const QPointF &page) const
{
    if (!m_report)
        return -1;
    const QList<render::ReportItem> &items = m_report->items();
    // The topmost, the last drawn.
    for (int i = items.size() - 1; i >= 0; --i)
        if (items[i].visible && !items[i].group && items[i].rect.adjusted(-1, -1, 1, 1).contains(page))
            return i;
    return -1;
}

bool ReportView::event(QEvent *event)
{
    // Delete removes the selected item or guideline before the main window's Delete command sees the key.
    if (event->type() == QEvent::ShortcutOverride && (!m_keys.isEmpty() || m_guide)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    return ItemView::event(event);
}

// Decides what a drag will do and sets the selection. The tests run by precedence: live map,
// rulers, drawing mode, resize corner, guideline, item. Moves and releases then act on m_drag.
void ReportView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_report) {
        ItemView::mousePressEvent(event);
        return;
    }
    // A click outside the live map just ends it, without selecting anything.
    if (m_live) {
        deactivate();
        event->accept();
        return;
    }
    setFocus();
    const QPointF widget = event->localPos();
    const QPointF page = toPage(widget);
    m_dragFrom = page;
    // A drag is computed from the items as they were at the press and not from its own last step.
    // m_remembered stays false until the first move, so a plain click makes no undo step.
    m_dragItems = m_report->items();
    m_remembered = false;
    m_pressed = 0;
    event->accept();
    // Out of a ruler: a new guideline (the top one's vertical).
    if (m_showRuler && (widget.y() < Ruler || widget.x() < Ruler)) {
        // In the corner where the rulers meet, the top one wins.
        m_newGuide = widget.y() < Ruler ? Qt::Vertical : Qt::Horizontal;
        m_newGuideAt = *m_newGuide == Qt::Vertical ? page.x() : page.y();
        m_drag = Drag::NewGuide;
        update();
        return;
    }
    QAction *draw = m_commands.value(ids::DrawGuideline);
    if (draw && draw->isChecked()) {
        // Shift puts a horizontal one.
        const bool horizontal = event->modifiers() & Qt::ShiftModifier;
        addGuideline(horizontal ? Qt::Horizontal : Qt::Vertical, horizontal ? page.y() : page.x());
        m_drag = Drag::None;
        return;
    }
    const QList<int> chosen = selectedIndexes();
    const QList<render::ReportItem> &items = m_report->items();
    // Comes before the item test, because the corner's reach extends beyond the item and may lie
    // over another.
    if (chosen.size() == 1 && QLineF(page, items[chosen.first()].rect.bottomRight()).length() <= HandleMm) {
        m_drag = Drag::Resize;
        return;
    }
    // A guideline is chosen beside the items, which it aligns.
    const int hit = itemAt(page);
    if (hit < 0) {
        if (const auto guide = guidelineAt(widget)) {
            m_guide = guide;
            // Shift or Ctrl keeps the selected items beside the guideline, which is what align()
            // needs to bring them to that line.
            if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
                setSelectedKeys({});
            m_drag = Drag::Guide;
            updateCommands();
            update();
            return;
        }
        m_guide.reset();
    }
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        QList<int> keys = m_keys;
        if (hit >= 0) {
            // Shift or Ctrl adds or removes the whole group of the item under the mouse, so a
            // group is never half selected by a click.
            const QList<int> group = render::groupOf(items, items[hit].key);
            if (keys.contains(items[hit].key))
                for (int key : group)
                    keys.removeAll(key);
            else
                keys += group;
        }
        setSelectedKeys(keys);
        m_drag = Drag::None;
        return;
    }
    m_guide.reset();
    // An item that is already selected keeps the others selected, so that they can be dragged
    // together. A press beside the items gives -1 and clears the selection.
    if (hit < 0 || !m_keys.contains(items[hit].key))
        setSelectedItem(hit);
    // A click on a chosen item without a move chooses it alone (on release).
    m_pressed = hit >= 0 ? items[hit].key : 0;
    m_drag = m_keys.isEmpty() ? Drag::None : Drag::Move;
    update();
}

void ReportView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None || !m_report) {
        ItemView::mouseMoveEvent(event);
        return;
    }
    const QPointF page = toPage(event->localPos());
    const QPointF shift = page - m_dragFrom;
    event->accept();
    // A new guideline isn't in the report until it is dropped, so this comes before remember().
    if (m_drag == Drag::NewGuide) {
        m_newGuideAt = *m_newGuide == Qt::Vertical ? page.x() : page.y();
        update();
        return;
    }
    // Once for each drag, at its first move: the whole drag is undone in one step.
    if (!m_remembered) {
        m_report->remember();
        m_remembered = true;
    }
    if (m_drag == Drag::Guide && m_guide) {
        QList<double> lines = m_report->guidelines(m_guide->first);
        if (m_guide->second < lines.size()) {
            lines[m_guide->second] = m_guide->first == Qt::Vertical ? page.x() : page.y();
            m_report->setGuidelines(m_guide->first, lines);
        }
        return;
    }
    // Starts again from the items at the press and applies the full distance. Building on the
    // previous move would add up the snaps, and an item could not leave a line by small steps.
    QList<render::ReportItem> items = m_dragItems;
    const QList<int> chosen = selectedIndexes();
    if (m_drag == Drag::Resize && chosen.size() == 1) {
        QRectF rect = items[chosen.first()].rect;
        rect.setWidth(std::max(MinimumItemMm, rect.width() + shift.x()));
        rect.setHeight(std::max(MinimumItemMm, rect.height() + shift.y()));
        render::moveItemTo(items[chosen.first()], snapped(rect, true));
    } else if (m_drag == Drag::Move && !chosen.isEmpty()) {
        // The first item snaps; the others keep their places beside it.
        const QRectF lead = m_dragItems[chosen.first()].rect.translated(shift);
        // With the first item at 20 dragged by 11, its edge at 31 snaps to a line at 30; the
        // offset is 10, and the other selected items also move by 10.
        const QPointF offset = snapped(lead, false).topLeft() - m_dragItems[chosen.first()].rect.topLeft();
        for (int index : chosen)
            render::moveItemTo(items[index], m_dragItems[index].rect.translated(offset));
    }
    render::dropEmptyGroups(items);
    m_report->setItems(items);
}

// Ends the drag. A new guideline dropped on a ruler is thrown away.
void ReportView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag == Drag::NewGuide && m_newGuide) {
        const QPointF widget = event->localPos();
        const Qt::Orientation orientation = *m_newGuide;
        m_newGuide.reset();
        // Dropped on the page: kept.
        if (widget.x() >= Ruler && widget.y() >= Ruler)
            addGuideline(orientation, m_newGuideAt);
        update();
    }
    // remember() has run if the mouse moved, and the undo state and commands have changed.
    // Otherwise it was a click, and the pressed item's group becomes the sole selection.
    if (m_remembered)
        updateCommands();
    else if (m_drag == Drag::Move && m_pressed && m_report)
        setSelectedItem(m_report->indexOfKey(m_pressed));
    m_pressed = 0;
    m_drag = Drag::None;
    ItemView::mouseReleaseEvent(event);
}

void ReportView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Selects the item and opens its dialog. showItemDialog() wants exactly one selected item, so
    // for a member of a larger group the group is selected and no dialog appears.
    if (event->button() == Qt::LeftButton && m_report && itemAt(toPage(event->localPos())) >= 0) {
        setSelectedItem(itemAt(toPage(event->localPos())));
        showItemDialog();
        event->accept();
        return;
    }
    ItemView::mouseDoubleClickEvent(event);
}

void ReportView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_live) {
        deactivate();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && m_report) {
        // The items first: a guideline stays chosen beside them.
        if (m_keys.isEmpty() && removeSelectedGuideline()) {
            event->accept();
            return;
        }
        if (!m_keys.isEmpty()) {
            // The selection is copied and cleared first, so that updates during the removal don't
            // work with keys of items that are gone.
            const QList<int> keys = m_keys;
            m_keys.clear();
            m_report->remember();
            m_report->removeItems({}, keys);
            updateCommands();
            event->accept();
            return;
        }
    }
    ItemView::keyPressEvent(event);
}

// Edits the single selected item. The dialog works on a copy, and applyItem() puts it back on
// acceptance and checks the index again.
void ReportView::showItemDialog()
{
    const QList<int> chosen = selectedIndexes();
    if (!m_report || chosen.size() != 1)
        return;
    const int index = chosen.first();
    ReportItemDialog dialog(*m_report, index, this);
    if (execDialog(dialog) == QDialog::Accepted)
        applyItem(index, dialog.item());
}

void ReportView::showReportDialog()
{
    if (!m_report)
        return;
    ReportSetupDialog dialog(*m_report, this);
    // Setup and name are read from the dialog after acceptance and applied together.
    if (execDialog(dialog) == QDialog::Accepted)
        applySetup(dialog.setup(), dialog.name());
}

} // namespace norvia::gui
