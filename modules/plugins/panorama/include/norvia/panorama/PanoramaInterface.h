#pragma once
// One kit map opened in process: opening and closing, extents, the render
// coordinate system, view settings, layers and sheets, heights, the
// selection of objects and its overlay. Every kit
// call of the provider goes through it.

#include <norvia/panorama/PanoramaChangeHistory.h>

#include <norvia/render/RasterSelection.h>
#include <norvia/render/RedrawReason.h>

#include <kitlite/mapapi.h>

#include <QBitArray>
#include <QColor>
#include <QDataStream>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QTextCodec;

namespace norvia::render {
class MapViewport;
}

namespace norvia {

namespace cs {
class CoordSystem;
}
namespace geometry {
class Geometry;
}
namespace dp {
struct TabRasterLayerProperties;
}

enum PanoramaViewType : int { PanoramaNormalView = 1, PanoramaSchematicView = 2, PanoramaPrinterView = 6 };

struct PanoramaSheetInfo
{
    qint32 number = 0; // 1-based
    QString nomenclature;
    QString name;
    bool visible = false;
};

struct PanoramaClassifierObject
{
    QString name;
    qint32 excode = 0;
    QBitArray locals{6}; // bit k: defined for localization k
};

struct PanoramaLayerMetadataParam
{
    QString name;
    qint32 index = 0;
    QList<PanoramaClassifierObject> objects;
};

// A painted part of the map: the picture, its own rectangle in pixels and
// the map rectangle it covers (in the viewport's units); all null when
// nothing was painted.
struct PanoramaImageParams
{
    QImage image;
    QRectF secondRect;
    QRectF firstRect;
};

// One object of a kit map as the kit gives it. Points are x the easting
// (or longitude), y the northing (or latitude), in plane metres or degrees.
struct PanoramaObjectParameter
{
    qint32 key = 0;
    qint32 sheet = 0;
    qint32 layerNum = 0;
    qint32 excode = 0;
    QString rscKey; // the classifier's key of the kind
    qint32 local = 0; // 0 line, 1 area, 2 point, 3 text, 4 vector, 5 mixed
    QString name;     // the classifier's
    QString text;
    QColor color; // the classifier's base colour; invalid when none
    QList<QPair<QString, QVariant>> semantics; // "DATA" for an unnamed one
    QVector<QPolygonF> parts; // the object, then its subjects
    // Of an area of several parts: whether it is several polygons, and per
    // part -1 for an outer contour or the index of the outer part it is a hole of.
    bool multiPolygon = false;
    QVector<qint32> subjectFlags;
};
using PanoramaObjectParameterList = QList<PanoramaObjectParameter>;

QDataStream &operator<<(QDataStream &stream, const PanoramaLayerMetadataParam &layer);
QDataStream &operator>>(QDataStream &stream, PanoramaLayerMetadataParam &layer);
// Also under the short name "PanoramaLayerMetadataParam", with the stream operators.
void registerPanoramaMetaTypes();

// The classifier an exchange file names, resolved against its folder; empty when it names none.
QString rscNameFromSxf(const QString &sxfName);

class PanoramaInterface : public QObject
{
    Q_OBJECT
public:
    explicit PanoramaInterface(QObject *parent = nullptr);
    // Does not close the map.
    ~PanoramaInterface() override;

    void setLanguage(const QString &language);
    // An SXF or TXF file goes through the import dialog first; false when it is cancelled.
    bool openMapFile(const QString &name);
    void closeMap();
    // "sit" for an exchange file of a site, else "map".
    static QString extensionByFileName(const QString &sxfName);
    // The kit's result (1: imported), its progress reported to `window`.
    static int importFromSxf(const QString &sxfName, const QString &mapName, const QString &rscName,
                             unsigned long long window);
    bool isOpened() const { return m_mapHandle != 0; }
    HMAP mapHandle() const { return m_mapHandle; }
    QFileInfo getOpenedFileInfo() const { return m_openedFileInfo; }
    QFileInfo getPanoramaOpenedFileInfo() const { return m_panoramaOpenedFileInfo; }
    // The display settings of the TAB file the map was opened through, when it had any.
    std::shared_ptr<const dp::TabRasterLayerProperties> tabRasterProperties() const { return m_tabRaster; }
    QString name() const;
    bool canVectorEdit() const;
    bool hasZCoordinate();
    double height(const QPointF &point, bool &ok);
    PanoramaChangeHistory &history() { return *m_history; }

    QRectF boundingRect() const;
    QRectF boundingRectGeo() const;
    QRectF boundingPictureRect() const;

    // The part of the map the viewport shows, painted by the kit at `scale`.
    PanoramaImageParams image(const render::MapViewport &viewport, double scale) const;

    std::shared_ptr<cs::CoordSystem> renderCoordSystem() const { return m_renderCoordSystem; }
    bool setRenderCoordSystem(const std::shared_ptr<cs::CoordSystem> &cs);
    bool canSetRenderCoordSystem(const std::shared_ptr<cs::CoordSystem> &cs);
    void clearRenderCoordSystem();
    // Throws std::logic_error when the kit gives no clause for the map.
    std::shared_ptr<cs::CoordSystem> coordSystemFromMap();

    PanoramaViewType getViewType();
    void setViewType(PanoramaViewType type);
    bool getNodeView();
    void setNodeView(bool show);
    QColor getBackColor() const;
    void setBackColor(const QColor &color);
    void setLabelsVisible(bool show);

    QList<QVariant> listLayers();
    QString getLayerName(long layer);
    QSet<int> getVisibleLayersFromMap();
    bool isLayerVisible(long layer);
    void setLayerVisible(long layer, bool show);
    void showAllLayers(bool show);
    QList<PanoramaSheetInfo> getSheetsInfo();
    void setSheetVisible(long sheet, bool show);
    void showAllSheets(bool show);

    // Selection: the kit keeps the selected objects in a select context of
    // the map. Polygons are in the render system's units (the map's without
    // one); geo: longitudes and latitudes. The count afterwards, -1 when
    // cycling wrapped round, 0 after an error.
    int selectionInObject(const QVector<QPointF> &points, render::RasterSelectionMode mode, bool geo);
    // The objects inside the polygon; the selection stays as it is.
    PanoramaObjectParameterList selectionForInfo(const QVector<QPointF> &points, bool geo);
    int selectObjectByKey(long key, bool add);
    int selectionCount() const;
    bool hasSelectionInLayer(long layer);
    void clearSelection();
    void enableSelectLayer(long layer, bool enable);
    void saveCurrentSelection();
    void restorePreviousSelection();
    // In degrees for a latitude/longitude system, else in plane metres.
    PanoramaObjectParameterList getSelectedGeometries(const std::shared_ptr<cs::CoordSystem> &cs) const;

    // The object's measures from the kit, in the file's plane metres (x the
    // easting) and square metres; zero when the key names no object. The
    // length of an area is its perimeter; labels and templates have none,
    // and only areas have an area.
    QRectF objectBoundingRect(long key) const;
    QPointF objectCenter(long key) const;
    double objectLength(long key) const;
    double objectArea(long key) const;
    // The bottom and top show scale denominators (0 for no bound).
    QPair<int, int> objectVisibilityRange(long key) const;
    // The frame and its centre in degrees (x the longitude); zero when the
    // map has no geodetic system or the key names no object.
    QRectF objectBoundingRectDegree(long key) const;
    QPointF objectCenterDegree(long key) const;
    // The classifier sign of the object's kind in a square of `size` pixels,
    // the map's background transparent; null for no such object or sign.
    QPixmap getObjectIcon(long key, int size) const;

    // The objects of kit layer `layerNum` in seek order; in degrees for a
    // latitude/longitude system, else in plane metres. Empty for no such layer.
    PanoramaObjectParameterList getObjectsFromLayerRequest(int layerNum, const std::shared_ptr<cs::CoordSystem> &cs);

    // Editing a vector map; every change is in the file at once and logged
    // in the history. Each geometry, in the map's system (in the units of
    // the geometries' own system, the first one's for all), becomes
    // an object of kit layer `layerNum` under classifier kind `codeRsc` (0:
    // none), the holes of areas as its subjects; null and unsupported
    // geometries are skipped (and logged). `semantics[i]` (names and values)
    // go with geometry i; empty names and null values are left out. True when one went in.
    bool insertGeometries(const QList<std::shared_ptr<geometry::Geometry>> &geometries, int layerNum, int codeRsc,
                          const QList<QList<QPair<QString, QVariant>>> &semantics = {});
    // True when one of the selected objects was deleted.
    bool deleteSelection();
    // Takes the newest change back; false without one or when an object of
    // it could not be restored (the change stays to be tried again).
    bool rollBack(quint64 index = 0);
    int currentChangeIndex() const { return m_history->currentIndex(); }
    // The change last taken back, done again; false when there is none or
    // it failed. A new change forgets what was taken back.
    bool rollForward();
    bool canRollForward() const { return !m_undone.isEmpty(); }

    // Every kit call of one map runs under it: a drawing and a polygon
    // selection for their whole run (re-entrant, as they call public
    // operations). A pthread mutex, which thread checkers see.
    mutable std::recursive_mutex kitMutex;

signals:
    void needRedrawLayer(norvia::render::RedrawReason reason);

private:
    // A context that copies the kit's view filter; deleted when it goes.
    class ViewFilter;
    void deleteSelectContexts();
    QString decode(const char *text) const;
    double unitFactor() const;
    // The records of a context in seek order.
    PanoramaObjectParameterList readContext(HSELECT context, bool geo) const;
    PanoramaObjectParameter readObject(HOBJ handle, bool geo) const;
    // A search area of the scaled polygon; 0 when none can be made.
    HOBJ searchArea(const QVector<QPointF> &points, bool geo) const;
    void clearContext(HSELECT context) const;
    void addToContext(HSELECT context, long key) const;
    // Deletes (or undeletes) the objects of those keys, deleted ones found too; the keys done.
    QList<int> applyByKey(const QList<int> &keys, bool undelete);
    // New objects of the records, in degrees (geo) or in units of c metres; their keys.
    QList<int> insertRecords(const PanoramaObjectParameterList &records, int layer, int code, bool geo, double c);
    // Draws the selection over a painted image whose picture origin is `origin`.
    void drawSelection(QImage &image, const QPoint &origin) const;

    HMAP m_mapHandle = 0;
    HSELECT m_selection = 0;
    HSELECT m_savedSelection = 0;
    HSELECT m_selectableLayers = 0;
    QFileInfo m_openedFileInfo;
    QFileInfo m_panoramaOpenedFileInfo;
    std::shared_ptr<const dp::TabRasterLayerProperties> m_tabRaster;
    QTextCodec *m_codec = nullptr;
    std::unique_ptr<PanoramaChangeHistory> m_history;
    QList<PanoramaChangeHistory::Operation> m_undone;
    std::shared_ptr<cs::CoordSystem> m_renderCoordSystem;
    std::shared_ptr<cs::CoordSystem> m_mapCoordSystem;
};

} // namespace norvia

Q_DECLARE_METATYPE(norvia::PanoramaLayerMetadataParam)
