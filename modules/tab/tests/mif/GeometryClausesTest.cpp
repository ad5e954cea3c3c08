// The object clauses of the TAB family's geometry kinds: reading with their
// style clauses and sub-clauses, writing, and reading what was written.

#include "MifKindsSupport.h"

#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace mif_test;

namespace {

::testing::AssertionResult samePoint(const QPointF &a, const QPointF &b)
{
    // Each coordinate is compared on its own with an absolute tolerance of 1e-9, because points
    // that went through a rotation can differ in their last digits. A NaN coordinate fails, since
    // the comparison is then false.
    if (std::abs(a.x() - b.x()) <= 1e-9 && std::abs(a.y() - b.y()) <= 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ") != (" << b.x() << ", " << b.y() << ")";
}

class GeometryClauses : public ::testing::Test
{
protected:
    FamilyMifService mif;
};

TEST_F(GeometryClauses, RectWithPenAndBrushInEitherOrder)
{
    for (const char *styles : {"Pen(1,2,255)\n  Brush(2,16711680,0)", "Brush(2,16711680,0) Pen(1,2,255)"}) {
        const SerializableArray objects = mif.read(QStringLiteral("Rect 0 0\n 10 5\n  ") + QLatin1String(styles));
        ASSERT_EQ(objects.size(), 2u) << styles;
        const auto rect = std::dynamic_pointer_cast<RectangleImpl>(objects[0]);
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->rect(), QRectF(0, 0, 10, 5));
        const auto style = std::dynamic_pointer_cast<render::PolygonStyleImpl>(objects[1]);
        ASSERT_TRUE(style) << styles;
        const auto pen = std::dynamic_pointer_cast<TorvelLineStyle>(style->peripheryStyle());
        const auto brush = std::dynamic_pointer_cast<TorvelFillStyle>(style->areaStyle());
        ASSERT_TRUE(pen && brush) << styles;
        // Colours are 0xRRGGBB numbers: 255 is 0x0000FF, blue, and 16711680 is 0xFF0000, red. A
        // reader that swapped pen and brush, or red and blue, would fail here.
        EXPECT_EQ(pen->color(), QColor(Qt::blue));
        EXPECT_EQ(brush->color(), QColor(Qt::red));
    }
    // A pen alone makes no style.
    const SerializableArray objects = mif.read(QStringLiteral("Rect 10 5 0 0 Pen(1,2,255)"));
    // The array keeps two entries when no style results and the second is a null pointer, so its
    // size does not tell whether a style was read. The corners are given as (10, 5) and (0, 0)
    // here and still load as the normalised rectangle.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<RectangleImpl>(objects[0])->rect(), QRectF(0, 0, 10, 5));
    EXPECT_FALSE(objects[1]);
}

// The corner numbers are halved on reading and doubled on writing: 2 gives a radius of 1, and 3
// gives 1.5. A single number serves both axes, and equal radii are written back as one number.
TEST_F(GeometryClauses, RoundrectNumbersAreCornerDiameters)
{
    struct Case
    {
        const char *clause;
        double xRadius, yRadius;
        // The text save() must give, with the keyword spelled Roundrect whichever letter case was
        // read. The third case loses its pen because only the geometry is handed to save().
        const char *written;
    };
    const Case cases[] = {
        {"Roundrect 0 0 10 6 2", 1, 1, "Roundrect 0 0 10 6 2"},
        {"RoundRect 0 0 10 6 2 3", 1, 1.5, "Roundrect 0 0 10 6 2 3"},
        {"Roundrect 0 0 10 6 2\n  Pen(1,2,0)", 1, 1, "Roundrect 0 0 10 6 2"},
    };
    for (const Case &c : cases) {
        const auto r = mif.geometry<RoundRectangleImpl>(QString::fromLatin1(c.clause));
        ASSERT_TRUE(r) << c.clause;
        EXPECT_EQ(r->rect(), QRectF(0, 0, 10, 6));
        EXPECT_DOUBLE_EQ(r->xRadius(), c.xRadius) << c.clause;
        EXPECT_DOUBLE_EQ(r->yRadius(), c.yRadius) << c.clause;
        EXPECT_EQ(mif.service().save(r), QString::fromLatin1(c.written));
    }
}

TEST_F(GeometryClauses, RoundrectKeepsItsPenAndBrush)
{
    // The parser has to stop after one corner diameter and leave the next word to the style
    // clauses. The brush has no background value here and still counts as the area half of the
    // polygon style.
    const SerializableArray objects = mif.read(QStringLiteral("Roundrect 0 0 10 6 2\n  Pen(2,2,255)\n  Brush(5,65280)"));
    ASSERT_EQ(objects.size(), 2u);
    const auto style = std::dynamic_pointer_cast<render::PolygonStyleImpl>(objects[1]);
    ASSERT_TRUE(style);
    ASSERT_TRUE(style->peripheryStyle());
    ASSERT_TRUE(style->areaStyle());
    EXPECT_EQ(std::dynamic_pointer_cast<TorvelLineStyle>(style->peripheryStyle())->color(), QColor(Qt::blue));
    EXPECT_EQ(std::dynamic_pointer_cast<TorvelFillStyle>(style->areaStyle())->fillStyle(), 5);
}

TEST_F(GeometryClauses, EllipseCircleAndArc)
{
    auto e = mif.geometry<EllipseImpl>(QStringLiteral("Ellipse 0 0 10 4 Pen(1,2,0) Brush(2,0)"));
    ASSERT_TRUE(e);
    // The four numbers are opposite corners of the enclosing box, so (0, 0) to (10, 4) gives the
    // centre (5, 2) and the semi-axes 10 / 2 = 5 and 4 / 2 = 2.
    EXPECT_EQ(e->center(), QPointF(5, 2));
    EXPECT_EQ(e->majorSemiAxis(), 5);
    EXPECT_EQ(e->minorSemiAxis(), 2);

    // A circle is given as centre and radius but loads as an EllipseImpl, so its keyword is not
    // kept. Centre (5, 5) with radius 2 is written as the box from 5 - 2 = 3 to 5 + 2 = 7.
    e = mif.geometry<EllipseImpl>(QStringLiteral("Circle 5 5 2"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->majorSemiAxis(), 2);
    EXPECT_EQ(e->minorSemiAxis(), 2);
    EXPECT_EQ(mif.service().save(e), QStringLiteral("Ellipse 3 3 7 7"));

    // Arc angles are brought into one turn on reading: -90 + 360 = 270 and 450 - 360 = 90. The end
    // may therefore be smaller than the start, and the two must not be sorted, since swapping them
    // describes another arc.
    const SerializableArray arc = mif.read(QStringLiteral("Arc 0 0 10 4\n  -90 450\n  Pen(1,2,0)"));
    const auto a = std::dynamic_pointer_cast<ArcImpl>(arc[0]);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->startAngle(), 270);
    EXPECT_EQ(a->endAngle(), 90);
    // An arc has no area to fill, so its pen stands alone as the style in slot 1, not wrapped in a
    // polygon style as for a rectangle.
    EXPECT_TRUE(std::dynamic_pointer_cast<TorvelLineStyle>(arc[1]));
    EXPECT_EQ(mif.service().save(a), QStringLiteral("Arc 0 0 10 4 270 90"));
}

TEST_F(GeometryClauses, RussianAliasesAndMixedCase)
{
    // Matching has to fold the case of Cyrillic letters as well as Latin ones; a comparison that
    // folds ASCII alone would fail on several of these words.
    EXPECT_TRUE(mif.geometry<RectangleImpl>(QStringLiteral("ПРЯМОУГОЛЬНИК 0 0 1 1")));
    EXPECT_TRUE(mif.geometry<RectangleImpl>(QStringLiteral("rectangle 0 0 1 1")));
    EXPECT_TRUE(mif.geometry<RoundRectangleImpl>(QStringLiteral("сквиркл 0 0 1 1 0.2")));
    EXPECT_TRUE(mif.geometry<RoundRectangleImpl>(QStringLiteral("ROUNDED 0 0 1 1 0.2")));
    EXPECT_TRUE(mif.geometry<EllipseImpl>(QStringLiteral("эЛЛипс 0 0 1 1")));
    EXPECT_TRUE(mif.geometry<EllipseImpl>(QStringLiteral("КРУГ 0 0 1")));
    EXPECT_TRUE(mif.geometry<ArcImpl>(QStringLiteral("дуга 0 0 1 1 0 90")));
    // The words inside the sub-clauses have Russian forms too: the word for right sets the
    // alignment, and the callout words choose the arrow line that ends at (7, 8). The spacing
    // number 2 becomes Double.
    const SerializableArray text = mif.read(QStringLiteral(
        "ТЕКСТ \"а\" 0 0 4 1 ШРИФТ(\"Arial\",0,9,0) поворот 30 ВЫРАВНИВАНИЕ справа ИНТЕРВАЛ 2 выноска линия стрелка 7 8"));
    const auto t = std::dynamic_pointer_cast<TextImpl>(text[0]);
    const auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(text[1]);
    ASSERT_TRUE(t && style);
    EXPECT_NEAR(t->angle(), 30, 1e-9);
    EXPECT_EQ(t->lineEndPoint(), QPointF(7, 8));
    EXPECT_EQ(style->data().textRendererRef().alignment(), Qt::AlignRight);
    EXPECT_EQ(style->data().textRendererRef().lineSpace(), render::TextRenderer::Double);
    EXPECT_EQ(style->data().linePointer(), render::Callout::ArrowLine);
}

TEST_F(GeometryClauses, TextSubClausesInAnyOrder)
{
    // In the third order Spacing comes before Font, yet its value must still end up in the style
    // that the font clause brings. The angle belongs to the geometry instead, so it is checked on
    // the other object.
    const char *orders[] = {
        "Font (\"Arial\",0,9,0)\n  Justify Center\n  Spacing 1.5\n  Angle 30",
        "Font (\"Arial\",0,9,0) Angle 30 Spacing 1.5 Justify Center",
        "Spacing 1.5 Font (\"Arial\",0,9,0) Justify Center Angle 30",
    };
    for (const char *order : orders) {
        // The string may stand on the line after the keyword.
        const SerializableArray objects =
            mif.read(QStringLiteral("Text\n  \"ab\"\n  0 0 4 1\n  ") + QLatin1String(order));
        const auto t = std::dynamic_pointer_cast<TextImpl>(objects[0]);
        const auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(objects[1]);
        ASSERT_TRUE(t && style) << order;
        EXPECT_EQ(t->text(), QStringLiteral("ab"));
        EXPECT_NEAR(t->angle(), 30, 1e-9) << order;
        const render::TextRenderer &r = style->data().textRendererRef();
        EXPECT_EQ(r.alignment(), Qt::AlignHCenter) << order;
        EXPECT_EQ(r.lineSpace(), render::TextRenderer::OneAndHalf) << order;
    }
    // A longer word that begins with right also gives right alignment, so matching whole words
    // only would break this.
    const auto right = mif.style<OverrideTorvelTextStyle>(QStringLiteral("Text \"a\" 0 0 1 1 Font(\"Arial\",0,9,0) Justify rightmost"));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->data().textRendererRef().alignment(), Qt::AlignRight);
}

// The trailing Pen belongs to the label: it becomes the line style held inside the text style, and
// slot 1 still holds the text style itself.
TEST_F(GeometryClauses, LabelLine)
{
    SerializableArray objects =
        mif.read(QStringLiteral("Text \"a\" 0 0 4 1 Font(\"Arial\",0,9,0) Label Line Arrow 10 20 Pen(2,2,255)"));
    auto t = std::dynamic_pointer_cast<TextImpl>(objects[0]);
    auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(objects[1]);
    ASSERT_TRUE(t && style);
    EXPECT_EQ(t->lineEndPoint(), QPointF(10, 20));
    EXPECT_EQ(style->data().linePointer(), render::Callout::ArrowLine);
    ASSERT_TRUE(style->data().lineStyle());
    EXPECT_EQ(std::dynamic_pointer_cast<TorvelLineStyle>(style->data().lineStyle())->color(), QColor(Qt::blue));
    // Written back with the type word None whatever the style holds.
    EXPECT_TRUE(mif.service().save(objects).endsWith(QStringLiteral("Label Line None 10 20")))
        << mif.service().save(objects).toStdString();

    // Without a font clause there is no style; the label sets the line end.
    objects = mif.read(QStringLiteral("Text \"a\" 0 0 4 1 Label Line Simple 10 20"));
    ASSERT_EQ(objects.size(), 2u);
    // The line type has no style to be stored in, but the end point is part of the geometry and so
    // survives.
    EXPECT_FALSE(objects[1]);
    EXPECT_EQ(std::dynamic_pointer_cast<TextImpl>(objects[0])->lineEndPoint(), QPointF(10, 20));

    // Without coordinates the line end is (0, 0); without a label it is the start point.
    t = mif.geometry<TextImpl>(QStringLiteral("Text \"a\" 1 1 4 2 Label Line simple"));
    EXPECT_EQ(t->lineEndPoint(), QPointF(0, 0));
    t = mif.geometry<TextImpl>(QStringLiteral("Text \"a\" 1 1 4 2"));
    EXPECT_EQ(t->lineEndPoint(), t->startPoint());
    EXPECT_FALSE(t->isExternalCallout());

    // The word Line is required after Label. Without it the whole read fails with MifParseError
    // instead of skipping the label.
    EXPECT_THROW(mif.read(QStringLiteral("Text \"a\" 0 0 4 1 Label Arrow 10 20")), MifParseError);
}

TEST_F(GeometryClauses, TextBoxIsTheClauseRectangle)
{
    // The start point is the rectangle's corner of larger y and the box
    // lies below it (positive proportion), as the MAP reader builds texts.
    const auto t = mif.geometry<TextImpl>(QStringLiteral("Text \"abc\" 2 1 12 3"));
    ASSERT_TRUE(t);
    EXPECT_GT(t->proportion(), 0);
    // Corner names follow y growing downwards: BottomRight lies at y 3 and TopLeft at y 1, so the
    // start point (2, 3) shares its y with BottomRight. The height is 3 - 1 = 2.
    EXPECT_TRUE(samePoint(t->startPoint(), QPointF(2, 3)));
    EXPECT_TRUE(samePoint(t->at(TextImpl::BottomRight), QPointF(12, 3)));
    EXPECT_TRUE(samePoint(t->at(TextImpl::TopLeft), QPointF(2, 1)));
    EXPECT_DOUBLE_EQ(t->height(), 2);
    EXPECT_EQ(t->boundingRect(), QRectF(2, 1, 10, 2));
}

TEST_F(GeometryClauses, TextOfEitherProportionIsWrittenAsItsBox)
{
    auto above = std::make_shared<TextImpl>(nullptr);
    above->setText(QStringLiteral("abc"));
    above->setBoundingRect(QRectF(0, 0, 10, 2), 0); // box on the side of larger y
    // With the line end on the start point there is no label to write, and the exact comparison of
    // the written clause below relies on that.
    above->setLineEndPoint(above->startPoint());
    ASSERT_LT(above->proportion(), 0);
    // The expected box is taken from the object, so the test does not depend on how
    // setBoundingRect() fits the text. The clause holds only the box and not the sign of the
    // proportion, which is why the box is what gets compared after loading.
    const QRectF box = above->boundingRect();
    const QString written = mif.service().save(above);
    EXPECT_EQ(written, QStringLiteral("Text \"abc\"\n%1 %2 %3 %4")
                           .arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom()));
    const auto back = mif.geometry<TextImpl>(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->boundingRect(), box);
}

TEST_F(GeometryClauses, WrittenClausesReadBack)
{
    auto turned = std::make_shared<TextImpl>(nullptr);
    // The line break must be written as a backslash and the letter n, and the quotes inside the
    // string must not end it early when the clause is read back.
    turned->setText(QStringLiteral("line one\nline \"two\""));
    turned->defineByMBR(QRectF(0, 0, 10, 2), 0, 2);
    turned->setAngle(30, TextImpl::KeepCallout);
    turned->setLineEndPoint(QPointF(40, 50));
    const QString written = mif.service().save(turned);
    EXPECT_TRUE(written.contains(QStringLiteral("\\n"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Angle 30"))) << written.toStdString();
    const auto back = mif.geometry<TextImpl>(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), turned->text());
    EXPECT_TRUE(samePoint(back->startPoint(), turned->startPoint()));
    EXPECT_TRUE(samePoint(back->bottomRight(), turned->bottomRight()));
    EXPECT_NEAR(back->height(), turned->height(), 1e-9);
    EXPECT_EQ(back->lineEndPoint(), QPointF(40, 50));

    // The first rectangle strains the number format. Its right edge, -1.5 + 1e-7 = -1.4999999,
    // needs eight significant digits, as six would round it to -1.5 and lose the width. Its height
    // of 3e9 invites exponent notation.
    const std::vector<std::shared_ptr<Geometry>> kinds{
        std::make_shared<RectangleImpl>(nullptr, QRectF(-1.5, 2, 1e-7, 3e9)),
        std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 10, 6), 1, 2),
        std::make_shared<EllipseImpl>(nullptr, QRectF(1, 2, 3, 4)),
        std::make_shared<ArcImpl>(nullptr, QRectF(1, 2, 3, 4), 10, 300),
    };
    for (const auto &g : kinds) {
        const QString text = mif.service().save(g);
        // Looks for a digit, an e, an optional sign and another digit, as in 1e-07 or 3e+09. The
        // letter e in a keyword such as Rect does not match because no digit stands before it.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d[eE][-+]?\\d")))) << text.toStdString();
        const GeometryPtr loaded = mif.service().load(text);
        ASSERT_TRUE(loaded) << text.toStdString();
        EXPECT_EQ(loaded->class_id(), g->class_id());
        EXPECT_TRUE(loaded->isGeometryEqual(*g)) << text.toStdString();
    }
}

// The decision rests on the rounded angle, so a remainder such as 1e-13 left by arithmetic adds no
// clause, while 200.25 keeps its fraction.
TEST_F(GeometryClauses, AngleWrittenUnlessItRoundsToZero)
{
    struct Case
    {
        double angle;
        const char *expected; // null: no Angle clause
    };
    for (const Case c : {Case{0, nullptr}, Case{1e-13, nullptr}, Case{90, "Angle 90"}, Case{200.25, "Angle 200.25"}}) {
        auto t = std::make_shared<TextImpl>(nullptr);
        t->defineByMBR(QRectF(0, 0, 10, 2), 0, 2);
        t->setAngle(c.angle, TextImpl::KeepCallout);
        const QString written = mif.service().save(t);
        if (c.expected)
            EXPECT_TRUE(written.contains(QLatin1String(c.expected))) << written.toStdString();
        else
            EXPECT_FALSE(written.contains(QStringLiteral("Angle"))) << written.toStdString();
    }
}

} // namespace
