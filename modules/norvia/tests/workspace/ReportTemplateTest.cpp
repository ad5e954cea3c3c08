// Report templates: saved from the current report window without its data,
// opened as a new report window with the same layout.

#include "WorkspaceFiles.h"

#include "../documents/DocumentTestSupport.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/MxpConverters.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/mxp/Workspace.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/Report.h>
#include <norvia/render/SimpleStyles.h>

#include <QFile>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

// A null style prints as "-", so an item that loses its style shows up as a difference in its line
// instead of being dereferenced here.
QString styleText(const render::StylePtr &style)
{
    return style ? gui::StyleConverter::convertToMxp(*style).text : QStringLiteral("-");
}

// What a template keeps of an item: place, frame, text, shape, styles, picture.
QStringList layoutOf(const render::Report &report)
{
    QStringList lines;
    // The lines follow the report's own item order, so comparing two lists checks the order as
    // well. Ids and parents are not printed. The last five values go in through one arg() call,
    // which fills their places in a single pass, so a percent sign in an item's text is not taken
    // for another place marker. One pixel is enough for the picture, because the fixture fills it
    // with a single colour.
    for (const render::ReportItem &item : report.items())
        lines.append(QStringLiteral("%1,%2 %3x%4 frame %5 '%6' %7 %8 %9 %10")
                         .arg(item.rect.x())
                         .arg(item.rect.y())
                         .arg(item.rect.width())
                         .arg(item.rect.height())
                         .arg(item.frame)
                         .arg(item.text,
                              item.geometry ? geometry::GeometryFactory::toWkt(*item.geometry) : QStringLiteral("-"),
                              styleText(item.style), styleText(item.frameStyle),
                              item.picture.isNull() ? QStringLiteral("-") : item.picture.pixelColor(0, 0).name()));
    return lines;
}

class ReportTemplates : public DocumentWindowTest
{
protected:
    // The action is looked up by name on each call, so the first test checks the pointer for null
    // before it asks for the state.
    QAction *saveAction() const { return window->findAction(QStringLiteral("SaveReportTemplateAction")); }

    // A map window and a report with its frame, a text, a geometry and a picture.
    gui::ReportView *openReport()
    {
        // EXPECT and not ASSERT, because the bare return inside ASSERT does not compile in a
        // function that returns a value.
        EXPECT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
        settle();
        auto *map = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
        gui::ReportView *view = impl()->newReport();
        render::Report &report = *view->report();
        // The item carries the map's id and has no text, geometry or picture of its own, so its
        // rectangle and frame flag are what a template can keep of it.
        render::ReportItem frame{gui::ReportView::itemIdOf(map), QRectF(10, 20, 100, 80), true};
        frame.frameStyle = std::make_shared<render::LineStringStyleImpl>(Qt::darkRed);
        report.addItem(frame);
        render::ReportItem text{QStringLiteral("title"), QRectF(10, 5, 90, 10)};
        text.text = QStringLiteral("Заголовок");
        report.addItem(text);
        render::ReportItem note{QStringLiteral("note"), QRectF(10, 15, 90, 4)};
        note.text = QStringLiteral("подпись");
        // The parent is named by id. The saving test follows this link from the third saved item
        // to the second.
        note.parentId = QStringLiteral("title");
        report.addItem(note);
        render::ReportItem shape{QStringLiteral("shape"), QRectF(20, 120, 30, 20)};
        // The polygon repeats the item's rectangle in the same coordinates, with corners from
        // 20,120 to 50,140.
        shape.geometry = std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(QRectF(20, 120, 30, 20)));
        shape.style = std::make_shared<render::PolygonStyleImpl>();
        report.addItem(shape);
        render::ReportItem picture{QStringLiteral("logo"), QRectF(150, 5, 20, 10), true};
        // A QImage built from a size starts with undefined pixels. The fill makes the colour that
        // layoutOf() reads, #090807, a fixed one.
        picture.picture = QImage(4, 4, QImage::Format_ARGB32);
        picture.picture.fill(QColor(9, 8, 7));
        picture.frameStyle = std::make_shared<render::LineStringStyleImpl>(Qt::blue);
        report.addItem(picture);
        settle();
        return view;
    }

    // The folder and the templates in it are deleted along with the test object.
    QTemporaryDir folder;
};

} // namespace

// The action is checked with no window open, then on a report, a map, a legend and the report
// again. The last step shows that it comes back after being disabled. Each activation is followed
// by settle() before the state is read.
TEST_F(ReportTemplates, TheSaveActionIsEnabledOnlyOnAReportWindow)
{
    ASSERT_NE(saveAction(), nullptr);
    EXPECT_FALSE(saveAction()->isEnabled());
    gui::ReportView *report = openReport();
    impl()->setActiveSubWindow(report);
    settle();
    EXPECT_TRUE(saveAction()->isEnabled());
    impl()->setActiveSubWindow(viewsOf<gui::MapView>(*windows()).first());
    settle();
    EXPECT_FALSE(saveAction()->isEnabled());
    gui::LegendView *legend = impl()->newLegend();
    ASSERT_NE(legend, nullptr);
    impl()->setActiveSubWindow(legend);
    settle();
    EXPECT_FALSE(saveAction()->isEnabled());
    impl()->setActiveSubWindow(report);
    settle();
    EXPECT_TRUE(saveAction()->isEnabled());
}

// One report is saved as a template, the file is read through the document model, and the template
// is then opened next to the original so that the two layouts can be compared.
TEST_F(ReportTemplates, ATemplateHoldsTheLayoutAloneAndOpensAsANewReportWindow)
{
    gui::ReportView *report = openReport();
    impl()->setActiveSubWindow(report);
    settle();
    // The name is typed without a suffix. Saving has to add ".tmpl", while the answer to the open
    // dialog gives the full file name.
    const QString typed = folder.filePath(QStringLiteral("бланк"));
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::SaveFile)
            reply.paths = QStringList{typed};
        else if (request.kind == gui::DialogRequest::OpenFile)
            reply.paths = QStringList{typed + QStringLiteral(".tmpl")};
        return reply;
    };
    saveAction()->trigger();
    const auto asked = dialogs.requestsTitled(QStringLiteral("Сохранение шаблона отчета"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().items, QStringList{QStringLiteral("Файлы шаблонов (*.tmpl)")});
    // The setting keeps the path as it was typed, without the suffix that the file gets.
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastSavePath).toString(), typed);
    const QString path = typed + QStringLiteral(".tmpl");
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(schemaErrors(path), QString());

    gui::mxp::Workspace document;
    document.loadFile(path);
    EXPECT_TRUE(document.sources.isEmpty());
    EXPECT_TRUE(document.maps.isEmpty());
    ASSERT_EQ(document.windows.size(), 1);
    const gui::mxp::Window &saved = document.windows.first();
    EXPECT_EQ(saved.kind, gui::mxp::WindowKind::Report);
    // Comparing with a default-built value makes the test fail if any parameters of the saved
    // window reach the template.
    EXPECT_EQ(saved.parameters, gui::mxp::WindowParameters());
    EXPECT_FALSE(saved.active);
    QStringList kinds;
    for (const auto &item : saved.items)
        kinds.append(item.kind);
    // The map frame keeps its rectangle; the note still names its title.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Geometry"), QStringLiteral("Text"), QStringLiteral("Text"),
                                  QStringLiteral("Geometry"), QStringLiteral("Raster")}));
    // The two saved ids are compared with each other and not with "title", so the test holds the
    // link and not the spelling of the id.
    EXPECT_EQ(saved.items.at(2).parentId, saved.items.at(1).id);

    // Opening: setting 46 first, then a new report window with the same layout.
    const QStringList layout = layoutOf(*report->report());
    // Starting from another folder proves that opening the template is what changes the setting.
    // The new value is the file's folder with a closing slash.
    gui->settings()->setValue(DefaultSettingsList::LastOpenPath, QStringLiteral("/elsewhere/"));
    impl()->openReportTemplate();
    settle();
    const auto opened = dialogs.requestsTitled(QStringLiteral("Открытие шаблона отчета"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().items, QStringList{QStringLiteral("Файлы шаблонов(*.tmpl)")});
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastOpenPath).toString(), folder.path() + QLatin1Char('/'));
    const auto reports = viewsOf<gui::ReportView>(*windows());
    // The original report is still open, so the template's window makes two. The last of them is
    // taken as the new one.
    ASSERT_EQ(reports.size(), 2);
    // Only the first line differs from the original. Its polygon runs from 10,20 to 10 + 100 = 110
    // and 20 + 80 = 100 and closes on its first point. The frame flag stays 1, but the dark red
    // frame style becomes "-".
    QStringList expected = layout;
    // The frame of the map is a plain rectangle now.
    expected[0] = QStringLiteral("10,20 100x80 frame 1 '' POLYGON ((10 20, 110 20, 110 100, 10 100, 10 20)) - - -");
    EXPECT_EQ(layoutOf(*reports.last()->report()), expected);
}

TEST_F(ReportTemplates, AFailingTemplateStillMovesTheOpenFolder)
{
    const QString path = folder.filePath(QStringLiteral("битый.tmpl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The element is never closed, so the file is not well-formed XML. It is closed as a file
    // before the open call, so that these bytes are on disk when it is read.
    file.write("<Workspace");
    file.close();
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::OpenFile)
            reply.paths = QStringList{path};
        return reply;
    };
    // The setting is checked after the throw, so it must be stored before the template is parsed.
    // The failure must also leave no window behind.
    EXPECT_THROW(impl()->openReportTemplate(), gui::mxp::WorkspaceError);
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastOpenPath).toString(), folder.path() + QLatin1Char('/'));
    EXPECT_TRUE(windows()->subWindows().isEmpty());
}
