/*
 * Holds one engine file and turns its status codes into booleans, plain values and a few
 * exceptions. A caller opens it, moves to an object with seek(), calls load() for its data and
 * closes at the end; open() closes what was held before. Without a file the simple queries give
 * fixed answers such as -1, 127 or an empty rectangle. setRectInHeaderBlock,
 * makeCurrentObjectHeaderInfo and setProjInfoInHeaderBlock use the file directly and need it open.
 */
#include <norvia/map/MapObjectAccess.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/MapHeaderOrvexConverter.h>
#include <norvia/map/MapProjInfo.h>
#include <norvia/mimap/SpatialFile.h>

#include <QTextCodec>

#include <cpl_error.h>

#include <stdexcept>

namespace norvia::map {

namespace {

// A new MAP file gets this block size.
constexpr int NewFileBlockSize = 512;

QRectF normalizedRect(const mimap::Point2D<double> &a, const mimap::Point2D<double> &b)
{
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
}

} // namespace

// A failed open leaves no file behind, so later queries act as if nothing had been opened, and
// CPL's last message still tells the reason. The error is reset first so that this message can't
// stem from an earlier call.
bool MapObjectAccess::open(const QFileInfo &info, QIODevice::OpenMode mode)
{
    close();
    CPLErrorReset();
    file = std::make_shared<mimap::SpatialFile>();
    file->setMemoryMapped(memoryMapped);
    const int result = deviceFactory
        ? file->open(deviceFactory, mode, false, NewFileBlockSize)
        : file->open(info.absoluteFilePath().toUtf8().constData(), mode, false, NewFileBlockSize);
    if (result == 0)
        return true;
    file.reset();
    return false;
}

// The file is let go even when the engine reports a failure, so that a second call finds nothing
// to close and returns true.
bool MapObjectAccess::close()
{
    if (!file)
        return true;
    file->clearCache();
    const int result = file->close();
    file.reset();
    return result == 0;
}

bool MapObjectAccess::seek(int id)
{
    if (!file)
        return false;
    if (file->moveToObjId(id) == 0)
        return true;
    // Logged and then cleared, so that a later check of CPL's last error doesn't take this failure
    // for its own.
    LOG_ERROR("Seek error: %s", CPLGetLastErrorMsg());
    CPLErrorReset();
    return false;
}

bool MapObjectAccess::load()
{
    if (!file)
        return false;
    if (file->loadCurrentBlock() == 0)
        return true;
    CPLErrorReset();
    return false;
}

void MapObjectAccess::resetReading()
{
    if (file)
        file->resetReading();
}

void MapObjectAccess::cleanup()
{
    if (file)
        file->cleanup();
}

bool MapObjectAccess::sync() { return !file || file->syncToDisk() == 0; }

int MapObjectAccess::currFeatureId() const { return file ? file->curObjId() : -1; }

int MapObjectAccess::currType() const { return file ? file->curObjType() : 127; }

// True only with an open file that stands on no object, that is, whose current id is 0 or less;
// without a file it is false.
bool MapObjectAccess::isEmpty() const { return file && file->curObjId() <= 0; }

int MapObjectAccess::recordCount() const { return file ? file->maxObjId() : -1; }

int MapObjectAccess::blockCount() const { return file ? file->blockCount() : -1; }

int MapObjectAccess::blockSize() const
{
    return file && file->headerBlock() ? file->headerBlock()->regularBlockSize : -1;
}

int MapObjectAccess::mapVersion() const { return file ? file->minVersion() : 800; }

QString MapObjectAccess::prjStr() const { return coordSystem ? coordSystem->prjStr() : QString(); }

// Refuses an empty or inverted rectangle before the file is touched; the result is the engine's
// own status.
int MapObjectAccess::setRectInHeaderBlock(const QRectF &rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        throw std::invalid_argument("rect");
    return file->setOrvexBounds({rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()});
}

QRectF MapObjectAccess::rectFromHeaderBlock() const
{
    if (!file || !file->headerBlock())
        return QRectF();
    const mimap::Bounds<int> b = file->headerBlock()->bounds;
    mimap::Point2D<double> a;
    mimap::Point2D<double> c;
    if (file->int2Orvex({b.xmin, b.ymin}, a) != 0 || file->int2Orvex({b.xmax, b.ymax}, c) != 0)
        return QRectF();
    return normalizedRect(a, c);
}

QRectF MapObjectAccess::rectFromCoordSystem() const
{
    return coordSystem ? coordSystem->rectNumericOrvex() : QRectF();
}

void MapObjectAccess::setTextCodec(QTextCodec *codec)
{
    if (file)
        file->setTextCodec(codec);
}

QTextCodec *MapObjectAccess::textCodec() const { return file ? file->textCodec() : nullptr; }

// Without a file or a codec the bytes are taken as UTF-8.
QString MapObjectAccess::str(const char *bytes) const
{
    QTextCodec *codec = textCodec();
    return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

// False tells only that no file is open.
bool MapObjectAccess::setSpatialFilter(const QRectF &rect)
{
    if (!file)
        return false;
    file->setCoordFilter({rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()});
    return true;
}

bool MapObjectAccess::clearSpatialFilter()
{
    if (!file)
        return false;
    file->resetCoordFilter();
    return true;
}

// Takes type and id from the object the file stands on, so a successful seek() has to come first.
std::unique_ptr<mimap::ObjHeader> MapObjectAccess::makeCurrentObjectHeaderInfo() const
{
    return mimap::ObjHeader::newObj(mimap::GeomType(file->curObjType()), file->curObjId());
}

// An id of 0 or less, or one the file can't move to, counts as nothing to erase and leaves no CPL
// error behind. The move must succeed before markAsDeleted(), which acts on the current object.
void MapObjectAccess::eraseGeometry(int id)
{
    if (!file)
        return;
    file->resetReading();
    if (id <= 0 || file->moveToObjId(id) != 0) {
        CPLErrorReset();
        return;
    }
    file->markAsDeleted();
}

void MapObjectAccess::setProjInfoInHeaderBlock(const std::shared_ptr<cs::CoordSystem> &cs, bool commit)
{
    if (!cs)
        return;
    const mimap::TABProjInfo info = toMapProjInfo(cs::MapHeaderOrvexConverter().prjStrToTABProjInfo(cs->prjStr()));
    if (file->headerBlock()->setProjInfo(&info) != 0)
        throw std::logic_error(CPLGetLastErrorMsg());
    // Without a commit the new projection stands only in the header block in memory.
    if (commit)
        file->headerBlock()->commitToFile();
}

} // namespace norvia::map
