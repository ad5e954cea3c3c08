#include <norvia/map/SpatialFileWriteGeometry.h>

#include <norvia/map/ObjConverter.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/utils/Exceptions.h>

#include <QVariant>

#include <string>

namespace norvia::map {

namespace {

void check(int result, const char *what)
{
    if (result != 0)
        throw err::FunctionReturnsErrorCode(std::string(what) + " returned " + std::to_string(result));
}

} // namespace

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
            if (compressed && ownCompressionCentre(header.mbr, centre))
                compressed->setCompressionOrigin(centre);
        }
    }
    check(file.prepareNewObj(header), "mapFile->PrepareNewObj");
    check(converter.writeRegular(file, header), "writer.writeRegular");
    check(file.commitNewObj(header), "mapFile->commitNewObj");
    return 0;
}

} // namespace norvia::map
