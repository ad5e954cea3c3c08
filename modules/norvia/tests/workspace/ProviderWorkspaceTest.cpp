// Objects of providers with a workspace opener are stored as the opener's
// definitions and reopen through their provider with what the definition
// holds (table names, code pages, systems), asking nothing.

#include "../documents/DocumentTestSupport.h"
#include "WorkspaceFiles.h"

#include <norvia/app/MainJsonOpener.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/mxp/Workspace.h>
#include <norvia/render/OverridenStyleTableLayer.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/TableLayer.h>

#include <QFile>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Runs databases, a shapefile and hand-made definitions through a save, a fresh window and a load,
// and compares what came back. This type is the measure: it keeps plain values and no pointers, so
// a list taken by objectFacts() before restart() can be compared with one taken after it. The
// styles, layer names and first-row texts from the other helpers cover what a row count cannot
// show. Most of the tests also save a second time or look into the saved definition, and expect no
// dialog on the way back.
struct ObjectFacts
{
    QString name;
    QString provider;
    quint64 count;
    bool operator==(const ObjectFacts &o) const { return name == o.name && provider == o.provider && count == o.count; }
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of ObjectFacts.
// A failed comparison then prints, say, "one of SqliteDataProvider (3)" instead of raw bytes.
void PrintTo(const ObjectFacts &f, std::ostream *os)
{
    *os << f.name.toStdString() << " of " << f.provider.toStdString() << " (" << f.count << ")";
}

// The helpers read the window that is current at the call. Pointers they return belong to that
// window's maps, so they are asked for again after restart().
class ProviderWorkspaces : public DocumentWindowTest
{
protected:
    // A program that cannot be started gives -2 and a crash gives -1, so both fail here like an
    // error code from the tool. The helper returns void because ASSERT_EQ needs that.
    void ogr2ogr(const QStringList &arguments) const
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"), arguments), 0) << arguments.join(' ').toStdString();
    }

    // The driver choice goes to the provider whose row does not name OGR;
    // other lists give their first row.
    void preferNonOgrDrivers()
    {
        // Row 0 is the fallback, and the loop has no break, so the last row without "OGR" wins:
        // for the rows "OGR" and "SQLite" the reply is row 1. If every row names OGR, row 0 stays.
        dialogs.answer = [](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            reply.rows = {0};
            if (request.title == QStringLiteral("Выберите способ открытия"))
                for (int row = 0; row < request.items.size(); ++row)
                    if (!request.items[row].contains(QStringLiteral("OGR"), Qt::CaseInsensitive))
                        reply.rows = {row};
            // A message box is answered by a button code and any other request by a dialog result,
            // so the reply depends on the kind.
            reply.button = request.kind == gui::DialogRequest::Message ? int(QMessageBox::Ok) : int(QDialog::Accepted);
            return reply;
        };
    }

    // Keeps the catalog's order, so comparing two lists also compares the order in which the
    // objects were loaded. An object that is no table gets count 0, and one without an original
    // provider an empty id.
    QList<ObjectFacts> objectFacts() const
    {
        QList<ObjectFacts> facts;
        for (const auto &ref : impl()->dataCatalog()->allDataObjectRefs()) {
            const dp::DataObjectPtr object = ref->dataObject();
            const auto table = std::dynamic_pointer_cast<dp::Table>(object);
            facts.append({ref->name(), object->originalProvider() ? object->originalProvider()->id() : QString(),
                          table ? table->count(dp::QuerySelectAll()) : 0});
        }
        return facts;
    }

    // Goes through the map windows and their layers in order, so an index names the same layer
    // before and after a reload as long as that order is kept. The tests rely on this for the
    // layer at index 1.
    QList<render::OverridenStyleTableLayer *> styledLayers() const
    {
        QList<render::OverridenStyleTableLayer *> layers;
        for (gui::MapView *view : viewsOf<gui::MapView>(*windows()))
            for (render::Layer *layer : view->map()->layers())
                if (auto *styled = qobject_cast<render::OverridenStyleTableLayer *>(layer))
                    layers.append(styled);
        return layers;
    }

    // The window title in front of the layer name makes a layer that came back in another map show
    // up as a difference.
    QStringList layerNames() const
    {
        QStringList names;
        for (gui::MapView *view : viewsOf<gui::MapView>(*windows()))
            for (render::Layer *layer : view->map()->layers())
                names.append(view->windowTitle() + QStringLiteral(": ") + layer->name());
        return names;
    }

    // Null for no object, for two or more, and for a single object that is no table; the caller's
    // one ASSERT_NE covers all three.
    std::shared_ptr<dp::Table> onlyTable() const
    {
        const auto refs = impl()->dataCatalog()->allDataObjectRefs();
        return refs.size() == 1 ? std::dynamic_pointer_cast<dp::Table>(refs.first()->dataObject()) : nullptr;
    }

    // Replaces the window between saving and loading, so nothing already open can stand in for
    // what the workspace must bring back.
    void restart()
    {
        TearDown();
        SetUp();
        settle();
        dialogs.requests.clear();
    }

    // Belongs to the fixture, so a workspace file written before restart() can be opened after it.
    QTemporaryDir saved;
};

// The text values of the first feature, which the code page decides.
QStringList firstRowTexts(const dp::Table &table)
{
    // The columns are named in the query so that the item carries all of their values. With no
    // cursor or no first row the list is empty, and the check for an expected text then fails.
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(table.tableSchema().names()));
    QStringList texts;
    if (!cursor || !cursor->moveNext() || !cursor->item())
        return texts;
    // Numbers and dates are passed over: a wrong code page garbles text alone.
    for (const QVariant &value : cursor->item()->values())
        if (value.type() == QVariant::String)
            texts.append(value.toString());
    return texts;
}

} // namespace

TEST_F(ProviderWorkspaces, DatabaseTablesReopenThroughTheirProviderInTheSameMap)
{
    if (!hasProvider(QStringLiteral("SqliteDataProvider")))
        GTEST_SKIP() << "needs SqliteDataProvider";
    // The GeoPackage table's name is one the catalog changes ("roads-2020" is shown as "roads_2020").
    const QString gpkg = dataFile(QStringLiteral("дороги.gpkg"));
    // The hyphen matters: the catalog shows another name than the file holds, and only the file's
    // own name finds the table again.
    ogr2ogr({QStringLiteral("-f"), QStringLiteral("GPKG"), gpkg, dataFile(QStringLiteral("first_table.tab")),
             QStringLiteral("-nln"), QStringLiteral("roads-2020")});
    const QString spatialite = dataFile(QStringLiteral("base.sqlite"));
    ogr2ogr({QStringLiteral("-f"), QStringLiteral("SQLite"), QStringLiteral("-dsco"), QStringLiteral("SPATIALITE=YES"),
             spatialite, dataFile(QStringLiteral("all_geoms.tab")), QStringLiteral("-nln"), QStringLiteral("streets")});
    preferNonOgrDrivers();
    ASSERT_TRUE(impl()->openFile(gpkg, gui::NewWindow));
    settle();
    // ActiveWindow adds the second table to the map the first one opened, so the test has one map
    // with layers from two databases. The first opening has to be settled before that.
    ASSERT_TRUE(impl()->openFile(spatialite, gui::ActiveWindow));
    settle();
    const QList<ObjectFacts> objects = objectFacts();
    ASSERT_EQ(objects.size(), 2);
    // Confirms that the driver choice was answered as meant. Were the tables opened through OGR,
    // the rest would test another provider.
    for (const ObjectFacts &facts : objects)
        ASSERT_EQ(facts.provider, QStringLiteral("SqliteDataProvider")) << facts.name.toStdString();
    const QStringList layers = layerNames();
    ASSERT_EQ(layers.size(), 2);
    // One layer restyled by the user, the other with its features' own styles.
    ASSERT_EQ(styledLayers().size(), 2);
    // The layer at index 1 gets a style and the one at index 0 is left alone, so one workspace
    // covers both a stored override and the lack of one.
    const auto restyle = std::make_shared<render::LineStringStyleImpl>(QColor(0x12, 0x34, 0x56),
                                                                       render::UnitValue(render::Unit::pixel(), 2.5));
    styledLayers().at(1)->setOverridenStyle(restyle);

    const QString path = saved.filePath(QStringLiteral("базы.mws"));
    impl()->saveWorkspace(path);
    // Kept for the end of the test, where saving the reloaded window must give the same bytes.
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(schemaErrors(path), QString());
    gui::mxp::Workspace document;
    document.loadFile(path);
    ASSERT_EQ(document.sources.size(), 2);
    // The file name stands twice, as the source's attribute and inside the definition's own text;
    // the loop checks that the two agree.
    for (const gui::mxp::Source &source : document.sources) {
        EXPECT_EQ(source.kind, gui::mxp::SourceKind::Definition);
        EXPECT_EQ(source.providerId, QStringLiteral("SqliteDataProvider"));
        EXPECT_TRUE(source.text.contains(QStringLiteral("<Source>%1</Source>").arg(source.fileName)))
            << source.text.toStdString();
    }
    // The first source is the GeoPackage, which was opened first.
    EXPECT_TRUE(document.sources.first().text.contains(QStringLiteral("<Object>roads-2020</Object>")))
        << "the table's own name, not the catalog's";

    restart();
    impl()->openWorkspace(path);
    settle();
    // The message reads first() of the list, which is evaluated only when the check fails, that
    // is, when the list has an entry.
    EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.first().title.toStdString();
    EXPECT_EQ(objectFacts(), objects);
    EXPECT_EQ(layerNames(), layers);
    ASSERT_EQ(styledLayers().size(), 2);
    EXPECT_EQ(styledLayers().at(0)->overridenStyle(), nullptr);
    // Asserted and not just expected, as the next line dereferences the style.
    ASSERT_NE(styledLayers().at(1)->overridenStyle(), nullptr);
    EXPECT_TRUE(styledLayers().at(1)->overridenStyle()->isEqual(restyle.get()));
    // Writes over the file just loaded. Equal bytes show that loading lost and added nothing, down
    // to the order of the elements.
    impl()->saveWorkspace(path);
    EXPECT_EQ(readAll(path), bytes);

    // A copy of the window shows the tables already open, asking nothing.
    impl()->duplicateMapView(viewsOf<gui::MapView>(*windows()).first());
    settle();
    EXPECT_TRUE(dialogs.requests.isEmpty());
    // The catalog is unchanged, so the second window shares the open tables and adds no objects of
    // its own.
    EXPECT_EQ(objectFacts(), objects);
    ASSERT_EQ(viewsOf<gui::MapView>(*windows()).size(), 2);
    EXPECT_EQ(layerCount(viewsOf<gui::MapView>(*windows()).last()), 2);
}

TEST_F(ProviderWorkspaces, TablesOfOneGeoPackageReopenEachAsItself)
{
    if (!hasProvider(QStringLiteral("SqliteDataProvider")))
        GTEST_SKIP() << "needs SqliteDataProvider";
    const QString gpkg = dataFile(QStringLiteral("two.gpkg"));
    ogr2ogr({QStringLiteral("-f"), QStringLiteral("GPKG"), gpkg, dataFile(QStringLiteral("first_table.tab")),
             QStringLiteral("-nln"), QStringLiteral("one")});
    // With -update the table is added to the existing file, which makes two tables behind one
    // path. The path alone can then no longer tell which one a source means.
    ogr2ogr({QStringLiteral("-f"), QStringLiteral("GPKG"), QStringLiteral("-update"), gpkg,
             dataFile(QStringLiteral("all_geoms.tab")), QStringLiteral("-nln"), QStringLiteral("two")});
    preferNonOgrDrivers();
    auto answer = dialogs.answer;
    // Wraps the earlier answer, which still picks the driver, and changes just the choice of
    // tables. The copy in `answer` is needed: a lambda calling dialogs.answer itself would call
    // itself without end.
    dialogs.answer = [answer](const gui::DialogRequest &request) {
        gui::DialogAnswer reply = answer(request);
        // Both rows are chosen, so one opening brings in both tables.
        if (request.title == QStringLiteral("Выберите объект"))
            reply.rows = {0, 1};
        return reply;
    };
    ASSERT_TRUE(impl()->openFile(gpkg, gui::NewWindow));
    settle();
    const QList<ObjectFacts> objects = objectFacts();
    ASSERT_EQ(objects.size(), 2);
    // With equal counts, a name bound to the other table after the reload would go unnoticed.
    ASSERT_NE(objects[0].count, objects[1].count) << "the fixture tells the tables apart by their counts";
    const QString text = impl()->saveWorkspaceToString();

    restart();
    impl()->openWorkspaceFromString(text);
    settle();
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_EQ(objectFacts(), objects);
    EXPECT_EQ(impl()->saveWorkspaceToString(), text);
}

TEST_F(ProviderWorkspaces, AMovedDatabaseIsLocatedAndItsTablesReopenFromTheNewPlace)
{
    if (!hasProvider(QStringLiteral("SqliteDataProvider")))
        GTEST_SKIP() << "needs SqliteDataProvider";
    const QString gpkg = dataFile(QStringLiteral("дороги.gpkg"));
    ogr2ogr({QStringLiteral("-f"), QStringLiteral("GPKG"), gpkg, dataFile(QStringLiteral("first_table.tab")),
             QStringLiteral("-nln"), QStringLiteral("roads")});
    preferNonOgrDrivers();
    ASSERT_TRUE(impl()->openFile(gpkg, gui::NewWindow));
    settle();
    const QList<ObjectFacts> objects = objectFacts();
    ASSERT_EQ(objects.size(), 1);
    const QString text = impl()->saveWorkspaceToString();

    // The first window goes before the file is renamed, so the move happens between two sessions.
    restart();
    const QString moved = dataFile(QStringLiteral("перенесённые дороги.gpkg"));
    ASSERT_TRUE(QFile::rename(gpkg, moved));
    // The question names the bare file name and not the folder; the reply and the count below both
    // look for exactly this title.
    const QString title = QStringLiteral("Файл 'дороги.gpkg' не найден. Укажите его местоположение");
    // Answers just the question about the missing file; any other request gets a default reply
    // with no paths.
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.title == title)
            reply.paths = QStringList{moved};
        return reply;
    };
    impl()->openWorkspaceFromString(text);
    settle();
    EXPECT_EQ(dialogs.requestsTitled(title).size(), 1);
    // The facts hold no path, so they must be equal although the file has moved.
    EXPECT_EQ(objectFacts(), objects);
    EXPECT_EQ(layerNames().size(), 1);
    // The new place has to reach the data source itself, or the next session would ask again.
    EXPECT_TRUE(impl()->saveWorkspaceToString().contains(QStringLiteral("перенесённые дороги.gpkg")));
}

TEST_F(ProviderWorkspaces, AShapefileReopensWithItsCodePageAndSystemAskingNothing)
{
    if (!hasProvider(QStringLiteral("OgrDataProvider")))
        GTEST_SKIP() << "needs OgrDataProvider";
    const QString shp = dataFile(QStringLiteral("улицы.shp"));
    // ENCODING=CP1251 writes the attributes in that code page, and the SQL adds a constant
    // Cyrillic column, so the first row is sure to hold text that a wrong code page would spoil.
    ogr2ogr({QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-lco"), QStringLiteral("ENCODING=CP1251"),
             shp, dataFile(QStringLiteral("first_table.tab")), QStringLiteral("-sql"),
             QStringLiteral("SELECT foo, 'Улица Ленина' AS name FROM first_table")});
    // Neither file may tell the reopening what the workspace must.
    QFile::remove(dataFile(QStringLiteral("улицы.cpg")));
    QFile::remove(dataFile(QStringLiteral("улицы.prj")));

    // With the side files gone, the code page and the system come from this definition, so what
    // the saved workspace says about them can be traced back to it.
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, shp);
    dp::JsonController::setOpenWith(definition, QStringLiteral("OgrDataProvider"));
    dp::JsonController::setCodec(definition, QStringLiteral("windows-1251"));
    dp::JsonController::setPrj(definition, QStringLiteral("CoordSys Earth Projection 1, 104"));
    {
        // The block ends the opener's life while the window it was built on still exists, well
        // before restart().
        MainJsonOpener opener(impl());
        opener.registerExtensions(*gui->extensionManager());
        opener.setOpenMode(gui::NewWindow);
        ASSERT_EQ(opener.open(definition, gui.get(), impl()->dataCatalog()), 1);
    }
    settle();
    const auto table = onlyTable();
    ASSERT_NE(table, nullptr);
    const QStringList row = firstRowTexts(*table);
    // Checked before saving: if the first opening had already garbled the text, the comparison
    // after the reload could match one garbled row with another.
    ASSERT_TRUE(row.contains(QStringLiteral("Улица Ленина"))) << row.join('|').toStdString();
    ASSERT_NE(table->coordSystem(), nullptr);
    const cs::CoordSystemPtr system = table->coordSystem();

    const QString text = impl()->saveWorkspaceToString();
    gui::mxp::Workspace document;
    document.loadFromString(text);
    ASSERT_EQ(document.sources.size(), 1);
    EXPECT_EQ(document.sources.first().kind, gui::mxp::SourceKind::Definition);
    // The charset and the system are looked for in the very spelling given to the JSON definition,
    // so neither was rewritten on the way through the provider.
    EXPECT_TRUE(document.sources.first().text.contains(QStringLiteral("<Charset>windows-1251</Charset>")))
        << document.sources.first().text.toStdString();
    EXPECT_TRUE(document.sources.first().text.contains(QStringLiteral("<Prj>CoordSys Earth Projection 1, 104</Prj>")));

    restart();
    impl()->openWorkspaceFromString(text);
    settle();
    EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.first().title.toStdString();
    const auto reopened = onlyTable();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(firstRowTexts(*reopened), row);
    ASSERT_NE(reopened->coordSystem(), nullptr);
    EXPECT_TRUE(reopened->coordSystem()->isEqual(system));
    // value(0) gives a null pointer for an empty list, where first() would not be allowed.
    EXPECT_EQ(layerCount(viewsOf<gui::MapView>(*windows()).value(0)), 1);
    EXPECT_EQ(impl()->saveWorkspaceToString(), text);
}

TEST_F(ProviderWorkspaces, DefinitionsNoLoadedExtensionTakesAreWarningsAndTheRestLoads)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    const QString good = impl()->saveWorkspaceToString();
    restart();

    // The definition is XML kept as the text of an element, hence the escaping: the workspace
    // parser turns &lt; back into < and hands the inner document on. Here the provider is unknown,
    // while the next source names a known provider with an unknown definition type.
    const QString definitionSource = QStringLiteral(
        "<Source id=\"90\" kind=\"Definition\" name=\"elsewhere\" provider=\"NoSuchProvider\" file=\"/x/y.db\">"
        "&lt;DataSource type=\"DBDataSourceDefinition\"&gt;&lt;Provider&gt;NoSuchProvider&lt;/Provider&gt;"
        "&lt;Source&gt;/x/y.db&lt;/Source&gt;&lt;/DataSource&gt;</Source>");
    const QString unknownType = QStringLiteral(
        "<Source id=\"91\" kind=\"Definition\" name=\"odd\" provider=\"OgrDataProvider\">"
        "&lt;DataSource type=\"NoSuchDefinition\"/&gt;</Source>");
    QString workspace = good;
    // Both go in front of the good source, in this order, so that a load giving up at the first
    // failure would lose the good window; the order of the warnings checked below follows from it
    // too.
    workspace.replace(QStringLiteral("<Sources>"), QStringLiteral("<Sources>") + definitionSource + unknownType);
    // Created after restart() and before the load, so that it is listening when the warnings come.
    NotificationLog log;
    impl()->openWorkspaceFromString(workspace);
    settle();
    const auto warnings = log.titled(QStringLiteral("Ошибки при загрузке рабочего набора"));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].text().contains(QStringLiteral("NoSuchProvider"))) << warnings[0].text().toStdString();
    EXPECT_TRUE(warnings[1].text().contains(QStringLiteral("odd"))) << warnings[1].text().toStdString();
    // The same title is looked for in both places: a definition that nobody takes is a
    // notification, while a malformed one in the next test is a message box.
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
    EXPECT_EQ(windows()->subWindows().size(), 1);
}

TEST_F(ProviderWorkspaces, ADefinitionWithADocumentTypeIsALoadErrorAndExpandsNothing)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    QString workspace = impl()->saveWorkspaceToString();
    restart();
    // Undoing the outer escaping leaves a document type with two entities: `a` is 8 letters and
    // `b` is `a` four times, so expanding &b; inside File would give 32 letters. The load has to
    // refuse the definition for its document type.
    workspace.replace(
        QStringLiteral("<Sources>"),
        QStringLiteral("<Sources><Source id=\"90\" kind=\"Definition\" name=\"bomb\" provider=\"OgrDataProvider\">"
                       "&lt;!DOCTYPE d [&lt;!ENTITY a \"aaaaaaaa\"&gt;&lt;!ENTITY b \"&amp;a;&amp;a;&amp;a;&amp;a;\"&gt;]&gt;"
                       "&lt;DataSource type=\"FileDataSourceMetadataType\"&gt;&lt;File&gt;&amp;b;&lt;/File&gt;"
                       "&lt;/DataSource&gt;</Source>"));
    impl()->openWorkspaceFromString(workspace);
    settle();
    const auto boxes = dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора"));
    ASSERT_EQ(boxes.size(), 1);
    // The box must name the source, so the user can tell which one was left out; the good table's
    // window is still expected below.
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("bomb"))) << boxes.first().text.toStdString();
    EXPECT_EQ(windows()->subWindows().size(), 1);
}
