#pragma once
// Workspace elements of the TAB family's kinds: rectangle, rounded rectangle,
// ellipse, arc and text, each as the element of the same name.
//
// An envelope is written (x, y + height, x + width, y) and read as the box
// between its two corners, whichever way round they are. A text is written
// as its start point, bottom-right point, top-left corner and line end; read
// back, the first three are the box as they stand (no refitting to a font),
// and only an element of a single point is sized from the style and turned
// to the element's angle.

#include <norvia/gui/mxp/MxpGeometryExtension.h>

namespace norvia::gui::mxp {

class TorvelMxpGeometryExtension : public MxpGeometryExtension
{
public:
    explicit TorvelMxpGeometryExtension(QObject *parent = nullptr);

    QString name() const override;
    bool supportConvertByClassId(const QString &classId) const override;
    GeometryElementUPtr convertToMxp(const std::shared_ptr<const geometry::Geometry> &geometry) const override;
    std::unique_ptr<geometry::Geometry> convertFromMxp(GeometryElement *element) const override;
    // A text element is sized with an OverrideTorvelTextStyle's data; any
    // other style changes nothing.
    std::unique_ptr<geometry::Geometry> convertFromMxp(GeometryElement *element,
                                                       const std::shared_ptr<const render::Style> &style) const override;
};

} // namespace norvia::gui::mxp
