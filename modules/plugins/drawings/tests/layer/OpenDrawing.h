/*
 * Turns a path and an axis code into a drawing object through the provider's JSON opening, or
 * returns null when the provider gives no source.
 */
#pragma once
// A drawing opened as the program opens it, in a view orientation.

#include <norvia/drawings/DwgDgnData.h>

#include <norvia/dp/Json.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

inline std::shared_ptr<norvia::drawings::DwgDgnDataObject>
openDrawing(norvia::drawings::DwgDgnFileProvider &provider, const QString &path,
            const QString &axis = QStringLiteral("XYZ0"))
{
    using namespace norvia;
    norvia::testing::shippedFactory();
    DwgDgn_createSystemInterface();
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, path);
    QJsonObject object = json.object();
    // Insert replaces an axis already present, so the caller's code wins over whatever setSource
    // put there.
    object.insert(QStringLiteral("axis"), axis);
    const auto source = provider.openJson(dp::JsonDefinition(object));
    // EXPECT rather than ASSERT: a fatal assertion needs a void function.
    EXPECT_TRUE(source);
    if (!source)
        return nullptr;
    const auto contents = source->contents();
    EXPECT_EQ(contents.size(), 1);
    return std::dynamic_pointer_cast<drawings::DwgDgnDataObject>(source->openDataObject(contents.first()));
}
