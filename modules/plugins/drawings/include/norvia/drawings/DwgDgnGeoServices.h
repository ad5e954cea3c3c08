#pragma once
// The coordinate system a drawing is shown in: the chosen one, else the
// drawing's own, else a non-earth system in the drawing's unit. Also the
// library's unit codes in the application's, and its version text.

#include <norvia/cs/CoordSystem.h>

#include <tesquo/DwgDgn.h>

#include <QPointF>
#include <QString>

#include <exception>
#include <memory>

namespace norvia::cs {
class OrvexFactory;
}

namespace norvia::drawings {

// Lives on the stack of one call; the library never releases it.
class DwgDgnGeoServices : public DwgDgn::ObjectImpl<DwgDgn::GeoServices>
{
public:
    DwgDgnGeoServices();

    // Neither lets an exception reach the library: failures wait as the pending error.
    void onCoordSystem(const wchar_t *wkt) override;
    void onError() override;

    void setCoordSystem(const cs::CoordSystemPtr &system) { m_system = system; }
    const cs::CoordSystemPtr &coordSystem() const { return m_system; }
    // True when the system was set or the drawing gave one; false after
    // falling back to the non-earth system.
    bool readBestOrvex(DwgDgn::Model &model);
    void rethrowException() const;
    // Logs the pending error's messages at error level; it stays pending.
    void logTraceException() const;
    bool hasPendingException() const { return bool(m_pending); }

private:
    cs::CoordSystemPtr m_system;
    std::shared_ptr<cs::OrvexFactory> m_factory;
    std::exception_ptr m_pending;
};

// The application's unit code (0 miles ... 7 metres) for the library's.
int norviaLinearUnitCode(DwgDgn::LinearUnitCode code);
QString toString(const TesquoVersion &version);

vmath::vec2<double> &operator<<(vmath::vec2<double> &target, const QPointF &point);
vmath::vec2<double> operator<<(vmath::vec2<double> &&target, const QPointF &point);
QPointF &operator<<(QPointF &target, const vmath::vec2<double> &point);
QPointF operator<<(QPointF &&target, const vmath::vec2<double> &point);

} // namespace norvia::drawings
