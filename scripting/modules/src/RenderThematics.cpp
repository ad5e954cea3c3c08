// The thematic maps of vantro.qel_render: the six kinds, each as its own
// class under ShadowThematic (itself a ShadowLayer), and the thematic list
// of a vector layer.

#include "Colors.h"
#include "RenderThematics.h"

#include <norvia/python/render/ShadowThematic.h>
#include <norvia/render/Style.h>

namespace pyrender = norvia::python::render;

namespace vantro {

namespace {

using OwnedLayer = std::unique_ptr<pyrender::ShadowLayer>;
using List = pyrender::ShadowThematicList;

// The types below are made at run time by addThematicTypes and are null until then. This one is
// the caller's ShadowLayer type, against which layerIn tests.
PyTypeObject *baseLayerType = nullptr;
// The parent of the six kinds, so a test against it accepts each of them.
PyTypeObject *thematicType = nullptr;
PyTypeObject *rangeType = nullptr;
PyTypeObject *individualType = nullptr;
PyTypeObject *pieType = nullptr;
PyTypeObject *barType = nullptr;
PyTypeObject *symbolType = nullptr;
PyTypeObject *densityType = nullptr;
PyTypeObject *listType = nullptr;

// Gives the C++ thematic inside a Python object in two tests: the Python type, then the C++ class.
// Both failures end in the same TypeError, so callers get a valid reference or an exception.
template <class T>
T &thematicOf(PyObject *object, PyTypeObject *type, const char *name)
{
    // The Python test has to come first: held reads the object's memory as a holder of OwnedLayer,
    // which is only right for types with that layout.
    auto *thematic = PyObject_TypeCheck(object, type) ? dynamic_cast<T *>(held<OwnedLayer>(object).get()) : nullptr;
    if (!thematic) {
        PyErr_Format(PyExc_TypeError, "Expected a %s, got %s", name, Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *thematic;
}

// For code that works on each kind alike, such as isValid and the list's add.
pyrender::ShadowThematic &anyThematic(PyObject *object)
{
    return thematicOf<pyrender::ShadowThematic>(object, thematicType, "ShadowThematic");
}

// The class of the thematic's own kind.
PyObject *wrapThematic(std::unique_ptr<pyrender::ShadowThematic> thematic)
{
    if (!thematic)
        Py_RETURN_NONE;
    // Only looks at the object; the unique_ptr keeps ownership until release below.
    pyrender::ShadowThematic *raw = thematic.get();
    // The last branch is taken without a test. A further kind needs its own branch above it, or it
    // would be wrapped as a ShadowThematicDensity, whose methods then fail the dynamic_cast in
    // thematicOf.
    PyTypeObject *type = dynamic_cast<pyrender::ShadowThematicRange *>(raw)        ? rangeType
                         : dynamic_cast<pyrender::ShadowThematicIndividual *>(raw) ? individualType
                         : dynamic_cast<pyrender::ShadowThematicPie *>(raw)        ? pieType
                         : dynamic_cast<pyrender::ShadowThematicBar *>(raw)        ? barType
                         : dynamic_cast<pyrender::ShadowThematicSymbol *>(raw)     ? symbolType
                                                                                   : densityType;
    // The holder must contain an OwnedLayer, not a pointer to the derived class, because
    // thematicOf and layerIn read it back as that type.
    return makeHolder(type, OwnedLayer(thematic.release()));
}

// Follows Python's own truth rules, so 2 is true and an empty list is false; a bool is not
// required.
bool truthOf(PyObject *value)
{
    const int on = PyObject_IsTrue(value);
    // A negative result means that the object's own truth test raised, and that error is already
    // set.
    if (on < 0)
        throw PythonError();
    return on != 0;
}

int intOf(PyObject *value)
{
    const long number = PyLong_AsLong(value);
    // -1 is both a valid number and the error mark, so only a pending error tells them apart: -1
    // from the script passes, "x" throws.
    if (number == -1 && PyErr_Occurred())
        throw PythonError();
    return int(number);
}

// Takes whatever Python can turn into a float, so the int 3 arrives as 3.0, while the string "3"
// is a TypeError.
double doubleOf(PyObject *value)
{
    const double number = PyFloat_AsDouble(value);
    // The same double meaning of -1 as in intOf.
    if (number == -1.0 && PyErr_Occurred())
        throw PythonError();
    return number;
}

// For arguments that were parsed as plain objects or came through METH_O, where nothing has tested
// for a str yet.
QString stringOf(PyObject *value)
{
    if (!PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "Expected a string");
        throw PythonError();
    }
    return toQString(value);
}

// The Python type only says that the object wraps some serializable; whether this is a style is
// known from the C++ object. Hence two tests, the first of which makes the cast to
// SerializableObject valid. The result shares ownership with the Python object.
norvia::render::StylePtr styleOf(PyObject *value)
{
    if (!PyObject_TypeCheck(value, serializableType())) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowStyle, got %s", Py_TYPE(value)->tp_name);
        throw PythonError();
    }
    auto style = std::dynamic_pointer_cast<norvia::render::Style>(*reinterpret_cast<SerializableObject *>(value)->value);
    // Reached by a serializable of another class and by an empty pointer, as the cast gives null
    // for both.
    if (!style) {
        PyErr_SetString(PyExc_TypeError, "Expected a ShadowStyle");
        throw PythonError();
    }
    return style;
}

// A missing style is None for the script, so get_style and get_default_style can return it without
// a test of their own.
PyObject *fromStyle(const norvia::render::StylePtr &style)
{
    if (!style)
        Py_RETURN_NONE;
    return fromSerializable(style);
}

// Py_RETURN_NONE is a whole return statement; this makes it a value that the lambdas below can
// return.
PyObject *none()
{
    Py_RETURN_NONE;
}

// ---- the base

PyObject *thIsValid(PyObject *self, PyObject *)
{
    return guarded([&] {
        // The inner try turns a std::runtime_error from thematicLayer into the answer False.
        // Without it guarded would see the exception and the script would get an error in place of
        // a bool.
        try {
            // The result is dropped: the call matters only for whether it throws.
            anyThematic(self).thematicLayer();
            Py_RETURN_TRUE;
        } catch (const std::runtime_error &) {
            Py_RETURN_FALSE;
        }
    });
}

PyMethodDef thematicMethods[] = {
    {"isValid", thIsValid, METH_NOARGS, "Whether the thematic layer still exists."},
    {nullptr, nullptr, 0, nullptr}};

// The base is there for isinstance tests and shared methods. The kinds set their own Py_tp_new, or
// they would inherit this refusal.
PyObject *thematicNew(PyTypeObject *, PyObject *, PyObject *)
{
    PyErr_SetString(PyExc_TypeError, "ShadowThematic is made as one of its kinds");
    return nullptr;
}

// ---- members shared by kinds, over the kind's class

template <class T, PyTypeObject **Type>
T &kindOf(PyObject *self)
{
    // Type is the address of the variable, not its value: the address is a compile-time constant
    // and can be a template argument, while the type object itself exists only after
    // addThematicTypes. It is read anew on each call.
    return thematicOf<T>(self, *Type, (*Type)->tp_name);
}

// One Python setter per member function, with the member as template argument. For instance
// set_ranges(5) becomes setInt with Range::setRanges: kindOf gives the Range, intOf gives 5, and
// the member is called with it.
template <class T, PyTypeObject **Type, auto Set>
PyObject *setInt(PyObject *self, PyObject *value)
{
    return guarded([&] {
        (kindOf<T, Type>(self).*Set)(intOf(value));
        return none();
    });
}

// The reading half of setInt; the number returned is widened to long for Python.
template <class T, PyTypeObject **Type, auto Get>
PyObject *getInt(PyObject *self, PyObject *)
{
    return guarded([&] { return checked(PyLong_FromLong((kindOf<T, Type>(self).*Get)())); });
}

// As setInt, with the value converted by doubleOf, so whole numbers are accepted too.
template <class T, PyTypeObject **Type, auto Set>
PyObject *setDouble(PyObject *self, PyObject *value)
{
    return guarded([&] {
        (kindOf<T, Type>(self).*Set)(doubleOf(value));
        return none();
    });
}

template <class T, PyTypeObject **Type, auto Get>
PyObject *getDouble(PyObject *self, PyObject *)
{
    return guarded([&] { return checked(PyFloat_FromDouble((kindOf<T, Type>(self).*Get)())); });
}

// As setInt, with the value converted by truthOf, so the script may pass 0 or 1 for a bool.
template <class T, PyTypeObject **Type, auto Set>
PyObject *setBool(PyObject *self, PyObject *value)
{
    return guarded([&] {
        (kindOf<T, Type>(self).*Set)(truthOf(value));
        return none();
    });
}

template <class T, PyTypeObject **Type, auto Get>
PyObject *getBool(PyObject *self, PyObject *)
{
    // No checked here: PyBool_FromLong hands out one of the two existing bool objects and does not
    // fail.
    return guarded([&] { return PyBool_FromLong((kindOf<T, Type>(self).*Get)()); });
}

// set_style(idx, style)
template <class T, PyTypeObject **Type>
PyObject *setStyle(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int index = 0;
        PyObject *style = nullptr;
        if (!PyArg_ParseTuple(args, "iO", &index, &style))
            throw PythonError();
        // styleOf throws for a wrong object before setStyle runs, so a refused style leaves the
        // thematic as it was.
        kindOf<T, Type>(self).setStyle(index, styleOf(style));
        return none();
    });
}

// get_style(thematic, idx), static.
template <class T, PyTypeObject **Type>
PyObject *getStyle(PyObject *, PyObject *args)
{
    // A static method gets no self, so the thematic is the first argument. It is typically called
    // as ShadowThematicRange.get_style(thematic, 0).
    return guarded([&] {
        PyObject *thematic = nullptr;
        int index = 0;
        if (!PyArg_ParseTuple(args, "Oi", &thematic, &index))
            throw PythonError();
        // kindOf tests the argument like a self, so a thematic of another kind is refused with a
        // TypeError.
        return fromStyle(kindOf<T, Type>(thematic).style(index));
    });
}

template <class T, PyTypeObject **Type>
PyObject *twoColors(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *minColor = nullptr;
        PyObject *maxColor = nullptr;
        // Used when the script leaves the argument out. It is parsed as an object and read by
        // truthOf, so other truth values work as well.
        PyObject *hsv = Py_False;
        if (!PyArg_ParseTuple(args, "OO|O", &minColor, &maxColor, &hsv))
            throw PythonError();
        kindOf<T, Type>(self).assignTwoColors(colorOf(minColor), colorOf(maxColor), truthOf(hsv));
        return none();
    });
}

// The break colour comes third, after both ends, although it lies between them:
// assign_three_colors(a, b, c, 2) runs from a through c at class 2 to b, with hsv false.
template <class T, PyTypeObject **Type>
PyObject *threeColors(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *minColor = nullptr;
        PyObject *maxColor = nullptr;
        PyObject *breakColor = nullptr;
        int br = 0;
        PyObject *hsv = Py_False;
        if (!PyArg_ParseTuple(args, "OOOi|O", &minColor, &maxColor, &breakColor, &br, &hsv))
            throw PythonError();
        kindOf<T, Type>(self).assignThreeColors(colorOf(minColor), colorOf(maxColor), colorOf(breakColor), br,
                                                truthOf(hsv));
        return none();
    });
}

// All three arguments are required here; there are no defaults as for hsv in twoColors.
template <class T, PyTypeObject **Type>
PyObject *rainbow(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *sequential = nullptr;
        double saturation = 0;
        double value = 0;
        if (!PyArg_ParseTuple(args, "Odd", &sequential, &saturation, &value))
            throw PythonError();
        kindOf<T, Type>(self).assignRainbow(truthOf(sequential), saturation, value);
        return none();
    });
}

template <class T, PyTypeObject **Type>
PyObject *gray(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int minv = 0;
        int maxv = 0;
        if (!PyArg_ParseTuple(args, "ii", &minv, &maxv))
            throw PythonError();
        kindOf<T, Type>(self).assignGray(minv, maxv);
        return none();
    });
}

// As gray, with the colour ahead of the two bounds.
template <class T, PyTypeObject **Type>
PyObject *monotone(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *color = nullptr;
        int minv = 0;
        int maxv = 0;
        if (!PyArg_ParseTuple(args, "Oii", &color, &minv, &maxv))
            throw PythonError();
        kindOf<T, Type>(self).assignMonotone(colorOf(color), minv, maxv);
        return none();
    });
}

// The five entries shared by the method tables of ranges and individual values. T needs the five
// assign members, as each template is instantiated here. The last entry has no comma after it: the
// table that uses the macro writes it, and also the closing null entry.
#define VANTRO_COLOR_MODES(T, Type)                                                                                   \
    {"assign_two_colors", twoColors<T, &Type>, METH_VARARGS, "Colours from minColor to maxColor."},                   \
        {"assign_three_colors", threeColors<T, &Type>, METH_VARARGS,                                                  \
         "Colours from minColor through breakColor at class br to maxColor."},                                        \
        {"assign_rainbow", rainbow<T, &Type>, METH_VARARGS, "Hues of the rainbow."},                                  \
        {"assign_gray", gray<T, &Type>, METH_VARARGS, "Grey levels from minv to maxv."},                              \
        {"assign_monotone", monotone<T, &Type>, METH_VARARGS, "One hue, its value from minv to maxv."}

// A kind's constructor of one expression text.
template <class T>
PyObject *newOfText(PyTypeObject *type, PyObject *args, PyObject *)
{
    // Serves range, individual, symbol and density. The type comes from Python, so the one
    // template makes an object of whichever class was called.
    return guarded([&] {
        PyObject *expression = nullptr;
        if (!PyArg_ParseTuple(args, "O", &expression))
            throw PythonError();
        // The new object goes into an OwnedLayer at once, so it is freed if making the holder
        // throws.
        return makeHolder(type, OwnedLayer(new T(stringOf(expression))));
    });
}

// A chart's constructor of a list of expression texts.
template <class T>
PyObject *newOfList(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *expressions = nullptr;
        if (!PyArg_ParseTuple(args, "O", &expressions))
            throw PythonError();
        // Gives a list or tuple as it is and copies another iterable, such as a generator, into a
        // list. The Ref must live through the loop, because the items read below are borrowed from
        // it.
        Ref sequence(checked(PySequence_Fast(expressions, "Expected a list of expressions")));
        QStringList texts;
        // One entry that is not a str throws out of the loop, before a chart is made.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i)
            texts.append(stringOf(PySequence_Fast_GET_ITEM(sequence.get(), i)));
        return makeHolder(type, OwnedLayer(new T(texts)));
    });
}

// ---- ranges

using Range = pyrender::ShadowThematicRange;

// The bounds come as one pair, not as two numbers: set_interval_values(1, (10, 20)) sets range 1
// to low 10 and high 20.
PyObject *rangeSetInterval(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int index = 0;
        PyObject *bounds = nullptr;
        if (!PyArg_ParseTuple(args, "iO", &index, &bounds))
            throw PythonError();
        // The pair is read as a point merely to reuse pointOf: x is the low bound and y the high
        // one.
        const QPointF pair = pointOf(bounds);
        kindOf<Range, &rangeType>(self).setIntervalValues(index, {pair.x(), pair.y()});
        return none();
    });
}

// Returns a tuple in the order rangeSetInterval takes, so the result can be passed back as its
// bounds.
PyObject *rangeGetInterval(PyObject *self, PyObject *index)
{
    return guarded([&] {
        const QPair<double, double> bounds = kindOf<Range, &rangeType>(self).intervalValues(intOf(index));
        return checked(Py_BuildValue("(dd)", bounds.first, bounds.second));
    });
}

// Python keeps pointers into this table for as long as the type lives, so it has to be static; the
// null entry marks its end. The same goes for the other tables here.
PyMethodDef rangeMethods[] = {
    {"set_ranges", setInt<Range, &rangeType, &Range::setRanges>, METH_O, "Splits the values into this many ranges."},
    {"get_ranges", getInt<Range, &rangeType, &Range::ranges>, METH_NOARGS, "The number of ranges."},
    {"set_split_type", setInt<Range, &rangeType, &Range::setSplitType>, METH_O,
     "How the values are split: 0 equal intervals, 1 equal counts, 2 standard deviations, 3 by hand."},
    {"get_split_type", getInt<Range, &rangeType, &Range::splitType>, METH_NOARGS, "How the values are split."},
    {"set_interval_values", rangeSetInterval, METH_VARARGS, "Sets a range's bounds (low, high): split by hand."},
    {"get_interval_values", rangeGetInterval, METH_O, "A range's bounds (low, high)."},
    {"set_style", setStyle<Range, &rangeType>, METH_VARARGS, "Styles a range by hand."},
    {"get_style", getStyle<Range, &rangeType>, METH_VARARGS | METH_STATIC, "A range's style."},
    VANTRO_COLOR_MODES(Range, rangeType),
    {nullptr, nullptr, 0, nullptr}};

// ---- individual values

using Individual = pyrender::ShadowThematicIndividual;

// The value goes through fromVariant, so its Python type follows the data, unlike the fixed
// numbers of getInt and getDouble.
PyObject *individualValue(PyObject *self, PyObject *index)
{
    return guarded([&] { return fromVariant(kindOf<Individual, &individualType>(self).value(intOf(index))); });
}

PyMethodDef individualMethods[] = {
    {"get_count", getInt<Individual, &individualType, &Individual::count>, METH_NOARGS, "The number of values."},
    {"get_value", individualValue, METH_O, "The value of a class."},
    {"set_style", setStyle<Individual, &individualType>, METH_VARARGS, "Styles a value's class by hand."},
    {"get_style", getStyle<Individual, &individualType>, METH_VARARGS | METH_STATIC, "A value's style."},
    VANTRO_COLOR_MODES(Individual, individualType),
    {nullptr, nullptr, 0, nullptr}};

// ---- charts

using Pie = pyrender::ShadowThematicPie;
using Bar = pyrender::ShadowThematicBar;

// The seven entries pie and bar have in common, used in the same way as VANTRO_COLOR_MODES: the
// table adds the comma and the null entry. Charts get no colour modes; their parts are styled one
// by one.
#define VANTRO_CHART_MEMBERS(T, Type)                                                                                 \
    {"set_allocation_type", setInt<T, &Type, &T::setAllocationType>, METH_O, "Where the charts sit."},                \
        {"get_allocation_type", getInt<T, &Type, &T::allocationType>, METH_NOARGS, "Where the charts sit."},          \
        {"set_orientation_type", setInt<T, &Type, &T::setOrientationType>, METH_O, "Which way the charts face."},     \
        {"get_orientation_type", getInt<T, &Type, &T::orientationType>, METH_NOARGS, "Which way the charts face."},   \
        {"set_style", setStyle<T, &Type>, METH_VARARGS, "Styles an expression's part."},                              \
        {"get_style", getStyle<T, &Type>, METH_VARARGS | METH_STATIC, "An expression's style."},                     \
        {"get_maximum", getDouble<T, &Type, &T::maximumValue>, METH_NOARGS, "The full-size chart's value."}

PyMethodDef pieMethods[] = {
    VANTRO_CHART_MEMBERS(Pie, pieType),
    {"set_start_angle", setDouble<Pie, &pieType, &Pie::setStartAngle>, METH_O, "Where the first sector starts."},
    {"get_start_angle", getDouble<Pie, &pieType, &Pie::startAngle>, METH_NOARGS, "Where the first sector starts."},
    {nullptr, nullptr, 0, nullptr}};

PyMethodDef barMethods[] = {
    VANTRO_CHART_MEMBERS(Bar, barType),
    {"set_is_stacked", setBool<Bar, &barType, &Bar::setIsStacked>, METH_O, "Stacks the bars."},
    {"get_is_stacked", getBool<Bar, &barType, &Bar::isStacked>, METH_NOARGS, "Whether the bars are stacked."},
    {nullptr, nullptr, 0, nullptr}};

// ---- graduated symbols

using Symbol = pyrender::ShadowThematicSymbol;

// Takes the style alone, without an index: unlike the other kinds' set_style, one style serves the
// whole thematic.
PyObject *symbolSetDefaultStyle(PyObject *self, PyObject *style)
{
    return guarded([&] {
        kindOf<Symbol, &symbolType>(self).setDefaultStyle(styleOf(style));
        return none();
    });
}

PyObject *symbolDefaultStyle(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStyle(kindOf<Symbol, &symbolType>(self).defaultStyle()); });
}

PyObject *symbolLimits(PyObject *self, PyObject *)
{
    return guarded([&] {
        // The pair is unpacked into two doubles and returned as a tuple, as in rangeGetInterval.
        const auto [low, high] = kindOf<Symbol, &symbolType>(self).limits();
        return checked(Py_BuildValue("(dd)", low, high));
    });
}

PyMethodDef symbolMethods[] = {
    {"set_min_height", setInt<Symbol, &symbolType, &Symbol::setMinHeight>, METH_O, "The smallest symbol's height."},
    {"get_min_height", getInt<Symbol, &symbolType, &Symbol::minHeight>, METH_NOARGS, "The smallest symbol's height."},
    {"set_max_height", setInt<Symbol, &symbolType, &Symbol::setMaxHeight>, METH_O, "The largest symbol's height."},
    {"get_max_height", getInt<Symbol, &symbolType, &Symbol::maxHeight>, METH_NOARGS, "The largest symbol's height."},
    {"set_default_style", symbolSetDefaultStyle, METH_O, "The symbol drawn (a point style)."},
    {"get_default_style", symbolDefaultStyle, METH_NOARGS, "The symbol drawn."},
    {"get_limits", symbolLimits, METH_NOARGS, "The values (low, high) the heights span, read at attach."},
    {nullptr, nullptr, 0, nullptr}};

// ---- dot density

using Density = pyrender::ShadowThematicDensity;

PyObject *densitySetColor(PyObject *self, PyObject *color)
{
    return guarded([&] {
        kindOf<Density, &densityType>(self).setColor(colorOf(color));
        return none();
    });
}

// Goes back as a Qt colour object through qtColor, whatever form the script used in set_color.
PyObject *densityColor(PyObject *self, PyObject *)
{
    return guarded([&] { return qtColor(kindOf<Density, &densityType>(self).color()); });
}

// Returns a variant's value, so it does not use getDouble as the charts' get_maximum does.
PyObject *densityMaximum(PyObject *self, PyObject *)
{
    return guarded([&] { return fromVariant(kindOf<Density, &densityType>(self).maximum()); });
}

PyMethodDef densityMethods[] = {
    {"set_color", densitySetColor, METH_O, "The dots' colour."},
    {"get_color", densityColor, METH_NOARGS, "The dots' colour."},
    {"set_size", setDouble<Density, &densityType, &Density::setSize>, METH_O, "The dots' size in points."},
    {"get_size", getDouble<Density, &densityType, &Density::size>, METH_NOARGS, "The dots' size."},
    {"set_point_for_maximum", setInt<Density, &densityType, &Density::setPointForMaximum>, METH_O,
     "How many dots the largest value gets."},
    {"get_point_for_maximum", getInt<Density, &densityType, &Density::pointForMaximum>, METH_NOARGS,
     "How many dots the largest value gets."},
    {"get_maximum", densityMaximum, METH_NOARGS, "The largest value, read at attach."},
    {nullptr, nullptr, 0, nullptr}};

// ---- the list

List &listOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, listType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowThematicList, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    // The List sits in the holder by value, so this reference is good only while the Python object
    // lives.
    return held<List>(object);
}

// Tests before it reads, as thematicOf does: held is only right for objects with the layout of the
// layer types.
pyrender::ShadowLayer &layerIn(PyObject *object)
{
    if (!PyObject_TypeCheck(object, baseLayerType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowVectorLayer, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *held<OwnedLayer>(object);
}

PyObject *listNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *layer = nullptr;
        if (!PyArg_ParseTuple(args, "O", &layer))
            throw PythonError();
        // The list is built from what layer() returns and takes no reference to the Python layer
        // object.
        return makeHolder(type, List(layerIn(layer).layer()));
    });
}

PyObject *listCount(PyObject *self, PyObject *)
{
    return guarded([&] { return checked(PyLong_FromLong(listOf(self).count())); });
}

// The result owns a separate ShadowThematic for each call, so two calls with the same index give
// two Python objects. wrapThematic picks the class and turns null into None.
PyObject *listAt(PyObject *self, PyObject *index)
{
    return guarded([&] { return wrapThematic(listOf(self).at(intOf(index))); });
}

PyObject *listByName(PyObject *self, PyObject *name)
{
    return guarded([&] { return wrapThematic(listOf(self).byName(stringOf(name))); });
}

PyObject *listAdd(PyObject *self, PyObject *thematic)
{
    return guarded([&] {
        // Accepts each of the six kinds. The Python object still holds its ShadowThematic
        // afterwards, as only a reference is passed.
        listOf(self).add(anyThematic(thematic));
        return none();
    });
}

PyObject *listMove(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int from = 0;
        int to = 0;
        if (!PyArg_ParseTuple(args, "ii", &from, &to))
            throw PythonError();
        listOf(self).move(from, to);
        return none();
    });
}

PyObject *listRemove(PyObject *self, PyObject *index)
{
    return guarded([&] {
        listOf(self).remove(intOf(index));
        return none();
    });
}

PyMethodDef listMethods[] = {
    {"count", listCount, METH_NOARGS, "The number of the layer's thematics."},
    {"at", listAt, METH_O, "The thematic at the index (0 the newest); None for another kind of child."},
    {"by_name", listByName, METH_O, "The thematic of that name; None for none."},
    {"add", listAdd, METH_O, "Attaches a new thematic to the layer, as its newest."},
    {"move", listMove, METH_VARARGS, "Moves the thematic at `from` to `to`."},
    {"remove", listRemove, METH_O, "Deletes the thematic at the index."},
    {nullptr, nullptr, 0, nullptr}};

// Unlike the thematic kinds, the list has no base that could supply a dealloc, and it holds
// another C++ type, so it names its own.
PyType_Slot listSlots[] = {{Py_tp_new, reinterpret_cast<void *>(listNew)},
                           {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<List>)},
                           {Py_tp_methods, listMethods},
                           {0, nullptr}};
PyType_Spec listSpec = {"vantro.qel_render.ShadowThematicList", sizeof(Holder<List>), 0, Py_TPFLAGS_DEFAULT,
                        listSlots};

// get_thematics() of a vector layer: a list over the same layer.
PyObject *vectorThematics(PyObject *self, PyObject *)
{
    // Makes a new list object on each call, just as ShadowThematicList(layer) would.
    return guarded([&] { return makeHolder(listType, List(layerIn(self).layer())); });
}

// Stands outside the tables because the vector layer's type is not made here; addThematicTypes
// attaches it. The descriptor keeps a pointer to this entry, so it must stay static.
PyMethodDef vectorThematicsDef = {"get_thematics", vectorThematics, METH_NOARGS, "The layer's thematic list."};

// ---- the classes

PyType_Slot thematicSlots[] = {{Py_tp_new, reinterpret_cast<void *>(thematicNew)},
                               {Py_tp_methods, thematicMethods},
                               {0, nullptr}};
// Py_TPFLAGS_BASETYPE is required, since the six kinds derive from this type. The size equals the
// base layer's holder, as a subtype adds no data.
PyType_Spec thematicSpec = {"vantro.qel_render.ShadowThematic", sizeof(Holder<OwnedLayer>), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, thematicSlots};

// Defines a kind's slots and spec, so range gives rangeSlots and rangeSpec. There is no dealloc
// slot: freeing the held layer is inherited from the layer type. Without the BASETYPE flag a
// script cannot derive from a kind. Name must be a string literal, as it is joined to the module
// prefix.
#define VANTRO_KIND(var, New, Methods, Name)                                                                          \
    PyType_Slot var##Slots[] = {{Py_tp_new, reinterpret_cast<void *>(New)}, {Py_tp_methods, Methods}, {0, nullptr}}; \
    PyType_Spec var##Spec = {"vantro.qel_render." Name, sizeof(Holder<OwnedLayer>), 0, Py_TPFLAGS_DEFAULT,           \
                             var##Slots};

// A new kind needs a line here, its type variable, a branch in wrapThematic, and its makeType and
// addType calls below.
VANTRO_KIND(range, newOfText<Range>, rangeMethods, "ShadowThematicRange")
VANTRO_KIND(individual, newOfText<Individual>, individualMethods, "ShadowThematicIndividual")
VANTRO_KIND(pie, newOfList<Pie>, pieMethods, "ShadowThematicPie")
VANTRO_KIND(bar, newOfList<Bar>, barMethods, "ShadowThematicBar")
VANTRO_KIND(symbol, newOfText<Symbol>, symbolMethods, "ShadowThematicSymbol")
VANTRO_KIND(density, newOfText<Density>, densityMethods, "ShadowThematicDensity")

} // namespace

// Both layer types must exist already, and layerType's objects must hold an OwnedLayer, since the
// thematic types extend that layout.
void addThematicTypes(PyObject *module, PyTypeObject *layerType, PyTypeObject *vectorLayerType)
{
    baseLayerType = layerType;
    // Made before the kinds, which take it as their base.
    thematicType = makeType(thematicSpec, reinterpret_cast<PyObject *>(layerType));
    const auto base = reinterpret_cast<PyObject *>(thematicType);
    rangeType = makeType(rangeSpec, base);
    individualType = makeType(individualSpec, base);
    pieType = makeType(pieSpec, base);
    barType = makeType(barSpec, base);
    symbolType = makeType(symbolSpec, base);
    densityType = makeType(densitySpec, base);
    listType = makeType(listSpec);
    addType(module, "ShadowThematic", thematicType);
    addType(module, "ShadowThematicRange", rangeType);
    addType(module, "ShadowThematicIndividual", individualType);
    addType(module, "ShadowThematicPie", pieType);
    addType(module, "ShadowThematicBar", barType);
    addType(module, "ShadowThematicSymbol", symbolType);
    addType(module, "ShadowThematicDensity", densityType);
    addType(module, "ShadowThematicList", listType);
    // Adds get_thematics to a type that is already finished. This works only for a type made at
    // run time, as Python refuses new attributes on a static one.
    Ref method(checked(PyDescr_NewMethod(vectorLayerType, &vectorThematicsDef)));
    // The type takes its own reference to the descriptor; Ref then releases the one held here, on
    // failure as well.
    if (PyObject_SetAttrString(reinterpret_cast<PyObject *>(vectorLayerType), "get_thematics", method.get()) < 0)
        throw PythonError();
}

} // namespace vantro
