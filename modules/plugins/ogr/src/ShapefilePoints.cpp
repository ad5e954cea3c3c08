/*
 * Reads point shapefiles directly and fills OGR features from them, in place of reading through
 * the OGR layer. Opening compares the headers, fields and records with the layer, loads all points
 * into memory, and gives null on any mismatch, so the caller can leave the file to GDAL. A
 * rectangle query then yields record numbers, from the .qix tree if there is one and else by a
 * scan, and reading a record combines its point in memory with its row from the DBF file. NaN
 * coordinates stand for a null shape throughout.
 */
#include "ShapefilePoints.h"

#include <norvia/utils/Paths.h>

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <unistd.h>

namespace norvia::shp_direct {

namespace {

// In bytes; the .shp and the .shx file both begin with a header of this length.
constexpr int ShpHeader = 100;
constexpr int PointType = 1;
constexpr int NullType = 0;
// Content lengths in 16-bit words: type and two doubles; type alone.
constexpr int PointWords = 10;
constexpr int NullWords = 2;
constexpr int QixHeader = 16;
constexpr int QixNodeHead = 40; // offset, four bounds, id count
// Bounds the recursion in indexed(); a deeper tree is rejected as a whole.
constexpr int MaxQixDepth = 64;

// The formats mix byte orders: record offsets and lengths are big-endian, shape types, coordinates
// and DBF numbers little-endian.
template <class T>
T little(const uchar *p)
{
    return qFromLittleEndian<T>(p);
}

template <class T>
T big(const uchar *p)
{
    return qFromBigEndian<T>(p);
}

// The companion file as GDAL looks for it: the suffix in small letters, then in capitals.
QString companion(const QFileInfo &shp, const char *suffix)
{
    const QString base = shp.dir().filePath(shp.completeBaseName()) + QLatin1Char('.');
    const QString lower = base + QLatin1String(suffix);
    if (QFileInfo::exists(lower))
        return lower;
    const QString upper = base + QString::fromLatin1(suffix).toUpper();
    // An empty string means that neither spelling exists; a suffix in mixed case is not found
    // here.
    return QFileInfo::exists(upper) ? upper : QString();
}

bool anyCaseExists(const QFileInfo &shp, const char *suffix)
{
    return utils::findExistingFileWithExtension(shp, QLatin1String(suffix)).exists();
}

// Reads whole; false at the end of the file or on an error.
bool readWhole(int fd, qint64 at, void *to, qint64 size)
{
    auto *out = static_cast<char *>(to);
    while (size > 0) {
        // pread leaves the file position alone and may return less than asked, hence the loop. On
        // failure the buffer may be partly overwritten.
        const ssize_t got = ::pread(fd, out, size_t(size), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        at += got;
        size -= got;
    }
    return true;
}

// Reads of a file through blocks of it, for reads that mostly move forward.
class BlockReader
{
public:
    // Keeps only the descriptor and the size, so the file must be open already and stay open as
    // long as the reader is used.
    BlockReader(const QFile &file, qint64 block) : m_fd(file.handle()), m_size(file.size()), m_blockSize(block) {}

    // `length` bytes at `at`, valid until the next call; null past the end or on a failed read.
    const uchar *at(qint64 at, qint64 length)
    {
        if (at < 0 || length < 0 || at + length > m_size)
            return nullptr;
        if (at < m_start || at + length > m_start + qint64(m_block.size())) {
            // The block starts at the requested offset, so a step backwards loads anew. Near the
            // end it shrinks: with blocks of 4096 in a file of 10000 bytes, a read at 9000 loads
            // 1000. It still holds the requested length, which was checked against the size above.
            m_block.resize(size_t(std::min(std::max(m_blockSize, length), m_size - at)));
            m_start = at;
            if (!readWhole(m_fd, at, m_block.data(), qint64(m_block.size()))) {
                // Emptied so that the next call does not take a half-read block for valid data.
                m_block.clear();
                return nullptr;
            }
        }
        return m_block.data() + (at - m_start);
    }

private:
    int m_fd;
    qint64 m_size;
    qint64 m_blockSize;
    qint64 m_start = 0;
    std::vector<uchar> m_block;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number in the plain form that OGR's parse of a field's text reads whole
// ("-12", "-12.5", "1e3", ".5") set as the number it reads, without the text.
bool setPlainNumber(OGRFeatureH feature, int field, OGRFieldType type, const char *begin, const char *end)
{
    // False leaves the feature untouched, and fill() then hands the text to OGR. A leading plus
    // sign is not matched, so "+5" goes that way.
    const char *p = begin;
    if (p < end && *p == '-')
        ++p;
    const char *digits = p;
    while (p < end && isDigit(*p))
        ++p;
    if (type == OFTInteger || type == OFTInteger64) {
        // The digits must reach the end: "12.0" in an integer field is left to OGR.
        if (p == digits || p != end)
            return false;
        qint64 value = 0;
        const auto read = std::from_chars(begin, end, value);
        // Also catches numbers too large for 64 bits, for which from_chars reports an error.
        if (read.ec != std::errc() || read.ptr != end)
            return false;
        if (type == OFTInteger64)
            OGR_F_SetFieldInteger64(feature, field, value);
        else if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            OGR_F_SetFieldInteger(feature, field, int(value));
        else
            return false;
        return true;
    }
    if (type != OFTReal)
        return false;
    bool any = p != digits;
    if (p < end && *p == '.')
        for (++p; p < end && isDigit(*p); ++p)
            any = true;
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (!any)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        if (++p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        while (p < end && isDigit(*p))
            ++p;
    }
    double value = 0;
    // Out of range (infinite or below the smallest number) goes through OGR.
    const auto read = std::from_chars(begin, end, value, std::chars_format::general);
    // Both scans must end at the same place. The one by hand is needed too, as from_chars alone
    // would accept words such as "inf" and "nan".
    if (p != end || read.ec != std::errc() || read.ptr != end)
        return false;
    OGR_F_SetFieldDouble(feature, field, value);
    return true;
}

} // namespace

PointFile::~PointFile() = default;

// The layer is used only during this call. The .shp and .shx files are closed on return, while the
// DBF file and the .qix file, if any, stay open for later reads.
std::unique_ptr<PointFile> PointFile::open(const QString &shpPath, OGRLayerH layer)
{
    const QFileInfo info(shpPath);
    const QString shxPath = companion(info, "shx"), dbfPath = companion(info, "dbf"), qixPath = companion(info, "qix");
    if (shxPath.isEmpty() || dbfPath.isEmpty())
        return nullptr;
    // An index GDAL might read that this does not.
    if (qixPath.isEmpty() && (anyCaseExists(info, "qix") || anyCaseExists(info, "sbn")))
        return nullptr;
    std::unique_ptr<PointFile> file(new PointFile);
    QFile shp(shpPath), shx(shxPath);
    file->m_dbf.setFileName(dbfPath);
    if (!shp.open(QIODevice::ReadOnly) || !shx.open(QIODevice::ReadOnly) || !file->m_dbf.open(QIODevice::ReadOnly))
        return nullptr;

    // The main file's and the index's headers, and the layer's count of records.
    uchar head[ShpHeader];
    if (!readWhole(shp.handle(), 0, head, ShpHeader) || big<qint32>(head) != 9994 || little<qint32>(head + 32) != PointType)
        return nullptr;
    // The header gives the file length in 16-bit words, and each record has an entry of 8 bytes.
    // Three records make 100 + 24 = 124 bytes, stored as 62.
    if (!readWhole(shx.handle(), 0, head, ShpHeader) || qint64(big<quint32>(head + 24)) * 2 != shx.size()
        || (shx.size() - ShpHeader) % 8 != 0)
        return nullptr;
    file->m_records = (shx.size() - ShpHeader) / 8;
    // With FALSE, OGR may answer -1 rather than count at length; that matches no file and ends the
    // attempt.
    if (OGR_L_GetFeatureCount(layer, FALSE) != file->m_records)
        return nullptr;

    // The DBF file's header and fields, each as the layer has it.
    uchar dbfHead[32];
    if (!readWhole(file->m_dbf.handle(), 0, dbfHead, 32) || little<quint32>(dbfHead + 4) != quint64(file->m_records))
        return nullptr;
    file->m_dbfHeader = little<quint16>(dbfHead + 8);
    file->m_dbfRecord = little<quint16>(dbfHead + 10);
    // All rows must lie within the file, so that a later read of a valid record does not run past
    // its end.
    if (file->m_dbfHeader + file->m_records * file->m_dbfRecord > file->m_dbf.size())
        return nullptr;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    const int fields = OGR_FD_GetFieldCount(definition);
    // The header must have room for all descriptors and the end mark behind them: two fields take
    // 96 bytes, so it needs at least 97.
    if (32 + 32 * qint64(fields) >= file->m_dbfHeader)
        return nullptr;
    // One byte more than the descriptors. Finding the end mark there shows that the file has just
    // as many fields as the layer.
    std::vector<uchar> descriptors(size_t(32 * fields + 1));
    if (!readWhole(file->m_dbf.handle(), 32, descriptors.data(), qint64(descriptors.size())) || descriptors.back() != 0x0D)
        return nullptr;
    int offset = 1; // the deletion mark
    for (int i = 0; i < fields; ++i) {
        const uchar *descriptor = descriptors.data() + 32 * i;
        const char kind = char(descriptor[11]);
        // Taken from a single byte, so at most 255; the text buffer in fill() relies on this.
        const int width = descriptor[16];
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
        const OGRFieldType type = OGR_Fld_GetType(field);
        const bool numeric = kind == 'N' || kind == 'F';
        const bool text = kind == 'C' && descriptor[17] == 0;
        // A single field of another kind, such as a date, leaves the whole file to GDAL.
        if (!(numeric && (type == OFTInteger || type == OFTInteger64 || type == OFTReal)) && !(text && type == OFTString))
            return nullptr;
        if (OGR_Fld_GetSubType(field) != OFSTNone || OGR_Fld_GetWidth(field) != width)
            return nullptr;
        file->m_fields.push_back(Field{offset, width, numeric, type});
        offset += width;
    }
    // The widths must add up to the record length: fields of 10 and 5 start at 1 and 11 and need
    // records of 16 bytes.
    if (offset != file->m_dbfRecord)
        return nullptr;

    if (!qixPath.isEmpty()) {
        // A .qix file that exists must fit, or opening fails. Whether m_qix is open later tells
        // pointsIn() which way to search.
        file->m_qix.setFileName(qixPath);
        uchar qixHead[QixHeader];
        // "SQT", least significant byte first, version 1, for every record of the file.
        if (!file->m_qix.open(QIODevice::ReadOnly) || !readWhole(file->m_qix.handle(), 0, qixHead, QixHeader)
            || std::memcmp(qixHead, "SQT", 3) != 0 || qixHead[3] != 1 || qixHead[4] != 1
            || little<qint32>(qixHead + 8) != file->m_records)
            return nullptr;
    }

    // Every record's point; any record of another kind, or broken, and GDAL reads the file.
    std::vector<uchar> entries(size_t(shx.size() - ShpHeader));
    if (!readWhole(shx.handle(), ShpHeader, entries.data(), qint64(entries.size())))
        return nullptr;
    // Coordinates lie in pairs: record r has x at 2r and y at 2r + 1.
    file->m_points.resize(size_t(2 * file->m_records));
    BlockReader records(shp, 1 << 20);
    for (qint64 record = 0; record < file->m_records; ++record) {
        const uchar *entry = entries.data() + 8 * record;
        // Offsets count 16-bit words: a first record at 50 lies at byte 100, right behind the
        // header.
        const qint64 at = qint64(big<quint32>(entry)) * 2;
        const qint32 words = big<qint32>(entry + 4);
        if (at < ShpHeader || (words != PointWords && words != NullWords))
            return nullptr;
        // Eight bytes of record header precede the content, so a point takes 28 bytes and a null
        // shape 12. The type is at 8, x at 12 and y at 20.
        const uchar *shape = records.at(at, 8 + 2 * qint64(words));
        if (!shape || big<qint32>(shape + 4) != words)
            return nullptr;
        const qint32 type = little<qint32>(shape + 8);
        double *point = file->m_points.data() + 2 * record;
        if (type == NullType && words == NullWords) {
            point[0] = point[1] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        if (type != PointType || words != PointWords)
            return nullptr;
        point[0] = little<double>(shape + 12);
        point[1] = little<double>(shape + 20);
        // A stored NaN would be mistaken for the mark of a null shape, so such a file is refused.
        if (std::isnan(point[0]) || std::isnan(point[1]))
            return nullptr;
    }
    return file;
}

// Once open() has succeeded, a failed read is reported by an exception and not by a null result.
void PointFile::readAt(const QFile &file, qint64 at, void *to, qint64 size) const
{
    if (!readWhole(file.handle(), at, to, size))
        throw std::runtime_error(QObject::tr("Не удалось прочитать файл '%1'").arg(file.fileName()).toStdString());
}

// Reads just the mark at the start of the row. The record number is not checked and must be from 0
// to m_records - 1.
bool PointFile::deleted(qint64 record) const
{
    char mark = 0;
    readAt(m_dbf, m_dbfHeader + record * m_dbfRecord, &mark, 1);
    return mark == '*';
}

// Gives the ids listed in all nodes whose bounds meet the rectangle, in ascending order. They are
// candidates only, as the points themselves are not compared; nullopt means that the tree is
// malformed.
std::optional<std::vector<qint64>> PointFile::indexed(const double min[2], const double max[2]) const
{
    std::vector<qint64> ids;
    BlockReader tree(m_qix, 4096);
    const qint64 size = m_qix.size();
    // Each node: bytes below it, bounds, its ids, the count of its children, then the children.
    const auto visit = [&](const auto &self, qint64 at, int depth) -> qint64 {
        // visit returns the offset just behind the node and everything below it, or -1 on an
        // error. The pointer is valid only until the next tree.at(), so all values are copied out
        // before the ids are requested.
        const uchar *node = tree.at(at, QixNodeHead);
        if (!node || depth > MaxQixDepth)
            return -1;
        const qint64 below = little<qint32>(node);
        const qint64 count = little<qint32>(node + 36);
        double low[2], high[2];
        for (int d = 0; d < 2; ++d) {
            low[d] = little<double>(node + 4 + 8 * d);
            high[d] = little<double>(node + 20 + 8 * d);
        }
        // A node at 16 with three ids has its children at 16 + 40 + 12 + 4 = 72; with 88 bytes
        // below it, it ends at 160.
        const qint64 children = at + QixNodeHead + 4 * count + 4;
        if (below < 0 || count < 0 || children + below > size)
            return -1;
        for (int d = 0; d < 2; ++d)
            if (max[d] < low[d] || high[d] < min[d])
                return children + below;
        const uchar *listed = tree.at(at + QixNodeHead, 4 * count + 4);
        if (!listed)
            return -1;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 id = little<qint32>(listed + 4 * i);
            if (id < 0 || id >= m_records)
                return -1;
            ids.push_back(id);
        }
        qint64 next = children;
        // The child count is read before the first recursive call, which may replace the block
        // that listed points into.
        for (qint32 c = little<qint32>(listed + 4 * count); c > 0; --c)
            if ((next = self(self, next, depth + 1)) < 0)
                return -1;
        // The children must fill exactly the bytes the node announced.
        return next == children + below ? next : -1;
    };
    if (visit(visit, QixHeader, 0) < 0)
        return std::nullopt;
    std::sort(ids.begin(), ids.end());
    // A record listed twice would be returned twice, so the index is given up instead.
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
        return std::nullopt;
    return ids;
}

// An empty vector means no hits, nullopt an unusable index. Deletion marks are not looked at here:
// deleted records can be among the results, and read() returns false for them.
std::optional<std::vector<qint64>> PointFile::pointsIn(double minX, double minY, double maxX, double maxY) const
{
    std::vector<qint64> found;
    // Null shapes are not numbers: they meet no rectangle.
    const auto inside = [&](qint64 record) {
        const double x = m_points[size_t(2 * record)], y = m_points[size_t(2 * record + 1)];
        return x >= minX && x <= maxX && y >= minY && y <= maxY;
    };
    if (m_qix.isOpen()) {
        const double min[2] = {minX, minY}, max[2] = {maxX, maxY};
        const std::optional<std::vector<qint64>> candidates = indexed(min, max);
        if (!candidates)
            return std::nullopt;
        // Node bounds cover more than their points, so each candidate is tested against the
        // rectangle itself.
        for (const qint64 record : *candidates)
            if (inside(record))
                found.push_back(record);
    } else {
        for (qint64 record = 0; record < m_records; ++record)
            if (inside(record))
                found.push_back(record);
    }
    return found;
}

bool PointFile::read(qint64 record, OGRFeatureH feature) const
{
    // Rows of up to 1024 bytes stay on the stack; longer ones go to the heap.
    QVarLengthArray<char, 1024> row(static_cast<int>(m_dbfRecord));
    readAt(m_dbf, m_dbfHeader + record * m_dbfRecord, row.data(), m_dbfRecord);
    return fill(record, row.data(), feature);
}

// Returns false for a deleted row before touching the feature. The fields are set by index, so the
// feature must have the definition of the layer given to open().
bool PointFile::fill(qint64 record, const char *row, OGRFeatureH feature) const
{
    if (row[0] == '*')
        return false;
    OGR_F_SetFID(feature, record);
    const double x = m_points[size_t(2 * record)], y = m_points[size_t(2 * record + 1)];
    OGRGeometryH geometry = nullptr;
    if (!std::isnan(x)) {
        geometry = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(geometry, 0, x, y);
    }
    // The feature takes ownership of the geometry. A null one clears what a reused feature still
    // holds from an earlier record.
    OGR_F_SetGeometryDirectly(feature, geometry);
    char text[256];
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field &field = m_fields[i];
        // As the DBF reader hands a value over: up to a zero byte, without the spaces about it.
        const char *begin = row + field.offset;
        const char *end = static_cast<const char *>(std::memchr(begin, 0, size_t(field.width)));
        if (!end)
            end = begin + field.width;
        // Only the ends are trimmed: "  12 " becomes "12", while spaces inside a text stay.
        while (begin < end && *begin == ' ')
            ++begin;
        while (end > begin && end[-1] == ' ')
            --end;
        // Empty values are null; so are numbers of asterisks.
        if (begin == end || (field.numeric && *begin == '*')) {
            OGR_F_SetFieldNull(feature, int(i));
            continue;
        }
        // Also false for every text field, so those take the path below together with the unusual
        // numbers.
        if (setPlainNumber(feature, int(i), field.type, begin, end))
            continue;
        // Values in a row follow each other without a zero byte, so the text is copied to end it
        // with one. Its bytes are passed on undecoded.
        std::memcpy(text, begin, size_t(end - begin));
        text[end - begin] = '\0';
        // Other numbers are parsed by OGR from the text, as the layer does.
        OGR_F_SetFieldString(feature, int(i), text);
    }
    return true;
}

} // namespace norvia::shp_direct
