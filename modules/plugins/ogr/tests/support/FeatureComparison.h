/*
 * Turns attribute values into text, so that two features can be compared string by string and a
 * mismatch prints both sides. expectSameFeature checks id, attribute count and modified flag, then
 * compares the describe texts of the attributes pairwise. Of a stored object other than a geometry
 * the text holds the class name alone, so styles get a second check of their contents.
 */
#pragma once
// Features compared deeply: every value's type, null-ness and contents,
// geometries by their text and coordinate system, styles by equality.

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/Feature.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/render/Style.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace norvia::testing {

// What a value is, deeply: the type, null-ness, and for stored objects
// their class and contents.
inline std::string describe(const QVariant &value)
{
    if (!value.isValid())
        return "invalid";
    // The null flag is read from the variant's own data because isNull() may also ask the
    // contained value; a null QString inside a non-null variant stays distinguishable and is
    // marked further down.
    std::string out = std::string(value.typeName()) + (value.data_ptr().is_null ? " null " : " ");
    if (value.userType() == qMetaTypeId<serialization::SerializablePtr>()) {
        const auto object = value.value<serialization::SerializablePtr>();
        if (!object)
            return out + "none";
        out += typeid(*object).name();
        // The coordinate system enters as its address, so two geometries match only when they
        // share one object, and the text means nothing outside this process.
        if (const auto *geometry = dynamic_cast<const geometry::Geometry *>(object.get()))
            out += " " + geometry::GeometryFactory::toWkt(*geometry).toStdString() + " " +
                   std::to_string(reinterpret_cast<quintptr>(geometry->coordSystem().get()));
        return out;
    }
    // Spelled from its parts, so 15e-1 and 150e-2 differ although they are numerically equal.
    if (value.userType() == qMetaTypeId<QDecNumber>()) {
        const auto number = value.value<QDecNumber>();
        return out + (number.isNaN() ? "nan" : "") + (number.isNegative() ? "-" : "") + number.coefficient() + "e" +
               std::to_string(number.exponent());
    }
    if (value.userType() == QMetaType::QString)
        return out + (value.toString().isNull() ? "(null string)" : value.toString().toStdString());
    return out + value.toString().toStdString();
}

inline void expectSameFeature(const dp::Feature &made, const dp::Feature &expected)
{
    // A mismatch here leaves this function at once, since the loop below indexes both features by
    // the count of the first; the caller goes on.
    ASSERT_EQ(made.id(), expected.id());
    ASSERT_EQ(made.count(), expected.count());
    EXPECT_FALSE(made.isModified());
    for (int i = 0; i < made.count(); ++i) {
        EXPECT_EQ(describe(made.getAttribute(i)), describe(expected.getAttribute(i)))
            << "feature " << made.id().toLongLong() << " attribute " << made.schema().attribute(i).name().toStdString();
        // For a value of another type the variant yields an empty pointer, the cast gives null and
        // the style check is skipped.
        const auto style = std::dynamic_pointer_cast<render::Style>(made.getAttribute(i).value<serialization::SerializablePtr>());
        if (style) {
            const auto other = std::dynamic_pointer_cast<render::Style>(expected.getAttribute(i).value<serialization::SerializablePtr>());
            EXPECT_TRUE(style->isEqual(other.get())) << "feature " << made.id().toLongLong();
        }
    }
}

} // namespace norvia::testing
