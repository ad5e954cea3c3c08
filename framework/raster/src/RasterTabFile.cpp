/*
 * Writes a raster's georeference as a .tab text file beside its image, for other programs to read.
 * The points come from the raster's binding or are worked out from its transform, and the
 * coordinate system becomes the clause line after them. Points and system are obtained before the
 * output is opened, so a raster that lacks either throws and leaves an existing .tab as it was.
 */
#include <norvia/raster/RasterTabFile.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextCodec>

namespace norvia::raster {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("RasterTabFile", text); }

// The order of the two steps matters: "Orvex ..." skips the prefix and then has its keyword
// swapped, while a bare "Earth Projection 1" becomes "CoordSys Earth Projection 1".
QString clauseOf(const cs::CoordSystem &system)
{
    QString clause = system.prjStr().trimmed();
    if (!clause.startsWith(QLatin1String("CoordSys"), Qt::CaseInsensitive)
        && !clause.startsWith(QLatin1String("Orvex"), Qt::CaseInsensitive))
        clause.prepend(QStringLiteral("CoordSys "));
    // Other programs read only the "CoordSys" keyword.
    if (clause.startsWith(QLatin1String("Orvex"), Qt::CaseInsensitive))
        clause.replace(0, 5, QStringLiteral("CoordSys"));
    return clause;
}

} // namespace

QVector<dp::ControlPoint> tabControlPoints(const dp::RasterDataObject &raster)
{
    const auto binding = raster.bindingDefinition();
    if (!raster.hasTransform() || !binding)
        throw std::runtime_error(tr("Растр не привязан").toStdString());
    // Three points not in one line fix an affine transform. With fewer, the corners are sent
    // through the transform instead.
    if (binding->controlPoints().size() >= 3)
        return binding->controlPoints();
    const QTransform transform = binding->transform();
    const QSize size = raster.size();
    QVector<dp::ControlPoint> points;
    // These are outer corners, not pixel centres: a 100 x 50 raster gives (0,0), (100,0), (100,50)
    // and (0,50).
    for (const QPointF &pixel : {QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()),
                                 QPointF(0, size.height())})
        points.append({pixel, transform.map(pixel)});
    return points;
}

QString writeRasterTabFile(const dp::RasterDataObject &raster, const QString &imagePath)
{
    const QVector<dp::ControlPoint> points = tabControlPoints(raster);
    const cs::CoordSystemPtr system = raster.coordSystem();
    if (!system)
        throw std::runtime_error(tr("Координатная система растра не определена").toStdString());
    const QFileInfo image(imagePath);
    // Just the last suffix is dropped, so "a.b.tif" gives "a.b.tab".
    const QString path = image.dir().absoluteFilePath(image.completeBaseName() + QStringLiteral(".tab"));

    QString text = QStringLiteral("!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n");
    text += QStringLiteral("  File \"%1\"\n  Type \"RASTER\"\n").arg(image.fileName());
    for (int i = 0; i < points.size(); ++i) {
        const dp::ControlPoint &p = points[i];
        // Map coordinates come first, then the pixel. A comma follows each point but the last,
        // which closes the list.
        text += QStringLiteral("  (%1,%2) (%3,%4) Label \"Pt %5\"%6\n")
                    .arg(utils::toString(p.map.x()), utils::toString(p.map.y()), utils::toString(p.pixel.x()),
                         utils::toString(p.pixel.y()))
                    .arg(i + 1)
                    .arg(i + 1 < points.size() ? QStringLiteral(",") : QString());
    }
    text += QStringLiteral("  ") + clauseOf(*system) + QLatin1Char('\n');
    try {
        text += QStringLiteral("  Units \"%1\"\n").arg(system->unit().name());
    } catch (const std::exception &) {
        // A system without a known unit: readers take the clause's own.
    }

    // QSaveFile replaces the target at commit(), so a failed write keeps the earlier file.
    QSaveFile file(path);
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    if (!file.open(QIODevice::WriteOnly) || file.write(codec ? codec->fromUnicode(text) : text.toUtf8()) < 0
        || !file.commit())
        throw std::runtime_error(tr("Не могу записать файл %1: %2").arg(path, file.errorString()).toStdString());
    return path;
}

} // namespace norvia::raster
