#pragma once
// Recognises plain geometries that are in fact richer kinds (a polygon that
// is a rectangle, a line that is an arc) and answers them as that kind.

#include <norvia/geometry/Geometry.h>
#include <norvia/plugin/Extension.h>

#include <QHash>
#include <QString>

namespace norvia::geometry {

class ResemblanceExtension : public plugin::Extension
{
    Q_OBJECT
public:
    // Per kind name ("Rectangle", "Ellipse", ...): the precision handed to
    // the fuzzy comparisons and the least number of points a shape needs.
    class Setup
    {
    public:
        static constexpr double DefaultScale = 1e12;
        static constexpr int DefaultMinPoints = 0;

        double scale(const QString &kind) const { return m_scale.value(kind, DefaultScale); }
        int minPoints(const QString &kind) const { return m_minPoints.value(kind, DefaultMinPoints); }
        void setScale(double scale, const QString &kind) { m_scale[kind] = scale; }
        void setMinPoints(int minPoints, const QString &kind) { m_minPoints[kind] = minPoints; }

    private:
        QHash<QString, double> m_scale;
        QHash<QString, int> m_minPoints;
    };

    using plugin::Extension::Extension;

    // A new geometry of the extension's kind standing for g, or null.
    virtual GeometryPtr resemblance(const GeometryConstPtr &g, const Setup &setup) const = 0;
    // Puts the extension's defaults into the set-up; the base's are the Setup's own.
    virtual void setDefaults(Setup &setup) const;
};

} // namespace norvia::geometry
