/*
 * Builds the attribute list of a table from what SpatiaLite and GeoPackage record about it. Facts
 * about the geometry column travel in one map: readCatalogueRow fills it from a catalogue row,
 * readExtent adds an extent, and makeGeometry turns the finished map into a definition.
 * geometryParams fixes the order of the sources, and later ones mostly fill only what earlier ones
 * left open. tableAttributes then goes through the table's columns and decides for each whether it
 * becomes geometry, raw bytes, a rendition or a plain value.
 */
#include "SqliteMetadata.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteGeometryAttributeDefinition.h"

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/OrvexRect.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace norvia {

const QString SqliteMetadata::mbrMetaKey = QStringLiteral("mbr");

namespace {

// Keys of the parameter map. catalogueKey brings the column names of both catalogues to these
// spellings; SpatiaLite's srid already has its final form and passes unchanged.
const QString fieldNameKey = QStringLiteral("fieldname");
const QString typeKey = QStringLiteral("type");
const QString formatKey = QStringLiteral("format");
const QString sridKey = QStringLiteral("srid");
const QString wktKey = QStringLiteral("wkt");
const QString projKey = QStringLiteral("proj4");
const QString dimensionKey = QStringLiteral("dimension");

// In LIKE an underscore matches any one character and ASCII case is ignored, while the names in
// the IN list must match exactly.
const char listingSql[] =
    "select tbl_name from sqlite_master where type in ('table', 'view') and tbl_name not like ('idx_%') and tbl_name "
    "not like ('%geometry_columns%') and tbl_name not like ('%_metadata') and tbl_name not like ('%spatial_ref_sys%') "
    "and tbl_name not like ('%_rasters') and tbl_name not like ('rtree%') and tbl_name not in ('SpatialIndex', "
    "'spatialite_history', 'ElementaryGeometries', 'vector_layers', 'vector_layers_auth', 'vector_layers_statistics', "
    "'vector_layers_field_infos', 'sql_statements_log', 'geom_cols_ref_sys', 'sqlite_sequence','virts_layer_statistics', "
    "'views_layer_statistics', 'project_defs', 'layer_sub_classes', 'layer_params', 'noaa_rasters', 'noaa_metadata', "
    "'layer_statistics','sqlite_stat1', 'raster_pyramids', 'symbol_bitmaps', 'pattern_bitmaps', 'layer_table_layout', "
    "'fdo_columns', 'gpkg_ogr_contents', 'gpkg_tile_matrix_set', 'gpkg_data_columns', 'gpkg_metadata_reference', "
    "'gpkg_extensions', 'gpkg_contents', 'gpkg_data_column_constraints', 'gpkg_tile_matrix') and tbl_name not like "
    "('%_nodes_check_dupl_codes') and tbl_name not like ('%_nodes_check_dupl_geoms') and tbl_name not like "
    "('%_edges_check_dupl_codes') and tbl_name not like ('%_edges_check_intersections') and tbl_name not like "
    "('%_edges_check_nodes') and tbl_name not like ('%_faces_check_dupl_codes') and tbl_name not like "
    "('%_faces_resolved') and tbl_name not like ('%_curves_resolved') and tbl_name not like ('%_surfaces_resolved') "
    "and tbl_name not like ('%_dangling_nodes') and tbl_name not like ('%_dangling_edges') and tbl_name not like "
    "('%_edges_check_from_to')";

// The left join keeps a table whose SRID has no reference row; its reference columns are then
// NULL. The catalogue's columns come before those of the reference table, which readCatalogueRow
// relies on.
const char spatialiteCatalogueSql[] = "select * from geometry_columns gc left join spatial_ref_sys sr on gc.srid = "
                                      "sr.srid where f_table_name = ? collate nocase";
const char gpkgCatalogueSql[] = "select * from gpkg_geometry_columns gc left join gpkg_spatial_ref_sys sr on "
                                "gc.srs_id = sr.srs_id where table_name = ? collate nocase";

// Left, top, width and height: longitudes -180 to 180 with latitudes -90 to 90, and -10000 to
// 10000 both ways. makeGeometry takes one of them when neither the parameters nor the system give
// a usable extent.
const QRectF earthRect(-180, -90, 360, 180);
const QRectF nonEarthRect(-10000, -10000, 20000, 20000);

// Looks the column up in lower case, so GeoPackage's srs_id and SpatiaLite's srid share one key. A
// column not listed comes back in its own spelling, and readCatalogueRow tests those names itself.
QString catalogueKey(const QString &column)
{
    static const QMap<QString, QString> keys{
        {QStringLiteral("f_geometry_column"), fieldNameKey}, {QStringLiteral("column_name"), fieldNameKey},
        {QStringLiteral("geometry_type"), typeKey},          {QStringLiteral("geometry_type_name"), typeKey},
        {QStringLiteral("geometry_format"), formatKey},      {QStringLiteral("srtext"), wktKey},
        {QStringLiteral("definition"), wktKey},              {QStringLiteral("proj4text"), projKey},
        {QStringLiteral("srs_id"), sridKey}};
    return keys.value(column.toLower(), column);
}

QString typeName(const QVariant &value)
{
    // Catalogues hold the type as text or as a number. Text is only upper-cased, with the short
    // spelling of a collection brought to the long one.
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString().toUpper();
        return text == QLatin1String("GEOMCOLLECTION") ? QStringLiteral("GEOMETRYCOLLECTION") : text;
    }
    static const char *const names[] = {"POINT",           "LINESTRING",   "POLYGON",           "MULTIPOINT",
                                        "MULTILINESTRING", "MULTIPOLYGON", "GEOMETRYCOLLECTION"};
    // SpatiaLite adds 1000, 2000 or 3000 for Z, M and ZM.
    const qlonglong number = value.toLongLong() % 1000;
    // Code 1003 leaves 3 and gives POLYGON, 2006 leaves 6 and gives MULTIPOLYGON. A remainder of 0
    // or above 7 gives the general GEOMETRY.
    return QLatin1String(number >= 1 && number <= 7 ? names[number - 1] : "GEOMETRY");
}

// SpatiaLite writes "Undefined" for its SRIDs -1 and 0, GeoPackage "undefined" for 0 and -1:
// no system the factory knows, yet such tables must open.
bool isUndefinedSystem(const QMap<QString, QVariant> &params)
{
    const QString wkt = params.value(wktKey).toString().trimmed();
    return params.value(sridKey).toString().toInt() <= 0 || wkt.compare(QLatin1String("undefined"), Qt::CaseInsensitive) == 0;
}

// Needs the extent in the map beforehand, because an undefined system takes it as its bounds. The
// PROJ text is consulted only when the WKT is empty. Returns null without a factory or without
// either text.
cs::CoordSystemPtr coordSystemOf(const QMap<QString, QVariant> &params)
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        return nullptr;
    // The key must be present: a missing SRID would read as 0 and make a table without a catalogue
    // row look like one with an undefined system.
    if (params.contains(sridKey) && isUndefinedSystem(params)) {
        const QRectF bounds = params.value(SqliteMetadata::mbrMetaKey).toRectF();
        return factory->createNonEarth(cs::LinearUnit::Meters, bounds.isValid() ? bounds : cs::OrvexRect::DefaultRectNonEarth);
    }
    const QString wkt = params.value(wktKey).toString();
    if (!wkt.isEmpty())
        return factory->createFromWkt(wkt);
    const QString proj = params.value(projKey).toString();
    if (!proj.isEmpty())
        return factory->createFromProj(proj);
    return nullptr;
}

} // namespace

// Rows of indexes and triggers carry the name of their table in tbl_name, so a hit still means
// that the table or view exists, while the name of an index alone finds nothing. NOCASE folds
// ASCII letters only.
bool SqliteMetadata::tableExists(const QString &name) const
{
    const auto query = m_database->prepare(QStringLiteral("select * from sqlite_master where tbl_name = ? collate nocase"));
    query->bindText(1, name);
    return query->moveNext();
}

// SpatiaLite 5 adds bookkeeping tables and views the listing query does not know.
static bool isSpatialite5Table(const QString &name)
{
    // The pattern is anchored at both ends, so networks is hidden but a user's networks_2020 stays
    // listed. Being static, it is compiled once.
    static const QRegularExpression pattern(
        QStringLiteral("^(data_licenses|knn2?|networks|topologies|stored_procedures|stored_variables|"
                       "wms_(getcapabilities|getmap|ref_sys|settings)|rl2map_configurations(_view)?|"
                       "iso_metadata_(view|reference)|(raster|vector)_coverages(_keyword|_ref_sys|_srid)?|"
                       "se_(external_graphics|fonts|raster_styled_layers|raster_styles|vector_styled_layers|"
                       "vector_styles)(_view)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// Two sieves in turn: the SQL drops the names it knows, then the pattern drops those of SpatiaLite
// 5. The query has no ORDER BY, so the order of the names is SQLite's choice.
QStringList SqliteMetadata::listTables() const
{
    QStringList names;
    const auto query = m_database->prepare(QString::fromLatin1(listingSql));
    while (query->moveNext()) {
        const QString name = query->read(0).toString();
        if (!isSpatialite5Table(name))
            names << name;
    }
    return names;
}

// Reads the first matching row only, so of several geometry columns in a table just one is
// described. Without a row it returns false and leaves the map as it was.
bool SqliteMetadata::readCatalogueRow(const QString &sql, const QString &table, QMap<QString, QVariant> &params) const
{
    const auto query = m_database->prepare(sql);
    query->bindText(1, table);
    if (!query->moveNext())
        return false;
    static const QStringList plainKeys{fieldNameKey, sridKey, formatKey, wktKey, projKey};
    QVariant z, m;
    // SpatiaLite's coordinate dimension is 3 for both XYZ and XYM; its type code tells them apart.
    QString typedDimension;
    for (int i = 0; i < query->columnCount(); ++i) {
        const QString column = query->columnName(i);
        const QString key = catalogueKey(column);
        // The first value of a key wins. The join delivers the SRID twice, the catalogue's own
        // first; letting the second replace it would lose the SRID whenever the reference table
        // has no row for it.
        if (params.contains(key))
            continue;
        const QVariant value = query->read(i);
        if (key == typeKey) {
            params.insert(key, typeName(value));
            static const char *const dimensions[] = {"XYZ", "XYM", "XYZM"};
            // Code 1001 gives 1 and XYZ, 2001 gives 2 and XYM, 3001 gives 3 and XYZM. Below 1000
            // the text stays empty and coord_dimension decides. The result waits until after the
            // loop because coord_dimension may come later in the row.
            const qlonglong thousands = value.userType() == QMetaType::QString ? 0 : value.toLongLong() / 1000;
            if (thousands >= 1 && thousands <= 3)
                typedDimension = QString::fromLatin1(dimensions[thousands - 1]);
        } else if (plainKeys.contains(key)) {
            // Kept as text whatever the stored type, which is why readers of the SRID go through
            // toString().toInt().
            params.insert(key, value.toString());
        } else if (column.compare(QLatin1String("coord_dimension"), Qt::CaseInsensitive) == 0) {
            if (value.userType() == QMetaType::QString) {
                params.insert(dimensionKey, value.toString());
            } else {
                // The count cuts a prefix from XYZM: 2 gives XY, 3 gives XYZ, 4 gives XYZM. Other
                // counts give an empty text, which still occupies the key.
                const qlonglong n = value.toLongLong();
                params.insert(dimensionKey, n >= 2 && n <= 4 ? QStringLiteral("XYZM").left(int(n)) : QString());
            }
        } else if (column.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) {
            z = value;
        } else if (column.compare(QLatin1String("m"), Qt::CaseInsensitive) == 0) {
            m = value;
        }
    }
    // Replaces what coord_dimension gave: type code 2001 with dimension 3 is first entered as XYZ
    // and ends as XYM.
    if (!typedDimension.isEmpty())
        params.insert(dimensionKey, typedDimension);
    // GeoPackage has no coord_dimension but two flags, where 1 means mandatory and 2 optional.
    // Optional counts as present, so z = 2 with m = 0 gives XYZ.
    if (!params.contains(dimensionKey) && z.isValid() && m.isValid()) {
        const bool hasZ = z.toInt() == 1 || z.toInt() == 2;
        const bool hasM = m.toInt() == 1 || m.toInt() == 2;
        const char *dimension = hasZ ? (hasM ? "XYZM" : "XYZ") : (hasM ? "XYM" : "XY");
        params.insert(dimensionKey, QString::fromLatin1(dimension));
    }
    return true;
}

// The query must return min x, min y, max x and max y in that order. A null `bound` means that it
// has no parameter; an empty but non-null one is still bound.
void SqliteMetadata::readExtent(const QString &sql, const QString &bound, QMap<QString, QVariant> &params) const
{
    const auto query = m_database->prepare(sql);
    if (!bound.isNull())
        query->bindText(1, bound);
    if (!query->moveNext())
        return;
    const double minX = query->read(0).toDouble(), minY = query->read(1).toDouble();
    const double maxX = query->read(2).toDouble(), maxY = query->read(3).toDouble();
    // The extent must have both width and height, so a single point or a level line leaves the map
    // unchanged. So does an aggregate over no rows: it still returns one row, whose NULLs read as
    // zeros.
    if (maxX - minX > 0 && maxY - minY > 0)
        params.insert(mbrMetaKey, QRectF(minX, minY, maxX - minX, maxY - minY));
}

// Computes the extent from the rows themselves, not from the catalogue or an index, so the cost
// grows with the table. The result is a null rectangle when readExtent accepts nothing.
QRectF SqliteMetadata::calculateRect(const SqliteGeometryAttributeDefinition &column, const QString &table) const
{
    // In GeoPackage mode SpatiaLite's MBR functions read the stored blob itself.
    const QString name = AmbrelDatabaseAccess::quoteId(column.internalName());
    const QString value = column.formatGeometry() == SqliteGeometryAttributeDefinition::FormatGpkg
                              ? name
                              : column.expressionToInternal(name);
    QMap<QString, QVariant> params;
    readExtent(QStringLiteral("select min(MbrMinX(%1)), min(MbrMinY(%1)), max(MbrMaxX(%1)), max(MbrMaxY(%1)) from %2")
                   .arg(value, AmbrelDatabaseAccess::quoteId(table)),
               QString(), params);
    return params.value(mbrMetaKey).toRectF();
}

// SpatiaLite's catalogue is asked first, GeoPackage's only when that has no row. The extent comes
// from gpkg_contents, then from the spatial index. A table in no catalogue gets no field name,
// which tableAttributes takes as having no geometry column.
QMap<QString, QVariant> SqliteMetadata::geometryParams(const QString &table) const
{
    QMap<QString, QVariant> params;
    bool found = false;
    if (tableExists(QStringLiteral("geometry_columns"))) {
        // Without a reference table the join would not prepare; the catalogue alone still names the column.
        const QString sql = tableExists(QStringLiteral("spatial_ref_sys"))
                                ? QString::fromLatin1(spatialiteCatalogueSql)
                                : QStringLiteral("select * from geometry_columns where f_table_name = ? collate nocase");
        found = readCatalogueRow(sql, table, params);
        // A geometry_columns table with a geometry_format column has already set this key, and its
        // value stands.
        if (found && !params.contains(formatKey))
            params.insert(formatKey, QStringLiteral("Spatialite"));
    }
    // A file with both catalogues may list the table in GeoPackage's only.
    if (!found && tableExists(QStringLiteral("gpkg_geometry_columns"))) {
        if (readCatalogueRow(QString::fromLatin1(gpkgCatalogueSql), table, params))
            params.insert(formatKey, QStringLiteral("GPKG"));
    }
    // gpkg_contents names the table in table_name; its identifier is a free title.
    if (tableExists(QStringLiteral("gpkg_contents"))) {
        readExtent(QStringLiteral("select min_x, min_y, max_x, max_y from gpkg_contents where table_name = ? collate nocase"),
                   table, params);
    }
    // The last source is SpatiaLite's spatial index, named idx_roads_geom for column geom of table
    // roads. It holds ready boxes, so geometries need not be read; they are 32-bit floats rounded
    // outwards, so the extent may be slightly larger than the shapes.
    if (!params.contains(mbrMetaKey)) {
        const QString index = QStringLiteral("idx_%1_%2").arg(table, params.value(fieldNameKey).toString());
        if (tableExists(index)) {
            // The index keeps an all-zero box for every empty shape: such boxes count only for a
            // shape with vertices (a point at the origin), looked up by their few rows.
            const QString box = AmbrelDatabaseAccess::quoteId(index);
            const QString zero = QStringLiteral("xmin = 0 and xmax = 0 and ymin = 0 and ymax = 0");
            const QString shape = QStringLiteral("select 1 from %1 as i join %2 as t on t.rowid = i.pkid where %3 and "
                                                 "ST_NPoints(t.%4) > 0")
                                      .arg(box, AmbrelDatabaseAccess::quoteId(table), zero,
                                           AmbrelDatabaseAccess::quoteId(params.value(fieldNameKey).toString()));
            // The subquery does not refer to the outer row: one shape at the origin admits all
            // zero boxes, which are equal and so change nothing further. A box from 10 to 20
            // beside an empty shape gives 10 to 20; with a point at the origin as well, 0 to 20.
            // The names go in through a single arg call, so a percent sign in a name is not taken
            // for a placeholder.
            readExtent(QStringLiteral("select min(xmin), min(ymin), max(xmax), max(ymax) from %1 where not (%2) or "
                                      "exists (%3)")
                           .arg(box, zero, shape),
                       QString(), params);
        }
    }
    LOG_TRACE() << "Geometry params for " << table << " (sqlite) " << params;
    return params;
}

// Gathers the names from both catalogues, so a column listed in both appears twice;
// tableAttributes only tests for membership.
QStringList SqliteMetadata::geometryColumnNames(const QString &table) const
{
    QStringList names;
    const std::pair<const char *, const char *> catalogues[] = {
        {"geometry_columns", "select f_geometry_column from geometry_columns where f_table_name = ? collate nocase"},
        {"gpkg_geometry_columns", "select column_name from gpkg_geometry_columns where table_name = ? collate nocase"}};
    for (const auto &[catalogue, sql] : catalogues) {
        if (!tableExists(QString::fromLatin1(catalogue)))
            continue;
        const auto query = m_database->prepare(QString::fromLatin1(sql));
        query->bindText(1, table);
        while (query->moveNext())
            names << query->read(0).toString();
    }
    return names;
}

// An unknown declaration does not stop the table from opening: it is logged and replaced by text
// before the setters run, so the attribute gets a usable type either way.
bool SqliteMetadata::readSimpleType(dp::SimpleAttributeDefinition &attribute, const QString &declaredType)
{
    SqliteFieldInfo info(declaredType);
    const bool known = info.type != 0;
    if (!known) {
        LOG_ERROR() << QCoreApplication::translate("QObject", "Неподдерживаемый тип %1 %2").arg(attribute.name(), declaredType);
        info.type = QMetaType::QString;
        info.length = 254;
    }
    attribute.setType(QMetaType::Type(info.type));
    attribute.setLength(info.length);
    attribute.setPrecision(info.precision);
    return known;
}

dp::AttributeList SqliteMetadata::tableAttributes(const QString &table) const
{
    const QMap<QString, QVariant> params = geometryParams(table);
    const QString geometryName = params.value(fieldNameKey).toString();
    const QStringList geometryNames = geometryColumnNames(table);

    struct Column
    {
        QString name, declaredType;
        bool key;
    };
    // The columns are collected before any attribute is made, because whether a key column is
    // unique depends on the number of key columns, known only after the last row.
    QVector<Column> columns;
    int keyColumns = 0;
    {
        const auto query = m_database->prepare(QStringLiteral("pragma table_info(%1)").arg(AmbrelDatabaseAccess::quoteId(table)));
        while (query->moveNext()) {
            // Field 5 is the column's place in the primary key, counted from 1, and 0 outside it:
            // a key (a, b) gives 1 and 2.
            const bool key = query->read(5).toLongLong() != 0;
            keyColumns += key ? 1 : 0;
            columns.append({query->read(1).toString(), query->read(2).toString(), key});
        }
    }

    dp::AttributeList attributes;
    for (const Column &column : columns) {
        // Must come before the test against geometryNames, which holds this column too and would
        // turn it into raw bytes.
        if (!geometryName.isEmpty() && column.name.compare(geometryName, Qt::CaseInsensitive) == 0) {
            attributes.append(dp::AttributeDefinitionPtr(makeGeometry(column.name, params)));
            continue;
        }
        if (geometryNames.contains(column.name, Qt::CaseInsensitive)) {
            // Another geometry column: its stored value as it is, never written back.
            auto *raw = new dp::SimpleAttributeDefinitionImpl(column.name, QMetaType::QByteArray, 0);
            raw->setReadOnly(true);
            attributes.append(dp::AttributeDefinitionPtr(raw));
            continue;
        }
        auto *simple = new dp::SimpleAttributeDefinitionImpl(column.name, QMetaType::QString, 254, 0);
        readSimpleType(*simple, column.declaredType);
        // The type has to be read first, since only a text column can hold the rendition; an
        // unrecognised type counts as text here. The plain definition is not in the list yet, so
        // it is deleted by hand.
        if (simple->type() == QMetaType::QString &&
            column.name.compare(render::MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName,
                                Qt::CaseInsensitive) == 0) {
            delete simple;
            attributes.append(dp::AttributeDefinitionPtr(new render::MapBasicRenditionAttributeDefinition(column.name)));
            continue;
        }
        // Only a key of one column identifies a row; each column of a composite key repeats.
        const bool unique = column.key && keyColumns == 1;
        // With a key (id), id is unique and read-only; with a key (a, b), both are read-only and
        // neither is unique.
        simple->setUnique(unique);
        simple->setReadOnly(column.key);
        attributes.append(dp::AttributeDefinitionPtr(simple));
    }
    return attributes;
}

// The caller owns the returned object. Keys missing from the map leave the definition's own
// defaults in place.
SqliteGeometryAttributeDefinition *SqliteMetadata::makeGeometry(const QString &name, const QMap<QString, QVariant> &params)
{
    auto *geometry = new SqliteGeometryAttributeDefinition(name);
    geometry->setFormatGeometry(SqliteGeometryAttributeDefinition::formatGeometryFromText(params.value(formatKey).toString()));
    const cs::CoordSystemPtr system = coordSystemOf(params);
    if (system)
        geometry->setCoordSystem(system);
    if (params.contains(sridKey))
        geometry->setSrid(params.value(sridKey).toString().toInt());
    if (params.contains(typeKey))
        geometry->initTypeGeometryFromText(params.value(typeKey).toString());
    if (params.contains(mbrMetaKey))
        geometry->setBoundingRectF(params.value(mbrMetaKey).toRectF());
    if (params.contains(dimensionKey))
        geometry->setDimensionFromString(params.value(dimensionKey).toString());
    // An extent without width or height is replaced by the system's numeric rectangle, and failing
    // that by a fixed one. Without a system it stays as it is.
    const QRectF bounds = geometry->boundingRectF();
    if ((bounds.width() <= 0 || bounds.height() <= 0) && system) {
        const QRectF numeric = system->rectNumericOrvex();
        if (numeric.width() > 0 && numeric.height() > 0)
            geometry->setBoundingRectF(numeric);
        else
            geometry->setBoundingRectF(system->isNonEarth() ? nonEarthRect : earthRect);
    }
    // The SRID is passed on as an EPSG code only when positive, so the -1 and 0 of undefined
    // systems never reach setEpsg.
    if (geometry->srid() > 0 && system)
        system->setEpsg(geometry->srid());
    return geometry;
}

} // namespace norvia
