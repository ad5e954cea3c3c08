/*
 * Carries out requests of the link on an in-process map object and packs the results into reply
 * frames. The handler switches on the request code, decodes the payload into the struct that code
 * carries, calls the map and serialises the outcome under the reply code. It keeps no state of its
 * own: a selection, view type or colour set by one request lives in the referenced map and shows
 * in later answers. A code outside the switch gets no frame.
 */
#include "DrovaneFake.h"

#include <norvia/panorama/PanoramaSocketClient.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/render/Viewport.h>

#include <QBuffer>
#include <QFileInfo>

namespace norvia::testing {

namespace {

template <class S>
QList<QByteArray> answer(qint8 code, const S &payload)
{
    // The buffer writes straight into this array, so it holds the complete frame once writeFrame
    // returns. A list of one chunk also means that LoopbackServer sends the answer without a
    // pause.
    QByteArray frame;
    QBuffer buffer(&frame);
    buffer.open(QIODevice::WriteOnly);
    writeFrame(payload, &buffer, code);
    return {frame};
}

template <class S>
S request(const QByteArray &payload)
{
    S read;
    // Requests and answers share the payload structs, so the reader used for answers also decodes
    // requests.
    decodeResponse(payload, read);
    return read;
}

} // namespace

LoopbackServer::Handler drovaneHandler(PanoramaInterface &kitMap)
{
    return [&kitMap](qint8 code, const QByteArray &payload) -> QList<QByteArray> {
        // A reply has the code after its request: 9 is answered with 10. The sum is an int, hence
        // the cast back.
        const qint8 reply = qint8(code + 1);
        const PanoramaEmptyDataStruct none;
        switch (code) {
        case 1: {
            const bool opened = kitMap.openMapFile(request<PanoramaStringDataStruct>(payload).text);
            // Called for its effect on the map, the returned system is dropped. The test that
            // compares the served map with a direct one makes the same call after opening.
            if (opened)
                kitMap.coordSystemFromMap();
            return answer(reply, PanoramaResultStruct{opened});
        }
        case 3:
            kitMap.closeMap();
            return answer(reply, none);
        case 5:
            return answer(reply, PanoramaResultStruct{true});
        case 7:
            return answer(reply, PanoramaStringDataStruct{kitMap.name()});
        case 9:
            return answer(reply, PanoramaRectDataStruct{kitMap.boundingRect()});
        case 11:
            return answer(reply, PanoramaStringDataStruct{kitMap.coordSystemFromMap()->prjStr()});
        case 13: {
            const auto asked = request<PanoramaImageRequestStruct>(payload);
            // The request brings only the two rectangles and the scale; the coordinate system is
            // taken from the map itself.
            const render::MapViewport viewport(asked.deviceRect, asked.mapRect, kitMap.coordSystemFromMap());
            const PanoramaImageParams painted = kitMap.image(viewport, asked.scale);
            // The picture travels as PNG bytes. The last member starts empty and the buffer below
            // fills it in place.
            PanoramaImageResponseStruct response{painted.firstRect, painted.secondRect, {}};
            QBuffer png(&response.imageData);
            png.open(QIODevice::WriteOnly);
            painted.image.save(&png, "PNG");
            return answer(reply, response);
        }
        case 15: {
            const auto asked = request<PanoramaSelectInObjectStruct>(payload);
            // Without clearExists the hit objects are toggled, not simply added. The count is
            // reduced to whether anything came back.
            const int count = kitMap.selectionInObject(
                asked.objQuery, asked.clearExists ? render::RasterSelectReplace : render::RasterSelectToggle, false);
            return answer(reply, PanoramaResultStruct{count != 0});
        }
        case 17:
            kitMap.clearSelection();
            return answer(reply, none);
        case 19:
            // One number serves both the vector and the raster question of the client: 1 for an
            // editable vector map, 2 otherwise.
            return answer(reply, PanoramaIntStruct{kitMap.canVectorEdit() ? 1 : 2});
        case 21: {
            PanoramaZCoordinateStruct height;
            // The call returns the number and gets succ as its out argument, so both members of
            // the answer come from one call.
            height.height = kitMap.height(request<PanoramaPointStruct>(payload).point, height.succ);
            return answer(reply, height);
        }
        case 23:
            return answer(reply, PanoramaResultStruct{false});
        case 25:
            return answer(reply, PanoramaIntStruct{kitMap.selectionCount()});
        case 27:
            // Takes what follows the first dot of the file name: "/data/a.sit" gives "sit",
            // "a.b.map" would give "b.map".
            return answer(reply, PanoramaStringDataStruct{
                                     QFileInfo(request<PanoramaStringDataStruct>(payload).text).completeSuffix()});
        case 29:
            return answer(reply, PanoramaObjectsStruct{kitMap.getSelectedGeometries(nullptr)});
        case 31:
        case 33:
            // The kit map of the tests takes no edits.
            return answer(reply, PanoramaIntListDataStruct{});
        case 35:
            return answer(reply, PanoramaVariantListDataStruct{kitMap.listLayers()});
        case 37:
        case 39:
            // The ids asked for come back unchanged and the map is not touched, so
            // deleteObjects({3, 4}) yields {3, 4}.
            return answer(reply, request<PanoramaIntListDataStruct>(payload));
        case 41: {
            const int layer = request<PanoramaIntStruct>(payload).value;
            const QRectF frame = kitMap.boundingRect();
            PanoramaObjectsStruct objects;
            // The map is asked for the objects in its whole frame, and the layer is picked out
            // here. A layer without objects gives an empty list.
            for (const PanoramaObjectParameter &object : kitMap.selectionForInfo(QPolygonF(frame), false))
                if (object.layerNum == layer)
                    objects.objects.append(object);
            return answer(reply, objects);
        }
        case 43:
            kitMap.setLanguage(request<PanoramaStringDataStruct>(payload).text);
            return answer(reply, none);
        case 45:
            return answer(reply, PanoramaRectDataStruct{kitMap.boundingPictureRect()});
        case 47:
            return answer(reply, PanoramaColorStruct{kitMap.getBackColor()});
        case 49:
            return answer(reply, PanoramaIntStruct{kitMap.getViewType()});
        case 51:
            kitMap.setViewType(PanoramaViewType(request<PanoramaIntStruct>(payload).value));
            return answer(reply, none);
        case 53:
            return answer(reply, PanoramaIntStruct{kitMap.getNodeView() ? 1 : 0});
        case 55:
            kitMap.setNodeView(request<PanoramaIntStruct>(payload).value != 0);
            return answer(reply, none);
        case 57:
            kitMap.setBackColor(request<PanoramaColorStruct>(payload).color);
            return answer(reply, none);
        default:
            // With no chunks the server writes nothing back.
            return {};
        }
    };
}

} // namespace norvia::testing
