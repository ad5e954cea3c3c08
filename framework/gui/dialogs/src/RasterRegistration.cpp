/*
 * Lets the user tie an image to map coordinates by editing control points, and hands over the
 * resulting binding. The point list model is the shared state: the image widget adds and paints
 * points, the table edits them, and both follow the model's signals. The facade joins that list
 * with the raster and the coordinate system, and computes the transform from the first three
 * points whenever a binding is asked for. The window wires these parts together and, on apply,
 * emits either a wrapped raster or the data for a TAB file. A separate function at the end writes
 * a TAB file for a data object without a window.
 */
#include <norvia/gui/RasterRegistration.h>

#include <norvia/gui/OrvexButton.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/raster/GdalRaster.h>
#include <norvia/raster/RasterTabFile.h>
#include <norvia/utils/Exceptions.h>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace norvia::raster {

void GCPListModel::setPoints(const QVector<dp::ControlPoint> &points)
{
    beginResetModel();
    m_points = points;
    endResetModel();
}

int GCPListModel::appendPoint(const dp::ControlPoint &point)
{
    const int row = m_points.size();
    // Views and the selection learn of new rows only through this begin/end pair, so the vector
    // has to change between the two calls. The old size is also the index of the new point, which
    // the caller uses to select it.
    beginInsertRows({}, row, row);
    m_points.append(point);
    endInsertRows();
    return row;
}

void GCPListModel::removePoints(QList<int> rows)
{
    // From the last, so that the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // Duplicates must go first: with {2, 2} the second removal would take the point that has just
    // moved up into row 2.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        // Rows outside the list are skipped, since beginRemoveRows must describe rows that exist.
        if (row < 0 || row >= m_points.size())
            continue;
        beginRemoveRows({}, row, row);
        m_points.removeAt(row);
        endRemoveRows();
    }
}

int GCPListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_points.size(); }

int GCPListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

QVariant GCPListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_points.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // Columns 0 to 3 are pixel x, pixel y, map x and map y. setData, headerData and the delegates
    // set by the window depend on the same order. The value is returned unrounded for both roles;
    // rounding for display is left to the delegate.
    const dp::ControlPoint &p = m_points[index.row()];
    switch (index.column()) {
    case 0: return p.pixel.x();
    case 1: return p.pixel.y();
    case 2: return p.map.x();
    default: return p.map.y();
    }
}

bool GCPListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A value that does not convert to a number is refused before the point is touched.
    if (!index.isValid() || role != Qt::EditRole || !ok || index.row() >= m_points.size())
        return false;
    dp::ControlPoint &p = m_points[index.row()];
    switch (index.column()) {
    case 0: p.pixel.setX(number); break;
    case 1: p.pixel.setY(number); break;
    case 2: p.map.setX(number); break;
    default: p.map.setY(number); break;
    }
    // The image widget repaints on this signal, so an edited pixel cell moves its marker at once.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags GCPListModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant GCPListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles are only marked for translation here; tr() looks them up on each call.
    static const char *const titles[] = {QT_TR_NOOP("Пиксел X"), QT_TR_NOOP("Пиксел Y"), QT_TR_NOOP("Карта X"),
                                         QT_TR_NOOP("Карта Y")};
    return section >= 0 && section < 4 ? tr(titles[section]) : QVariant();
}

} // namespace norvia::raster

namespace norvia::gui {

namespace {

// Numbers shown and edited with a fixed count of decimals.
class DecimalDelegate : public QStyledItemDelegate
{
public:
    DecimalDelegate(int decimals, QObject *parent) : QStyledItemDelegate(parent), m_decimals(decimals) {}

    void setDecimals(int decimals) { m_decimals = decimals; }
    int decimals() const { return m_decimals; }

    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // With 2 decimals 12.3456 is shown as 12.35, with the separators of the view's locale.
        // Values that are not numbers keep the default text.
        return ok ? locale.toString(number, 'f', m_decimals) : QStyledItemDelegate::displayText(value, locale);
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QDoubleSpinBox(parent);
        // The spin box rounds to this precision, so it also limits what an edit stores: with 2
        // decimals, 10.126 is committed as 10.13.
        editor->setDecimals(m_decimals);
        // The default range ends at 99.99 and would clamp ordinary coordinates.
        editor->setRange(-1e12, 1e12);
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QDoubleSpinBox *>(editor)->setValue(index.data(Qt::EditRole).toDouble());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = static_cast<QDoubleSpinBox *>(editor);
        // Text still being typed may not have become the box's value yet, so it is parsed before
        // value() is read.
        box->interpretText();
        model->setData(index, box->value(), Qt::EditRole);
    }

private:
    int m_decimals;
};

// Six decimals of a degree are about 0.1 m on the ground, while linear units manage with two. A
// null system also gets 2.
int decimalsFor(const cs::CoordSystemPtr &system) { return system && system->isLatLong() ? 6 : 2; }

} // namespace

// selectedIndexes() lists cells, so a fully selected row turns up once for each of its columns.
// The result names each row once, in ascending order.
QList<int> GCPSelectionModel::selectedPointRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectedIndexes())
        if (!rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The index names only column 0; the Rows flag widens it to the whole row, and ClearAndSelect
// drops the earlier selection. The point must already be in the model.
void GCPSelectionModel::selectPoint(int row)
{
    if (model())
        select(model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Both delegates are created here as DecimalDelegate objects, which the static_casts in the
// methods below rely on. The map delegate starts with the precision of a null system.
CoordinateDelegateManager::CoordinateDelegateManager(QObject *parent)
    : QObject(parent), m_pixel(new DecimalDelegate(2, this)), m_map(new DecimalDelegate(decimalsFor(nullptr), this))
{
}

// Changes the delegate in place. A view that uses it gets no signal, so the window repaints the
// table itself after this call.
void CoordinateDelegateManager::setCoordSystem(const cs::CoordSystemPtr &system)
{
    static_cast<DecimalDelegate *>(m_map)->setDecimals(decimalsFor(system));
}

int CoordinateDelegateManager::mapDecimals() const { return static_cast<const DecimalDelegate *>(m_map)->decimals(); }

RasterRegistrationFacade::RasterRegistrationFacade(raster::GCPListModel *points, std::shared_ptr<dp::Raster> raster,
                                                   QObject *parent)
    : QObject(parent), m_points(points), m_raster(std::move(raster))
{
    m_system = m_raster ? m_raster->coordSystem() : nullptr;
    if (m_raster && m_points) {
        // A raster that already has a transform seeds the list with matching points, so editing
        // goes on from the present registration. Otherwise the model keeps what it held.
        if (const auto *grid = dynamic_cast<const dp::RasterDataObject *>(m_raster.get()); grid && grid->hasTransform())
            m_points->setPoints(raster::tabControlPoints(*grid));
    }
}

QString RasterRegistrationFacade::imagePath() const { return m_raster ? raster::gdalImagePath(*m_raster) : QString(); }

QSize RasterRegistrationFacade::imageSize() const
{
    // A raster of another class gives an invalid size, for which the image widget computes an
    // empty area and accepts no clicks.
    const auto *grid = dynamic_cast<const dp::RasterDataObject *>(m_raster.get());
    return grid ? grid->size() : QSize();
}

QImage RasterRegistrationFacade::preview(int longestSide) const
{
    const auto *grid = dynamic_cast<const dp::RasterDataObject *>(m_raster.get());
    return grid ? raster::gdalPreview(*grid, longestSide) : QImage();
}

void RasterRegistrationFacade::setCoordSystem(const cs::CoordSystemPtr &system)
{
    m_system = system;
    emit coordSystemChanged(system);
}

// Returns the new row, or -1 without a model. The map position is a first value for the user to
// correct: where the current transform puts the pixel, or the pixel itself when there is none.
// With (0,0) at (100,200), (10,0) at (120,200) and (0,10) at (100,180), a click on (5,5) starts at
// (110,190).
int RasterRegistrationFacade::addControlPoint(const QPointF &pixel)
{
    if (!m_points)
        return -1;
    const auto current = binding();
    const QPointF map = current->hasTransform() ? current->transform().map(pixel) : pixel;
    return m_points->appendPoint({pixel, map});
}

std::shared_ptr<dp::BindingDefinition> RasterRegistrationFacade::binding() const
{
    // A new object is built on each call from the raster's definition, then given the current
    // system and points, so a binding already handed out does not change with later edits.
    auto made = std::make_shared<dp::BindingDefinition>(m_raster ? m_raster->definition() : nullptr);
    made->setCoordSystem(m_system);
    const QVector<dp::ControlPoint> points = m_points ? m_points->points() : QVector<dp::ControlPoint>();
    made->setControlPoints(points);
    // Three pairs of points fix an affine transform. Later points are stored in the binding but do
    // not affect it, so the order of the list matters.
    if (points.size() >= 3) {
        const QPointF &p0 = points[0].pixel, &p1 = points[1].pixel, &p2 = points[2].pixel;
        // This matrix sends (0,0), (1,0) and (0,1) to the three pixels: for (10,10), (30,10) and
        // (10,50) it sends (1,0) to (30,10). The matrix for the map points is built the same way.
        const QTransform pixels(p1.x() - p0.x(), p1.y() - p0.y(), p2.x() - p0.x(), p2.y() - p0.y(), p0.x(), p0.y());
        const QPointF &m0 = points[0].map, &m1 = points[1].map, &m2 = points[2].map;
        const QTransform map(m1.x() - m0.x(), m1.y() - m0.y(), m2.x() - m0.x(), m2.y() - m0.y(), m0.x(), m0.y());
        bool invertible = false;
        const QTransform unit = pixels.inverted(&invertible);
        // Pixels on one line, or two equal ones, have no inverse, and no transform is set from
        // them. QTransform products apply from left to right: from pixel to the unit triangle,
        // then to the map.
        if (invertible)
            made->setTransform(unit * map);
    }
    made->setSourceFileOfBindPoints(imagePath());
    return made;
}

RasterTransformLayerWidget::RasterTransformLayerWidget(RasterRegistrationFacade *facade, raster::GCPListModel *points,
                                                       GCPSelectionModel *selection, const RasterSettings *settings,
                                                       QWidget *parent)
    : QWidget(parent), m_facade(facade), m_points(points), m_selection(selection), m_settings(settings)
{
    setObjectName(QStringLiteral("rasterImage"));
    setMinimumSize(200, 200);
    // The size and the preview are read once here; later painting and hit testing use these
    // copies.
    m_imageSize = m_facade ? m_facade->imageSize() : QSize();
    if (m_facade && m_settings)
        m_preview = m_facade->preview(m_settings->previewSize());
    const auto repaint = [this] { update(); };
    if (m_points) {
        connect(m_points, &QAbstractItemModel::modelReset, this, repaint);
        connect(m_points, &QAbstractItemModel::rowsInserted, this, repaint);
        connect(m_points, &QAbstractItemModel::rowsRemoved, this, repaint);
        connect(m_points, &QAbstractItemModel::dataChanged, this, repaint);
    }
    if (m_selection)
        connect(m_selection, &QItemSelectionModel::selectionChanged, this, repaint);
}

QSize RasterTransformLayerWidget::sizeHint() const { return QSize(480, 480); }

// The largest rectangle with the image's proportions, centred in the widget. A 400x200 image in a
// 480x480 widget gets 480x240, starting at (0,120).
QRectF RasterTransformLayerWidget::imageArea() const
{
    if (m_imageSize.isEmpty())
        return {};
    const QSizeF fitted = QSizeF(m_imageSize).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

// The inverse of positionOf. With a 400x200 image in a 480x480 widget, position (240,240) gives
// pixel (200,100). The empty test avoids a division by zero.
QPointF RasterTransformLayerWidget::pixelAt(const QPointF &position) const
{
    const QRectF area = imageArea();
    if (area.isEmpty())
        return {};
    return QPointF((position.x() - area.left()) * m_imageSize.width() / area.width(),
                   (position.y() - area.top()) * m_imageSize.height() / area.height());
}

QPointF RasterTransformLayerWidget::positionOf(const QPointF &pixel) const
{
    const QRectF area = imageArea();
    if (area.isEmpty())
        return {};
    return QPointF(area.left() + pixel.x() * area.width() / m_imageSize.width(),
                   area.top() + pixel.y() * area.height() / m_imageSize.height());
}

void RasterTransformLayerWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = imageArea();
    // The image goes first so that the markers lie on top. It is stretched to the area whatever
    // its resolution, while markers are placed by the full image size, so the preview size does
    // not shift them.
    if (!m_preview.isNull())
        painter.drawImage(area, m_preview);
    if (!m_points || !m_settings)
        return;
    const QList<int> selected = m_selection ? m_selection->selectedPointRows() : QList<int>();
    const double half = m_settings->markerSize() / 2.0;
    const QVector<dp::ControlPoint> &points = m_points->points();
    for (int row = 0; row < points.size(); ++row) {
        const QPointF at = positionOf(points[row].pixel);
        painter.setPen(QPen(selected.contains(row) ? m_settings->selectedMarkerColor() : m_settings->markerColor(), 2));
        painter.drawLine(at - QPointF(half, 0), at + QPointF(half, 0));
        painter.drawLine(at - QPointF(0, half), at + QPointF(0, half));
        // Numbered from 1, like the row headers that the table takes from the base model.
        painter.drawText(at + QPointF(half + 2, -half - 2), QString::number(row + 1));
    }
}

void RasterTransformLayerWidget::mousePressEvent(QMouseEvent *event)
{
    // Clicks in the margins around the fitted image go to the base class and add no point.
    if (event->button() != Qt::LeftButton || !m_facade || !imageArea().contains(event->localPos())) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int row = m_facade->addControlPoint(pixelAt(event->localPos()));
    if (m_selection && row >= 0)
        m_selection->selectPoint(row);
    event->accept();
}

RasterTransformWindow::RasterTransformWindow(raster::GCPListModel *points, GCPSelectionModel *selection,
                                             RasterTransformLayerWidget *layerWidget,
                                             CoordinateDelegateManager *delegates, QWidget *parent)
    : QWidget(parent, Qt::Window), m_points(points), m_selection(selection), m_layerWidget(layerWidget),
      m_delegates(delegates)
{
    // The facade is used below and in apply() without further null checks, so a window without one
    // is refused here.
    if (!m_layerWidget || !m_layerWidget->facade())
        throw err::NullArgument("layerWidget");
    // The window deletes itself on closing, so it must be created with new, and nobody may use a
    // plain pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    RasterRegistrationFacade *facade = m_layerWidget->facade();
    setWindowTitle(tr("Регистрация растра %1").arg(facade->raster() ? facade->raster()->name() : QString()));
    // A view accepts a selection model only if both work on the same model, so this comes before
    // the table takes it.
    if (m_selection)
        m_selection->setModel(m_points);

    auto *table = new QTableView(this);
    table->setObjectName(QStringLiteral("controlPoints"));
    // Must precede setSelectionModel: setModel gives the view a fresh selection model and would
    // replace the shared one.
    table->setModel(m_points);
    if (m_selection)
        table->setSelectionModel(m_selection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    if (m_delegates) {
        // The facade took its system before this window connected to it, so the first precision is
        // set directly.
        m_delegates->setCoordSystem(facade->coordSystem());
        for (int column : {0, 1})
            table->setItemDelegateForColumn(column, m_delegates->pixelDelegate());
        for (int column : {2, 3})
            table->setItemDelegateForColumn(column, m_delegates->mapDelegate());
    }

    m_system = new OrvexButton(this);
    m_system->setObjectName(QStringLiteral("coordSystem"));
    m_system->setCoordSystem(facade->coordSystem());
    // A change of system goes from the button to the facade, and comes back through
    // coordSystemChanged to the handler below, which updates the precision and redraws the
    // numbers.
    connect(m_system, &OrvexButton::coordSystemUpdated, facade, &RasterRegistrationFacade::setCoordSystem);
    connect(facade, &RasterRegistrationFacade::coordSystemChanged, this, [this, table](const cs::CoordSystemPtr &system) {
        if (m_delegates)
            m_delegates->setCoordSystem(system);
        table->viewport()->update();
    });
    auto *remove = new QPushButton(tr("Удалить точки"), this);
    remove->setObjectName(QStringLiteral("removePoints"));
    connect(remove, &QPushButton::clicked, this, &RasterTransformWindow::removeSelectedPoints);

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_system);
    sideLayout->addWidget(table);
    sideLayout->addWidget(remove);
    auto *splitter = new QSplitter(this);
    // The splitter becomes the parent of the layer widget, which is therefore deleted with the
    // window.
    splitter->addWidget(m_layerWidget);
    splitter->addWidget(side);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &RasterTransformWindow::apply);
    connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(buttons);
}

RasterTransformWindow::~RasterTransformWindow() = default;

void RasterTransformWindow::setCoordSystem(const cs::CoordSystemPtr &system) { m_system->setCoordSystem(system); }

// Writes nothing itself. Depending on m_returnBack, receivers get the raster wrapped with the new
// binding, or the image path and the binding. Without a raster nothing is emitted.
void RasterTransformWindow::apply()
{
    RasterRegistrationFacade *facade = m_layerWidget->facade();
    if (!facade->raster())
        return;
    const auto binding = facade->binding();
    if (m_returnBack)
        emit retrieveRaster(std::make_shared<dp::RasterWrapper>(facade->raster(), binding));
    else
        emit createTabFile(facade->imagePath(), binding);
}

void RasterTransformWindow::removeSelectedPoints()
{
    // The rows are passed as a list of their own, so the selection changing during removal does
    // not disturb it.
    if (m_points && m_selection)
        m_points->removePoints(m_selection->selectedPointRows());
}

void RasterTransformWindow::forceClose() { close(); }

// Tries two routes and returns the path from the first that works: a raster with an image path
// gets its TAB written directly, anything else goes through the extension manager. Throws if
// neither applies.
QString createTabForDataObject(const dp::DataObjectPtr &object, dp::TabFileExtensionManager *extensions, QWidget *)
{
    if (!object)
        throw err::NullArgument("object");
    if (const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(object)) {
        const QString image = raster::gdalImagePath(*raster);
        if (!image.isEmpty())
            return raster::writeRasterTabFile(*raster, image);
    }
    const auto source = object->originalSource();
    // The TAB path is derived from the source file, so an object whose source is missing or not a
    // file cannot take this route.
    const auto file = source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
    if (extensions && file) {
        const QFileInfo tab = file->buddyWithSuffix(QStringLiteral("tab"));
        // Only a result of 1 counts as written; any other falls through to the exception.
        if (extensions->exportToTabFile(object.get(), tab, object->originalProvider()) == 1)
            return tab.absoluteFilePath();
    }
    throw err::ExportTabNotImplemented(
        QObject::tr("Создание TAB файла для объекта %1 не поддерживается").arg(object->name()));
}

} // namespace norvia::gui
