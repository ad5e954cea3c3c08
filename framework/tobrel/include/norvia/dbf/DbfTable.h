#pragma once
// A dBase III table (the DAT file of a TAB table, the DBF of a shapefile)
// read and written through any QIODevice. Records carry a deletion byte:
// ' ' for a live record, '*' for a deleted one. One table object serves one
// thread at a time; open one object per thread on the same file.
// Reads in file order take many records from the device at once and serve
// the next rows from that block; the table's own writes, actualize() and
// reopening drop it. Another handle's changes to rows already in the block
// are seen once the walk leaves it. A table can also keep the records it
// reads one by one (keepRecordsReadAtRandom) until its own writes, reopening,
// or an actualize() that finds the count changed.

#include <norvia/dbf/DbfFieldConverter.h>
#include <norvia/dbf/DbfRecordCache.h>
#include <norvia/dbf/DbfRecord.h>
#include <norvia/dbf/DbfSchema.h>

#include <QDate>
#include <QIODevice>

#include <memory>

namespace norvia::utils {
class RandomFile;
}

namespace dbf {

// Last error codes of a table.
enum DbfError {
    NoError = 0,
    OpenError = 1,   // the device cannot be opened or holds no dBase header
    ReadError = 2,   // a record could not be read
    WriteError = 3,  // a record or the header could not be written
};

// A value longer than its field.
struct DbfFieldOverflow
{
    int field = -1;
    int declaredSize = 0;
    int dataSize = 0;
};

// Every field of the record whose stored bytes would not fit, in field order.
QVector<DbfFieldOverflow> checkRecordSizeOverflow(const DbfRecord &record, const DbfSchema &schema);

// The target structure of copyAndTransform: for each target column the index
// of the source column it takes its values from, or -1 for a blank column.
class DbfSchemaTransform
{
public:
    DbfSchemaTransform(DbfSchema target, QVector<int> sourceColumns);
    const DbfSchema &target() const { return m_target; }
    int sourceColumn(int targetColumn) const;

private:
    DbfSchema m_target;
    QVector<int> m_sourceColumns;
};

class DbfTable
{
public:
    explicit DbfTable(QIODevice *device);
    DbfTable(DbfTable &&other) noexcept;
    DbfTable &operator=(DbfTable &&other) noexcept;
    DbfTable(const DbfTable &) = delete;
    DbfTable &operator=(const DbfTable &) = delete;
    ~DbfTable();

    // The table deletes its device when it is destroyed.
    void destroyDeviceAtExit(bool destroy) { m_ownsDevice = destroy; }
    QIODevice *device() const { return m_device; }

    // Texts are read and written in this code page whatever the file's
    // language byte says; null gives the choice back to the file.
    void overrideTextCodec(QTextCodec *codec);

    // Opens the device and reads the header; false (OpenError) for a device
    // that cannot be opened or holds no dBase III header (or a header longer
    // than the device). A record count larger than the device holds is cut to
    // what it holds, with a warning.
    bool open(QIODevice::OpenMode mode);
    // Writes an empty table of the schema, replacing the device's content;
    // the table stays open for reading and writing.
    bool create(const DbfSchema &schema);
    void close();
    bool isOpen() const { return m_open; }
    // Reads the record count again, for files that another handle appended to.
    bool actualize();

    const DbfSchema &schema() const { return m_schema; }
    int fieldCount() const { return m_schema.count(); }
    // Keeps up to `maxBytes` of records read one by one (not as part of a
    // walk in file order), so that reading them again costs no device read.
    // For read-only tables only: other handles' changes to kept rows are not
    // seen. 0 keeps none (the default).
    void keepRecordsReadAtRandom(qint64 maxBytes);
    int recordCount() const { return m_recordCount; }
    void setFieldConverter(int field, DbfFieldConverterPtr converter);

    DbfRecord readRecord(int row);
    // Reads the record into `record`, reusing its storage. Only the fields
    // whose entry in `fields` is true are decoded, the others read as null
    // (fields past the mask's end too); no mask decodes every field. False
    // (ReadError) when the record cannot be read.
    // Values are decoded into the record's own values where the converter can
    // (see DbfFieldConverter::decodeInto), reusing their storage.
    bool readRecord(int row, DbfRecord &record, const QVector<bool> *fields = nullptr);
    // Decodes field i of record `row` into values[positions[i]] for every
    // field i < count with a position >= 0, reusing their storage; the others
    // are not touched. `deleted` takes the record's mark. False (ReadError)
    // when the record cannot be read; the targets may then be partly decoded.
    bool readFields(int row, QVariant *values, const int *positions, int count, bool &deleted);
    // A record of default values, numbered `row`.
    DbfRecord blankRecord(int row = -1) const;
    bool appendRecord(const DbfRecord &record);
    bool updateRecord(int row, const DbfRecord &record);
    bool isRecordDeleted(int row);

    int errorCode() const { return m_error; }
    bool hasError() const { return m_error != NoError; }
    void resetError() { m_error = NoError; }

    // Writes every record (deleted ones keep their mark and their row) into a
    // new table on `target` with the transform's structure; values move
    // through the target column's converter.
    bool copyAndTransform(QIODevice *target, const DbfSchemaTransform &transform);

    // The code page of a dBase language driver id (MIB enum), 0 when unknown.
    static int languageIdToMIB(int languageId);
    // The language driver id of a code page, 0 when there is none.
    static int mibToLanguageId(int mib);

private:
    friend class DbfReadAhead;
    // The record of `row` is in the block or kept: reading it takes no device read.
    bool holdsRecord(int row) const;
    // Keeps `bytes` as the record of `row`, read elsewhere (see DbfReadAhead).
    void keepRecord(int row, const char *bytes);

    bool readHeader();
    // The header's count, at most the records between the header and the end of the file.
    int boundedRecordCount(quint32 declared) const;
    bool writeHeaderCounts();
    QByteArray encodeRecord(const DbfRecord &record) const;
    qint64 recordOffset(int row) const { return qint64(m_headerLength) + qint64(row) * m_recordLength; }
    // The bytes of record `row`, from the block or read into it; null (ReadError) when they cannot be read.
    const char *recordData(int row);
    void forgetBlock()
    {
        m_blockRows = 0;
        m_afterSingle = -1;
    }
    void forgetKeptRecords();
    // Reads `bytes` bytes from the start of record `row`; the bytes read, -1 on failure.
    qint64 readRecords(int row, char *data, qint64 bytes);
    void decodeField(int field, const char *bytes, QVariant &value);
    void releaseDevice();

    QIODevice *m_device = nullptr;
    // The device when it is a RandomFile: records are read at their offset without a seek.
    norvia::utils::RandomFile *m_randomFile = nullptr;
    bool m_ownsDevice = false;
    bool m_open = false;
    QTextCodec *m_overrideCodec = nullptr;
    DbfSchema m_schema;
    int m_recordCount = 0;
    // The update date appends write into the header, taken at open or create:
    // the local date reads the time zone on every call.
    QDate m_today;
    int m_headerLength = 0;
    int m_recordLength = 0;
    int m_error = NoError;
    // Whole records m_blockFirst.. read at once. A read that follows the
    // block reads twice as many as it held, up to BlockBytes; any other read
    // takes its record alone, so random reads cost no more than before.
    static constexpr int BlockBytes = 64 * 1024;
    QByteArray m_block;
    int m_blockFirst = 0;
    int m_blockRows = 0;
    // The row after the last one read alone into the kept records: reading it
    // goes on as a walk in file order.
    int m_afterSingle = -1;
    qint64 m_keptBytes = 0;
    std::unique_ptr<DbfRecordCache> m_kept;
    // A view into m_recordBytes moved from field to field: a fresh view allocates.
    QByteArray m_fieldView;
};

} // namespace dbf
