#pragma once
// A style with a value that belongs to it (a legend entry's data, ...).

#include <norvia/render/Style.h>

#include <QList>
#include <QVariant>

namespace norvia::render {

struct StyleWithData
{
    StyleWithData() = default;
    StyleWithData(StylePtr drawn, QVariant carried = {}) : style(std::move(drawn)), data(std::move(carried)) {}

    // Equal styles and equal data.
    bool operator==(const StyleWithData &other) const
    {
        return style_equal(style, other.style) && data == other.data;
    }

    StylePtr style;
    QVariant data;
};
using StyleWithDataList = QList<StyleWithData>;

} // namespace norvia::render
