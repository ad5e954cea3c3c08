#pragma once
// The GetMap request of a layer set for one view: which system it names,
// the clip against the layers' bounds, the nine query pairs in their order
// with their number texts, and the parameters that return with the answer
// so that it can be placed.

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/wms/WmsCapabilitiesParams.h>
#include <norvia/wms/WmsObjectDefinition.h>
#include <norvia/yarvik/WebParameterList.h>

#include <QRectF>
#include <QSet>
#include <QTransform>
#include <QUrl>

#include <optional>

namespace norvia {

// The text a request names for a map system: "EPSG:n" or "ESRI:n" from the
// code it was made from, else "EPSG:" and the code the system services find.
QString crsForCoordSystem(const cs::CoordSystemPtr &system);

// The systems every chosen layer offers (inherited ones included), in the
// first layer's order.
QStringList supportedCrs(const WmsObjectDefinition &definition, const WmsCapabilitiesParams &capabilities);

struct WmsView
{
    // The view's own system as the request names it (crsForCoordSystem).
    QString crs;
    QRectF sceneRect;
    QRectF deviceRect;
    QTransform sceneToDevice;
    // The system's bounds: the limit where the layers declare none.
    QRectF systemBounds;
    // The system as a clause, returned with the answer.
    QString prj;
};

struct WmsGetMapRequest
{
    QUrl url;
    WebParameterList params;
};

// Null when the view and the layers' bounds do not overlap: nothing is to be sent.
std::optional<WmsGetMapRequest> buildGetMapRequest(const WmsObjectDefinition &definition,
                                                   const WmsCapabilitiesParams &capabilities, const QUrl &serverUrl,
                                                   const QStringList &supported, const WmsView &view);

} // namespace norvia
