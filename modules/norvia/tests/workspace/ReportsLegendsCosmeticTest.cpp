// Report and legend windows and cosmetic layers come back from a workspace
// as they were saved, and save again to the same bytes.

#include "WorkspaceFiles.h"

#include "../documents/DocumentTestSupport.h"

#include <norvia/app/MainWindowImpl.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/MxpConverters.h>
#include <norvia/gui/ReportView.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/Legend.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/Report.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/TableLayer.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QFile>
#include <QMdiSubWindow>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

// A null style prints as "-". One of the cosmetic points has no style, so this case does occur.
QString styleText(const render::StylePtr &style)
{
    return style ? gui::StyleConverter::convertToMxp(*style).text : QStringLiteral("-");
}

// Texts, pictures and map frames in a report carry no geometry and print "-" here.
QString geometryText(const geometry::GeometryPtr &geometry)
{
    return geometry ? geometry::GeometryFactory::toWkt(*geometry) : QStringLiteral("-");
}

// One of each of the TAB family's own kinds, with a style.
std::vector<render::CosmeticFeature> tabKinds()
{
    using namespace geometry;
    // The text is built ahead of the list because it needs two setter calls. Its angle brackets
    // must be escaped in the workspace for the file to stay readable XML.
    auto text = std::make_shared<TextImpl>(nullptr, QStringLiteral("Подпись <1>"), QPointF(30, 40));
    text->setToggledRect(QRectF(30, 40, 24, 6), 0);
    text->setLineEndPoint(QPointF(20, 35.5));
    // Each call builds new objects, so the cosmetic layer and the report do not share geometries
    // or styles. The fractions are multiples of a quarter or a half, which binary floating point
    // holds exactly.
    return {
        {std::make_shared<RectangleImpl>(nullptr, QRectF(1.5, 2.25, 10, 4)), std::make_shared<render::PolygonStyleImpl>()},
        {std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 40, 20), 6, 2.5), std::make_shared<render::PolygonStyleImpl>()},
        {std::make_shared<EllipseImpl>(nullptr, QPointF(12.5, -3.25), 5, 2), std::make_shared<render::PolygonStyleImpl>()},
        {std::make_shared<ArcImpl>(nullptr, QPointF(3.5, -2.25), 8, 4.5, 250, 100),
         std::make_shared<render::LineStringStyleImpl>(Qt::magenta)},
        {text, std::make_shared<OverrideTorvelTextStyle>()},
    };
}

// Takes item rectangles and, through Qt's implicit conversion from QRect, window geometries as
// well. The shape item gives "20,120 30x20".
QString rectText(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Tests open windows, record them with facts() or as saved output, call restart() for a fresh
// window, load the workspace and compare. Pointers to views do not carry over a restart, so tests
// fetch them again through viewsOf().
class ReportsLegendsCosmetic : public DocumentWindowTest
{
protected:
    // One line per window: its kind, title and geometry, then what it shows.
    QStringList facts() const
    {
        QStringList lines;
        // Windows are listed in subWindows() order, so a workspace that restores them in another
        // order gives a different list.
        for (QWidget *sub : windows()->subWindows()) {
            QWidget *content = windows()->getContent(sub);
            lines.append(QStringLiteral("%1 '%2' %3%4")
                             .arg(QString::fromLatin1(content->metaObject()->className()), sub->windowTitle(),
                                  rectText(sub->geometry()), sub->isMinimized() ? QStringLiteral(" min") : QString()));
            if (auto *map = qobject_cast<gui::MapView *>(content)) {
                // Every layer gets a line with its name and visibility. Features follow for a
                // cosmetic layer alone, because the cast gives null for the other kinds.
                for (render::Layer *layer : map->map()->layers()) {
                    lines.append(QStringLiteral("  layer '%1' %2").arg(layer->name()).arg(layer->isVisible()));
                    if (auto *cosmetic = qobject_cast<render::CosmeticLayer *>(layer))
                        for (const render::CosmeticFeature &f : cosmetic->features())
                            lines.append(QStringLiteral("    %1 %2").arg(geometryText(f.geometry), styleText(f.style)));
                }
            } else if (auto *legend = qobject_cast<gui::LegendView *>(content)) {
                // A legend without a map view prints an empty title, which avoids following a null
                // pointer.
                lines.append(QStringLiteral("  of '%1': %2")
                                 .arg(legend->mapView() ? legend->mapView()->windowTitle() : QString(),
                                      legend->entries().join(QLatin1Char('|'))));
            } else if (auto *report = qobject_cast<gui::ReportView *>(content)) {
                for (const render::ReportItem &item : report->report()->items()) {
                    QString shown = item.text;
                    // An item whose id belongs to an open map window is shown by that window's
                    // title. The id itself is not printed, so the list does not depend on the ids
                    // being the same after a restart.
                    for (auto *framed : viewsOf<gui::MapView>(*windows()))
                        if (gui::ReportView::itemIdOf(framed) == item.id)
                            shown = QStringLiteral("map '%1'").arg(framed->windowTitle());
                    // The picture is reduced to its size and the pixel at 1,1, which gives "8x4
                    // #010203" for the fixture's logo. Parents, page size, fonts and item
                    // visibility are not printed, so a test that cares about them must check them
                    // another way.
                    lines.append(QStringLiteral("  item %1 frame %2 %3 %4 %5 frame style %6 picture %7")
                                     .arg(rectText(item.rect))
                                     .arg(item.frame)
                                     .arg(shown, geometryText(item.geometry), styleText(item.style),
                                          styleText(item.frameStyle))
                                     .arg(item.picture.isNull() ? QStringLiteral("-")
                                                                : QStringLiteral("%1x%2 %3")
                                                                      .arg(item.picture.width())
                                                                      .arg(item.picture.height())
                                                                      .arg(item.picture.pixelColor(1, 1).name())));
                }
            }
        }
        return lines;
    }

    // A map with a cosmetic layer of two styled features over a table, a
    // legend of it, and a report with a geometry, a text, a picture and the map.
    void openFixture(bool withCosmetic = true)
    {
        // ASSERT leaves the enclosing function at once and needs it to return void, which is why
        // this function hands back no view.
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
        settle();
        auto *map = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
        ASSERT_NE(map, nullptr);
        // The layer is created without an owner. It is either appended to the map's root group or
        // deleted below, depending on the argument.
        auto *cosmetic = new render::CosmeticLayer;
        cosmetic->addFeature({std::make_shared<geometry::PointImpl>(nullptr, 12.5, 55.25),
                              std::make_shared<render::PointStyleImpl>(QColor(200, 10, 20))});
        cosmetic->addFeature(
            {std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(QRectF(10, 50, 4, 3))),
             std::make_shared<render::PolygonStyleImpl>(
                 std::make_shared<render::LineStringStyleImpl>(Qt::blue, render::UnitValue(render::Unit::pixel(), 2)),
                 std::make_shared<render::PolygonFillStyleImpl>(Qt::green))});
        // A feature without a style must also survive saving and loading. With the five TAB kinds
        // added next, the layer holds eight features.
        cosmetic->addFeature({std::make_shared<geometry::PointImpl>(nullptr, 1, 2), nullptr});
        for (const render::CosmeticFeature &feature : tabKinds())
            cosmetic->addFeature(feature);
        if (withCosmetic)
            map->map()->rootGroup()->append(cosmetic);
        else
            delete cosmetic;
        // The title contains angle brackets, so it checks escaping in a window's title. The legend
        // and the map frame are reported under this title too.
        windows()->setWindowTitle(map, QStringLiteral("Карта <с> косметикой"));
        settle();

        gui::LegendView *legend = impl()->newLegend();
        ASSERT_NE(legend, nullptr);
        settle();

        gui::ReportView *report = impl()->newReport();
        // Using the map's own item id is what makes facts() recognise this item as the frame of
        // that window.
        render::ReportItem frame{gui::ReportView::itemIdOf(map), QRectF(10, 20, 100, 80), true};
        frame.frameStyle = std::make_shared<render::LineStringStyleImpl>(Qt::darkRed);
        report->report()->addItem(frame);
        render::ReportItem text{QStringLiteral("title"), QRectF(10, 5, 90, 10)};
        // The ampersand, the brackets, the line break and the space that opens the second line can
        // all be changed by XML reading unless they are written with care.
        text.text = QStringLiteral("Заголовок & <отчёта>\n вторая строка");
        report->report()->addItem(text);
        render::ReportItem shape{QStringLiteral("shape"), QRectF(20, 120, 30, 20)};
        shape.geometry = std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(QRectF(20, 120, 30, 20)));
        shape.style = std::make_shared<render::PolygonStyleImpl>();
        // The parent comes earlier in the item list. facts() does not print this link.
        shape.parentId = QStringLiteral("title");
        report->report()->addItem(shape);
        // The ids run from kind0 for the rectangle to kind4 for the text, in the order of
        // tabKinds(). Each item takes its geometry's bounding box as its place on the page.
        int kind = 0;
        for (const render::CosmeticFeature &feature : tabKinds()) {
            render::ReportItem item{QStringLiteral("kind%1").arg(kind++), feature.geometry->boundingRect()};
            item.geometry = feature.geometry;
            item.style = feature.style;
            report->report()->addItem(item);
        }
        render::ReportItem picture{QStringLiteral("logo"), QRectF(150, 5, 20, 10), true};
        // A new QImage has undefined pixels, so the fill is needed before facts() can read a fixed
        // colour from it.
        picture.picture = QImage(8, 4, QImage::Format_ARGB32);
        picture.picture.fill(QColor(1, 2, 3));
        report->report()->addItem(picture);
        settle();
    }

    // Replaces the window within one test by running the fixture's own steps by hand. Data members
    // of the test object are not rebuilt, so saved files stay, while pointers into the old window
    // must not be used afterwards. The framework still runs its own TearDown at the end, on the
    // second window.
    void restart()
    {
        TearDown();
        SetUp();
        settle();
    }

    // As a member, the folder outlives restart(), so a workspace written before it can be opened
    // after it.
    QTemporaryDir saved;
};

} // namespace

// A full round trip is checked in two ways: facts() compares what the windows show, and the second
// save compares the file itself, which also covers what facts() leaves out.
TEST_F(ReportsLegendsCosmetic, ComeBackInAFreshWindowAndSaveTheSameBytes)
{
    openFixture();
    const QStringList before = facts();
    // The map, the legend and the report.
    ASSERT_EQ(windows()->subWindows().size(), 3);
    // Makes sure the frame was recognised as the map's before saving. Otherwise the two lists
    // could agree while both showed an unlinked item.
    ASSERT_TRUE(before.join(QLatin1Char('\n')).contains(QStringLiteral("map 'Карта <с> косметикой'")));
    const QString path = saved.filePath(QStringLiteral("отчёт.mws"));
    impl()->saveWorkspace(path);
    // These bytes are used twice, for the count of element types and for the comparison with the
    // second save. Each kind is expected once from the cosmetic layer and once from the report.
    // The searched text includes the prefix and the closing quote, so "Rectangle" does not also
    // match "RoundRectangle".
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(schemaErrors(path), QString());
    // The family's kinds go as their workspace elements, in the layer and in the report.
    for (const char *kind : {"Rectangle", "RoundRectangle", "Ellipse", "Arc", "Text"})
        EXPECT_EQ(bytes.count(QByteArray("type=\"mxp:") + kind + '"'), 2) << kind;

    restart();
    // The log is created before the workspace is opened so that notifications raised during
    // loading are seen.
    NotificationLog log;
    impl()->openWorkspace(path);
    settle();
    // Problems can be reported under this title as a dialog or as a notification, so both channels
    // must be empty.
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
    EXPECT_TRUE(log.titled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
    EXPECT_EQ(facts(), before);
    impl()->saveWorkspace(path);
    EXPECT_EQ(readAll(path), bytes);
}

// The workspace is kept as a string and the table's files are removed before it is loaded again.
// The map cannot open, its legend and its frame in the report go with it, and the remaining items
// load.
TEST_F(ReportsLegendsCosmetic, WithoutItsMapWindowALegendAndAMapFrameAreLeftOutAndTheRestLoads)
{
    openFixture(false);
    const QString text = impl()->saveWorkspaceToString();
    restart();
    // The result of each removal is ignored, so a suffix for which there is no file does not stop
    // the test.
    for (const char *suffix : {"tab", "dat", "id", "map", "ind"})
        QFile::remove(dataFile(QStringLiteral("first_table.%1").arg(QLatin1String(suffix))));
    impl()->openWorkspaceFromString(text);
    settle();
    // The lost map, legend and frame are reported together in one dialog.
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).size(), 1);
    EXPECT_TRUE(viewsOf<gui::MapView>(*windows()).isEmpty());
    EXPECT_TRUE(viewsOf<gui::LegendView>(*windows()).isEmpty());
    const auto reports = viewsOf<gui::ReportView>(*windows());
    ASSERT_EQ(reports.size(), 1);
    QStringList kept;
    // An item is identified by the first nine characters of its text, exactly the word
    // "Заголовок", or by its rectangle if it has no text.
    for (const render::ReportItem &item : reports.first()->report()->items())
        kept.append(item.text.isEmpty() ? rectText(item.rect) : item.text.left(9));
    // The fixture puts nine items in the report. Without the map frame eight remain, in their old
    // order: the title, the shape, the five TAB kinds and the picture.
    QStringList expected{QStringLiteral("Заголовок"), QStringLiteral("20,120 30x20")};
    for (const render::CosmeticFeature &feature : tabKinds())
        expected.append(rectText(feature.geometry->boundingRect()));
    expected.append(QStringLiteral("150,5 20x10"));
    EXPECT_EQ(kept, expected);
}

// The saved text is edited so that two features name a kind unknown to the program. Loading must
// drop just these two and report them as notifications, without the error dialog.
TEST_F(ReportsLegendsCosmetic, FeaturesOfAKindNoExtensionRegistersAreWarningsAndTheOthersLoad)
{
    openFixture();
    QString text = impl()->saveWorkspaceToString();
    restart();
    // The two matches are the cosmetic layer's points. Checking the count first keeps the
    // replacement from quietly doing nothing if the markup changes.
    ASSERT_EQ(text.count(QStringLiteral("<Geometry type=\"Point\"")), 2);
    text.replace(QStringLiteral("<Geometry type=\"Point\""), QStringLiteral("<Geometry type=\"NoSuchKind\""));
    NotificationLog log;
    impl()->openWorkspaceFromString(text);
    settle();
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
    const auto warnings = log.titled(QStringLiteral("Ошибки при загрузке рабочего набора"));
    // One notification for each of the two features.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.first().text().contains(QStringLiteral("NoSuchKind"))) << warnings.first().text().toStdString();
    // The polygon proves that other features were kept, and the absence of "POINT" proves that
    // neither point was loaded.
    const QString all = facts().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("POLYGON"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("POINT"))) << all.toStdString();
}

// What the report window itself sets: the page, a map frame's own centre
// and scale, the map's legend, a text's font and hidden items.
TEST_F(ReportsLegendsCosmetic, APagesSizeTheFramesScaleItsLegendFontsAndHiddenItemsComeBack)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
    settle();
    auto *map = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
    ASSERT_NE(map, nullptr);
    gui::ReportView *report = impl()->newReport();
    report->report()->setPageSize(QSizeF(297, 210));
    // addMapFrame() returns the index of the new item, which is used below to read the frame back.
    // The calls fix the order of the items: frame 0, legend 1, title 2, hidden text 3.
    const int frame = report->addMapFrame(map, QRectF(10, 20, 150, 100));
    report->addLegend(map, QRectF(170, 20, 100, 50));
    // QFont::family() returns the requested name, so the later check does not need this font to be
    // installed.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(22);
    font.setBold(true);
    report->addText(QStringLiteral("Коммуны"), QRectF(10, 5, 150, 12), font);
    report->addText(QStringLiteral("скрытый"), QRectF(10, 150, 50, 10));
    report->report()->setItemVisible(3, false);
    // A copy, because the report it comes from does not outlive restart(). It is taken before the
    // zoom, so it holds the centre and scale that the frame must still have after loading.
    const render::ReportItem framed = report->report()->items()[frame];
    // The window's own zoom is not the frame's.
    map->zoomAt(QPointF(20, 20), 3);
    settle();
    const QString path = saved.filePath(QStringLiteral("страница.mws"));
    impl()->saveWorkspace(path);
    EXPECT_EQ(schemaErrors(path), QString());
    const QByteArray bytes = readAll(path);

    restart();
    impl()->openWorkspace(path);
    settle();
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
    const auto reports = viewsOf<gui::ReportView>(*windows());
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(reports.size(), 1);
    ASSERT_EQ(maps.size(), 1);
    const render::Report &loaded = *reports.first()->report();
    EXPECT_EQ(loaded.pageSize(), QSizeF(297, 210));
    ASSERT_EQ(loaded.items().size(), 4);
    const render::ReportItem &mapFrame = loaded.items()[0];
    EXPECT_TRUE(mapFrame.isMapFrame());
    // The expected id and map come from the newly opened window, so the frame must be tied to the
    // map of this session and not just keep a stored id.
    EXPECT_EQ(mapFrame.id, gui::ReportView::itemIdOf(maps.first()));
    EXPECT_EQ(mapFrame.map, maps.first()->map());
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place. The comparison of
    // bytes at the end is the stricter check.
    EXPECT_DOUBLE_EQ(mapFrame.mapScale, framed.mapScale);
    EXPECT_DOUBLE_EQ(mapFrame.mapCenter.x(), framed.mapCenter.x());
    EXPECT_DOUBLE_EQ(mapFrame.mapCenter.y(), framed.mapCenter.y());
    EXPECT_EQ(mapFrame.rect, QRectF(10, 20, 150, 100));
    const render::ReportItem &legend = loaded.items()[1];
    EXPECT_TRUE(legend.isLegend());
    ASSERT_TRUE(legend.legend);
    // The item must hold the very legend that the view returns for this map, not an equal copy.
    EXPECT_EQ(legend.legend, reports.first()->legendOf(maps.first()));
    EXPECT_EQ(loaded.items()[2].font.pointSize(), 22);
    EXPECT_TRUE(loaded.items()[2].font.bold());
    EXPECT_EQ(loaded.items()[2].font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(loaded.items()[2].visible);
    EXPECT_FALSE(loaded.items()[3].visible);
    // The page is drawn before the second save, so the comparison that follows also shows that
    // drawing does not change what is saved.
    EXPECT_GT(reports.first()->waitForPage().width(), 0);
    impl()->saveWorkspace(path);
    EXPECT_EQ(readAll(path), bytes);
}

TEST_F(ReportsLegendsCosmetic, ALayersHotLinkComesBack)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
    settle();
    auto *map = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
    ASSERT_NE(map, nullptr);
    // value(0) gives null for a map without layers, and the cast passes null on, so the assertion
    // below reports the problem without a crash.
    auto *layer = qobject_cast<render::TableLayer *>(map->map()->layers().value(0));
    ASSERT_NE(layer, nullptr);
    // The field is taken from the table's schema, so the test does not rely on a particular column
    // name.
    const QString field = layer->table()->tableSchema().names().first();
    layer->setHotLink(field);
    const QString text = impl()->saveWorkspaceToString();
    restart();
    impl()->openWorkspaceFromString(text);
    settle();
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 1);
    auto *loaded = qobject_cast<render::TableLayer *>(maps.first()->map()->layers().value(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->hotLink(), field);
    // Saving again must give the same text, so the link has to be written back just as it was
    // read.
    EXPECT_EQ(impl()->saveWorkspaceToString(), text);
}
