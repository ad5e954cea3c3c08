#pragma once
// The table of one TAB file: attribute records in its DAT (or DBF) file,
// geometries and styles in its MAP file. Feature ids are 0-based DAT rows;
// the MAP object of row n has the id n + 1.

#include <norvia/tab/provider/TabCursor.h>

#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/mimap/RTree.h>
#include <norvia/render/PointBatches.h>
#include <norvia/render/ShapeBatches.h>
#include <norvia/render/StyleWithData.h>
#include <norvia/utils/FileSetStamp.h>

#include <QFileInfo>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace norvia {

namespace render {
class CursorStyleAdapter;
}
namespace utils {
class TemporaryDir;
}

namespace map {
class MapWriteFile;
}
class TabDataSource;
class TabDbfFeatureModifier;
class TabReaderPool;
class TorvelTabFileParser;

class TabTable : public dp::EditableTable,
                 public dp::TableImpl<TabTable, dp::QuerySelectAll, dp::QuerySelectInMbr, dp::QuerySelectInObject,
                                      dp::QuerySelectById>,
                 public render::PointBatchSource,
                 public render::ShapeBatchSource
{
    Q_OBJECT
public:
    // Option word: cursor type, MAP-writing properties, lowest MAP version,
    // compression switch, schema-check flag.
    static constexpr quint32 InitialOptions = 0x12C0C9;
    static constexpr quint32 CursorTypeMask = 0x3;
    static constexpr int MinVersionShift = 12;
    static constexpr quint32 MinVersionMask = 0xFFFu << MinVersionShift;
    static constexpr quint32 DisableCompressionBit = 1u << 24;
    static constexpr quint32 SchemaCheckBit = 1u << 25;
    static constexpr int QueryIdleCount = 15;

    // Throws what the header parser or the opening of the data file throws.
    explicit TabTable(const std::shared_ptr<TabDataSource> &source);
    ~TabTable() override;

    QString tabFileName() const;
    QString datSuffix() const;
    QFileInfo dataFileName() const;
    // A new reader of the MAP file, owned by the caller; not open when the file is missing.
    std::unique_ptr<map::MapReadFile> openMapReadFile() const;
    // Opens a DAT table made over the data file and installs its converters.
    dbf::DbfTable setupDbf(dbf::DbfTable table, QIODevice::OpenMode mode) const;

    dp::TableSchema tableSchema() const override;
    const dp::TableSchemaDriver *tableSchemaDriver() const override;
    dp::AccessMode accessMode() const override;
    dp::DataObjectDefinitionPtr definition() const override;
    std::shared_ptr<dp::DataSource> originalSource() const override;
    dp::FeatureIdComparator featureIdComparator() const override;
    dp::GeoRect boundingRect() const;

    void setCursorType(TabTableCursorFactory::Type type);
    TabTableCursorFactory::Type cursorType() const;
    quint32 options() const { return m_options.load(); }
    void cleanCache(bool deferred);
    void refreshSchema();
    TabReaderPool &pool() const { return *m_pool; }

    // Queries and counts of the four kinds.
    dp::CursorPtr select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &range) const;
    // A table whose MAP holds points only reads its windows for drawing in
    // batches: rows in the order of select_impl(QuerySelectInMbr), each hit
    // its position and style, any other kind of object as its row.
    std::unique_ptr<render::PointBatchCursor> selectPointBatches(const dp::GeoRect &window) const override;
    QString pointStyleAttribute() const override;
    // A table whose MAP holds lines or regions reads them so on a raster
    // pass: each region and polyline in device coordinates, any other kind
    // of object as its row.
    std::unique_ptr<render::ShapeBatchCursor> selectShapeBatches(const dp::GeoRect &window, const QTransform &toDevice,
                                                                 const QRectF &picture) const override;
    QString shapeStyleAttribute() const override;
    quint64 count_impl(const dp::QuerySelectAll &query) const;
    quint64 count_impl(const dp::QuerySelectById &query) const;
    quint64 count_impl(const dp::QuerySelectInMbr &query) const;
    quint64 count_impl(const dp::QuerySelectInObject &query) const;

    bool recordExists(dbf::DbfTable &table, int row) const;
    bool recordExists(dbf::DbfTable &table, const QVariant &id) const;
    dp::CursorPtr featureBoundingRectsInGeoRect(const dp::GeoRect &rect) const;
    render::StyleWithDataList usedStyles_impl() const;
    std::vector<int> contentTypes() const;
    dp::ModifiedTableSchema prepareResultSchema(const dp::TableQuery &query) const;

protected:
    QString defaultName_impl() const override;
    QRectF getMBR_impl() const override;
    dp::FeatureIdMap save_impl(const dp::SaveInfo &info) override;

    // Save strategy and in-place save
public:
    enum class SaveStrategy { InPlace, Rewrite };
    // The choice of a save from a sample of at most 100 records: rewrite when
    // the MAP version is not current, the table is empty, or the changed and
    // deleted features are half the estimated live records or more.
    static SaveStrategy chooseSaveStrategy(bool mapVersionActual, int records, int modifications,
                                           const std::function<bool(int row)> &isDeleted);
    // Rolls back the "$rb" log left beside the file by an interrupted
    // in-place save; only the table's own DAT, MAP and ID files are restored.
    static void checkRollback(const QFileInfo &file);
    // The name of the lock that an in-place save holds on its log; every
    // other change of the table's files (rewrite, pack, export, schema and
    // coordinate-system change) holds it too.
    static QString rollbackLockName(const QFileInfo &log);
    // How long a change waits for another program's change of the same
    // table before it fails (10 s by default).
    static void setSaveLockWait(int milliseconds);
    dp::FeatureIdMap saveWithStrategy(const dp::SaveInfo &info, const concurrent::ProgressHandlerPtr &progress);
    dp::FeatureIdMap differentialSave(const concurrent::ProgressHandlerPtr &progress, map::MapReadFile &reader,
                                      const dp::HistorySnapshot &snapshot);

private:
    void saveHeaderAfterCommit();
    // Drops the idle handles, and reads the header again when another
    // program changed it: under the table's lock, the files may be newer.
    void reloadUnderLock();
    // The header of the last in-place save could not be written; retried by the next save.
    std::atomic<bool> m_headerPending{false};
    // The header's bytes as last parsed: another program's change shows as other bytes.
    QByteArray m_parsedHeader;
    // The table's files as this table opened or last wrote them. Edits name
    // records by number, so a save under the lock refuses files another
    // program changed since (err::FilesChangedElsewhere), keeping the edits.
    void stampFiles();
    void refuseFilesChangedElsewhere() const;
    utils::FileSetStamp m_filesStamp;
    // Stamps the files when the table's own change of them ends, however it ends.
    struct OwnChange
    {
        TabTable &table;
        ~OwnChange() { table.stampFiles(); }
    };

    // Schema and coordinate-system change
public:
    // Writes the MAP and ID files of the table's objects, transformed into
    // the rectangle's system, into the directory; the table's own files stay
    // as they are. Returns the MAP version the objects need, 0 when the
    // system is the table's own and nothing was written.
    int changeGeometryCoordsystem(const dp::GeoRect &rect, const QString &directory);
    // The same beside the table; the new MAP, ID and TAB header then replace
    // the old ones together, so the header's record names the new system.
    void changeGeometryCoordsystem(const dp::GeoRect &rect);

protected:
    // Builds the whole new file set beside the table and replaces the old
    // set only when every new file exists; on failure the old files stay.
    void modifyTableSchema_impl(const dp::ModifiedTableSchema &schema) override;

private:
    void writeEmptyMap(const QString &directory, const dp::GeoRect &rect, int objects) const;

    // Rewriting save and export
public:
    // Copies every record and MAP object into new files beside the table,
    // applying the snapshot, and puts them in place of the old ones. A record
    // that cannot be copied aborts it with the old files kept; a cancel
    // returns the map of one empty id to an empty id.
    dp::FeatureIdMap pack(const concurrent::ProgressHandlerPtr &progress, dbf::DbfTable &source, map::MapReadFile &reader,
                          const dp::HistorySnapshot &snapshot);
    // Opens a DAT file (after repairing an interrupted save of it).
    dbf::DbfTable createDbfTable(const QString &path, QIODevice::OpenMode mode) const;
    void writeSetup(map::MapWriteFile &writer, mimap::rtree::MapTreeProperties properties) const;
    // The MAP-writing properties of the in-place save and of the rewrite.
    mimap::rtree::MapTreeProperties differentialMapProperties() const;
    mimap::rtree::MapTreeProperties packMapProperties() const;
    void setMapTreeProperties(mimap::rtree::MapTreeProperties properties);
    void setDifferentialMapProperties(mimap::rtree::MapTreeProperties properties);
    void setPackMapProperties(mimap::rtree::MapTreeProperties properties);
    // True when a file of the set with that suffix was removed.
    bool deleteByExtension(const QString &suffix);
    void deleteGeometry();
    bool deleteAttributeIndex();
    // The index marks of the new header when every indexed field keeps its
    // values; else the names of the indexed fields, whose index file goes.
    QStringList keepAttributeIndexes(const dp::TableSchema &current, const dp::ModifiedTableSchema &schema,
                                     TorvelTabFileParser &header) const;
    // Features of the last export that could not be written.
    int exportFailures() const { return m_exportFailures; }
    // The warning of a save or export whose MAP file clamped coordinates.
    void reportOutsideBounds(const QString &title) const;

protected:
    // Replaces the table's records by the cursor's features.
    dp::FeatureIdMap exportCursor_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context) override;

private:
    // Appends the adapter's features through the modifier; a feature that
    // fails is counted and logged. Returns the modifier's commit().
    bool exportWithWrappedCursor(TabDbfFeatureModifier &modifier, render::CursorStyleAdapter &adapter,
                                 const dp::ProviderExportContext &context);
    // Moves the new files of the directory in place of the table's files;
    // the table's files of the dropped suffixes go with them.
    void replaceByNewFiles(utils::TemporaryDir &directory, const QStringList &droppedSuffixes = {});

    int m_exportFailures = 0;

private:
    std::unique_ptr<dbf::DbfTable> createDbfTable() const;
    void subscribeSettings();
    void storeSettings(int minVersion, bool disableCompression);
    void checkSchema(dbf::DbfTable &table) const;
    // True on the thread that runs the schema check, for re-entered queries.
    bool schemaCheckRunning() const;
    // The MAP reader's filter of a window; false when no object can lie in it.
    bool mapFilter(const dp::GeoRect &window, dp::GeoRect &filter) const;
    // A reader of the MAP walking a window for batches of what it stores, as
    // the window cursor walks it; null where its features must be made (its
    // geometries taken into another system, no MAP, no object in the window).
    std::shared_ptr<map::MapReadFile> batchWalk(const dp::GeoRect &window) const;
    dp::CursorPtr makeCursor(const utils::PageRange &range, std::shared_ptr<dbf::DbfTable> table,
                             std::shared_ptr<map::MapReadFile> map, TabDbfFeatureReader reader, TabWalkOrder order) const;

    std::shared_ptr<TabDataSource> m_source;
    std::unique_ptr<TorvelTabFileParser> m_parser;
    std::unique_ptr<TabReaderPool> m_pool;
    mutable std::atomic<quint32> m_options{InitialOptions};
    // A caller's own cursor type is kept for every walk; the default lets a
    // walk in MAP order start on the caller's thread.
    std::atomic<bool> m_cursorTypeChosen{false};
};

} // namespace norvia
