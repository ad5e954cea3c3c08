/*
 * Runs the error checks of the gdal namespace through a table of outcomes: an OGR code, a CPL
 * error class or a pointer, with or without a message left in GDAL. Each row clears GDAL's error
 * state, plants its message, makes the call and compares the exception's text, or its absence.
 */
#include <norvia/ogr/OgrErrors.h>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;

namespace {

struct BoundaryCase
{
    const char *what;
    const char *gdalMessage; // null: GDAL reported nothing
    std::function<void()> call;
    const char *expected;    // null: no exception
};

TEST(GdalErrorsTest, FailuresCarryGdalsMessage)
{
    int value = 0;
    const BoundaryCase cases[] = {
        {"OGRErr with a message", "Field x not found", [] { gdal::checkOgr(OGRERR_FAILURE); }, "Field x not found"},
        {"OGRErr without a message", nullptr, [] { gdal::checkOgr(OGRERR_CORRUPT_DATA); }, "Испорченные данные"},
        {"OGRErr none", "stale", [] { gdal::checkOgr(OGRERR_NONE); }, nullptr},
        {"CPLErr failure", "Cannot open", [] { gdal::checkCpl(CE_Failure); }, "Cannot open"},
        {"CPLErr warning", "Just a warning", [] { gdal::checkCpl(CE_Warning); }, nullptr},
        {"null result", nullptr, [] { gdal::checkNotNull(static_cast<int *>(nullptr), "no dataset"); }, "no dataset"},
        {"null result with a message", "No such file", [] { gdal::checkNotNull(static_cast<int *>(nullptr), "x"); },
         "No such file"},
        {"pointer", nullptr, [&value] { EXPECT_EQ(gdal::checkNotNull(&value, "x"), &value); }, nullptr},
    };
    // Keeps the planted errors off stderr, where GDAL's default handler prints them.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    for (const auto &c : cases) {
        // GDAL holds its last message until it is reset, so a row without one would otherwise pick
        // up the text of the row before.
        gdal::resetError();
        if (c.gdalMessage)
            CPLError(CE_Failure, CPLE_AppDefined, "%s", c.gdalMessage);
        try {
            c.call();
            EXPECT_EQ(c.expected, nullptr) << c.what << ": nothing thrown";
        } catch (const std::runtime_error &e) {
            ASSERT_NE(c.expected, nullptr) << c.what << ": " << e.what();
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.expected)) << c.what;
        }
    }
    CPLPopErrorHandler();
}

} // namespace
