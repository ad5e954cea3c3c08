#pragma once
// How a wrapper makes the widget it holds: the scripting modules make a
// subclass of their own, which hands the widget's events to a script.

#include <functional>

namespace norvia::python::gui {

template <class Widget, class... Arguments>
using WidgetMaker = std::function<Widget *(Arguments...)>;

template <class T>
struct AsGiven
{
    using type = T;
};

// The maker's widget; a plain one without a maker.
template <class Widget, class... Arguments>
Widget *makeWidget(const WidgetMaker<Widget, Arguments...> &make, typename AsGiven<Arguments>::type... arguments)
{
    return make ? make(arguments...) : new Widget(arguments...);
}

} // namespace norvia::python::gui
