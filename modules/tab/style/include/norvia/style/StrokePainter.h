#pragma once
// Draws one stroke pattern along a polyline in device coordinates, and
// the polyline geometry and sample shapes that go with it.

#include <norvia/style/StrokePattern.h>

#include <QColor>
#include <QLineF>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QVector>

class QPainter;

namespace norvia {

struct StrokePainterContext
{
    QPainter *painter = nullptr;          // not owned
    const StrokePattern *pattern = nullptr; // not owned
    // Resolution of every width conversion.
    double dpi = 96.0;
    // The line style's colour, used where a component takes the style colour.
    QColor color;
    // The line style's width: the style width unit.
    render::UnitValue width;
    // Carried for the caller; drawing does not consult it.
    QRectF clipRect;
    // Where this polyline begins along the whole line, in device units:
    // dashes and markers continue their phase from there.
    double startDistance = 0;
    bool cosmetic = false;
};

enum StrokeForm { WaveForm = 0, StraightForm = 1 };

class StrokePainter
{
public:
    explicit StrokePainter(const StrokePainterContext &context);

    void draw(const QPolygonF &polyline);

    void drawByType_impl(StrokePattern::PatternTypes type, const QPolygonF &polyline);
    void drawLine(const QPolygonF &polyline);
    void drawMainLine(const QPolygonF &polyline);
    void drawOutlineAndMainLine(const QPolygonF &polyline);
    void drawBeginMarker(const QPolygonF &polyline);
    void drawEndMarker(const QPolygonF &polyline);
    void drawContinuousMarkers(const QPolygonF &polyline);
    void drawContinuousMarkers(const ContinuousMarker &marker, const QPolygonF &polyline);
    void drawMarker(const Marker &marker, const QPointF &point, double angleDegrees);
    void setPaintStyle(const Marker &marker);

    QPen basePen(const BaseStrokePatternAttributes &attributes) const;
    QPen mainLinePen(const Line &line) const;
    QPen outlinePen(const Outline &outline) const { return basePen(outline); }
    QPen markerPen(const Marker &marker) const { return basePen(marker); }
    // The style width times the pattern's offset.
    render::UnitValue effectiveOffset() const;

private:
    QColor componentColor(const BaseStrokePatternAttributes &attributes) const;
    // The style width in device units.
    double styleWidth() const;

    StrokePainterContext m_context;
};

// The segment moved by `distance` along its normal (dy, -dx): a positive
// distance moves a left-to-right line upwards on the screen.
QLineF parallel(const QLineF &line, double distance);
// Inner corners are cut at the intersection, outer ones bridged straight.
QPolygonF offsetPolyline(const QPolygonF &polyline, double distance);

QVector<QPointF> formPoints(const QRectF &rect, StrokeForm form);
void paintSample(StrokePainter *painter, const QRectF &rect, StrokeForm form);
// At 96 dpi, black, 1 pixel wide, cosmetic.
void paintSample(QPainter *painter, const StrokePattern *pattern, const QRectF &rect, StrokeForm form);
// The figure unscaled around the rectangle's centre.
void paintSampleMarker(QPainter *painter, const Marker *marker, const QRectF &rect);

} // namespace norvia
