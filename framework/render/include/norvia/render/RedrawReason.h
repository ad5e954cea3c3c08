#pragma once
// Why a map item asks to be drawn again. MapItem::needRedraw and its signal
// carry the flags as a plain int.

#include <QFlags>
#include <QMetaType>

namespace norvia::render {

enum RedrawReasonMask {
    RedrawNothing = 0,
    RedrawContent = 1,
    RedrawVisibility = 2, // sheets or sublayers shown or hidden
    RedrawLabels = 4,
    RedrawSelection = 8,
};
Q_DECLARE_FLAGS(RedrawReason, RedrawReasonMask)

} // namespace norvia::render

Q_DECLARE_OPERATORS_FOR_FLAGS(norvia::render::RedrawReason)
Q_DECLARE_METATYPE(norvia::render::RedrawReason)
