/*
 * Decides whether a raster would profit from a pyramid and builds one as a tiled GeoPackage or
 * GeoTIFF with GDAL. The exec method passes the raster through a chain of datasets: the source, an
 * in-memory copy if a georeference must be supplied, a warped view if the raster is turned or
 * flipped, and then the translated output, to which overviews are added. Each long step reports
 * through retileProgress, which also carries the cancel request back to GDAL. Cancelling gives a
 * result code, whereas failures are thrown.
 */
#include <norvia/app/RetileGpkg.h>

#include <norvia/Logger.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/Text.h>

#include <QScopeGuard>
#include <QThread>

#include <cmath>
#include <vector>

namespace norvia {

namespace {

// Equals 500 * 1024 * 1024 bytes; only a larger file exceeds it.
const qint64 MaxFileSize = 524288000;
// An image of 10000 x 10000 pixels is exactly at this limit and does not yet exceed it.
const qint64 MaxPixels = 100000000;
const char *const LocalSystem = "LOCAL_CS[\"Nonearth\",UNIT[\"Meter\", 1.0]]";

// GDAL takes paths as UTF-8 whatever the locale.
QByteArray gdalPath(const QFileInfo &file)
{
    return file.absoluteFilePath().toUtf8();
}

QString lastGdalError()
{
    return QString::fromUtf8(CPLGetLastErrorMsg());
}

// Counts the failures GDAL reports on this thread while it lives; the
// messages still reach GDAL's default handler.
class GdalFailures
{
public:
    // GDAL keeps a stack of handlers for each thread, so the object must be destroyed on the
    // thread that made it and in reverse order of other pushes.
    GdalFailures() { CPLPushErrorHandlerEx(&GdalFailures::handle, this); }
    ~GdalFailures() { CPLPopErrorHandler(); }
    // Copying is barred because GDAL holds the address of this object, and a copy would pop a
    // handler it never pushed.
    GdalFailures(const GdalFailures &) = delete;
    GdalFailures &operator=(const GdalFailures &) = delete;
    int count() const { return m_count; }

private:
    static void CPL_STDCALL handle(CPLErr type, CPLErrorNum number, const char *message)
    {
        // Counts failures and fatal errors; warnings and debug messages are below CE_Failure and
        // are only passed on.
        if (type >= CE_Failure)
            ++static_cast<GdalFailures *>(CPLGetErrorHandlerUserData())->m_count;
        CPLDefaultErrorHandler(type, number, message);
    }

    int m_count = 0;
};

} // namespace

// Files with the listed suffixes, unreadable files and rasters that already have overviews are
// turned down at once. Otherwise either limit is enough, and the text for each exceeded one is
// appended to reasons, which is left alone when the answer is false.
bool isRetileRecommended(const QFileInfo &file, QString &reasons)
{
    for (const char *suffix : {"gpkg", "sqlite", "ecw", "jp2"})
        if (utils::hasSuffix(file, QLatin1String(suffix)))
            return false;
    const handles::GdalDataset dataset(GDALOpen(gdalPath(file).constData(), GA_ReadOnly));
    // Nothing to tile without a band.
    if (!dataset || GDALGetRasterCount(dataset.get()) <= 0)
        return false;
    // Only the first band is asked and stands for the whole raster.
    if (GDALGetOverviewCount(GDALGetRasterBand(dataset.get(), 1)) > 0)
        return false;
    const bool large = file.size() > MaxFileSize;
    if (large)
        reasons += QObject::tr("Размер файла '%1'.").arg(utils::sizeReadable(file.size()));
    const qint64 width = GDALGetRasterXSize(dataset.get());
    const qint64 height = GDALGetRasterYSize(dataset.get());
    // The sides are 64-bit so that the product cannot wrap: 70000 x 70000 is 4.9 billion, beyond a
    // 32-bit integer.
    const bool many = width * height > MaxPixels;
    if (many) {
        if (!reasons.isEmpty())
            reasons += QChar(13);
        reasons += QObject::tr("Размер изображения %1 x %2 пикселей.").arg(width).arg(height);
    }
    return large || many;
}

// Appends GDAL's last error message, so it has to be created before another GDAL call can replace
// that message. The text is stored as UTF-8.
PyramidCreateException::PyramidCreateException(const QString &message)
    : std::logic_error(QObject::tr("%1.\n%2").arg(message, lastGdalError()).toUtf8().toStdString())
{
}

// Passed to GDAL as an untyped pointer, so each instance must outlive the operation that reports
// through it. It does not own the builder.
struct RetileGpkg::Stage
{
    RetileGpkg *builder;
    QString text;
};

RetileGpkg::RetileGpkg(const QFileInfo &source) : m_source(source) {}

// Turns GDAL's fraction into whole percent, cutting off the rest: 0.505 is reported as 50.
// Returning 1 lets GDAL go on, 0 asks it to stop.
int RetileGpkg::retileProgress(double complete, const char *, void *argument)
{
    auto *stage = static_cast<Stage *>(argument);
    if (!stage || !stage->builder)
        return 1;
    // The warper's threads report too; only the builder's thread tells its receivers.
    if (QThread::currentThread() == stage->builder->thread())
        emit stage->builder->progress(stage->text, int(complete * 100), 100);
    // Read after the signal, so a cancel made by a receiver during that very report takes effect
    // at once.
    return stage->builder->m_cancelled ? 0 : 1;
}

// Both formats use square blocks of m_tileSize, and both PNG tiles and LZW compress without loss.
QStringList RetileGpkg::translateOptions() const
{
    const QString size = QString::number(m_tileSize);
    switch (m_kind) {
    case GeoPackage:
        return {QStringLiteral("-of"), QStringLiteral("GPKG"), QStringLiteral("-co"),
                QStringLiteral("RASTER_IDENTIFIER=Norvia.GIS"), QStringLiteral("-co"),
                QStringLiteral("ADD_GPKG_OGR_CONTENTS=NO"), QStringLiteral("-co"), QStringLiteral("TILE_FORMAT=PNG"),
                QStringLiteral("-co"), QStringLiteral("BLOCKSIZE=%1").arg(size)};
    case GeoTiff:
        // Without TILED=YES GDAL writes strips and ignores the block size.
        return {QStringLiteral("-of"), QStringLiteral("GTiff"), QStringLiteral("-co"), QStringLiteral("COMPRESS=LZW"),
                QStringLiteral("-co"), QStringLiteral("TILED=YES"), QStringLiteral("-co"),
                QStringLiteral("BLOCKXSIZE=%1").arg(size), QStringLiteral("-co"), QStringLiteral("BLOCKYSIZE=%1").arg(size)};
    default:
        return {};
    }
}

RetileGpkg::ResultRetile RetileGpkg::exec()
{
    // A progress report processes events: a second Start may arrive.
    if (m_running)
        throw std::logic_error("the pyramid is being built already");
    m_running = true;
    // Clears the flag on each way out, exceptions included. It is created after the check above,
    // so a refused second call does not clear the flag of the build in progress.
    const auto done = qScopeGuard([this] { m_running = false; });
    // Reset for each run, so the same builder can be started again after a cancel or a failure.
    m_cancelled = false;
    m_georeferenced = true;

    const handles::GdalDataset source(GDALOpen(gdalPath(m_source).constData(), GA_ReadOnly));
    if (!source)
        throw PyramidCreateException(QObject::tr("Ошибка при открытии исходного файла"));
    GDALDatasetH input = source.get();

    // A georeference found here goes onto an in-memory copy: setting it on
    // the source would make GDAL write "<source>.aux.xml" beside the user's file.
    handles::GdalDataset bound;
    double transform[6] = {0, 1, 0, 0, 0, 1};
    // Only a raster without its own geotransform takes this path; otherwise the source is used
    // directly and bound stays empty.
    if (GDALGetGeoTransform(source.get(), transform) != CE_None) {
        LOG_TRACE("%s", qPrintable(tr("КС не определена. Пробуем посмотреть файл TAB")));
        QByteArray projection;
        bool fromTab = false;
        const QFileInfo tab = utils::findExistingFileWithExtension(m_source, QStringLiteral("tab"));
        if (tab.exists()) {
            char *wkt = nullptr;
            int count = 0;
            GDAL_GCP *points = nullptr;
            fromTab = GDALReadTabFile(gdalPath(tab).constData(), transform, &wkt, &count, &points);
            // GDAL allocates the text and the control points; the handles take them over right
            // away so that they are freed even if something below throws. The count tells how many
            // points to release.
            const handles::CplText text(wkt);
            const handles::GdalGcps gcps(points, {count});
            if (fromTab && text)
                projection = text.get();
            if (!fromTab)
                LOG_WARNING("%s: %s", qPrintable(tab.absoluteFilePath()), qPrintable(lastGdalError()));
        }
        if (!fromTab) {
            const double height = GDALGetRasterYSize(source.get());
            // A plain pixel frame with the origin at the lower left corner. With a height of 500,
            // the top edge lies at y = 500 and the bottom edge at 0. The negative row step also
            // keeps the raster from counting as flipped below.
            const double local[6] = {0, 1, 0, height, 0, -1};
            std::copy(local, local + 6, transform);
            projection = LocalSystem;
            m_georeferenced = false;
        }
        // The copy refers to the source's pixels instead of duplicating them. It is declared after
        // source and is therefore closed before it.
        bound.reset(GDALCreateCopy(GDALGetDriverByName("VRT"), "", source.get(), FALSE, nullptr, nullptr, nullptr));
        if (!bound)
            throw PyramidCreateException(QObject::tr("Ошибка при открытии исходного файла"));
        if (GDALSetGeoTransform(bound.get(), transform) != CE_None) {
            // A georeference from the TAB file must be applied or the build fails, while trouble
            // with the makeshift local frame is only logged.
            if (fromTab)
                throw std::runtime_error(tr("Не могу установить точки привязки.\n%1").arg(lastGdalError()).toStdString());
            LOG_ERROR("%s", qPrintable(lastGdalError()));
        }
        if (!projection.isEmpty() && GDALSetProjection(bound.get(), projection.constData()) != CE_None) {
            if (fromTab)
                throw std::runtime_error(tr("Не могу установить координатную систему.\n%1").arg(lastGdalError()).toStdString());
            LOG_ERROR("Error when set WKT CoordSystem");
        }
        input = bound.get();
    }

    // The warped raster keeps its options and calls their progress while it
    // is read: the stage lives as long as the raster.
    Stage turning{this, tr("Формирование тайлов с поворотом")};
    handles::GdalDataset warped;
    // Terms 2 and 4 are the rotation terms and are zero for an upright raster. NaN needs its own
    // test only to state the intent, since it already compares unequal to zero.
    const bool rotated = transform[2] != 0 || transform[4] != 0 || std::isnan(transform[2]) || std::isnan(transform[4]);
    // The row step is negative when the first row is the northern one; a positive step means the
    // rows run upwards and must be turned over.
    const bool flipped = transform[5] > 0;
    if (rotated || flipped) {
        const handles::GdalWarpOptions options(GDALCreateWarpOptions());
        options->pfnProgress = &RetileGpkg::retileProgress;
        options->pProgressArg = &turning;
        // The list may be reallocated when an entry is added, so the returned pointer has to be
        // stored back.
        options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", "ALL_CPUS");
        // Source and target share the projection, so only the grid is straightened. Nearest
        // neighbour copies pixel values without blending, and an error threshold of 0 asks for
        // exact coordinates.
        warped.reset(GDALAutoCreateWarpedVRT(input, nullptr, GDALGetProjectionRef(input), GRA_NearestNeighbour, 0.0,
                                             options.get()));
        if (m_cancelled)
            return Cancelled;
        if (!warped)
            throw PyramidCreateException(QObject::tr("Ошибка при повороте исходного растра"));
        input = warped.get();
    }

    const handles::CplStringList arguments = handles::stringList(translateOptions());
    Stage tiling{this, tr("Формирование тайлов")};
    const handles::GdalTranslateOptions options(GDALTranslateOptionsNew(arguments.get(), nullptr));
    GDALTranslateOptionsSetProgress(options.get(), &RetileGpkg::retileProgress, &tiling);
    int usageError = 0;
    handles::GdalDataset output(GDALTranslate(gdalPath(m_result).constData(), input, options.get(), &usageError));
    // Checked before the null test, because a cancelled translation may also return no dataset and
    // must not be reported as an error.
    if (m_cancelled)
        return Cancelled;
    if (!output)
        throw PyramidCreateException(QObject::tr("Ошибка при создании тайлов"));

    Stage overviews{this, tr("Построение пирамиды")};
    // Each level halves the one before: a raster 32000 pixels wide gets levels of 16000, 8000,
    // 4000, 2000 and 1000.
    int factors[] = {2, 4, 8, 16, 32};
    // Installed after the translation, so earlier errors do not count, and kept alive until the
    // output has been closed.
    const GdalFailures failures;
    const CPLErr built = GDALBuildOverviews(output.get(), "NEAREST", 5, factors, 0, nullptr,
                                            &RetileGpkg::retileProgress, &overviews);
    if (m_cancelled)
        return Cancelled;
    // Closing writes the last blocks and the directories; GDAL 3.6 reports
    // a failure there (and some while building) only through its handler.
    output.reset();
    // The return code alone is not enough, since a failure while closing shows up only in the
    // count.
    if (built != CE_None || failures.count() > 0)
        throw PyramidCreateException(QObject::tr("Ошибка при создании пирамиды"));
    return Built;
}

} // namespace norvia
