#include <norvia/gui/WorkspaceStyles.h>

#include <norvia/render/SimpleStyles.h>
#include <norvia/serialization/Exceptions.h>

#include <gtest/gtest.h>

using namespace norvia;

TEST(WorkspaceStyles, StylesComeBackEqualAndWriteTheSameText)
{
    const render::LineStringStyleImpl line(QColor(0x12, 0x34, 0x56), render::UnitValue(render::Unit::pixel(), 2.5));
    const render::PointStyleImpl point;
    for (const render::Style *style : std::initializer_list<const render::Style *>{&line, &point}) {
        SCOPED_TRACE(style->class_id().toStdString());
        const gui::mxp::Style stored = gui::styleToArchive(*style);
        EXPECT_EQ(stored.typeName, style->class_id());
        const render::StylePtr back = gui::styleFromArchive(stored);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isEqual(style));
        EXPECT_EQ(gui::styleToArchive(*back), stored);
    }
}

TEST(WorkspaceStyles, TextThatHoldsNoSuchStyleIsRefused)
{
    const gui::mxp::Style line = gui::styleToArchive(render::LineStringStyleImpl());
    struct Case
    {
        const char *name;
        gui::mxp::Style stored;
    };
    const Case cases[] = {
        {"not an archive", {line.typeName, QStringLiteral("{{{")}},
        {"empty", {line.typeName, QString()}},
        {"another type than named", {QStringLiteral("PointStyleImpl"), line.text}},
        {"an unregistered type", {QStringLiteral("NoSuchStyle"), QString(line.text).replace(line.typeName, QStringLiteral("NoSuchStyle"))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(gui::styleFromArchive(c.stored), std::logic_error);
    }
}
