#pragma once
// The library's open maps and select contexts by handle, and the calling
// thread's last error.

#include "KitProjection.h"

#include <kitlite/mapapi.h>

#include <norvia/handles/Handles.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace kitlite {

// GDAL's messages inside a library call are the library's, not the caller's.
class QuietGdal
{
public:
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal &) = delete;
    QuietGdal &operator=(const QuietGdal &) = delete;
};

void setError(int code);
int lastError();
void setLastOpenAccess(std::int64_t mode);
std::int64_t lastOpenAccess();

// Which layers, sheets (1-based) and localizations pass.
struct Filter
{
    std::vector<bool> layers;
    std::vector<bool> lists; // index 0 unused
    std::array<bool, 6> locals{{true, true, true, true, true, true}};
};

struct Map
{
    QByteArray mainName; // as the caller gave it, local 8-bit
    QString path;
    norvia::handles::GdalDataset dataset;
    bool heights = false;
    int width = 0, height = 0;
    double transform[6] = {};
    // The file's own projection; none for a map without one.
    Projection own;
    norvia::handles::OgrSpatialReference ownSrs;
    // Set by mapSetDocProjection: frames and coordinates follow it.
    norvia::handles::OgrSpatialReference docSrs;
    Projection doc;

    int viewType = 1;
    int nodeView = 0;
    std::uint32_t backColor = 0x00FFFFFF;
    std::uint32_t backPrintColor = 0x00FFFFFF;
    double showScale = 0;
    Filter view;
    int viewWrites = 0;

    OGRSpatialReferenceH currentSrs() const { return docSrs ? docSrs.get() : ownSrs.get(); }
    // A raster map: no vector layers, one sheet.
    int layerCount() const { return 0; }
    int listCount() const { return 1; }
    Filter openFilter() const;
};

struct SelectContext
{
    HMAP map = 0;
    Filter filter;
};

HMAP addMap(std::unique_ptr<Map> map);
// Null (with KIT_PARAMETERS set) for an unknown handle.
Map *findMap(HMAP handle);
std::unique_ptr<Map> takeMap(HMAP handle);

HSELECT addContext(std::unique_ptr<SelectContext> context);
SelectContext *findContext(HSELECT handle);
void removeContext(HSELECT handle);

} // namespace kitlite
