#pragma once
// The raster view of a drawing: its entities drawn with QPainter, without
// antialiasing, into a buffer of blue-green-red rows; redrawn only when the
// matrix, bounds, size or background changed since the last picture.

#include "Entities.h"

#include <tesquo/DwgDgn.h>

#include <QImage>

namespace tesquo {

class DrawingRasterView final : public DwgDgn::RasterView
{
public:
    explicit DrawingRasterView(SharedEntities entities);

    void release() override;
    bool setViewplaneBounds(double minX, double minY, double maxX, double maxY) override;
    void getViewplaneExtents(vmath::vec2<double> &min, vmath::vec2<double> &max) override;
    bool setWorldToViewplane(const vmath::mat4<double> &matrix) override;
    const unsigned char *pixelBuffer() override;
    std::uint32_t backgroundColor() override { return m_background; }
    void setBackgroundColor(std::uint32_t color) override;
    vmath::vec2<int> getDeviceSize() override { return m_size; }
    bool setDeviceSize(const vmath::vec2<int> &size) override;

private:
    ~DrawingRasterView() = default;
    void render();

    SharedEntities m_entities;
    vmath::mat4<double> m_matrix;
    vmath::vec2<double> m_min, m_max;
    double m_bounds[4] = {0, 0, 0, 0};
    vmath::vec2<int> m_size{1, 1};
    std::uint32_t m_background = 0x00ffffff;
    QImage m_image;
    bool m_changed = true;
};

} // namespace tesquo
