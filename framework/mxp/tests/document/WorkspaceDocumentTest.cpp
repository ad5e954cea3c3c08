/*
 * Checks that a Workspace comes back equal after saving and loading, as a string and as a file,
 * and that bad input or bad contents raise WorkspaceError without changing the target. fixture()
 * builds one densely linked workspace, which serves both as data to write and as the state a
 * failed load must leave alone. Broken inputs are put together as raw XML by wrap() and window(),
 * without going through the writer. Some files are also given to xmllint with the schema, so that
 * the reader, the writer and the schema are held to the same limits.
 */
#include <norvia/gui/mxp/Workspace.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvia::gui::mxp;

namespace {

// The kind is fixed and only the text varies, so a style that lands on the wrong element shows up
// as an unequal text.
Style style(const QString &text) { return Style{QStringLiteral("Polygon"), text}; }

// Every kind of element, with texts and numbers that need care to come back.
Workspace fixture()
{
    // Ids run from 1 to 14 across sources, maps, windows and report items without a repeat,
    // because a source and a window may not share an id either. Anything added here needs a fresh
    // id, and its references must name an existing source or map, or saveFile() refuses the whole
    // fixture.
    Workspace ws;
    ws.name = QStringLiteral("/data/проект & <1>.mws");
    // The JSON text carries quotes and an unclosed '<', and the query carries '<>', a newline and
    // indentation. They come back equal only if the writer escapes markup and the reader leaves
    // white space alone.
    ws.sources = {
        {QStringLiteral("1"), SourceKind::TabFile, QStringLiteral("countries"), QStringLiteral("TABDataProvider"),
         QStringLiteral("/data/страны.tab"), {}, {}},
        {QStringLiteral("2"), SourceKind::File, QStringLiteral("points"), QStringLiteral("OGRDataProvider"),
         QStringLiteral("/data/points.shp"), {}, {}},
        {QStringLiteral("3"), SourceKind::Json, QStringLiteral("roads"), QStringLiteral("GDAL"), {},
         QStringLiteral("{\"source\": \"/data/roads.gpkg\", \"layer\": \"a<b\"}"), {}},
        {QStringLiteral("4"), SourceKind::Query, QStringLiteral("Query1"), {}, {},
         QStringLiteral("SELECT * FROM countries WHERE name <> 'X' AND pop > 10\n  ORDER BY 1"),
         QStringLiteral("Native")},
    };
    Map world;
    world.id = QStringLiteral("5");
    world.srsName = QStringLiteral("EPSG:4326");
    // As a double, 0.1 + 0.2 is 0.30000000000000004. Written with fewer than 17 significant digits
    // it would read back as 0.3, a different number, and the equality check would fail.
    world.viewport = {0.1 + 0.2, -33.333333333333336, 1234567.891, QStringLiteral("EPSG:4326")};
    // This layer names no source and holds its features itself, so an empty source id has to pass
    // the check that refuses dangling references.
    Layer cosmetic;
    cosmetic.name = QStringLiteral("Косметический слой");
    cosmetic.features = {
        {style(QStringLiteral("pen 1 2 #ff0000")), {QStringLiteral("Point"), QStringLiteral("EPSG:4326"), QStringLiteral("POINT (1 2)")}},
        {style(QStringLiteral("brush 2")), {QStringLiteral("TabArc"), {}, QStringLiteral("0 0 10 10 45 90")}},
    };
    Layer countries{QStringLiteral("1"), QStringLiteral("countries"), false,
                    {style(QStringLiteral("a")), style(QStringLiteral("b"))}, {}};
    // What a kind of layer keeps of its own.
    countries.overrides = QStringLiteral("hidden:1;sheets:BQA;");
    countries.properties = QStringLiteral("viewtype:5;");
    // Labels of a field with a renderer, a rule and a zoom range; one custom label placed, one not.
    countries.labels = {true, QStringLiteral("Имя & <код>"), style(QStringLiteral("renderer")), 2, true, 10, 2e5,
                        {{QStringLiteral("17"), QStringLiteral("Здесь"), 30, 1, true, -0.25, 1e7},
                         {QStringLiteral("a<b"), {}, 0, 0, false, 0, 0}}};
    // A thematic map over a source, half transparent and shown in a zoom range; one class has no value.
    Layer thematic{QStringLiteral("1"), QStringLiteral("countries: значения"), true, {}, {}, 40, true, 0.5, 1e6,
                   ThematicKind::IndividualValues, QStringLiteral("Код & <имя>"),
                   {{QStringLiteral("int"), QStringLiteral("-7"), style(QStringLiteral("c"))},
                    {{}, {}, style(QStringLiteral("d"))}}};
    // Ranges with their upper bounds and settings; charts of two attributes, with no attribute of their own.
    Layer ranges{QStringLiteral("2"), QStringLiteral("points: диапазоны"), true, {}, {}, 100, false, 0, 0,
                 ThematicKind::Ranges, QStringLiteral("value"),
                 {{{}, QStringLiteral("0.5"), style(QStringLiteral("e")), QStringLiteral("1e+300")}},
                 {{QStringLiteral("split"), QStringLiteral("3")}, {QStringLiteral("size"), QStringLiteral("-0.25")}}};
    Layer pies{QStringLiteral("2"), QStringLiteral("points: диаграммы"), true, {}, {}, 100, false, 0, 0,
               ThematicKind::PieCharts, {},
               {{{}, QStringLiteral("a"), style(QStringLiteral("f"))}, {{}, QStringLiteral("b"), style(QStringLiteral("g"))}},
               {{QStringLiteral("maximum"), QStringLiteral("12")}}};
    // Order matters: editableLayer is an index into this list, and FailedSaveKeepsTheOldFile
    // breaks the source of layers[1], the thematic layer.
    world.layers = {cosmetic, thematic, ranges, pies, countries,
                    Layer{QStringLiteral("2"), QStringLiteral("points"), true, {}, {}}};
    // Index 0 is the cosmetic layer. The broken cases use -1 for a map without an editable layer,
    // and 3 on a map with no layers is refused.
    world.editableLayer = 0;
    Map second;
    second.id = QStringLiteral("6");
    // Only the id and one unnamed layer over the query are set. The viewport keeps its defaults,
    // so this also requires a default scale the reader accepts, which zero is not.
    second.layers = {Layer{QStringLiteral("4"), {}, true, {}, {}}};
    ws.maps = {world, second};

    // The five numbers are x, y, width, height and state. Across the windows the state takes the
    // values 0, 1 and 2; the schema test uses 3 as the first value out of range.
    Window map1{QStringLiteral("7"), WindowKind::Map, QStringLiteral("Мир"), {10.5, 20, 640, 480, 1}, false,
                QStringLiteral("5"), {}, {}};
    Window map2{QStringLiteral("8"), WindowKind::Map, QStringLiteral("Query1 Карта"), {0, 0, 300.25, 200, 0}, true,
                QStringLiteral("6"), {}, {}};
    Window table{QStringLiteral("9"), WindowKind::Table, QStringLiteral("countries"), {5, 5, 400, 300, 2}, false,
                 {}, QStringLiteral("1"), {}};
    // A position may be negative, as -4 is here, while a negative width is among the broken cases.
    Window report{QStringLiteral("10"), WindowKind::Report, QStringLiteral("Отчёт"), {-4, -4, 800, 600, 0}, false,
                  {}, {}, {}};
    // Item 12 names item 11 as its parent, and the map frame points at map 5. The text of item 12
    // has a newline, a double space and a trailing space, which would be lost if the reader
    // trimmed or collapsed white space.
    report.items = {
        {QStringLiteral("11"), ReportItemKind::MapFrame, {}, {QStringLiteral("Rect"), {}, QStringLiteral("0 0 100 80")},
         style(QStringLiteral("frame")), {}, QStringLiteral("5"), true},
        {QStringLiteral("12"), ReportItemKind::Text, QStringLiteral("11"), {QStringLiteral("Rect"), {}, QStringLiteral("1 1 5 5")},
         style({}), QStringLiteral("Заголовок\nвторая строка  с пробелами "), {}},
        {QStringLiteral("13"), ReportItemKind::Geometry, {}, {QStringLiteral("Polygon"), {}, QStringLiteral("POLYGON ((0 0, 1 0, 1 1, 0 0))")},
         style(QStringLiteral("fill")), {}, {}},
    };
    // Zero width and height are valid, so the lower limit for sizes is zero itself and not the
    // first positive number.
    Window legend{QStringLiteral("14"), WindowKind::Legend, {}, {0, 0, 0, 0, 0}, false, QStringLiteral("5"), {}, {}};
    ws.windows = {map1, map2, table, report, legend};
    return ws;
}

// Returns an empty string when the file is valid, otherwise the tool's own output, so a failed
// comparison prints the reason.
QString validateWithSchema(const QString &path)
{
    QProcess lint;
    // xmllint reports errors on the error stream. Without merging, readAll() would miss them and a
    // refused file could return an empty string, which means valid.
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                            QStringLiteral(NORVIA_MXP_SCHEMA), path});
    // This is also false when the program cannot be started, so a machine without xmllint gets
    // this text and not an empty result.
    if (!lint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    if (lint.exitCode() != 0)
        return QString::fromLocal8Bit(lint.readAll());
    return {};
}

// A file that cannot be opened gives an empty array, which differs from the non-empty contents the
// callers expect.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Equality of the objects and equality of the text are both checked: saving what was read must
// give the same characters, so output may not depend on anything that reading loses or reorders.
TEST(WorkspaceDocument, RoundTripKeepsEveryValueAndTheBytes)
{
    const Workspace original = fixture();
    const QString text = original.saveString();

    Workspace read;
    read.loadFromString(text);
    EXPECT_EQ(read, original);
    EXPECT_EQ(read.saveString(), text);

    QTemporaryDir dir;
    // The file name has a space and Cyrillic letters, so the path itself must survive saving,
    // loading and being passed to xmllint.
    const QString path = dir.filePath(QStringLiteral("рабочий набор.mws"));
    original.saveFile(path);
    EXPECT_EQ(validateWithSchema(path), QString());
    Workspace fromFile;
    fromFile.loadFile(path);
    EXPECT_EQ(fromFile, original);
    // The file must be exactly the UTF-8 form of saveString(), which ties the two ways of saving
    // to one format.
    EXPECT_EQ(readAll(path), text.toUtf8());
}

TEST(WorkspaceDocument, EmptyDocumentPassesTheSchema)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.mws"));
    Workspace().saveFile(path);
    EXPECT_EQ(validateWithSchema(path), QString());
    // Starting from a full workspace shows that loading replaces the old contents; a reader that
    // only appended would leave the fixture's maps and windows in place.
    Workspace read = fixture();
    read.loadFile(path);
    EXPECT_EQ(read, Workspace());
}

namespace {

// No encoding is declared, so XML takes the bytes as UTF-8, which matches the toUtf8() used when
// cases are written to files.
const char *const Head = "<?xml version=\"1.0\"?>\n";

// The arguments are inserted as they are, without escaping, so a case can break the markup itself.
// Windows come first in the parameters but last in the document, after the sources and maps they
// refer to.
QString wrap(const QString &windows, const QString &sources = {}, const QString &maps = {})
{
    return QString::fromLatin1(Head) + QStringLiteral("<Workspace version=\"1\"><Sources>") + sources
         + QStringLiteral("</Sources><Maps>") + maps + QStringLiteral("</Maps><Windows>") + windows
         + QStringLiteral("</Windows></Workspace>");
}

// A report is used because it needs neither a source nor a map, which leaves the given attributes
// as the only thing to object to.
QString window(const QString &attributes)
{
    return QStringLiteral("<Window id=\"w\" kind=\"Report\" active=\"false\" ") + attributes + QStringLiteral("/>");
}

// One input that must be refused, with a name that SCOPED_TRACE prints when a check inside the
// loop fails.
struct BrokenCase
{
    const char *name;
    QString input;
    // Fragments the message must hold.
    QStringList message;
};

std::vector<BrokenCase> brokenCases()
{
    // Both pieces are valid on their own. A case that adds one of them can then fail only on the
    // reference under test, as with a frame that asks for 'm2' when only 'm' exists.
    const QString source = QStringLiteral("<Source id=\"s\" kind=\"TabFile\" file=\"/a.tab\"/>");
    const QString map = QStringLiteral("<Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"0\" centerY=\"0\" scale=\"1\"/></Map>");
    const QString line = QStringLiteral("строка");
    // Cutting to 60 characters ends inside "</Sour": the declaration takes 22, the root tag 23 and
    // "<Sources>" 9, which makes 54. In the first doctype case "b" stands for eight copies of ten
    // characters, yet the expected message is about the declaration, and the bare doctype shows
    // that no entity is needed for refusal. The bad flag case removes the active attribute
    // window() has put in, because a repeated attribute is malformed XML and would be refused
    // before its value is looked at.
    return {
        {"not xml", QStringLiteral("это не XML"), {line}},
        {"empty", QString(), {QStringLiteral("не содержит рабочего набора")}},
        {"truncated", wrap(window(QStringLiteral("x=\"1\""))).left(60), {line, QStringLiteral("обрывается")}},
        {"another root", QString::fromLatin1(Head) + QStringLiteral("<kml version=\"1\"/>"), {QStringLiteral("'kml'")}},
        {"no version", QString::fromLatin1(Head) + QStringLiteral("<Workspace/>"), {QStringLiteral("версия")}},
        {"newer version", QString::fromLatin1(Head) + QStringLiteral("<Workspace version=\"2\"/>"), {QStringLiteral("более новой версией")}},
        {"doctype with entities",
         QString::fromLatin1(Head) + QStringLiteral("<!DOCTYPE Workspace [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                                    "<Workspace version=\"1\" name=\"&b;\"/>"),
         {line, QStringLiteral("объявление типа документа")}},
        {"external entity",
         QString::fromLatin1(Head) + QStringLiteral("<!DOCTYPE Workspace [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                                    "<Workspace version=\"1\"><Sources><Source id=\"s\" kind=\"Json\">&x;</Source></Sources></Workspace>"),
         {QStringLiteral("объявление типа документа")}},
        {"bare doctype", QString::fromLatin1(Head) + QStringLiteral("<!DOCTYPE Workspace><Workspace version=\"1\"/>"),
         {QStringLiteral("объявление типа документа")}},
        {"undeclared entity", wrap({}, QStringLiteral("<Source id=\"s\" kind=\"Json\">&x;</Source>")), {line}},
        {"unknown element", wrap(QStringLiteral("<Windo id=\"w\"/>")), {QStringLiteral("'Windo'")}},
        {"window without id", wrap(QStringLiteral("<Window kind=\"Map\"/>")), {QStringLiteral("'id'")}},
        {"missing source", wrap(QStringLiteral("<Window id=\"w\" kind=\"Table\" source=\"s\"/>")), {QStringLiteral("'s'")}},
        {"missing map", wrap(QStringLiteral("<Window id=\"w\" kind=\"Map\" map=\"m\"/>"), source), {QStringLiteral("'m'")}},
        {"layer over a missing source",
         wrap({}, {}, QStringLiteral("<Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"0\" centerY=\"0\" scale=\"1\"/>"
                                     "<Layer source=\"gone\"/></Map>")),
         {QStringLiteral("'gone'")}},
        {"editable layer out of range",
         wrap({}, {}, QStringLiteral("<Map id=\"m\" editableLayer=\"3\"><Viewport centerX=\"0\" centerY=\"0\" scale=\"1\"/></Map>")),
         {line, QStringLiteral("3")}},
        {"duplicate ids", wrap(window({}), QStringLiteral("<Source id=\"w\" kind=\"File\"/>")), {QStringLiteral("'w'"), QStringLiteral("повторяется")}},
        {"duplicate item id",
         wrap(QStringLiteral("<Window id=\"w\" kind=\"Report\"><Item id=\"i\" kind=\"Text\"/><Item id=\"i\" kind=\"Text\"/></Window>")),
         {QStringLiteral("'i'")}},
        {"item parent missing",
         wrap(QStringLiteral("<Window id=\"w\" kind=\"Report\"><Item id=\"i\" kind=\"Text\" parent=\"p\"/></Window>")),
         {QStringLiteral("'p'")}},
        {"huge width", wrap(window(QStringLiteral("width=\"1e300\""))), {line, QStringLiteral("width")}},
        {"infinite x", wrap(window(QStringLiteral("x=\"inf\""))), {QStringLiteral("'x'")}},
        {"nan height", wrap(window(QStringLiteral("height=\"nan\""))), {QStringLiteral("'height'")}},
        {"negative width", wrap(window(QStringLiteral("width=\"-1\""))), {QStringLiteral("width")}},
        {"number with junk", wrap(window(QStringLiteral("y=\"12px\""))), {QStringLiteral("'y'")}},
        {"unknown state", wrap(window(QStringLiteral("state=\"7\""))), {QStringLiteral("7")}},
        {"bad flag", wrap(window(QStringLiteral("active=\"yes\""))).replace(QStringLiteral("active=\"false\" "), QString()), {QStringLiteral("'active'")}},
        {"zero scale",
         wrap({}, {}, QStringLiteral("<Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"0\" centerY=\"0\" scale=\"0\"/></Map>")),
         {QStringLiteral("масштаб")}},
        {"map frame of a missing map",
         wrap(QStringLiteral("<Window id=\"w\" kind=\"Report\"><Item id=\"i\" kind=\"MapFrame\" map=\"m2\"/></Window>"), {}, map),
         {QStringLiteral("'m2'")}},
        {"text beside elements", wrap(QStringLiteral("loose")), {QStringLiteral("текст")}},
        {"second root", wrap({}) + QStringLiteral("<Workspace version=\"1\"/>"), {line}},
    };
}

} // namespace

TEST(WorkspaceDocument, BrokenAndHostileDocumentsAreRefusedAndChangeNothing)
{
    QTemporaryDir dir;
    for (const BrokenCase &c : brokenCases()) {
        SCOPED_TRACE(c.name);
        // The target is filled beforehand, so a reader that clears or fills it before it has
        // checked the input is caught by the comparison after the catch.
        Workspace ws = fixture();
        try {
            ws.loadFromString(c.input);
            // ADD_FAILURE does not leave the block, so the remaining checks still run. An
            // exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const WorkspaceError &e) {
            // fromStdString decodes UTF-8, which the Cyrillic fragments need in order to match.
            const QString message = QString::fromStdString(e.what());
            for (const QString &fragment : c.message)
                EXPECT_TRUE(message.contains(fragment)) << message.toStdString() << " lacks " << fragment.toStdString();
        }
        EXPECT_EQ(ws, fixture());

        const QString path = dir.filePath(QStringLiteral("broken.mws"));
        QFile file(path);
        // The same path is used for every case, so the file is truncated; otherwise the tail of a
        // longer earlier input would follow a shorter one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.input.toUtf8());
        // QFile buffers writes, so it is closed before loadFile() opens the path and could
        // otherwise see a partial file.
        file.close();
        try {
            ws.loadFile(path);
            ADD_FAILURE() << "file accepted";
        } catch (const WorkspaceError &e) {
            // Text input has no name to report, but an error from a file must also say which file
            // it was.
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(path)) << e.what();
        }
        EXPECT_EQ(ws, fixture());
    }
}

TEST(WorkspaceDocument, SchemaRefusesWhatTheReaderRefuses)
{
    // The schema documents the same limits: numbers out of range and dangling references.
    QTemporaryDir dir;
    // Unlike the short cases above, these windows spell out position, size, state and the active
    // flag, so that a missing attribute is not what the schema objects to.
    const std::vector<std::pair<const char *, QString>> cases = {
        {"huge width", wrap(window(QStringLiteral("x=\"0\" y=\"0\" width=\"1e300\" height=\"1\" state=\"0\"")))},
        {"unknown state", wrap(window(QStringLiteral("x=\"0\" y=\"0\" width=\"1\" height=\"1\" state=\"3\"")))},
        {"missing source", wrap(QStringLiteral("<Window id=\"w\" kind=\"Table\" source=\"s\" active=\"false\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" state=\"0\"/>"))},
        {"duplicate ids", wrap(window(QStringLiteral("x=\"0\" y=\"0\" width=\"1\" height=\"1\" state=\"0\"")),
                               QStringLiteral("<Source id=\"w\" kind=\"File\"/>"))},
        {"newer version", QString::fromLatin1(Head) + QStringLiteral("<Workspace version=\"2\"><Sources/><Maps/><Windows/></Workspace>")},
    };
    for (const auto &[name, input] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QStringLiteral("case.mws"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(input.toUtf8());
        file.close();
        EXPECT_NE(validateWithSchema(path), QString());
        Workspace ws;
        // The same file goes to the reader, so a limit changed on one side has to be changed on
        // the other as well.
        EXPECT_THROW(ws.loadFile(path), WorkspaceError);
    }
}

TEST(WorkspaceDocument, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.mws"));
    fixture().saveFile(path);
    // The bytes of a good save are the reference; each failed save to the same path must leave
    // them exactly as they are.
    const QByteArray before = readAll(path);

    // Each copy differs from the valid fixture in one place: the second window takes id 7 from the
    // first, a width becomes infinite, or the thematic layer names source 99 when sources end at
    // 4.
    Workspace duplicate = fixture();
    duplicate.windows[1].id = duplicate.windows[0].id;
    Workspace infinite = fixture();
    infinite.windows[0].parameters.width = std::numeric_limits<double>::infinity();
    Workspace dangling = fixture();
    dangling.maps[0].layers[1].sourceId = QStringLiteral("99");
    for (const Workspace *bad : {&duplicate, &infinite, &dangling}) {
        try {
            bad->saveFile(path);
            ADD_FAILURE() << "saved";
        } catch (const WorkspaceError &e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(path)) << e.what();
        }
        // Checked after each attempt, so a save that empties or partly rewrites the file before
        // finding the error is caught.
        EXPECT_EQ(readAll(path), before);
    }

    // A folder in the way: nothing is written, the error names the path.
    const QString folder = dir.filePath(QStringLiteral("folder.mws"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mws")));
    EXPECT_THROW(fixture().saveFile(folder), WorkspaceError);
    // The parent folder does not exist, and saving must report that rather than create it.
    EXPECT_THROW(fixture().saveFile(dir.filePath(QStringLiteral("no/such/dir.mws"))), WorkspaceError);
    // Only regular files are listed, so folder.mws is left out. A temporary file left behind under
    // a visible name would appear here and fail the comparison.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.mws")});
}

TEST(WorkspaceDocument, MissingFileNamesIt)
{
    Workspace ws = fixture();
    // The name is looked up in the system's shared temporary folder, so the test relies on nothing
    // there having it.
    const QString path = QDir::temp().filePath(QStringLiteral("нет такого.mws"));
    try {
        ws.loadFile(path);
        ADD_FAILURE() << "loaded";
    } catch (const WorkspaceError &e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(path));
    }
    // Failing to open the file must leave the workspace as untouched as failing to parse it does.
    EXPECT_EQ(ws, fixture());
}
