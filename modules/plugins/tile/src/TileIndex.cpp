/*
 * Builds the level list of a pyramid and picks levels from it by pixel size. The constructor runs
 * checkDir on the root and then on its direct subfolders; checkDir opens the folder's shapefile
 * and has initPointScale measure one tile near the middle of the extent. The constructor then
 * settles which field names the tiles of each level. findNearParam and findDraftParam afterwards
 * only compare the measured sizes, so they open no files.
 */
#include "TileIndex.h"

#include <norvia/Logger.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Query.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/handles/Handles.h>
#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>

#include <gdal.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace norvia {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("QObject", text); }

const dp::GeometryAttributeDefinition *firstGeometry(const dp::Table &table)
{
    for (const auto &attribute : table.tableSchema().attributes())
        if (const auto *geometry = dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.data()))
            return geometry;
    return nullptr;
}

const dp::SimpleAttributeDefinition *firstSimple(const dp::Table &table)
{
    for (const auto &attribute : table.tableSchema().attributes())
        if (const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(attribute.data()))
            return simple;
    return nullptr;
}

} // namespace

// A null source or an object that is no table leaves m_table null; checkDir then skips the
// measurement.
TileIndexParam::TileIndexParam(const std::shared_ptr<dp::DataSource> &source)
    // The empty name stands for a shapefile's one layer.
    : m_source(source), m_table(std::dynamic_pointer_cast<dp::Table>(
                            source ? source->openDataObject(dp::NamedObjectDefinition::emptyInstance()) : nullptr))
{
}

int nearLevel(const QVector<double> &widths, double x)
{
    // With widths 1, 2, 4 and x = 3, levels 0 and 1 are fine enough and 1 is nearer, so it wins;
    // with x = 0.5 none is, and level 0 is returned as the nearest coarser one. The strict
    // comparisons keep the first of equals. An unmeasured width of 0 counts as finer than any
    // positive x.
    int finer = -1;
    int coarser = -1;
    for (int i = 0; i < widths.size(); ++i) {
        const double w = widths[i];
        if (w <= x) {
            if (finer < 0 || x - w < x - widths[finer])
                finer = i;
        } else if (coarser < 0 || w - x < widths[coarser] - x) {
            coarser = i;
        }
    }
    return finer >= 0 ? finer : coarser;
}

int draftLevel(const QVector<double> &widths)
{
    int draft = -1;
    for (int i = 0; i < widths.size(); ++i)
        if (draft < 0 || widths[i] > widths[draft])
            draft = i;
    return draft;
}

QString tileFilePath(const QDir &level, const QString &name)
{
    // The pattern needs "://", so a drive path such as C:/tiles/a.tif passes it and is judged by
    // isFile below.
    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("/vsi"), Qt::CaseInsensitive)
        || url.match(trimmed).hasMatch())
        return {};
    const QFileInfo file(level.absoluteFilePath(trimmed));
    return file.isFile() ? file.absoluteFilePath() : QString();
}

TileIndex::TileIndex(const dp::CatalogDefinition *definition, dp::DataProvider *ogrProvider) : m_ogrProvider(ogrProvider)
{
    const QDir root = definition ? definition->dir() : QDir();
    const TileIndexParamPtr first = checkDir(root);
    if (!first || !first->table())
        throw std::logic_error(tr("Не найден индекс SHP в каталоге %1").arg(root.absolutePath()).toStdString());
    if (const auto *geometry = firstGeometry(*first->table())) {
        m_geoRect = geometry->geoRect();
        m_geometryName = geometry->name();
    }
    const QRectF extent = m_geoRect.rect();
    // The negated form also refuses a NaN size, which a test for <= 0 would let through.
    if (m_geoRect.isUnknown() || !m_geoRect.coordSystem() || !(extent.width() > 0) || !(extent.height() > 0))
        throw std::logic_error(tr("Координатная система не определена").toStdString());
    if (const auto *simple = firstSimple(*first->table()))
        m_fileFieldName = simple->name();
    m_levels.append(first);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (const TileIndexParamPtr level = checkDir(QDir(root.absoluteFilePath(name))))
            m_levels.append(level);
    // A level whose index names the field otherwise would draw nothing while
    // its measured pixel size makes it the level of some views.
    for (const auto &level : m_levels) {
        const auto *own = level->table() ? firstSimple(*level->table()) : nullptr;
        // If the root names its tiles in "location" and this level has only "path", "path" is
        // used; if it has both, "location" is.
        const bool hasRootField = level->table() && level->table()->tableSchema().names().contains(m_fileFieldName);
        level->setFileFieldName(hasRootField || !own ? m_fileFieldName : own->name());
    }
}

TileIndexParamPtr TileIndex::checkDir(const QDir &dir)
{
    QDir listing(dir);
    listing.setNameFilters({QStringLiteral("*.shp")});
    // IgnoreCase puts a.shp before B.shp; only the first file in this order becomes the index.
    const QStringList files = listing.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (files.isEmpty())
        return nullptr;
    auto *provider = qobject_cast<OgrDataProvider *>(m_ogrProvider.data());
    if (!provider)
        return nullptr;
    auto definition = std::make_shared<OgrFileDefinition>(dir.absoluteFilePath(files.first()));
    definition->setCodecByName("UTF-8");
    definition->setAccessMode(dp::Access_ReadOnly);
    auto source = std::make_shared<OgrDataSource>(definition, provider);
    auto level = std::make_shared<TileIndexParam>(source);
    // A level without a table is still returned, with width 0: the constructor refuses it as the
    // root but keeps it as a subfolder.
    if (level->table())
        initPointScale(*level, dir);
    level->setBaseDir(dir);
    return level;
}

void TileIndex::initPointScale(TileIndexParam &level, const QDir &dir) const
{
    const dp::Table &table = *level.table();
    const auto *geometryAttribute = firstGeometry(table);
    if (!geometryAttribute)
        return;
    const QRectF extent = geometryAttribute->boundingRectF();
    // The sample is a small square at the centre: an extent 5000 wide starting at x = 0 gives side
    // 5 and a sample from 2497.5 to 2502.5. If the query finds no footprint there, the width stays
    // 0.
    const double side = extent.width() / 1000;
    const QRectF sample(extent.x() + extent.width() * 0.5 - side * 0.5, extent.y() + extent.height() * 0.5 - side * 0.5,
                        side, side);
    const dp::CursorPtr cursor = table.select(
        dp::QuerySelectInMbr(dp::GeoRect(sample, geometryAttribute->coordSystem()), table.tableSchema().names()),
        utils::PageRange(0, utils::PageRange::All));
    if (!cursor || !cursor->moveNext() || !cursor->item())
        return;
    const dp::FeaturePtr feature = cursor->item();
    const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(
        feature->getAttribute(geometryAttribute->name()).value<serialization::SerializablePtr>());
    const auto *field = firstSimple(table);
    if (!geometry || !field)
        return;
    const QString path = tileFilePath(dir, feature->getAttribute(field->name()).toString());
    if (path.isEmpty())
        return;
    const handles::GdalDataset raster(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    // The exception leaves through checkDir and the constructor, so one unreadable sample tile in
    // any level stops the whole index from being built.
    if (!raster)
        throw std::logic_error(CPLGetLastErrorMsg());
    const int width = GDALGetRasterXSize(raster.get());
    // A footprint 1000 units wide over 500 pixels gives 2 units per pixel. A zero divisor would
    // give infinity, which draftLevel would then pick as the coarsest.
    if (width > 0)
        level.setWidthByPixel(geometry->boundingRect().width() / width);
    LOG_INFO("%s", qPrintable(QStringLiteral("%1 - %2").arg(dir.absolutePath()).arg(level.widthByPixel())));
}

// Keeps the order of m_levels, since positions found in this list are used to index m_levels.
QVector<double> TileIndex::widths() const
{
    QVector<double> result;
    for (const auto &level : m_levels)
        result.append(level->widthByPixel());
    return result;
}

TileIndexParamPtr TileIndex::findNearParam(double x) const
{
    const int at = nearLevel(widths(), x);
    return at >= 0 ? m_levels[at] : nullptr;
}

TileIndexParamPtr TileIndex::findDraftParam() const
{
    const int at = draftLevel(widths());
    return at >= 0 ? m_levels[at] : nullptr;
}

} // namespace norvia
