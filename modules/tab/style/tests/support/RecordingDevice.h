/*
 * RecordingDevice hands its engine to a QPainter, which reports state changes through updateState
 * and then calls the draw functions. The engine keeps the latest state and appends one PaintCall
 * per draw call, with shapes already mapped by the current transform. Tests paint first and then
 * read calls().
 */
#pragma once
// A paint device whose engine records what a painter draws, with the pen,
// brush and opacity in effect, so drawing code can be checked by the
// shapes it hands to Qt rather than by pixels.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QVector>

namespace norvia::testing {

// record() fills this aggregate by position, so the order of the members must stay in step with
// it.
struct PaintCall
{
    enum Kind { Path, Polyline, Polygon, Lines };
    Kind kind;
    QPainterPath path;    // Path
    QPolygonF points;     // Polyline, Polygon
    QVector<QLineF> lines; // Lines
    QPen pen;
    QBrush brush;
    double opacity;
};

class RecordingEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating transforms or opacity itself, so they
    // arrive here as state.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &changed) override
    {
        // Only the flagged parts of the state are valid in an update; the others keep the value
        // from earlier calls.
        if (changed.state() & DirtyPen)
            m_pen = changed.pen();
        if (changed.state() & DirtyBrush)
            m_brush = changed.brush();
        if (changed.state() & DirtyOpacity)
            m_opacity = changed.opacity();
        if (changed.state() & DirtyTransform)
            m_transform = changed.transform();
    }

    // Shapes are recorded in device coordinates.
    void drawPath(const QPainterPath &path) override { record(PaintCall::Path).path = m_transform.map(path); }

    // Any mode other than PolylineMode is recorded as Polygon, so the fill rule of a polygon is
    // not kept.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        PaintCall &call = record(mode == PolylineMode ? PaintCall::Polyline : PaintCall::Polygon);
        for (int i = 0; i < count; ++i)
            call.points << m_transform.map(points[i]);
    }

    void drawLines(const QLineF *lines, int count) override
    {
        PaintCall &call = record(PaintCall::Lines);
        for (int i = 0; i < count; ++i)
            call.lines << m_transform.map(lines[i]);
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

    QVector<PaintCall> calls;

private:
    // The reference points into the vector and holds only until the next append, so callers fill
    // in the shape at once. The pen is stored as set, without the transform.
    PaintCall &record(PaintCall::Kind kind)
    {
        calls.append(PaintCall{kind, {}, {}, {}, m_pen, m_brush, m_opacity});
        return calls.last();
    }

    QPen m_pen;
    QBrush m_brush;
    double m_opacity = 1.0;
    QTransform m_transform;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    // Nothing here clears the list, so calls from several painters on one device add up.
    QVector<PaintCall> &calls() { return m_engine.calls; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        // 1000 pixels at 96 dpi are 1000 / 96 * 25.4 = 264.6 mm, hence the 265 below; change these
        // together.
        case PdmHeight: return 1000;
        case PdmWidthMM:
        case PdmHeightMM: return 265;
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const but must return a non-const engine.
    mutable RecordingEngine m_engine;
};

} // namespace norvia::testing
