/*
 * Lets the user edit control points that tie raster pixels to map coordinates, and turns them into
 * a binding. The window fills the model from a raster that already has a transform and shows it in
 * a table. Apply builds the binding from the model's current points and emits it, either wrapped
 * around the raster or with the image path for a TAB file. A separate function writes the TAB file
 * of a data object.
 */
#include <norvia/gui/RasterRegistration.h>

#include <norvia/raster/GdalRaster.h>
#include <norvia/raster/RasterTabFile.h>
#include <norvia/utils/Exceptions.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace norvia::raster {

// The reset makes attached views drop their indexes and read the whole list again.
void GCPListModel::setPoints(const QVector<dp::ControlPoint> &points)
{
    beginResetModel();
    m_points = points;
    endResetModel();
}

// A table has no child rows, so a valid parent gives 0 here and in columnCount().
int GCPListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_points.size(); }

int GCPListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

// Columns 0 and 1 are the pixel position, 2 and 3 the map position. setData() and headerData()
// rely on the same order.
QVariant GCPListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_points.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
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
    // Text that is not a number is refused and the point keeps its former value.
    if (!index.isValid() || role != Qt::EditRole || !ok || index.row() >= m_points.size())
        return false;
    dp::ControlPoint &p = m_points[index.row()];
    switch (index.column()) {
    case 0: p.pixel.setX(number); break;
    case 1: p.pixel.setY(number); break;
    case 2: p.map.setX(number); break;
    default: p.map.setY(number); break;
    }
    emit dataChanged(index, index);
    return true;
}

// Without the editable flag the table would open no editor, and setData() would not be reached
// from it.
Qt::ItemFlags GCPListModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant GCPListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The macro only marks the texts for translation; tr() below looks them up at each call, so
    // the language in use at that moment applies.
    static const char *const titles[] = {QT_TR_NOOP("Пиксел X"), QT_TR_NOOP("Пиксел Y"), QT_TR_NOOP("Карта X"),
                                         QT_TR_NOOP("Карта Y")};
    return section >= 0 && section < 4 ? tr(titles[section]) : QVariant();
}

} // namespace norvia::raster

namespace norvia::gui {

RasterTransformWindow::RasterTransformWindow(std::shared_ptr<dp::Raster> raster, raster::GCPListModel *points,
                                             QWidget *parent)
    : QWidget(parent, Qt::Window), m_raster(std::move(raster)), m_points(points)
{
    // The window deletes itself when closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Регистрация растра %1").arg(m_raster ? m_raster->name() : QString()));
    m_system = m_raster ? m_raster->coordSystem() : nullptr;
    if (m_raster && m_points) {
        // Only a raster with a transform fills the model; otherwise the points already in it stay.
        if (const auto *grid = dynamic_cast<const dp::RasterDataObject *>(m_raster.get()); grid && grid->hasTransform())
            m_points->setPoints(raster::tabControlPoints(*grid));
    }
    auto *layout = new QVBoxLayout(this);
    auto *table = new QTableView(this);
    table->setObjectName(QStringLiteral("controlPoints"));
    // setModel() does not take ownership of the model.
    table->setModel(m_points);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &RasterTransformWindow::apply);
    connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(buttons);
}

RasterTransformWindow::~RasterTransformWindow() = default;

// With fewer than three points the binding carries the points but gets no transform here. Points
// after the third are stored but do not affect the transform.
std::shared_ptr<dp::BindingDefinition> RasterTransformWindow::currentBinding() const
{
    auto binding = std::make_shared<dp::BindingDefinition>(m_raster ? m_raster->definition() : nullptr);
    binding->setCoordSystem(m_system);
    const QVector<dp::ControlPoint> points = m_points ? m_points->points() : QVector<dp::ControlPoint>();
    binding->setControlPoints(points);
    if (points.size() >= 3) {
        // The affine transform through the first three points.
        const QPointF &p0 = points[0].pixel, &p1 = points[1].pixel, &p2 = points[2].pixel;
        // Maps the unit corners (0, 0), (1, 0) and (0, 1) to the three pixel points; the second
        // matrix does the same for the map points.
        const QTransform pixels(p1.x() - p0.x(), p1.y() - p0.y(), p2.x() - p0.x(), p2.y() - p0.y(), p0.x(), p0.y());
        const QPointF &m0 = points[0].map, &m1 = points[1].map, &m2 = points[2].map;
        const QTransform map(m1.x() - m0.x(), m1.y() - m0.y(), m2.x() - m0.x(), m2.y() - m0.y(), m0.x(), m0.y());
        bool invertible = false;
        const QTransform unit = pixels.inverted(&invertible);
        // Qt applies the left factor first: pixel to unit, then unit to map. Pixels (0, 0), (100,
        // 0), (0, 100) on map points (500, 900), (700, 900), (500, 700) take pixel (50, 50) to
        // (0.5, 0.5) and on to (600, 800). Points on one line have no inverse, so no transform is
        // set.
        if (invertible)
            binding->setTransform(unit * map);
    }
    binding->setSourceFileOfBindPoints(m_raster ? raster::gdalImagePath(*m_raster) : QString());
    return binding;
}

// m_returnBack decides who uses the result: the raster wrapped with its binding goes back to the
// caller, or the image path and binding go out for a TAB file.
void RasterTransformWindow::apply()
{
    if (!m_raster)
        return;
    const auto binding = currentBinding();
    if (m_returnBack)
        emit retrieveRaster(std::make_shared<dp::RasterWrapper>(m_raster, binding));
    else
        emit createTabFile(raster::gdalImagePath(*m_raster), binding);
}

void RasterTransformWindow::forceClose() { close(); }

// Tries the raster's own image first, then an export beside the source file. Returns the path of
// the TAB file or throws; a null object throws too.
QString createTabForDataObject(const dp::DataObjectPtr &object, dp::TabFileExtensionManager *extensions, QWidget *)
{
    if (!object)
        throw err::NullArgument("object");
    if (const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(object)) {
        const QString image = raster::gdalImagePath(*raster);
        // A raster without an image path falls through to the general export below.
        if (!image.isEmpty())
            return raster::writeRasterTabFile(*raster, image);
    }
    const auto source = object->originalSource();
    const auto file = source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
    if (extensions && file) {
        const QFileInfo tab = file->buddyWithSuffix(QStringLiteral("tab"));
        // Only a result of 1 counts as success; anything else leads to the exception below.
        if (extensions->exportToTabFile(object.get(), tab, object->originalProvider()) == 1)
            return tab.absoluteFilePath();
    }
    throw err::ExportTabNotImplemented(
        QObject::tr("Создание TAB файла для объекта %1 не поддерживается").arg(object->name()));
}

} // namespace norvia::gui
