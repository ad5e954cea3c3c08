#pragma once

namespace norvia::render {

// The zoom range a layer is drawn in: the width of the viewed rectangle in
// the map's coordinate units.
class VisibilityConstraints
{
public:
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    double zoomMin() const { return m_zoomMin; }
    void setZoomMin(double zoom) { m_zoomMin = zoom; }
    double zoomMax() const { return m_zoomMax; }
    void setZoomMax(double zoom) { m_zoomMax = zoom; }

    bool allows(double zoom) const { return !m_enabled || (zoom >= m_zoomMin && zoom <= m_zoomMax); }

private:
    bool m_enabled = false;
    double m_zoomMin = 0.0;
    double m_zoomMax = 0.0;
};

} // namespace norvia::render
