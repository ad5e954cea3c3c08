// tabdump picks its own window-system platform when the environment names
// none: fonts then load when first used. Text objects and font symbols must
// read as they do on the offscreen platform the tests run on.

#include "RewriteSupport.h"

#include <QProcess>

using namespace norvia;

TEST(TabdumpPlatform, OwnPlatformReadsTextAndFontSymbolsAsOffscreen)
{
    const QString source = QStringLiteral(NORVIA_TESTDATA_DIR "/tab/all_geoms.tab");
    const auto dump = [&source](const char *platform) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
        QProcess tabdump;
        tabdump.setProcessEnvironment(environment);
        tabdump.start(QStringLiteral(TABDUMP_PATH), {source});
        EXPECT_TRUE(tabdump.waitForFinished(60000));
        EXPECT_EQ(tabdump.exitCode(), 0) << tabdump.readAllStandardError().toStdString();
        return QString::fromUtf8(tabdump.readAllStandardOutput());
    };
    const QString offscreen = dump("offscreen");
    ASSERT_TRUE(offscreen.contains(QLatin1String("Font (")));
    ASSERT_TRUE(offscreen.contains(QLatin1String("\\\"foo\\\"")));
    EXPECT_EQ(dump(nullptr), offscreen);
}
