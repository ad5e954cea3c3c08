// The TAB family's kinds in workspace documents: written through the
// registry into a document, saved as XML, read back and converted again.

#include <norvia/tab/mxp/TorvelMxpGeometryExtension.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/gui/mxp/CoordSystemNames.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <geos_c.h>
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>

using namespace norvia;
using namespace norvia::geometry;
using namespace norvia::gui::mxp;

namespace {

using Geometry = norvia::geometry::Geometry;

// EPSG 32637 is WGS 84 / UTM zone 37N, a projected system in metres, so cases may use the large
// coordinates where rounding begins to show.
cs::CoordSystemPtr utm37() { return norvia::testing::shippedFactory()->createFromEpsg(32637); }

// Narrows an owned geometry to T. The cast comes first, while g still owns the object, so on a
// mismatch the caller gets null and g destroys the object on return.
template <class T>
std::unique_ptr<T> as(GeometryUPtr g)
{
    T *typed = dynamic_cast<T *>(g.get());
    if (!typed)
        return nullptr;
    // Ownership leaves g before the new pointer takes it; without the release both would delete
    // the same object.
    g.release();
    return std::unique_ptr<T>(typed);
}

// Builds a text whose box is set outright instead of being fitted to the string, so a test can
// choose proportions the string would not have by itself.
TextImpl boxedText(const QString &string, const QRectF &toggled, double angle)
{
    TextImpl t(utm37(), string, toggled.topLeft());
    t.setToggledRect(toggled, angle);
    // The line end is stored as the fourth point. Putting it on the start point gives it a known
    // value; cases that need another one set it afterwards.
    t.setLineEndPoint(t.startPoint());
    return t;
}

// The kind's own equality, and the kind itself: a rounded rectangle read
// back as a plain one is not the same.
bool sameKindAndEqual(const Geometry &a, const Geometry &b)
{
    // Compares dynamic types, so the reference casts below cannot throw: once a matches a branch,
    // b is of the same type.
    if (typeid(a) != typeid(b))
        return false;
    // Must stay ahead of the rectangle branch: a rounded rectangle is also a RectangleImpl and
    // would be caught there, leaving its radii uncompared.
    if (auto *round = dynamic_cast<const RoundRectangleImpl *>(&a)) {
        auto &other = dynamic_cast<const RoundRectangleImpl &>(b);
        return round->isEqual(other) && round->xRadius() == other.xRadius() && round->yRadius() == other.yRadius();
    }
    if (auto *rectangle = dynamic_cast<const RectangleImpl *>(&a))
        return rectangle->isEqual(dynamic_cast<const RectangleImpl &>(b));
    if (auto *ellipse = dynamic_cast<const EllipseImpl *>(&a))
        return ellipse->isEqual(dynamic_cast<const EllipseImpl &>(b));
    if (auto *arc = dynamic_cast<const ArcImpl *>(&a))
        return arc->isEqual(dynamic_cast<const ArcImpl &>(b));
    if (auto *text = dynamic_cast<const TextImpl *>(&a))
        return text->isEqual(dynamic_cast<const TextImpl &>(b));
    // A kind without a branch counts as different even from itself, so a new kind has to be added
    // here before it can pass a round trip.
    return false;
}

// Gives the approximated shape of a surface or a curve, and null for a geometry that is neither.
GeometryUPtr outline(const Geometry &g)
{
    if (auto *surface = dynamic_cast<const ApproximableSurface *>(&g))
        return surface->approximateGeometry(QSizeF(-1, -1));
    if (auto *curve = dynamic_cast<const ApproximableCurve *>(&g))
        return curve->approximateGeometry(QSizeF(-1, -1));
    return nullptr;
}

// Compares drawn shapes independently of the kinds' own equality. GEOS matches vertex by vertex in
// the same order, within 1e-9 per coordinate.
bool outlinesEqual(const Geometry &a, const Geometry &b)
{
    const GeometryUPtr oa = outline(a);
    const GeometryUPtr ob = outline(b);
    // Two missing outlines must not pass as equal.
    if (!oa || !ob)
        return false;
    const GeosGeometryPtr ga = toGeos(*oa);
    const GeosGeometryPtr gb = toGeos(*ob);
    // The GEOS call answers 1 for equal, 0 for different and 2 for an error, so comparing with 1
    // makes an error count as a difference.
    return ga && gb && GEOSEqualsExact_r(geosHandle(), ga.get(), gb.get(), 1e-9) == 1;
}

// Sets up one registry holding just the TAB extension. Tests go through the registry when they
// need whole entries with a class id and srsName, and call the extension directly when they need
// bare elements or hand-made input.
class WorkspaceElements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
#ifdef NORVIA_TEST_WITH_FONTS
        // The build flag and the kind of application object have to agree, since text measuring
        // differs between the two builds. A fatal failure in SetUp keeps the test body from
        // running.
        ASSERT_TRUE(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
#else
        ASSERT_FALSE(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
#endif
        // Handed over the way the plug-in's list is.
        manager.addExtensions({new TorvelMxpGeometryExtension});
        // Comes after addExtensions, because the registry is filled from what the manager holds at
        // this call.
        registry = registerMxpGeometryExtensions(manager);
        // Also guards the next line: front() on an empty list is undefined.
        ASSERT_EQ(registry->extensions().size(), 1);
        extension = registry->extensions().front();
    }

    // Into a cosmetic feature of a document, through its XML text, and back.
    GeometryUPtr throughDocument(const GeometryConstPtr &g, const render::StyleConstPtr &style)
    {
        const std::optional<gui::mxp::Geometry> entry = registry->toMxp(*g);
        if (!entry) {
            // The ASSERT macros return void and would not compile in a function that returns a
            // pointer, so the failure is recorded and null is returned for the caller to assert
            // on.
            ADD_FAILURE() << "not converted";
            return nullptr;
        }
        // The extension leaves srsName empty; the name in the entry is added on the registry's
        // side.
        EXPECT_EQ(entry->srsName, csToString(g->coordSystem()));
        Workspace written;
        Map map;
        map.id = QStringLiteral("1");
        Layer cosmetic;
        // The style written here is a fixed placeholder for every kind. The style that affects
        // reading is the function's argument, handed to fromMxp below.
        cosmetic.features = {Feature{Style{QStringLiteral("Text"), {}}, *entry}};
        map.layers = {cosmetic};
        written.maps = {map};
        // A second workspace is filled from the text alone, so nothing can survive the trip by
        // staying in memory.
        Workspace read;
        read.loadFromString(written.saveString());
        return registry->fromMxp(read.maps.at(0).layers.at(0).features.at(0).geometry, style);
    }

    // Returns the style type that the two-argument convertFromMxp looks for; with other style
    // types it falls back to the plain conversion.
    render::StyleConstPtr dejaVuTextStyle() const
    {
        auto style = std::make_shared<OverrideTorvelTextStyle>();
        style->data().textRendererRef().fontRef().setFamily(QStringLiteral("DejaVu Sans"));
        return style;
    }

    // Held by value, so each test starts with a new manager. The two pointers below are set in
    // SetUp and are not deleted by the fixture.
    plugin::ExtensionManager manager{nullptr};
    MxpGeometryExtensionRegistry *registry = nullptr;
    MxpGeometryExtension *extension = nullptr;
};

// A named recipe for a geometry. The geometry is built when the loop reaches the case, and the
// name appears in the failure trace.
struct RoundTripCase
{
    const char *name;
    std::function<GeometryPtr()> make;
};

TEST_F(WorkspaceElements, EveryKindComesBackAsItWasWritten)
{
    // Returns a maker, not a text. The inner lambda captures by value because these parameters are
    // gone by the time it runs.
    const auto text = [](QRectF toggled, double angle, bool mirrored = false, QPointF lineEnd = QPointF(),
                         QString string = QStringLiteral("Abc")) {
        return [=]() -> GeometryPtr {
            auto t = std::make_shared<TextImpl>(boxedText(string, toggled, angle));
            // No flag is stored for the mirrored side; textOf has to recover it from the direction
            // in which the first three stored points turn.
            if (mirrored)
                t->toggleOrientation();
            // A null point means "leave the line end on the start point". QPointF(0, 0) is null
            // too, so a line end at the origin cannot be requested this way.
            if (!lineEnd.isNull())
                t->setLineEndPoint(lineEnd);
            return t;
        };
    };
    // The ellipse at (12.5, -3.25) with semi-axes 5 and 2 is stored as 7.5, -1.25, 17.5, -5.25,
    // and its centre and axes are worked out again from those corners. Arc angles are stored as
    // they are, so 250 to 100, 350 to 10 and 45 to 45 must come back unswapped and unnormalised.
    // The last text holds markup, a carriage return, which XML parsers turn into a line feed, and
    // \x01, which XML 1.0 forbids, so the document's own escaping is tested too.
    const RoundTripCase cases[] = {
        {"rectangle", [] { return std::make_shared<RectangleImpl>(utm37(), QRectF(10.25, -4.5, 30, 12.75)); }},
        // Corners are kept, not sizes: a size comes back exactly where the
        // corner sums are exact.
        {"rectangle in projected coordinates",
         [] { return std::make_shared<RectangleImpl>(utm37(), QRectF(412345.5, 6170123.25, 250.125, 33.5)); }},
        {"rounded rectangle, unequal radii",
         [] { return std::make_shared<RoundRectangleImpl>(utm37(), QRectF(0.1, 0.2, 40.3, 20.7), 6.5, 2.25); }},
        {"ellipse", [] { return std::make_shared<EllipseImpl>(utm37(), QPointF(12.5, -3.25), 5, 2); }},
        {"circle", [] { return std::make_shared<EllipseImpl>(utm37(), QPointF(100.75, 50.5), 7.5, 7.5); }},
        {"arc", [] { return std::make_shared<ArcImpl>(utm37(), QPointF(3.5, -2.25), 8, 4.5, 30, 120); }},
        {"arc starting after its end", [] { return std::make_shared<ArcImpl>(utm37(), QPointF(3.5, -2.25), 8, 4.5, 250, 100); }},
        {"arc across 0", [] { return std::make_shared<ArcImpl>(utm37(), QPointF(-7.1, 2.9), 3, 6, 350, 10); }},
        {"whole-ellipse arc", [] { return std::make_shared<ArcImpl>(utm37(), QPointF(1, 1), 2, 1, 45, 45); }},
        {"text", text(QRectF(10, 20, 30, 10), 0)},
        {"text turned 30", text(QRectF(10, 20, 30, 10), 30)},
        {"text turned 135", text(QRectF(-410.7, 3.3, 22.1, 6.4), 135)},
        {"text, mirrored box", text(QRectF(10, 20, 30, 10), 30, true)},
        {"text, stretched box", text(QRectF(0, 0, 100, 5), 0)},
        // Nearer the quarter-turned aspect of "Abc": refitting would turn it.
        {"text, box nearer the quarter turn", text(QRectF(0, 0, 5, 40), 0)},
        {"text, line end away from the box", text(QRectF(10, 20, 30, 10), 30, false, QPointF(-50, 70))},
        {"text of two lines and markup",
         text(QRectF(1, 2, 60, 20), 0, false, QPointF(),
              QStringLiteral("Привет <мир> & \"друзья\"\nвторая\tстрока\r\x01"))},
    };
    for (const RoundTripCase &c : cases) {
        const GeometryPtr written = c.make();
        const bool isText = dynamic_cast<const TextImpl *>(written.get());
        // A text is read with and without a style, and the result must be the same: it is saved
        // with four points, and textOf ignores the style once it has at least three.
        for (const render::StyleConstPtr &style : {render::StyleConstPtr(), dejaVuTextStyle()}) {
            if (style && !isText)
                continue;
            SCOPED_TRACE(std::string(c.name) + (style ? ", with a text style" : ""));
            const GeometryUPtr read = throughDocument(written, style);
            ASSERT_TRUE(read);
            EXPECT_TRUE(sameKindAndEqual(*written, *read));
            // The read system is made anew from srsName, so it is compared by content and not by
            // pointer.
            EXPECT_TRUE(cs::CoordSystem::testEqual(written->coordSystem(), read->coordSystem()));
            EXPECT_TRUE(outlinesEqual(*written, *read));
        }
    }
}

TEST_F(WorkspaceElements, ClassIdsAreTheFiveKindsInTheirExactCase)
{
    EXPECT_EQ(extension->name(), QStringLiteral("TorvelMxpExtension"));
    for (const char *id : {"Arc", "Ellipse", "Rectangle", "RoundRectangle", "Text"})
        EXPECT_TRUE(extension->supportConvertByClassId(QLatin1String(id))) << id;
    // The lookup is case-sensitive, so a change of case alone is enough to be refused.
    for (const char *id : {"text", "rectangle", "TEXT", "Roundrectangle", "", "Point", "Polygon"})
        EXPECT_FALSE(extension->supportConvertByClassId(QLatin1String(id))) << id;
}

TEST_F(WorkspaceElements, OtherKindsAndNullsGiveNothing)
{
    // An element type that none of the casts in convertFromMxp match, so it reaches the final null
    // return.
    class Other : public GeometryElement
    {
    public:
        QString kind() const override { return QStringLiteral("Other"); }
    } other;
    // convertToMxp has no null check of its own: a dynamic_cast of a null pointer gives null, so
    // every branch is passed over.
    EXPECT_FALSE(extension->convertToMxp(nullptr));
    EXPECT_FALSE(extension->convertToMxp(std::make_shared<PointImpl>(utm37(), QPointF(1, 2))));
    EXPECT_FALSE(extension->convertFromMxp(nullptr));
    // With a null element the styled overload finds no text and hands over to the plain one, which
    // checks for null.
    EXPECT_FALSE(extension->convertFromMxp(nullptr, dejaVuTextStyle()));
    EXPECT_FALSE(extension->convertFromMxp(&other));
    EXPECT_FALSE(registry->toMxp(PointImpl(utm37(), QPointF(1, 2))));
    EXPECT_FALSE(registry->fromMxp(gui::mxp::Geometry{QStringLiteral("Point"), {}, QStringLiteral("POINT (1 2)")}));
}

TEST_F(WorkspaceElements, EnvelopesAreWrittenCornerByCornerAndArcsWithTheirWholeEllipse)
{
    // Returns an empty envelope after a failed expectation instead of dereferencing null, so the
    // remaining checks still run.
    const auto envelope = [&](const GeometryPtr &g) {
        const GeometryElementUPtr element = extension->convertToMxp(g);
        auto *boxed = dynamic_cast<EnvelopeElement *>(element.get());
        EXPECT_TRUE(boxed && boxed->envelope && element->srsName.isEmpty());
        return boxed && boxed->envelope ? *boxed->envelope : GMLEnvelope{};
    };
    // Written as left, y + height, right, y: 1, 2 + 4 = 6, 1 + 3 = 4, 2.
    EXPECT_EQ(envelope(std::make_shared<RectangleImpl>(utm37(), QRectF(1, 2, 3, 4))), (GMLEnvelope{1, 6, 4, 2}));
    // A quarter arc's own extent would be one quarter of this box. The full box is needed because
    // reading takes the centre and both radii from it.
    EXPECT_EQ(envelope(std::make_shared<ArcImpl>(utm37(), QPointF(0, 0), 2, 1, 0, 90)), (GMLEnvelope{-2, 1, 2, -1}));

    const GeometryElementUPtr round =
        extension->convertToMxp(std::make_shared<RoundRectangleImpl>(utm37(), QRectF(0, 0, 40, 20), 6, 3));
    ASSERT_TRUE(dynamic_cast<gui::mxp::RoundRectangle *>(round.get()));
    EXPECT_EQ(static_cast<gui::mxp::RoundRectangle &>(*round).xRadius, 6);
    EXPECT_EQ(static_cast<gui::mxp::RoundRectangle &>(*round).yRadius, 3);

    // Stored points are start, bottom right, top left and line end.
    TextImpl t = boxedText(QStringLiteral("Abc"), QRectF(10, 20, 30, 10), 0);
    // Moves the line end off the start point; otherwise the first and fourth stored points would
    // be equal and a mix-up would go unnoticed.
    t.setLineEndPoint(QPointF(-1, -2));
    const GeometryElementUPtr text = extension->convertToMxp(std::make_shared<TextImpl>(t));
    ASSERT_TRUE(dynamic_cast<gui::mxp::Text *>(text.get()));
    EXPECT_EQ(static_cast<gui::mxp::Text &>(*text).points,
              (QVector<QPointF>{t.startPoint(), t.bottomRight(), t.topLeft(), QPointF(-1, -2)}));
    // The angle is not filled in on writing: the turn is already in the points, and reading uses
    // the angle only for a single-point text.
    EXPECT_EQ(static_cast<gui::mxp::Text &>(*text).angle, 0);
}

TEST_F(WorkspaceElements, EnvelopesOfEitherCornerOrderGiveTheSameShape)
{
    // As written (top corner first) and as another writer may order them.
    for (const GMLEnvelope &e : {GMLEnvelope{0, 4, 10, 0}, GMLEnvelope{0, 0, 10, 4}, GMLEnvelope{10, 4, 0, 0}}) {
        // boxOf takes the smaller and larger value on each axis, so 10, 4, 0, 0 also becomes the
        // box from (0, 0) to (10, 4), with centre (5, 2) and radii 5 and 2.
        SCOPED_TRACE(::testing::PrintToString(std::vector<double>{e.c1, e.c2, e.c3, e.c4}));
        gui::mxp::Ellipse ellipse;
        ellipse.envelope = e;
        const auto readEllipse = as<EllipseImpl>(extension->convertFromMxp(&ellipse));
        ASSERT_TRUE(readEllipse);
        EXPECT_EQ(readEllipse->center(), QPointF(5, 2));
        EXPECT_EQ(readEllipse->boundingRect(), QRectF(0, 0, 10, 4));

        gui::mxp::Arc arc;
        arc.envelope = e;
        arc.startAngle = 30;
        arc.endAngle = 120;
        const GeometryUPtr readArc = extension->convertFromMxp(&arc);
        // The expected arc has no coordinate system because the element's srsName was left empty.
        EXPECT_TRUE(sameKindAndEqual(*readArc, ArcImpl(nullptr, QPointF(5, 2), 5, 2, 30, 120)));
    }
    // An element without an envelope is still converted, to an empty box at the origin.
    gui::mxp::Rectangle none;
    EXPECT_EQ(extension->convertFromMxp(&none)->boundingRect(), QRectF(0, 0, 0, 0));
}

// The angle counts only if it is finite and its magnitude exceeds 1e-12. That leaves out 0, 1e-13,
// the denormal 5e-324, NaN and infinity, while the sign does not matter, so -60 turns the text.
TEST_F(WorkspaceElements, ASinglePointTextIsPlacedThereAndTurnedByAUsableAngle)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double angle;
        bool turned;
    } cases[] = {{30, true}, {-60, true}, {0, false}, {1e-13, false}, {5e-324, false}, {NaN, false}, {Inf, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        gui::mxp::Text element;
        element.points = {QPointF(5, 7)};
        element.angle = c.angle;
        element.text = QStringLiteral("Abc");
        // The style selects a different TextImpl constructor for a single point; position, string
        // and turn must be right with both.
        for (const render::StyleConstPtr &style : {render::StyleConstPtr(), dejaVuTextStyle()}) {
            const auto text = as<TextImpl>(extension->convertFromMxp(&element, style));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->startPoint(), QPointF(5, 7));
            EXPECT_EQ(text->text(), QStringLiteral("Abc"));
#ifdef NORVIA_TEST_WITH_FONTS
            // Only a measured text has a base line to turn.
            ASSERT_GT(text->width(), 0);
            // Angles are reported from 0 up to 360, so -60 is expected as (-60 + 360) mod 360 =
            // 300, and 30 stays 30.
            EXPECT_NEAR(text->angle(), c.turned ? std::fmod(c.angle + 360, 360) : 0, 1e-9);
#endif
        }
    }
}

TEST_F(WorkspaceElements, OnlyATextStyleOfTheFamilyChangesWhatATextBecomes)
{
    // One point only, because a text with a stored box ignores the style and would prove nothing
    // here.
    gui::mxp::Text single;
    single.points = {QPointF(5, 7)};
    single.text = QStringLiteral("Abc");
    gui::mxp::Rectangle rectangle;
    rectangle.envelope = GMLEnvelope{0, 4, 10, 0};
    // A style of the same family but not a text style, so the cast to OverrideTorvelTextStyle
    // fails and the plain conversion is used.
    const render::StyleConstPtr line = std::make_shared<TorvelLineStyle>();
    // The list type is spelled out because the two addresses have different types and a bare
    // braced list could not be deduced.
    for (GeometryElement *element : std::initializer_list<GeometryElement *>{&single, &rectangle}) {
        SCOPED_TRACE(element->kind().toStdString());
        const GeometryUPtr plain = extension->convertFromMxp(element);
        EXPECT_TRUE(sameKindAndEqual(*plain, *extension->convertFromMxp(element, line)));
        EXPECT_TRUE(sameKindAndEqual(*plain, *extension->convertFromMxp(element, nullptr)));
    }
    // Only the rectangle is compared under a text style; a single-point text may rightly come out
    // differently with one.
    EXPECT_TRUE(sameKindAndEqual(*extension->convertFromMxp(&rectangle),
                                 *extension->convertFromMxp(&rectangle, dejaVuTextStyle())));
}

TEST_F(WorkspaceElements, AnUnknownSpatialReferenceIsRefusedAndNothingIsLeftBuilt)
{
    gui::mxp::Rectangle rectangle;
    rectangle.envelope = GMLEnvelope{0, 4, 10, 0};
    rectangle.srsName = QStringLiteral("no system at all");
    // The name is resolved while the constructor's arguments are evaluated, so the exception
    // arrives before any rectangle exists.
    EXPECT_ANY_THROW(extension->convertFromMxp(&rectangle));
    // Same element with only the name changed: an empty name is no error and means no coordinate
    // system.
    rectangle.srsName.clear();
    EXPECT_EQ(extension->convertFromMxp(&rectangle)->coordSystem(), nullptr);
}

// Demands that a second save equals the first exactly. Near 871657 neighbouring doubles are about
// 1.2e-10 apart, far coarser than at a radius of 16.6, so the original radius cannot always be
// recovered from the corners. keepEnvelope and keepTopLeft therefore look for nearby values that
// reproduce the stored numbers, and narrowing their search can break these cases.
TEST_F(WorkspaceElements, WhatIsReadBackSavesToTheSameEntry)
{
    // Projected coordinates: the corners and the top-left point were rounded
    // at their size, so what is computed from them is off in the last bits.
    const RoundTripCase cases[] = {
        {"rectangle", [] { return std::make_shared<RectangleImpl>(utm37(), QRectF(-96020.5009, -871673.96, 50.2214, 33.2186)); }},
        {"ellipse",
         [] { return std::make_shared<EllipseImpl>(utm37(), QPointF(-95995.39022706234, -871657.3584227157), 25.1107, 16.6093); }},
        {"arc",
         [] { return std::make_shared<ArcImpl>(utm37(), QPointF(-80088.14071309, -812160.97893759), 46.5181, 2.0442, 151.8, 149.7); }},
        {"text turned 37.3",
         [] { return std::make_shared<TextImpl>(boxedText(QStringLiteral("Abc"), QRectF(82329.47, 596880.07, 38.3, 5.2), 37.3)); }},
        {"text turned 212.9",
         [] { return std::make_shared<TextImpl>(boxedText(QStringLiteral("Abc"), QRectF(2680.18, -270431.05, 22.9, 1.9), 212.9)); }},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryPtr written = c.make();
        const std::optional<gui::mxp::Geometry> first = registry->toMxp(*written);
        ASSERT_TRUE(first);
        // The entry goes straight back without XML, so a difference here comes from the conversion
        // and not from how numbers are printed.
        const GeometryUPtr read = registry->fromMxp(*first);
        ASSERT_TRUE(read);
        EXPECT_EQ(registry->toMxp(*read), first);
        // The shape may differ from the original in its last bits, which the 1e-9 tolerance
        // allows; only the saved entry has to match exactly.
        EXPECT_TRUE(outlinesEqual(*written, *read));
    }
}

} // namespace
