#pragma once
// A report's raster item: a picture of a raster file, opened through the
// program's raster providers, or of an image fetched once from a web
// address, drawn into the item's rectangle.

#include <norvia/dp/Definitions.h>
#include <norvia/render/Report.h>

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>

#include <memory>

namespace norvia {
class Core;
class Render;
namespace dp {
class FileDataProvider;
}
} // namespace norvia

namespace norvia::render {

// Where the picture comes from (a file or a web definition), the item's
// rectangle (page millimetres) and whether the picture keeps its ratio.
struct RasterReportItemModel
{
    RasterReportItemModel(dp::DataSourceDefinitionPtr from, const QRectF &at, bool keep)
        : source(std::move(from)), rect(at), keepRatio(keep)
    {
    }
    dp::DataSourceDefinitionPtr source;
    QRectF rect;
    bool keepRatio;
};

// The file providers of a core, tried in order, and the render service that
// makes layers of what they open (null when the core is no Render).
struct RasterProviders
{
    QList<dp::FileDataProvider *> files;
    const Render *render = nullptr;
};
RasterProviders rasterProviders(const Core &core);

class RasterReportItem : public QObject
{
    Q_OBJECT
public:
    // Reads the picture now; throws with the chain of what failed (a refused
    // address, a failed fetch, no provider that opens the file as a raster).
    static std::unique_ptr<RasterReportItem> create(const RasterReportItemModel &model,
                                                    const RasterProviders &providers, QObject *parent);

    const RasterReportItemModel &model() const { return m_model; }
    const QImage &picture() const { return m_picture; }
    bool preserveAspectRatio() const { return m_model.keepRatio; }
    void setPreserveAspectRatio(bool keep) { m_model.keepRatio = keep; }
    // The item as a report holds it.
    ReportItem reportItem() const;

    // The longest side a file's picture is read at, in pixels.
    static constexpr int MaximumSide = 4096;

private:
    RasterReportItem(const RasterReportItemModel &model, QImage picture, QObject *parent);

    RasterReportItemModel m_model;
    QImage m_picture;
};

} // namespace norvia::render
