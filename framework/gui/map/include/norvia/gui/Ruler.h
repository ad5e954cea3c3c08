#pragma once
// "Ruler": click points, a double click ends the measure; the tool tip
// gives the last segment's and the total length in the map's distance unit
// with DistancePrecision decimals, on the sphere while RulerModeSpherical
// is on (else in the plane of the map's system), and the line is drawn in
// RulerColorLine. Esc clears it; nothing is stored.

#include <norvia/gui/MapTools.h>

#include <QPolygonF>

namespace norvia::gui {

// The length of the scene polyline in the view's distance unit.
double rulerLength(const MapView &view, const QPolygonF &scene, bool spherical);
// "Отрезок: 1.25 км\nВсего: 3.50 км" for the scene points (the last segment and all of them).
QString rulerText(const MapView &view, const QPolygonF &scene);

class RulerTool : public MapTool
{
    Q_OBJECT
public:
    using MapTool::MapTool;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseDoubleClickEvent(QMouseEvent *event) override;
    bool keyPressEvent(QKeyEvent *event) override;
    void paint(QPainter &painter) override;
    void deactivate() override;

    const QPolygonF &points() const { return m_points; }
    bool isFinished() const { return m_finished; }

private:
    void showLengths(const QPoint &at);
    void clear();

    QPolygonF m_points;
    QPointF m_cursor;
    bool m_finished = false;
    bool m_afterDoubleClick = false;
};

// Registers "Ruler" in the category Maptool (safe to call twice).
void registerRuler(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets);

} // namespace norvia::gui
