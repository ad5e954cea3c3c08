#pragma once
// Styles of text geometries.

#include <norvia/render/Style.h>

#include <QFont>

namespace norvia::render {

class TextStyle : public Style
{
public:
    // How a text is fitted into its geometry's rectangle: the factor scales
    // the fitted size; `fit` takes the larger of the two ratios (the text
    // fills the rectangle), otherwise the smaller (the text fits inside).
    struct FitParams
    {
        double factor = 1.0;
        bool fit = false;
    };

    virtual QFont font() const = 0;
    // The point size at which the text fills the geometry; NaN when it cannot.
    virtual double fontSize(const geometry::GeometryConstPtr &geometry, FitParams fit) const = 0;
    virtual void setFontSize(double size) = 0;

protected:
    TextStyle() = default;
    TextStyle(const TextStyle &) = default;
    TextStyle &operator=(const TextStyle &) = default;
};

} // namespace norvia::render
