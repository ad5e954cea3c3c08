// After start the window builds the predefined coordinate systems in the
// background and drops those that fail, each with a warning notification.

#include "../support/WindowTestSupport.h"

#include <norvia/NotificationManager.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/TorvelCoordSystem.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Flattens the categories into bare entry names in listing order, so the test can ask whether a
// system is still in the catalogue.
QStringList entryNames(const cs::TorvelCoordSystem &catalogue)
{
    QStringList names;
    for (const auto &category : catalogue.projectionList())
        for (const auto &entry : category.entries)
            names << entry.name;
    return names;
}

} // namespace

TEST(MainWindowCatalogueCheckTest, EntriesThatFailToBuildAreRemovedWithAWarning)
{
    AnsweredDialogs dialogs;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(newScratchDir()),
                                                      QStringLiteral("en"));
    // The factory becomes the process-wide default before the window exists, so the check after
    // start works on the catalogue this test holds.
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    ASSERT_TRUE(factory->initCoordSystemEnvironment());
    const QString broken = QDir(newScratchDir()).filePath(QStringLiteral("broken.prj"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The dashed line opens a category. Projection 9999 cannot be built, while projection 1
        // with datum 104 is plain longitude/latitude and must survive. The \p4326 suffix is not
        // part of the name looked up later.
        file.write("\"--- Broken ---\", 0, 0, 0, 0., 0., 0., 0., 0., 0., 0., 0.\n"
                   "\"Broken system\", 9999, 104\n"
                   "\"Sound system\\p4326\", 1, 104\n");
    }
    const auto catalogue = factory->torvelCoordSystem();
    ASSERT_TRUE(catalogue->loadFromPRJ(QFileInfo(broken)));
    // Without this check a loader that skipped the line would let the wait below pass at once.
    ASSERT_TRUE(entryNames(*catalogue).contains(QStringLiteral("Broken system")));

    // Connected before the window is made, so no early warning is missed.
    QSignalSpy pushed(NotificationManager::instance(), &NotificationManager::pushed);
    Gui gui;
    gui.initialize();
    auto window = makeMainWindow(gui);
    // Polls while events are processed, for up to 60 seconds, because the removal comes from
    // background work.
    QTRY_VERIFY_WITH_TIMEOUT(!entryNames(*catalogue).contains(QStringLiteral("Broken system")), 60000);
    EXPECT_TRUE(entryNames(*catalogue).contains(QStringLiteral("Sound system")));
    ASSERT_FALSE(pushed.isEmpty());
    for (const auto &arguments : pushed) {
        const auto notification = arguments.first().value<Notification>();
        EXPECT_EQ(notification.role(), Notification::Warning);
        EXPECT_EQ(notification.msec(), 5000);
        EXPECT_TRUE(notification.title().isEmpty());
    }
    // The window goes before the default factory is taken away.
    window.reset();
    cs::OrvexFactory::setDefaultOrvexFactory(nullptr);
}
