/*
 * Checks how rectangles, rounded rectangles, ellipses, arcs and texts plug into the general
 * geometry framework. The extensions supply names, icons and sample geometries, and their type
 * names must agree with the names under which the serializer creates the classes. The text style
 * class hands out default styles that callers may change, so each call has to return a new object.
 * Visitors reach the geometries through accept() and leave their answer in their own fields. The
 * last test covers plain values wrapped for serialization, including a load that does not find its
 * item.
 */
#include "KindsTestSupport.h"

#include <norvia/tab/geometry/GeometryExtensions.h>

#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelTextSelectionStyle.h>
#include <norvia/style/TorvelTextStyleClass.h>

#include <norvia/geometry/SerializableVariant.h>
#include <norvia/geometry/Visitor.h>

#include <gtest/gtest.h>

#include <QTransform>

using namespace norvia;
using namespace norvia::geometry;

TEST(GeometryKindExtensions, TellTheFrameworkOfEachKind)
{
    // The type is held by reference because std::type_info cannot be copied; the objects typeid
    // refers to last until the program ends.
    struct Case { std::shared_ptr<GeometryExtension> ext; const char *typeName, *icon; const std::type_info &type; };
    const Case cases[] = {
        {std::make_shared<RectangleExtension>(), "Rectangle", "rectangle", typeid(RectangleImpl)},
        {std::make_shared<RoundRectangleExtension>(), "RoundRectangle", "draw_rounded_rect", typeid(RoundRectangleImpl)},
        {std::make_shared<EllipseExtension>(), "Ellipse", "draw_ellipse", typeid(EllipseImpl)},
        {std::make_shared<ArcExtension>(), "Arc", "curve", typeid(ArcImpl)},
        {std::make_shared<TextExtension>(), "Text", "text", typeid(TextImpl)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(c.ext->typeName(), c.typeName);
        EXPECT_EQ(c.ext->iconName(), c.icon);
        EXPECT_EQ(c.ext->geometryType(), c.type);
        const GeometryPtr sample = c.ext->sampleGeometry(QRectF(0, 0, 40, 20));
        ASSERT_TRUE(sample);
        // Dereferencing gives the dynamic type, so this checks the class actually created and not
        // the pointer's declared type.
        EXPECT_EQ(typeid(*sample), c.type);
        // A sample is made for a plain rectangle and belongs to no coordinate system.
        EXPECT_FALSE(sample->coordSystem());
        EXPECT_TRUE(serialization::Serializable::isRegistered(c.typeName));
        // The created object must report the same name, or data saved under it would be read back
        // as another class.
        EXPECT_EQ(serialization::Serializable::create(c.typeName)->class_id(), c.typeName);
    }
}

TEST(GeometryKindExtensions, SamplesFillTheRectangle)
{
    const QRectF rect(0, 0, 40, 20);
    auto round = std::dynamic_pointer_cast<RoundRectangleImpl>(RoundRectangleExtension().sampleGeometry(rect));
    ASSERT_TRUE(round);
    EXPECT_EQ(round->rect(), rect);
    // A quarter of each side: 40 / 4 = 10 across and 20 / 4 = 5 down.
    EXPECT_EQ(round->xRadius(), 10);
    EXPECT_EQ(round->yRadius(), 5);

    auto arc = std::dynamic_pointer_cast<ArcImpl>(ArcExtension().sampleGeometry(rect));
    ASSERT_TRUE(arc);
    // The arc belongs to the ellipse inscribed in the rectangle, so its radii are half the sides,
    // 20 and 10. It runs three quarters of the way round, from 0 to 270 degrees.
    EXPECT_EQ(arc->center(), QPointF(20, 10));
    EXPECT_EQ(arc->radius(), QSizeF(20, 10));
    EXPECT_EQ(arc->startAngle(), 0);
    EXPECT_EQ(arc->endAngle(), 270);

    EXPECT_EQ(EllipseExtension().sampleGeometry(rect)->boundingRect(), rect);

    const auto text = sampleText(rect);
    EXPECT_EQ(text->text(), "Abc");
    EXPECT_EQ(text->startPoint(), QPointF(0, 0));
    // EXPECT_DOUBLE_EQ accepts a difference in the last few bits, while the bounding rectangle
    // below is compared with operator==.
    EXPECT_DOUBLE_EQ(text->width(), 40);
    EXPECT_DOUBLE_EQ(text->height(), 20);
    EXPECT_EQ(text->boundingRect(), rect);
}

TEST(TorvelTextStyleClass, KnowsTextGeometries)
{
    const TorvelTextStyleClass cls;
    EXPECT_EQ(cls.id(), "Text");
    EXPECT_FALSE(cls.name().isEmpty());
    // A null geometry is an ordinary "no", not an error.
    EXPECT_FALSE(cls.hasGeometry(nullptr));
    EXPECT_FALSE(cls.hasGeometry(std::make_shared<RectangleImpl>(nullptr, QRectF(0, 0, 1, 1))));
    EXPECT_TRUE(cls.hasGeometry(sampleText(QRectF(0, 0, 1, 1))));
    EXPECT_EQ(cls.sampleGeometry(QRectF(0, 0, 40, 20))->boundingRect(), QRectF(0, 0, 40, 20));
}

TEST(TorvelTextStyleClass, DefaultStylesAreNewTextStyles)
{
    const TorvelTextStyleClass cls;
    // Holds a pointer to the member function, so the loop can call each factory more than once on
    // the same object.
    struct Case { const char *name; std::shared_ptr<render::Style> (TorvelTextStyleClass::*make)() const; int pattern; };
    const Case marks[] = {
        {"selection", &TorvelTextStyleClass::defaultSelectionStyle, 48},
        {"modified object", &TorvelTextStyleClass::defaultModifiedObjectStyle, 65},
    };
    for (const Case &c : marks) {
        SCOPED_TRACE(c.name);
        const auto style = std::dynamic_pointer_cast<TorvelTextSelectionStyle>((cls.*c.make)());
        ASSERT_TRUE(style);
        ASSERT_TRUE(style->fillStyle());
        EXPECT_EQ(style->fillStyle()->fillStyle(), c.pattern);
        // Two calls must give two objects; a shared one would carry one caller's changes to the
        // next.
        EXPECT_NE((cls.*c.make)(), (cls.*c.make)());
    }

    const auto over = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(cls.defaultOverrideStyle());
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->data().isEqual(TorvelTextStyleData()));
    EXPECT_EQ(over->data().fontSize(), TorvelTextStyleData::DefaultFontSize);
    // A change to one default never reaches the next.
    over->data().setShadow(true);
    const auto next = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(cls.defaultOverrideStyle());
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->data().shadow());
}

TEST(GeometryKindDispatchers, AnswerTheVisitors)
{
    struct Case { GeometryPtr g; int code, nodes, surfaces, segments; };
    // The text gets a fixed size of 2 by 1, so its box does not depend on installed fonts. The
    // ellipse has a surface and one segment but no nodes, and the text counts as zero in all
    // three.
    const Case cases[] = {
        {std::make_shared<ArcImpl>(nullptr, QPointF(0, 0), 1, 1, 0, 90), 9, 2, 0, 1},
        {std::make_shared<EllipseImpl>(nullptr, QPointF(0, 0), 1, 1), 10, 0, 1, 1},
        {std::make_shared<RectangleImpl>(nullptr, QRectF(0, 0, 1, 1)), 11, 4, 1, 4},
        {std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 1, 1), 0.1, 0.1), 12, 8, 1, 8},
        {std::make_shared<TextImpl>(nullptr, "Ab", QPointF(0, 0), kinds_test::FixedTextSize(2, 1)), 13, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(geometryTypeCode(c.g.get()), c.code);
        for (auto [kind, want] : {std::pair{CountVisitor::Nodes, c.nodes}, std::pair{CountVisitor::Surfaces, c.surfaces},
                                  std::pair{CountVisitor::Segments, c.segments}}) {
            CountVisitor count(kind);
            // Starting at 100 shows that the visitor adds to the count and does not reset it: the
            // rectangle's four nodes give 104, and a text leaves 100.
            count.count = 100;
            c.g->accept(count);
            EXPECT_EQ(count.count, 100 + want);
        }
        TextVisitor text;
        // A marker value: kinds other than text must leave the field as it was.
        text.text = "unchanged";
        c.g->accept(text);
        EXPECT_EQ(text.text, c.code == 13 ? "Ab" : "unchanged");
        TransformVisitor move(QTransform::fromTranslate(3, 4));
        c.g->accept(move);
        ASSERT_TRUE(move.result);
        // The original's box is read after the visit, so a visitor that moved the original in
        // place would fail. A box at (0, 0) must give a result at (3, 4).
        EXPECT_EQ(move.result->boundingRect(), c.g->boundingRect().translated(3, 4));
    }
}

TEST(SerializableValues, TypeNamesAndMissingValues)
{
    // These are the names GCC and Clang give the types through typeid. They identify the class in
    // saved data.
    EXPECT_EQ(SerializableValue<double>().class_id(), "d");
    EXPECT_EQ(SerializableValue<unsigned char>().class_id(), "h");
    EXPECT_EQ(SerializableValue<unsigned int>().class_id(), "j");
    // 200 lies above 127, so reading the byte as signed would give -56 and fail.
    EXPECT_EQ(SerializableValue<unsigned char>(200).variant(), QVariant(200));

    // Stored in arrays, so each can be written and read back by its name.
    auto loaded = std::dynamic_pointer_cast<SerializableValue<unsigned int>>(
        kinds_test::binaryRoundTrip(SerializableValue<unsigned int>(0xFFFFFFFFu)));
    ASSERT_TRUE(loaded);
    // The largest 32-bit value, which would come back as -1 if it passed through a signed int.
    EXPECT_EQ(loaded->value(), 0xFFFFFFFFu);

    QByteArray text = kinds_test::saveText(SerializableValue<double>(2.5));
    // Without this check the replacement could find nothing, and the load below would then read
    // 2.5 normally.
    ASSERT_TRUE(text.contains("Value"));
    text.replace("Value", "Other");
    QTextStream stream(text);
    serialization::TextInputArchive archive(stream);
    // The enclosing item has to be open before load() can look for the value inside it.
    ASSERT_TRUE(archive.openItem({"object", 1}));
    SerializableValue<double> kept(7);
    kept.load(archive, archive.loadVersion());
    // With the item renamed, the load finds no value and leaves the 7 set by the constructor.
    EXPECT_EQ(kept.value(), 7);
}
