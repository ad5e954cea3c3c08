#pragma once
// The levels of a tile pyramid: a folder whose shapefile indexes one tile
// per feature (footprint geometry, file name in the first field), and
// below it one folder per further level with an index of its own. Folders
// and files are taken in name order, so every file system gives the same
// levels; the index is complete after construction and only read after.

#include <norvia/dp/CatalogDefinition.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Table.h>

#include <QDir>
#include <QPointer>

namespace norvia {

class TileIndexParam
{
public:
    explicit TileIndexParam(const std::shared_ptr<dp::DataSource> &source);

    const std::shared_ptr<dp::Table> &table() const { return m_table; }
    // Map units of one tile pixel; 0 when it could not be measured.
    double widthByPixel() const { return m_widthByPixel; }
    void setWidthByPixel(double width) { m_widthByPixel = width; }
    // A QDir of its own for each caller: QDir fills its caches lazily, and
    // the drawing threads share the level.
    QDir baseDir() const { return QDir(m_baseDir.path()); }
    void setBaseDir(const QDir &dir) { m_baseDir = dir; }
    // The field naming the level's tiles: the root index's when this
    // index has it, else this index's own first field (the one measured).
    const QString &fileFieldName() const { return m_fileFieldName; }
    void setFileFieldName(const QString &name) { m_fileFieldName = name; }

private:
    std::shared_ptr<dp::DataSource> m_source;
    std::shared_ptr<dp::Table> m_table;
    double m_widthByPixel = 0;
    QDir m_baseDir{QString()};
    QString m_fileFieldName;
};

using TileIndexParamPtr = std::shared_ptr<TileIndexParam>;

// The position of the level to draw a view of `x` map units per pixel:
// the coarsest at least as fine as the view (the first of equals), else the
// finest of the coarser ones; -1 without levels.
int nearLevel(const QVector<double> &widths, double x);
// The coarsest level (the first of equals); -1 without levels.
int draftLevel(const QVector<double> &widths);

// The tile file a name of an index stands for, resolved against the level
// folder: empty unless it is an existing regular file. Names of GDAL's
// virtual file systems ("/vsi…") and URLs ("scheme://…") are refused, so a
// foreign index cannot make a drawing read from the network.
QString tileFilePath(const QDir &level, const QString &name);

class TileIndex
{
public:
    // Throws std::logic_error "Не найден индекс SHP в каталоге %1" without a
    // root index, "Координатная система не определена" without an extent in
    // a known system, and the OGR provider's errors.
    TileIndex(const dp::CatalogDefinition *definition, dp::DataProvider *ogrProvider);

    // The level of one folder; null when it holds no shapefile.
    TileIndexParamPtr checkDir(const QDir &dir);

    dp::GeoRect geoRect() const { return m_geoRect; }
    const QString &fileFieldName() const { return m_fileFieldName; }
    const QString &geometryName() const { return m_geometryName; }
    const QList<TileIndexParamPtr> &levels() const { return m_levels; }

    TileIndexParamPtr findNearParam(double x) const;
    TileIndexParamPtr findDraftParam() const;

private:
    void initPointScale(TileIndexParam &level, const QDir &dir) const;
    QVector<double> widths() const;

    QPointer<dp::DataProvider> m_ogrProvider;
    dp::GeoRect m_geoRect;
    QList<TileIndexParamPtr> m_levels;
    QString m_fileFieldName;
    QString m_geometryName;
};

} // namespace norvia
