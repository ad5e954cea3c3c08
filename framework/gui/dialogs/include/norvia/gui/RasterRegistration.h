#pragma once
// Raster registration: the window in which a raster gets its control
// points and coordinate system, and the TAB file written for an object.
//
// The window is built over parts it only refers to: the control points,
// their selection, the look of the points, the delegates of the table and
// the facade over the raster (the layer widget, which shows the image, is
// taken over). Whoever builds the window keeps the parts alive at least as
// long as the window. The window works on its own binding; the raster is
// never changed. It lives until the user closes it or forceClose() is
// called, and asks for a TAB file through createTabFile().

#include <norvia/dp/RasterDataObject.h>
#include <norvia/dp/TabFileExtension.h>

#include <QAbstractTableModel>
#include <QColor>
#include <QImage>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QWidget>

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
    // The row of the new point.
    int appendPoint(const dp::ControlPoint &point);
    // Rows outside the list are skipped.
    void removePoints(QList<int> rows);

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

class OrvexButton;

// How control points look on the image, and how large a preview of the
// image is read; the defaults are the framework's.
class RasterSettings
{
public:
    int markerSize() const { return m_markerSize; }
    void setMarkerSize(int pixels) { m_markerSize = pixels; }
    QColor markerColor() const { return m_markerColor; }
    void setMarkerColor(const QColor &color) { m_markerColor = color; }
    QColor selectedMarkerColor() const { return m_selectedColor; }
    void setSelectedMarkerColor(const QColor &color) { m_selectedColor = color; }
    // The longest side of the preview, in pixels.
    int previewSize() const { return m_previewSize; }
    void setPreviewSize(int pixels) { m_previewSize = pixels; }

private:
    int m_markerSize = 9;
    QColor m_markerColor = Qt::red;
    QColor m_selectedColor = Qt::blue;
    int m_previewSize = 1024;
};

// The selected control points: rows of the control-point model. Made over
// no model; the window sets its model.
class GCPSelectionModel : public QItemSelectionModel
{
    Q_OBJECT
public:
    using QItemSelectionModel::QItemSelectionModel;

    // Ascending.
    QList<int> selectedPointRows() const;
    void selectPoint(int row);
};

// The delegates of the control-point table: pixel columns with two
// decimals, map columns with as many as the coordinate system's unit
// needs (six for degrees, two otherwise).
class CoordinateDelegateManager : public QObject
{
    Q_OBJECT
public:
    explicit CoordinateDelegateManager(QObject *parent = nullptr);

    void setCoordSystem(const cs::CoordSystemPtr &system);
    QStyledItemDelegate *pixelDelegate() const { return m_pixel; }
    QStyledItemDelegate *mapDelegate() const { return m_map; }
    int mapDecimals() const;

private:
    QStyledItemDelegate *m_pixel;
    QStyledItemDelegate *m_map;
};

// What the window does with its raster: the preview of the image, points
// added on it, the coordinate system chosen and the binding they make.
class RasterRegistrationFacade : public QObject
{
    Q_OBJECT
public:
    // The points start as the raster's own when it has a transform.
    RasterRegistrationFacade(raster::GCPListModel *points, std::shared_ptr<dp::Raster> raster,
                             QObject *parent = nullptr);

    const std::shared_ptr<dp::Raster> &raster() const { return m_raster; }
    QString imagePath() const;
    // The pixel grid; empty when the raster is not a grid.
    QSize imageSize() const;
    // The image at most `longestSide` pixels wide and high; null when GDAL
    // cannot read it.
    QImage preview(int longestSide) const;

    cs::CoordSystemPtr coordSystem() const { return m_system; }
    void setCoordSystem(const cs::CoordSystemPtr &system);
    // A new point at the pixel; its map coordinates are where the current
    // binding puts the pixel (the raster's own at first), else the pixel's.
    int addControlPoint(const QPointF &pixel);
    // The binding of the control points and the chosen system: the affine
    // transform through the first three points.
    std::shared_ptr<dp::BindingDefinition> binding() const;

signals:
    void coordSystemChanged(const cs::CoordSystemPtr &system);

private:
    raster::GCPListModel *m_points;
    std::shared_ptr<dp::Raster> m_raster;
    cs::CoordSystemPtr m_system;
};

// The image with its control points, numbered as in the table; a click
// adds a point at the pixel under the cursor and selects it.
class RasterTransformLayerWidget : public QWidget
{
    Q_OBJECT
public:
    RasterTransformLayerWidget(RasterRegistrationFacade *facade, raster::GCPListModel *points,
                               GCPSelectionModel *selection, const RasterSettings *settings, QWidget *parent);

    RasterRegistrationFacade *facade() const { return m_facade; }
    // Between widget positions and pixels of the image (not of the preview).
    QPointF pixelAt(const QPointF &position) const;
    QPointF positionOf(const QPointF &pixel) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The image's rectangle in the widget, its aspect kept.
    QRectF imageArea() const;

    RasterRegistrationFacade *m_facade;
    raster::GCPListModel *m_points;
    GCPSelectionModel *m_selection;
    const RasterSettings *m_settings;
    QImage m_preview;
    QSize m_imageSize;
};

class RasterTransformWindow : public QWidget
{
    Q_OBJECT
public:
    // Takes over the layer widget; refers to the other parts.
    RasterTransformWindow(raster::GCPListModel *points, GCPSelectionModel *selection,
                          RasterTransformLayerWidget *layerWidget, CoordinateDelegateManager *delegates,
                          QWidget *parent);
    ~RasterTransformWindow() override;

    const std::shared_ptr<dp::Raster> &raster() const { return m_layerWidget->facade()->raster(); }
    raster::GCPListModel *points() const { return m_points; }
    GCPSelectionModel *selectionModel() const { return m_selection; }
    RasterTransformLayerWidget *layerWidget() const { return m_layerWidget; }
    CoordinateDelegateManager *delegateManager() const { return m_delegates; }
    // Whether "Apply" hands the bound raster back (retrieveRaster) instead
    // of writing a TAB file.
    void setReturnRasterBack(bool back) { m_returnBack = back; }
    bool returnRasterBack() const { return m_returnBack; }
    // The binding made of the control points and the chosen system.
    std::shared_ptr<dp::BindingDefinition> currentBinding() const { return m_layerWidget->facade()->binding(); }
    void setCoordSystem(const cs::CoordSystemPtr &system);

public slots:
    // Writes (or hands back) the raster under the current binding.
    void apply();
    void removeSelectedPoints();
    void forceClose();

signals:
    void openResultFile(const QString &path, QWidget *view);
    void createTabFile(const QString &path, std::shared_ptr<norvia::dp::BindingDefinition> binding);
    void retrieveRaster(std::shared_ptr<norvia::dp::Raster> raster);

private:
    raster::GCPListModel *m_points;
    GCPSelectionModel *m_selection;
    RasterTransformLayerWidget *m_layerWidget;
    CoordinateDelegateManager *m_delegates;
    OrvexButton *m_system;
    bool m_returnBack = false;
};

// Writes the TAB file that points at the object's data and answers its
// path: a raster's TAB of type RASTER beside its image, any other object
// through the TAB-file extensions. Throws err::ExportTabNotImplemented when
// no extension writes one for the object.
QString createTabForDataObject(const dp::DataObjectPtr &object, dp::TabFileExtensionManager *extensions,
                               QWidget *parent);

} // namespace norvia::gui
