#pragma once
// The reference tables behind the coordinate-system clause: projection types,
// ellipsoids, datums, linear and area units and calculation modes, read from
// the catalogue file projection_<language>.xml.

#include "norvia/cs/LinearUnit.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>
#include <new>
#include <vector>

namespace norvia::cs {

struct MIProjectionParam
{
    int id = 0;
    QString name;
    int calcMode = 1;
};

struct MIEllipsoidParam
{
    int id = 0;
    QString name;
    QString nameMitab;
    double semiMajor = 0.0;
    // 0 for a sphere.
    double invFlattening = 0.0;
};

struct MIDatumParam
{
    int id = 0;
    QString name;
    QString nameMitab;
    int epsgMitab = 0;
    int ellipsoidId = 0;
    // Shift to WGS 84 in metres.
    double dx = 0.0, dy = 0.0, dz = 0.0;
    // Arc seconds.
    double rx = 0.0, ry = 0.0, rz = 0.0;
    // Parts per million.
    double scale = 0.0;
    // Degrees east of Greenwich; counts for neither predicate.
    double primeMeridian = 0.0;

    bool has3Params() const;
    bool has7Params() const;
};

struct MIUnitConvParam : LinearUnit
{
    int id = 0;
    // "-" where PROJ has no name for the unit.
    QString nameProj4;
};

struct MIAreaConvParam : LinearUnit
{
    int id = 0;
};

struct CalcModeParam
{
    int id = 0;
    // "cartesian", "spherical" or "ellipsoidal".
    QString name;
    QString descr;
};

// Rows are owned here; look-ups hand out pointers that stay valid until the
// next clear() or initFromXML(). Filled once before other threads read it.
class ProjectionParamsManager
{
public:
    ProjectionParamsManager() = default;
    ProjectionParamsManager(const ProjectionParamsManager &) = delete;
    ProjectionParamsManager &operator=(const ProjectionParamsManager &) = delete;

    // False when the file cannot be opened or is not well-formed XML; throws
    // std::runtime_error (with the cause nested) when a row cannot be read.
    bool initFromXML(const QDir &dir, const QString &language);
    // From the resource folder and language of the default factory.
    bool initFromXML();
    void clear();

    const MIProjectionParam *projectionByID(int id) const;
    const MIEllipsoidParam *ellipsoidByID(int id) const;
    const MIDatumParam *datumByID(int id) const;
    // The id of the first datum in file order with these values, -1 when none.
    int findDatumByParams(int ellipsoidId, double dx, double dy, double dz, double rx, double ry, double rz,
                          double scale, double primeMeridian) const;

    const MIUnitConvParam *unitByID(int id, const std::nothrow_t &) const;
    // Throws UnknownUnitException.
    const MIUnitConvParam &unitByID(int id) const;
    // A text starting with a digit is taken as a unit id; otherwise double
    // quotes are dropped and the name or the localized name must match.
    const MIUnitConvParam *unitByName(const QString &name, const std::nothrow_t &) const;
    const MIUnitConvParam &unitByName(const QString &name) const;
    const MIUnitConvParam *unitByDescr(const QString &descr) const;
    const MIAreaConvParam *areaUnitByID(int id, const std::nothrow_t &) const;
    const MIAreaConvParam &areaUnitByID(int id) const;
    const MIAreaConvParam *areaUnitByName(const QString &name, const std::nothrow_t &) const;
    const MIAreaConvParam &areaUnitByName(const QString &name) const;
    const CalcModeParam *calcModeById(int id) const;

    QList<LinearUnit> coordinateUnits() const;
    // The linear units without the degree.
    QList<LinearUnit> distanceUnits() const;
    QList<LinearUnit> areaUnits() const;

    const std::vector<std::unique_ptr<MIEllipsoidParam>> &ellipsoids() const { return m_ellipsoids; }
    const std::vector<std::unique_ptr<MIDatumParam>> &datums() const { return m_datums; }

    void appendMIProjectionParam(MIProjectionParam row);
    void appendMIEllipsoidParam(MIEllipsoidParam row);
    void appendMIDatumParam(MIDatumParam row);
    void appendMIUnitConvParam(MIUnitConvParam row);
    void appendMIAreaConvParam(MIAreaConvParam row);
    void appendCalcModeParam(CalcModeParam row);

private:
    std::vector<std::unique_ptr<MIProjectionParam>> m_projections;
    std::vector<std::unique_ptr<MIEllipsoidParam>> m_ellipsoids;
    std::vector<std::unique_ptr<MIDatumParam>> m_datums;
    std::vector<std::unique_ptr<MIUnitConvParam>> m_units;
    std::vector<std::unique_ptr<MIAreaConvParam>> m_areas;
    std::vector<std::unique_ptr<CalcModeParam>> m_calcModes;
};

} // namespace norvia::cs
