#pragma once
// A plain point shapefile read from its own files for rectangles: the
// records GDAL's shapefile layer selects with a rectangle filter (through
// the ".qix" tree where there is one) and those records made into OGR
// features as the layer makes them. GDAL reads each selected record with
// reads of its own from three files; this keeps the points in memory and
// reads one DBF record for each feature.

#include <ogr_api.h>

#include <QFile>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace norvia::shp_direct {

class PointFile
{
public:
    // Reads the points. Null when the files are not ones this reads as
    // GDAL does: another shape kind, an ".sbn" index without a ".qix",
    // fields other than text and numbers, a coordinate that is no number,
    // files that disagree with each other or with the layer (which has no
    // filter set).
    static std::unique_ptr<PointFile> open(const QString &shpPath, OGRLayerH layer);
    ~PointFile();
    PointFile(const PointFile &) = delete;
    PointFile &operator=(const PointFile &) = delete;

    // The records whose point lies in the rectangle, edges included, in id
    // order, deleted ones among them; nullopt when an index node on the way
    // is not one GDAL would read as this does.
    std::optional<std::vector<qint64>> pointsIn(double minX, double minY, double maxX, double maxY) const;
    // The record is marked deleted in the DBF file (which GDAL skips).
    bool deleted(qint64 record) const;
    qint64 records() const { return m_records; }
    // Gives `feature` (of the layer's definition) the record's id, point
    // and fields as the layer's own reading does; false, touching nothing,
    // for a deleted record. std::runtime_error when the record cannot be read.
    bool read(qint64 record, OGRFeatureH feature) const;
    // The same for each record of [begin, end) in order, handing each that
    // is not deleted to `visit`; the DBF file read in blocks.
    template <class Visit>
    void readRange(qint64 begin, qint64 end, OGRFeatureH feature, Visit &&visit) const
    {
        std::vector<char> rows;
        for (qint64 first = begin; first < end; first += RangeBlock) {
            const qint64 count = std::min<qint64>(RangeBlock, end - first);
            rows.resize(size_t(count * m_dbfRecord));
            readAt(m_dbf, m_dbfHeader + first * m_dbfRecord, rows.data(), qint64(rows.size()));
            for (qint64 i = 0; i < count; ++i)
                if (fill(first + i, rows.data() + i * m_dbfRecord, feature))
                    visit(feature);
        }
    }

private:
    struct Field
    {
        int offset;
        int width;
        bool numeric;
        OGRFieldType type;
    };
    PointFile() = default;

    // Records a block of the DBF file holds in a range read.
    static constexpr qint64 RangeBlock = 256;

    // The record whose DBF row is `row` into the feature; false for a deleted one.
    bool fill(qint64 record, const char *row, OGRFeatureH feature) const;
    // The ids listed by the ".qix" nodes that meet the rectangle, sorted.
    std::optional<std::vector<qint64>> indexed(const double min[2], const double max[2]) const;
    // Reads whole or throws std::runtime_error; safe from several threads at once.
    void readAt(const QFile &file, qint64 at, void *to, qint64 size) const;

    QFile m_dbf, m_qix;
    qint64 m_records = 0;
    qint64 m_dbfHeader = 0;
    qint64 m_dbfRecord = 0;
    std::vector<Field> m_fields;
    // x and y of each record; not numbers for a null shape.
    std::vector<double> m_points;
};

} // namespace norvia::shp_direct
