/*
 * Commands that save or print the active window: raster export for a map or a report, GeoPDF for a
 * map, printing and preview for a report. A handler looks up the active view when it runs, asks
 * for a path or settings in a modal dialog and gives the output call to shown, which turns an
 * exception into a warning box. The enabled state of the actions rests on the same lookups,
 * activeMap and activeReport, and is worked out anew when the active widget changes.
 */
#include <norvia/app/WindowCommands.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/WindowExport.h>
#include <norvia/render/Report.h>
#include <norvia/utils/Paths.h>

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace ids = norvia::gui::ActionIds;

namespace norvia {

namespace {

using Category = gui::RibbonId::Category;

// The position matters: exportRaster preselects index 1, which is 150, and turns the row chosen in
// the dialog back into a value by its index here.
const int Resolutions[] = {96, 150, 300, 600};

// The report's page on the printer before its dialog: its size and orientation.
void pageToPrinter(const render::Report &report, QPrinter &printer)
{
    // QPageSize takes the upright size and the orientation is set apart from it: a page of 297 by
    // 210 mm is passed as 210 by 297 with Landscape. Passing the wide size together with Landscape
    // would turn the page twice. A square page counts as portrait.
    const QSizeF page = report.pageSize();
    const bool landscape = page.width() > page.height();
    const QSizeF portrait = landscape ? page.transposed() : page;
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A report without a name gets the default one, because printReport also builds a file name
    // from the document name.
    printer.setDocName(report.name().isEmpty() ? gui::ReportView::defaultNameText() : report.name());
}

} // namespace

WindowCommands::WindowCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets, QWidget *window)
    : QObject(window), m_actions(actions), m_widgets(widgets), m_window(window)
{
    struct Command
    {
        QString id;
        const char *text;
        const char *toolTip;
        const char *icon;
        QString category;
        void (WindowCommands::*run)();
    };
    // The table supplies what the loop below registers; the rules for enabling are kept apart, in
    // updateActions.
    const Command commands[] = {
        {ids::ExportRaster, QT_TR_NOOP("Экспорт в рисунок..."),
         QT_TR_NOOP("Сохранение активного окна карты или отчёта в рисунок"), "export_raster", Category::File,
         &WindowCommands::exportRaster},
        {ids::ExportToGeoPDF, QT_TR_NOOP("Экспорт в GeoPDF..."),
         QT_TR_NOOP("Сохранение активного окна карты в PDF с привязкой"), "export_geopdf", Category::File,
         &WindowCommands::exportGeoPdf},
        {ids::PrintReport, QT_TR_NOOP("Печать..."), QT_TR_NOOP("Печать активного отчёта"), "print_report",
         Category::File, &WindowCommands::printReport},
        {ids::PrintPreviewReport, QT_TR_NOOP("Предварительный просмотр..."),
         QT_TR_NOOP("Просмотр активного отчёта перед печатью"), "print_preview_report", Category::File,
         &WindowCommands::printPreview},
    };
    for (const Command &command : commands) {
        const auto run = command.run;
        QAction *action = m_actions.addAction(QIcon::fromTheme(QLatin1String(command.icon)), tr(command.text),
                                              command.id, window, [this, run] { (this->*run)(); },
                                              gui::RibbonActionInfo{{}, {}, command.category}, {}, false);
        action->setToolTip(tr(command.toolTip));
    }
    if (m_widgets)
        connect(m_widgets, &gui::WidgetManagerService::activeWidgetChanged, this, &WindowCommands::updateActions);
    // Sets the first state, before any change of the active widget has been signalled.
    updateActions();
}

WindowCommands::~WindowCommands() = default;

// A map view that has no map yet counts as no active map, so the actions stay disabled for it.
gui::MapView *WindowCommands::activeMap() const
{
    auto *view = m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget()) : nullptr;
    return view && view->map() ? view : nullptr;
}

// The report itself is checked as well, since the handlers dereference view->report().
gui::ReportView *WindowCommands::activeReport() const
{
    auto *view = m_widgets ? qobject_cast<gui::ReportView *>(m_widgets->activeWidget()) : nullptr;
    return view && view->report() ? view : nullptr;
}

void WindowCommands::updateActions()
{
    // An id without a registered action is passed over.
    const auto enable = [this](const QString &id, bool on) {
        if (QAction *action = m_actions.actionByName(id))
            action->setEnabled(on);
    };
    const bool map = activeMap() != nullptr;
    const bool report = activeReport() != nullptr;
    enable(ids::ExportRaster, map || report);
    enable(ids::ExportToGeoPDF, map);
    enable(ids::PrintReport, report);
    enable(ids::PrintPreviewReport, report);
}

// Runs the work and returns true if it finished. A std::exception is shown as a warning under the
// given title and gives false; anything else thrown passes through.
bool WindowCommands::shown(const QString &title, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        gui::messageDlg(gui::WarningMsg(title, QString::fromStdString(e.what())), m_window);
        return false;
    }
}

void WindowCommands::exportRaster()
{
    const QString title = tr("Экспорт окна");
    // A map is written at once to the chosen path, while a report first needs a resolution, so the
    // map branch ends with its own return.
    if (gui::MapView *map = activeMap()) {
        // Passed by address, so that the dialog can hand back the filter the user picked; the
        // suffix below is taken from it.
        QString filter = gui::mapImageFilters().first();
        QString path = gui::getSaveFileName(m_window, title, QString(), gui::mapImageFilters().join(QStringLiteral(";;")),
                                            &filter);
        if (path.isEmpty())
            return;
        // A name without a suffix gets the first pattern of the filter. From "(*.jpg *.jpeg)" the
        // first section gives "jpg " and the second cuts it at the space; from "(*.png)" the
        // result is "png)", and the closing bracket is removed.
        if (QFileInfo(path).suffix().isEmpty())
            path = utils::assignSuffix(path, filter.section(QLatin1String("*."), 1, 1).section(QLatin1Char(' '), 0, 0)
                                                 .remove(QLatin1Char(')')));
        shown(title, [&] { gui::exportMapImage(*map, path); });
        return;
    }
    gui::ReportView *report = activeReport();
    if (!report)
        return;
    gui::ChoiceOneDialog choice(tr("Разрешение рисунка"), tr("Точек на дюйм:"), m_window);
    QStringList texts;
    for (int dpi : Resolutions)
        texts << QString::number(dpi);
    choice.addItems(texts);
    choice.selectCurrentIndex(1);
    if (choice.exec() != QDialog::Accepted || choice.resultRows().isEmpty())
        return;
    // The row is clamped to 0..3, so an unexpected row number cannot read past the array.
    const double dpi = Resolutions[std::clamp(choice.resultRows().first(), 0, int(std::size(Resolutions)) - 1)];
    // A report is offered just the first three of the map's filters. value() returns an empty
    // string when the list is shorter, where at() would be out of range.
    const QStringList filters = {gui::mapImageFilters().value(0), gui::mapImageFilters().value(1),
                                 gui::mapImageFilters().value(2)};
    QString filter = filters.first();
    QString path = gui::getSaveFileName(m_window, title, QString(), filters.join(QStringLiteral(";;")), &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path = utils::assignSuffix(path, QStringLiteral("png"));
    shown(title, [&] { gui::exportReportImage(*report->report(), path, dpi); });
}

void WindowCommands::exportGeoPdf()
{
    gui::MapView *map = activeMap();
    if (!map)
        return;
    const QString title = tr("Экспорт в GeoPDF");
    QString path = gui::getSaveFileName(m_window, title, QString(), tr("Файлы PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path = utils::assignSuffix(path, QStringLiteral("pdf"));
    shown(title, [&] { gui::exportMapGeoPdf(*map, path); });
}

void WindowCommands::printReport()
{
    gui::ReportView *view = activeReport();
    if (!view)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Comes before the dialog, so that it opens with the report's page, and before the file name
    // below, which uses the document name set here.
    pageToPrinter(*view->report(), printer);
    // Without a printer the dialog offers a PDF file; it starts in the documents folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A report named Plan is offered as Plan.pdf in the documents folder.
    if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
        printer.setOutputFileName(QStringLiteral("%1/%2.pdf").arg(documents, printer.docName()));
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(tr("Печать"));
    if (gui::execDialog(dialog) != QDialog::Accepted)
        return;
    shown(tr("Печать"), [&] { gui::printReport(*view->report(), printer); });
}

void WindowCommands::printPreview()
{
    gui::ReportView *view = activeReport();
    if (!view)
        return;
    // Declared before the dialog, which holds a pointer to it, and so destroyed after it.
    QPrinter printer(QPrinter::HighResolution);
    pageToPrinter(*view->report(), printer);
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(tr("Предварительный просмотр"));
    // The preview asks for its pages again when its settings change, and its event loop may see
    // the view destroyed. The guarded pointer is null then, and the paint is passed over.
    QPointer<gui::ReportView> guarded(view);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, guarded](QPrinter *target) {
        if (guarded && guarded->report())
            shown(tr("Предварительный просмотр"), [&] { gui::printReport(*guarded->report(), *target); });
    });
    gui::execDialog(dialog);
}

} // namespace norvia
