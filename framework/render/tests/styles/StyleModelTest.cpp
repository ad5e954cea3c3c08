/*
 * Checks styles as data: which class a geometry belongs to, how styles are cloned, compared,
 * archived and written as OGR strings, and how managers and services hand them out. Equality goes
 * by content throughout, so many tests build two separate objects and compare them with isEqual or
 * style_equal. The last tests cover the arrow of a callout and the conversion of a Qt transform to
 * GDAL's six coefficients.
 */
#include <norvia/render/Callout.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/CompositeStyle.h>
#include <norvia/render/Context.h>
#include <norvia/render/GdalTransform.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/StyleExtension.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/StyleWithData.h>

#include "../common/RoundTrip.h"

#include <norvia/geometry/GeometryCollection.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace norvia::render;
using namespace norvia::geometry;

namespace {

TEST(GeometryStyleClasses, EveryKindFindsItsClass)
{
    auto multiPoint = std::make_shared<MultiPointImpl>(nullptr);
    multiPoint->addPoint(QPointF(1, 1));
    // This collection stays empty, as do the line and mixed collections below: the class follows
    // from the kind of geometry, not from its parts.
    auto multiPolygon = std::make_shared<MultiPolygonImpl>(nullptr);
    const std::pair<GeometryConstPtr, const char *> cases[] = {
        {std::make_shared<PointImpl>(nullptr, 1, 2), "Point"},
        {multiPoint, "Point"},
        {std::make_shared<LineImpl>(nullptr, QLineF(0, 0, 1, 1)), "Linear"},
        {std::make_shared<LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 1)})), "Linear"},
        {std::make_shared<MultiLineStringImpl>(nullptr), "Linear"},
        {std::make_shared<PolygonImpl>(nullptr, QPolygonF(QRectF(0, 0, 1, 1))), "Polygonal"},
        {multiPolygon, "Polygonal"},
        {std::make_shared<MultiGeometryImpl>(nullptr), "MultiGeometry"},
    };
    const GeometryStyleManager &manager = GeometryStyleManager::instance();
    for (const auto &[geometry, id] : cases) {
        const auto cls = manager.geometryStyleClass(*geometry);
        // Stops the test before the null pointer would be used in the next line.
        ASSERT_NE(cls, nullptr) << id;
        EXPECT_EQ(cls->id(), QString::fromLatin1(id)) << geometry->class_id().toStdString();
    }
    // Looks the classes up by id instead of by geometry. "Text" appears only here, as no geometry
    // above maps to it.
    for (const char *id : {"Point", "Linear", "Polygonal", "Text", "MultiGeometry"}) {
        ASSERT_NE(manager.geometryStyleClass(QString::fromLatin1(id)), nullptr) << id;
        EXPECT_FALSE(manager.geometryStyleClass(QString::fromLatin1(id))->name().isEmpty());
    }
    EXPECT_EQ(manager.geometryStyleClass(QStringLiteral("Raster")), nullptr);
}

TEST(StyleModel, ClonesAreEqualAndIndependent)
{
    PolygonStyleImpl original(std::make_shared<LineStringStyleImpl>(Qt::blue), std::make_shared<PolygonFillStyleImpl>(Qt::red));
    // clone() returns a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<PolygonStyleImpl> copy(original.clone());
    EXPECT_TRUE(copy->isEqual(&original));
    // The fill must be a separate object. If the copy shared it, setting green below would
    // recolour the original too.
    EXPECT_NE(copy->areaStyle(), original.areaStyle());

    copy->areaStyle()->setColor(Qt::green);
    EXPECT_EQ(original.areaStyle()->color(), QColor(Qt::red));
    EXPECT_FALSE(copy->isEqual(&original));

    // A polygon style without a periphery is another style.
    PolygonStyleImpl noBorder(nullptr, std::make_shared<PolygonFillStyleImpl>(Qt::red));
    // Compared from both sides, since the null outline sits once in the object asked and once in
    // the argument.
    EXPECT_FALSE(noBorder.isEqual(&original));
    EXPECT_FALSE(original.isEqual(&noBorder));
}

TEST(StyleModel, EqualityOfStylesAndNulls)
{
    const auto a = std::make_shared<LineStringStyleImpl>(Qt::red, UnitValue(Unit::point(), 1));
    const auto b = std::make_shared<LineStringStyleImpl>(Qt::red, UnitValue(Unit::point(), 1));
    // The same number in another unit is a different style; no resolution is involved that could
    // make 1 point and 1 pixel comparable.
    const auto c = std::make_shared<LineStringStyleImpl>(Qt::red, UnitValue(Unit::pixel(), 1));
    EXPECT_TRUE(style_equal(a, b));
    EXPECT_FALSE(style_equal(a, c));
    // Two nulls count as equal, while a null on either side alone does not.
    EXPECT_TRUE(style_equal(StylePtr(), StylePtr()));
    EXPECT_FALSE(style_equal(a, nullptr));
    EXPECT_FALSE(style_equal(nullptr, a));
    // Both are red, but a style of another class is never equal here.
    EXPECT_FALSE(a->isEqual(std::make_shared<PointStyleImpl>(Qt::red).get()));

    EXPECT_EQ(StyleWithData(a, 1), StyleWithData(b, 1));
    // The styles a and b are equal, so only the data, 1 against 2, makes the difference.
    EXPECT_FALSE(StyleWithData(a, 1) == StyleWithData(b, 2));
}

TEST(StyleModel, CollectionsCompareByClassWhateverTheOrder)
{
    CollectionStyle first;
    first.setStyle("Point", std::make_shared<PointStyleImpl>(Qt::red));
    first.setStyle("Linear", std::make_shared<LineStringStyleImpl>(Qt::blue));
    CollectionStyle second;
    second.setStyle("Linear", std::make_shared<LineStringStyleImpl>(Qt::blue));
    second.setStyle("Point", std::make_shared<PointStyleImpl>(Qt::red));
    // The pairs were set in opposite order, so a comparison by position would put a point style
    // against a line style and fail.
    EXPECT_TRUE(first.isEqual(&second));

    second.setStyle("Point", std::make_shared<PointStyleImpl>(Qt::green)); // replaces
    // Setting a style for a class that already has one keeps a single entry for it, so the count
    // stays at 2.
    EXPECT_EQ(second.classStylePairs().size(), 2);
    EXPECT_FALSE(first.isEqual(&second));

    // Ids the manager does not know are ignored; without a manager nothing is set by id.
    second.setStyle("Raster", std::make_shared<PointStyleImpl>());
    EXPECT_EQ(second.classStylePairs().size(), 2);
    second.setStyleManager(nullptr);
    second.setStyle("Polygonal", std::make_shared<PolygonStyleImpl>());
    // The lookup by id runs without a manager too and has to give null.
    EXPECT_EQ(second.style(QStringLiteral("Polygonal")), nullptr);
}

TEST(StyleModel, StylesRoundTripThroughArchives)
{
    CollectionStyle collection;
    // The values differ from each other and from the defaults where possible: width 2 and height
    // 3, a colour with alpha 4, a missing outline, a second fill colour. A field that is lost or
    // swapped in the archive then shows up in isEqual.
    collection.setStyle("Point", std::make_shared<PointStyleImpl>(Qt::red, UnitSize(Unit::millimeter(), 2, 3)));
    collection.setStyle("Linear", std::make_shared<LineStringStyleImpl>(QColor(1, 2, 3, 4), UnitValue(Unit::point(), 0.5)));
    collection.setStyle("Polygonal", std::make_shared<PolygonStyleImpl>(
                                         nullptr, std::make_shared<PolygonFillStyleImpl>(Qt::blue, Qt::yellow, Qt::CrossPattern)));
    auto composite = std::make_shared<CompositeStyle>();
    composite->append(std::make_shared<PolygonStyleImpl>());
    composite->append(std::make_shared<PointStyleImpl>(Qt::cyan));

    // The clone is wrapped in a StylePtr at once, which takes over its ownership. The other two
    // entries cover a nested composite and a polygon style with nothing but defaults.
    const StylePtr originals[] = {StylePtr(collection.clone()), composite, std::make_shared<PolygonStyleImpl>()};
    for (const StylePtr &original : originals) {
        // Starts as null, so that the loader itself has to create an object of the stored class.
        StylePtr read;
        // Saving and loading must name the item alike, here "style" with index 0.
        norvia::render::test::roundTrip(
            [&](norvia::serialization::OutputArchive &a) { norvia::serialization::saveNestedItem(a, {"style", 0}, original); },
            [&](norvia::serialization::InputArchive &a) { norvia::serialization::loadNestedItem(a, {"style", 0}, read); });
        ASSERT_NE(read, nullptr) << original->class_id().toStdString();
        EXPECT_EQ(read->class_id(), original->class_id());
        EXPECT_TRUE(read->isEqual(original.get())) << original->class_id().toStdString();
    }
}

TEST(StyleModel, OgrStrings)
{
    EXPECT_EQ(PointStyleImpl(Qt::red, UnitSize(Unit::point(), 6)).toOgrString(), "SYMBOL(c:#ff0000,s:6pt)");
    EXPECT_EQ(LineStringStyleImpl(Qt::blue, UnitValue(Unit::pixel(), 1.5)).toOgrString(), "PEN(c:#0000ff,w:1.5px)");
    EXPECT_EQ(PolygonFillStyleImpl(Qt::red).toOgrString(), "BRUSH(fc:#ff0000)");
    // The second colour appears as bc; with a single colour, as in the line before, that part is
    // left out.
    EXPECT_EQ(PolygonFillStyleImpl(Qt::red, Qt::white).toOgrString(), "BRUSH(fc:#ff0000,bc:#ffffff)");
    // The outline is the first constructor argument but comes last in the string, after the brush
    // and a semicolon. A line style without arguments gives a black pen 1 pixel wide.
    EXPECT_EQ(PolygonStyleImpl(std::make_shared<LineStringStyleImpl>(), std::make_shared<PolygonFillStyleImpl>(Qt::red)).toOgrString(),
              "BRUSH(fc:#ff0000);PEN(c:#000000,w:1px)");
}

// The template arguments decide what the extension reports: the style class, the geometry class,
// and with false that users cannot select it.
class TestStyleExtension : public StyleExtensionTemplateBase<LineStringStyleImpl, LinearGeometryClass, false>
{
public:
    TestStyleExtension() : StyleExtensionTemplateBase(QStringLiteral("Test lines")) {}
};

TEST(StyleModel, ExtensionsProvideDefaultStyles)
{
    // A manager of its own keeps the extension registered below out of the shared instance that
    // other tests use.
    GeometryStyleManager manager;
    EXPECT_NE(std::dynamic_pointer_cast<LineStringStyleImpl>(manager.defaultStyle("Linear")), nullptr);
    // A class without a default style gives null, although its id is a known one.
    EXPECT_EQ(manager.defaultStyle("Text"), nullptr);
    auto defaultCollection = std::dynamic_pointer_cast<CollectionStyle>(manager.defaultStyle("MultiGeometry"));
    ASSERT_NE(defaultCollection, nullptr);
    EXPECT_NE(defaultCollection->style(QStringLiteral("Polygonal")), nullptr);

    {
        // The block ends the extension's life before the manager's. The manager gets only its
        // address and does not own it, so the entry has to vanish with the extension; otherwise
        // the list checked after the block would hold a dangling pointer.
        TestStyleExtension extension;
        EXPECT_EQ(extension.styleClassName(), "LineStringStyleImpl");
        EXPECT_EQ(extension.geometryClassName(), "Linear");
        EXPECT_EQ(extension.styleType(), typeid(LineStringStyleImpl));
        EXPECT_FALSE(extension.isUserSelectable());
        manager.registerStyleExtension(&extension);
        EXPECT_EQ(manager.styleExtensions("Linear").size(), 1);
        EXPECT_TRUE(manager.styleExtensions("Point").isEmpty());
    }
    // The manager forgets extensions that are gone.
    EXPECT_TRUE(manager.styleExtensions("Linear").isEmpty());
}

TEST(StyleModel, NewObjectStyleIsACopy)
{
    StyleService service;
    const auto style = service.newObjectStyle();
    for (const char *id : {"Point", "Linear", "Polygonal"})
        EXPECT_NE(style->style(QString::fromLatin1(id)), nullptr) << id;
    // Changes only the copy in hand: the service still gives its own point style in the next line.
    // The change reaches new objects only through setNewObjectStyle.
    style->setStyle("Point", std::make_shared<PointStyleImpl>(Qt::magenta));
    EXPECT_FALSE(style_equal(service.newObjectStyle()->style(QStringLiteral("Point")), style->style(QStringLiteral("Point"))));
    service.setNewObjectStyle(*style);
    EXPECT_TRUE(service.newObjectStyle()->isEqual(style.get()));
}

TEST(Callout, ArrowHeadSitsAtTheEnd)
{
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const ContextHelper ctx(&painter, ViewportImpl(QRectF(0, 0, 100, 40), QRectF(0, 0, 100, 40)), 96);
        const Callout callout(std::make_shared<LineStringStyleImpl>(Qt::red, UnitValue(Unit::pixel(), 2)), Callout::ArrowLine);
        // Pixel row 20 spans y from 20 to 21, so its centre line is at 20.5. The arrow points from
        // x = 10 to its tip at x = 90.
        callout.drawArrow(QPointF(10, 20.5), QPointF(90, 20.5), ctx); // along the middle of row 20
    }
    EXPECT_EQ(image.pixelColor(86, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(84, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(84, 17), QColor(Qt::white)); // the head is narrow
    // Halfway along there is no ink, because drawArrow draws just the head and not the line
    // leading to it. The pixel at x = 95 lies beyond the tip.
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(95, 20), QColor(Qt::white));

    const Callout a(std::make_shared<LineStringStyleImpl>(Qt::red), Callout::SimpleLine);
    EXPECT_TRUE(a.isEqual(Callout(std::make_shared<LineStringStyleImpl>(Qt::red), Callout::SimpleLine)));
    EXPECT_FALSE(a.isEqual(Callout(std::make_shared<LineStringStyleImpl>(Qt::red), Callout::ArrowLine)));
    // A callout without a line style differs from one that has a style, even when the type is the
    // same.
    EXPECT_FALSE(a.isEqual(Callout(nullptr, Callout::SimpleLine)));
}

TEST(GdalTransform, FromQtTransform)
{
    // Pixel (column, row) to map: y upwards from the image's bottom edge.
    const auto gt = qtToGdalTransform(QTransform(1, 0, 0, -1, 0, 480));
    // GDAL puts the offset first in each triple: x offset, x per column, x per row, then the same
    // for y. Row 480 thus maps to 480 - 480 = 0, the bottom edge.
    EXPECT_EQ(gt, (std::array<double, 6>{0, 1, 0, 480, 0, -1}));
    // The two mixed terms, 0.5 and 0.25, differ so that swapping them is noticed. Pixel (7, 11)
    // maps to x = 100 + 14 + 2.75 = 116.75 and y = 200 + 3.5 - 33 = 170.5.
    const QTransform general(2, 0.5, 0.25, -3, 100, 200);
    const auto g = qtToGdalTransform(general);
    const QPointF mapped = general.map(QPointF(7, 11));
    EXPECT_DOUBLE_EQ(g[0] + 7 * g[1] + 11 * g[2], mapped.x());
    EXPECT_DOUBLE_EQ(g[3] + 7 * g[4] + 11 * g[5], mapped.y());
}

} // namespace
