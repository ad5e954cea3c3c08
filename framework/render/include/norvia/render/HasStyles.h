#pragma once
// Objects that know the styles their features use (a table of a format
// that stores styles, a layer over one).

#include <norvia/render/StyleWithData.h>

namespace norvia::render {

class HasStyles
{
public:
    virtual ~HasStyles();
    StyleWithDataList usedStyles() const { return usedStyles_impl(); }

protected:
    virtual StyleWithDataList usedStyles_impl() const = 0;
};
using TableHasStyles = HasStyles;

} // namespace norvia::render
