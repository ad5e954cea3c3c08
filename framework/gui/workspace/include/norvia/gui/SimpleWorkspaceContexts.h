#pragma once
// Workspaces read and written without a main window (a script's process of
// its own): what a workspace opens goes into the catalog, its map windows
// are made but shown nowhere, its tables show in no window; what is saved
// are the catalog's objects and the document views of the Gui.

#include <norvia/gui/WorkspaceIO.h>
#include <norvia/gui/mxp/MxpOpenerRegistry.h>

#include <QPointer>

#include <memory>
#include <vector>

namespace norvia::gui {

class SimpleWorkspaceLoadContext : public WorkspaceLoadContext
{
public:
    SimpleWorkspaceLoadContext(Gui &gui, dp::DataCatalog *catalog);
    ~SimpleWorkspaceLoadContext() override;

    dp::DataCatalog *catalog() const override { return m_catalog; }
    // The catalog's object of that file when one is open; else the file
    // opened by the provider (any that takes it when none is named), with
    // the history a writable table gets beside its file.
    dp::DataObjectPtr openSourceFile(const QString &path, const QString &providerId) override;
    const mxp::MxpOpenerRegistry *openers() const override { return &m_openers; }

    void clearMessages() override;
    void addWarning(const LoadMessage &message) override;
    void addError(const LoadMessage &message) override;
    // Writes them to the log.
    void reportMessages() override;
    const QList<LoadMessage> &errors() const { return m_errors; }

    QWidget *showTable(const dp::DataObjectPtr &) override { return nullptr; }
    render::Layer *createLayer(const dp::DataObjectPtr &object) override;
    // Kept by the context, which deletes them with itself.
    MapView *createMapView(render::Map *map) override;
    void addMapView(MapView *) override {}
    void setWindowTitle(QWidget *, const QString &) override {}
    void setWindowParameters(QWidget *, const WindowParameters &, bool) override {}

private:
    Gui &m_gui;
    QPointer<dp::DataCatalog> m_catalog;
    mxp::MxpOpenerRegistry m_openers;
    QList<LoadMessage> m_errors;
    QList<LoadMessage> m_warnings;
    std::vector<std::unique_ptr<MapView>> m_views;
};

class SimpleWorkspaceSaveContext : public WorkspaceSaveContext
{
public:
    SimpleWorkspaceSaveContext(Gui &gui, dp::DataCatalog *catalog);

    dp::DataCatalog *catalog() const override { return m_catalog; }
    // The Gui's document views, each its own window.
    QList<QWidget *> windows() const override;
    QWidget *content(QWidget *window) const override { return window; }
    QWidget *activeWindow() const override;
    const mxp::MxpOpenerRegistry *openers() const override { return &m_openers; }

private:
    Gui &m_gui;
    QPointer<dp::DataCatalog> m_catalog;
    mxp::MxpOpenerRegistry m_openers;
};

} // namespace norvia::gui
