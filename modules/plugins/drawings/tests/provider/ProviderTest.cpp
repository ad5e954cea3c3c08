/*
 * Checks the file provider from the outside: the file kinds it offers, how it judges a definition
 * before opening, and what opening does. Judging goes by suffix, axis code and coordinate system,
 * while opening a real drawing also needs the system interface to exist. Failures take three forms
 * here: a null source for a foreign suffix, an exception when the interface was not made, and a
 * logged error with an empty result for a drawing without extents.
 */
#include <norvia/drawings/DwgDgnData.h>
#include <norvia/drawings/DwgDgnErrors.h>
#include <norvia/drawings/DwgDgnGeoServices.h>

#include <norvia/Logger.h>
#include <norvia/dp/Json.h>
#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::drawings;

namespace {

// An empty axis leaves the key out altogether, whereas the system is written even when empty, so
// the tests can tell an absent setting from a wrong one.
dp::JsonDefinition definition(const QString &source, const QString &axis, const QString &prj)
{
    QJsonObject object;
    if (!axis.isEmpty())
        object.insert(QStringLiteral("axis"), axis);
    dp::JsonDefinition json(object);
    dp::JsonController::setSource(json, source);
    dp::JsonController::setPrj(json, prj);
    return json;
}

TEST(DrawingProvider, OffersTwoCategoriesAndNamesItsLibrarysVersion)
{
    const DwgDgnFileProvider provider;
    EXPECT_EQ(provider.id(), QStringLiteral("DwgDgnFileProvider"));
    const dp::FileCategoriesList categories = provider.fileTypeCategories();
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].suffixes(), (QStringList{QStringLiteral("dwg"), QStringLiteral("dxf")}));
    EXPECT_EQ(categories[0].name(), QStringLiteral("AutoDesk AutoCad"));
    EXPECT_EQ(categories[1].suffixes(), QStringList{QStringLiteral("dgn")});
    EXPECT_EQ(categories[1].name(), QStringLiteral("Bentley MicroStation"));
    // The category points back to the provider that made it, so the provider has to outlive it.
    EXPECT_EQ(categories[1].provider(), &provider);
    EXPECT_EQ(provider.displayDescription(),
              QStringLiteral("Провайдер DWG и DGN (Версия %1)").arg(toString(DwgDgn_getLibraryVersion())));
}

TEST(DrawingProvider, IdentifiesADefinitionByItsSuffixOrientationAndSystem)
{
    norvia::testing::shippedFactory();
    const DwgDgnFileProvider provider;
    const QString clause = QStringLiteral("CoordSys Earth Projection 1, 104");
    const struct
    {
        const char *source, *axis;
        QString prj;
        // The suffix is judged without regard to case and comes first: .dwf is refused although
        // its axis and system are good. With a known suffix, an absent or invalid axis or an empty
        // system asks for settings instead.
        dp::OpeningStatus expected;
    } cases[] = {
        {"/d/a.dxf", "XZy0", clause, dp::Opening_Accepted},
        {"/d/a.DWG", "XYZ0", clause, dp::Opening_Accepted},
        {"/d/a.dgn", "", clause, dp::Opening_NeedsSettings},
        {"/d/a.dxf", "XXX0", clause, dp::Opening_NeedsSettings},
        {"/d/a.dxf", "XYZ0", QString(), dp::Opening_NeedsSettings},
        {"/d/a.dwf", "XYZ0", clause, dp::Opening_Refused},
    };
    for (const auto &c : cases)
        EXPECT_EQ(provider.identify(definition(QString::fromUtf8(c.source), QString::fromUtf8(c.axis), c.prj)),
                  c.expected)
            << c.source << " " << c.axis;
}

TEST(DrawingProvider, WithoutACoreLeavesAcadAloneAndADwfOpensNothing)
{
    // Set before the provider is constructed, as the constructor is the step that must leave it
    // alone.
    qputenv("ACAD", "/one;/two");
    DwgDgnFileProvider provider;
    EXPECT_EQ(qgetenv("ACAD"), QByteArray("/one;/two"));
    // Removed again so that later tests in the same process don't inherit it.
    qunsetenv("ACAD");
    EXPECT_EQ(provider.openJson(definition(QStringLiteral("/d/a.dwf"), QStringLiteral("XYZ0"), QString())), nullptr);
}

TEST(DrawingProvider, ADrawingWithoutEntitiesLogsItsExtentsAndOpensWithAnEmptyBox)
{
    norvia::testing::shippedFactory();
    DwgDgn_createSystemInterface();
    const QString path = norvia::testing::drawings::ezdxfDrawing(
        QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("empty.dxf")), QString());
    DwgDgnFileProvider provider;
    // The empty system doesn't stop openJson, though identify would ask for settings with it.
    const auto source = provider.openJson(definition(path, QStringLiteral("XYZ0"), QString()));
    ASSERT_TRUE(source);
    const auto object = std::dynamic_pointer_cast<DwgDgnDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->name(), QStringLiteral("empty.dxf"));
    // Begins after the drawing is open, so messages from opening don't add to the count below.
    log::LogCapture capture;
    // Asking for the extents of an empty drawing doesn't throw: the error goes to the log and the
    // caller gets an empty rectangle.
    EXPECT_EQ(object->geoRect().rect(), QRectF());
    const QStringList errors = capture.messages(log::Level::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("Получение границ чертежа"))) << qPrintable(errors.first());
    EXPECT_TRUE(object->size().isEmpty()) << "no view yet";
}

} // namespace

namespace {

TEST(DrawingProvider, WithoutTheSystemInterfaceOpeningNeverReachesTheLibrary)
{
    // ctest runs each test in a process of its own; a whole run has made the interface by now.
    if (DwgDgn_getCreatedSystemInterface())
        GTEST_SKIP() << "the interface was made by an earlier test of this process";
    DwgDgnFileProvider provider;
    try {
        // The test makes no file at this path, so this message shows that the interface is checked
        // before the file is touched.
        provider.openJson(definition(QStringLiteral("/d/a.dxf"), QStringLiteral("XYZ0"), QString()));
        // Reached only if openJson returns normally, which would be a failure too.
        ADD_FAILURE() << "opened";
    } catch (const DwgDgnException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Подсистема DWG-DGN не инициализирована"));
    }
}

} // namespace
