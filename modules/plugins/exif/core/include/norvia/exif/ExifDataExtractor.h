#pragma once
// Reads the EXIF data of one photo into its record, and scans a folder into
// the records of the photos that carry a position. Only regular files are
// opened, and a file is read in chunks only until libexif has its EXIF
// block: a named pipe is never opened and a huge file costs no memory.
// Nothing here throws: a file that does not read gives the empty record.

#include <norvia/exif/ExifExtractedData.h>

#include <norvia/concurrent/ProgressHandler.h>

#include <libexif/exif-data.h>

#include <QDir>

#include <optional>
#include <vector>

namespace norvia {

class ExifDataExtractor
{
public:
    // The record starts as the file with a position of (0, 0) and valid;
    // the extraction then fills it, or empties it when the file has no
    // complete position.
    explicit ExifDataExtractor(const QString &filename);

    ExifExtractedData exifGeoData() const { return m_data; }
    void extractExifFromFile(const QString &filename);
    // Extracts from another file; the record keeps its file name.
    void setFilename(const QString &filename);

    // Degrees of a GPS latitude or longitude entry of three rationals.
    static std::optional<double> parseExifGPSCoordinate(ExifEntry *entry, ExifByteOrder order);
    static bool checkExifRational(ExifRational r);
    static double coordinateFromRational(ExifRational r);
    // The entry's bytes up to the first NUL, as UTF-8.
    QString parseExifString(ExifEntry *entry) const;

    // The records of the folder's entries that have a position, in the
    // order of the folder's own listing; empty when cancelled.
    static std::vector<ExifExtractedData> extractCoordinatesFromFolder(
        const std::shared_ptr<concurrent::ProgressHandler> &progress, const QDir &dir);

private:
    ExifExtractedData m_data;
};

} // namespace norvia
