#pragma once
// Report templates: the layout of one report window without its data, as a
// workspace document with the suffix ".tmpl". Geometry items keep geometry
// and style, raster items picture and frame style, text items their text;
// a map frame becomes its rectangle, since the template carries no map.

#include <norvia/gui/WorkspaceIO.h>

#include <QAction>
#include <QPointer>

namespace norvia {
class Gui;
}

namespace norvia::gui {

class IWindowSystem;
class ReportView;

// What a template shows of the report window: no data, the one window,
// placed nowhere (its parameters all zero).
class ReportTemplateWorkspaceSaveContext : public WorkspaceSaveContext
{
public:
    ReportTemplateWorkspaceSaveContext(ReportView *view, Gui *gui, IWindowSystem *windowSystem);

    dp::DataCatalog *catalog() const override { return nullptr; }
    QList<QWidget *> windows() const override;
    QWidget *content(QWidget *window) const override;
    QWidget *activeWindow() const override { return nullptr; }
    WindowParameters windowParameters(QWidget *) const override { return {}; }

private:
    QPointer<ReportView> m_view;
    Gui *m_gui;
    IWindowSystem *m_windowSystem;
};

class LayoutTemplateWorkspaceSaver : public WorkspaceSaver
{
    Q_OBJECT
public:
    using WorkspaceSaver::WorkspaceSaver;

protected:
    bool reportItemToMxp(const render::ReportItem &item, const ReportView &view, mxp::ReportItem &result) override;
};

// Enabled exactly while the current window is a report window.
class SaveReportTemplateAction : public QAction
{
    Q_OBJECT
public:
    SaveReportTemplateAction(const QIcon &icon, Gui *gui, IWindowSystem *windowSystem, QObject *parent = nullptr);

    void onCurrentWidgetChanged(QWidget *view);
    ReportView *currentReportView() const { return m_view; }

public slots:
    // Asks for the file and writes the template; failures propagate.
    void on_triggered(bool checked = false);

private:
    QPointer<ReportView> m_view;
    Gui *m_gui;
    IWindowSystem *m_windowSystem;
};

} // namespace norvia::gui
