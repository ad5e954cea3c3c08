#pragma once
// Units of lengths and sizes of styles: device pixels and physical units.
// Physical units turn into device units through a resolution in dots per
// inch; a NaN resolution stands for the default logical resolution of the
// screen, the one Qt uses between font point and pixel sizes.

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <limits>

namespace norvia::serialization {
class InputArchive;
class OutputArchive;
} // namespace norvia::serialization

namespace norvia::render {

constexpr double DefaultDpi = std::numeric_limits<double>::quiet_NaN();

// The physical resolution of the primary screen: from the screen size the
// user stated (setting PhysicalScreenSize, millimetres) or else from the
// system; 96 without a screen.
double defaultScreenPhysicalDpi();
// The logical resolution of the primary screen (96 without a screen).
double defaultScreenLogicalDpi();

// A colour as the decimal number red × 65536 + green × 256 + blue.
QString mbColorStr(const QColor &color);

class Unit
{
public:
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    static const Unit &pixel();
    static const Unit &point();
    static const Unit &millimeter();
    // Every unit, pixel first.
    static QList<const Unit *> units();
    // The unit of an id ("px", "pt", "mm"), or null.
    static const Unit *byId(const QString &id);

    QString id() const { return m_id; }
    // The display name.
    QString name() const;
    bool isDeviceUnit() const { return m_inches == 0.0; }

    double toDeviceUnits(double value, double dpi = DefaultDpi) const;
    double fromDeviceUnits(double value, double dpi = DefaultDpi) const;
    // The factor that turns a value of this unit into one of `other`.
    double conversion(const Unit &other, double dpi = DefaultDpi) const;

private:
    Unit(const char *id, const char *name, double inches);

    QString m_id;
    const char *m_name;
    double m_inches; // one unit in inches; 0 for the device pixel
};

class UnitValue
{
public:
    UnitValue() = default; // 0 pixels
    UnitValue(const Unit *unit, double value);
    UnitValue(const Unit &unit, double value) : UnitValue(&unit, value) {}

    const Unit *unit() const { return m_unit; }
    double value() const { return m_value; }
    void setValue(double value) { m_value = value; }
    void setUnit(const Unit &unit) { m_unit = &unit; }

    double toDeviceUnits(double dpi = DefaultDpi) const;
    UnitValue convertedTo(const Unit &unit, double dpi = DefaultDpi) const;

    bool operator==(const UnitValue &other) const;
    bool operator!=(const UnitValue &other) const { return !(*this == other); }

private:
    const Unit *m_unit = &Unit::pixel();
    double m_value = 0.0;
};

UnitValue operator*(const UnitValue &value, double factor);

class UnitSize
{
public:
    UnitSize() = default; // 0 by 0 pixels
    UnitSize(const Unit &unit, double side) : UnitSize(unit, side, side) {}
    UnitSize(const Unit &unit, double width, double height);
    UnitSize(const Unit &unit, const QSizeF &size) : UnitSize(unit, size.width(), size.height()) {}

    const Unit *unit() const { return m_unit; }
    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }
    QSizeF size() const { return m_size; }

    QSizeF toDeviceUnits(double dpi = DefaultDpi) const;
    UnitSize convertedTo(const Unit &unit, double dpi = DefaultDpi) const;

    bool isEqual(const UnitSize &other) const;
    bool operator==(const UnitSize &other) const { return isEqual(other); }
    bool operator!=(const UnitSize &other) const { return !isEqual(other); }

private:
    const Unit *m_unit = &Unit::pixel();
    QSizeF m_size{0.0, 0.0};
};

// Archive forms: a simple item "unit" with the unit id and the values.
void save(serialization::OutputArchive &archive, const UnitValue &value, quint16 version);
void load(serialization::InputArchive &archive, UnitValue &value, quint16 version);
void save(serialization::OutputArchive &archive, const UnitSize &size, quint16 version);
void load(serialization::InputArchive &archive, UnitSize &size, quint16 version);

} // namespace norvia::render
