#pragma once
// What the information panes share: the child-signal blocking of init_impl
// and the reading of a number box at the precision it shows.

#include <norvia/gui/GeometryInformation.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/utils/Numbers.h>

#include <algorithm>

namespace norvia::panes {

constexpr double Precision = 1e12;

// Blocks the signals of the pane's children, and unblocks them on every way out.
class ChildSignalsBlocked
{
public:
    explicit ChildSignalsBlocked(gui::GeometryInformationWidget &widget) : m_widget(widget)
    {
        m_widget.blockSignalsForChildWidgets(true);
    }
    ~ChildSignalsBlocked() { m_widget.blockSignalsForChildWidgets(false); }
    ChildSignalsBlocked(const ChildSignalsBlocked &) = delete;
    ChildSignalsBlocked &operator=(const ChildSignalsBlocked &) = delete;

private:
    gui::GeometryInformationWidget &m_widget;
};

// The box (a number spin box or line edit) shows another value than
// `exact` at its decimals and range: the user changed it. An untouched box
// reads as the rounding of the exact value, which is no change.
template <class Box>
bool shownDiffers(const Box &box, double exact)
{
    const double value = box.value();
    if (utils::fuzzyEq(value, exact, Precision))
        return false;
    const double shown = std::clamp(utils::getRound(exact, box.decimals()), double(box.minimum()), double(box.maximum()));
    return !utils::fuzzyEq(value, shown, Precision);
}

// The exact value while the box is untouched, else what the user typed.
template <class Box>
double takenValue(const Box &box, double exact)
{
    return shownDiffers(box, exact) ? box.value() : exact;
}

} // namespace norvia::panes
