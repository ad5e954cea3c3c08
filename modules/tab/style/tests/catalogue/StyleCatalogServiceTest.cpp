/*
 * Checks how a style service switches its pen, brush and symbol folders and what each switch loads
 * into the process-wide managers. The fixture builds a scratch tree of base folders whose file
 * numbers differ, so the ids in a manager tell which folder was loaded last. A switch that changes
 * the folder in use returns true, emits one signal and logs the folder; asking for the same folder
 * again does none of this. The managers outlive a test, so ids are checked only after a switch.
 * The last two tests attach extensions to a render and a core instead.
 */
#include <norvia/style/StyleCatalogServiceImpl.h>

#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelPatternManager.h>

#include <norvia/Logger.h>
#include <norvia/Render.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Default folders in a test tree instead of the system's style resources.
class Catalogs : public StyleCatalogServiceImpl
{
public:
    explicit Catalogs(const QString &defaults) : m_defaults(defaults) {}
    QString defaultPenDir() const override { return m_defaults + "/Pen"; }
    QString defaultBrushDir() const override { return m_defaults + "/Brush"; }
    QString defaultSymbolDir() const override { return m_defaults + "/CustSymb"; }

private:
    QString m_defaults;
};

class Catalogues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = norvia::testing::newScratchDir();
        // full: all three catalogues; two: pen and brush only; defaults: all three.
        makeBase("full", 5, 3);
        // The numbers differ from base to base: brush id 3 means "full" was loaded, 4 means
        // "defaults" and 8 means "two".
        makeBase("defaults", 7, 4);
        makeBase("two", 6, 8);
        // makeBase creates all three folders, so the one that "two" must lack is taken away again.
        QDir(m_root + "/two/CustSymb").removeRecursively();
        QDir().mkpath(m_root + "/full/CustSymb/sub");
        m_tree = std::make_unique<Catalogs>(path("defaults"));
        // The lambda writes to the fixture, which owns the sender, so the connection ends before
        // the fixture's memory does.
        QObject::connect(m_tree.get(), &render::StyleCatalogService::changed, [this] { ++m_changes; });
    }

    // Puts one built-in pen and one built-in brush under the given numbers, padded to three
    // digits: 5 and 3 give pen_005.trtp and pat003.xpm. CustSymb stays empty.
    void makeBase(const QString &name, int pen, int brush)
    {
        const QString base = m_root + "/" + name;
        // QFile::copy does not create folders, so they have to exist before the copies below.
        for (const char *folder : {"Pen", "Brush", "CustSymb"})
            QDir().mkpath(base + "/" + folder);
        QFile::copy(":/TorvelStyles/Pen/pen_002.trtp", base + QString("/Pen/pen_%1.trtp").arg(pen, 3, 10, QChar('0')));
        QFile::copy(":/TorvelStyles/Brush/pat003.xpm", base + QString("/Brush/pat%1.xpm").arg(brush, 3, 10, QChar('0')));
    }

    QString path(const QString &relative) const { return m_root + "/" + relative; }

    QString m_root;
    std::unique_ptr<Catalogs> m_tree;
    // Counts one signal for each catalogue that changed, so a full base switch adds three.
    int m_changes = 0;
};

} // namespace

TEST_F(Catalogues, SwitchingTheSameFolderTwiceLoadsOnce)
{
    log::LogCapture capture;
    EXPECT_TRUE(m_tree->setBrushCatalog(path("full/Brush")));
    EXPECT_EQ(m_changes, 1);
    EXPECT_TRUE(capture.contains(log::Level::Info, "Каталог со стилями заливки: " + path("full/Brush")));
    EXPECT_EQ(TorvelFillStyleManager::instance().idList(), QList<int>({3}));
    EXPECT_EQ(m_tree->brushCatalog(), path("full/Brush"));

    capture.clear();
    // Number 50 is a marker that no file in the folder provides. A reload would drop it, so
    // finding it afterwards proves that the second switch left the table alone.
    TorvelFillStyleManager::instance().addFillStyle(50, path("full/Brush/pat003.xpm"));
    EXPECT_FALSE(m_tree->setBrushCatalog(path("full/Brush")));
    EXPECT_EQ(m_changes, 1);
    EXPECT_TRUE(capture.records().isEmpty());
    EXPECT_EQ(TorvelFillStyleManager::instance().idList(), QList<int>({3, 50})); // nothing reloaded

    EXPECT_TRUE(m_tree->setPenCatalog(path("full/Pen")));
    EXPECT_TRUE(capture.contains(log::Level::Info, "Каталог со стилями линий: " + path("full/Pen")));
    EXPECT_EQ(TorvelPatternManager::instance().idList(), QList<int>({5}));
}

TEST_F(Catalogues, MissingFoldersFallBackToTheDefault)
{
    log::LogCapture capture;
    // The service has no symbol folder yet, so falling back to the default still counts as a
    // change.
    EXPECT_TRUE(m_tree->setSymbolCatalog(path("nowhere")));
    EXPECT_EQ(m_tree->symbolCatalog(), path("defaults/CustSymb"));
    EXPECT_TRUE(capture.contains(log::Level::Info, "Каталог с растровыми символами: " + path("defaults/CustSymb")));
    EXPECT_EQ(PictureSymbolStyle::sPictureSymbolStylePath.pathList(), QStringList({path("defaults/CustSymb")}));
    // The comparison uses the folder after the fallback: a missing or empty path leads to the
    // default, which is already in use, so nothing changes.
    EXPECT_FALSE(m_tree->setSymbolCatalog(path("nowhere")));
    EXPECT_FALSE(m_tree->setSymbolCatalog(QString()));
    EXPECT_EQ(m_changes, 1);

    // The symbol catalogue takes its sub-folders along, and replaces the old list.
    EXPECT_TRUE(m_tree->setSymbolCatalog(path("full/CustSymb")));
    EXPECT_EQ(PictureSymbolStyle::sPictureSymbolStylePath.pathList(),
              QStringList({path("full/CustSymb"), path("full/CustSymb/sub")}));
    EXPECT_EQ(PictureSymbolStyle::sPictureSymbolStylePath.rootPath(), path("full/CustSymb"));

    // An existing empty folder is accepted.
    QDir().mkpath(path("empty"));
    // Only a folder that doesn't exist triggers the fallback. An empty one is loaded as it is and
    // leaves the manager without pens.
    EXPECT_TRUE(m_tree->setPenCatalog(path("empty")));
    EXPECT_EQ(m_tree->penCatalog(), path("empty"));
    EXPECT_TRUE(TorvelPatternManager::instance().idList().isEmpty());
}

TEST_F(Catalogues, BaseFoldersSwitchAllThree)
{
    // The first switch changes all three.
    EXPECT_TRUE(m_tree->setBaseCatalog(QDir(path("full"))));
    EXPECT_EQ(m_changes, 3);
    EXPECT_EQ(m_tree->penCatalog(), path("full/Pen"));
    EXPECT_EQ(m_tree->brushCatalog(), path("full/Brush"));
    EXPECT_EQ(m_tree->symbolCatalog(), path("full/CustSymb"));

    // Without a symbol folder the symbols go to the default: still three changes.
    EXPECT_TRUE(m_tree->setBaseCatalog(QDir(path("two"))));
    EXPECT_EQ(m_tree->penCatalog(), path("two/Pen"));
    EXPECT_EQ(m_tree->symbolCatalog(), path("defaults/CustSymb"));
    EXPECT_EQ(TorvelFillStyleManager::instance().idList(), QList<int>({8}));

    // Now the symbols stay where they are, so not all three change.
    EXPECT_TRUE(m_tree->setBaseCatalog(QDir(path("full"))));
    m_changes = 0;
    // Moves the symbols to the default beforehand, which is where "two" will send them as well.
    EXPECT_TRUE(m_tree->setSymbolCatalog(QString()));
    EXPECT_FALSE(m_tree->setBaseCatalog(QDir(path("two"))));
    // One signal comes from the symbol switch and two from the pens and brushes of "two"; the
    // symbols add none.
    EXPECT_EQ(m_changes, 3);
    EXPECT_EQ(m_tree->penCatalog(), path("two/Pen"));
    EXPECT_EQ(m_tree->brushCatalog(), path("two/Brush"));
}

TEST_F(Catalogues, ResetGoesToTheDefaultsOnce)
{
    m_tree->setBaseCatalog(QDir(path("full")));
    m_changes = 0;
    m_tree->resetToDefault();
    EXPECT_EQ(m_changes, 3);
    EXPECT_EQ(m_tree->penCatalog(), path("defaults/Pen"));
    EXPECT_EQ(m_tree->brushCatalog(), path("defaults/Brush"));
    EXPECT_EQ(m_tree->symbolCatalog(), path("defaults/CustSymb"));
    EXPECT_EQ(TorvelPatternManager::instance().idList(), QList<int>({7}));
    EXPECT_EQ(TorvelFillStyleManager::instance().idList(), QList<int>({4}));
    // Everything is at its default already, so the count stays at three.
    m_tree->resetToDefault();
    EXPECT_EQ(m_changes, 3);
}

TEST_F(Catalogues, CatalogFoldersBelowABase)
{
    EXPECT_TRUE(m_tree->penCatalog().isEmpty());
    m_tree->setPenCatalog(path("full/Pen"));
    EXPECT_EQ(m_tree->penCatalog(), path("full/Pen"));
    // An empty base asks for the folder in use, just like the call without an argument.
    EXPECT_EQ(m_tree->penCatalog(QString()), path("full/Pen"));
    // With a base, the path is only composed: the folder in use plays no part, and the test
    // creates no /x/styles. Trailing slashes and ".." parts are cleaned up.
    EXPECT_EQ(m_tree->penCatalog("/x/styles"), "/x/styles/Pen");
    EXPECT_EQ(m_tree->brushCatalog("/x/styles/"), "/x/styles/Brush");
    EXPECT_EQ(m_tree->symbolCatalog(path("two/../full")), path("full/CustSymb"));
}

TEST_F(Catalogues, ExtensionAppliesTheStoredFoldersWhenRenderComes)
{
    Render render;
    // The three settings cover an empty path, an existing folder and a missing one. They are
    // stored before the extension connects, because connecting is what applies them.
    render.settings()->setValue(DefaultSettingsList::PenCatalog, QString());
    render.settings()->setValue(DefaultSettingsList::BrushCatalog, path("full/Brush"));
    render.settings()->setValue(DefaultSettingsList::SymbolCatalog, path("nowhere"));

    // This is the shared instance rather than the fixture's m_tree, so its defaults are the real
    // ones and m_changes doesn't follow it.
    StyleCatalogServiceImpl &service = StyleCatalogServiceImpl::instance();
    log::LogCapture capture;
    StyleCatalogServiceExtension extension;
    // The service can be found in the locator before a render is attached; connecting also makes
    // it known in the render's container.
    EXPECT_EQ(serviceLocator.get<render::StyleCatalogService>(), &service);
    EXPECT_EQ(extension.render(), nullptr);
    extension.connectDependencyContainer(render.dependencyContainer());
    EXPECT_EQ(extension.render(), &render);
    EXPECT_EQ(render.dependencyContainer()->service("norvia::render::StyleCatalogService"), &service);

    // Without installed style resources the defaults are the built-in ones.
    EXPECT_EQ(service.penCatalog(), service.defaultPenDir());
    EXPECT_TRUE(capture.contains(log::Level::Info, "Каталог со стилями линий: " + service.defaultPenDir()));
    EXPECT_EQ(TorvelPatternManager::instance().idList().size(), 118);
    EXPECT_EQ(service.brushCatalog(), path("full/Brush"));
    EXPECT_EQ(TorvelFillStyleManager::instance().idList(), QList<int>({3}));
    EXPECT_EQ(service.symbolCatalog(), service.defaultSymbolDir());
    EXPECT_EQ(service.defaultBaseDir().path(), ":/TorvelStyles");

    // Only the brushes were away from their default here, so this reset is what brings in the
    // built-in set of 205.
    service.resetToDefault();
    EXPECT_EQ(service.brushCatalog(), service.defaultBrushDir());
    EXPECT_EQ(TorvelFillStyleManager::instance().idList().size(), 205);
}

TEST(StyleResources, SymbolSetLoadsWhenTheCoreComes)
{
    Core core;
    Torvel3SymbolStyleExtension extension;
    // The symbol manager is process-wide, so this holds only while nothing earlier in the same
    // process has loaded a symbol set.
    EXPECT_EQ(Torvel3SymbolManager::instance().lastSymbol(), 0);
    extension.connectDependencyContainer(core.dependencyContainer());
    // Without installed style resources the built-in set serves.
    EXPECT_EQ(Torvel3SymbolManager::instance().firstSymbol(), 32);
    EXPECT_EQ(Torvel3SymbolManager::instance().lastSymbol(), 68);
}
