#pragma once
// The root of the styles: a style draws geometries given in device
// coordinates (the caller maps them through the viewport) on the
// context's painter. Drawing only reads a style, so one style may draw on
// several threads at once; its setters belong to one thread while no
// drawing runs.

#include <norvia/geometry/Geometry.h>
#include <norvia/serialization/Serializable.h>

#include <QColor>
#include <QString>

#include <memory>

namespace norvia::render {

class Context;
class DeviceShape;
class Style;

using StylePtr = std::shared_ptr<Style>;
using StyleConstPtr = std::shared_ptr<const Style>;

class Style : public serialization::Serializable
{
public:
    ~Style() override;

    QString class_id() const override = 0;
    // A new, independent copy; the caller owns it.
    virtual Style *clone() const = 0;
    void load(serialization::InputArchive &archive, quint16 version) override = 0;
    void save(serialization::OutputArchive &archive, quint16 version) const override = 0;

    // Collections go to draw_collection, everything else to draw_impl.
    void draw(const geometry::GeometryConstPtr &geometry, const Context &ctx) const;
    // A shape read straight into device coordinates, drawn with the painter
    // calls its geometry would draw with; by default through that geometry.
    virtual void drawDevice(const DeviceShape &shape, const Context &ctx) const;
    // Its polygon or line `part` alone, as the collection's part draws.
    virtual void drawDevicePart(const DeviceShape &shape, int part, const Context &ctx) const;
    // True for the same object; false for null; else the style's own test.
    bool isEqual(const Style *other) const;

protected:
    Style() = default;
    Style(const Style &) = default;
    Style &operator=(const Style &) = default;

    virtual void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const = 0;
    // Draws every part of a collection with this style.
    virtual void draw_collection(const geometry::GeometryConstPtr &geometry, const Context &ctx) const;
    virtual bool isEqual_impl(const Style *other) const = 0;
};

// An independent copy of a style held by shared pointer (null stays null).
template <class T>
std::shared_ptr<T> clonedStyle(const std::shared_ptr<T> &style)
{
    if (!style)
        return nullptr;
    std::unique_ptr<Style> copy(style->clone());
    if (auto *typed = dynamic_cast<T *>(copy.get())) {
        copy.release();
        return std::shared_ptr<T>(typed);
    }
    return nullptr;
}

// Both null, or equal styles.
bool style_equal(const Style *a, const Style *b);
bool style_equal(const StyleConstPtr &a, const StyleConstPtr &b);

// The colour side of a style.
class ColoredStyle
{
public:
    virtual ~ColoredStyle();
    virtual QColor color() const = 0;
    virtual void setColor(const QColor &color) = 0;
};

// A style that has an OGR feature style string.
class OgrStyle
{
public:
    virtual ~OgrStyle();
    virtual QString toOgrString() const = 0;
};

} // namespace norvia::render
