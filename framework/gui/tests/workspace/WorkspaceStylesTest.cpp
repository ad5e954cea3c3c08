/*
 * Checks that render styles survive being stored as a type name with a text, and that unusable
 * stored text is refused with an exception. The point geometry serves as a stored object that is
 * readable but is no style.
 */
#include <norvia/gui/MxpConverters.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/SimpleStyles.h>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Made once on first use and kept until the program ends, so the returned reference stays valid.
const geometry::PointImpl &point()
{
    static const geometry::PointImpl made(nullptr, 1, 2);
    return made;
}

} // namespace

TEST(WorkspaceStyles, StylesComeBackEqualAndWriteTheSameText)
{
    const render::LineStringStyleImpl line(QColor(0x12, 0x34, 0x56), render::UnitValue(render::Unit::pixel(), 2.5));
    const render::PointStyleImpl point;
    for (const render::Style *style : std::initializer_list<const render::Style *>{&line, &point}) {
        SCOPED_TRACE(style->class_id().toStdString());
        const gui::mxp::Style stored = gui::StyleConverter::convertToMxp(*style);
        EXPECT_EQ(stored.typeName, style->class_id());
        const render::StylePtr back = gui::StyleConverter::convertFromMxp(stored);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isEqual(style));
        // Storing the restored style again must give the same text, which also catches a
        // difference that isEqual() might overlook.
        EXPECT_EQ(gui::StyleConverter::convertToMxp(*back), stored);
    }
}

TEST(WorkspaceStyles, TextThatHoldsNoSuchStyleIsRefused)
{
    // A genuine stored line lends its name or its text to the first two cases, so only the other
    // half is wrong in each.
    const gui::mxp::Style line = gui::StyleConverter::convertToMxp(render::LineStringStyleImpl());
    struct Case
    {
        const char *name;
        gui::mxp::Style stored;
    };
    const Case cases[] = {
        {"not an archive", {line.typeName, QStringLiteral("{{{")}},
        {"an unregistered type", {QStringLiteral("NoSuchStyle"), line.text}},
        {"a registered type that is no style", {QStringLiteral("Point"), gui::GeometryConverter::convertToMxp(point()).text}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(gui::StyleConverter::convertFromMxp(c.stored), gui::mxp::WorkspaceError);
    }
}
