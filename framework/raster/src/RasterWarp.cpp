/*
 * Warps a raster by its control points into a new file through GDAL's translate and warp
 * utilities, and lists the formats, compressions, resampling and transform methods to choose from.
 * The run first ties the points to the input in an in-memory virtual raster, then warps that
 * raster to the output. Settings are checked before the input is opened. Failures are thrown as
 * std::runtime_error, and an output that did not exist before is deleted when the warp fails or is
 * cancelled.
 */
#include <norvia/raster/RasterWarp.h>

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/handles/Handles.h>

#include <cpl_minixml.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

namespace norvia::raster {

namespace {

// Builds the NULL-terminated argument list GDAL's utilities read.
class Arguments
{
public:
    // CSLAddString may move the list while growing it. The old pointer is therefore released
    // first, so that the holder does not free it a second time, and the returned one is taken
    // over.
    Arguments &operator<<(const QString &argument)
    {
        m_list.reset(CSLAddString(m_list.release(), argument.toUtf8().constData()));
        return *this;
    }
    char **get() const { return m_list.get(); }

private:
    handles::CplStringList m_list;
};

// GDAL keeps its last message until it is reset, so callers run CPLErrorReset() before the step
// whose error they want to report.
QString lastGdalError(const QString &fallback)
{
    const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
    return message.isEmpty() ? fallback : message;
}

// GDAL's progress callback over the handler: a cancel stops the warp.
int CPL_STDCALL reportProgress(double done, const char *, void *data)
{
    auto *handler = static_cast<concurrent::ProgressHandler *>(data);
    // GDAL counts from 0 to 1 and the handler gets percent: 0.25 becomes 25.
    handler->setProgress(done * 100.0);
    return handler->isCanceled() ? FALSE : TRUE;
}

// canonicalFilePath() is empty for a file that does not exist, which is normal for an output, so
// such a path is only made absolute. For existing files links are resolved, so a link to the input
// counts as the input.
QString canonical(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

} // namespace

QMap<QString, QString> availableFormats()
{
    GDALAllRegister();
    QMap<QString, QString> formats;
    for (int i = 0; i < GDALGetDriverCount(); ++i) {
        GDALDriverH driver = GDALGetDriver(i);
        // Both capabilities are needed: a driver that can only copy a finished dataset has no
        // DCAP_CREATE and is left out. The short name is the key because "-of" takes that name.
        if (GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) && GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr))
            formats.insert(QString::fromUtf8(GDALGetDriverShortName(driver)),
                           QString::fromUtf8(GDALGetDriverLongName(driver)));
    }
    return formats;
}

QStringList availableCompression()
{
    GDALAllRegister();
    QStringList values;
    GDALDriverH tiff = GDALGetDriverByName("GTiff");
    const char *options = tiff ? GDALGetMetadataItem(tiff, GDAL_DMD_CREATIONOPTIONLIST, nullptr) : nullptr;
    if (!options)
        return values;
    // The option list is XML: a root element with one Option element per creation option. A text
    // that does not parse gives a null tree and so an empty result.
    std::unique_ptr<CPLXMLNode, decltype(&CPLDestroyXMLNode)> tree(CPLParseXMLString(options), &CPLDestroyXMLNode);
    for (CPLXMLNode *option = tree ? tree->psChild : nullptr; option; option = option->psNext) {
        if (option->eType != CXT_Element || QByteArray(CPLGetXMLValue(option, "name", "")) != "COMPRESS")
            continue;
        // An option's attributes are child nodes too, so the element test keeps them apart from
        // the Value entries, whose text is the compression name.
        for (CPLXMLNode *value = option->psChild; value; value = value->psNext)
            if (value->eType == CXT_Element && QByteArray(value->pszValue) == "Value")
                values.append(QString::fromUtf8(CPLGetXMLValue(value, nullptr, "")));
    }
    return values;
}

QMap<int, QString> availableResampleMethodsExtended()
{
    // GDALResampleAlg's numbers; 7 is not a warp method.
    return {{GRA_NearestNeighbour, QStringLiteral("near")}, {GRA_Bilinear, QStringLiteral("bilinear")},
            {GRA_Cubic, QStringLiteral("cubic")},           {GRA_CubicSpline, QStringLiteral("cubicspline")},
            {GRA_Lanczos, QStringLiteral("lanczos")},       {GRA_Average, QStringLiteral("average")},
            {GRA_Mode, QStringLiteral("mode")},             {GRA_Max, QStringLiteral("max")},
            {GRA_Min, QStringLiteral("min")},               {GRA_Med, QStringLiteral("med")},
            {GRA_Q1, QStringLiteral("q1")},                 {GRA_Q3, QStringLiteral("q3")},
            {GRA_Sum, QStringLiteral("sum")},               {GRA_RMS, QStringLiteral("rms")}};
}

QMap<int, QString> availableTransformMethods()
{
    return {{1, QStringLiteral("Polynomial 1")},
            {2, QStringLiteral("Polynomial 2")},
            {3, QStringLiteral("Polynomial 3")},
            {ThinPlateSpline, QStringLiteral("Thin plate spline")}};
}

// Returns null for a number that is not in the method list, so callers must check the result. For
// the polynomials the number is also the order handed to the warp.
std::unique_ptr<TransformAlgorithm> TransformAlgorithmFactory::create(int method)
{
    if (!availableTransformMethods().contains(method))
        return nullptr;
    return std::make_unique<TransformAlgorithm>(method);
}

void TransformAlgorithm::run(const QString &input, const QString &output,
                             const std::shared_ptr<concurrent::ProgressHandler> &progress) const
{
    // Writing over the file being read would destroy it half way.
    if (canonical(input) == canonical(output))
        throw std::runtime_error(QStringLiteral("Output '%1' is the input raster").arg(output).toStdString());
    // An unknown number finds no entry and gives an empty string, which is rejected here before
    // GDAL sees it.
    const QString resampling = availableResampleMethodsExtended().value(m_resampling);
    if (resampling.isEmpty())
        throw std::runtime_error(QStringLiteral("Unknown resampling method %1").arg(m_resampling).toStdString());
    // A first order polynomial has three coefficients per axis, so it can't be solved with fewer
    // points.
    if (m_points.size() < 3)
        throw std::runtime_error("Not enough points");

    GDALAllRegister();
    CPLErrorReset();
    handles::GdalDataset source(GDALOpenEx(input.toUtf8().constData(), GDAL_OF_RASTER, nullptr, nullptr, nullptr));
    if (!source)
        throw std::runtime_error(lastGdalError(QStringLiteral("Not a supported raster")).toStdString());

    // The input with the control points, as gdal_translate -gcp makes it.
    Arguments translate;
    translate << QStringLiteral("-of") << QStringLiteral("VRT");
    if (m_system)
        translate << QStringLiteral("-a_srs") << m_system->exportToWkt();
    // GDAL reads each point as pixel, line, then map x and y. Seventeen significant digits bring a
    // double back unchanged from its text.
    for (const dp::ControlPoint &point : m_points)
        translate << QStringLiteral("-gcp") << QString::number(point.pixel.x(), 'g', 17)
                  << QString::number(point.pixel.y(), 'g', 17) << QString::number(point.map.x(), 'g', 17)
                  << QString::number(point.map.y(), 'g', 17);
    handles::GdalTranslateOptions translateOptions(GDALTranslateOptionsNew(translate.get(), nullptr));
    // The random part of the name keeps warps running at the same time from overwriting each
    // other's virtual file.
    const QByteArray bound = QStringLiteral("/vsimem/warp-%1.vrt").arg(QUuid::createUuid().toString(QUuid::Id128)).toUtf8();
    // The VRT refers to the source's pixels instead of copying them, so the source has to stay
    // open until the warp is done.
    handles::GdalDataset withPoints(GDALTranslate(bound.constData(), source.get(), translateOptions.get(), nullptr));
    if (!withPoints)
        throw std::runtime_error(lastGdalError(QStringLiteral("Control points not set")).toStdString());

    Arguments warp;
    warp << QStringLiteral("-of") << m_format << QStringLiteral("-r") << resampling;
    // The spline has no order and gets its own switch; method 2 becomes "-order 2".
    if (m_method == ThinPlateSpline)
        warp << QStringLiteral("-tps");
    else
        warp << QStringLiteral("-order") << QString::number(m_method);
    if (!m_compression.isEmpty())
        warp << QStringLiteral("-co") << QStringLiteral("COMPRESS=") + m_compression;
    handles::GdalWarpAppOptions warpOptions(GDALWarpAppOptionsNew(warp.get(), nullptr));
    // The options hold a bare pointer to the handler; the caller's shared pointer keeps it alive
    // through the warp.
    if (progress)
        GDALWarpAppOptionsSetProgress(warpOptions.get(), reportProgress, progress.get());
    GDALDatasetH sources[] = {withPoints.get()};
    int usageError = FALSE;
    // This must be asked before the warp, because afterwards the file may be there either way, and
    // the clean-up could not tell a new output from an old one.
    const bool existed = QFileInfo::exists(output);
    CPLErrorReset();
    handles::GdalDataset warped(
        GDALWarp(output.toUtf8().constData(), nullptr, 1, sources, warpOptions.get(), &usageError));
    // Asked separately from the result, so a cancel that comes too late to stop GDAL still counts
    // as one.
    const bool cancelled = progress && progress->isCanceled();
    // The dataset is closed before its virtual file is unlinked, and this happens on success and
    // on failure alike, or the file would stay in memory.
    withPoints.reset();
    VSIUnlink(bound.constData());
    if (!warped || cancelled) {
        // The message is copied first, since closing and deleting the output call GDAL again and
        // could change its last error. The output is then closed before it is deleted.
        const QString message = cancelled ? QStringLiteral("Cancelled") : lastGdalError(QStringLiteral("Warp failed"));
        warped.reset();
        // No half-written output stays behind (a file that was there is the user's).
        if (GDALDriverH driver = existed ? nullptr : GDALGetDriverByName(m_format.toUtf8().constData()))
            GDALDeleteDataset(driver, output.toUtf8().constData());
        throw std::runtime_error(message.toStdString());
    }
}

} // namespace norvia::raster
