#pragma once
// Large rasters as tile pyramids: the test whether a file should become
// one, and the builder that turns one raster file into a tiled GeoTIFF or
// GeoPackage with five overview levels. The builder never writes beside
// its source: a georeference it has to supply goes onto an in-memory copy.

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <atomic>
#include <stdexcept>

namespace norvia {

// True for a raster file GDAL opens with at least one band, without
// overviews on band 1, whose suffix is none of gpkg, sqlite, ecw, jp2, and
// that is larger than 500 MiB or has more than 10^8 pixels; the reasons are
// appended to `reasons`, one per line (joined by a carriage return).
bool isRetileRecommended(const QFileInfo &file, QString &reasons);

// "<message>.\n<GDAL's last error message>".
class PyramidCreateException : public std::logic_error
{
public:
    explicit PyramidCreateException(const QString &message);
};

class RetileGpkg : public QObject
{
    Q_OBJECT
public:
    enum ResultRetile { Built = 0, Cancelled = 1 };
    enum OutputKind { GeoPackage = 0, GeoTiff = 1 };

    explicit RetileGpkg(const QFileInfo &source);

    void setResultFile(const QFileInfo &file) { m_result = file; }
    QFileInfo resultFile() const { return m_result; }
    void setTileSize(int size) { m_tileSize = size; }
    int tileSize() const { return m_tileSize; }
    // Another kind than the two writes with GDAL's defaults.
    int setOutputKind(const int &kind) { return m_kind = kind; }
    int outputKind() const { return m_kind; }
    // Seen at GDAL's next progress report.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    // False after a run over a source without georeference of its own or
    // of a TAB file beside it (the pyramid then has pixel coordinates).
    bool isGeoreferenced() const { return m_georeferenced; }

    // Builds the pyramid on the calling thread; a cancelled run may leave
    // the output file, which is the caller's to delete. Runs are not
    // nested: a run started from a progress report throws.
    ResultRetile exec();

    // GDAL's progress function; `argument` is a builder's stage.
    static int retileProgress(double complete, const char *message, void *argument);

signals:
    void progress(const QString &message, int curr, int total);

private:
    struct Stage;
    QStringList translateOptions() const;

    QFileInfo m_source;
    QFileInfo m_result;
    int m_tileSize = 512;
    // Read by the warper's threads as well.
    std::atomic<bool> m_cancelled{false};
    int m_kind = GeoTiff;
    bool m_georeferenced = true;
    bool m_running = false;
};

} // namespace norvia
