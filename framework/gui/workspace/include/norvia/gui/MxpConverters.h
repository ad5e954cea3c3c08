#pragma once
// Geometries and styles in a workspace document and back: the registered
// type name of the value and its text archive. A geometry of a kind that a
// workspace geometry extension converts is kept as that extension's element
// instead. Reading a value whose type is not registered (its extension is
// not loaded) or whose text does not read throws mxp::WorkspaceError.

#include <norvia/gui/mxp/Workspace.h>

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QImage>

namespace norvia::gui {

struct GeometryConverter
{
    static mxp::Geometry convertToMxp(const geometry::Geometry &geometry);
    // The style is the one the geometry is drawn in (a text element is sized by it).
    static geometry::GeometryPtr convertFromMxp(const mxp::Geometry &geometry, const cs::CoordSystemPtr &coordSystem = {},
                                                const render::StyleConstPtr &style = {});
};

struct StyleConverter
{
    static mxp::Style convertToMxp(const render::Style &style);
    // Null for an empty archive (no style was stored).
    static render::StylePtr convertFromMxp(const mxp::Style &style);
};

// A picture as PNG in base64, and back (a null image for text that is no PNG).
struct PictureConverter
{
    static QString convertToMxp(const QImage &picture);
    static QImage convertFromMxp(const QString &text);
};

} // namespace norvia::gui
