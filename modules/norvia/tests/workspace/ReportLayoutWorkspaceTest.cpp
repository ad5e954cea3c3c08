// What the report window's layout sets comes back from a workspace as it
// was, and saves again to the same bytes: each report setting and each
// item kind the layout adds, and a legend window's own legends.

#include "WorkspaceFiles.h"

#include "../documents/DocumentTestSupport.h"

#include <norvia/app/MainWindowImpl.h>
#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/MxpConverters.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/mxp/Workspace.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Report.h>
#include <norvia/render/ReportLayout.h>
#include <norvia/render/SimpleStyles.h>

#include <QAction>
#include <QFileInfo>
#include <QThread>

#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Styles are compared by their stored text, as the objects are different ones after a reload. A
// dash stands for no style, which keeps it apart from a style with an empty text.
QString styleText(const render::StylePtr &style)
{
    return style ? gui::StyleConverter::convertToMxp(*style).text : QStringLiteral("-");
}

// Position, then size: QRectF(10, 20, 150, 100) becomes "10,20 150x100".
QString rectText(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Turns a whole report or legend into lines of text with facts(), so a layout before saving and
// one after loading are compared as two string lists, and a failure shows the line that differs.
// open() prepares one map and one report, and the tests change the layout from there.
class ReportLayoutWorkspace : public DocumentWindowTest
{
protected:
    // Must run again after each new window, since it sets `map` and `report`, which point into the
    // current one. The map is read before the report is made, while its own window is still the
    // current one.
    void open()
    {
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
        settle();
        map = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
        ASSERT_NE(map, nullptr);
        report = impl()->newReport();
        settle();
    }

    // The report's setup and guidelines, then one line per item.
    QStringList facts()
    {
        QStringList lines;
        // The legends follow after all the reports, so the lines of several reports stand one
        // after another; the test of a copied window cuts the list on that basis.
        for (auto *view : viewsOf<gui::ReportView>(*windows())) {
            const render::Report &r = *view->report();
            const render::ReportSetup &s = r.setup();
            QStringList xs, ys;
            for (double x : r.guidelines(Qt::Vertical))
                xs.append(QString::number(x));
            for (double y : r.guidelines(Qt::Horizontal))
                ys.append(QString::number(y));
            lines.append(QStringLiteral("paper %1x%2 margins %3 %4 %5 %6 pages %7x%8 unit %9 fill %10 guides %11 / %12")
                             .arg(s.paper.width()).arg(s.paper.height())
                             .arg(s.margins.left()).arg(s.margins.top()).arg(s.margins.right()).arg(s.margins.bottom())
                             .arg(s.across).arg(s.down).arg(int(s.unit)).arg(s.fill)
                             .arg(xs.join(QLatin1Char(' ')), ys.join(QLatin1Char(' '))));
            for (int i = 0; i < r.items().size(); ++i) {
                // A table's rows come off the GUI thread.
                for (int wait = 0; r.items()[i].isTable() && r.items()[i].table.rows.isEmpty() && wait < 200; ++wait) {
                    // Waits at most 200 times 10 ms, about two seconds a table, and settle() lets
                    // the finished rows arrive. A table that stays empty is then written as "read
                    // 0" and does not hang the test.
                    QThread::msleep(10);
                    settle();
                }
                // Copied after the waiting, so the line shows the item with the rows that have
                // come in.
                const render::ReportItem item = r.items()[i];
                // The parent is written as a position in the item list and not as its id, so the
                // lines depend on the structure and order alone.
                const int parent = r.indexOfId(item.parentId);
                // The first matching kind wins, and whatever is none of the special kinds is
                // written as text.
                QString kind = item.group ? QStringLiteral("group") : item.isMapFrame() ? QStringLiteral("frame")
                               : item.isScaleBar() ? QStringLiteral("bar of #%1 in %2 (%3 m)")
                                                         .arg(r.indexOfKey(item.scaleBarOf))
                                                         .arg(item.barUnit)
                                                         .arg(item.barUnitMetres)
                               : item.isTable() ? QStringLiteral("table %1 [%2] numbers %3 from %4 rows %5+%6 read %7")
                                                      .arg(item.table.source, item.table.columns.join(QLatin1Char(',')))
                                                      .arg(item.table.rowNumbers).arg(item.table.startNumber)
                                                      .arg(item.table.firstRow).arg(item.table.rowCount)
                                                      .arg(item.table.rows.size())
                                                : QStringLiteral("text %1").arg(item.text);
                // The leading number is the place in the drawing order, so two items that swapped
                // places show as a difference even if nothing else changed.
                lines.append(QStringLiteral("  #%1 %2 %3 in #%4 fill %5 frame %6")
                                 .arg(i)
                                 .arg(kind, rectText(item.rect))
                                 .arg(parent)
                                 .arg(styleText(item.fillStyle), styleText(item.frameStyle)));
            }
        }
        for (auto *legend : viewsOf<gui::LegendView>(*windows())) {
            render::LegendItemGroup *group = legend->legendItemGroup();
            for (int i = 0; i < group->count(); ++i) {
                const render::LegendItem *item = group->at(i);
                lines.append(QStringLiteral("legend '%1' '%2' of '%3' columns %4 frame %5 font %6")
                                 .arg(item->caption(), item->subCaption(), item->source())
                                 .arg(item->numberColumns()).arg(item->look().frame)
                                 .arg(item->look().captionFont.family()));
            }
            // Written for a legend window without legends too, so an empty window still leaves a
            // line to compare.
            lines.append(legend->entries().join(QLatin1Char('|')));
        }
        return lines;
    }

public:
    // Public, with the two using-declarations below, because the cases are lambdas working on a
    // ReportLayoutWorkspace reference: from the test's derived class, protected members could not
    // be reached through it.
    gui::MapView *map = nullptr;
    gui::ReportView *report = nullptr;
    QTemporaryDir saved;
    using DocumentWindowTest::impl;
    using DocumentWindowTest::windows;
};

} // namespace

TEST_F(ReportLayoutWorkspace, EachSettingAndItemKindComesBackAndSavesTheSameBytes)
{
    // Each case changes the fresh layout made by open() in one respect, and the loop below does
    // the saving, loading and comparing for all of them. A new report setting or item kind needs
    // one more entry here, and a place in facts() if it is to be compared.
    const struct
    {
        const char *name;
        std::function<void(ReportLayoutWorkspace &)> make;
    } cases[] = {
        {"margins and unit",
         [](ReportLayoutWorkspace &t) {
             // The setup is copied, changed and applied as a whole, so the settings not named here
             // keep their values. The four margins differ from one another, which would reveal two
             // of them swapped.
             render::ReportSetup setup = t.report->report()->setup();
             setup.margins = QMarginsF(5, 7.5, 12, 20);
             setup.unit = render::ReportUnit::Inch;
             t.report->applySetup(setup, QStringLiteral("Отчёт А"));
             t.report->addText(QStringLiteral("поля"), QRectF(10, 10, 50, 10));
         }},
        {"pages across and down",
         [](ReportLayoutWorkspace &t) {
             // The box ends at 290 across and 330 down. On upright A4 paper, 210 x 297, that is
             // past both edges, so fitPages() has to add pages in both directions.
             t.report->addText(QStringLiteral("вторая"), QRectF(250, 320, 40, 10));
             t.report->fitPages();
         }},
        {"fill",
         [](ReportLayoutWorkspace &t) {
             t.report->addText(QStringLiteral("раз"), QRectF(20, 20, 40, 10));
             t.report->addText(QStringLiteral("два"), QRectF(40, 40, 40, 20));
             t.report->setFillOnPages(true);
         }},
        {"guidelines",
         [](ReportLayoutWorkspace &t) {
             // Two lines one way and one the other, some with fractions, so rounding or mixed-up
             // directions would show in the guides.
             t.report->addGuideline(Qt::Vertical, 42.25);
             t.report->addGuideline(Qt::Vertical, 100);
             t.report->addGuideline(Qt::Horizontal, 12.5);
         }},
        {"group before its members, in drawing order",
         [](ReportLayoutWorkspace &t) {
             // The text between the two is left out of the group, so the members are not
             // neighbours when they are grouped. The add calls return positions, while the
             // selection wants keys, hence the lookups in items().
             const int a = t.report->addText(QStringLiteral("а"), QRectF(10, 10, 20, 10));
             t.report->addText(QStringLiteral("б"), QRectF(10, 30, 20, 10));
             const int c = t.report->addText(QStringLiteral("в"), QRectF(10, 50, 20, 10));
             t.report->setSelectedKeys({t.report->report()->items()[a].key, t.report->report()->items()[c].key});
             t.report->groupSelected();
             t.report->reorder(render::OrderMove::ToFront);
         }},
        {"scale bar of its frame",
         [](ReportLayoutWorkspace &t) {
             // The bar refers to its frame, and moving it to the back puts it before that frame in
             // the saved items. Loading must then resolve a reference to an item that comes later.
             const int frame = t.report->addMapFrame(t.map, QRectF(10, 20, 150, 100));
             t.report->addText(QStringLiteral("над"), QRectF(10, 5, 50, 10));
             t.report->addScaleBar(frame);
             // Below the frame in the drawing order.
             t.report->setSelectedItem(t.report->report()->items().size() - 1);
             t.report->reorder(render::OrderMove::ToBack);
         }},
        {"table with its settings",
         [](ReportLayoutWorkspace &t) {
             const auto tables = dp::findTransationalTables(t.impl()->gui().dataCatalog()->allDataObjectRefs());
             ASSERT_FALSE(tables.isEmpty());
             const int table = t.report->addTable(tables.first(), {}, QRectF(10, 150, 150, 60));
             // An item is changed by copying it, editing the copy and handing it back with its
             // position; applyItem() puts it in place.
             render::ReportItem item = t.report->report()->items()[table];
             // Numbering from 10, skipping a row and stopping at 3 rows are settings that the
             // numbers of the loaded rows would not reveal by themselves, so facts() writes each
             // of them out.
             item.table.rowNumbers = true;
             item.table.startNumber = 10;
             item.table.firstRow = 1;
             item.table.rowCount = 3;
             // Reversed, so that the columns no longer stand in the order in which they were
             // added; a reload that built the list anew from the table would show.
             std::reverse(item.table.columns.begin(), item.table.columns.end());
             t.report->applyItem(table, item);
         }},
        {"frame and fill styles",
         [](ReportLayoutWorkspace &t) {
             const int index = t.report->addText(QStringLiteral("в рамке"), QRectF(10, 10, 60, 20));
             render::ReportItem item = t.report->report()->items()[index];
             // The flag and the style are set together; the line and the fill get different
             // colours, so the two styles cannot be taken for each other.
             item.frame = true;
             item.frameStyle = std::make_shared<render::LineStringStyleImpl>(Qt::darkRed);
             item.fillStyle = std::make_shared<render::PolygonFillStyleImpl>(Qt::yellow);
             t.report->applyItem(index, item);
         }},
        {"legend window's legends",
         [](ReportLayoutWorkspace &t) {
             // newLegend() is given no map, so the map's window is made the active one first;
             // until then the report may be in front.
             t.impl()->setActiveSubWindow(t.map);
             settle();
             gui::LegendView *legend = t.impl()->newLegend();
             ASSERT_NE(legend, nullptr);
             settle();
             // At least one legend has to be added here, or the index count() - 1 on the next line
             // would be -1.
             ASSERT_GE(legend->addLayerLegends(legend->layersWithoutLegend()), 1);
             render::LegendItem *item = legend->legendItemGroup()->at(legend->legendItemGroup()->count() - 1);
             // The look is a copy that takes effect with setLook(); the caption is set apart from
             // it.
             render::LegendItem::Look look = item->look();
             look.subCaption = QStringLiteral("подзаголовок");
             look.columns = 2;
             look.frame = true;
             look.captionFont = QFont(QStringLiteral("DejaVu Serif"), 14);
             item->setLook(look);
             item->setCaption(QStringLiteral("Моя легенда"));
             // Comes last, when the caption, the font and the number of columns that decide a
             // legend's size are set.
             legend->arrange();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // An ASSERT inside a case leaves just that lambda: the failure is recorded, and the loop
        // goes on to save and compare what was built so far.
        c.make(*this);
        settle();
        // Taken before saving and after settle(), so the list describes the finished layout.
        const QStringList before = facts();
        const QString path = saved.filePath(QStringLiteral("макет.mws"));
        impl()->saveWorkspace(path);
        const QByteArray bytes = readAll(path);
        EXPECT_EQ(schemaErrors(path), QString());
        // From here `map` and `report` point at windows that are gone. They are not used again
        // until the next open() sets them.
        TearDown();
        SetUp();
        settle();
        impl()->openWorkspace(path);
        settle();
        EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
        EXPECT_EQ(facts(), before);
        // Saving over the same file and comparing the bytes also covers what facts() does not
        // write out.
        impl()->saveWorkspace(path);
        EXPECT_EQ(readAll(path), bytes);
        // Clears away the loaded windows, so the next case begins with the map and report of its
        // own open() and facts() counts nothing else.
        TearDown();
        SetUp();
    }
}

TEST_F(ReportLayoutWorkspace, ACopiedWindowKeepsTheLayout)
{
    open();
    const int frame = report->addMapFrame(map, QRectF(10, 20, 150, 100));
    report->addScaleBar(frame);
    report->addGuideline(Qt::Horizontal, 33);
    render::ReportSetup setup = report->report()->setup();
    // Changes one setting from its default, so a copy that started from a new setup would differ.
    setup.across = 2;
    report->applySetup(setup, QString());
    settle();
    const QStringList before = facts();
    // Sends the signal the report window itself gives out, so the connection to whoever makes the
    // copy is tested as well.
    emit report->duplicate();
    settle();
    const auto reports = viewsOf<gui::ReportView>(*windows());
    ASSERT_EQ(reports.size(), 2);
    const QStringList all = facts();
    EXPECT_EQ(all.mid(0, before.size()), before);
    EXPECT_EQ(all.mid(before.size(), before.size()), before);
}

// A template keeps a group before its members and leaves out a scale bar,
// which has no map there; it opens with the group whole.
TEST_F(ReportLayoutWorkspace, ATemplateKeepsGroupsBeforeTheirMembersAndNoScaleBar)
{
    open();
    const int frame = report->addMapFrame(map, QRectF(10, 20, 150, 100));
    report->addScaleBar(frame);
    const int a = report->addText(QStringLiteral("а"), QRectF(10, 130, 20, 10));
    const int b = report->addText(QStringLiteral("б"), QRectF(40, 130, 20, 10));
    // Selected in the reverse of their drawing order, so the order of the selection differs from
    // the order of the items.
    report->setSelectedKeys({report->report()->items()[b].key, report->report()->items()[a].key});
    report->groupSelected();
    // Moves the group behind the frame in the drawing order, which is why it comes first in the
    // saved items below.
    report->reorder(render::OrderMove::ToBack);
    // The action is triggered with no report named, so the report's window has to be the active
    // one.
    impl()->setActiveSubWindow(report);
    settle();
    const QString path = saved.filePath(QStringLiteral("бланк.tmpl"));
    // One answer serves both the saving and the later opening, so the template opened is the file
    // just written.
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::SaveFile || request.kind == gui::DialogRequest::OpenFile)
            reply.paths = QStringList{path};
        return reply;
    };
    window->findAction(QStringLiteral("SaveReportTemplateAction"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(schemaErrors(path), QString());
    gui::mxp::Workspace document;
    document.loadFile(path);
    ASSERT_EQ(document.windows.size(), 1);
    QStringList kinds;
    // The kind, a colon, and "in" for an item that has a parent: a text in the group reads
    // "Text:in", the group itself "Group:".
    for (const auto &item : document.windows.first().items)
        kinds.append(item.kind + QLatin1Char(':') + (item.parentId.isEmpty() ? QString() : QStringLiteral("in")));
    // Five items besides the group were not expected: the two texts follow their group, the map
    // frame is stored as Geometry, and the scale bar is missing.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Group:"), QStringLiteral("Text:in"), QStringLiteral("Text:in"),
                                  QStringLiteral("Geometry:")}));
    impl()->openReportTemplate();
    settle();
    const auto reports = viewsOf<gui::ReportView>(*windows());
    // The report made by open() is still there, so the opened template is the second one.
    ASSERT_EQ(reports.size(), 2);
    const render::Report &opened = *reports.last()->report();
    ASSERT_EQ(opened.items().size(), 4);
    EXPECT_TRUE(opened.items()[0].group);
    // Item 2 is one of the texts. Its group has 3 entries, the group item and both texts, so the
    // members found their parent again.
    EXPECT_EQ(render::groupOf(opened.items(), opened.items()[2].key).size(), 3);
}
