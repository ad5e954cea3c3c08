/*
 * Builds a GetMap request from a view, a layer definition and the server's capabilities, without
 * sending anything. It picks the system to ask in, cuts the view down to the area served in that
 * system, converts that area to pixels and writes the query. The geometry is also stored in side
 * parameters, from which the answer is placed later.
 */
#include <norvia/wms/WmsGetMap.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/ProjLibMetadata.h>
#include <norvia/yarvik/WebUrl.h>

#include <algorithm>
#include <cmath>

namespace norvia {

namespace {

QString number(double value)
{
    // Fixed notation keeps exponents out of the query: 1234567.5 becomes 1234567.500000 and not
    // 1.23457e+06.
    return QString::number(value, 'f', 6);
}

QString pixels(double value)
{
    // Rounds to whole pixels but never below one, so a sliver 0.3 wide still asks for 1 and 511.6
    // asks for 512.
    return QString::number(std::max<qint64>(1, std::llround(value)));
}

} // namespace

QString crsForCoordSystem(const cs::CoordSystemPtr &system)
{
    // A null system gives an empty name.
    if (!system)
        return QString();
    const cs::CoordSystem::SourceData &source = system->sourceData();
    if (source.type == cs::CoordSystem::Epsg)
        return QStringLiteral("%1:%2").arg(cs::ProjLibMetadata::EPSG).arg(source.text.toInt());
    if (source.type == cs::CoordSystem::Esri)
        return QStringLiteral("%1:%2").arg(cs::ProjLibMetadata::ESRI).arg(source.text.toInt());
    return QStringLiteral("%1:%2").arg(cs::ProjLibMetadata::EPSG).arg(system->epsg());
}

// Intersects the lists of all layers, because one request carries a single system for all of them.
// The first layer's order is kept: A,B,C against C,A leaves A,C.
QStringList supportedCrs(const WmsObjectDefinition &definition, const WmsCapabilitiesParams &capabilities)
{
    const QList<WmsLayerProperties> &layers = definition.layers();
    if (layers.isEmpty())
        return {};
    QStringList result = capabilities.crsList(layers.first().name);
    for (int i = 1; i < layers.size(); ++i) {
        const QStringList offered = capabilities.crsList(layers[i].name);
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [&](const QString &crs) { return !offered.contains(crs); }),
                     result.end());
    }
    return result;
}

std::optional<WmsGetMapRequest> buildGetMapRequest(const WmsObjectDefinition &definition,
                                                   const WmsCapabilitiesParams &capabilities, const QUrl &serverUrl,
                                                   const QStringList &supported, const WmsView &view)
{
    const QString version = capabilities.param(QStringLiteral("version")).toString();
    const int versionNumber = capabilities.versionInt();
    const QHash<QString, QRectF> bounds = capabilities.rectsLayers(definition.listLayerNames());

    // The view's own system whenever every layer serves it; the definition's
    // text (with the view's coordinates) only where none fits.
    QString requestCrs = definition.crs();
    QRectF limit;
    // Letter case is ignored here, but the box must be looked up under the definition's spelling,
    // since hash keys are case-sensitive.
    if (view.crs.compare(definition.crs(), Qt::CaseInsensitive) == 0) {
        requestCrs = view.crs;
        limit = bounds.value(definition.crs());
    } else if (bounds.contains(view.crs) || supported.contains(view.crs)) {
        requestCrs = view.crs;
        limit = bounds.value(view.crs);
    }
    // A missing box arrives as an empty rectangle and is replaced by the system's own bounds. The
    // negated test also catches NaN sizes, for which every comparison is false.
    if (!(limit.width() > 0 && limit.height() > 0))
        limit = view.systemBounds;

    const QRectF clip = view.sceneRect.intersected(limit);
    // The view lies outside the served area; the caller gets no request and must not wait for an
    // answer.
    if (!(clip.width() > 0 && clip.height() > 0))
        return std::nullopt;
    // Size follows the clip and not the window, which keeps the view's scale: if 1000 units span
    // 500 pixels, a clip 400 wide asks for 200.
    const QRectF device = view.sceneToDevice.mapRect(clip);

    // The override inverts the standard rule rather than forcing a swap. For x 30 to 40 and y 50
    // to 60 the box is 30,50,40,60 unswapped and 50,30,60,40 swapped, each number with six
    // decimals.
    const bool swap = WmsCapabilitiesParams::isSwapAxis(requestCrs, versionNumber) != definition.isOverrideSwapAxis();
    const QString box = QString::fromLatin1(swap ? "%2,%1,%4,%3" : "%1,%2,%3,%4")
                            .arg(number(clip.x()), number(clip.y()), number(clip.x() + clip.width()),
                                 number(clip.y() + clip.height()));

    WmsGetMapRequest request;
    request.url = serverUrl;
    // The configured address wins; the one announced in the capabilities is used only when it is
    // invalid.
    if (!request.url.isValid()) {
        const QVariant announced = capabilities.param(QStringLiteral("GetMap"));
        if (!announced.isNull())
            request.url = QUrl(announced.toString(), QUrl::TolerantMode);
    }
    setParametersToUrl(request.url,
                       {{QStringLiteral("FORMAT"), definition.imageFormat()},
                        {QStringLiteral("LAYERS"), definition.listLayerNames().join(QLatin1Char(','))},
                        {versionNumber < 130 ? QStringLiteral("SRS") : QStringLiteral("CRS"), requestCrs},
                        {QStringLiteral("WIDTH"), pixels(device.width())},
                        {QStringLiteral("HEIGHT"), pixels(device.height())},
                        {QStringLiteral("STYLES"), definition.listStyleNames().join(QLatin1Char(','))},
                        {QStringLiteral("REQUEST"), QStringLiteral("GetMap")},
                        {QStringLiteral("BBOX"), box},
                        {QStringLiteral("VERSION"), version}});
    // The clip is stored unswapped, in scene order, whatever the axis order of BBOX.
    // WmsDataObject::placeAnswer reads these keys back.
    request.params.setValue(QStringLiteral("sceneResult"), clip);
    request.params.setValue(QStringLiteral("deviceResult"), device);
    request.params.setValue(QStringLiteral("epsg"), requestCrs);
    request.params.setValue(QStringLiteral("prj"), view.prj);
    request.params.setValue(QStringLiteral("sceneSource"), view.sceneRect);
    request.params.setValue(QStringLiteral("deviceSource"), view.deviceRect);
    return request;
}

} // namespace norvia
