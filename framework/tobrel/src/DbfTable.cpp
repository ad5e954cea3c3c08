/*
 * Keeps a table of fixed-length records on a QIODevice. open() or create() settles the schema and
 * the two lengths that place a record in the file, so one of them has to succeed before rows can
 * be read or written. Reads go through recordData(), which finds the raw bytes in a block of
 * consecutive rows, among single rows kept earlier, or on the device, and decodeField() turns them
 * into values. Writes encode a whole record and first drop both stores, so that later reads see
 * the new bytes. A failed open, read or write sets m_error, which a later success does not clear.
 */
#include <norvia/dbf/DbfTable.h>

#include <norvia/Logger.h>
#include <norvia/utils/RandomFile.h>

#include <QDate>
#include <QFileDevice>
#include <QMutex>
#include <QSet>
#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

constexpr int HeaderSize = 32;
constexpr int DescriptorSize = 32;
constexpr char HeaderEnd = 0x0D;
constexpr char FileEnd = 0x1A;
constexpr char LiveMark = ' ';
constexpr char DeletedMark = '*';

// dBase language driver ids and the code pages they name (IANA MIB numbers).
struct LanguageDriver
{
    int id;
    int mib;
};

// The order matters: both lookups stop at the first match, and several ids share a code page. 2252
// stands at 0x03, 0x57, 0x58 and 0x59, so a new file in that page gets 0x03.
const LanguageDriver languageDrivers[] = {
    {0x01, 2011}, {0x02, 2009}, {0x03, 2252}, {0x04, 2027}, {0x08, 2052}, {0x09, 2011}, {0x0A, 2009},
    {0x0B, 2011}, {0x0D, 2011}, {0x0E, 2009}, {0x0F, 2011}, {0x10, 2009}, {0x11, 2011}, {0x12, 2009},
    {0x13, 17},   {0x14, 2009}, {0x15, 2011}, {0x16, 2009}, {0x17, 2052}, {0x18, 2011}, {0x19, 2011},
    {0x1A, 2009}, {0x1B, 2011}, {0x1C, 2050}, {0x1D, 2009}, {0x1F, 2010}, {0x22, 2010}, {0x23, 2010},
    {0x24, 2048}, {0x25, 2009}, {0x26, 2086}, {0x37, 2009}, {0x40, 2010}, {0x4D, 113},  {0x4E, 38},
    {0x4F, 2026}, {0x50, 2259}, {0x57, 2252}, {0x58, 2252}, {0x59, 2252}, {0x64, 2010}, {0x65, 2086},
    {0x66, 2052}, {0x67, 2049}, {0x6B, 2047}, {0x6C, 2050}, {0x78, 2026}, {0x79, 38},   {0x7A, 113},
    {0x7B, 17},   {0x7C, 2259}, {0x87, 2010}, {0x88, 2047}, {0xC8, 2250}, {0xC9, 2251}, {0xCA, 2254},
    {0xCB, 2253}, {0xCC, 2257},
};

// Fills three bytes. The year is kept as its distance from 1900 in one byte, so 2024 is stored as
// 124 and 2155 is the last year that fits.
void writeDate(char *bytes, const QDate &date)
{
    bytes[0] = char(date.year() - 1900);
    bytes[1] = char(date.month());
    bytes[2] = char(date.day());
}

// Chooses the rule for values that are too wide in encodeRecord(): these types are starred out,
// others are cut.
bool isNumeric(char type) { return type == 'N' || type == 'F'; }

QString deviceName(const QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    return file ? file->fileName() : QStringLiteral("<buffer>");
}

} // namespace

// Encodes each value as a write would and compares bytes, not characters, with the declared width.
// "abcdefgh" for a 6-byte first field is reported as {0, 6, 8}. Nothing is written or changed.
QVector<DbfFieldOverflow> checkRecordSizeOverflow(const DbfRecord &record, const DbfSchema &schema)
{
    QVector<DbfFieldOverflow> overflows;
    const int count = qMin(record.count(), schema.count());
    for (int i = 0; i < count; ++i) {
        const QVariant &value = record.value(i);
        // An unset value is written from defaultBytes(length), not from toByteArray(), so it has
        // no size of its own to check.
        if (!value.isValid())
            continue;
        const DbfColumn &column = schema.column(i);
        const int size = column.converter()->toByteArray(value, schema, column.descriptor()).size();
        if (size > column.descriptor().length())
            overflows.append({i, column.descriptor().length(), size});
    }
    return overflows;
}

DbfSchemaTransform::DbfSchemaTransform(DbfSchema target, QVector<int> sourceColumns)
    : m_target(std::move(target)), m_sourceColumns(std::move(sourceColumns))
{
}

// Target columns past the end of the mapping count as having no source, the same as an explicit
// -1. The index must not be negative.
int DbfSchemaTransform::sourceColumn(int targetColumn) const
{
    return targetColumn < m_sourceColumns.size() ? m_sourceColumns[targetColumn] : -1;
}

// Both pointers name the same device; m_randomFile is null unless the device is a RandomFile, and
// readRecords() picks its way of reading by that.
DbfTable::DbfTable(QIODevice *device) : m_device(device), m_randomFile(qobject_cast<norvia::utils::RandomFile *>(device))
{
}

// The assignment runs close() and releaseDevice() on this new object first, so the member
// initializers must already describe an empty, closed table.
DbfTable::DbfTable(DbfTable &&other) noexcept
{
    *this = std::move(other);
}

DbfTable &DbfTable::operator=(DbfTable &&other) noexcept
{
    if (this != &other) {
        close();
        releaseDevice();
        // The source is left without a device, ownership or open state, so its destructor neither
        // closes nor deletes what now belongs here.
        m_device = std::exchange(other.m_device, nullptr);
        m_randomFile = std::exchange(other.m_randomFile, nullptr);
        m_ownsDevice = std::exchange(other.m_ownsDevice, false);
        m_open = std::exchange(other.m_open, false);
        m_overrideCodec = other.m_overrideCodec;
        m_schema = other.m_schema;
        m_recordCount = other.m_recordCount;
        m_today = other.m_today;
        m_headerLength = other.m_headerLength;
        m_recordLength = other.m_recordLength;
        m_error = other.m_error;
        // Kept rows move together with their budget and the record length they were stored with.
        // The block of consecutive rows is not taken over and is read again when needed.
        m_keptBytes = other.m_keptBytes;
        m_kept = std::move(other.m_kept);
    }
    return *this;
}

// Closing comes first because it still uses the device that releaseDevice() may delete.
DbfTable::~DbfTable()
{
    close();
    releaseDevice();
}

void DbfTable::releaseDevice()
{
    if (m_ownsDevice)
        delete m_device;
    m_device = nullptr;
    m_randomFile = nullptr;
    m_ownsDevice = false;
}

// Takes precedence over the header's language byte and over the schema given to create(). Field
// names become text while the header is read, so set it before open(). Null brings the language
// byte back at the next open() and leaves the current schema alone.
void DbfTable::overrideTextCodec(QTextCodec *codec)
{
    m_overrideCodec = codec;
    if (codec)
        m_schema.setCodec(codec);
}

bool DbfTable::open(QIODevice::OpenMode mode)
{
    close();
    if (!m_device || !m_device->open(mode) || !readHeader()) {
        // m_open is still false here, so close() would leave the device open; it has to be closed
        // directly.
        if (m_device)
            m_device->close();
        m_error = OpenError;
        return false;
    }
    m_today = QDate::currentDate();
    m_open = true;
    return true;
}

// Builds the columns in a local schema and replaces m_schema only after the last check. The
// lengths and the record count are set on the way, even if a later check fails.
bool DbfTable::readHeader()
{
    if (!m_device->seek(0))
        return false;
    const QByteArray header = m_device->read(HeaderSize);
    if (header.size() != HeaderSize)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    m_headerLength = qFromLittleEndian<quint16>(bytes + 8);
    m_recordLength = qFromLittleEndian<quint16>(bytes + 10);
    // 33 bytes hold the fixed part and the terminator, and a record has at least its deletion
    // mark. The check must precede boundedRecordCount(), which divides by the record length.
    if (m_headerLength < HeaderSize + 1 || m_recordLength < 1 || m_headerLength > m_device->size())
        return false;
    m_recordCount = boundedRecordCount(qFromLittleEndian<quint32>(bytes + 4));

    DbfSchema schema;
    QTextCodec *codec = m_overrideCodec;
    if (!codec) {
        // An id outside the table, or a page Qt has no codec for, gives a null codec. Id 0xC9, for
        // instance, leads to MIB 2251.
        const int mib = languageIdToMIB(bytes[29]);
        codec = mib ? QTextCodec::codecForMib(mib) : nullptr;
    }
    // Must come before the loop, which decodes the field names with the schema's codec.
    schema.setCodec(codec);
    // Descriptors run to the terminator; some writers leave room behind it.
    const QByteArray descriptors = m_device->read(m_headerLength - HeaderSize);
    // Also ends when fewer than 32 bytes are left, so a missing terminator does no harm. A 97-byte
    // header leaves 65 bytes here: descriptors at 0 and 32 are taken, and 64 is either the
    // terminator or too near the end.
    for (int at = 0; at + DescriptorSize <= descriptors.size() && descriptors[at] != HeaderEnd; at += DescriptorSize) {
        const char *d = descriptors.constData() + at;
        const QByteArray name(d, int(qstrnlen(d, 11)));
        // Widths go through uchar so that 200 stays 200 where char is signed.
        schema.append(DbfColumn(DbfFieldDescriptor(schema.textCodec()->toUnicode(name), d[11], uchar(d[16]), uchar(d[17]))));
    }
    // Records may be longer than their fields, but not shorter: decoding would run past the
    // record's last byte.
    if (schema.recordLength() > m_recordLength)
        return false;
    m_schema = schema;
    return true;
}

// Empties the device and leaves the table open for reading and writing with no records. Five
// fields give a header of 32 + 5 * 32 + 1 = 193 bytes.
bool DbfTable::create(const DbfSchema &schema)
{
    close();
    m_schema = schema;
    if (m_overrideCodec)
        m_schema.setCodec(m_overrideCodec);
    const int fields = m_schema.count();
    m_headerLength = HeaderSize + fields * DescriptorSize + 1;
    m_recordLength = m_schema.recordLength();
    m_recordCount = 0;
    // The file stores both lengths in 16 bits, which allows at most 2046 fields. This is tested
    // before the device is opened, because opening with Truncate already discards its content.
    if (!m_device || m_headerLength > 0xFFFF || m_recordLength > 0xFFFF
        || !m_device->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        if (m_device)
            m_device->close();
        m_error = OpenError;
        return false;
    }
    m_today = QDate::currentDate();
    char fixed[HeaderSize] = {};
    fixed[0] = 0x03;
    writeDate(fixed + 1, m_today);
    qToLittleEndian<quint16>(quint16(m_headerLength), fixed + 8);
    qToLittleEndian<quint16>(quint16(m_recordLength), fixed + 10);
    QTextCodec *codec = m_schema.textCodec();
    fixed[29] = char(mibToLanguageId(codec->mibEnum()));
    QByteArray header(fixed, HeaderSize);
    for (int i = 0; i < fields; ++i) {
        // The zero fill ends a short name, which readHeader() reads up to the first zero byte.
        char d[DescriptorSize] = {};
        const DbfFieldDescriptor &field = m_schema.column(i).descriptor();
        const QByteArray name = field.encodedName(codec);
        memcpy(d, name.constData(), size_t(name.size()));
        d[11] = field.type();
        d[16] = char(field.length());
        d[17] = char(field.decimals());
        header.append(d, DescriptorSize);
    }
    header.append(HeaderEnd);
    // Lies just behind the header length, where the first appended record overwrites it.
    header.append(FileEnd);
    if (m_device->write(header) != header.size()) {
        m_device->close();
        m_error = WriteError;
        return false;
    }
    m_open = true;
    return true;
}

void DbfTable::close()
{
    if (m_open && m_device)
        m_device->close();
    m_open = false;
    forgetBlock();
    forgetKeptRecords();
}

// Rereads the count alone, not the schema. The block is dropped in any case, kept rows only if the
// count has moved. Failure is reported by the result and leaves m_error as it was.
bool DbfTable::actualize()
{
    forgetBlock();
    if (!m_open || !m_device->seek(4))
        return false;
    const QByteArray count = m_device->read(4);
    if (count.size() != 4)
        return false;
    const int before = m_recordCount;
    m_recordCount = boundedRecordCount(qFromLittleEndian<quint32>(count.constData()));
    // Another handle wrote to the file: what is kept may be out of date.
    if (m_recordCount != before)
        forgetKeptRecords();
    return true;
}

// Counts the whole records behind the header. With a 193-byte header, 47-byte records and 288
// bytes in all, 95 / 47 gives 2, and the end mark falls away in the division. A smaller declared
// count is taken as it is.
int DbfTable::boundedRecordCount(quint32 declared) const
{
    // Other readers take the records the file holds: a damaged count must not
    // turn into a read of every missing record.
    const qint64 held = qMax<qint64>(0, m_device->size() - m_headerLength) / m_recordLength;
    if (declared <= held)
        return int(declared);
    const QString warning = QStringLiteral("DBF: в заголовке файла %1 указано записей: %2, файл вмещает %3; читаются %3")
                                .arg(deviceName(*m_device))
                                .arg(declared)
                                .arg(held);
    // Every reader of a table opens its own handle: the file is named once.
    static QMutex mutex;
    // Shared by the tables of the whole process, hence the mutex. The key is the full text, so the
    // same file with other counts is reported again.
    static QSet<QString> warned;
    const QMutexLocker lock(&mutex);
    if (!warned.contains(warning)) {
        warned.insert(warning);
        LOG_WARNING("%s", qUtf8Printable(warning));
    }
    return int(qMin<qint64>(held, INT_MAX));
}

// Indexes out of range are ignored. open() builds a new schema, so converters have to be set after
// it.
void DbfTable::setFieldConverter(int field, DbfFieldConverterPtr converter)
{
    if (field >= 0 && field < m_schema.count())
        m_schema.column(field).setConverter(std::move(converter));
}

DbfRecord DbfTable::readRecord(int row)
{
    DbfRecord record;
    if (!readRecord(row, record))
        return DbfRecord();
    return record;
}

// Zero or less turns keeping off. The cache itself is made at the first single read, when the
// record length is known.
void DbfTable::keepRecordsReadAtRandom(qint64 maxBytes)
{
    m_keptBytes = std::max<qint64>(0, maxBytes);
    forgetKeptRecords();
}

void DbfTable::forgetKeptRecords()
{
    m_kept.reset();
    m_afterSingle = -1;
}

bool DbfTable::holdsRecord(int row) const
{
    if (row >= m_blockFirst && row - m_blockFirst < m_blockRows)
        return true;
    return m_kept && m_kept->find(row);
}

// Takes a copy of bytes read elsewhere, which must hold a full record. The row is registered only
// after the copy, and is simply not kept if no slot is given.
void DbfTable::keepRecord(int row, const char *bytes)
{
    if (m_keptBytes <= 0 || row < 0 || row >= m_recordCount)
        return;
    if (!m_kept)
        m_kept = std::make_unique<DbfRecordCache>(m_recordLength, m_keptBytes);
    if (m_kept->find(row))
        return;
    if (char *slot = m_kept->claim(row)) {
        std::memcpy(slot, bytes, size_t(m_recordLength));
        m_kept->keep(row);
    }
}

// May return fewer bytes than asked, or -1 when the seek fails, so callers compare the result with
// the record length.
qint64 DbfTable::readRecords(int row, char *data, qint64 bytes)
{
    if (m_randomFile)
        return m_randomFile->readAt(recordOffset(row), data, bytes);
    if (!m_device->seek(recordOffset(row)))
        return -1;
    return m_device->read(data, bytes);
}

// The pointer leads into the block or a cache slot and holds only until the table next reads,
// writes, refreshes or closes. Callers decode from it at once.
const char *DbfTable::recordData(int row)
{
    if (!m_open || row < 0 || row >= m_recordCount) {
        m_error = ReadError;
        return nullptr;
    }
    if (row >= m_blockFirst && row - m_blockFirst < m_blockRows)
        return m_block.constData() + qint64(row - m_blockFirst) * m_recordLength;
    // A row right behind the last block or the last single read counts as a walk in file order.
    // Such rows bypass the kept ones and come in doubling blocks: after row 0 alone, rows 1-2, 3-6
    // and 7-14 are read.
    const bool follows = (m_blockRows > 0 && row == m_blockFirst + m_blockRows) || row == m_afterSingle;
    if (!follows && m_keptBytes > 0) {
        if (!m_kept)
            m_kept = std::make_unique<DbfRecordCache>(m_recordLength, m_keptBytes);
        if (const char *kept = m_kept->find(row))
            return kept;
        if (char *slot = m_kept->claim(row)) {
            forgetBlock();
            // A short read returns before keep(), so an incomplete record is not registered.
            if (readRecords(row, slot, m_recordLength) != m_recordLength) {
                m_error = ReadError;
                return nullptr;
            }
            m_kept->keep(row);
            m_afterSingle = row + 1;
            return slot;
        }
    }
    const int most = std::max(1, BlockBytes / m_recordLength);
    const int first = follows ? std::max(m_blockRows, 1) : 1;
    // Limited by BlockBytes, though one record is read even if it is longer than that, and by the
    // rows left in the table.
    const int rows = std::min(follows ? std::min(2 * first, most) : 1, m_recordCount - row);
    forgetBlock();
    m_block.resize(rows * m_recordLength);
    // Records the device no longer holds in full are not kept.
    const qint64 got = readRecords(row, m_block.data(), m_block.size());
    if (got < m_recordLength) {
        m_error = ReadError;
        return nullptr;
    }
    m_blockFirst = row;
    // A short read still yields its whole records: if 2.5 of 4 arrive, two are held, and asking
    // for the third starts a new read.
    m_blockRows = int(got / m_recordLength);
    return m_block.constData();
}

void DbfTable::decodeField(int field, const char *bytes, QVariant &value)
{
    const DbfColumn &column = m_schema.columns()[field];
    const DbfFieldDescriptor &descriptor = column.descriptor();
    const int length = descriptor.length();
    const DbfFieldConverter &converter = *column.converter();
    // The first choice is decoding straight into the value the caller reuses; false means the
    // converter wants toVariant() instead.
    if (converter.decodeInto(bytes, length, m_schema, descriptor, value))
        return;
    if (converter.decodesInPlace() && length > 0) {
        // The view points into the record's bytes without copying them, so it suits only
        // converters whose result does not hold on to the array.
        m_fieldView.setRawData(bytes, uint(length));
        value = converter.toVariant(m_fieldView, m_schema, descriptor);
    } else {
        value = converter.toVariant(QByteArray(bytes, length), m_schema, descriptor);
    }
}

// positions needs count entries and gives each field's index in values, negative to skip it: {3,
// -1, 0} puts field 0 into values[3] and field 2 into values[0]. Skipped places keep their
// content, and nothing is touched if the read fails.
bool DbfTable::readFields(int row, QVariant *values, const int *positions, int count, bool &deleted)
{
    const char *bytes = recordData(row);
    if (!bytes)
        return false;
    const QVector<DbfColumn> &columns = m_schema.columns();
    const int fields = std::min(count, int(columns.size()));
    // Byte 0 is the deletion mark, so the fields start at 1.
    int at = 1;
    for (int i = 0; i < fields; ++i) {
        if (positions[i] >= 0)
            decodeField(i, bytes + at, values[positions[i]]);
        at += columns[i].descriptor().length();
    }
    deleted = bytes[0] == DeletedMark;
    return true;
}

bool DbfTable::readRecord(int row, DbfRecord &record, const QVector<bool> *fields)
{
    const char *bytes = recordData(row);
    if (!bytes)
        return false;
    const QVector<DbfColumn> &columns = m_schema.columns();
    QVector<QVariant> &values = record.values();
    values.resize(columns.size());
    int at = 1;
    for (int i = 0; i < columns.size(); ++i) {
        const int length = columns[i].descriptor().length();
        QVariant &value = values[i];
        // Fields not asked for are cleared, since a reused record may still hold another row's
        // values. A mask shorter than the schema leaves out the remaining fields.
        if (fields && (i >= fields->size() || !fields->at(i)))
            value.clear();
        else
            decodeField(i, bytes + at, value);
        at += length;
    }
    record.setRow(row);
    record.setDeleted(bytes[0] == DeletedMark);
    return true;
}

DbfRecord DbfTable::blankRecord(int row) const
{
    return DbfRecord(row, QVector<QVariant>(m_schema.count()));
}

// Starts from spaces, so bytes behind the last field of a longer record are blank. "1234.50" in a
// 6-byte number becomes "******", while "abcdefgh" in a 6-byte text becomes "abcdef".
QByteArray DbfTable::encodeRecord(const DbfRecord &record) const
{
    QByteArray bytes(m_recordLength, ' ');
    bytes[0] = record.isDeleted() ? DeletedMark : LiveMark;
    int at = 1;
    for (int i = 0; i < m_schema.count(); ++i) {
        const DbfColumn &column = m_schema.column(i);
        const DbfFieldDescriptor &field = column.descriptor();
        const int length = field.length();
        const QVariant value = i < record.count() ? record.value(i) : QVariant();
        QByteArray data = value.isValid() ? column.converter()->toByteArray(value, m_schema, field)
                                          : column.converter()->defaultBytes(length);
        if (data.size() > length) {
            // A cut number would read as another number; dBase marks it unreadable instead.
            data = isNumeric(field.type()) ? QByteArray(length, '*') : data.left(length);
        } else if (data.size() < length) {
            // Pads with the tail of the converter's own filler: "abc" in a 6-byte text gets the
            // filler's bytes 3 to 5, which are zeros.
            data += column.converter()->defaultBytes(length).mid(data.size());
        }
        bytes.replace(at, data.size(), data);
        at += length;
    }
    return bytes;
}

// Writes the date (bytes 1-3) and the count (bytes 4-7) in one go. The device position ends up
// inside the header, so other accesses seek first.
bool DbfTable::writeHeaderCounts()
{
    char counts[8];
    writeDate(counts, m_today);
    qToLittleEndian<quint32>(quint32(m_recordCount), counts + 3);
    return m_device->seek(1) && m_device->write(counts, 7) == 7;
}

bool DbfTable::appendRecord(const DbfRecord &record)
{
    forgetBlock();
    forgetKeptRecords();
    if (!m_open || !m_device->isWritable() || !m_device->seek(recordOffset(m_recordCount))) {
        m_error = WriteError;
        return false;
    }
    // The record overwrites the old end mark and brings a new one. The header count follows only
    // after these bytes are written, so it does not announce a record that failed.
    const QByteArray bytes = encodeRecord(record) + FileEnd;
    if (m_device->write(bytes) != bytes.size()) {
        m_error = WriteError;
        return false;
    }
    ++m_recordCount;
    if (!writeHeaderCounts()) {
        m_error = WriteError;
        return false;
    }
    return true;
}

// Overwrites the record in place, mark included, which is also how a row is deleted or restored.
// The header's date and count stay as they are.
bool DbfTable::updateRecord(int row, const DbfRecord &record)
{
    forgetBlock();
    forgetKeptRecords();
    if (!m_open || !m_device->isWritable() || row < 0 || row >= m_recordCount || !m_device->seek(recordOffset(row))) {
        m_error = WriteError;
        return false;
    }
    const QByteArray bytes = encodeRecord(record);
    if (m_device->write(bytes) != bytes.size()) {
        m_error = WriteError;
        return false;
    }
    return true;
}

// False can also mean that the read failed; m_error tells the two apart.
bool DbfTable::isRecordDeleted(int row)
{
    const char *bytes = recordData(row);
    return bytes && bytes[0] == DeletedMark;
}

// Copies deleted rows too, with their marks, so row numbers stay the same. The target must be
// closed, as create() opens and empties it, and m_error must be clear, because it is tested after
// each row.
bool DbfTable::copyAndTransform(QIODevice *target, const DbfSchemaTransform &transform)
{
    DbfTable copy(target);
    if (!m_open || !copy.create(transform.target()))
        return false;
    const DbfSchema &schema = copy.schema();
    for (int row = 0; row < m_recordCount; ++row) {
        const DbfRecord source = readRecord(row);
        if (hasError())
            return false;
        DbfRecord record = copy.blankRecord(-1);
        record.setDeleted(source.isDeleted());
        for (int i = 0; i < schema.count(); ++i) {
            const int from = transform.sourceColumn(i);
            if (from < 0 || from >= source.count() || !source.value(from).isValid())
                continue;
            QVariant value = source.value(from);
            // Fits the value to the target column's converter, for example a number going into a
            // text column.
            schema.column(i).converter()->convertVariant(value);
            record.setValue(i, value);
        }
        if (!copy.appendRecord(record))
            return false;
    }
    copy.close();
    return true;
}

int DbfTable::languageIdToMIB(int languageId)
{
    for (const auto &driver : languageDrivers) {
        if (driver.id == languageId)
            return driver.mib;
    }
    return 0;
}

// Gives 0 for a page the table lacks; readHeader() then derives no codec from that byte.
int DbfTable::mibToLanguageId(int mib)
{
    for (const auto &driver : languageDrivers) {
        if (driver.mib == mib)
            return driver.id;
    }
    return 0;
}

} // namespace dbf
