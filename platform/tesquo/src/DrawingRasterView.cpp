/*
 * Draws the shared entities into an RGB888 image through two mappings: the caller's matrix takes
 * world points to the view plane, and the bounds and device size take the view plane to pixels.
 * The setters check their input, store it and mark the picture as changed; pixelBuffer() calls
 * render() only when that mark is set. A rejected setting leaves the former one in force. The
 * entities are only read here, so several views can share one list.
 */
#include "DrawingRasterView.h"

#include "CurrentError.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tesquo {

namespace {

// Applies the top three rows with the translation in the fourth column. The fourth row is ignored,
// so a perspective matrix has no perspective effect.
vmath::vec3<double> apply(const vmath::mat4<double> &m, const vmath::vec3<double> &p)
{
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// A 0x00BBGGRR value as the colour whose RGB888 bytes come out blue, green, red.
QColor bufferColour(std::uint32_t bgr)
{
    // For 0x00FF8000 this gives red 0xFF, green 0x80, blue 0, stored as the bytes FF 80 00, which
    // a blue-green-red reader takes as full blue and half green.
    return QColor(int((bgr >> 16) & 0xff), int((bgr >> 8) & 0xff), int(bgr & 0xff));
}

} // namespace

// Passing the member to its own setter keeps the matrix but computes the extents for it, so
// getViewplaneExtents() has an answer before any matrix is set.
DrawingRasterView::DrawingRasterView(SharedEntities entities) : m_entities(std::move(entities))
{
    setWorldToViewplane(m_matrix);
}

void DrawingRasterView::release()
{
    delete this;
}

bool DrawingRasterView::setViewplaneBounds(double minX, double minY, double maxX, double maxY)
{
    CallScope scope;
    // Equal minimum and maximum are accepted, but with zero width render() paints only the
    // background.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY) || maxX < minX
        || maxY < minY) {
        addErrorPart(CPLE_IllegalArg, L"The view plane bounds are not a box");
        return false;
    }
    m_bounds[0] = minX, m_bounds[1] = minY, m_bounds[2] = maxX, m_bounds[3] = maxY;
    m_changed = true;
    return true;
}

void DrawingRasterView::getViewplaneExtents(vmath::vec2<double> &min, vmath::vec2<double> &max)
{
    min = m_min;
    max = m_max;
}

bool DrawingRasterView::setWorldToViewplane(const vmath::mat4<double> &matrix)
{
    CallScope scope;
    // The whole matrix is checked before anything is stored, so a failure leaves the matrix and
    // the extents matching each other.
    for (const auto &row : matrix.m)
        for (double value : row)
            if (!std::isfinite(value)) {
                addErrorPart(CPLE_IllegalArg, L"The world to view plane matrix has a value that is not finite");
                return false;
            }
    m_matrix = matrix;
    bool first = true;
    for (const Entity &entity : *m_entities)
        for (const auto &run : entity.runs)
            for (const auto &point : run) {
                const vmath::vec3<double> p = apply(m_matrix, point);
                if (first) {
                    m_min = {p.x, p.y};
                    m_max = m_min;
                    first = false;
                }
                m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y)};
                m_max = {std::max(m_max.x, p.x), std::max(m_max.y, p.y)};
            }
    if (first)
        m_min = m_max = {};
    m_changed = true;
    return true;
}

// The pixels belong to the view: the pointer is not for the caller to free, and the next render()
// may overwrite or replace what it points to.
const unsigned char *DrawingRasterView::pixelBuffer()
{
    CallScope scope;
    if (m_changed)
        render();
    if (m_image.isNull()) {
        addErrorPart(CPLE_OutOfMemory, L"No memory for the picture");
        return nullptr;
    }
    return m_image.constBits();
}

void DrawingRasterView::setBackgroundColor(std::uint32_t color)
{
    // The top byte is dropped because render() compares this value with 24-bit entity colours.
    m_background = color & 0x00ffffffu;
    m_changed = true;
}

bool DrawingRasterView::setDeviceSize(const vmath::vec2<int> &size)
{
    CallScope scope;
    if (size.x < 1 || size.y < 1) {
        addErrorPart(CPLE_IllegalArg, L"The device size is empty");
        return false;
    }
    m_size = size;
    m_changed = true;
    return true;
}

void DrawingRasterView::render()
{
    // RGB888 rows are padded to 4 bytes, as the buffer's are.
    if (m_image.width() != m_size.x || m_image.height() != m_size.y)
        m_image = QImage(m_size.x, m_size.y, QImage::Format_RGB888);
    // Returns with m_changed still set, so the next pixelBuffer() tries the allocation again.
    if (m_image.isNull())
        return;
    const QColor background = bufferColour(m_background);
    m_image.fill(background);
    m_changed = false;
    const double width = m_bounds[2] - m_bounds[0];
    if (!(width > 0))
        return;
    const double scale = m_size.x / width;
    const double middle = (m_bounds[1] + m_bounds[3]) / 2;
    // One scale serves both axes, so shapes keep their proportions; it comes from the width, and
    // the vertical bounds only set the centre. With 200 by 100 pixels and bounds 0, 0, 10, 5 the
    // scale is 20 and the middle 2.5, so y = 0 lands on device row 100 and y = 5 on row 0: the
    // minus sign turns the y axis downwards.
    const QTransform toDevice(scale, 0, 0, -scale, -m_bounds[0] * scale, m_size.y / 2.0 + middle * scale);

    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setTransform(toDevice);
    for (const Entity &entity : *m_entities) {
        const std::uint32_t rgb = entity.colour & 0x00ffffffu;
        // Entity colours hold red in the high byte and the buffer's hold blue there, so the outer
        // bytes swap: 0xFF8000 becomes 0x0080FF.
        const std::uint32_t bgr = ((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16);
        // What would vanish into the background is drawn inverted (GDAL reads DGN colour 0 as white).
        const QColor colour = bufferColour(bgr == m_background ? (~bgr & 0x00ffffffu) : bgr);
        QPen pen(colour, 0);
        // A cosmetic pen ignores the painter's transform, so lines stay one pixel wide at any
        // scale.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(entity.kind == Entity::Filled ? QBrush(colour) : QBrush(Qt::NoBrush));
        // A filled entity's rings are gathered into one path and painted together after the loop;
        // the path's default odd-even rule then leaves inner rings unpainted as holes.
        QPainterPath area;
        for (const auto &run : entity.runs) {
            QPolygonF polygon;
            polygon.reserve(int(run.size()));
            for (const auto &point : run) {
                const vmath::vec3<double> p = apply(m_matrix, point);
                polygon.append(QPointF(p.x, p.y));
            }
            if (entity.kind == Entity::Points)
                painter.drawPoints(polygon);
            else if (entity.kind == Entity::Line)
                painter.drawPolyline(polygon);
            else
                area.addPolygon(polygon);
        }
        if (entity.kind == Entity::Filled)
            painter.drawPath(area);
    }
}

} // namespace tesquo
