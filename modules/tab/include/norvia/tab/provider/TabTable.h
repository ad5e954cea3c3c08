#pragma once
// The table of one TAB file: attribute records in its DAT (or DBF) file,
// geometries and styles in its MAP file. Feature ids are 0-based DAT rows;
// the MAP object of row n has the id n + 1.

#include <norvia/tab/provider/TabCursor.h>

#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/render/StyleWithData.h>

#include <QFileInfo>

#include <atomic>
#include <memory>
#include <vector>

namespace norvia {

class TabDataSource;
class TabReaderPool;
class TorvelTabFileParser;

class TabTable : public dp::EditableTable,
                 public dp::TableImpl<TabTable, dp::QuerySelectAll, dp::QuerySelectInMbr, dp::QuerySelectInObject,
                                      dp::QuerySelectById>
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
    std::unique_ptr<MapReadFile> openMapReadFile() const;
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

private:
    std::unique_ptr<dbf::DbfTable> createDbfTable() const;
    void subscribeSettings();
    void storeSettings(int minVersion, bool disableCompression);
    void checkSchema(dbf::DbfTable &table) const;
    // True on the thread that runs the schema check, for re-entered queries.
    bool schemaCheckRunning() const;
    dp::CursorPtr makeCursor(const utils::PageRange &range, std::shared_ptr<dbf::DbfTable> table,
                             std::shared_ptr<MapReadFile> map, TabDbfFeatureReader reader, TabWalkOrder order) const;

    std::shared_ptr<TabDataSource> m_source;
    std::unique_ptr<TorvelTabFileParser> m_parser;
    std::unique_ptr<TabReaderPool> m_pool;
    mutable std::atomic<quint32> m_options{InitialOptions};
};

} // namespace norvia
