#pragma once
// Turns one row of a TAB table into a feature: the DAT values of the row and
// the geometry and style of its MAP object (object id = row + 1). The read
// mode, fixed at construction, skips every file access the query does not need.
// A reader keeps scratch state between rows: one reader serves one thread at
// a time (each cursor owns a copy).

#include <norvia/dp/Feature.h>

#include <QStringList>
#include <QVector>

#include <memory>

namespace dbf {
class DbfTable;
} // namespace dbf

namespace norvia::geometry {
class Geometry;
}
namespace norvia::render {
class Style;
}

namespace norvia {

namespace map {
class MapReadFile;
}
class TabGeometryAttributeDefinition;

class TabDbfFeatureReader
{
public:
    enum ReadMode { Empty = 0, Graphical = 1, Attributical = 2, Full = 3 };

    struct Context
    {
        map::MapReadFile &map;
        dbf::DbfTable &table;
        int row;
        // A feature of the reader's schema that nobody else holds: the row is
        // read into it (and it is taken) instead of into a new one.
        dp::FeaturePtr *spare = nullptr;

        bool exists() const;
        bool seekMap() const;
    };

    // The MAP part of a row, taken before its DAT record is read (a walk
    // that reads records ahead takes it while it stands on the object).
    struct Graphics
    {
        bool found = false;
        std::shared_ptr<geometry::Geometry> geometry;
        std::shared_ptr<render::Style> style;
    };

    TabDbfFeatureReader(const dp::TableSchema &schema, QStringList names);

    // Null for a row out of range, deleted or unreadable; std::runtime_error
    // for a DAT error other than an unreadable record.
    dp::FeaturePtr readData(map::MapReadFile &map, dbf::DbfTable &table, int row) const;
    // The same; a non-null `spare` (see Context) is taken when the row is read into it.
    dp::FeaturePtr readData(map::MapReadFile &map, dbf::DbfTable &table, int row, dp::FeaturePtr &spare) const;
    // Whether rows read with graphics taken before give what readData gives:
    // the modes that read the DAT record of every row.
    bool readsGraphicsFirst() const { return m_mode == Attributical || m_mode == Full; }
    // The graphics readData would take for `row` (none when the mode reads none).
    Graphics takeGraphics(map::MapReadFile &map, dbf::DbfTable &table, int row) const;
    // What readData gives, with the row's graphics taken before.
    dp::FeaturePtr readWithGraphics(map::MapReadFile &map, dbf::DbfTable &table, int row, dp::FeaturePtr &spare,
                                    const Graphics &graphics) const;
    dp::FeaturePtr readEmpty(const Context &context) const;
    dp::FeaturePtr readGraphical(const Context &context) const;
    dp::FeaturePtr readAttributical(const Context &context) const;
    dp::FeaturePtr readFull(const Context &context) const;

    dp::FeaturePtr makeBlankFeature(int row) const;
    void fillGeometry(dp::Feature &feature, const std::shared_ptr<geometry::Geometry> &geometry) const;
    void fillRendition(dp::Feature &feature, const std::shared_ptr<render::Style> &style) const;
    bool fillGraphics(dp::Feature &feature, map::MapReadFile &map) const;

    // True (logged, error reset) for an unreadable record; throws for any other error.
    static bool checkDbfReadError(dbf::DbfTable &table, int row);

    ReadMode readMode() const { return m_mode; }
    int renditionIndex() const { return m_renditionIndex; }
    int geometryIndex() const { return m_geometryIndex; }
    const dp::ModifiedTableSchema &schema() const { return m_schema; }

private:
    dp::FeaturePtr blankFeature(const Context &context) const;

    dp::ModifiedTableSchema m_schema;
    ReadMode m_mode = Empty;
    int m_renditionIndex = -1;
    int m_geometryIndex = -1;
    const TabGeometryAttributeDefinition *m_geometryDefinition = nullptr;
    // The simple attributes (position, DAT field, value type). A field asked
    // for again is a repeat, copied from its first position.
    struct SimpleField
    {
        int position;
        int source;
        int type;
    };
    QVector<SimpleField> m_simpleFields;
    QVector<SimpleField> m_repeatedFields;
    // For each DAT field the position of its first attribute, -1 for none
    // (never decoded). A row is decoded straight into these positions.
    QVector<int> m_positionOfSource;
    // The style value of the last row: rows that share a style share its value.
    mutable const render::Style *m_lastStyle = nullptr;
    mutable QVariant m_lastStyleValue;
    // The geometry value of a reused feature: the next geometry goes into it.
    mutable QVariant m_spareGeometry;
};

} // namespace norvia
