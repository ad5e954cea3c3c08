/*
 * Loads the built drawing module through the plug-in manager and checks what the module says about
 * itself, which extensions it registers, and what loading it sets off. The manager is pointed at a
 * scratch folder holding a link to the module, and the extension manager given to it collects the
 * extensions.
 */
#include <tesquo/DwgDgn.h>

#include <norvia/Logger.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace norvia;

TEST(DrawingPlugIn, IsFoundHiddenLoadsByDefaultAndHandsOutItsExtensionsInOrder)
{
    // A folder with the built module alone: the other plug-ins stay out.
    const QDir folder(norvia::testing::newScratchDir());
    ASSERT_TRUE(QFile::link(QStringLiteral(FALBRIN_MODULE),
                            folder.filePath(QFileInfo(QStringLiteral(FALBRIN_MODULE)).fileName())));
    plugin::ExtensionManager extensions(nullptr);
    plugin::PluginManager plugins(&extensions);
    plugins.setPluginDirectories({folder.path()});
    // Must exist before loadPlugins, because the message looked for below is logged while the
    // module loads.
    log::LogCapture capture;
    plugins.loadPlugins();

    // Fatal, since first() below needs an element.
    ASSERT_EQ(plugins.plugins().size(), 1);
    const plugin::PluginInfo info = plugins.plugins().first();
    EXPECT_EQ(info.id, QStringLiteral("DwgDgnPlugin"));
    EXPECT_TRUE(info.hidden);
    EXPECT_TRUE(info.defaultAutoload);
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(info.displayName.value(QStringLiteral("ru")), QStringLiteral("Модуль DWG-DGN"));
    EXPECT_EQ(info.description.value(QStringLiteral("ru")),
              QStringLiteral("Модуль работы с форматами Autodesk AutoCAD DWG и Bentley MicroStation DGN"));
    EXPECT_EQ(capture.messages(log::Level::Info).filter(QStringLiteral("Item selection disabled")).size(), 1);

    const QVector<plugin::Extension *> made = extensions.extensions();
    // By class name: the module holds its own copy of the classes.
    QStringList classes;
    for (const plugin::Extension *extension : made)
        classes << QString::fromLatin1(extension->metaObject()->className());
    // A list comparison, so the order of registration counts as well as the names.
    EXPECT_EQ(classes,
              (QStringList{QStringLiteral("norvia::drawings::DwgDgnDataProviderExtension"),
                           QStringLiteral("norvia::render::LayerExtension"),
                           QStringLiteral("norvia::drawings::DwgDgnTabFileExtension"),
                           QStringLiteral("norvia::drawings::DwgDgnDialogExtension"),
                           QStringLiteral("norvia::drawings::DwgDgnRasterAsVectorExtension")}));
    // The test never makes the interface itself, so a pointer here can only come from loading the
    // module.
    EXPECT_NE(DwgDgn_getCreatedSystemInterface(), nullptr) << "the interface is made at load";
}
