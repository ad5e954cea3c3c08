// The wrapper frame: the one message of a missing inner object per type, the
// typed access that answers empty for another class, and traced chains.
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/python/core/geometry/ShadowGeometry.h>
#include <norvia/python/style/ShadowStyle.h>

#include <gtest/gtest.h>

#include <stdexcept>

using norvia::python::core::geometry::ShadowGeometry;
using norvia::python::core::geometry::ShadowPointsLS;
using norvia::python::style::ShadowStyle;

namespace {

// The text is copied into the returned string inside the handler, so it stays valid after the
// exception is gone. Work that finishes normally gives "no error", which makes a missing throw
// show up as an ordinary string mismatch.
template <class Work>
std::string errorOf(Work work)
{
    try {
        work();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(WrapperFrame, AnEmptyHolderFailsEveryAccessWithItsTypesMessage)
{
    // Each call runs while the array is being built, before the first comparison. The type names
    // are expected in mangled form, so the texts hold just for compilers that report type names
    // that way.
    const struct
    {
        std::string error;
        std::string expected;
    } cases[] = {
        {errorOf([] { ShadowGeometry().id(); }), "Internal object of type 'N6norvia8geometry8GeometryE' does not exist"},
        {errorOf([] { ShadowGeometry().bounds(); }), "Internal object of type 'N6norvia8geometry8GeometryE' does not exist"},
        {errorOf([] { ShadowPointsLS(nullptr).count(); }),
         "Internal object of type 'N6norvia8geometry10LineStringE' does not exist"},
        {errorOf([] { ShadowStyle().inner(); }), "Internal object of type 'N6norvia6render5StyleE' does not exist"},
        {errorOf([] { ShadowStyle().to_ogr(); }), "Style is empty"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error, c.expected);
    EXPECT_FALSE(ShadowGeometry());
    // An empty source is passed through as null here, while the accessors above throw for the same
    // empty holder.
    EXPECT_EQ(ShadowGeometry::reproject(ShadowGeometry(), nullptr), nullptr);
}

TEST(WrapperFrame, TypedAccessToAnotherClassIsEmptyWithoutError)
{
    const ShadowGeometry point(std::make_shared<norvia::geometry::PointImpl>(nullptr, 1, 2));
    // Null stands for a class mismatch, so callers must test the result. The next check asks the
    // same wrapper for its real class, which shows that the null doesn't come from an empty
    // holder.
    EXPECT_EQ(point.innerObj_typed<norvia::geometry::PolygonImpl>(), nullptr);
    EXPECT_NE(point.innerObj_typed<norvia::geometry::PointImpl>(), nullptr);
    EXPECT_STREQ(ShadowGeometry::wrapperName(*point.inner()), "ShadowPoint");
}

TEST(WrapperFrame, ATracedChainOfThreeGivesThreeLinesInTheTracersOrder)
{
    const std::string error = errorOf([] {
        norvia::python::callWithTrace([]() -> int {
            try {
                try {
                    // Thrown first but printed last: each outer handler wraps the exception it is
                    // handling with throw_with_nested, and the trace is read from the outermost
                    // wrapper inwards, with a newline between messages and none at the end.
                    throw std::runtime_error("disk full");
                } catch (...) {
                    std::throw_with_nested(std::runtime_error("the MAP file was not written"));
                }
            } catch (...) {
                std::throw_with_nested(std::runtime_error("towns was not saved"));
            }
        });
    });
    EXPECT_EQ(error, "towns was not saved\nthe MAP file was not written\ndisk full");
}
