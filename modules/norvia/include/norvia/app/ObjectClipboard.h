#pragma once
// Objects on the clipboard: "application/norvia" holds each object's
// geometry (with its coordinate system), style and attribute values by
// field name; the text beside it is the geometries' WKT, one a line, for
// other programs. Text of another program pastes as WKT lines.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QList>
#include <QVariantMap>

class QMimeData;

namespace norvia::dp {
class Feature;
}

namespace norvia {

struct ClipboardObject
{
    geometry::GeometryPtr geometry;
    render::StylePtr style;
    QVariantMap attributes;
};

class ObjectClipboard
{
public:
    static const QString MimeType;

    // Owned by the caller (the clipboard, once set).
    static QMimeData *toMime(const QList<ClipboardObject> &objects);
    // The objects of our own form, else the WKT lines of the text in the
    // given system; none when neither reads. A line that is no WKT is skipped.
    static QList<ClipboardObject> fromMime(const QMimeData &data, const cs::CoordSystemPtr &textSystem);
    // A feature's geometry (the named attribute), style and its other values by field name.
    static ClipboardObject fromFeature(const dp::Feature &feature, const QString &geometryAttribute);
};

} // namespace norvia
