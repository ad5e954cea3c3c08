/*
 * Turns a file or an in-memory buffer into a model that answers questions about the drawing.
 * open() has GDAL open the dataset, then readEntities() walks every layer once to fill the shared
 * entity list and the extents, from which getExtents() and createRasterView() answer later.
 * selectInRegion() goes back to the dataset, and queryCoordSystem() looks for a .prj file beside
 * the drawing. Failures travel through the thread's current error, so open() relies on its caller
 * having cleared that error with a CallScope.
 */
#include "DrawingModel.h"

#include "CurrentError.h"
#include "DrawingRasterView.h"
#include "Selection.h"

#include <cpl_vsi.h>
#include <ogr_api.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tesquo {

// The model owns the dataset from construction on, so each exit after that point goes through
// release() instead of closing the dataset here.
DrawingModel *DrawingModel::open(const QString &path, const char *const *drivers, const std::string &memoryName)
{
    const QByteArray name = path.toUtf8();
    GDALDatasetH dataset =
        GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, drivers, nullptr, nullptr);
    // GDAL's own message is kept when there is one; the generic text only makes sure that a null
    // result comes with an error.
    if (!dataset) {
        if (currentError().empty())
            addErrorPart(CPLE_OpenFailed, (QStringLiteral("Cannot open the drawing '%1'").arg(path)).toStdWString());
        return nullptr;
    }
    auto *model = new DrawingModel(dataset, path, memoryName);
    if (!model->readEntities()) {
        model->m_memoryName.clear(); // the caller unlinks what it made
        model->release();
        return nullptr;
    }
    // Only a DXF file is read a second time, as plain text, for its units; with other drivers
    // m_units stays unspecified.
    if (std::string(GDALGetDriverShortName(GDALGetDatasetDriver(dataset))) == "DXF")
        model->m_units = readDxfUnits(path);
    return model;
}

DrawingModel::DrawingModel(GDALDatasetH dataset, const QString &path, const std::string &memoryName)
    : m_dataset(dataset), m_path(path), m_memoryName(memoryName)
{
}

DrawingModel::~DrawingModel()
{
    // Safe (views keep the entities), but the owner released things out of order.
    if (m_entities.use_count() > 1)
        qWarning("tesquo: a raster view outlives its drawing %s", qPrintable(m_path));
    // The dataset must close before the unlink, because GDAL reads the /vsimem/ file in place
    // while it is open.
    m_dataset.reset();
    if (!m_memoryName.empty())
        VSIUnlink(m_memoryName.c_str());
}

void DrawingModel::release()
{
    delete this;
}

// Success is judged by the current error, not by a return code of the layer loop, so an error left
// from before the call would make a good drawing fail.
bool DrawingModel::readEntities()
{
    auto entities = std::make_shared<Entities>();
    for (int i = 0; i < GDALDatasetGetLayerCount(m_dataset.get()); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(m_dataset.get(), i);
        OGR_L_ResetReading(layer);
        // The handle frees each feature at the end of its turn; the geometry belongs to the
        // feature and must not be freed or kept.
        while (const norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
            appendEntities(feature.get(), *entities);
            OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
            if (geometry && !OGR_G_IsEmpty(geometry)) {
                OGREnvelope3D box;
                OGR_G_GetEnvelope3D(geometry, &box);
                // The first geometry sets the box and later ones widen it. Starting from a zero
                // box would wrongly pull the origin into the extents of a distant drawing.
                if (!m_extents) {
                    m_extents = DwgDgn::Extents3d{box.MinX, box.MinY, box.MinZ, box.MaxX, box.MaxY, box.MaxZ};
                } else {
                    DwgDgn::Extents3d &e = *m_extents;
                    e.minX = std::min(e.minX, box.MinX);
                    e.minY = std::min(e.minY, box.MinY);
                    e.minZ = std::min(e.minZ, box.MinZ);
                    e.maxX = std::max(e.maxX, box.MaxX);
                    e.maxY = std::max(e.maxY, box.MaxY);
                    e.maxZ = std::max(e.maxZ, box.MaxZ);
                }
            }
        }
    }
    m_entities = std::move(entities);
    // A reader that gives up part way reports a failure and ends the layer early.
    return currentError().empty();
}

bool DrawingModel::getExtents(DwgDgn::Extents3d &extents)
{
    CallScope scope;
    if (!m_extents) {
        addErrorPart(CPLE_AppDefined, L"The drawing has no entities");
        return false;
    }
    extents = *m_extents;
    return true;
}

DwgDgn::LinearUnitCode DrawingModel::linearUnits()
{
    return m_units;
}

int DrawingModel::selectInRegion(const vmath::vec3<double> *region, int count, DwgDgn::FeatureServices *services)
{
    CallScope scope;
    return selectEntities(m_dataset.get(), region, count, services);
}

// The view takes a share of the entity list, not a pointer to the model, and the caller ends it
// with its own release().
DwgDgn::RasterView *DrawingModel::createRasterView()
{
    CallScope scope;
    return new DrawingRasterView(m_entities);
}

void DrawingModel::queryCoordSystem(DwgDgn::GeoServices *services)
{
    CallScope scope;
    // A drawing in GDAL's memory file system has no neighbouring files on disk to look at.
    if (m_path.startsWith(QLatin1String("/vsimem/")))
        return;
    const QFileInfo drawing(m_path);
    // Only the last suffix is replaced: "site.v2.dxf" looks for "site.v2.prj".
    const QFileInfo prj(drawing.dir().filePath(drawing.completeBaseName() + QStringLiteral(".prj")));
    // A missing .prj is a normal case: neither callback runs and no error is set.
    if (!prj.exists())
        return;
    QFile file(prj.filePath());
    if (prj.isDir() || !file.open(QIODevice::ReadOnly)) {
        addErrorPart(CPLE_OpenFailed, QStringLiteral("Cannot read the coordinate system file '%1'")
                                          .arg(prj.filePath())
                                          .toStdWString());
        services->onError();
        return;
    }
    const std::wstring wkt = QString::fromUtf8(file.readAll()).trimmed().toStdWString();
    services->onCoordSystem(wkt.c_str());
}

// A text DXF is a series of line pairs, a group code and then its value. The codes are often
// padded with blanks, hence the trimming. The pairs "9", "$INSUNITS" and "70", "6" give
// LinearUnitCode(6); a number outside the enum's range gives unspecified.
DwgDgn::LinearUnitCode readDxfUnits(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return DwgDgn::Units_Unspecified;
    bool inHeader = false;
    bool unitsNext = false;
    QByteArray previous;
    while (!file.atEnd()) {
        const QByteArray code = file.readLine().trimmed();
        if (file.atEnd())
            break;
        const QByteArray value = file.readLine().trimmed();
        // The variable is only looked for in the header, so the rest of a large file is not read.
        if (code == "0" && value == "ENDSEC" && inHeader)
            break;
        if (code == "2" && value == "HEADER" && previous == "SECTION")
            inHeader = true;
        else if (inHeader && code == "9")
            unitsNext = value == "$INSUNITS";
        else if (inHeader && unitsNext && code == "70") {
            bool ok = false;
            const int units = value.toInt(&ok);
            return ok && units >= 0 && units <= DwgDgn::Units_Parsecs ? DwgDgn::LinearUnitCode(units)
                                                                      : DwgDgn::Units_Unspecified;
        }
        // Remembers the value only of a "0" pair, so "2", "HEADER" opens the header only when it
        // directly follows "0", "SECTION".
        previous = code == "0" ? value : QByteArray();
    }
    return DwgDgn::Units_Unspecified;
}

} // namespace tesquo
