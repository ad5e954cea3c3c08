#pragma once
// The table of one layer of an OGR data source. Selections read every match
// into memory; counts ask OGR with the same filters, in the same coordinate
// system (the table's) as the selections.
//
// Locks: the table's own lock, then the source's sourceLock, both
// exclusively around every use of the dataset (GDAL allows one thread per
// dataset, and every layer shares its dataset's state).

#include <norvia/ogr/OgrExport.h>

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/dp/SchemaChangeWithProgress.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/HasStyles.h>

#include <ogr_api.h>

#include <QReadWriteLock>

#include <memory>
#include <optional>

class QTextCodec;

namespace norvia {

class OgrDataSource;
class OgrTableSchemaDriver;
namespace shp_direct {
class PointFile;
}

class NORVIA_OGR_EXPORT OgrTable
    : public dp::EditableTable,
      public render::TableHasStyles,
      public dp::SchemaChangeWithProgress,
      public dp::TableImpl<OgrTable, dp::QuerySelectAll, dp::QuerySelectInMbr, dp::QuerySelectInObject,
                           dp::QuerySelectWithFilter, dp::QuerySelectById>
{
    Q_OBJECT
public:
    // std::logic_error "Слой OGR не найден" when the definition names no layer of the source.
    OgrTable(std::shared_ptr<const dp::NamedObjectDefinition> definition, OgrDataSource *source);
    ~OgrTable() override;

    // Looked up by name at each call; std::logic_error when it is gone.
    OGRLayerH layer() const;

    dp::TableSchema tableSchema() const override { return m_schema; }
    const dp::TableSchemaDriver *tableSchemaDriver() const override;
    cs::CoordSystemPtr coordSystem() const override { return m_coordSystem; }
    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    dp::AccessMode accessMode() const override;
    bool isSpatial() const override;
    dp::FeatureIdComparator featureIdComparator() const override;

    bool isShapefile() const;
    bool isKML() const;
    bool isDBF() const;
    bool isGML() const;
    bool isGDB() const;
    QString sourcefilePath() const;
    // UTF-8 for layers that hand text over as UTF-8, else the source's codec.
    QTextCodec *codec() const;
    bool areStringsInUtf8() const;
    bool isGeometryReadOnly() const;
    // The table's own lock, taken before the source's sourceLock.
    QReadWriteLock &tableLock() const { return *m_lock; }
    // 1 points, 2 lines, 3 polygons; empty for mixed, 2.5D, measured and curved layers.
    QList<int> contentTypes() const;

    quint64 count_impl(const dp::QuerySelectAll &query) const;
    quint64 count_impl(const dp::QuerySelectInMbr &query) const;
    quint64 count_impl(const dp::QuerySelectInObject &query) const;
    quint64 count_impl(const dp::QuerySelectWithFilter &query) const;
    quint64 count_impl(const dp::QuerySelectById &query) const;

    dp::CursorPtr select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectWithFilter &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const;

    // Gives the layer the simple attributes of `schema`, paired with the
    // current ones by identity (then by name): renames and widenings alter
    // fields in place, removed fields go, new ones are made, and the fields
    // take the schema's order. A change OGR cannot make in place rebuilds
    // the layer: beside the file for a shapefile (its set then replaced
    // whole), inside a transaction elsewhere; a rebuild that fails leaves the
    // old layer intact and answers false. Problems that do not stop the
    // change are appended to `messages`. A rebuild reports each feature it
    // tried on `progress`, its range the layer's feature count, and a cancel
    // before the new layer or file set takes the old one's place throws
    // err::OperationAborted with the data as it was.
    bool changeTableSchema(const dp::TableSchema &schema, QStringList &messages,
                           const concurrent::ProgressHandlerPtr &progress = concurrent::ProgressHandler::neverCanceled());
    QStringList changeSchemaWithProgress(const dp::ModifiedTableSchema &schema,
                                         const concurrent::ProgressHandlerPtr &progress) override;

protected:
    // changeTableSchema; std::runtime_error with its messages when it fails.
    void modifyTableSchema_impl(const dp::ModifiedTableSchema &schema) override;
    dp::FeatureIdMap save_impl(const dp::SaveInfo &info) override;
    // Each distinct style of the features once, in order of first use: the
    // features' own styles, or the default style of tables without them.
    render::StyleWithDataList usedStyles_impl() const override;

private:
    class Filter;
    class Locks;

    class Conversion;
    struct PointRecords;

    // The layer's file when it is a plain point shapefile that is read
    // from its files; null when the layer is to be read through GDAL.
    const shp_direct::PointFile *pointFile(OGRLayerH layer) const;
    // The records a rectangle selects of such a file; null when the filter is another or there is no such file.
    std::unique_ptr<PointRecords> directPoints(const Filter &filter, OGRLayerH layer) const;
    // Those records (all of the file's for null) held as compact rows, as readFeatures holds what GDAL reads.
    dp::CursorPtr readRecords(const shp_direct::PointFile &file, const std::vector<qint64> *records,
                              const QStringList &names, OGRLayerH layer) const;

    // The features of the range held as compact rows: this thread reads,
    // worker threads convert batches of what it read. A `whole` layer (no
    // filter set) is read through the driver's Arrow stream where that is faster.
    dp::CursorPtr readFeatures(OGRLayerH layer, const QStringList &names, const utils::PageRange &range, bool whole) const;
    // The same one feature at a time, until `visit` answers false. False
    // when a failed read (a truncated file) ended it before the layer's end.
    bool visitFeatures(OGRLayerH layer, const QStringList &names, const utils::PageRange &range,
                       const std::function<bool(dp::FeaturePtr)> &visit) const;
    // Reads the range's OGR features in order, handing each to `take` until
    // it answers false. Answers GDAL's message when a read failed at the end
    // (a truncated file), with `endedByFailure` set when the failing read ended it.
    std::optional<QString> readLayer(OGRLayerH layer, const utils::PageRange &range, const std::function<bool(handles::OgrFeature)> &take,
                      bool &endedByFailure) const;
    // Logs the failure readLayer answered, `read` features in; false when it cut the read short.
    bool reportReadEnd(const QString &message, bool endedByFailure, int read) const;
    quint64 countWith(const Filter &filter) const;
    dp::CursorPtr selectWith(const Filter &filter, const QStringList &names, const utils::PageRange &range) const;
    // The query geometry in the table's system; null when it does not map.
    std::shared_ptr<const geometry::Geometry> inTableSystem(const dp::QuerySelectInObject &query) const;
    OGRStyleTableH styleTable(OGRLayerH layer) const;
    bool rebuildTableWithNewSchema(const dp::ModifiedTableSchema &schema, QStringList &messages,
                                   const concurrent::ProgressHandlerPtr &progress);
    // The layer's schema read again, with the geometry attribute of `schema` in place of the read one.
    void reloadSchema(const dp::TableSchema &schema);

    std::shared_ptr<const dp::NamedObjectDefinition> m_definition;
    std::shared_ptr<OgrDataSource> m_source;
    dp::TableSchema m_schema;
    cs::CoordSystemPtr m_coordSystem;
    std::unique_ptr<OgrTableSchemaDriver> m_schemaDriver;
    std::unique_ptr<QReadWriteLock> m_lock;
    // The points of a plain point shapefile for windows, read at that
    // generation of the source's files (null: not such a file).
    mutable std::unique_ptr<shp_direct::PointFile> m_points;
    mutable quint64 m_pointsGeneration = 0;
};

} // namespace norvia
