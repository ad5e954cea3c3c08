/*
 * Checks how polygon, collection and text selection styles are built out of other styles,
 * compared, copied and stored as text. Conversions go through static make functions, which either
 * hand back the very object they were given or build a new one, and the tests tell the two apart
 * by comparing pointers. Storage is tested by writing a style to a string, sometimes editing that
 * string, and loading it into a fresh style that is then compared by value. The fixture loads
 * fonts and registers pens before each test.
 */
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/style/TorvelTextSelectionStyle.h>

#include "../fonts/TestFonts.h"

#include <norvia/render/Context.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/serialization/TextArchive.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QPainter>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia;
using render::Unit;
using render::UnitValue;

namespace {

template <class S>
QString saveText(const S &style)
{
    // Declared before the stream and the archive, so it outlives both: each of them works on the
    // object above it.
    QString text;
    QTextStream stream(&text);
    serialization::TextOutputArchive archive(stream);
    style.save(archive, 0);
    // QTextStream buffers what it is given, so without the flush the returned string could lack
    // its end.
    stream.flush();
    return text;
}

// The text comes by value because QTextStream needs a pointer to a string it may change. The style
// is filled in place, so the caller chooses the type that is expected in the text.
template <class S>
void loadText(QString text, S &style)
{
    QTextStream stream(&text);
    serialization::TextInputArchive archive(stream);
    style.load(archive, 0);
}

std::shared_ptr<TorvelFillStyle> brush(const QColor &color)
{
    return std::make_shared<TorvelFillStyle>(TorvelFillStyle::SolidFill, color, Qt::white);
}

class AreaStyles : public ::testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // its fonts.
    void SetUp() override
    {
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        norvia::testing::registerTestPens();
    }
};

} // namespace

TEST_F(AreaStyles, MakeAreaStylePatternsByOpacity)
{
    // Expected pattern number for each alpha of a solid red fill. Both ends give 2: full
    // transparency at 0 and near or full opacity at 252 and 255. Between them the patterns step
    // from 1 at alpha 5 through 18, 16, 15 and 14 to 13 at alpha 220.
    struct Case
    {
        int alpha;
        int pattern;
    } cases[] = {{0, 2}, {5, 1}, {13, 18}, {64, 16}, {128, 15}, {191, 14}, {220, 13}, {252, 2}, {255, 2}};
    for (const Case &c : cases) {
        QColor color(Qt::red);
        color.setAlpha(c.alpha);
        // A framework style with neither pen nor fill still has to turn into a polygon style.
        const auto made = std::dynamic_pointer_cast<TorvelPolygonStyle>(
            TorvelPolygonStyle::makeAreaStyle(std::make_shared<render::PolygonStyleImpl>(nullptr, nullptr)));
        ASSERT_TRUE(made);
        auto original = brush(color);
        const auto fromFill = std::dynamic_pointer_cast<TorvelPolygonStyle>(TorvelPolygonStyle::makeAreaStyle(
            std::make_shared<render::PolygonStyleImpl>(std::make_shared<TorvelLineStyle>(), original)));
        ASSERT_TRUE(fromFill);
        // A plain pointer is enough, since fromFill keeps the fill alive until the end of the
        // pass.
        const auto *area = dynamic_cast<const TorvelFillStyle *>(fromFill->areaStyle().get());
        EXPECT_EQ(area->fillStyle(), c.pattern) << c.alpha;
        // The pattern comes in addition to the alpha: the colour keeps its transparency.
        EXPECT_EQ(area->color().alpha(), c.alpha);
        // The caller's own brush keeps its pattern.
        EXPECT_EQ(original->fillStyle(), TorvelFillStyle::SolidFill) << c.alpha;
        EXPECT_NE(area, original.get());
    }
    // With no style at all the result is a polygon style with a solid fill, not null.
    const auto fromNothing = std::dynamic_pointer_cast<TorvelPolygonStyle>(TorvelPolygonStyle::makeAreaStyle(nullptr));
    ASSERT_TRUE(fromNothing);
    EXPECT_EQ(std::dynamic_pointer_cast<TorvelFillStyle>(fromNothing->areaStyle())->fillStyle(), TorvelFillStyle::SolidFill);
    // A fill style passes through as the same object; comparing shared pointers compares
    // addresses, not values.
    const auto fill = brush(Qt::red);
    EXPECT_EQ(TorvelPolygonStyle::makeAreaStyle(fill), fill);

    // An alpha of 0.5 is stored as 128 of 255, so this colour, taken from a point symbol, must
    // land on pattern 15 like the 128 row of the table.
    QColor half(Qt::blue);
    half.setAlphaF(0.5);
    const auto fromColour = std::dynamic_pointer_cast<TorvelPolygonStyle>(
        TorvelPolygonStyle::makeAreaStyle(std::make_shared<FontSymbolStyle>(QFont(), QChar(0xF024), half, 0, false)));
    EXPECT_EQ(std::dynamic_pointer_cast<TorvelFillStyle>(fromColour->areaStyle())->fillStyle(), 15);
}

TEST_F(AreaStyles, PolygonPartsCompareAndLoad)
{
    TorvelPolygonStyle polygon(std::make_shared<TorvelLineStyle>(UnitValue(Unit::pixel(), 1), PatternCode(5), Qt::black),
                               brush(Qt::red));
    TorvelPolygonStyle copy(polygon);
    // The copy constructor copies the parts too. The two fills have different addresses, so the
    // equality checked next must come from their values.
    EXPECT_NE(copy.areaStyle(), polygon.areaStyle());
    EXPECT_TRUE(copy.isEqual(&polygon));
    // Recolours the pen inside the copy through the returned pointer. As the pens are separate
    // objects, the original stays black and the two styles now differ.
    std::dynamic_pointer_cast<TorvelLineStyle>(copy.peripheryStyle())->setColor(Qt::green);
    EXPECT_FALSE(copy.isEqual(&polygon));

    // A foreign pen lends colour and width; the pattern stays.
    polygon.setPeripheryStyle(std::make_shared<render::LineStringStyleImpl>(Qt::blue, UnitValue(Unit::point(), 3)));
    // The cast succeeds only if the polygon holds a TorvelLineStyle, not the framework pen it was
    // given. Pattern 5 comes from the pen set in the constructor.
    const auto *pen = dynamic_cast<const TorvelLineStyle *>(polygon.peripheryStyle().get());
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->pattern().number(), 5);
    EXPECT_EQ(pen->width(), UnitValue(Unit::point(), 3));
    EXPECT_EQ(pen->color(), QColor(Qt::blue));

    TorvelPolygonStyle loaded;
    loadText(saveText(polygon), loaded);
    EXPECT_TRUE(loaded.isEqual(&polygon));

    // Renaming the class in the stored text puts a line style where the fill belongs. Loading must
    // not throw: the area is left empty, while the periphery, whose type is still right, is read
    // as usual.
    QString text = saveText(polygon);
    text.replace(QStringLiteral("TorvelFillStyle"), QStringLiteral("TorvelLineStyle"));
    TorvelPolygonStyle wrong;
    loadText(text, wrong);
    EXPECT_FALSE(wrong.areaStyle());
    // The polygon has no fill to take a colour from, so it reports an invalid one.
    EXPECT_FALSE(wrong.color().isValid());
    EXPECT_TRUE(wrong.peripheryStyle());
}

TEST_F(AreaStyles, CollectionParts)
{
    TorvelCollectionStyle collection;
    const auto &manager = render::GeometryStyleManager::instance();
    const auto linear = manager.geometryStyleClass(QStringLiteral("Linear"));
    // A point symbol offered as the linear part and a null part are both refused, with the same
    // message naming the geometry class.
    for (const render::StylePtr &bad : {render::StylePtr(std::make_shared<FontSymbolStyle>()), render::StylePtr()}) {
        try {
            collection.setStyle(linear, bad);
            // Reached only if setStyle returned normally. The failure is not fatal, so the loop
            // still tries the other value.
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Неподдерживаемый тип данных %1").arg(linear->name()));
        }
    }
    try {
        // The style itself would be acceptable; it is the unknown class name that raises this
        // different message.
        collection.setStyle(QStringLiteral("Curly"), std::make_shared<TorvelLineStyle>());
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Геометрический класс объекта Curly не определен"));
    }
    // With no manager set, an unknown name together with a null style is let through without an
    // exception. The manager is put back before the next part is set by name.
    collection.setStyleManager(nullptr);
    EXPECT_NO_THROW(collection.setStyle(QStringLiteral("Curly"), nullptr));
    collection.setStyleManager(&render::GeometryStyleManager::instance());

    collection.setStyle(QStringLiteral("Polygonal"), std::make_shared<TorvelPolygonStyle>());
    EXPECT_TRUE(collection.polygonStyle());
    // A part of the wrong class stored past the checks is not handed out as a point style.
    collection.render::CollectionStyle::setStyle(manager.geometryStyleClass(QStringLiteral("Point")),
                                                 std::make_shared<TorvelLineStyle>());
    // The qualified call above runs the base class version and so skips the checks of the
    // override. The getter has to test the type itself and gives null for a line style.
    EXPECT_FALSE(collection.pointStyle());

    auto point = std::make_shared<Torvel3SymbolStyle>(10, 40, Qt::red);
    EXPECT_EQ(TorvelCollectionStyle::makeGenericPointStyle(point), point);
    // A point style of another kind becomes a font symbol of its size, to a tenth of a point.
    const auto generic = std::dynamic_pointer_cast<FontSymbolStyle>(TorvelCollectionStyle::makeGenericPointStyle(
        std::make_shared<render::PointStyleImpl>(Qt::black, render::UnitSize(Unit::point(), 10.26))));
    ASSERT_TRUE(generic);
    // 10.26 is rounded to the nearest tenth, 10.3; cutting off the digits would give 10.2.
    EXPECT_DOUBLE_EQ(generic->font().pointSizeF(), 10.3);
    EXPECT_EQ(generic->symbol(), QChar(0xF024));
    // A line has no symbol size to offer, but its colour carries over to the new symbol.
    const auto fromLine = std::dynamic_pointer_cast<FontSymbolStyle>(TorvelCollectionStyle::makeGenericPointStyle(
        std::make_shared<TorvelLineStyle>(UnitValue(), PatternCode(2), Qt::magenta)));
    EXPECT_EQ(fromLine->color(), QColor(Qt::magenta));

    const auto pen = std::make_shared<TorvelLineStyle>();
    EXPECT_EQ(TorvelCollectionStyle::makeLineStyle(pen), pen);

    TorvelCollectionStyle stored;
    stored.setLineStyle(std::make_shared<TorvelLineStyle>(UnitValue(Unit::pixel(), 2), PatternCode(3), Qt::red));
    stored.setPolygonStyle(std::make_shared<TorvelLineStyle>(), brush(Qt::blue));
    stored.setPointStyle(std::make_shared<FontSymbolStyle>());
    stored.setTextStyle(std::make_shared<OverrideTorvelTextStyle>());
    TorvelCollectionStyle loaded;
    loadText(saveText(stored), loaded);
    EXPECT_TRUE(loaded.isEqual(&stored));
    // The stored name is CollectionStyle, without the prefix of the C++ class; texts written
    // earlier depend on it.
    EXPECT_TRUE(saveText(stored).startsWith(QStringLiteral("CollectionStyle {")));

    // A part of a geometry class nobody knows is left out on loading.
    QString unknown = saveText(stored);
    // The quotes are part of the search, so only the quoted class name changes and not longer
    // words that contain it.
    unknown.replace(QStringLiteral("\"Linear\""), QStringLiteral("\"Curly\""));
    TorvelCollectionStyle partial;
    loadText(unknown, partial);
    EXPECT_FALSE(partial.lineStyle());
    EXPECT_TRUE(partial.polygonStyle());
}

TEST_F(AreaStyles, SelectionStyleCopiesAreIndependent)
{
    TorvelTextSelectionStyle original;
    original.append(std::make_shared<OverrideTorvelTextStyle>());
    // clone() returns a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<TorvelTextSelectionStyle> copy(original.clone());
    copy->setColor(Qt::green);
    EXPECT_EQ(original.color(), QColor(Qt::red));
    // A new selection style already holds one part, so a single append makes two and the appended
    // style has index 1.
    EXPECT_EQ(copy->count(), 2);
    EXPECT_NE(copy->styles()[1], original.styles()[1]);
    EXPECT_FALSE(copy->isEqual(&original));

    // The style loaded below starts with default settings, so its modified pattern can only have
    // come from the text.
    TorvelTextSelectionStyle modified(TorvelTextSelectionStyle::ModifiedPattern);
    TorvelTextSelectionStyle loaded;
    loadText(saveText(modified), loaded);
    EXPECT_EQ(loaded.fillStyle()->fillStyle(), TorvelTextSelectionStyle::ModifiedPattern);
    EXPECT_TRUE(loaded.isEqual(&modified));
}
