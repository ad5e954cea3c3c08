/*
 * Stores one converted object in a map file: bounds and compression are settled in the header
 * first, then the record is prepared, its data written and the object committed.
 */
#include <norvia/map/SpatialFileWriteGeometry.h>

#include "EngineStatus.h"

#include <norvia/map/ObjConverter.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/utils/Exceptions.h>

#include <QVariant>


namespace norvia::map {

int writeGeometry(mimap::SpatialFile &file, mimap::ObjHeader &header, ObjConverter &converter)
{
    header.compressionRequest = 0;
    if (header.geomType() != mimap::GeomNone) {
        const QRectF rect = converter.boundingRect();
        mimap::Bounds<int> bounds;
        if (file.rect2Int(rect, bounds) != 0)
            throw err::UnexpectedValue(QString("rect: %1").arg(QVariant(rect).toString()).toStdString());
        header.setMBR(bounds);
        if (converter.compression() == ObjConverter::BlockCentre) {
            header.compressionRequest = 1;
        } else if (converter.compression() == ObjConverter::OwnCentre) {
            mimap::Point2D<int> centre;
            auto compressed = dynamic_cast<mimap::ObjCompressed *>(&header);
            // Reads the bounds that setMBR stored above, so that call has to come first. When the
            // header is not a compressed kind, or its bounds do not fit around one centre, the
            // compression origin is left untouched.
            if (compressed && ownCompressionCentre(header.mbr, centre))
                compressed->setCompressionOrigin(centre);
        }
    }
    checkEngine(file.prepareNewObj(header), "mapFile->PrepareNewObj");
    checkEngine(converter.writeRegular(file, header), "writer.writeRegular");
    checkEngine(file.commitNewObj(header), "mapFile->commitNewObj");
    return 0;
}

} // namespace norvia::map
