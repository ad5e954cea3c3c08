// What the family's registration makes known: its persistent classes under
// their fixed type names, with the factory defaults that archives rely on.

#include <norvia/serialization/Serializable.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/style/TorvelTextSelectionStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/tab/provider/TabFileDefinition.h>

#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabFileExtension.h>

#include <norvia/Core.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <typeindex>

namespace norvia {
namespace {

using serialization::Serializable;

// Creates objects through Serializable's factory by their type names and checks the class, the
// name they report and the defaults they start with. The names are spelled out as literals, so a
// renamed registration fails here even if the class itself still works. The last test goes through
// a live Core instead: it adds a provider and a TAB-file extension, looks them up through the
// managers, unloads them and repeats the lookups, which then have to come back empty.
TEST(Registrations, TypeNamesMakeTheirClasses)
{
    const struct
    {
        const char *name;
        // std::type_index wraps the type_info reference that typeid yields in a value that can be
        // stored in the table and compared with ==.
        std::type_index type;
    } cases[] = {
        {"OverrideTorvelTextStyle", typeid(OverrideTorvelTextStyle)},
        {"FontSymbolStyle", typeid(FontSymbolStyle)},
        {"Rectangle", typeid(geometry::RectangleImpl)},
        {"RoundRectangle", typeid(geometry::RoundRectangleImpl)},
        {"Ellipse", typeid(geometry::EllipseImpl)},
        {"Arc", typeid(geometry::ArcImpl)},
        {"Text", typeid(geometry::TextImpl)},
        {"TorvelCollectionStyle", typeid(TorvelCollectionStyle)},
        {"TorvelPolygonStyle", typeid(TorvelPolygonStyle)},
        {"TorvelTextSelectionStyle", typeid(TorvelTextSelectionStyle)},
        {"Torvel3SymbolStyle", typeid(Torvel3SymbolStyle)},
        {"TorvelLineStyle", typeid(TorvelLineStyle)},
        {"TorvelFillStyle", typeid(TorvelFillStyle)},
        {"PictureSymbolStyle", typeid(PictureSymbolStyle)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // create() returns a base pointer that may be null, so the ASSERT has to stand before the
        // dereferences: typeid of a dereferenced null pointer throws std::bad_typeid.
        const std::unique_ptr<Serializable> made = Serializable::create(c.name);
        ASSERT_TRUE(made);
        // typeid on the dereferenced pointer gives the dynamic type, so a class merely derived
        // from the expected one fails here, where a dynamic_cast would let it pass.
        EXPECT_EQ(std::type_index(typeid(*made)), c.type);
        // The object has to report the very name it was created by, which closes the circle
        // between class_id() and create().
        EXPECT_EQ(made->class_id(), c.name);
    }
    // Type names are case-sensitive.
    EXPECT_FALSE(Serializable::isRegistered("arc"));
    EXPECT_FALSE(Serializable::isRegistered("TORVELFILLSTYLE"));
}

TEST(Registrations, RegisteringTheFamilyAgainKeepsEveryType)
{
    // Two calls in a row make at least the second a repeat, whether or not an earlier test in the
    // process has registered the family already.
    tab::registerTabFamily();
    tab::registerTabFamily();
    for (const char *name : {"Text", "RoundRectangle", "TorvelLineStyle", "OverrideTorvelTextStyle", "TabFileDefinition"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<Serializable> made = Serializable::create(name);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->class_id(), name);
    }
    // The temporary unique_ptr lives to the end of the full expression, so the raw pointer from
    // get() is still valid while the cast result is tested.
    EXPECT_TRUE(dynamic_cast<TabFileDefinition *>(Serializable::create("TabFileDefinition").get()));
}

TEST(Registrations, FactoryDefaults)
{
    // The unique_ptr keeps the object alive; f, like s and t below, only borrows it for access to
    // the concrete class.
    const auto fill = Serializable::create("TorvelFillStyle");
    const auto *f = dynamic_cast<TorvelFillStyle *>(fill.get());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->color(), QColor(Qt::white));
    // Only the alpha is compared: the background has to be fully transparent, whatever its red,
    // green and blue are.
    EXPECT_EQ(f->bgColor().alpha(), 0);
    EXPECT_EQ(f->fillStyle(), 1);
    // Compared by address: a new style has to point at the shared manager instance itself, not at
    // an equal one.
    EXPECT_EQ(f->manager(), &TorvelFillStyleManager::instance());

    const auto symbol = Serializable::create("Torvel3SymbolStyle");
    const auto *s = dynamic_cast<Torvel3SymbolStyle *>(symbol.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pointSize(), 12);
    EXPECT_EQ(s->symbol(), 36);
    EXPECT_EQ(s->color(), QColor(Qt::black));

    const auto selection = Serializable::create("TorvelTextSelectionStyle");
    const auto *t = dynamic_cast<TorvelTextSelectionStyle *>(selection.get());
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->fillStyle());
    // The nested fill starts with 48, unlike the 1 of a fill style made on its own above, so the
    // selection style has to set it itself.
    EXPECT_EQ(t->fillStyle()->fillStyle(), 48);
    EXPECT_EQ(t->color(), QColor(Qt::red));
    EXPECT_EQ(t->bgColor(), QColor(Qt::white));

    // Nothing in this program fills the picture folders.
    EXPECT_TRUE(PictureSymbolStyle::sPictureSymbolStylePath.rootPath().isEmpty());
    EXPECT_TRUE(PictureSymbolStyle::sPictureSymbolStylePath.pathList().isEmpty());
}

} // namespace
} // namespace norvia

namespace norvia {
namespace {

// A plug-in's provider and TAB-file extension loaded and unloaded twice (the
// program's end unloads them too): the managers forget them and stay usable.
TEST(Registrations, unloadedTabExtensionsLeaveNoProviderOrExtensionBehind)
{
    tab::registerTabFamily();
    Core core;
    const QString path = testing::testDataPath(QStringLiteral("tab/first_table.tab"));
    // Parsed once, outside the loop: the same parser serves the lookups before and after unloading
    // in both rounds, so a changed result can only come from the managers.
    dp::TabFileParser parser;
    ASSERT_TRUE(parser.parse(path));
    // The second round shows that unloading leaves the managers usable: the provider count has to
    // be 1 again, not 2.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto *provider = new dp::DataProviderExtensionImpl<TabDataProvider>();
        auto *extension = new TorvelTabFileExtension();
        core.extensionManager()->addExtensions({provider, extension});
        ASSERT_EQ(core.dataProviders().size(), 1);
        EXPECT_EQ(core.tabExtensionManager()->findExtension(parser), extension);
        // The id is taken while the provider is loaded, because the lookup after unloading needs
        // it and must not go through the provider any more.
        const QString id = provider->provider()->id();
        EXPECT_EQ(core.dataProviderManager()->providerById(id), provider->provider());

        core.extensionManager()->unloadExtension(provider);
        core.extensionManager()->unloadExtension(extension);
        EXPECT_TRUE(core.dataProviders().isEmpty());
        EXPECT_EQ(core.dataProviderManager()->providerById(id), nullptr);
        EXPECT_TRUE(core.dataProviderManager()->fileProviders().isEmpty());
        EXPECT_EQ(core.tabExtensionManager()->findExtension(parser), nullptr);
        // Built after the unloading, from the emptied provider list. The file is the one that
        // parsed above, so the empty results come from the lack of extensions and not from a bad
        // path.
        const dp::FileOpeningWorkflow workflow(core.dataProviders(), core.tabExtensionManager());
        EXPECT_TRUE(workflow.identifyProviders(path).isEmpty());
        EXPECT_EQ(workflow.tryOpenTabFile(path), nullptr);
    }
}

} // namespace
} // namespace norvia
