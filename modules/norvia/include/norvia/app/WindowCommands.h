#pragma once
// The main window's commands that write its windows out: "ExportRaster"
// (the active map window as a georeferenced picture, the active report page
// as a picture at a chosen resolution), "ExportToGeoPDF" (the active map
// window as a GeoPDF), "PrintReport" (the active report through the print
// dialog) and "PrintPreviewReport" (Qt's print preview). Each is enabled
// only while a window it writes is active; a failure is shown, never
// reported as written.

#include <QObject>
#include <QPointer>

class QPrinter;

namespace norvia::gui {
class ActionManager;
class MapView;
class ReportView;
class WidgetManagerService;
} // namespace norvia::gui

namespace norvia {

class WindowCommands : public QObject
{
    Q_OBJECT
public:
    WindowCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets, QWidget *window);
    ~WindowCommands() override;

    void exportRaster();
    void exportGeoPdf();
    void printReport();
    void printPreview();

private:
    gui::MapView *activeMap() const;
    gui::ReportView *activeReport() const;
    void updateActions();
    // Runs the export; a failure goes to a message box. Whether it wrote.
    bool shown(const QString &title, const std::function<void()> &work);

    gui::ActionManager &m_actions;
    QPointer<gui::WidgetManagerService> m_widgets;
    QPointer<QWidget> m_window;
};

} // namespace norvia
