/*
 * Drives one kit map through its handle: opens and closes the file, paints it into an image,
 * switches its projection, filters what is shown and measures single objects. openMapFile comes
 * first, as it sets the handle that the other methods pass to the kit, and closeMap frees the
 * select contexts before the map. The kit's X runs north and its Y east, with geographic values in
 * radians, so coordinates are swapped and converted where they cross into Qt's types. Painting and
 * the object queries run under kitMutex.
 */
#include <norvia/panorama/PanoramaInterface.h>

#include "SxfImportDialog.h"

#include <norvia/panorama/ClauseBridge.h>
#include <norvia/panorama/KitErrorText.h>

#include <norvia/render/Viewport.h>

#include <norvia/Logger.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/TorvelCoordSystem.h>
#include <norvia/cs/TorvelPrjReader.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/utils/Paths.h>

#include <QBitmap>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

namespace norvia {

namespace {

// 180 divided by pi. Geographic values are multiplied by it on the way out of the kit and divided
// by it on the way in.
constexpr double ToDegrees = 57.29577951308232;

// Also decides the access mode: openMapFile asks for write access to these files and for read
// access to the rest, through canVectorEdit.
const QStringList VectorSuffixes = {QStringLiteral("map"), QStringLiteral("sit")};

QRectF frameRect(const DFRAME &f)
{
    // Swaps the axes: X from 10 to 30 and Y from 100 to 150 give a rectangle at (100, 10), 50 wide
    // and 20 high. Its y is the southern edge, although Qt calls that side the top.
    return QRectF(f.Y1, f.X1, f.Y2 - f.Y1, f.X2 - f.X1);
}

// Switches the kit's own messages off until it goes.
class KitMessagesOff
{
public:
    // A guard object, so the messages come back on every way out of a scope. The destructor
    // switches them on instead of restoring an earlier state, so the end of an inner guard would
    // also end the silence of an outer one.
    KitMessagesOff() { mapMessageEnable(0); }
    ~KitMessagesOff() { mapMessageEnable(1); }
    KitMessagesOff(const KitMessagesOff &) = delete;
    KitMessagesOff &operator=(const KitMessagesOff &) = delete;
};

// The kit's picture coordinates of a viewport point.
QPointF toPicture(HMAP map, const QPointF &point, bool geo, double c)
{
    double x = 0, y = 0;
    if (geo) {
        // Latitude goes first, in radians. The same array serves as input and output of the
        // conversion.
        double pair[2] = {point.y() / ToDegrees, point.x() / ToDegrees};
        mapTransformPoints(map, pair, KIT_POINT_GEO, pair, KIT_POINT_PICTURE, 1);
        x = pair[0];
        y = pair[1];
    } else {
        // Map units become metres and the axes are swapped: on a map in kilometres, c = 1000, the
        // point (2.5, 4) enters the kit as x = 4000, y = 2500. The call then overwrites both with
        // picture coordinates, x to the right and y down.
        x = point.y() * c;
        y = point.x() * c;
        mapPlaneToPicture(map, &x, &y);
    }
    return {x, y};
}

// Painting runs on renderer threads: the box is queued to the GUI thread,
// and a failure repeated while one is open adds no second box.
void showPaintingError(const QString &text)
{
    // One flag for the whole process, shared by all maps. exchange sets it and reads the old value
    // in one step, so of two threads failing together only one goes on.
    static std::atomic<bool> open{false};
    QCoreApplication *application = QCoreApplication::instance();
    // The application is tested first: with none, the flag must not be claimed, as no queued call
    // would ever clear it.
    if (!application || open.exchange(true))
        return;
    QMetaObject::invokeMethod(
        application,
        [text] {
            // The text is captured by value because the failing thread has long left this function
            // when the box is shown.
            gui::messageDlg(gui::ErrorMsg(QCoreApplication::translate("norvia::PanoramaInterface", "Панорама"), text));
            open = false;
        },
        Qt::QueuedConnection);
}

// Paints through a bitmap; the show scale is put back when nothing is painted.
PanoramaImageParams paint(HMAP map, const render::MapViewport &viewport, double scale,
                          const std::function<void(QImage &, const QPoint &)> &overlay)
{
    // c is the number of metres in one unit of the viewport's system; without a system the
    // coordinates are taken as metres.
    const auto cs = viewport.coordSystem();
    const bool geo = cs && cs->isLatLong();
    const double c = cs ? cs->unit().conversion() : 1.0;
    const double oldScale = mapGetShowScale(map);
    // The requested scale is only a first setting. toPicture depends on the scale in force, so it
    // has to be set before the two corners are measured.
    mapSetRealShowScale(map, scale);
    const QRectF scene = viewport.sceneRect();
    const QRectF device = viewport.deviceRect();
    // The scale is corrected so that the scene's width in the picture equals the device's. If the
    // scale is 10000 and the scene spans 2000 picture units on a device 1000 wide, 20000 is set.
    const QPointF p1 = toPicture(map, scene.topLeft(), geo, c), p2 = toPicture(map, scene.bottomRight(), geo, c);
    if (device.width() > 0)
        mapSetRealShowScale(map, std::abs(mapGetShowScale(map) * (p2.x() - p1.x()) / device.width()));
    LOG_DEBUG("oldScale: %g; scale: %g; realScale: %g", oldScale, scale, mapGetShowScale(map));
    // Kind 4 asks for the border in radians and kind 3 for metres on the plane, as in
    // boundingRectGeo and boundingRect.
    DFRAME frame{};
    if (!mapGetTotalBorder(map, &frame, geo ? 4 : 3))
        throw std::logic_error(kitErrorText(0).toUtf8().toStdString());
    // The order is south, west, north, east, so elements 1 and 3 are compared with the scene's x
    // and elements 0 and 2 with its y.
    double f[4] = {frame.X1, frame.Y1, frame.X2, frame.Y2};
    // Brings the border into the viewport's own unit, degrees or map units, so that it can be
    // intersected with the scene.
    for (double &value : f) {
        if (geo)
            value *= ToDegrees;
        else if (!qFuzzyCompare(c, 1.0) && c > 0)
            value /= c;
    }
    // The part of the scene that the map covers. A scene from 0 to 10 over a map from 4 to 20
    // leaves 4 to 10; if nothing is left, the result is an empty image.
    const double left = std::max(scene.x(), f[1]), right = std::min(f[3], scene.x() + scene.width());
    const double bottom = std::max(scene.y(), f[0]), top = std::min(f[2], scene.y() + scene.height());
    PanoramaImageParams result;
    if (left >= right || bottom >= top) {
        mapSetRealShowScale(map, oldScale);
        return result;
    }
    const QRectF firstRect(left, bottom, right - left, top - bottom);
    const QPointF low = toPicture(map, QPointF(left, bottom), geo, c), high = toPicture(map, QPointF(right, top), geo, c);
    // Picture y grows downwards, so the top comes from the northern corner and the bottom from the
    // southern one. The casts cut off fractions, which can bring a thin strip down to no pixels;
    // the next test catches that.
    RECT picture{std::int32_t(low.x()), std::int32_t(high.y()), std::int32_t(high.x()), std::int32_t(low.y())};
    const int width = picture.right - picture.left, height = picture.bottom - picture.top;
    if (width <= 0 || height <= 0 || firstRect.width() <= 0 || firstRect.height() <= 0) {
        mapSetRealShowScale(map, oldScale);
        return result;
    }
    // Nodes shown: the device-context way over a white picture; else the kit's bitmap.
    const bool nodes = mapGetNodeView(map) != 0;
    QImage canvas(width, height, QImage::Format_RGB32);
    // QImage is null when its memory cannot be had.
    if (canvas.isNull()) {
        mapSetRealShowScale(map, oldScale);
        return result;
    }
    int painted = 0;
    if (nodes) {
        canvas.fill(Qt::white);
        // The context is handed the canvas's own memory, so the canvas must stay in place until
        // the context is deleted.
        const HDC dc = kitCreateImageDC(canvas.bits(), width, height, canvas.bytesPerLine());
        painted = mapPaint95(map, dc, 0, &picture);
        kitDeleteImageDC(dc);
    } else {
        canvas.fill(QColor(0x0F, 0x0F, 0x0F));
        // Describes 32 bits per pixel in rows without padding, which is how Format_RGB32 lies in
        // memory. A positive height stands for rows from the bottom up, hence the flip after
        // painting.
        BITMAPINFOHEADER header{40, width, height, 1, 32, 0, std::uint32_t(width) * std::uint32_t(height) * 4, 0, 0, 0, 0};
        painted = mapPaintToDib(map, &header, reinterpret_cast<char *>(canvas.bits()), &picture);
    }
    if (!painted)
        throw std::logic_error(
            QCoreApplication::translate("norvia::PanoramaInterface", "Ошибка отрисовки слоя панорама").toUtf8().toStdString());
    // The bitmap's rows run bottom-up; flipped and converted in its own pixels.
    if (!nodes)
        canvas = std::move(canvas).mirrored(false, true);
    result.image = std::move(canvas).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Drawn after the flip, so the overlay works on rows that run from the top. The origin is the
    // picture coordinate of the image's top left pixel, which the overlay needs to place its own
    // drawing.
    overlay(result.image, QPoint(picture.left, picture.top));
    result.secondRect = QRectF(0, 0, width, height);
    result.firstRect = firstRect;
    return result;
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const PanoramaLayerMetadataParam &layer)
{
    // The version is set here and in the reader to the same number, and it stays set on the
    // caller's stream. The casts to qint32 fix the width of the integers; order and types must
    // match operator>> exactly.
    stream.setVersion(12);
    stream << layer.name << qint32(layer.index) << qint32(layer.objects.size());
    for (const PanoramaClassifierObject &object : layer.objects)
        stream << object.name << qint32(object.excode) << object.locals;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, PanoramaLayerMetadataParam &layer)
{
    // Objects are appended to those already in the layer, so the layer has to come in empty.
    stream.setVersion(12);
    qint32 index = 0, count = 0;
    stream >> layer.name >> index >> count;
    layer.index = index;
    // The count comes from the stream itself; the status test ends the loop at the first failed
    // read, however large the count claims to be. Callers should look at the status, as the object
    // being read then is still appended.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        PanoramaClassifierObject object;
        qint32 excode = 0;
        stream >> object.name >> excode >> object.locals;
        object.excode = excode;
        layer.objects.append(object);
    }
    return stream;
}

void registerPanoramaMetaTypes()
{
    // A QVariant holding a layer can pass through a QDataStream only after this has run.
    qRegisterMetaType<PanoramaLayerMetadataParam>();
    qRegisterMetaTypeStreamOperators<PanoramaLayerMetadataParam>("PanoramaLayerMetadataParam");
}

// A working copy of the map's display filter. The constructor loads the filter in force, so a
// change to one layer or sheet leaves the rest as it was; the map sees nothing of it before
// writeBack. Methods that only read leave writeBack out, and the destructor frees the copy in
// either case.
class PanoramaInterface::ViewFilter
{
public:
    explicit ViewFilter(HMAP map) : m_map(map), m_context(mapCreateMapSelectContext(map))
    {
        if (m_context)
            mapGetViewSelect(m_map, m_context);
    }
    ~ViewFilter()
    {
        if (m_context)
            mapDeleteSelectContext(m_context);
    }
    ViewFilter(const ViewFilter &) = delete;
    ViewFilter &operator=(const ViewFilter &) = delete;

    HSELECT context() const { return m_context; }
    void writeBack() const
    {
        if (m_context)
            mapSetViewSelect(m_map, m_context);
    }

private:
    HMAP m_map;
    HSELECT m_context;
};

PanoramaInterface::PanoramaInterface(QObject *parent)
    : QObject(parent), m_codec(QTextCodec::codecForName("Windows-1251")),
      m_history(std::make_unique<PanoramaChangeHistory>())
{
    // Its redraw requests may cross threads.
    qRegisterMetaType<render::RedrawReason>("norvia::render::RedrawReason");
}

PanoramaInterface::~PanoramaInterface()
{
    deleteSelectContexts();
}

void PanoramaInterface::deleteSelectContexts()
{
    // Each context is set to 0 once deleted, so the call from the destructor after closeMap does
    // not free anything twice.
    for (HSELECT *context : {&m_selectableLayers, &m_savedSelection, &m_selection})
        if (*context) {
            mapDeleteSelectContext(*context);
            *context = 0;
        }
}

QString PanoramaInterface::decode(const char *text) const
{
    // A null name from the kit becomes an empty string; other names are read in the codec set by
    // the constructor.
    return m_codec->toUnicode(text ? text : "");
}

void PanoramaInterface::setLanguage(const QString &language)
{
    // "en" in any letter case gives 1; every other value, an empty one included, gives 2.
    mapSetMapAccessLanguage(language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 ? 1 : 2);
}

bool PanoramaInterface::openMapFile(const QString &name)
{
    // fi ends up as the file the kit opens, while m_openedFileInfo keeps the file to be known as
    // opened. For a tab file that names an external map, the first becomes the map and the second
    // stays the tab file. A map that is already open has to be closed before, as its handle is
    // overwritten.
    QFileInfo fi(name);
    if (utils::hasSuffix(fi, QStringList{QStringLiteral("sxf"), QStringLiteral("txf")})) {
        gui::SxfImportDialog dialog(fi, this, gui::globalDialogParent());
        // An answered dialog is not shown: its answer presses OK here.
        if (gui::execDialog(dialog) == QDialog::Accepted && gui::hasDialogAnswerer())
            dialog.accept();
        // A cancelled import returns before any member of this object has been assigned here.
        if (dialog.result() != QDialog::Accepted)
            return false;
        fi = QFileInfo(dialog.resultFileName());
        m_openedFileInfo = dialog.tabCreated() ? QFileInfo(dialog.tabFileName()) : fi;
    } else if (fi.suffix().compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0) {
        dp::TabFileParser parser;
        parser.parse(fi.absoluteFilePath());
        // Taken before fi is replaced by the external file on the next line.
        m_openedFileInfo = fi;
        fi = parser.externalFile();
        if (parser.hasRasterProperties())
            m_tabRaster = std::make_shared<const dp::TabRasterLayerProperties>(parser.rasterLayerProperties());
    } else {
        m_openedFileInfo = fi;
    }
    const QString path = fi.absoluteFilePath();
    // Has to be set before canVectorEdit is called, since that method reads the suffix from it.
    m_panoramaOpenedFileInfo = QFileInfo(path);
    const std::int64_t access = canVectorEdit() ? KIT_ACCESS_WRITE : KIT_ACCESS_READ;
    m_mapHandle = mapOpenData(QFile::encodeName(path).constData(), access);
    return m_mapHandle != 0;
}

QString PanoramaInterface::extensionByFileName(const QString &sxfName)
{
    SXFINFO info{};
    // Only a file that can be read and has map kind 2 gives "sit"; an unreadable one falls back to
    // "map".
    if (GetInfoSxf(QFile::encodeName(sxfName).constData(), &info) && info.MapKind == 2)
        return QStringLiteral("sit");
    return QStringLiteral("map");
}

int PanoramaInterface::importFromSxf(const QString &sxfName, const QString &mapName, const QString &rscName,
                                     unsigned long long window)
{
    // With the kit's own messages off during the import, the returned code is what tells the
    // caller how it went.
    mapMessageEnable(0);
    const int result = ImportFromAnySxf(0, QFile::encodeName(sxfName).constData(), QFile::encodeName(rscName).constData(),
                                        QFile::encodeName(mapName).constData(), nullptr, std::int64_t(window), 0);
    mapMessageEnable(1);
    return result;
}

QString rscNameFromSxf(const QString &sxfName)
{
    char buffer[256] = {};
    if (!GetRscNameFromSxf(QFile::encodeName(sxfName).constData(), buffer, int(sizeof buffer)))
        return {};
    const QString name = QTextCodec::codecForName("Windows-1251")->toUnicode(buffer);
    // The name is resolved against the folder of the SXF file: "b.rsc" named in /maps/a.sxf gives
    // /maps/b.rsc. An empty name is returned as it is, because resolving it would yield the
    // folder.
    return name.isEmpty() ? name : QFileInfo(sxfName).absoluteDir().absoluteFilePath(name);
}

void PanoramaInterface::closeMap()
{
    if (!m_mapHandle)
        return;
    // The contexts belong to the map: they go before it.
    deleteSelectContexts();
    mapCloseMap(m_mapHandle);
    // With the handle at 0 a second call returns at once, and the methods that test the handle
    // answer as for no map.
    m_mapHandle = 0;
}

QString PanoramaInterface::name() const
{
    // baseName stops at the first dot, so north.v2.map gives "north".
    return QFileInfo(QString::fromLocal8Bit(mapGetMainName(m_mapHandle))).baseName();
}

bool PanoramaInterface::canVectorEdit() const
{
    // Goes by the file name alone, not by the access that was actually granted, which is why it
    // can be asked before the map is open.
    return utils::hasSuffix(m_panoramaOpenedFileInfo, VectorSuffixes);
}

bool PanoramaInterface::hasZCoordinate()
{
    return mapCheckFile(mapGetMainName(m_mapHandle)) == KIT_FILE_MTW;
}

double PanoramaInterface::height(const QPointF &point, bool &ok)
{
    // The kit takes the northing first, hence y before x. When ok is false the returned number is
    // the kit's mark for no height and must not be used as one.
    const double value = mapGetHeightValue(m_mapHandle, point.y(), point.x());
    ok = !qFuzzyCompare(value, KIT_NO_HEIGHT);
    return value;
}

QRectF PanoramaInterface::boundingRect() const
{
    DFRAME frame{};
    if (!mapGetTotalBorder(m_mapHandle, &frame, 3))
        return {};
    // A render system that has been set takes precedence over the map's own one in choosing the
    // unit. With 1000 metres to the unit, a frame 5000 metres wide comes out 5 wide; a conversion
    // of 0 or less leaves the metres as they are.
    const auto &cs = m_renderCoordSystem ? m_renderCoordSystem : m_mapCoordSystem;
    const double c = cs ? cs->unit().conversion() : 1.0;
    const QRectF rect = frameRect(frame);
    if (c <= 0)
        return rect;
    return QRectF(rect.x() / c, rect.y() / c, rect.width() / c, rect.height() / c);
}

QRectF PanoramaInterface::boundingRectGeo() const
{
    DFRAME frame{};
    if (!mapGetTotalBorder(m_mapHandle, &frame, 4))
        return {};
    const QRectF rect = frameRect(frame);
    return QRectF(rect.x() * ToDegrees, rect.y() * ToDegrees, rect.width() * ToDegrees, rect.height() * ToDegrees);
}

QRectF PanoramaInterface::boundingPictureRect() const
{
    DFRAME frame{};
    if (!mapGetTotalBorder(m_mapHandle, &frame, 3))
        return {};
    if (frame.Y2 - frame.Y1 <= 0 || frame.X2 - frame.X1 <= 0)
        return {};
    // Converted in place, from northing and easting to picture x and y. Since picture y runs down,
    // the top left corner is made of x1 and y2.
    double x1 = frame.X1, y1 = frame.Y1, x2 = frame.X2, y2 = frame.Y2;
    mapPlaneToPicture(m_mapHandle, &x1, &y1);
    mapPlaneToPicture(m_mapHandle, &x2, &y2);
    return QRectF(QPointF(x1, y2), QPointF(x2, y1)).normalized();
}

PanoramaImageParams PanoramaInterface::image(const render::MapViewport &viewport, double scale) const
{
    // Held for the whole painting, because paint changes the map's show scale and then measures
    // with it; another thread doing the same in between would mix the two.
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    try {
        return paint(m_mapHandle, viewport, scale,
                     [this](QImage &image, const QPoint &origin) { drawSelection(image, origin); });
    } catch (const std::exception &error) {
        // Failures end here: they are logged, shown once, and the caller receives an empty image
        // in place of an exception.
        LOG_ERROR("%s", error.what());
        showPaintingError(QString::fromUtf8(error.what()));
        return {};
    }
}

bool PanoramaInterface::setRenderCoordSystem(const std::shared_ptr<cs::CoordSystem> &cs)
{
    if (!cs || !mapIsGeoSupported(m_mapHandle))
        return false;
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};
    mapGetDocProjection(m_mapHandle, &reg, &datum, &ellipsoid);
    bool filled = false;
    // The projection is looked for in three places: the system's own clause, then a matching
    // catalogue entry, then the EPSG code. The first that fills the structures wins.
    const QString clause = cs->prjStr();
    if (!clause.isEmpty())
        filled = mapProjectionFromClause(clause, &reg, &datum, &ellipsoid);
    if (!filled) {
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        const auto catalogue = factory ? factory->torvelCoordSystem() : nullptr;
        // Without a catalogue the key is {-1, -1}, the same as for no match, and both lead to the
        // EPSG code.
        const cs::TorvelCoordSystem::Key key = catalogue ? catalogue->seekProj(cs, true) : cs::TorvelCoordSystem::Key{-1, -1};
        // The attempts below may fail and be followed by another, so the kit's messages stay off
        // to the end of this block.
        KitMessagesOff quiet;
        if (key.first < 0) {
            if (!mapGetParametersForEPSG(cs->epsg(), &reg, &datum, &ellipsoid))
                return false;
        } else {
            const QString entry = catalogue->projectionList()[key.first].entries[key.second].asPrjString();
            if (!mapProjectionFromClause(entry, &reg, &datum, &ellipsoid)
                && !mapGetParametersForEPSG(cs->epsg(), &reg, &datum, &ellipsoid))
                return false;
        }
    }
    // The first call that changes the map; the returns above leave its projection as it was.
    if (!mapSetDocProjection(m_mapHandle, &reg, &datum, &ellipsoid))
        return false;
    if (cs->isLatLong()) {
        // A map the kit cannot place comes out as a tiny square round (0, 0).
        const QRectF geo = boundingRectGeo();
        // A frame from -0.1 to 0.1 degrees both ways has its centre at 0 and equal sides of 0.2,
        // below 0.4, so it is refused and the projection just set is cleared again.
        const double w = geo.width(), h = geo.height();
        if (std::abs(geo.x() + w / 2) <= 1e-12 && std::abs(geo.y() + h / 2) <= 1e-12 && qFuzzyCompare(w, h) && w < 0.4) {
            mapClearDocProjection(m_mapHandle);
            return false;
        }
    }
    // Stored only once the kit has accepted the projection, because boundingRect takes its unit
    // from it.
    m_renderCoordSystem = cs;
    return true;
}

bool PanoramaInterface::canSetRenderCoordSystem(const std::shared_ptr<cs::CoordSystem> &cs)
{
    if (!mapIsGeoSupported(m_mapHandle))
        return false;
    // The test sets the system for real and then clears it, so after a success the map has no
    // render system, even if one was set before.
    const bool set = setRenderCoordSystem(cs);
    if (set)
        clearRenderCoordSystem();
    return set;
}

void PanoramaInterface::clearRenderCoordSystem()
{
    mapClearDocProjection(m_mapHandle);
    m_renderCoordSystem.reset();
}

std::shared_ptr<cs::CoordSystem> PanoramaInterface::coordSystemFromMap()
{
    // An empty clause means the map has no known system, and callers have to expect the exception.
    // The created system is kept, as boundingRect falls back on its unit.
    const QString clause = clauseFromMapProjection(m_mapHandle);
    if (clause.isEmpty())
        throw std::logic_error(QCoreApplication::translate("norvia::PanoramaInterface",
                                                           "Координатная система не определена для %1")
                                   .arg(name())
                                   .toUtf8()
                                   .toStdString());
    m_mapCoordSystem = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(clause);
    return m_mapCoordSystem;
}

PanoramaViewType PanoramaInterface::getViewType()
{
    return PanoramaViewType(mapGetViewType(m_mapHandle));
}

void PanoramaInterface::setViewType(PanoramaViewType type)
{
    mapSetViewType(m_mapHandle, type);
}

bool PanoramaInterface::getNodeView()
{
    return mapGetNodeView(m_mapHandle) != 0;
}

void PanoramaInterface::setNodeView(bool show)
{
    mapSetNodeView(m_mapHandle, show ? 1 : 0);
}

QColor PanoramaInterface::getBackColor() const
{
    const std::uint32_t word = mapGetBackColor(m_mapHandle);
    // Red sits in the lowest byte and blue in the third, the layout that setBackColor builds.
    return QColor(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
}

void PanoramaInterface::setBackColor(const QColor &color)
{
    // The colour (255, 128, 0) gives 255 + 128 * 256 = 33023, or 0x80FF.
    const std::uint32_t word = std::uint32_t(color.red()) + std::uint32_t(color.green()) * 256
                               + std::uint32_t(color.blue()) * 65536;
    if (mapGetViewType(m_mapHandle) == PanoramaPrinterView)
        mapSetBackPrintColor(m_mapHandle, word);
    else
        mapSetBackColor(m_mapHandle, word);
}

void PanoramaInterface::setLabelsVisible(bool show)
{
    if (!m_mapHandle)
        return;
    ViewFilter filter(m_mapHandle);
    // 3 is the localization of labels, the same number that geometryOf turns into a text.
    mapSelectLocal(filter.context(), 3, show ? 1 : 0);
    filter.writeBack();
}

QList<QVariant> PanoramaInterface::listLayers()
{
    QList<QVariant> layers;
    if (!m_mapHandle)
        return layers;
    const int count = mapGetLayerCount(m_mapHandle);
    for (int i = 0; i < count; ++i) {
        PanoramaLayerMetadataParam layer;
        layer.name = decode(mapGetLayerName(m_mapHandle, i));
        layer.index = i;
        const int objects = mapRscObjectCountInLayer(m_mapHandle, i);
        // Layers are counted from 0, but the kinds within a layer from 1.
        for (int j = 1; j <= objects; ++j) {
            PanoramaClassifierObject object;
            object.name = decode(mapRscObjectNameInLayer(m_mapHandle, i, j)).trimmed();
            object.excode = mapRscObjectExcodeInLayer(m_mapHandle, i, j);
            // Bit k says that the kind has a code for localization k. The order matches
            // localizationOf, so the insert dialog can be given both sets of bits.
            for (int k = 0; k < 6; ++k)
                object.locals.setBit(k, mapRscObjectCode(m_mapHandle, object.excode, k) != 0);
            layer.objects.append(object);
        }
        layers.append(QVariant::fromValue(layer));
    }
    return layers;
}

QString PanoramaInterface::getLayerName(long layer)
{
    return decode(mapGetLayerName(m_mapHandle, int(layer)));
}

QSet<int> PanoramaInterface::getVisibleLayersFromMap()
{
    QSet<int> visible;
    if (!m_mapHandle)
        return visible;
    ViewFilter filter(m_mapHandle);
    const int count = mapGetLayerCount(m_mapHandle);
    for (int i = 0; i < count; ++i)
        if (mapCheckLayer(filter.context(), i))
            visible.insert(i);
    return visible;
}

bool PanoramaInterface::isLayerVisible(long layer)
{
    if (!m_mapHandle)
        return false;
    ViewFilter filter(m_mapHandle);
    return mapCheckLayer(filter.context(), int(layer)) != 0;
}

void PanoramaInterface::setLayerVisible(long layer, bool show)
{
    if (!m_mapHandle)
        return;
    ViewFilter filter(m_mapHandle);
    mapSelectLayer(filter.context(), int(layer), show ? 1 : 0);
    filter.writeBack();
}

void PanoramaInterface::showAllLayers(bool show)
{
    // -1 in place of a layer number addresses all layers at once; showAllSheets uses the same
    // convention for sheets.
    setLayerVisible(-1, show);
}

QList<PanoramaSheetInfo> PanoramaInterface::getSheetsInfo()
{
    QList<PanoramaSheetInfo> sheets;
    if (!m_mapHandle)
        return sheets;
    ViewFilter filter(m_mapHandle);
    const int count = mapGetListCount(m_mapHandle);
    // Sheets are numbered from 1, and this number is what setSheetVisible expects.
    for (int i = 1; i <= count; ++i) {
        char16_t buffer[512] = {};
        PanoramaSheetInfo sheet;
        sheet.number = i;
        if (mapGetListNameUn(m_mapHandle, i, buffer, 512))
            sheet.nomenclature = QString::fromUtf16(buffer);
        // The buffer serves both names. Each is taken only when its call succeeds, so a missing
        // name leaves the field empty.
        buffer[0] = 0;
        if (mapGetSheetNameUn(m_mapHandle, i, buffer, 512))
            sheet.name = QString::fromUtf16(buffer);
        sheet.visible = mapCheckList(filter.context(), i) != 0;
        sheets.append(sheet);
    }
    return sheets;
}

void PanoramaInterface::setSheetVisible(long sheet, bool show)
{
    if (!m_mapHandle)
        return;
    ViewFilter filter(m_mapHandle);
    mapSelectList(filter.context(), int(sheet), show ? 1 : 0);
    filter.writeBack();
}

void PanoramaInterface::showAllSheets(bool show)
{
    setSheetVisible(-1, show);
}

} // namespace norvia

namespace norvia {

QRectF PanoramaInterface::objectBoundingRect(long key) const
{
    // The rectangle stays in the kit's own plane values; unlike boundingRect, it is not divided by
    // the map's unit. Without a map or an object of that key it is empty.
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    DFRAME frame{};
    if (!m_mapHandle || !mapObjectFrameByKey(m_mapHandle, int(key), &frame))
        return {};
    return QRectF(QPointF(frame.Y1, frame.X1), QPointF(frame.Y2, frame.X2));
}

QPointF PanoramaInterface::objectCenter(long key) const
{
    // For an unknown key this is (0, 0), the centre of an empty rectangle.
    return objectBoundingRect(key).center();
}

namespace {

// The localization of the object with that key; -1 when none has it.
int localOf(HMAP map, long key)
{
    // A temporary object is needed to seek with; it is freed on both outcomes, after its
    // localization has been read. Callers hold kitMutex, which is not taken here.
    const HOBJ object = map ? mapCreateSiteObject(map, map, 0x7FFD7FFD, 0) : 0;
    if (!object)
        return -1;
    const int local = mapSeekSiteObject(map, map, object, int(key)) ? mapObjectLocal(object) : -1;
    mapFreeObject(object);
    return local;
}

} // namespace

double PanoramaInterface::objectLength(long key) const
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // Lines, vectors and areas (their perimeter) have a length; labels and templates none.
    const int local = localOf(m_mapHandle, key);
    // An unknown key gives localization -1 and so a length of 0, the same as a label.
    return local == 0 || local == 1 || local == 4 ? mapObjectLengthByKey(m_mapHandle, int(key)) : 0.0;
}

double PanoramaInterface::objectArea(long key) const
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // Only areas, localization 1, have one; for others the kit is not asked.
    return localOf(m_mapHandle, key) == 1 ? mapObjectSquareByKey(m_mapHandle, int(key)) : 0.0;
}

QPair<int, int> PanoramaInterface::objectVisibilityRange(long key) const
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // Stays {0, 0} when there is no map.
    int bottom = 0, top = 0;
    if (m_mapHandle)
        mapObjectScaleRangeByKey(m_mapHandle, int(key), &bottom, &top);
    return {bottom, top};
}

QRectF PanoramaInterface::objectBoundingRectDegree(long key) const
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    DFRAME frame{};
    if (!m_mapHandle || !mapIsGeoSupported(m_mapHandle) || !mapObjectFrameByKey(m_mapHandle, int(key), &frame))
        return {};
    // Latitude and longitude start as plane X and Y and are overwritten in place. Only two
    // opposite corners are converted, and if either fails the result is empty. The points are then
    // built with longitude first, in degrees.
    double b1 = frame.X1, l1 = frame.Y1, b2 = frame.X2, l2 = frame.Y2;
    if (!mapPlaneToGeo(m_mapHandle, &b1, &l1) || !mapPlaneToGeo(m_mapHandle, &b2, &l2))
        return {};
    return QRectF(QPointF(l1, b1) * ToDegrees, QPointF(l2, b2) * ToDegrees);
}

QPointF PanoramaInterface::objectCenterDegree(long key) const
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    DFRAME frame{};
    if (!m_mapHandle || !mapIsGeoSupported(m_mapHandle) || !mapObjectFrameByKey(m_mapHandle, int(key), &frame))
        return {};
    // The middle is taken on the plane and converted afterwards, so it can differ slightly from
    // the centre of objectBoundingRectDegree, whose corners are converted first.
    double b = (frame.X1 + frame.X2) / 2, l = (frame.Y1 + frame.Y2) / 2;
    if (!mapPlaneToGeo(m_mapHandle, &b, &l))
        return {};
    return QPointF(l, b) * ToDegrees;
}

} // namespace norvia
