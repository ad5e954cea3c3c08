#pragma once
// Where a text geometry finds a text style when it is given none: the
// default style, and the style item of the older archive form of a text.
// The style layer installs its text style when the family is registered;
// until then texts are sized by the plain renderer form (RendererTextSize),
// as they always are in a process without a GUI application.

#include <norvia/tab/geometry/TextSizeSource.h>

#include <QtGlobal>

#include <memory>

namespace norvia::serialization {
class InputArchive;
}

namespace norvia::geometry {

class TextStyleSizing
{
public:
    virtual ~TextStyleSizing();
    virtual const TextSizeSource &defaultStyle() const = 0;
    // Reads the style inside the open style item, saved with `version`.
    virtual std::unique_ptr<TextSizeSource> loadStyle(serialization::InputArchive &archive, quint16 version) const = 0;
};

// Installing again replaces the earlier one; it must live as long as the process.
void installTextStyleSizing(const TextStyleSizing &sizing);

} // namespace norvia::geometry
