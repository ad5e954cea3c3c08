#pragma once
// The main window's side of workspaces: what the writer sees of the open
// windows and data, and how the reader's sources and windows come back
// through the document operations. Each context lives for one save or load.

#include <norvia/gui/WorkspaceIO.h>
#include <norvia/gui/mxp/MxpOpenerRegistry.h>

#include <QPointer>

class MainWindowImpl;

class MainWindowWorkspaceSaveContext : public norvia::gui::WorkspaceSaveContext
{
public:
    explicit MainWindowWorkspaceSaveContext(MainWindowImpl *impl);

    norvia::dp::DataCatalog *catalog() const override;
    QList<QWidget *> windows() const override;
    QWidget *content(QWidget *window) const override;
    QWidget *activeWindow() const override;
    const norvia::gui::mxp::MxpOpenerRegistry *openers() const override { return &m_openers; }

private:
    MainWindowImpl *m_impl;
    norvia::gui::mxp::MxpOpenerRegistry m_openers;
};

// A workspace of one view: its sub-window alone, with the main window's data.
class ItemViewWorkspaceSaveContext : public MainWindowWorkspaceSaveContext
{
public:
    ItemViewWorkspaceSaveContext(MainWindowImpl *impl, QWidget *view);

    QList<QWidget *> windows() const override;
    QWidget *activeWindow() const override;

private:
    QPointer<QWidget> m_window;
};

class MainWindowWorkspaceLoadContext : public norvia::gui::WorkspaceLoadContext
{
public:
    explicit MainWindowWorkspaceLoadContext(MainWindowImpl *impl);

    norvia::dp::DataCatalog *catalog() const override;
    norvia::dp::DataObjectPtr openSourceFile(const QString &path, const QString &providerId) override;
    // Opens into the catalog only; an object already open is given back instead.
    norvia::dp::DataObjectPtr openJson(const QString &definition) override;
    // Runs the query behind a progress dialog into the catalog; an open query of the same text is given back.
    norvia::dp::DataObjectPtr openQuery(const QString &query, const QString &dialectId) override;
    norvia::dp::DataObjectPtr openSourceJson(const norvia::dp::JsonDefinition &definition) override;
    const norvia::gui::mxp::MxpOpenerRegistry *openers() const override { return &m_openers; }
    void clearMessages() override;
    void addWarning(const norvia::gui::LoadMessage &message) override;
    void addError(const norvia::gui::LoadMessage &message) override;
    void reportMessages() override;
    QWidget *showTable(const norvia::dp::DataObjectPtr &object) override;
    norvia::render::Layer *createLayer(const norvia::dp::DataObjectPtr &object) override;
    norvia::gui::MapView *createMapView(norvia::render::Map *map) override;
    void addMapView(norvia::gui::MapView *view) override;
    void setWindowTitle(QWidget *view, const QString &title) override;
    void setWindowParameters(QWidget *view, const norvia::gui::WindowParameters &parameters, bool activate) override;
    norvia::gui::ReportView *showReport(norvia::render::Report *report) override;
    norvia::gui::LegendView *showLegend(norvia::gui::MapView *mapView) override;

    // The view size a loaded map view starts with: two thirds of the window area.
    QSizeF defaultViewSize() const;
    // Asks for a moved file; true when the user located it (the path is replaced).
    bool askForMissingFile(QString &path) const;

    const QList<norvia::gui::LoadMessage> &errors() const { return m_errors; }
    const QList<norvia::gui::LoadMessage> &warnings() const { return m_warnings; }

private:
    // The catalog's object of the file (and of the named object in it, when one is named).
    norvia::dp::DataObjectPtr openObjectOfFile(const QString &path, const QString &objectName = QString()) const;
    // The saved path, or where the file has gone; throws OperationAborted when the user gives it up.
    QString locateFile(const QString &savedPath) const;
    norvia::dp::DataObjectPtr openJsonDefinition(const norvia::dp::JsonDefinition &definition);

    QList<norvia::gui::LoadMessage> m_errors;
    QList<norvia::gui::LoadMessage> m_warnings;
    MainWindowImpl *m_impl;
    norvia::gui::mxp::MxpOpenerRegistry m_openers;
};

// Copying one window: its data objects are already open, so warnings are dropped.
class ItemViewWorkspaceLoadContext : public MainWindowWorkspaceLoadContext
{
public:
    using MainWindowWorkspaceLoadContext::MainWindowWorkspaceLoadContext;
    void addWarning(const norvia::gui::LoadMessage &) override {}
};
