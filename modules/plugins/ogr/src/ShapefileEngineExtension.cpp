/*
 * Lets the engine read a shapefile table through the VirtualShape module, giving the module's
 * arguments and the layout of its columns. Both methods ask shapefileTable first, so they agree on
 * which objects qualify; others get an empty module name or the base layout.
 */
#include <norvia/ogr/ShapefileEngineExtension.h>

#include <norvia/ogr/OgrTable.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/utils/Paths.h>

#include <QDir>
#include <QTextCodec>

namespace norvia {

namespace {

// VirtualShape opens only a ".shp" set (no ".shz", no other format).
const OgrTable *shapefileTable(const dp::DataObject &object)
{
    const auto *table = qobject_cast<const OgrTable *>(&object);
    if (!table || !table->isShapefile())
        return nullptr;
    const QFileInfo file(table->sourcefilePath());
    return utils::hasSuffix(file, QStringLiteral("shp")) && file.exists() ? table : nullptr;
}

} // namespace

QString ShapefileEngineExtension::acceptingModule(const dp::DataObject &object, QList<QVariant> &args)
{
    const OgrTable *table = shapefileTable(object);
    if (!table)
        return QString();
    const QFileInfo file(table->sourcefilePath());
    const cs::CoordSystemPtr system = table->coordSystem();
    // The path goes without its suffix: "/data/roads.shp" becomes "/data/roads". Without a
    // coordinate system the code is -1.
    args << QFileInfo(file.dir(), file.completeBaseName()).filePath() << QString::fromLatin1(table->codec()->name())
         << (system ? system->epsg() : -1);
    return QStringLiteral("VirtualShape");
}

engine::TableLayout ShapefileEngineExtension::tableLayout(const dp::DataObject &object) const
{
    if (!shapefileTable(object))
        return EngineExtension::tableLayout(object);
    // PKUID counts from 1 and shapefile features from 0, so feature 0 is row 1.
    return {engine::TableLayout::IdPlusOne, QStringLiteral("Geometry"), QString(), QStringLiteral("PKUID")};
}

} // namespace norvia
