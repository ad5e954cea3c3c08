#pragma once
// Raster registration: the window in which a raster gets its control
// points and coordinate system, and the TAB file written for an object.
//
// The window works on a copy of the raster's binding; the raster itself is
// never changed. It lives until the user closes it or forceClose() is
// called, and asks for a TAB file through createTabFile().

#include <norvia/dp/RasterDataObject.h>
#include <norvia/dp/TabFileExtension.h>

#include <QAbstractTableModel>
#include <QWidget>

class QLabel;
class QTableView;

namespace norvia::raster {

// The control points of one registration, editable in a table: pixel x, y,
// then map x, y.
class GCPListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const QVector<dp::ControlPoint> &points() const { return m_points; }
    void setPoints(const QVector<dp::ControlPoint> &points);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<dp::ControlPoint> m_points;
};

} // namespace norvia::raster

namespace norvia::gui {

class RasterTransformWindow : public QWidget
{
    Q_OBJECT
public:
    RasterTransformWindow(std::shared_ptr<dp::Raster> raster, raster::GCPListModel *points, QWidget *parent);
    ~RasterTransformWindow() override;

    const std::shared_ptr<dp::Raster> &raster() const { return m_raster; }
    // Whether "Apply" hands the bound raster back (retrieveRaster) instead
    // of writing a TAB file.
    void setReturnRasterBack(bool back) { m_returnBack = back; }
    bool returnRasterBack() const { return m_returnBack; }
    // The binding made of the control points and the chosen system.
    std::shared_ptr<dp::BindingDefinition> currentBinding() const;
    void setCoordSystem(const cs::CoordSystemPtr &system) { m_system = system; }

public slots:
    // Writes (or hands back) the raster under the current binding.
    void apply();
    void forceClose();

signals:
    void openResultFile(const QString &path, QWidget *view);
    void createTabFile(const QString &path, std::shared_ptr<norvia::dp::BindingDefinition> binding);
    void retrieveRaster(std::shared_ptr<norvia::dp::Raster> raster);

private:
    std::shared_ptr<dp::Raster> m_raster;
    raster::GCPListModel *m_points;
    cs::CoordSystemPtr m_system;
    bool m_returnBack = false;
};

// Writes the TAB file that points at the object's data and answers its
// path: a raster's TAB of type RASTER beside its image, any other object
// through the TAB-file extensions. Throws err::ExportTabNotImplemented when
// no extension writes one for the object.
QString createTabForDataObject(const dp::DataObjectPtr &object, dp::TabFileExtensionManager *extensions,
                               QWidget *parent);

} // namespace norvia::gui
