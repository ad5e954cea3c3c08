// The built panorama module loaded by the plug-in manager: its metadata,
// and its extensions in their order, made anew on every call.

#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;

namespace {

// The name comes through the virtual metaObject(), so an extension behind a base pointer still
// gives its own class. The names keep the order of the list, so comparing the result with an
// expected list checks number, order and kinds at once.
QStringList classesOf(const QVector<plugin::Extension *> &extensions)
{
    QStringList classes;
    for (const plugin::Extension *extension : extensions)
        classes << QString::fromLatin1(extension->metaObject()->className());
    return classes;
}

} // namespace

TEST(PanoramaPlugIn, isFoundHiddenLoadsByDefaultAndHandsOutItsSevenExtensionsInOrder)
{
    // A folder with the built module alone: the other plug-ins stay out.
    const QDir folder(norvia::testing::newScratchDir());
    // The link keeps the module's own file name. If it can't be made, the folder stays empty and
    // every later check would fail for the wrong reason, so the test stops here.
    ASSERT_TRUE(QFile::link(QStringLiteral(PANORAMA_MODULE),
                            folder.filePath(QFileInfo(QStringLiteral(PANORAMA_MODULE)).fileName())));
    plugin::ExtensionManager extensions(nullptr);
    // Declared after the extension manager whose address it takes, so it is destroyed first and
    // never outlives it.
    plugin::PluginManager plugins(&extensions);
    plugins.setPluginDirectories({folder.path()});
    plugins.loadPlugins();

    // An assertion, not an expectation: first() on the next line needs a list that isn't empty.
    ASSERT_EQ(plugins.plugins().size(), 1);
    const plugin::PluginInfo info = plugins.plugins().first();
    EXPECT_EQ(info.id, QStringLiteral("PanoramaPlugin"));
    EXPECT_TRUE(info.hidden);
    EXPECT_TRUE(info.defaultAutoload);
    EXPECT_TRUE(info.loaded) << info.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(info.displayName.value(QStringLiteral("ru")), QStringLiteral("Модуль ГИС \"Панорама\""));
    EXPECT_EQ(info.description.value(QStringLiteral("ru")),
              QStringLiteral("Модуль доступа к картам в формате ГИС \"Панорама\""));

    // By class name: the module holds its own copy of the classes.
    const QStringList order{QStringLiteral("norvia::PanoramaDataProviderExtension"),
                            QStringLiteral("norvia::render::PanoramaLayerExtension"),
                            QStringLiteral("norvia::PanoramaTabFileExtension"),
                            QStringLiteral("norvia::gui::PanoramaLayerPropertyWidgetExtension"),
                            QStringLiteral("norvia::InformationPanoramaToolExtension"),
                            QStringLiteral("norvia::PanoramaRasterAsVectorExtension"),
                            QStringLiteral("norvia::gui::PanoramaItemPropertiesWidgetExtension")};
    EXPECT_EQ(classesOf(extensions.extensions()), order);

    plugin::Plugin *panorama = plugins.plugin(QStringLiteral("PanoramaPlugin"));
    ASSERT_TRUE(panorama);
    const plugin::ExtensionList again = panorama->createExtensions();
    // The second set comes as plain pointers, and the unique_ptrs free it at the end of the test
    // even when a check fails. The list "again" keeps the same pointers and is only read from here
    // on.
    std::vector<std::unique_ptr<plugin::Extension>> owned(again.begin(), again.end());
    EXPECT_EQ(classesOf(again), order);
    for (plugin::Extension *extension : again) {
        EXPECT_FALSE(extensions.extensions().contains(extension)) << "a new object on every call";
        // Without a parent nothing in the object tree deletes the extension, which the unique_ptrs
        // above depend on.
        EXPECT_EQ(extension->parent(), nullptr);
    }
}
