/*
 * Reads the GPS position, date, comment and author of a photo through libexif and repeats this for
 * each entry of a folder. extractCoordinatesFromFolder() builds a new extractor per entry, whose
 * constructor seeds the record and calls extractExifFromFile(). That loads the EXIF block, looks
 * up the entries and parses them into m_data. The position decides the outcome: without both
 * coordinates and both references the record is emptied, whereas the other fields are optional.
 * Entry pointers are borrowed from the loaded data and hold just as long as its handle.
 */
#include <norvia/exif/ExifDataExtractor.h>

#include <norvia/Logger.h>
#include <norvia/handles/ExifHandles.h>

#include <libexif/exif-utils.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>

namespace norvia {

namespace {

constexpr ExifTag GpsLatitudeRef = ExifTag(0x0001);
constexpr ExifTag GpsLatitude = ExifTag(0x0002);
constexpr ExifTag GpsLongitudeRef = ExifTag(0x0003);
constexpr ExifTag GpsLongitude = ExifTag(0x0004);
constexpr ExifTag DateTimeTag = ExifTag(0x0132);
constexpr ExifTag UserCommentTag = ExifTag(0x9286);
constexpr ExifTag XpAuthorTag = ExifTag(0x9c9d);

// Also the size of a stack buffer in loadExif(), so a larger value costs stack on the scanning
// thread.
constexpr qint64 ChunkSize = 64 * 1024;

// The EXIF block of a regular file, read chunk by chunk until the loader
// has what it needs. The data is taken as the file holds it: libexif's
// default options would add the mandatory tags of each directory.
handles::ExifDataHandle loadExif(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    handles::ExifLoaderHandle loader(exif_loader_new());
    if (!loader)
        return nullptr;
    std::array<char, ChunkSize> chunk;
    for (;;) {
        const qint64 read = file.read(chunk.data(), qint64(chunk.size()));
        // End of file and a read error both stop here; what the loader has gathered so far is
        // still tried below.
        if (read <= 0)
            break;
        // Zero means that the loader wants no more data, so the rest of a large photo is not read.
        if (!exif_loader_write(loader.get(), reinterpret_cast<unsigned char *>(chunk.data()), unsigned(read)))
            break;
    }
    const unsigned char *buffer = nullptr;
    unsigned int size = 0;
    // The buffer belongs to the loader, which must stay alive until the data has been parsed from
    // it.
    exif_loader_get_buf(loader.get(), &buffer, &size);
    if (!buffer || size == 0)
        return nullptr;
    handles::ExifDataHandle data(exif_data_new());
    if (!data)
        return nullptr;
    // Every option off (libexif's three option bits): a fresh ExifData would add each directory's
    // mandatory tags and drop unknown ones, and the record must hold what the file holds.
    exif_data_unset_option(data.get(), ExifDataOption(0x7));
    // libexif copies the entry values into its own memory, so the result outlives the loader and
    // its buffer.
    exif_data_load_data(data.get(), buffer, size);
    return data;
}

// The first entry of the tag in the directories IFD 0, IFD 1, EXIF, GPS
// and Interoperability, in that order.
ExifEntry *findEntry(ExifData *data, ExifTag tag)
{
    // The order matters because tag numbers repeat between directories: 0x0001 is the latitude
    // reference in GPS but the index in Interoperability. GPS is searched first of the two.
    for (const ExifIfd ifd : {EXIF_IFD_0, EXIF_IFD_1, EXIF_IFD_EXIF, EXIF_IFD_GPS, EXIF_IFD_INTEROPERABILITY}) {
        if (ExifEntry *entry = exif_content_get_entry(data->ifd[ifd], tag))
            return entry;
    }
    return nullptr;
}

// UCS-2 units up to the first NUL unit or the last whole unit.
QString ucs2Text(const unsigned char *bytes, unsigned int size, ExifByteOrder order)
{
    QString text;
    // The bound needs two bytes per step, so with a size of 5 the units at 0 and 2 are read and
    // the last byte is ignored.
    for (unsigned int i = 0; i + 1 < size; i += 2) {
        // The bytes 41 00 give U+0041 in Intel order; in the other order the same letter is stored
        // as 00 41.
        const char16_t unit = order == EXIF_BYTE_ORDER_INTEL ? char16_t(bytes[i] | (bytes[i + 1] << 8))
                                                             : char16_t((bytes[i] << 8) | bytes[i + 1]);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString utf8UpToNul(const unsigned char *bytes, unsigned int size)
{
    if (!bytes)
        return QString();
    // The search is bounded by the entry size because the text may lack a terminator. The two
    // bytes of "N" and NUL give "N".
    const void *nul = std::memchr(bytes, 0, size);
    const unsigned int length = nul ? unsigned(static_cast<const unsigned char *>(nul) - bytes) : size;
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes), int(length));
}

// The comment after the 8-byte character code; JIS and undefined codes are not decoded.
QString commentText(const ExifEntry *entry, ExifByteOrder order)
{
    constexpr unsigned int CodeSize = 8;
    if (!entry->data || entry->size < CodeSize)
        return QString();
    const unsigned char *text = entry->data + CodeSize;
    const unsigned int size = entry->size - CodeSize;
    // The code is compared over its full 8 bytes, padding included. ASCII text is a subset of
    // UTF-8, so the UTF-8 reader serves it.
    if (std::memcmp(entry->data, "ASCII\0\0\0", CodeSize) == 0)
        return utf8UpToNul(text, size);
    if (std::memcmp(entry->data, "UNICODE\0", CodeSize) == 0)
        return ucs2Text(text, size, order);
    return QString();
}

} // namespace

ExifDataExtractor::ExifDataExtractor(const QString &filename)
    : m_data(filename, QPointF(0, 0), true, QString(), QDate(), QString())
{
    extractExifFromFile(filename);
}

void ExifDataExtractor::setFilename(const QString &filename) { extractExifFromFile(filename); }

// Success fills in the position and the optional fields; the file name and the valid flag are
// those the constructor seeded. Failure replaces the whole record with the empty one.
void ExifDataExtractor::extractExifFromFile(const QString &filename)
{
    if (filename.isEmpty()) {
        m_data = ExifExtractedData();
        return;
    }
    const handles::ExifDataHandle data = loadExif(filename);
    if (!data) {
        m_data = ExifExtractedData();
        return;
    }
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    ExifEntry *latitudeEntry = findEntry(data.get(), GpsLatitude);
    ExifEntry *longitudeEntry = findEntry(data.get(), GpsLongitude);
    ExifEntry *longitudeRef = findEntry(data.get(), GpsLongitudeRef);
    ExifEntry *latitudeRef = findEntry(data.get(), GpsLatitudeRef);
    std::optional<double> latitude = parseExifGPSCoordinate(latitudeEntry, order);
    std::optional<double> longitude = parseExifGPSCoordinate(longitudeEntry, order);
    // A missing reference counts as no position, since the hemisphere and so the sign would be
    // unknown.
    if (!latitudeRef || !longitudeRef || !latitude || !longitude) {
        m_data = ExifExtractedData();
        return;
    }
    // Exact references only: a lower-case letter stays positive.
    if (parseExifString(longitudeRef) == QLatin1String("W"))
        longitude = -*longitude;
    if (parseExifString(latitudeRef) == QLatin1String("S"))
        latitude = -*latitude;
    m_data.setCoodinate(QPointF(*longitude, *latitude));

    if (const ExifEntry *comment = findEntry(data.get(), UserCommentTag))
        m_data.setUserComment(commentText(comment, order));
    // The text 2021:05:03 14:20:00 gives 3 May 2021 and the time is dropped; text in another form
    // gives a null date.
    if (ExifEntry *dateTime = findEntry(data.get(), DateTimeTag))
        m_data.setDate(QDateTime::fromString(parseExifString(dateTime), QStringLiteral("yyyy:MM:dd hh:mm:ss")).date());
    // The XP tags hold little-endian text whatever the byte order of the file, so the order is
    // fixed here.
    if (const ExifEntry *author = findEntry(data.get(), XpAuthorTag))
        m_data.setOwnerName(author->data ? ucs2Text(author->data, author->size, EXIF_BYTE_ORDER_INTEL) : QString());
}

std::optional<double> ExifDataExtractor::parseExifGPSCoordinate(ExifEntry *entry, ExifByteOrder order)
{
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 3)
        return std::nullopt;
    const unsigned int rationalSize = exif_format_get_size(EXIF_FORMAT_RATIONAL);
    // The component count is what the entry declares; this checks the bytes really held, 24 for
    // three rationals of 8, before they are read.
    if (entry->size < 3 * rationalSize)
        return std::nullopt;
    double degrees = 0;
    double scale = 1;
    for (unsigned int i = 0; i < 3; ++i) {
        const ExifRational r = exif_get_rational(entry->data + i * rationalSize, order);
        if (!checkExifRational(r))
            return std::nullopt;
        // Degrees, minutes and seconds are divided by 1, 60 and 3600: 55/1, 45/1 and 2088/100 give
        // 55 + 0.75 + 0.0058 = 55.7558. One zero denominator rejects the whole coordinate.
        degrees += coordinateFromRational(r) / scale;
        scale *= 60;
    }
    return degrees;
}

bool ExifDataExtractor::checkExifRational(ExifRational r) { return r.denominator != 0; }

// The caller must have passed the value through checkExifRational(). Both parts become double
// before the division, so 2088/100 gives 20.88 and not 20.
double ExifDataExtractor::coordinateFromRational(ExifRational r)
{
    return double(quint32(r.numerator)) / double(quint32(r.denominator));
}

QString ExifDataExtractor::parseExifString(ExifEntry *entry) const
{
    return entry ? utf8UpToNul(entry->data, entry->size) : QString();
}

std::vector<ExifExtractedData> ExifDataExtractor::extractCoordinatesFromFolder(
    const std::shared_ptr<concurrent::ProgressHandler> &progress, const QDir &dir)
{
    // The listing is not filtered here, so subfolders are counted and tried as well; loadExif()
    // turns them away and they are not descended into.
    const QFileInfoList entries = dir.entryInfoList();
    progress->setProgressRange(concurrent::Range{0.0, double(entries.size())});
    std::vector<ExifExtractedData> found;
    for (const QFileInfo &entry : entries) {
        // Cancelling discards the records found so far.
        if (progress->isCanceled())
            return {};
        ExifExtractedData data = ExifDataExtractor(entry.absoluteFilePath()).exifGeoData();
        if (data.isValid())
            found.push_back(std::move(data));
        // Counts each entry whether or not it had a position, so a full scan reaches the end of
        // the range.
        progress->setProgress(concurrent::progress::Add{1.0});
    }
    LOG_INFO().noquote() << QStringLiteral("EXIF scan of %1: %2 entries tried, %3 positions found")
                                .arg(dir.absolutePath())
                                .arg(entries.size())
                                .arg(found.size());
    return found;
}

} // namespace norvia
