/*
 * Finds picture files by name in a shared list of folders and draws them as point symbols. Setting
 * a name strips its folder, searches the list and stores the resulting path; drawing only uses
 * that stored path. Folders must therefore be registered before names are set or styles are
 * loaded. Drawing turns the symbol size into pixels, looks the finished picture up in a cache
 * shared by the styles, and renders it from the file on a miss.
 */
#include <norvia/style/PictureSymbolStyle.h>

#include "ImageInk.h"

#include <norvia/Logger.h>
#include <norvia/render/Context.h>
#include <norvia/render/PixmapCache.h>
#include <norvia/serialization/Values.h>
#include <norvia/utils/Paths.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QPainter>

#include <cmath>

namespace norvia {

namespace {

render::PixmapCache &pictureCache()
{
    static render::PixmapCache cache;
    return cache;
}

} // namespace

// Picture folders ------------------------------------------------------------------

PictureSymbolStylePath PictureSymbolStyle::sPictureSymbolStylePath;

// The root itself only serves to pick the default picture. Folders of an earlier root stay in the
// list until clearPath.
void PictureSymbolStylePath::setRootImagesPath(const QString &path)
{
    m_root = path;
    PictureSymbolStyle::sPictureSymbolStylePath.addPath(path, true);
}

void PictureSymbolStylePath::addPath(const QString &path, bool recursive)
{
    QSet<QString> visited;
    addPath(path, recursive, visited);
}

// Adds a folder before its subfolders, so "a" holding "b" gives "a", then "a/b". This order
// matters, because filePath takes the first folder that has the file.
void PictureSymbolStylePath::addPath(const QString &path, bool recursive, QSet<QString> &visited)
{
    if (m_paths.contains(path))
        return;
    m_paths.append(path);
    emit pathAdded(path);
    if (!recursive)
        return;
    // The canonical path resolves links, so one folder reached under two names is recognised as
    // the same.
    visited.insert(QFileInfo(path).canonicalFilePath());
    const QStringList folders = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        const QString sub = path + QLatin1Char('/') + folder;
        // A link back to a folder of this walk would list it again under
        // ever longer names, without end.
        if (!visited.contains(QFileInfo(sub).canonicalFilePath()))
            addPath(sub, true, visited);
    }
}

// Styles keep the path they have already resolved; the emptied list only affects later lookups.
void PictureSymbolStylePath::clearPath()
{
    m_paths.clear();
}

QStringList PictureSymbolStylePath::defaultFilter()
{
    return {QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
            QStringLiteral("*.xpm"), QStringLiteral("*.gif"), QStringLiteral("*.svg")};
}

QString PictureSymbolStylePath::defaultFilename() const
{
    // Without a root there is no default (an empty path would list the current folder).
    if (m_root.isEmpty())
        return QString();
    // QDir sorts by name unless told otherwise, so the first entry does not depend on the order of
    // the file system. Only the bare name is returned, and setFilename resolves it through the
    // folder list.
    const QStringList files = QDir(m_root).entryList(defaultFilter(), QDir::Files);
    return files.isEmpty() ? QString() : files.first();
}

// Picture symbol style ----------------------------------------------------------------

PictureSymbolStyle::PictureSymbolStyle()
    : PictureSymbolStyle(render::UnitSize(render::Unit::point(), 24), sPictureSymbolStylePath.defaultFilename())
{
}

PictureSymbolStyle::PictureSymbolStyle(const render::UnitSize &size, const QString &fileName) : m_size(size)
{
    setFilename(fileName);
}

PictureSymbolStyle::PictureSymbolStyle(const PictureSymbolStyle &other)
    : render::PointStyle(other), render::OgrStyle(other), m_size(other.m_size), m_fullPath(other.m_fullPath),
      m_color(other.m_color), m_showBackground(other.m_showBackground), m_applyColor(other.m_applyColor),
      m_showActualSize(other.m_showActualSize)
{
    // Looks the file up again and so replaces the copied path. A copy, and thus a clone, can find
    // a picture that was missing when the original was set.
    setFilename(other.m_fileName);
}

QString PictureSymbolStyle::class_id() const
{
    return QStringLiteral("PictureSymbolStyle");
}

PictureSymbolStyle *PictureSymbolStyle::clone() const
{
    return new PictureSymbolStyle(*this);
}

void PictureSymbolStyle::setFilename(const QString &fileName)
{
    // Only the last part is kept: "icons/tree.png" becomes "tree.png". The folder is found again
    // through the shared list.
    m_fileName = QFileInfo(fileName).fileName();
    initFullFilename();
}

QString PictureSymbolStyle::filePath() const
{
    if (m_fileName.isEmpty())
        return QString();
    // A bare name is tested against the current folder of the process first, so a file there wins
    // over the registered folders.
    if (QFileInfo::exists(m_fileName))
        return m_fileName;
    const QStringList folders = sPictureSymbolStylePath.pathList();
    for (const QString &folder : folders) {
        const QFileInfo candidate(utils::addSeparator(folder) + m_fileName);
        if (candidate.exists())
            return candidate.absoluteFilePath();
    }
    return QString();
}

void PictureSymbolStyle::initFullFilename()
{
    // An empty path marks a missing picture; drawPoint then paints a black square instead.
    m_fullPath = filePath();
    if (m_fullPath.isEmpty())
        LOG_ERROR() << QObject::tr("Файл '%1' не существует").arg(m_fileName);
}

void PictureSymbolStyle::setCustomStyle(bool showBackground, bool applyColor)
{
    m_showBackground = showBackground;
    // No cached picture has to be dropped, since both flags are part of the cache key.
    m_applyColor = applyColor;
}

bool PictureSymbolStyle::isEqual_impl(const render::Style *other) const
{
    // The resolved path is left out, as it follows from the name and the folder list.
    const auto *picture = dynamic_cast<const PictureSymbolStyle *>(other);
    return picture && m_size.isEqual(picture->m_size) && m_fileName == picture->m_fileName && m_color == picture->m_color
        && m_showBackground == picture->m_showBackground && m_applyColor == picture->m_applyColor
        && m_showActualSize == picture->m_showActualSize;
}

// Builds the cache key from what shapes the picture. For "tree.png" at 32 pixels in red, with
// background and without applied colour, it is "tree.png/32#ff000010". A new setting that changes
// the pixels must be added here, or the cache would return pictures made with its old value.
QString PictureSymbolStyle::keyName(int size) const
{
    const QString sizePart = m_showActualSize ? QStringLiteral("actual") : QString::number(size);
    return m_fileName + QLatin1Char('/') + sizePart + m_color.name() + QLatin1Char(m_showBackground ? '1' : '0')
        + QLatin1Char(m_applyColor ? '1' : '0');
}

QImage PictureSymbolStyle::generateImageWithCustomStyle(const QImage &source) const
{
    using namespace style_detail;
    // In premultiplied form a fully transparent pixel is zero in its colour channels too, so one
    // value matches them all.
    QImage picture = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    paintMask(picture, maskOfColor(picture, qRgba(0, 0, 0, 0), true), Qt::white);
    // Taken after transparent pixels have turned white, so they count as background, and before
    // recolouring, so the same mask serves both steps below.
    const PixelMask notWhite = maskOfColor(picture, qRgba(255, 255, 255, 255), false);
    if (!m_showBackground)
        keepMasked(picture, notWhite);
    if (m_applyColor)
        paintMask(picture, notWhite, m_color);
    return picture;
}

QPixmap PictureSymbolStyle::generateImageWithCustomStyle(const QPixmap &source) const
{
    return QPixmap::fromImage(generateImageWithCustomStyle(source.toImage()));
}

QString PictureSymbolStyle::toOgrString() const
{
    // Only the colour and the height reach the string; the picture and the custom style flags do
    // not.
    return QStringLiteral("SYMBOL(a:0,c:%1,s:%2pt,id:\"torvel-sym-35\")").arg(m_color.name()).arg(m_size.height());
}

QImage PictureSymbolStyle::renderPicture(int h) const
{
    QImage image(m_fullPath);
    if (image.isNull())
        return image;
    if (h > 0 && QDir::match(QStringLiteral("*.svg"), m_fullPath)) {
        // Drawings are rasterised at the wanted size, not scaled as pixels.
        QImageReader reader(m_fullPath);
        reader.setScaledSize(image.size().scaled(h, h, Qt::KeepAspectRatio));
        image = reader.read();
    }
    // Recolouring comes before the final scaling, because smooth scaling blends edge pixels into
    // shades that are no longer pure white and would count as part of the drawing.
    image = generateImageWithCustomStyle(image);
    if (!m_showActualSize)
        image = image.scaledToHeight(h, Qt::SmoothTransformation);
    return image;
}

void PictureSymbolStyle::drawPoint(QPointF point, const render::Context &ctx) const
{
    QPainter *painter = ctx.painter();
    if (m_fileName.isEmpty() || !painter)
        return;
    // Stays 0 in actual size mode, where renderPicture leaves the picture at its own size.
    int h = 0;
    if (!m_showActualSize) {
        double dpi;
        switch (ctx.resolutionMode()) {
        case render::Context::DeviceResolution:
            // A context at 144 dpi on a 192 dpi device gives 144 * 192 / 96 = 288.
            dpi = ctx.dpi() * render::Context::deviceDpi(painter->device()) / 96.0;
            break;
        case render::Context::ScaledReference:
            dpi = 96.0 * ctx.dpiScale();
            break;
        case render::Context::ContextResolution:
            dpi = ctx.dpi();
            break;
        default:
            dpi = ctx.logicalDpi();
        }
        h = int(std::round(m_size.toDeviceUnits(dpi).height()));
    }
    if (m_fullPath.isEmpty()) {
        // The square takes the symbol's height, or 16 when there is no usable one.
        const double side = m_showActualSize || h < 1 ? 16.0 : h;
        painter->fillRect(QRectF(point.x() - side / 2, point.y() - side / 2, side, side), Qt::black);
        return;
    }
    if (!m_showActualSize && h < 1)
        return;
    const QString key = keyName(h);
    QImage image;
    if (!pictureCache().find(key, &image)) {
        image = renderPicture(h);
        // A picture that could not be read is passed to the cache as a null image too, so the
        // check below is needed on both paths.
        pictureCache().insert(key, image);
    }
    if (!image.isNull())
        painter->drawImage(QPointF(point.x() - image.width() * 0.5, point.y() - image.height() * 0.5), image);
}

void PictureSymbolStyle::save(serialization::OutputArchive &archive, quint16) const
{
    // Only the bare name is written, so the reader needs the picture in one of its own folders.
    // Names and numbers of the keys must match those in load.
    serialization::saveItem(archive, serialization::ItemKey("fileName", 0), m_fileName);
    serialization::saveNestedItem(archive, serialization::ItemKey("unitSize", 1), m_size);
    serialization::saveNestedItem(archive, serialization::ItemKey("color", 2), m_color);
    serialization::saveItem(archive, serialization::ItemKey("showBackground", 3), m_showBackground);
    serialization::saveItem(archive, serialization::ItemKey("applyColor", 4), m_applyColor);
    serialization::saveItem(archive, serialization::ItemKey("showActualSize", 5), m_showActualSize);
}

void PictureSymbolStyle::load(serialization::InputArchive &archive, quint16)
{
    QString fileName;
    serialization::loadItem(archive, serialization::ItemKey("fileName", 0), fileName);
    // Resolves the path at once, using the folders registered at this moment.
    setFilename(fileName);
    serialization::loadNestedItem(archive, serialization::ItemKey("unitSize", 1), m_size);
    serialization::loadNestedItem(archive, serialization::ItemKey("color", 2), m_color);
    // Cleared first, so a flag set earlier on this object does not survive when the archive
    // supplies no value.
    m_showBackground = false;
    serialization::loadItem(archive, serialization::ItemKey("showBackground", 3), m_showBackground);
    m_applyColor = false;
    serialization::loadItem(archive, serialization::ItemKey("applyColor", 4), m_applyColor);
    serialization::loadItem(archive, serialization::ItemKey("showActualSize", 5), m_showActualSize);
}

// Extension ----------------------------------------------------------------------------

PictureSymbolStyleExtension::PictureSymbolStyleExtension() : StyleExtensionTemplateBase(QObject::tr("Растровые символы")) {}

} // namespace norvia
